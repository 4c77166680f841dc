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
  if (offset < 0 || offset > 0x7FFFFFFF) return false;
  std::int32_t pos = 0;
  std::uint32_t n = 0;
  if (dos::Seek(f.get(), static_cast<std::int32_t>(offset), dos::kSeekStart, pos) != dos::kOk ||
      dos::Read(f.get(), buffer, static_cast<std::uint32_t>(count), n) != dos::kOk)
    return false;
  got = n;
  return true;
}

bool CopyFileTail(std::string_view source, std::int32_t offset, std::string_view dest) {
  constexpr std::uint32_t kBufferBytes = 65521;
  std::vector<std::uint8_t> buffer(kBufferBytes);
  dos::File in, out;
  bool ok = in.Open(source, dos::kReadOnly) == dos::kOk;
  if (ok) ok = out.Create(dest, 0) == dos::kOk;
  std::int32_t pos = 0;
  if (ok) ok = dos::Seek(in.get(), offset, dos::kSeekStart, pos) == dos::kOk;
  while (ok) {
    std::uint32_t got = 0, written = 0;
    if (dos::Read(in.get(), buffer.data(), kBufferBytes, got) != dos::kOk) ok = false;
    else if (got > 0 && (dos::Write(out.get(), buffer.data(), got, written) != dos::kOk || written < got)) ok = false;
    if (got < kBufferBytes) break;
  }
  if (out.IsOpen() && out.Close() != dos::kOk) ok = false;
  return ok;
}

std::int64_t FreeSpaceOfCurrentDrive() { return dos::FreeSpace(0); }

}  // namespace morv
