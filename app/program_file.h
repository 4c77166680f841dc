// The program file and the release it carries: its own size, the size of
// its load image, the free-space rule and the copy of the payload (every
// byte behind the image, one complete volume) to the data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/program_image.h"

namespace morv {

// The data file a payload is copied to, and the one used when nothing is
// appended.
inline constexpr std::string_view kDataFileName = "MORV9505.DDD";
inline constexpr std::string_view kFallbackDataFile = "\\MORV\\FILES\\GREPMORV.MRV";

struct ProgramFileSizes {
  std::int32_t ownSize = 0;
  std::int32_t imageSize = 0;
};

// Opens the program file for reading only (a running program cannot be
// opened for writing on this host) and takes its size and image size; both
// 0 when it cannot be opened. The file is closed again.
ProgramFileSizes ReadProgramFile(std::string_view path);

// Twice the payload, 2 x (fileSize - imageSize), in 32-bit signed arithmetic.
std::int32_t FreeSpaceNeed(std::int32_t fileSize, std::int32_t imageSize);

// Copies everything of source from offset on into the new file dest. 0, or
// the DOS code of the first failure (101 for a full disk).
std::uint16_t CopyPayload(std::string_view source, std::string_view dest, std::int32_t offset);

}  // namespace morv
