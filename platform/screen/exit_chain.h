// The exit chain: steps that subsystems install at start-up and that run at
// every end of the program, normal or fatal, the last installed first.
//
// A step takes itself out of the chain when it runs, so a step that ends the
// program again (a fatal message inside an exit step) never runs twice.
#pragma once

#include <string_view>

namespace morv {

using ExitStep = void (*)();

// Puts step in front of the chain: it runs before every step installed
// earlier. A step already in the chain moves to the front.
void InstallExitStep(ExitStep step);
// Takes step out of the chain; nothing when it is not there.
void RemoveExitStep(ExitStep step);
// Runs every step, front first, each taken out before it runs.
void RunExitChain();

// Ends the program: the exit chain, the screen kit's display given back,
// the closing line (when one is set) on standard output, then the process
// ends with code. Does not return.
[[noreturn]] void EndProgram(int code);
// A line for standard output once the display is given back at the end: a
// summary that stays on the terminal after the screen is gone.
void SetClosingLine(std::string_view line);
// A further closing line, after the one already set (a fault that ends the
// program does not hide the summary before it).
void AddClosingLine(std::string_view line);

// What EndProgram does after the chain and the display; std::exit when
// none is set. Tests set one that throws, so that an end can be watched
// without losing the test process; it must not return.
using ProgramTerminator = void (*)(int code);
void SetProgramTerminator(ProgramTerminator terminator);

}  // namespace morv
