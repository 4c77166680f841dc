// Standard input read whole into a file, for a program that takes "-" for
// a file it reads more than once (the viewer jumps about in what it shows),
// and whether the standard streams are terminals.
#pragma once

#include <cstdint>

#include "platform/dos_files.h"

namespace morv::dos {

// Standard input is a terminal: nothing was piped or redirected into it.
bool StandardInputIsTerminal();
// Standard output is a terminal: it goes to no pipe or file.
bool StandardOutputIsTerminal();

// Copies standard input to its end into the open file. A break (a signal
// posted by platform/break_signals.h) stops the copy: `stopped` is then
// true. The DOS code of a failed read or write; kOk otherwise.
std::uint16_t CopyStandardInput(Handle out, bool& stopped);

}  // namespace morv::dos
