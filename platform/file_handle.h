// An open DOS file that closes itself: the owner of a handle from `Open` or
// `Create` for as long as the object lives.
//
// A File is empty (no handle) or owns exactly one handle; moving hands the
// handle on and leaves the source empty. Destroying or resetting a File
// that owns a handle closes it and drops the close's code; a caller that
// must know whether the close succeeded (a file just written) calls
// `Close` and tests its code.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_files.h"

namespace morv::dos {

class File {
 public:
  File() = default;
  ~File() { Reset(); }
  File(File&& other) noexcept : handle_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Closes what the File held, then opens `path` (see dos::Open). On failure
  // the File is empty and the DOS code is returned.
  std::uint16_t Open(std::string_view path, std::uint8_t mode);
  // Closes what the File held, then creates `path` (see dos::Create).
  std::uint16_t Create(std::string_view path, std::uint16_t attributes);
  // Closes what the File held, then creates the new file `path` (see
  // dos::CreateNew).
  std::uint16_t CreateNew(std::string_view path, dos::NewFileModes modes = dos::NewFileModes::kOwnerOnly);
  // Closes what the File held, then creates the file `name` of the open
  // directory anew (see dos::OpenDirectory::CreateAnew).
  std::uint16_t CreateAnew(OpenDirectory& directory, std::string_view name, dos::NewFileModes modes);
  // Closes the handle and returns the close's code; 0 when the File was
  // empty. The File is empty afterwards either way.
  std::uint16_t Close();
  // Closes the handle, if any, ignoring the code.
  void Reset();

  Handle get() const { return handle_; }
  bool IsOpen() const { return handle_ != kNoHandle; }
  // Gives up ownership: the caller (a FlushQueue, say) closes the returned
  // handle.
  Handle Release() {
    const Handle h = handle_;
    handle_ = kNoHandle;
    return h;
  }

 private:
  // Takes h when rc is 0; returns rc.
  std::uint16_t Adopt(std::uint16_t rc, Handle h);

  Handle handle_ = kNoHandle;
};

}  // namespace morv::dos
