// A read-only file seen through one block buffer: lines ended by LF, CR or
// CR LF, a byte position to read from, the file size, and the result of the
// last operation as a status code with a fixed text.
//
// The buffer belongs to the caller and must outlive the open file. Block k
// (from 1) of the file covers bytes (k-1)*size .. k*size-1; the buffer holds
// one block at a time. Positions and sizes are 64-bit: a file of any size
// is read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_files.h"
#include "platform/short_string.h"

namespace morv {

// Status codes besides 0 (success) and the DOS error codes.
inline constexpr std::int16_t kBlockNoMemory = 8;          // a line larger than the memory there is
inline constexpr std::int16_t kBlockNoBuffer = 12;         // Open with a buffer size of 0
inline constexpr std::int16_t kBlockPastEnd = 100;         // Seek beyond the data, GotoLine beyond the last line
inline constexpr std::int16_t kBlockZeroBufferSeek = 200;  // Seek with a buffer size of 0
inline constexpr std::int16_t kBlockEndOfFile = -1;        // nothing more to read

inline constexpr std::uint8_t kCtrlZ = 0x1A;

struct BlockFile {
  dos::Handle handle = 0;
  std::uint8_t* buffer = nullptr;  // not owned
  std::uint32_t cursor = 0;        // offset of the next unread byte
  std::uint32_t size = 0;          // buffer capacity; 0 while not open
  std::uint32_t remaining = 0;     // unread bytes left in the buffer
  std::uint64_t block = 0;         // the block held, from 1; 0 before the first read
  std::uint32_t filled = 0;        // valid bytes in the buffer
  std::int16_t status = 0;
  // The line read last ended with a CR: an LF that comes next is the rest
  // of its line end. Cleared by Seek; a caller that seeks to the byte after
  // a CR sets it again.
  bool afterCr = false;
  std::uint64_t blocksRead = 0;  // reads of a block since Open, for measurements

  // Every operation leaves its result in `status` and returns it.

  // Read-only, deny-none. The record is cleared first; the name is used up
  // to its 80th character.
  std::int16_t Open(std::uint8_t* buf, std::uint32_t bufSize, std::string_view name);
  // Nothing when not open. The standard handles 0-2 are never closed.
  void Close();
  // The next line, whole and without its line end, into `line`. A last
  // line without a line end is delivered with status 0, then -1 follows; a
  // file that ends in a line end has no empty line after it. On a failure
  // with nothing read, `line` is left as it was; a line the memory cannot
  // hold gives kBlockNoMemory, the read position then inside it.
  std::int16_t ReadLine(std::string& line);
  // The next line consumed and not kept, by the same rules.
  std::int16_t SkipLine();
  // The byte at `position` becomes the next one read; 100 past the data.
  std::int16_t Seek(std::int64_t position);
  // The position of the next unread byte.
  std::int64_t Position() const;
  // The file size; the read position stays.
  std::int64_t FileSize();
  // The text of the status (at most 80 characters).
  ShortString<80> ErrorText() const;

  // Reads the next block from the DOS file position (an internal step).
  std::int16_t FillBuffer();

 private:
  std::int16_t TakeLine(std::string* line);
};

// The text of a status code.
ShortString<80> BlockFileErrorText(std::int16_t status);

}  // namespace morv
