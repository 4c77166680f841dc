#include "platform/standard_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/break_signals.h"
#include "platform/drive_map.h"

namespace morv::dos {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool IsTerminal(Handle handle) { return isatty(handle) == 1; }

std::uint16_t OpenHostStream(std::string_view hostPath, Handle& in) {
  in = kNoHandle;
  const std::string path(hostPath);
  // O_NONBLOCK: a FIFO with no writer yet does not hold the open; poll
  // waits for its bytes, and a break is seen meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SetError(ErrnoToDos(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    close(fd);
    return SetError(kFileNotFound);
  }
  in = fd;
  return SetError(kOk);
}

std::uint16_t CopyStream(Handle in, Handle out, bool& stopped) {
  stopped = false;
  std::vector<std::uint8_t> block(256 * 1024);
  for (;;) {
    // poll is never restarted after a signal, so a break is seen at once
    // however long the writer on the other end keeps quiet.
    pollfd p{in, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno != EINTR) return SetError(ErrnoToDos(errno));
    }
    if (BreakPending()) {
      stopped = true;
      return SetError(kOk);
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    const ssize_t n = read(in, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return SetError(ErrnoToDos(errno));
    }
    if (n == 0) return SetError(kOk);
    std::uint32_t written = 0;
    if (const std::uint16_t rc = Write(out, block.data(), static_cast<std::uint32_t>(n), written)) return rc;
    if (written != static_cast<std::uint32_t>(n)) return SetError(kWriteFault);
  }
}

}  // namespace morv::dos
