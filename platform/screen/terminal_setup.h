// What a caller asks of the terminal backend (terminal_backend.h) when it
// opens it.
#pragma once

#include <cstddef>
#include <functional>

namespace morv {

struct TerminalSetup {
  // Neither is owned: both must stay open while the backends live.
  int inFd = 0;
  int outFd = 1;
  // Both ends must be terminals of at least 80 x 25.
  bool checkTerminal = true;
  // SIGINT, SIGTERM and SIGHUP post a break (second one: restore and end at
  // once); SIGTSTP/SIGCONT and SIGWINCH are handled; fatal signals that
  // nobody else handles restore the terminal first (terminal_signals.h).
  // Without them the terminal is given back only by Restore and at the end
  // of the backends.
  bool takeSignals = true;
  // Told the size of every write to the terminal (for measurements).
  std::function<void(std::size_t)> onWrite;
};

}  // namespace morv
