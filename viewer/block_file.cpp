/*
 * Reads a file forward through one block buffer that the caller supplies and cuts its bytes into
 * lines. TakeLine, behind both ReadLine and SkipLine, uses up the buffer and calls FillBuffer when
 * nothing is left in it, so a line may span several blocks. Seek turns a byte position into a
 * block and an offset and reloads only when another block is needed. FillBuffer reads from
 * wherever the DOS file position stands, so code that moves that position must also invalidate the
 * buffer through `filled`.
 */
#include "viewer/block_file.h"

#include <new>
#include <string>

#include "viewer/line_scan.h"

namespace morv {

std::int16_t BlockFile::Open(std::uint8_t* buf, std::uint32_t bufSize, std::string_view name) {
  *this = BlockFile{};
  if (bufSize == 0) return status = kBlockNoBuffer;
  dos::Handle h = dos::kNoHandle;
  // Read-only with the deny-none sharing bits.
  const std::uint16_t rc = dos::Open(name.substr(0, 80), 0x40, h);
  // On failure `size` is still 0 from the clearing above, and Close then does nothing.
  if (rc != dos::kOk) return status = static_cast<std::int16_t>(rc);
  handle = h;
  buffer = buf;
  size = bufSize;
  return status = 0;
}

void BlockFile::Close() {
  if (size == 0) return;
  const dos::Handle h = handle;
  *this = BlockFile{};
  if (h > 2) dos::Close(h);
}

std::int16_t BlockFile::FillBuffer() {
  std::uint32_t got = 0;
  const std::uint16_t rc = dos::Read(handle, buffer, size, got);
  if (rc != dos::kOk) return static_cast<std::int16_t>(rc);
  ++blocksRead;
  // At the end of the file the old block number and cursor stay, so Position still gives the end
  // of the data.
  if (got == 0) return kBlockEndOfFile;
  ++block;
  // A Ctrl-Z that ends the file is not text. One that only happens to end a
  // block inside the file stays a byte of it.
  if (buffer[got - 1] == kCtrlZ) {
    bool atEnd = got < size;
    if (!atEnd) {
      std::int64_t here = 0, total = 0;
      atEnd = dos::Seek64(handle, 0, dos::kSeekCurrent, here) == dos::kOk &&
              dos::FileSize64(handle, total) == dos::kOk && here >= total;
    }
    if (atEnd) --got;
  }
  filled = got;
  cursor = 0;
  remaining = filled;
  // The block held nothing but the closing Ctrl-Z.
  if (filled == 0) return kBlockEndOfFile;
  return 0;
}

std::int16_t BlockFile::TakeLine(std::string* line) {
  bool any = false;  // a byte of this line consumed, its line end included
  auto consume = [&](std::uint32_t n) {
    cursor += n;
    remaining -= n;
  };
  try {
    while (true) {
      if (remaining == 0) {
        const std::int16_t rc = FillBuffer();
        if (rc == 0) continue;
        if (rc == kBlockEndOfFile && any) {
          // The last line has no line end. The buffer counts as read to its
          // end; the next call gives -1.
          cursor = filled;
          remaining = 0;
          afterCr = false;
          return status = 0;
        }
        return status = rc;
      }
      const std::uint8_t* start = buffer + cursor;
      // The LF of a CR LF pair is dropped here, at the start of the next read, because the pair
      // may be split between two blocks. Dropping it does not set `any`, so a file ending in CR LF
      // yields no extra empty line.
      if (afterCr) {
        afterCr = false;
        if (*start == kLf) {
          consume(1);
          continue;
        }
      }
      // Cleared only once a byte of the new line is there, which leaves the caller's text alone
      // when the read fails first.
      if (!any && line != nullptr) line->clear();
      any = true;
      const auto n = static_cast<std::uint32_t>(FindCrOrLf(start, remaining));
      // Appended before it is consumed: if memory runs out, this piece still counts as unread.
      if (line != nullptr) line->append(reinterpret_cast<const char*>(start), n);
      if (n < remaining) {
        // With "ab", CR, LF, "cd", n is 2 and three bytes are consumed; the next call drops the LF
        // and gives "cd".
        afterCr = start[n] == kCr;
        consume(n + 1);
        return status = 0;
      }
      consume(n);
    }
  } catch (const std::bad_alloc&) {
    return status = kBlockNoMemory;
  }
}

std::int16_t BlockFile::ReadLine(std::string& line) { return TakeLine(&line); }

std::int16_t BlockFile::SkipLine() { return TakeLine(nullptr); }

std::int16_t BlockFile::Seek(std::int64_t position) {
  if (size == 0) return status = kBlockZeroBufferSeek;
  if (position < 0) return status = kBlockPastEnd;
  afterCr = false;
  // With a size of 8192, position 20000 gives block 3 and offset 3616.
  const auto b = static_cast<std::uint64_t>(position) / size + 1;
  const auto o = static_cast<std::uint32_t>(static_cast<std::uint64_t>(position) % size);
  if (b != block || filled == 0) {
    // One less than the block wanted, since FillBuffer counts it up after a read that brings data.
    block = b - 1;
    filled = 0;
    remaining = 0;
    cursor = 0;
    std::int64_t at = 0;
    const std::uint16_t rc =
        dos::Seek64(handle, static_cast<std::int64_t>((b - 1) * size), dos::kSeekStart, at);
    if (rc != dos::kOk) return status = static_cast<std::int16_t>(rc);
    if (const std::int16_t fill = FillBuffer(); fill != 0) return status = fill;
  }
  if (o >= filled) return status = kBlockPastEnd;
  remaining = filled - o;
  cursor = o;
  return status = 0;
}

std::int64_t BlockFile::Position() const {
  // Before the first read, block - 1 would wrap around.
  if (block == 0) return 0;
  return static_cast<std::int64_t>((block - 1) * size + cursor);
}

std::int64_t BlockFile::FileSize() {
  const std::int64_t here = Position();
  const bool wasAfterCr = afterCr;
  std::int64_t total = 0;
  const std::uint16_t rc = dos::Seek64(handle, 0, dos::kSeekEnd, total);
  // The DOS position is now at the end of the file. Marking the buffer empty forces Seek to read
  // the block again, which puts that position back just after it.
  filled = 0;
  Seek(here);
  // Seek cleared the flag; without it, the LF of a half-read CR LF would count as an empty line.
  afterCr = wasAfterCr;
  if (rc != dos::kOk) status = static_cast<std::int16_t>(rc);
  return total;
}

ShortString<80> BlockFile::ErrorText() const { return BlockFileErrorText(status); }

ShortString<80> BlockFileErrorText(std::int16_t status) {
  switch (status) {
    case 0: return "Success";
    case 2: return "File not found.";
    case 3: return "Path not found.";
    case 4: return "Too many files opened.";
    case 5: return "File access denied.";
    case 6: return "Invalid file handle.";
    case 100: return "Attempted to read past End Of File.";
    case 101: return "Disk write error.";
    case 102: return "File not assigned.";
    case 103: return "File not opened.";
    case 104: return "File not open for input.";
    case 200: return "Divide by zero.  Buffersize = 0?";
    case -1: return "End Of File.";
    // Codes without a text are shown unsigned: -2 becomes "IOerror 65534".
    default: return "IOerror " + std::to_string(static_cast<std::uint16_t>(status));
  }
}

}  // namespace morv
