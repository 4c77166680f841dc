/*
 * Keeps one pending signal number: the handler or PostBreak stores it, BreakPending looks at it,
 * TakeBreak hands it over and clears it.
 */
#include "platform/break_signals.h"

#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/critical_section.h"

namespace morv {
namespace {

// Written by signal handlers, so nothing but a sig_atomic_t.
volatile std::sig_atomic_t gBreakSignal = 0;

void OnBreak(int sig) {
  // _exit skips destructors and buffered output, as a signal handler must; SIGINT, number 2, gives
  // 130.
  if (gBreakSignal != 0 && !InCriticalSection()) _exit(128 + sig);
  gBreakSignal = sig;
}

}  // namespace

void InstallBreakHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnBreak;
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void PostBreak(int signal) { gBreakSignal = signal; }

bool BreakPending() { return gBreakSignal != 0; }

int TakeBreak() {
  const int sig = gBreakSignal;
  gBreakSignal = 0;
  return sig;
}

}  // namespace morv
