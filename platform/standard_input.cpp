#include "platform/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/break_signals.h"
#include "platform/drive_map.h"

namespace morv::dos {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::uint16_t CopyStandardInput(Handle out, bool& stopped) {
  stopped = false;
  std::vector<std::uint8_t> block(256 * 1024);
  for (;;) {
    // poll is never restarted after a signal, so a break is seen at once
    // however long the writer on the other end keeps quiet.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno != EINTR) return SetError(ErrnoToDos(errno));
    }
    if (BreakPending()) {
      stopped = true;
      return SetError(kOk);
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    const ssize_t n = read(STDIN_FILENO, block.data(), block.size());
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
