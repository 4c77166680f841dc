// A program file and what stands behind its load image: the size of the
// image (MZ and ELF), the payload behind it, and for an ELF file the
// contents of a named section (the update program's mark) and whether it
// carries debug information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morv {

// The load image size from the start of a program file, reading through
// read(offset, buffer, count) -> bytes read. A file that begins with "MZ":
// pages x 512, less 512 - the last page's bytes when that count is not 0. An
// ELF file (32 or 64 bits, either byte order): the largest end of the
// section-header table, of a section that occupies file space and of a
// program header's file range. Anything else: 0.
using ProgramReader = std::int64_t (*)(void* context, std::int64_t offset, void* buffer, std::size_t count);
std::int32_t LoadImageSize(ProgramReader read, void* context);

// What an ELF file's section headers say, for `morv pack` and the volume
// commands that open a packed release.
struct ElfSections {
  bool elf = false;         // the file starts with an ELF header
  bool executable = false;  // of type EXEC or DYN (a program, not an object file)
  bool debugInfo = false;   // it has .debug_* sections
  std::string mark;         // the contents of the asked section up to its first 0 byte; empty when none
};
ElfSections ReadElfSections(ProgramReader read, void* context, std::string_view markSection);

// The same two for a file (a DOS path); 0 and an ElfSections without `elf`
// when it cannot be read.
std::int32_t LoadImageSizeOf(std::string_view path);
ElfSections ReadElfSectionsOf(std::string_view path, std::string_view markSection);

}  // namespace morv
