#include "app/program_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/file_copy.h"

namespace morv {
namespace {

// Little- or big-endian fields of an ELF file.
struct ElfFields {
  const std::uint8_t* p;
  bool bigEndian;
  std::uint64_t Get(std::size_t at, int width) const {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
      const std::uint8_t b = p[at + static_cast<std::size_t>(bigEndian ? i : width - 1 - i)];
      v = (v << 8) | b;
    }
    return v;
  }
};

constexpr std::int64_t kMaxImage = 0x7FFFFFFF;
constexpr std::uint32_t kSectionNoBits = 8;  // SHT_NOBITS: takes no file space
constexpr std::uint32_t kSectionNull = 0;

// Reads count entries of size bytes at offset; false when the table is
// unreasonably large or not all there.
bool ReadTable(ProgramReader read, void* context, std::uint64_t offset, std::uint64_t count, std::uint64_t size,
               std::vector<std::uint8_t>& out) {
  const std::uint64_t bytes = count * size;
  if (count == 0 || size == 0 || bytes > (std::uint64_t{1} << 24) || offset > static_cast<std::uint64_t>(kMaxImage))
    return false;
  out.resize(bytes);
  return read(context, static_cast<std::int64_t>(offset), out.data(), out.size()) == static_cast<std::int64_t>(bytes);
}

std::int32_t ElfImageSize(ProgramReader read, void* context, const std::uint8_t* h) {
  const bool is64 = h[4] == 2;
  if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2)) return 0;
  const ElfFields f{h, h[5] == 2};
  const std::uint64_t phoff = is64 ? f.Get(0x20, 8) : f.Get(0x1C, 4);
  const std::uint64_t shoff = is64 ? f.Get(0x28, 8) : f.Get(0x20, 4);
  const std::uint64_t phentsize = f.Get(is64 ? 0x36 : 0x2A, 2);
  const std::uint64_t phnum = f.Get(is64 ? 0x38 : 0x2C, 2);
  const std::uint64_t shentsize = f.Get(is64 ? 0x3A : 0x2E, 2);
  const std::uint64_t shnum = f.Get(is64 ? 0x3C : 0x30, 2);
  std::uint64_t end = 0;
  if (shoff != 0 && shnum != 0) end = shoff + shnum * shentsize;
  std::vector<std::uint8_t> table;
  if (shoff != 0 && shentsize >= (is64 ? 0x28u : 0x18u) && ReadTable(read, context, shoff, shnum, shentsize, table)) {
    for (std::uint64_t i = 0; i < shnum; ++i) {
      const ElfFields s{table.data() + i * shentsize, f.bigEndian};
      const auto type = static_cast<std::uint32_t>(s.Get(4, 4));
      if (type == kSectionNoBits || type == kSectionNull) continue;
      const std::uint64_t offset = is64 ? s.Get(0x18, 8) : s.Get(0x10, 4);
      const std::uint64_t size = is64 ? s.Get(0x20, 8) : s.Get(0x14, 4);
      end = std::max(end, offset + size);
    }
  }
  if (phoff != 0 && phentsize >= (is64 ? 0x28u : 0x14u) && ReadTable(read, context, phoff, phnum, phentsize, table)) {
    for (std::uint64_t i = 0; i < phnum; ++i) {
      const ElfFields ph{table.data() + i * phentsize, f.bigEndian};
      const std::uint64_t offset = is64 ? ph.Get(8, 8) : ph.Get(4, 4);
      const std::uint64_t size = is64 ? ph.Get(0x20, 8) : ph.Get(0x10, 4);
      end = std::max(end, offset + size);
    }
  }
  return static_cast<std::int32_t>(std::min<std::uint64_t>(end, kMaxImage));
}

// Reads of the program file at offsets, its path the context.
std::int64_t ReadFromFile(void* context, std::int64_t offset, void* buffer, std::size_t count) {
  std::int64_t got = 0;
  std::int32_t size = 0;
  if (offset > kMaxImage || !ReadFileAt(*static_cast<std::string_view*>(context), offset, buffer, count, got, size))
    return -1;
  return got;
}

}  // namespace

std::int32_t LoadImageSize(ProgramReader read, void* context) {
  std::uint8_t h[64] = {};
  const std::int64_t got = read(context, 0, h, sizeof h);
  if (got >= 28 && h[0] == 'M' && h[1] == 'Z') {
    const std::uint32_t lastPage = h[2] | (h[3] << 8);
    const std::uint32_t pages = h[4] | (h[5] << 8);
    const std::uint32_t size = lastPage == 0 ? pages * 512 : (pages - 1) * 512 + lastPage;
    return static_cast<std::int32_t>(size);
  }
  if (got >= 52 && std::memcmp(h, "\x7F" "ELF", 4) == 0) return ElfImageSize(read, context, h);
  return 0;
}

ProgramFileSizes ReadProgramFile(std::string_view path) {
  ProgramFileSizes sizes;
  std::uint8_t first = 0;
  std::int64_t got = 0;
  if (!ReadFileAt(path, 0, &first, 1, got, sizes.ownSize)) return sizes;
  sizes.imageSize = LoadImageSize(ReadFromFile, &path);
  return sizes;
}

std::int32_t FreeSpaceNeed(std::int32_t fileSize, std::int32_t imageSize) {
  const auto payload = static_cast<std::uint32_t>(fileSize) - static_cast<std::uint32_t>(imageSize);
  return static_cast<std::int32_t>(payload * 2u);
}

std::uint16_t CopyPayload(std::string_view source, std::string_view dest, std::int32_t offset) {
  return CopyFileTail(source, offset, dest);
}

}  // namespace morv
