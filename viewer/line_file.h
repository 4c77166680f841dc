// A text file by line number: counted once when opened, with an index of
// where lines begin (at most one entry per block), so that any line is
// reached with one seek, one block read and the lines from the entry on.
// Only one block of the file and the index are held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "viewer/block_file.h"

namespace morv {

struct LineIndexEntry {
  std::int32_t line = 0;
  std::int32_t position = 0;  // may point at the LF of CR LF, which ReadLine skips
};

// The largest index: files of up to this many blocks.
inline constexpr std::int32_t kMaxLineIndex = 8191;

struct LineFile : BlockFile {
  ShortString<80> fileName;  // the full path
  std::unique_ptr<std::uint8_t[]> blockBuffer;
  std::uint16_t bufferSize = 0;
  std::int32_t currentLine = 0;  // 0 until a line has been made current
  Str255 currentText;
  std::int32_t lineCount = 0;
  std::unique_ptr<LineIndexEntry[]> index;
  std::int16_t indexCapacity = 0;
  std::int16_t indexUsed = 0;  // the entries recorded

  // On status 0 the current line is line n.
  std::int16_t GotoLine(std::int32_t n);
  std::int16_t Rewind() { return Seek(0); }
  // Releases the index and the buffer and closes the file.
  void Done();
};

// Opens and counts the file with a buffer of `requested` bytes (below 32768).
// No object when memory is short: a buffer below 256 bytes, or a file of
// more than kMaxLineIndex blocks. Otherwise the object, whose status is 0, or
// -1 for an empty file, or the DOS error of the open or of a read (the line
// count then stays 0).
std::unique_ptr<LineFile> InitLineFile(std::string_view name, std::uint16_t requested);

// Counts the lines from the start of the open file and records the index
// entries: the same count and entries as ReadLine line after line gives (at
// most one entry per line, one per block), with the line ends of a block
// counted in one pass. Leaves the status of the read that ended it: -1 at
// the end of the file.
void CountLines(LineFile& file);

// Where the memory of the reader comes from; nullptr means none. For tests
// of the out-of-memory path; nullptr argument puts the normal one back.
using ReaderAllocator = void* (*)(std::size_t bytes);
void SetReaderAllocator(ReaderAllocator allocator);

}  // namespace morv
