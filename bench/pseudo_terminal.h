// A pseudo-terminal of 80 x 25 whose other end is drained by a thread, with
// the terminal backends opened on it and every write counted: for the
// benchmarks of what reaches the terminal.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/screen/terminal_backend.h"

namespace morv {

class Pty {
 public:
  Pty() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    setenv("TERM", "xterm-256color", 1);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    drain_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(master_, buf, sizeof buf) <= 0) break;
      }
    });
    TerminalSetup setup;
    setup.inFd = slave_;
    setup.outFd = slave_;
    setup.takeSignals = false;
    setup.onWrite = [this](std::size_t n) {
      ++writes;
      bytes += n;
    };
    std::string whyNot;
    backends = OpenTerminalBackends(setup, whyNot);
  }
  ~Pty() {
    backends.screen.reset();
    backends.keys.reset();
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    close(master_);
    close(slave_);
  }
  ScreenBackends backends;
  std::int64_t writes = 0;
  std::int64_t bytes = 0;

 private:
  int master_ = -1, slave_ = -1;
  std::thread drain_;
  std::atomic<bool> stop_{false};
};

}  // namespace morv
