/*
 * Works out how far the load image of an MZ or ELF program reaches into its file, and gathers
 * facts from an ELF file's sections. Input comes only through a read callback with an opaque
 * context; the path variants plug in ReadFromFile with the path as that context. Both parsers
 * fetch the first 64 bytes, check the signature, then load header tables whole through ReadTable
 * and decode them with ElfFields in the byte order the header declares. Nothing is kept between
 * calls, and a table that cannot be read is left out of the result rather than reported.
 */
#include "files/program_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/file_copy.h"

namespace morv {
namespace {

// Little- or big-endian fields of an ELF file.
struct ElfFields {
  // Get checks no range, so p must cover at + width bytes. Callers ensure it with a 64-byte header
  // buffer and minimum entry sizes.
  const std::uint8_t* p;
  bool bigEndian;
  std::uint64_t Get(std::size_t at, int width) const {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
      // The most significant byte is taken first, so a little-endian field is walked from its end:
      // bytes 34 12 give 12h, then 1234h.
      const std::uint8_t b = p[at + static_cast<std::size_t>(bigEndian ? i : width - 1 - i)];
      v = (v << 8) | b;
    }
    return v;
  }
};

constexpr std::int64_t kMaxImage = 0x7FFFFFFF;
constexpr std::uint32_t kSectionStrings = 3;  // SHT_STRTAB
constexpr std::uint32_t kSectionNoBits = 8;  // SHT_NOBITS: takes no file space
constexpr std::uint32_t kSectionNull = 0;

// Reads count entries of size bytes at offset; false when the table is
// unreasonably large or not all there.
bool ReadTable(ProgramReader read, void* context, std::uint64_t offset, std::uint64_t count, std::uint64_t size,
               std::vector<std::uint8_t>& out) {
  // The product cannot wrap: callers pass either two 16-bit header fields or a size of 1.
  const std::uint64_t bytes = count * size;
  if (count == 0 || size == 0 || bytes > (std::uint64_t{1} << 24) || offset > static_cast<std::uint64_t>(kMaxImage))
    return false;
  out.resize(bytes);
  // A short read counts as failure, so callers index only bytes that were delivered.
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
  // The table's own end counts even when its entries cannot be read below.
  if (shoff != 0 && shnum != 0) end = shoff + shnum * shentsize;
  std::vector<std::uint8_t> table;
  // The minimum reaches just past the last field used: 20h + 8 = 28h, or 14h + 4 = 18h. Longer
  // entries work because the stride is shentsize.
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
  // Clamped before the cast, so a huge end cannot turn negative.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(end, kMaxImage));
}

// Reads of a file at offsets, its path the context.
std::int64_t ReadFromFile(void* context, std::int64_t offset, void* buffer, std::size_t count) {
  std::int64_t got = 0;
  std::int32_t size = 0;
  // The -1 never equals a requested byte count and is below every header minimum, so callers treat
  // it as nothing read.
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
    // With 3 pages and 100 bytes in the last, 2 * 512 + 100 = 1124; a last-page count of 0 means a
    // full page, giving 1536.
    const std::uint32_t size = lastPage == 0 ? pages * 512 : (pages - 1) * 512 + lastPage;
    return static_cast<std::int32_t>(size);
  }
  // The literal is split because E is a hex digit and would otherwise join the \x7F escape.
  if (got >= 52 && std::memcmp(h, "\x7F" "ELF", 4) == 0) return ElfImageSize(read, context, h);
  return 0;
}

ElfSections ReadElfSections(ProgramReader read, void* context, std::string_view markSection) {
  ElfSections out;
  std::uint8_t h[64] = {};
  if (read(context, 0, h, sizeof h) < 52 || std::memcmp(h, "\x7F" "ELF", 4) != 0) return out;
  if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2)) return out;
  out.elf = true;
  const bool is64 = h[4] == 2;
  const ElfFields f{h, h[5] == 2};
  const auto type = f.Get(0x10, 2);
  out.executable = type == 2 || type == 3;  // ET_EXEC, ET_DYN
  const std::uint64_t shoff = is64 ? f.Get(0x28, 8) : f.Get(0x20, 4);
  const std::uint64_t shentsize = f.Get(is64 ? 0x3A : 0x2E, 2);
  const std::uint64_t shnum = f.Get(is64 ? 0x3C : 0x30, 2);
  const std::uint64_t shstrndx = f.Get(is64 ? 0x3E : 0x32, 2);
  std::vector<std::uint8_t> table, names;
  // The index test also rejects an empty table and keeps section(shstrndx) inside it. A failure
  // here still returns elf and executable as set above.
  if (shoff == 0 || shentsize < (is64 ? 0x40u : 0x28u) || shstrndx >= shnum ||
      !ReadTable(read, context, shoff, shnum, shentsize, table))
    return out;
  struct Section {
    std::uint32_t name, type;
    std::uint64_t offset, size;
  };
  auto section = [&](std::uint64_t i) {
    const ElfFields s{table.data() + i * shentsize, f.bigEndian};
    return Section{static_cast<std::uint32_t>(s.Get(0, 4)), static_cast<std::uint32_t>(s.Get(4, 4)),
                   is64 ? s.Get(0x18, 8) : s.Get(0x10, 4), is64 ? s.Get(0x20, 8) : s.Get(0x14, 4)};
  };
  const Section strings = section(shstrndx);
  if (strings.type != kSectionStrings || !ReadTable(read, context, strings.offset, strings.size, 1, names)) return out;
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const Section s = section(i);
    if (s.name >= names.size()) continue;
    const char* name = reinterpret_cast<const char*>(names.data()) + s.name;
    // The length is bounded by the table, since the last name may lack its 0 byte.
    const std::size_t length = strnlen(name, names.size() - s.name);
    const std::string_view n(name, length);
    if (n.rfind(".debug_", 0) == 0 || n.rfind(".zdebug_", 0) == 0) out.debugInfo = true;
    // If several sections bear this name, the last one read supplies the mark.
    if (n == markSection && s.type != kSectionNoBits && s.size > 0 && s.size <= 4096) {
      std::vector<std::uint8_t> bytes;
      if (ReadTable(read, context, s.offset, s.size, 1, bytes)) {
        const auto* text = reinterpret_cast<const char*>(bytes.data());
        out.mark.assign(text, strnlen(text, bytes.size()));
      }
    }
  }
  return out;
}

std::int32_t LoadImageSizeOf(std::string_view path) { return LoadImageSize(ReadFromFile, &path); }

ElfSections ReadElfSectionsOf(std::string_view path, std::string_view markSection) {
  return ReadElfSections(ReadFromFile, &path, markSection);
}

}  // namespace morv
