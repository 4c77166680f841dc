// Whole-file work that the update program does on files of its own: a
// program file read at offsets, the release behind it copied out, the free
// space of a drive. Every failure is a plain false, -1 or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morv {

// The size of the file, and up to `count` bytes of it read at `offset`
// into `buffer`; false when it cannot be opened or read (nothing read
// then). The file is closed again.
bool ReadFileAt(std::string_view path, std::int64_t offset, void* buffer, std::size_t count, std::int64_t& got,
                std::int32_t& size);
// Copies everything of `source` from `offset` on into `dest` (created or
// truncated). False on any open, create, read or write failure or a short
// write; a dest that was made stays as far as it was written.
bool CopyFileTail(std::string_view source, std::int32_t offset, std::string_view dest);
// Available bytes on the current drive (capped at 2,147,483,647; -1 for an
// invalid drive).
std::int64_t FreeSpaceOfCurrentDrive();

}  // namespace morv
