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
// Copies everything of `source` from `offset` on into the new file `dest`
// (never one that exists, nor through a link of that name). 0, or the DOS
// code of the first open, create, read or write failure (a short write is a
// full disk, 101); a dest that was made stays as far as it was written.
std::uint16_t CopyFileTail(std::string_view source, std::int32_t offset, std::string_view dest);
// Available bytes on the file system of the directory (capped at
// 2,147,483,647; -1 when it cannot be found).
std::int64_t FreeSpaceIn(std::string_view directory);
// Makes the directory; 0 or the DOS code of the failure.
std::uint16_t MakeNewDirectory(std::string_view directory);

}  // namespace morv
