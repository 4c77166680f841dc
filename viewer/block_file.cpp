#include "viewer/block_file.h"

#include <cstring>
#include <string>

namespace morv {

std::int16_t BlockFile::Open(std::uint8_t* buf, std::uint16_t bufSize, std::string_view name) {
  *this = BlockFile{};
  if (bufSize == 0) return status = kBlockNoBuffer;
  dos::Handle h = dos::kNoHandle;
  // Read-only with the deny-none sharing bits.
  const std::uint16_t rc = dos::Open(name.substr(0, 80), 0x40, h);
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
  if (got == 0) return kBlockEndOfFile;
  ++block;
  // A Ctrl-Z that ends the file is not text. One that only happens to end a
  // block inside the file stays a byte of it.
  if (buffer[got - 1] == kCtrlZ) {
    bool atEnd = got < size;
    if (!atEnd) {
      std::int32_t here = 0, total = 0;
      atEnd = dos::Seek(handle, 0, dos::kSeekCurrent, here) == dos::kOk &&
              dos::FileSize(handle, total) == dos::kOk && here >= total;
    }
    if (atEnd) --got;
  }
  filled = static_cast<std::uint16_t>(got);
  cursor = 0;
  remaining = filled;
  if (filled == 0) return kBlockEndOfFile;
  return 0;
}

std::int16_t BlockFile::ReadLine(Str255& line) {
  // The line is built in a buffer of its own so that the caller's line stays
  // as it was when nothing is read.
  char text[255];
  std::size_t len = 0;
  bool first = true;  // no byte of this line consumed yet
  bool any = false;   // something was appended
  auto append = [&](const std::uint8_t* p, std::size_t n) {
    if (n == 0) return;
    if (first) {
      first = false;
      if (*p == '\n') {
        ++p;
        --n;
      }
    }
    if (n == 0) return;
    any = true;
    const std::size_t take = std::min(n, sizeof text - len);
    std::memcpy(text + len, p, take);
    len += take;
  };
  while (true) {
    const std::uint8_t* start = buffer + cursor;
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(start, '\r', remaining));
    if (cr != nullptr) {
      const auto n = static_cast<std::size_t>(cr - start);
      append(start, n);
      cursor = static_cast<std::uint16_t>(cursor + n + 1);
      remaining = static_cast<std::uint16_t>(remaining - n - 1);
      line.assign(std::string_view(text, len));
      return status = 0;
    }
    append(start, remaining);
    cursor = filled;
    remaining = 0;
    const std::int16_t rc = FillBuffer();
    if (rc == 0) continue;
    if (any) line.assign(std::string_view(text, len));
    if (rc == kBlockEndOfFile && any) {
      // The buffer counts as read to its end; the next call gives -1.
      cursor = filled;
      remaining = 0;
      return status = 0;
    }
    return status = rc;
  }
}

std::int16_t BlockFile::Seek(std::int32_t position) {
  if (size == 0) return status = kBlockZeroBufferSeek;
  if (position < 0) return status = kBlockPastEnd;
  const auto b = static_cast<std::uint32_t>(position / size) + 1;
  const auto o = static_cast<std::uint16_t>(position % size);
  if (b != block || filled == 0) {
    block = b - 1;
    filled = 0;
    remaining = 0;
    cursor = 0;
    std::int32_t at = 0;
    const std::uint16_t rc =
        dos::Seek(handle, static_cast<std::int32_t>(static_cast<std::int64_t>(b - 1) * size), dos::kSeekStart, at);
    if (rc != dos::kOk) return status = static_cast<std::int16_t>(rc);
    if (const std::int16_t fill = FillBuffer(); fill != 0) return status = fill;
  }
  if (o >= filled) return status = kBlockPastEnd;
  remaining = static_cast<std::uint16_t>(filled - o);
  cursor = o;
  return status = 0;
}

std::int32_t BlockFile::Position() const {
  if (block == 0) return 0;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(block - 1) * size + cursor);
}

std::int32_t BlockFile::FileSize() {
  const std::int32_t here = Position();
  std::int32_t total = 0;
  const std::uint16_t rc = dos::Seek(handle, 0, dos::kSeekEnd, total);
  filled = 0;
  Seek(here);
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
    default: return "IOerror " + std::to_string(static_cast<std::uint16_t>(status));
  }
}

}  // namespace morv
