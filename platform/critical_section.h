// Work that a break must not cut in the middle: a volume rebuild between
// its backup and its swap, for example.
//
// SIGINT, SIGTERM and SIGHUP post a break that the screen kit takes at its
// next wait point (screen_kit.h). While a CriticalSection lives, the break
// waits - a second signal too, which would otherwise end the program at
// once - and is taken at the first wait point after the last one has gone.
// The work inside either finishes or abandons itself cleanly (it may look at
// BreakPending() to stop early); it is never ended half done.
#pragma once

namespace morv {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
};

// Async-signal-safe: some CriticalSection lives.
bool InCriticalSection();

}  // namespace morv
