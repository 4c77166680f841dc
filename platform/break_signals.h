// Breaks: SIGINT, SIGTERM and SIGHUP do not end the program where they land.
// The terminal's signal handlers (screen/terminal_signals.h), or for a
// program without a screen those of InstallBreakHandlers, post a break here;
// the screen kit takes it at its next wait point, outside a critical section
// (platform/critical_section.h), and runs the program's exit steps, and a
// program without a screen looks at BreakPending between the steps of its
// work, stops there, and ends with 128 + the signal's number. One break
// waits at a time; a later one replaces the signal of the one waiting.
#pragma once

namespace morv {

// Async-signal-safe: a break is waiting for the next wait point.
void PostBreak(int signal);
// Async-signal-safe.
bool BreakPending();
// The signal of the waiting break, cleared; 0 when none waits.
int TakeBreak();

// For a program without a screen: SIGINT, SIGTERM and SIGHUP post a break
// from now on. A second one that comes outside a critical section ends the
// program at once with 128 + its number (the user insists; a volume's swap
// is never cut, the critical section holds it back).
void InstallBreakHandlers();

}  // namespace morv
