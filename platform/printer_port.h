// The BIOS printer service over host sinks.
//
// Ports LPT1-LPT3 (numbers 0-2) are host sinks named by MORV_LPT1 ...
// MORV_LPT3: a file path, appended to, or "|command", a shell command that
// reads the bytes from a pipe. Unset, LPT1 is "|lp" when an executable `lp`
// is on the host PATH. The sink is opened at the first byte sent and kept
// open until EndPrinterJobs, so that one viewer's output is one print job.
//
// Status bytes as the BIOS gives them: 90h (not busy, selected) for a byte
// that reached its sink; 08h (I/O error, not selected) for a port without a
// sink, a sink that cannot be opened, or one that has failed (a command that
// ended early, a full disk, a reader that takes nothing for a while). Sending
// never stops the program: a closed pipe gives 08h, never SIGPIPE, and a
// pipe that stays full is given up after a short wait. Why a port failed is
// kept as a DOS error code, for the user to be told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morv {

inline constexpr int kPrinterPorts = 3;
inline constexpr std::uint8_t kPrinterOk = 0x90;
inline constexpr std::uint8_t kPrinterNotReady = 0x08;

// Interrupt 17h function 0 for a run of bytes: sends them to port 0-2 in
// order, stopping at the first that fails. `sent` bytes reached the sink, and
// the status is that of the last one tried.
std::uint8_t PrinterSendBytes(int port, const std::uint8_t* bytes, std::size_t count, std::size_t& sent);
// The DOS error code of the port's failure since its job began, 0 for none:
// 28 (printer out of paper) for a port without a sink, the error of the
// open for a file that cannot be opened (3 for a missing directory, 5 for a
// file that may not be written), 29 (write fault) for a sink that failed a
// write or a command that cannot be started.
std::uint16_t PrinterPortError(int port);
// The equipment word's printer count: the ports that name a sink.
int PrinterPortCount();
// The sink text of a port as configured ("" for none).
std::string PrinterSinkOf(int port);

// Closes every open sink: a file is closed, a command's pipe is closed and the
// command is left to finish its job. The next byte opens the sink again and
// the sink's failure is forgotten. Also runs at program exit.
void EndPrinterJobs();

// How long a sink may refuse to take bytes before it counts as failed.
void SetPrinterStallLimit(int ms);

}  // namespace morv
