// The signals a terminal session takes while it holds the terminal.
//
// - SIGINT, SIGTERM, SIGHUP post a break (break_signals.h). A second one
//   before the first was taken, outside a critical section, means the
//   program did not reach a wait point in time: the terminal is given back
//   at once and the program ends with 128 + the signal.
// - SIGTSTP gives the terminal back, stops, and takes it again on continuing.
// - SIGWINCH and SIGCONT (and continuing after SIGTSTP) are kept as news for
//   the session (TakeResized, TakeResumed).
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, where nobody else handles them
//   yet, give the terminal back and then end the program as they would have.
// At exit the terminal is given back too. Giving back goes through
// emergency_restore.h and does something only while it is armed.
#pragma once

#include <csignal>
#include <cstddef>
#include <iterator>

namespace morv {

class TerminalSignals {
 public:
  // Installs the handlers; the first one in the process also registers the
  // exit handler.
  TerminalSignals();
  // Puts back the handlers found when it was made; a fatal signal's only
  // while the handler is still ours (the run-time error trap may have taken
  // the signal since).
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // The news since it was taken last, cleared by the taking. Kept for the
  // whole process, so news that came under one session goes to the next.
  static bool TakeResized();
  static bool TakeResumed();
  // Some news waits, not cleared.
  static bool NewsWaiting();

 private:
  static constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
  static constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

  struct sigaction oldBreak_[std::size(kBreakSignals)] {};
  struct sigaction oldWinch_ {}, oldCont_{}, oldTstp_{};
  struct sigaction oldFatal_[std::size(kFatalSignals)] {};
  bool fatalTaken_[std::size(kFatalSignals)] = {};
};

}  // namespace morv
