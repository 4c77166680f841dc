// Giving the terminal back in haste: from a signal handler, the run-time
// error trap or the exit handlers, where only async-signal-safe calls may
// run.
//
// The terminal session arms it each time it takes the terminal, with
// everything leaving needs copied into storage of its own, and disarms it
// when it gives the terminal back itself. While disarmed
// EmergencyRestoreTerminal does nothing, so the terminal is given back at
// most once and nothing written after that is covered by leaving the
// alternate screen again.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace morv {

// What taking the terminal changed, and how to undo and redo it.
struct TerminalTakeover {
  int inFd = -1;
  int outFd = -1;
  termios saved{};          // the settings to give back
  termios raw{};            // the settings the session runs the terminal in
  std::string_view leave;   // what gives the screen back (reset, cursor, main screen)
  std::string_view enter;   // what takes it again (alternate screen, keypad)
};

// Not async-signal-safe; for the session that takes the terminal. Copies
// everything (the strings are cut at a few hundred bytes), so `takeover` may
// go right after.
void ArmEmergencyRestore(const TerminalTakeover& takeover);
// The session gave the terminal back itself.
void DisarmEmergencyRestore();
// Async-signal-safe: the terminal is taken and has not been given back.
bool EmergencyRestoreArmed();

// Gives back the terminal taken last, if any, and disarms: async-signal-safe.
void EmergencyRestoreTerminal();
// After a stop and continue: takes the terminal again as the last arming
// described it, and arms again. Async-signal-safe.
void EmergencyRetakeTerminal();

// Async-signal-safe: all of `data` to `fd`, going on after interruptions;
// gives up on an error.
void WriteAllSignalSafe(int fd, const char* data, std::size_t length);

}  // namespace morv
