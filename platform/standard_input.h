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
// The open handle is a terminal.
bool IsTerminal(Handle handle);

// Copies the stream `in` (a pipe, a FIFO, a device or a file) to its end
// into the open file. A break (a signal posted by platform/break_signals.h)
// stops the copy: `stopped` is then true. The DOS code of a failed read or
// write; kOk otherwise.
std::uint16_t CopyStream(Handle in, Handle out, bool& stopped);
// Opens a FIFO or a character device of the host for reading (a process
// substitution's /dev/fd/N, /dev/stdin), never anything else: kOk with the
// handle, or the DOS code (kFileNotFound for a path that is no such
// stream). A FIFO is opened without waiting for a writer.
std::uint16_t OpenHostStream(std::string_view hostPath, Handle& in);

}  // namespace morv::dos
