// A read-only file seen through one block buffer: lines ended by CR, a byte
// position to read from, the file size, and the result of the last operation
// as a status code with a fixed text.
//
// The buffer belongs to the caller and must outlive the open file. Block k
// (from 1) of the file covers bytes (k-1)*size .. k*size-1; the buffer holds
// one block at a time.
#pragma once

#include <cstdint>

#include "platform/dos_files.h"
#include "platform/short_string.h"

namespace morv {

// Status codes besides 0 (success) and the DOS error codes.
inline constexpr std::int16_t kBlockNoBuffer = 12;         // Open with a buffer size of 0
inline constexpr std::int16_t kBlockPastEnd = 100;         // Seek beyond the data, GotoLine beyond the last line
inline constexpr std::int16_t kBlockZeroBufferSeek = 200;  // Seek with a buffer size of 0
inline constexpr std::int16_t kBlockEndOfFile = -1;        // nothing more to read

inline constexpr std::uint8_t kCtrlZ = 0x1A;

struct BlockFile {
  dos::Handle handle = 0;
  std::uint8_t* buffer = nullptr;  // not owned
  std::uint16_t cursor = 0;        // offset of the next unread byte
  std::uint16_t size = 0;          // buffer capacity; 0 while not open
  std::uint16_t remaining = 0;     // unread bytes left in the buffer
  std::uint32_t block = 0;         // the block held, from 1; 0 before the first read
  std::uint16_t filled = 0;        // valid bytes in the buffer
  std::int16_t status = 0;
  std::uint32_t blocksRead = 0;  // reads of a block since Open, for measurements

  // Every operation leaves its result in `status` and returns it.

  // Read-only, deny-none. The record is cleared first; the name is used up
  // to its 80th character.
  std::int16_t Open(std::uint8_t* buf, std::uint16_t bufSize, std::string_view name);
  // Nothing when not open. The standard handles 0-2 are never closed.
  void Close();
  // The next line, without its CR, into `line` (at most 255 characters, the
  // rest of a longer line consumed). An LF that is the first byte of a line
  // is dropped (the LF of CR LF, even across blocks); any other LF is text.
  // A last line without CR is delivered with status 0, then -1 follows.
  // On a failure with nothing read, `line` is left as it was.
  std::int16_t ReadLine(Str255& line);
  // The byte at `position` becomes the next one read; 100 past the data.
  std::int16_t Seek(std::int32_t position);
  // The position of the next unread byte.
  std::int32_t Position() const;
  // The file size; the read position stays.
  std::int32_t FileSize();
  // The text of the status (at most 80 characters).
  ShortString<80> ErrorText() const;

  // Reads the next block from the DOS file position (an internal step).
  std::int16_t FillBuffer();
};

// The text of a status code.
ShortString<80> BlockFileErrorText(std::int16_t status);

}  // namespace morv
