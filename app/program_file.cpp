/*
 * A thin layer over the file helpers: reading one byte also yields the file's size, and a tail
 * copy moves the payload.
 */
#include "app/program_file.h"

#include "files/file_copy.h"
#include "files/program_image.h"

namespace morv {
ProgramFileSizes ReadProgramFile(std::string_view path) {
  ProgramFileSizes sizes;
  std::uint8_t first = 0;
  std::int64_t got = 0;
  if (!ReadFileAt(path, 0, &first, 1, got, sizes.ownSize)) return sizes;
  sizes.imageSize = LoadImageSizeOf(path);
  return sizes;
}

std::int32_t FreeSpaceNeed(std::int32_t fileSize, std::int32_t imageSize) {
  // Unsigned, so an oversized result wraps instead of being undefined signed overflow; 500000 and
  // 200000 give 300000, doubled to 600000.
  const auto payload = static_cast<std::uint32_t>(fileSize) - static_cast<std::uint32_t>(imageSize);
  return static_cast<std::int32_t>(payload * 2u);
}

std::uint16_t CopyPayload(std::string_view source, std::string_view dest, std::int32_t offset) {
  return CopyFileTail(source, offset, dest);
}

}  // namespace morv
