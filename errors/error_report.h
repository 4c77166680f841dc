// The error report: a box in the middle of the screen that says where an
// error happened, its code in decimal and hexadecimal and its description,
// sounds an alarm, waits for a key and ends the program with exit code 0.
//
// Run-time errors reach it through the run-time error trap
// (platform/runtime_error_hook.h), whose handler is RuntimeErrorHandler once
// StartErrorHandling has run. The volume-error report of the message table is
// a separate path.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/short_string.h"

namespace morv {

// Where an error happened and its code; code 0: take the pending error code.
struct ErrorContext {
  PathStr source;
  std::uint16_t code = 0;
};

// The error unit's one record.
struct ErrorReportState {
  ErrorContext context;
  // An error code left by a caller that found the error itself; the report
  // clears it once the user has answered.
  std::uint16_t pendingCode = 0;
  dos::Version dosVersion{0, 0};  // taken at start-up
  // How the report ends the program: EndProgram (exit_chain.h: the exit
  // chain, the terminal back) when null; tests put in one that throws.
  void (*end)(int code) = nullptr;
};

// The record itself: tests set the DOS version and the end.
ErrorReportState& ErrorReports();

// The source (cut at 79 characters) and code 0.
void SetErrorContext(std::string_view source);

// Shows the report for the context and ends the program with exit code 0.
// Returns only when there is nothing to show (the code resolves to 0).
void ErrorReport(const ErrorContext& context);

// The trap's handler: the context takes the pending input/output result and
// the error address as its source, and the report is shown. False (let the
// run time end the program) when it showed nothing.
bool RuntimeErrorHandler();

// The locus of codes DOS does not classify; unchanged for other codes.
void ErrorLocus(std::uint16_t code, std::uint8_t& locus);

// The last DOS error with its class, suggested action and locus; 0, the
// other values unchanged, below DOS 3.
std::uint16_t GetExtendedError(std::uint8_t& errorClass, std::uint8_t& action, std::uint8_t& locus);

// The DOS major and minor version.
dos::Version DosVersion();

// The box title for a locus: " Disk Error " for 1 and 2, ... " Unrecoverable
// Error " for any locus without a title of its own.
std::string_view LocusTitle(std::uint8_t locus);

// Where the box goes for a source and a description of these lengths. Texts
// are cut to kErrorTextWidth so that the box, 25 columns wider than the
// longer text, stays on an 80-column screen from column 1.
struct ErrorBoxLayout {
  int top = 10;
  int height = 9;
  int left = 1;
  int width = 25;
  int labelCol = 3;
  int valueCol = 24;
};
inline constexpr int kErrorTextWidth = 53;
ErrorBoxLayout LayoutErrorBox(int sourceLength, int descriptionLength);

// Start-up, in this order: the DOS version, the run-time error trap with no
// handler, an empty context, RuntimeErrorHandler as the trap's handler.
void StartErrorHandling();

}  // namespace morv
