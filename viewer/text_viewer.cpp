#include "viewer/text_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/printer_port.h"
#include "platform/printer_stream.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/screen_services.h"
#include "ui/sounds.h"
#include "text/string_ops.h"
#include "ui/window_stack.h"
#include "viewer/line_forms.h"

namespace morv {

Str255 gLastPromptValue;

namespace {

constexpr std::string_view kHelpText[kHelpLines] = {
    " F          Find text",
    " C          Find (Case sensitive)",
    " H          Show HEX Characters",
    " S          Strip WORDSTAR (toggle)",
    " N          Find next",
    " P          Print text (toggle)",
    " T          ANSI Screen (toggle)",
    " A          Auto-Scroll",
    " 0..9       Adjust scroll speed",
    "PgUp/PgDn   Page up and down",
    "Home        Top of file",
    "End         Bottom of file",
    "Up arrow    Move up",
    "Down arrow  Move down",
    "Right arrow Scroll right",
    "Left arrow  Scroll Left",
    "Ctrl-Right  Scroll 8 chars right",
    "Ctrl-Left   Scroll 8 chars left",
    "Ctrl[P]     Print file",
};

constexpr std::uint8_t kScanEsc = 0x01;
constexpr std::uint8_t kScanMinus = 0x0C;
constexpr std::uint8_t kScanPlus = 0x0D;
constexpr std::uint8_t kScanKeypadMinus = 0x4A;
constexpr std::uint8_t kScanKeypadPlus = 0x4E;

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

std::string_view HelpLine(int n) { return n >= 1 && n <= kHelpLines ? kHelpText[n - 1] : std::string_view(); }

Str255 HelpBrowser::GetLine(std::int32_t n) { return HelpLine(static_cast<int>(n)); }

TextViewer::Opened TextViewer::Init(std::string_view fileName, std::string_view title, std::uint16_t bufferSize,
                                    int l, int t, int r, int b, const ViewerColours& c, bool isFramed) {
  colours = c;
  framed = isFramed;
  ansiDelay = 50;
  b = std::min(b, ScreenRows() - 1);
  statusRow = std::min(b + 1, ScreenRows());
  int areaLeft, areaTop, areaRight, areaBottom;
  if (framed) {
    statusCol = l;
    OpenWindow(t, l, b - t + 1, r - l + 1, colours.b, colours.a, 0, wcNoShadow, wcPlain);
    WriteTitle(wcTop, wcCentre, colours.c, Str255(" VIEW : ") + title + " ");
    const WindowRec& w = TopWindow();
    areaTop = w.row + 1;
    areaBottom = w.row + w.height - 1;
    areaLeft = w.col;
    areaRight = w.col + w.width - 1;
    windowRight_ = areaRight;
  } else {
    statusCol = l + 2;
    OpenPanel(static_cast<std::int16_t>(t), static_cast<std::int16_t>(l), static_cast<std::int16_t>(b - t + 1),
              static_cast<std::int16_t>(r - l + 1), static_cast<std::int16_t>(ScreenRows()), colours.b, wcNoShadow,
              wcExplode);
    WriteTitleShifted(wcTop, wcCentre, 1, colours.c, title);
    const WindowRec& w = TopWindow();
    areaTop = w.row + 1;
    areaBottom = w.row + w.height - 2;
    areaLeft = w.col + 1;
    areaRight = w.col + w.width - 2;
    windowRight_ = w.col + w.width - 1;
  }
  windowOpen_ = true;
  // The text area is known before anything is written on the status row.
  left = areaLeft;
  top = areaTop;
  right = areaRight;
  bottom = areaBottom;
  Message("Reading ...", false);
  SelectPrinter(static_cast<std::uint8_t>(SelectedPrinterPort() + 1));
  file = InitLineFile(fileName, bufferSize);
  if (!file) {
    Message("Big Problem ???? .. Any Key", true);
    GetKey();
    return Opened::NoMemory;
  }
  if (file->status != 0 && file->status != kBlockEndOfFile) {
    Message(Str255(file->ErrorText().view()) + " .. any Key", true);
    GetKey();
    Done();
    return Opened::Unreadable;
  }
  file->status = 0;
  LineBrowser::Init(areaLeft, areaTop, areaRight, areaBottom, colours.a, file->lineCount);
  return Opened::Ready;
}

Str255 TextViewer::GetLine(std::int32_t n) {
  if (file->GotoLine(n) != 0) {
    file->status = 0;
    return {};
  }
  Str255 line = file->currentText;
  RemoveBells(line);
  ExpandTabs(line);
  if (hex) {
    line = HexForm(line, ScreenCols());
  } else if (strip) {
    StripLine(line);
  }
  return line;
}

void TextViewer::DrawStatus() {
  const auto d = colours.d, e = colours.e;
  const Str255 keys = PadRight(" ~PgDn,PgUp,Home,End,\x18,\x19,\x1B,\x1A~", static_cast<std::uint8_t>(right + 2));
  WriteHi(statusRow, statusCol, d, e, keys);
  const Str255 line = IntToStr(topLine, 1, false);
  WriteHi(statusRow, statusCol + 30, d, e, Str255("~Line : ~") + line.view());
  // A line number of seven or eight digits (a file of a million lines)
  // pushes the column field right rather than being written over; the
  // column field still ends before the strip field.
  const int colOffset = std::max(43, 30 + 7 + static_cast<int>(line.size()));
  WriteHi(statusRow, statusCol + colOffset, d, e, Str255("~Col : ~") + IntToStr(leftColumn, 1, false).view());
  WriteHi(statusRow, statusCol + 54, d, e, Str255("~Strip[~") + OnOff(strip) + "~]~");
  WriteHi(statusRow, statusCol + 66, d, e, Str255("~Print[~") + OnOff(print) + "~]~");
}

void TextViewer::Message(std::string_view text, bool beep) {
  text = text.substr(0, 80);
  if (beep) Beep();
  if (framed) WriteAt(statusRow, 1, colours.d, "> ");
  const int width = std::max(0, windowRight_ - 3 + 1);
  WriteAt(statusRow, 3, colours.d, PadRight(text, static_cast<std::uint8_t>(std::max<std::size_t>(text.size(), width))));
  // A message says what the viewer is busy with (reading, searching,
  // printing): it is seen now, not at the next wait for a key.
  ShowScreenNow();
}

Str255 TextViewer::Prompt(std::string_view caption) {
  std::uint8_t key = 0;
  InputLine(gLastPromptValue, " ENTER VALUE ", Str255(caption) + " ", colours.a, colours.e, colours.d, kEditAsTyped,
            kViewerHistoryList, key);
  return key == kKeyEnter ? gLastPromptValue : Str255();
}

void TextViewer::ShowHelp() {
  OpenWindow(2, 20, 22, 40, colours.b, colours.a, 3, wcShadowLeft, wcPlain);
  WriteTitle(wcTop, wcCentre, colours.c, " VIEW : HELP ");
  WriteTitle(wcBottom, wcLeft, static_cast<std::uint8_t>(colours.d | (BlinkOn() ? 0x80 : 0)), " Any Key Continues ");
  HelpBrowser help;
  help.Init(22, 3, 58, 22, colours.a, kHelpLines);
  help.Redraw();
  GetKey();
  FlushKeyboard();
  CloseWindowQuick();
  Redraw();
}

void TextViewer::ShowAnsi() {
  ScreenSave save;
  SaveScreen(save);
  SetAnsiOutput(true);
  ClearRows();
  WriteAt(statusRow, statusCol, colours.d, CharString(' ', 80));
  WriteHi(statusRow, statusCol, colours.d, colours.e,
          "            ~+~ Speed Up    ~-~ Slow Down    ~Anykey~ - Pause    ~ESC~ - Stop");
  // The display starts at the top-left of the text area, as a fresh text
  // window does.
  SetTextWindow(left, top, right, bottom);
  GotoXY(1, 1);
  SetTextAttr(colours.a);
  int delay = ansiDelay;
  for (std::int32_t n = 1; n <= lineCount; ++n) {
    const Str255 text = GetLine(n);
    if (ContainsText("@WAIT@", text)) {
      WriteLine(".. any key continues ..");
      GetKeyWord();
      FlushKeyboard();
    }
    WriteLine(text);
    std::uint16_t word = 0;
    if (ReadKeyIfAny(word)) {
      const auto scan = static_cast<std::uint8_t>(word >> 8);
      const auto ch = static_cast<std::uint8_t>(word & 0xFF);
      if (scan == kScanEsc && ch == kKeyEsc) break;
      if (scan == kScanMinus || scan == kScanKeypadMinus) {
        delay += 50;
      } else if (scan == kScanPlus || scan == kScanKeypadPlus) {
        delay = std::max(0, delay - 50);
      } else {
        GetKeyWord();
        FlushKeyboard();
      }
    }
    Delay(delay);
  }
  WriteAt(statusRow, statusCol, colours.d, PadRight(" ... Any key Continues ..", 80));
  GetKeyWord();
  RestoreScreen(save);
  SetAnsiOutput(false);
  SetInnerWindow(TopWindow());
}

bool TextViewer::HasAnsi() {
  const std::int32_t last = std::min<std::int32_t>(20, lineCount);
  for (std::int32_t n = 1; n <= last; ++n)
    if (GetLine(n).contains("\x1B[")) return true;
  return false;
}

void TextViewer::Done() {
  if (windowOpen_) CloseWindowQuick();
  windowOpen_ = false;
  if (file) file->Done();
  file.reset();
}

bool ViewFile(std::string_view fileName, std::string_view title, std::uint8_t a, std::uint8_t b, std::uint8_t c,
              std::uint8_t d, std::uint8_t e, std::uint8_t /*reserved*/, bool framed) {
  ScreenSave save;
  SaveScreen(save);
  const std::uint8_t keptAttr = TextAttr();
  SetTextAttr(a);
  // The file is opened by the name as given: a host directory may hold
  // another file whose name differs only in letter case. The title shows
  // the name in upper case.
  const Str255 shownTitle = IsBlank(title) ? UpperCaseString(fileName) : Str255(title);
  SetTextWindow(1, 1, ScreenCols(), ScreenRows());
  auto viewer = std::make_unique<TextViewer>();
  const auto opened =
      viewer->Init(fileName, shownTitle, 8192, 1, 1, ScreenCols(), ScreenRows(), {a, b, c, d, e}, framed);
  if (opened == TextViewer::Opened::NoMemory) {
    // The screen is given back first, so that the words stay readable.
    StopScreenKit();
    std::fputs("Not enough memory.\n", stdout);
    std::exit(1);
  }
  if (opened == TextViewer::Opened::Unreadable) {
    RestoreScreen(save);
    SetTextAttr(keptAttr);
    return false;
  }
  if (viewer->HasAnsi()) viewer->ShowAnsi();
  viewer->GoHome();
  while (viewer->Browse() != kKeyEsc) {
  }
  viewer->Done();
  // What was printed from this viewer goes to the printer now, as one job.
  EndPrinterJobs();
  RestoreScreen(save);
  SetTextAttr(keptAttr);
  return true;
}

}  // namespace morv
