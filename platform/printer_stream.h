// The printer as a text output stream: what the program writes goes through
// a 128-byte buffer to the selected port's BIOS printer service
// (printer_port.h), line by line.
//
// A byte counts as printed when the status that comes back has bit 4
// (selected) set or is 0. Any other status becomes the stream's pending
// error: the bytes behind it are dropped, and every later write is skipped
// until SelectPrinter starts the stream afresh. The stream keeps the DOS
// error code of the failure for its caller to tell the user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morv {

inline constexpr std::size_t kPrinterBufferSize = 128;

struct PrinterStreamRec {
  std::array<std::uint8_t, kPrinterBufferSize> buffer{};
  std::size_t used = 0;
  int port = 0;                   // 0-2: LPT1-LPT3
  std::uint8_t pendingError = 0;  // the status byte of the failed write, 0 for none
  std::uint16_t errorCode = 0;    // the DOS error code of that failure (printer_port.h)
};

const PrinterStreamRec& PrinterStream();

// Start-up: port 0 (LPT1), opened, empty buffer.
void InitPrinterStream();
// Port n - 1 for n = 1, 2 or 3, else LPT1; the stream is opened again on it
// with an empty buffer and no pending error. The host's print jobs of the
// stream so far are ended first (EndPrinterJobs).
void SelectPrinter(std::uint8_t n);
int SelectedPrinterPort();

// Buffered; a full buffer is sent at once.
void PrinterWrite(std::string_view text);
// text, CR LF, and the buffer sent.
void PrinterWriteLine(std::string_view text);
// The write step: sends the buffered bytes; a failure leaves the pending error.
void PrinterFlush();

}  // namespace morv
