/*
 * Turns an error code and a source text into an alarm box that ends the program.
 * RuntimeErrorHandler fills the shared record from the run time and hands it to ErrorReport, which
 * settles the code and locus, draws the box, waits for a key, restores the screen and leaves
 * through EndReport. StartErrorHandling must run first: while the recorded DOS version is below 3,
 * codes under 98 resolve to 0 and nothing is shown.
 */
#include "errors/error_report.h"

#include <algorithm>

#include "text/dos_error_text.h"
#include "platform/screen/exit_chain.h"
#include "platform/screen/runtime_error_hook.h"
#include "platform/screen/screen_kit.h"
#include "ui/buttons_and_prompts.h"
#include "ui/keyboard.h"
#include "ui/screen_services.h"
#include "ui/sounds.h"
#include "text/string_ops.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

constexpr std::uint8_t kBoxAttr = 0xB8;    // fill, frame and values
constexpr std::uint8_t kLabelAttr = 0xB6;
constexpr std::uint8_t kTitleAttr = 0x7E;
constexpr std::uint8_t kButtonHot = 0x7F;
constexpr std::uint8_t kSingleFrame = 3;

struct LocusRange {
  std::uint16_t first, last;
  std::uint8_t locus;
};

// The ranges do not overlap, so their order does not matter. Locus 100 has no title in LocusTitle,
// so code 106 is headed as unrecoverable, and so is a code in a gap, such as 170, whose locus
// stays 0.
constexpr LocusRange kLoci[] = {
    {94, 94, 5},     {98, 98, 1},      {100, 105, 1},    {106, 106, 100},  {150, 152, 1},
    {153, 154, 100}, {155, 158, 1},    {159, 159, 4},    {160, 161, 1},    {162, 162, 100},
    {163, 163, 10},  {200, 200, 100},  {201, 207, 5},    {390, 390, 4},    {399, 399, 4},
    {1008, 1008, 5}, {1009, 2000, 15}, {9900, 11000, 50},
};

// The program's end: its exit chain, the terminal back, the process ended.
void EndReport(int code) {
  ErrorReportState& s = ErrorReports();
  // A replacement that returns instead of throwing sends control back to the caller of
  // ErrorReport.
  if (s.end != nullptr) {
    s.end(code);
    return;
  }
  EndProgram(code);
}

}  // namespace

ErrorReportState& ErrorReports() {
  static ErrorReportState state;
  return state;
}

void SetErrorContext(std::string_view source) {
  ErrorReportState& s = ErrorReports();
  s.context.source = PathStr(source);
  s.context.code = 0;
}

std::string_view LocusTitle(std::uint8_t locus) {
  switch (locus) {
    case 1: case 2: return " Disk Error ";
    case 3: return " Network Error  ";
    case 4: return " Serial Device Error ";
    case 5: return " Memory Error ";
    case 10: return " Network Problem ";
    case 15: return " Program Problem ";
    case 50: return " Filer Problem ";
    default: return " Unrecoverable Error ";
  }
}

void ErrorLocus(std::uint16_t code, std::uint8_t& locus) {
  for (const LocusRange& r : kLoci) {
    if (code >= r.first && code <= r.last) {
      locus = r.locus;
      return;
    }
  }
}

dos::Version DosVersion() { return dos::DosVersion(); }

std::uint16_t GetExtendedError(std::uint8_t& errorClass, std::uint8_t& action, std::uint8_t& locus) {
  if (ErrorReports().dosVersion.major < 3) return 0;
  const dos::ExtendedErrorInfo e = dos::ExtendedError();
  errorClass = e.errorClass;
  action = e.action;
  locus = e.locus;
  return e.code;
}

ErrorBoxLayout LayoutErrorBox(int sourceLength, int descriptionLength) {
  // For lengths 20 and 30, w is 30, the width 55, left 12, the labels start at 14 and the values
  // at 35. The labels are 20 characters long, so one blank column precedes each value.
  const int w = std::min(std::max(sourceLength, descriptionLength), kErrorTextWidth);
  ErrorBoxLayout b;
  b.width = w + 25;
  b.left = (80 - b.width) / 2;
  b.labelCol = b.left + (b.width - (w + 21)) / 2;
  b.valueCol = b.labelCol + 21;
  return b;
}

void ErrorReport(const ErrorContext& context) {
  ErrorReportState& s = ErrorReports();
  // The source view below points into this copy, so later changes to the shared record, which the
  // argument may refer to, cannot alter it.
  const ErrorContext c = context;
  if (s.pendingCode == 0) s.pendingCode = RuntimeExitCode();
  std::uint16_t code = c.code != 0 ? c.code : s.pendingCode;
  std::uint8_t locus = 0;
  // A code below 98, even one given by the caller, is replaced by the last DOS error, which also
  // brings its own locus.
  if (code < 98) {
    std::uint8_t errorClass = 0, action = 0;
    code = GetExtendedError(errorClass, action, locus);
  }
  if (code == 0) return;
  const Str255 description = DosErrorText(code);
  if (locus == 0) ErrorLocus(code, locus);

  const std::string_view source = c.source.view().substr(0, kErrorTextWidth);
  const std::string_view shown = description.view().substr(0, kErrorTextWidth);
  const ErrorBoxLayout box = LayoutErrorBox(static_cast<int>(source.size()), static_cast<int>(shown.size()));
  HiddenCursor();
  // Bit 7 of the box attribute 0xB8 means blinking in text mode unless blinking is off; then it
  // selects a bright background.
  SetBlink(false);
  OpenWindow(box.top, box.left, box.height, box.width, kBoxAttr, kBoxAttr, kSingleFrame, wcShadowLeft, wcExplode);
  WriteTitle(wcTop, wcCentre, kTitleAttr, LocusTitle(locus));
  WriteAt(12, box.labelCol, kLabelAttr, "Error Source      : ");
  WriteAt(13, box.labelCol, kLabelAttr, "Error Code        : ");
  WriteAt(14, box.labelCol, kLabelAttr, "Error Description : ");
  WriteAt(12, box.valueCol, kBoxAttr, source);
  Str255 codeText = IntToStr(code, 0, false);
  codeText += " - $";
  codeText += HexWord(code, 4).view();
  WriteAt(13, box.valueCol, kBoxAttr, codeText.view());
  WriteAt(14, box.valueCol, kBoxAttr, shown);
  // The literal is split because C is a hex digit and would otherwise become part of the \x01
  // escape.
  WriteShadowedLabel(18, 30, kTitleAttr, kLabelAttr, kButtonHot, "Any Key \x01" "C\x01ontinues");

  for (int i = 0; i < 3; ++i) {
    TwoToneBeep();
    WaitMs(100);
  }
  GetKey();

  s.pendingCode = 0;
  CloseWindow();
  // Blinking and the cursor are put back before EndReport, which normally does not return.
  SetBlink(true);
  CloseAllWindows();
  NormalCursor();
  EndReport(0);
}

bool RuntimeErrorHandler() {
  ErrorReportState& s = ErrorReports();
  s.context.code = IoResult();
  // Cleared so that, when the input/output result is 0, ErrorReport takes the run time's exit code
  // and not an old pending one.
  s.pendingCode = 0;
  s.context.source = PathStr(ErrorAddressText(RuntimeErrorAddress()));
  ErrorReport(s.context);
  return false;
}

void StartErrorHandling() {
  ErrorReports().dosVersion = DosVersion();
  if (InstallTrap()) SetErrorHandler(true, nullptr);
  SetErrorContext("");
  SetErrorHandler(true, RuntimeErrorHandler);
}

}  // namespace morv
