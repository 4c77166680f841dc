/*
 * Signal handlers that either leave a flag for the session or hand the terminal back through the
 * emergency restore. The flags are shared by the whole process and are read and cleared through
 * the static methods at the session's own pace. The constructor saves each handler it replaces and
 * the destructor puts them back, so objects of this class must be destroyed in the reverse order
 * of their making. The exit handler stays registered for the life of the process.
 */
#include "platform/screen/terminal_signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/critical_section.h"
#include "platform/break_signals.h"
#include "platform/screen/emergency_restore.h"

namespace morv {
namespace {

// Handlers may interrupt the program anywhere, so they only store to these; sig_atomic_t makes the
// store indivisible.
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gResumed = 0;

void OnBreakSignal(int sig) {
  if (BreakPending() && !InCriticalSection()) {
    // A second break: the program did not reach a wait point in time.
    EmergencyRestoreTerminal();
    // _exit skips exit handlers and destructors, which must not run inside a signal handler.
    // SIGINT (2) gives status 130.
    _exit(128 + sig);
  }
  PostBreak(sig);
}

void OnResize(int) { gResized = 1; }

void OnContinue(int) { gResumed = 1; }

void OnStop(int sig) {
  // The handler can interrupt code that is about to look at errno, so the value is put back at the
  // end.
  const int savedErrno = errno;
  // Asked before giving back, so that continuing does not take a terminal that was not held.
  const bool wasTaken = EmergencyRestoreArmed();
  EmergencyRestoreTerminal();
  std::signal(sig, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  // A signal is blocked while its own handler runs. Without unblocking it, raise would leave it
  // pending and the program would not stop here.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(sig);
  // Running again.
  std::signal(sig, OnStop);
  if (wasTaken) EmergencyRetakeTerminal();
  gResumed = 1;
  errno = savedErrno;
}

void OnFatal(int sig) {
  EmergencyRestoreTerminal();
  std::signal(sig, SIG_DFL);
  // The signal is blocked until this handler returns; then the default action ends the program,
  // and its parent sees the real signal as the cause.
  raise(sig);
}

void AtExitRestore() { EmergencyRestoreTerminal(); }

}  // namespace

TerminalSignals::TerminalSignals() {
  // The flags stay 0, without SA_RESTART, so an interrupted read or write may return EINTR; the
  // loops in TerminalInput and TerminalSession try again.
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnBreakSignal;
  for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) sigaction(kBreakSignals[i], &sa, &oldBreak_[i]);
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, &oldWinch_);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, &oldCont_);
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, &oldTstp_);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction current {};
    sigaction(kFatalSignals[i], nullptr, &current);
    // Only a signal still at its default action is taken; a handler of either form is left in
    // place.
    fatalTaken_[i] = current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO);
    if (fatalTaken_[i]) {
      struct sigaction fatal {};
      sigemptyset(&fatal.sa_mask);
      fatal.sa_handler = OnFatal;
      sigaction(kFatalSignals[i], &fatal, &oldFatal_[i]);
    }
  }
  static std::atomic<bool> atExitRegistered{false};
  // exchange returns the old value, so only the first object registers, even when several sessions
  // follow each other.
  if (!atExitRegistered.exchange(true)) std::atexit(AtExitRestore);
}

TerminalSignals::~TerminalSignals() {
  for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) sigaction(kBreakSignals[i], &oldBreak_[i], nullptr);
  sigaction(SIGWINCH, &oldWinch_, nullptr);
  sigaction(SIGCONT, &oldCont_, nullptr);
  sigaction(SIGTSTP, &oldTstp_, nullptr);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction current {};
    sigaction(kFatalSignals[i], nullptr, &current);
    if (fatalTaken_[i] && current.sa_handler == OnFatal) sigaction(kFatalSignals[i], &oldFatal_[i], nullptr);
  }
}

bool TerminalSignals::TakeResized() {
  if (!gResized) return false;
  // Cleared before the session reads the size, so a resize arriving in between raises the flag
  // again and is not lost.
  gResized = 0;
  return true;
}

bool TerminalSignals::TakeResumed() {
  if (!gResumed) return false;
  gResumed = 0;
  return true;
}

bool TerminalSignals::NewsWaiting() { return gResized != 0 || gResumed != 0; }

}  // namespace morv
