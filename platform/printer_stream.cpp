/*
 * Text gathers in one shared record, gStream, until PrinterFlush hands it to the port. Writes
 * flush when the buffer fills and at the end of each line. A failed send sets pendingError, which
 * both write calls test before they store anything.
 */
#include "platform/printer_stream.h"

#include "platform/dos_errors.h"
#include "platform/printer_port.h"

namespace morv {
namespace {

PrinterStreamRec gStream;

bool Printed(std::uint8_t status) { return (status & 0x10) != 0 || status == 0; }

}  // namespace

const PrinterStreamRec& PrinterStream() { return gStream; }

void InitPrinterStream() { gStream = PrinterStreamRec{}; }

void SelectPrinter(std::uint8_t n) {
  EndPrinterJobs();
  gStream = PrinterStreamRec{};
  gStream.port = (n >= 1 && n <= 3) ? n - 1 : 0;
}

int SelectedPrinterPort() { return gStream.port; }

void PrinterFlush() {
  if (gStream.used == 0) return;
  if (gStream.pendingError == 0) {
    std::size_t sent = 0;
    const std::uint8_t status = PrinterSendBytes(gStream.port, gStream.buffer.data(), gStream.used, sent);
    if (!Printed(status)) {
      gStream.pendingError = status;
      gStream.errorCode = PrinterPortError(gStream.port);
      // The port may have no DOS error to report for a bad status; this keeps errorCode nonzero
      // whenever pendingError is set.
      if (gStream.errorCode == 0) gStream.errorCode = dos::kWriteFault;
    }
  }
  // Emptied after a failure too, so the next store in PrinterWrite stays inside the buffer.
  gStream.used = 0;
}

void PrinterWrite(std::string_view text) {
  for (char c : text) {
    if (gStream.pendingError != 0) return;
    gStream.buffer[gStream.used++] = static_cast<std::uint8_t>(c);
    if (gStream.used == kPrinterBufferSize) PrinterFlush();
  }
}

void PrinterWriteLine(std::string_view text) {
  if (gStream.pendingError != 0) return;
  PrinterWrite(text);
  PrinterWrite("\r\n");
  PrinterFlush();
}

}  // namespace morv
