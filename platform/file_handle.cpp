/*
 * Each opening call empties the File first, asks the DOS services for a handle and passes code and
 * handle through Adopt, so a failed call leaves the File empty.
 */
#include "platform/file_handle.h"

namespace morv::dos {

std::uint16_t File::Open(std::string_view path, std::uint8_t mode) {
  Reset();
  Handle h = kNoHandle;
  const std::uint16_t rc = dos::Open(path, mode, h);
  return Adopt(rc, h);
}

std::uint16_t File::CreateNew(std::string_view path, dos::NewFileModes modes) {
  Reset();
  Handle h = kNoHandle;
  const std::uint16_t rc = dos::CreateNew(path, h, modes);
  return Adopt(rc, h);
}

std::uint16_t File::CreateAnew(OpenDirectory& directory, std::string_view name, dos::NewFileModes modes) {
  Reset();
  Handle h = kNoHandle;
  const std::uint16_t rc = directory.CreateAnew(name, h, modes);
  return Adopt(rc, h);
}

std::uint16_t File::Create(std::string_view path, std::uint16_t attributes) {
  Reset();
  Handle h = kNoHandle;
  const std::uint16_t rc = dos::Create(path, attributes, h);
  return Adopt(rc, h);
}

// Overwrites handle_ without closing it, so callers must run Reset first.
std::uint16_t File::Adopt(std::uint16_t rc, Handle h) {
  if (rc == kOk) handle_ = h;
  return rc;
}

std::uint16_t File::Close() {
  if (handle_ == kNoHandle) return kOk;
  // Release empties handle_ before the close runs, so even after a failing close the destructor
  // doesn't close the same handle again.
  return dos::Close(Release());
}

void File::Reset() {
  if (handle_ != kNoHandle) dos::Close(Release());
}

}  // namespace morv::dos
