// A text file by line number: counted once when opened, with an index of
// where lines begin (at most one entry per block of the buffer's size), so
// that any line is reached with one seek, one block read and the lines from
// the entry on. Only one block of the file, the index and the current line
// are held in memory; the index grows with the file (about 0.3 % of it with
// the viewer's 8 KB blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "viewer/block_file.h"

namespace morv {

struct LineIndexEntry {
  std::int64_t line = 0;
  std::int64_t position = 0;  // where the line begins: may be the LF of a CR LF pair
  bool afterCr = false;       // the byte before it is a CR, so an LF at `position` is skipped
};

struct LineFile : BlockFile {
  ShortString<80> fileName;  // the full path
  std::unique_ptr<std::uint8_t[]> blockBuffer;
  std::uint32_t bufferSize = 0;
  std::int64_t currentLine = 0;  // 0 until a line has been made current
  std::string currentText;
  std::int64_t lineCount = 0;
  std::unique_ptr<LineIndexEntry[]> index;
  std::size_t indexCapacity = 0;
  std::size_t indexUsed = 0;  // the entries recorded, in increasing order of line and position
  // The whole file is UTF-8 and holds a byte of 80h or above.
  bool utf8 = false;

  // On status 0 the current line is line n. Only line n is held: the lines
  // before it, back to the index entry, are passed over.
  std::int16_t GotoLine(std::int64_t n);
  std::int16_t Rewind() { return Seek(0); }
  // Releases the index and the buffer and closes the file.
  void Done();
  std::size_t IndexBytes() const { return indexCapacity * sizeof(LineIndexEntry); }
};

// Opens and counts the file with a block buffer of `requested` bytes. No
// object when memory is short: a buffer below 256 bytes, or no memory for
// the buffer, the counting or the index. Otherwise the object, whose status
// is 0, or -1 for an empty file, or the DOS error of the open or of a read
// (the line count then stays as far as it got).
std::unique_ptr<LineFile> InitLineFile(std::string_view name, std::uint32_t requested);

// Where the memory of the reader comes from; nullptr means none. For tests
// of the out-of-memory path; nullptr argument puts the normal one back.
using ReaderAllocator = void* (*)(std::size_t bytes);
void SetReaderAllocator(ReaderAllocator allocator);

}  // namespace morv
