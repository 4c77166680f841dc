#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/dos_errors.h"
#include "platform/drive_map.h"
#include "platform/fault_injection.h"

namespace morv::dos {
namespace {

constexpr int kTryEveryMs = 10;
constexpr int kTellEveryMs = 100;

// The host directory of a DOS path, resolved; the DOS code when it is not there.
std::uint16_t HostDirectory(std::string_view dosPath, std::string& host) {
  DosPath p;
  if (!ParseDosPath(dosPath, p)) return kPathNotFound;
  const std::uint16_t rc = ResolveHost(p, host);
  return rc == kFileNotFound ? std::uint16_t{kPathNotFound} : rc;
}

}  // namespace

std::uint16_t DirectoryLock::Acquire(std::string_view directory, int waitMilliseconds, const Waiting& waiting) {
  Release();
  std::string dir;
  if (const std::uint16_t rc = HostDirectory(directory, dir)) return SetError(rc);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SetError(ErrnoToDos(errno));
  const auto start = std::chrono::steady_clock::now();
  int lastTold = -kTellEveryMs;
  for (;;) {
    const int planned = PlannedLockError();
    const int rc = planned != 0 ? -1 : flock(fd, LOCK_EX | LOCK_NB);
    const int err = planned != 0 ? planned : errno;
    if (rc == 0) break;
    if (err != EWOULDBLOCK && err != EINTR) {
      // No lock service here (ENOLCK, or a file system that refuses locks):
      // a writer must not go on without one.
      close(fd);
      return SetError(kLockViolation);
    }
    const int waited = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
    bool goOn = waited < waitMilliseconds;
    if (goOn && waiting && waited - lastTold >= kTellEveryMs) {
      lastTold = waited;
      goOn = waiting(waited);
    }
    if (!goOn) {
      close(fd);
      return SetError(kSharingViolation);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kTryEveryMs));
  }
  fd_ = fd;
  return SetError(kOk);
}

void DirectoryLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the descriptor drops the lock
  fd_ = -1;
}

bool DirectoryLock::Covers(std::string_view file) const {
  if (fd_ < 0) return false;
  DosPath p;
  if (!ParseDosPath(file, p) || p.parts.empty()) return false;
  p.parts.pop_back();
  std::string dir;
  if (ResolveHost(p, dir) != kOk) return false;
  struct stat held {}, wanted {};
  return fstat(fd_, &held) == 0 && stat(dir.c_str(), &wanted) == 0 && held.st_dev == wanted.st_dev &&
         held.st_ino == wanted.st_ino;
}

}  // namespace morv::dos
