// Breaks: SIGINT, SIGTERM and SIGHUP do not end the program where they land.
// The terminal's signal handlers (terminal_signals.h) post a break here, and
// the screen kit takes it at its next wait point, outside a critical section
// (platform/critical_section.h), and runs the program's exit steps. One break
// waits at a time; a later one replaces the signal of the one waiting.
#pragma once

namespace morv {

// Async-signal-safe: a break is waiting for the next wait point.
void PostBreak(int signal);
// Async-signal-safe.
bool BreakPending();
// The signal of the waiting break, cleared; 0 when none waits.
int TakeBreak();

}  // namespace morv
