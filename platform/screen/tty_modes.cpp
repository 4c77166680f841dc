/*
 * Reads a terminal's line settings and derives raw ones from them, keeping the saved copy
 * unchanged for giving the terminal back.
 */
#include "platform/screen/tty_modes.h"

#include <cerrno>
#include <cstring>

namespace morv {

std::optional<TtyModes> TtyModes::Read(int fd, std::string& whyNot) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    whyNot = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return std::nullopt;
  }
  return TtyModes(fd, saved);
}

TtyModes::TtyModes(int fd, const termios& saved) : fd_(fd), saved_(saved), raw_(saved) {
  cfmakeraw(&raw_);
  // With both at 0 a read returns at once even when no byte waits, so TerminalInput can drain the
  // queue without blocking.
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;
}

}  // namespace morv
