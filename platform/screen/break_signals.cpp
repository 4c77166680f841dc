#include "platform/screen/break_signals.h"

#include <csignal>

namespace morv {
namespace {

// Written by signal handlers, so nothing but a sig_atomic_t.
volatile std::sig_atomic_t gBreakSignal = 0;

}  // namespace

void PostBreak(int signal) { gBreakSignal = signal; }

bool BreakPending() { return gBreakSignal != 0; }

int TakeBreak() {
  const int sig = gBreakSignal;
  gBreakSignal = 0;
  return sig;
}

}  // namespace morv
