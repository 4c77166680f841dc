// The terminal backend: the screen and the key source of the terminal on two
// descriptors, drawn through its own control strings (terminal_output.h) and
// read raw (terminal_input.h).
#pragma once

#include <string>

#include "platform/screen/screen_backend.h"
#include "platform/screen/terminal_setup.h"

namespace morv {

// Takes the terminal: raw mode, the alternate screen, the keypad in
// application mode. On failure the result is empty and `whyNot` says why,
// and nothing has been changed. The screen and the key source share the
// terminal, each keeping it while it lives; it is given back by Restore,
// when the last of the two goes, at exit, and on the signals of
// TerminalSetup::takeSignals.
ScreenBackends OpenTerminalBackends(const TerminalSetup& setup, std::string& whyNot);

}  // namespace morv
