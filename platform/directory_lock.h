// An advisory lock on the directory that holds a file, shared or exclusive,
// for programs that change files in it through renames (a lock on the
// directory outlives them). The host releases it when its holder ends in any
// way, so a crashed program never leaves it behind.
#pragma once

#include <cstdint>
#include <string_view>

namespace morv::dos {

class DirectoryLock {
 public:
  enum class Mode : std::uint8_t { kShared, kExclusive };

  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Releases what was held, then locks the directory of the DOS path `file`,
  // waiting up to waitMilliseconds while another holder stands in the way:
  // kOk, or kSharingViolation (32) when the wait ran out. A directory that
  // cannot be opened (missing, unreadable) is not locked and gives kOk: the
  // caller's own file operations then report the fault.
  std::uint16_t Acquire(std::string_view file, Mode mode, int waitMilliseconds);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace morv::dos
