/*
 * Reads a piece of a file or copies its tail through the DOS services, stopping at the first
 * failure; the last two functions pass straight through to those services.
 */
#include "files/file_copy.h"

#include <vector>

#include "platform/dos_files.h"
#include "platform/file_handle.h"

namespace morv {

bool ReadFileAt(std::string_view path, std::int64_t offset, void* buffer, std::size_t count, std::int64_t& got,
                std::int32_t& size) {
  got = 0;
  size = 0;
  dos::File f;
  if (f.Open(path, dos::kReadOnly) != dos::kOk || dos::FileSize(f.get(), size) != dos::kOk) return false;
  // Seek takes a 32-bit signed offset, so a larger one is refused before the cast. The size is
  // already set by then, even though the result is false.
  if (offset < 0 || offset > 0x7FFFFFFF) return false;
  std::int32_t pos = 0;
  std::uint32_t n = 0;
  if (dos::Seek(f.get(), static_cast<std::int32_t>(offset), dos::kSeekStart, pos) != dos::kOk ||
      dos::Read(f.get(), buffer, static_cast<std::uint32_t>(count), n) != dos::kOk)
    return false;
  got = n;
  return true;
}

std::uint16_t CopyFileTail(std::string_view source, std::int32_t offset, std::string_view dest) {
  constexpr std::uint32_t kBufferBytes = 65521;
  std::vector<std::uint8_t> buffer(kBufferBytes);
  dos::File in, out;
  // The source is opened first, so a missing source leaves no new dest behind.
  std::uint16_t rc = in.Open(source, dos::kReadOnly);
  if (rc == dos::kOk) rc = out.CreateNew(dest);
  std::int32_t pos = 0;
  if (rc == dos::kOk) rc = dos::Seek(in.get(), offset, dos::kSeekStart, pos);
  while (rc == dos::kOk) {
    std::uint32_t got = 0, written = 0;
    rc = dos::Read(in.get(), buffer.data(), kBufferBytes, got);
    if (rc == dos::kOk && got > 0) rc = dos::Write(out.get(), buffer.data(), got, written);
    // A write can succeed yet store fewer bytes than asked.
    if (rc == dos::kOk && written < got) rc = dos::kDiskWriteError;
    // A short read marks the end. A tail of 131,042 bytes fills the buffer twice, then a third
    // read of 0 bytes ends the loop.
    if (got < kBufferBytes) break;
  }
  if (out.IsOpen()) {
    const std::uint16_t closed = out.Close();
    // A failed close counts only when nothing failed earlier, so the first error is the one
    // returned.
    if (rc == dos::kOk) rc = closed;
  }
  return rc;
}

std::int64_t FreeSpaceIn(std::string_view directory) { return dos::FreeSpaceAt(directory); }

std::uint16_t MakeNewDirectory(std::string_view directory) { return dos::MakeDirectory(directory); }

}  // namespace morv
