/*
 * Holds a shared or exclusive flock on the directory that contains a given file, for as long as
 * the descriptor stays open. Acquire lets go of an earlier lock first, then tries until the
 * deadline.
 */
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/dos_errors.h"
#include "platform/drive_map.h"

namespace morv::dos {

std::uint16_t DirectoryLock::Acquire(std::string_view file, Mode mode, int waitMilliseconds) {
  Release();
  DosPath p;
  if (!ParseDosPath(file, p) || p.parts.empty()) return kOk;
  p.parts.pop_back();
  std::string dir;
  if (ResolveHost(p, dir) != kOk) return kOk;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kOk;
  // flock has no timeout of its own, so it is asked without blocking every 10 ms; with a wait of 0
  // it is still tried once.
  const int op = (mode == Mode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (flock(fd, op) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);
      return kOk;  // a host without locks on this file system: run unlocked
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return kSharingViolation;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fd_ = fd;
  return kOk;
}

void DirectoryLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the descriptor drops the lock
  fd_ = -1;
}

}  // namespace morv::dos
