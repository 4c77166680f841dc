// The writer lock of a directory: one program at a time changes the files in
// it (through renames, which a lock on the directory itself outlives).
// Readers take no lock at all; what they open is always a whole file.
//
// The lock is the host's advisory lock on the directory (flock), so it is
// the same lock whatever path, drive mapping or link led to the directory,
// and the host drops it when its holder ends in any way: a killed program
// never leaves it behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace morv::dos {

class DirectoryLock {
 public:
  // Called while another holder stands in the way, first at once and then
  // about every 100 ms, with the milliseconds waited so far; false ends the
  // wait. Runs on the caller's thread.
  using Waiting = std::function<bool(int waitedMilliseconds)>;

  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Releases what was held, then locks the directory (a DOS path), waiting
  // up to waitMilliseconds while another holder has it. kOk; kSharingViolation
  // (32) when the wait ran out or `waiting` ended it; kLockViolation (33)
  // when the host gives no lock there (a file system without a lock
  // service); the DOS code of the failure when the directory cannot be found
  // or opened. Without kOk nothing is held.
  std::uint16_t Acquire(std::string_view directory, int waitMilliseconds, const Waiting& waiting = {});
  void Release();
  // True while held, when the DOS path `file` stands in the locked
  // directory (the same host directory, however it is reached).
  bool Covers(std::string_view file) const;

 private:
  int fd_ = -1;
};

}  // namespace morv::dos
