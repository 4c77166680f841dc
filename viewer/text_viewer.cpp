#include "viewer/text_viewer.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/printer_port.h"
#include "platform/screen/exit_chain.h"
#include "platform/printer_stream.h"
#include "text/dos_error_text.h"
#include "text/string_ops.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/screen_services.h"
#include "ui/sounds.h"
#include "ui/window_stack.h"
#include "viewer/line_forms.h"

namespace morv {

Str255 gLastPromptValue;

namespace {

constexpr std::string_view kHelpText[kHelpLines] = {
    " F  /       Find text",
    " ?          Find text backward",
    " C          Find (Case sensitive)",
    " N          Find next",
    " H          Show HEX Characters",
    " S          Strip WORDSTAR (toggle)",
    " U          UTF-8 or CP437 (toggle)",
    " P          Print text (toggle)",
    " T          ANSI Screen (toggle)",
    " A          Auto-Scroll",
    " 0..9       Adjust scroll speed",
    "PgUp/PgDn   Page up and down",
    "b/Space     Page up and down",
    "Home/g      Top of file",
    "End/G       Bottom of file",
    "Up/Dn/Wheel Move up and down",
    "Left/Right  Scroll left and right",
    "Ctrl-Lt/Rt  Scroll 8 chars",
    "Ctrl[P]     Print file",
    "Esc/q/F10   Leave",
};

// These are compared with the high byte of a key word in ShowAnsi. Plus and minus count by the key
// alone, whatever character it gives; Esc must match in both bytes.
constexpr std::uint8_t kScanEsc = 0x01;
constexpr std::uint8_t kScanMinus = 0x0C;
constexpr std::uint8_t kScanPlus = 0x0D;
constexpr std::uint8_t kScanKeypadMinus = 0x4A;
constexpr std::uint8_t kScanKeypadPlus = 0x4E;

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

// The cells a text with "~" markup takes.
int VisibleLength(std::string_view text) {
  return static_cast<int>(text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '~')));
}

// The first `cells` cells of a text with "~" markup.
std::string CutMarkup(std::string_view text, int cells) {
  std::string out;
  for (char c : text) {
    // Markup takes no cell, so it is still copied once the cells are used up. "~AB~C" cut to 2
    // gives "~AB~", which keeps the closing mark.
    if (c != '~' && cells-- <= 0) break;
    out += c;
  }
  return out;
}

// Where the fields of the status row stand: each at its own offset, or one
// space after the field before it when that one reaches further. When the
// last would pass the end of the row, the fields move left towards their
// neighbours, one space apart at least, over the key help of the first
// field, which is cut where the second begins.
template <std::size_t N>
std::array<int, N> FieldPositions(const std::array<int, N>& offsets, const std::array<int, N>& lengths, int width) {
  std::array<int, N> at = offsets;
  // Field 1 is left out: it keeps its offset however long field 0 is, since field 0 is the one
  // that gets cut.
  for (std::size_t i = 2; i < N; ++i) at[i] = std::max(offsets[i], at[i - 1] + lengths[i - 1] + 1);
  int limit = width;
  // Works from the right so that each field ends a space before its neighbour. At width 80, with
  // lengths 10, 10 and 5 for the last three, offsets 54, 66 and 77 become 53, 64 and 75.
  for (std::size_t i = N; i-- > 1;) {
    at[i] = std::min(at[i], limit - lengths[i]);
    limit = at[i] - 1;
  }
  at[1] = std::max(at[1], 1);
  // On a row too narrow for all fields the pass above may have pushed them over each other. This
  // one spreads them to the right again, and DrawStatus cuts what passes the end.
  for (std::size_t i = 2; i < N; ++i) at[i] = std::max(at[i], at[i - 1] + lengths[i - 1] + 1);
  return at;
}

// The program's end, its exit steps run; the words come after the screen
// is given back, so that they stay readable, below a closing line already
// set (the update run's summary).
[[noreturn]] void EndForWantOfMemory() {
  AddClosingLine("Not enough memory.");
  EndProgram(1);
}

bool LeavesViewer(std::uint8_t key) { return key == kKeyEsc || key == 'q' || key == 'Q' || key == kKeyF10; }

}  // namespace

std::string_view HelpLine(int n) { return n >= 1 && n <= kHelpLines ? kHelpText[n - 1] : std::string_view(); }

std::string HelpBrowser::GetLine(std::int64_t n) { return std::string(HelpLine(static_cast<int>(n))); }

// The status row lies just below the window, so a window reaching the last row gives one up: on 25
// rows, b becomes 24 and the status row is 25.
void TextViewer::Layout(int l, int t, int r, int b) {
  b = std::min(b, ScreenRows() - 1);
  statusRow = std::min(b + 1, ScreenRows());
  if (framed) {
    statusCol = l;
    OpenWindow(t, l, b - t + 1, r - l + 1, colours.b, colours.a, 0, wcNoShadow, wcPlain);
    WriteTitle(wcTop, wcCentre, colours.c, Str255(" VIEW : ") + title_.view() + " ");
    const WindowRec& w = TopWindow();
    top = w.row + 1;
    bottom = w.row + w.height - 1;
    left = w.col;
    right = w.col + w.width - 1;
    // Message pads its text up to this column. Here it equals the right edge of the text; in a
    // panel it is one column further.
    windowRight_ = right;
  } else {
    statusCol = l + 2;
    OpenPanel(static_cast<std::int16_t>(t), static_cast<std::int16_t>(l), static_cast<std::int16_t>(b - t + 1),
              static_cast<std::int16_t>(r - l + 1), static_cast<std::int16_t>(ScreenRows()), colours.b, wcNoShadow,
              wcExplode);
    WriteTitleShifted(wcTop, wcCentre, 1, colours.c, title_);
    // The text area is worked out from the window record. Against the framed case, a panel leaves
    // one more column free on each side and one more row at the bottom.
    const WindowRec& w = TopWindow();
    top = w.row + 1;
    bottom = w.row + w.height - 2;
    left = w.col + 1;
    right = w.col + w.width - 2;
    windowRight_ = w.col + w.width - 1;
  }
  rows = bottom - top + 1;
  columns = right - left + 1;
  windowOpen_ = true;
}

template <typename MakeFile>
TextViewer::Opened TextViewer::Start(MakeFile make, std::string_view title, int l, int t, int r, int b,
                                     const ViewerColours& c, bool isFramed) {
  // A resize from here on lays the viewer out again, also one that comes
  // while it is laid out the first time.
  seenResizes_ = ScreenResizeCount();
  colours = c;
  framed = isFramed;
  ansiDelay = 50;
  title_ = title;
  askedLeft_ = l;
  askedTop_ = t;
  askedRight_ = r;
  askedBottom_ = b;
  wholeScreen_ = l == 1 && t == 1 && r == ScreenCols() && b == ScreenRows();
  // The text area is known before anything is written on the status row.
  Layout(l, t, r, b);
  Message("Reading ...", false);
  SelectPrinter(static_cast<std::uint8_t>(SelectedPrinterPort() + 1));
  printerFaultSaid_ = false;
  file = make();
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
  LineBrowser::Init(left, top, right, bottom, colours.a, file->lineCount);
  utf8 = file->utf8;
  return Opened::Ready;
}

TextViewer::Opened TextViewer::Init(std::string_view fileName, std::string_view title, std::uint32_t bufferSize,
                                    int l, int t, int r, int b, const ViewerColours& c, bool isFramed) {
  return Start([&] { return InitLineFile(fileName, bufferSize); }, title, l, t, r, b, c, isFramed);
}

TextViewer::Opened TextViewer::InitText(std::span<const std::uint8_t> text, std::string_view title,
                                        std::uint32_t bufferSize, int l, int t, int r, int b, const ViewerColours& c,
                                        bool isFramed) {
  return Start([&] { return InitLineText(text, title, bufferSize); }, title, l, t, r, b, c, isFramed);
}

void TextViewer::Relayout() {
  // Without an open window there is nothing to close or lay out again, as before Init or after
  // Done.
  if (!windowOpen_) return;
  CloseWindowQuick();
  windowOpen_ = false;
  FitRootWindow();
  if (wholeScreen_) {
    Layout(1, 1, ScreenCols(), ScreenRows());
  } else {
    Layout(askedLeft_, askedTop_, askedRight_, askedBottom_);
  }
  Redraw();
  DrawStatus();
}

std::string TextViewer::GetLine(std::int64_t n) {
  try {
    if (file->GotoLine(n) != 0) {
      // The file reports lack of memory as a status. Throwing sends it to the same handler as a
      // failed string allocation in the steps below.
      if (file->status == kBlockNoMemory) throw std::bad_alloc();
      // Any other failure shows as an empty line, and the cleared status lets browsing go on.
      file->status = 0;
      return {};
    }
    std::string line = file->currentText;
    // Bells go before tabs are expanded; a BEL still in the line would count as a column and shift
    // the tab stops.
    RemoveBells(line);
    ExpandTabs(line, Utf8Shown());
    // Hex wins over strip when both are on. It works on the expanded line, so a tab appears in it
    // as spaces, not as 09.
    if (hex) {
      line = HexForm(line, ScreenCols());
    } else if (strip) {
      StripLine(line);
    }
    return line;
  } catch (const std::bad_alloc&) {
    Message("Big Problem ???? .. Any Key", true);
    GetKey();
    EndForWantOfMemory();
  }
}

void TextViewer::DrawStatus() {
  const auto d = colours.d, e = colours.e;
  // The width can fall to zero or below on a narrow screen, hence the limit at 0 before it becomes
  // a string length.
  const int width = std::min(right + 2, ScreenCols() - statusCol + 1);
  WriteAt(statusRow, statusCol, e, std::string(static_cast<std::size_t>(std::max(width, 0)), ' '));
  const std::array<std::string, 6> fields = {
      " ~PgDn,PgUp,Home,End,\x18,\x19,\x1B,\x1A~",
      "~Line : ~" + std::to_string(topLine),
      "~Col : ~" + std::to_string(leftColumn),
      std::string("~Strip[~") + OnOff(strip) + "~]~",
      std::string("~Print[~") + OnOff(print) + "~]~",
      utf8 ? "UTF-8" : "CP437",
  };
  std::array<int, 6> lengths{};
  for (std::size_t i = 0; i < fields.size(); ++i) lengths[i] = VisibleLength(fields[i]);
  const std::array<int, 6> at = FieldPositions<6>({0, 30, 43, 54, 66, 77}, lengths, width);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The key help stops one cell short of the second field: with that at 30 it has 29 cells. The
    // other fields may run to the end of the row.
    const int room = (i == 0 ? at[1] - 1 : width) - at[i];
    if (room > 0) WriteHi(statusRow, statusCol + at[i], d, e, CutMarkup(fields[i], room));
  }
}

void TextViewer::Message(std::string_view text, bool beep) {
  text = text.substr(0, 80);
  if (beep) Beep();
  if (framed) WriteAt(statusRow, 1, colours.d, "> ");
  std::string shown(text);
  // The text starts at column 3, so windowRight_ - 2 cells reach the window's edge: 78 cells for
  // 80. Padding wipes a longer message shown before; a text longer than that is not cut here.
  shown.resize(std::max<std::size_t>(shown.size(), static_cast<std::size_t>(std::max(0, windowRight_ - 2))), ' ');
  WriteAt(statusRow, 3, colours.d, shown);
  // A message says what the viewer is busy with (reading, searching,
  // printing): it is seen now, not at the next wait for a key.
  ShowScreenNow();
}

Str255 TextViewer::Prompt(std::string_view caption) {
  std::uint8_t key = 0;
  // The field edits gLastPromptValue itself, which is how the next prompt comes to offer it. The
  // caller gets an empty text for any key but Enter, so entering nothing and giving up look the
  // same.
  InputLine(gLastPromptValue, " ENTER VALUE ", Str255(caption) + " ", colours.a, colours.e, colours.d, kEditAsTyped,
            kViewerHistoryList, key);
  return key == kKeyEnter ? gLastPromptValue : Str255();
}

void TextViewer::ShowHelp() {
  OpenWindow(2, 20, 22, 40, colours.b, colours.a, 3, wcShadowLeft, wcPlain);
  WriteTitle(wcTop, wcCentre, colours.c, " VIEW : HELP ");
  WriteTitle(wcBottom, wcLeft, static_cast<std::uint8_t>(colours.d | (BlinkOn() ? 0x80 : 0)), " Any Key Continues ");
  HelpBrowser help;
  // Rows 3 to 22 hold exactly the 20 help lines, so the browser never has to scroll.
  help.Init(22, 3, 58, 2 + kHelpLines, colours.a, kHelpLines);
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
  // The status row as far as the screen reaches, 80 cells at least.
  const auto statusWidth = static_cast<std::size_t>(std::max(80, ScreenCols() - statusCol + 1));
  WriteAt(statusRow, statusCol, colours.d, std::string(statusWidth, ' '));
  WriteHi(statusRow, statusCol, colours.d, colours.e,
          "            ~+~ Speed Up    ~-~ Slow Down    ~Anykey~ - Pause    ~ESC~ - Stop");
  // The display starts at the top-left of the text area, as a fresh text
  // window does.
  SetTextWindow(left, top, right, bottom);
  GotoXY(1, 1);
  SetTextAttr(colours.a);
  // The speed keys change this copy only; the next showing starts from ansiDelay again.
  int delay = ansiDelay;
  for (std::int64_t n = 1; n <= lineCount; ++n) {
    const std::string text = GetLine(n);
    // The pause comes before the marked line, which is then written like the others.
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
        // The delay goes in steps of 50 and stops at 0: from 50, one press of plus reaches it and
        // further presses change nothing.
        delay = std::max(0, delay - 50);
      } else {
        // Any other key pauses the display until a second key is pressed; keys typed ahead are
        // then dropped so they do not act on the next lines.
        GetKeyWord();
        FlushKeyboard();
      }
    }
    Delay(delay);
  }
  std::string end(" ... Any key Continues ..");
  end.resize(statusWidth, ' ');
  WriteAt(statusRow, statusCol, colours.d, end);
  GetKeyWord();
  RestoreScreen(save);
  SetAnsiOutput(false);
  // The text window was set to the text area above, so it is set again from the viewer's own
  // window before browsing goes on.
  SetInnerWindow(TopWindow());
}

bool TextViewer::HasAnsi() {
  const std::int64_t last = std::min<std::int64_t>(20, lineCount);
  // The search sees lines as GetLine gives them: with strip on and hex off, the ESC has already
  // been removed and nothing is found.
  for (std::int64_t n = 1; n <= last; ++n)
    if (GetLine(n).find("\x1B[") != std::string::npos) return true;
  return false;
}

void TextViewer::BeginPrinting() {
  if (!printerFaultSaid_) return;
  SelectPrinter(static_cast<std::uint8_t>(SelectedPrinterPort() + 1));
  printerFaultSaid_ = false;
}

void TextViewer::CheckPrinter() {
  const std::uint16_t code = PrinterStream().errorCode;
  if (code == 0 || printerFaultSaid_) return;
  // Set before the message, this keeps later calls quiet until BeginPrinting clears it.
  printerFaultSaid_ = true;
  print = false;
  Message(Str255(TrimRight(DosErrorText(code))) + " .. any Key", true);
  GetKey();
  DrawStatus();
}

// Calling this twice does no harm: the flag and the empty pointer make the second call do nothing.
void TextViewer::Done() {
  if (windowOpen_) CloseWindowQuick();
  windowOpen_ = false;
  if (file) file->Done();
  file.reset();
}

namespace {

// A viewer over the whole screen, made by `init`, until Esc, q or F10; the
// screen and the text attribute given back. `before` runs once the viewer
// is ready, before the first key. False when the viewer could not read.
template <typename InitFn, typename BeforeFn>
bool RunWholeScreenViewer(std::uint8_t textAttr, InitFn init, BeforeFn before) {
  ScreenSave save;
  SaveScreen(save);
  const std::uint8_t keptAttr = TextAttr();
  SetTextAttr(textAttr);
  SetTextWindow(1, 1, ScreenCols(), ScreenRows());
  auto viewer = std::make_unique<TextViewer>();
  const auto opened = init(*viewer);
  if (opened == TextViewer::Opened::NoMemory) EndForWantOfMemory();
  if (opened == TextViewer::Opened::Unreadable) {
    RestoreScreen(save);
    SetTextAttr(keptAttr);
    return false;
  }
  before(*viewer);
  while (!LeavesViewer(viewer->Browse())) {
  }
  viewer->Done();
  // What was printed from this viewer goes to the printer now, as one job.
  EndPrinterJobs();
  RestoreScreen(save);
  SetTextAttr(keptAttr);
  return true;
}

}  // namespace

bool ViewFile(std::string_view fileName, std::string_view title, std::uint8_t a, std::uint8_t b, std::uint8_t c,
              std::uint8_t d, std::uint8_t e, std::uint8_t /*reserved*/, bool framed) {
  // The file is opened by the name as given: a host directory may hold
  // another file whose name differs only in letter case. The title shows
  // the name in upper case.
  const Str255 shownTitle = IsBlank(title) ? UpperCaseString(fileName) : Str255(title);
  return RunWholeScreenViewer(
      a,
      [&](TextViewer& v) {
        return v.Init(fileName, shownTitle, 8192, 1, 1, ScreenCols(), ScreenRows(), {a, b, c, d, e}, framed);
      },
      [](TextViewer& v) {
        if (v.HasAnsi()) v.ShowAnsi();
        v.GoHome();
      });
}

void ViewText(std::span<const std::uint8_t> text, std::string_view title, const ViewerColours& colours,
              std::int64_t line, std::string_view find) {
  RunWholeScreenViewer(
      colours.a,
      [&](TextViewer& v) {
        return v.InitText(text, title, 8192, 1, 1, ScreenCols(), ScreenRows(), colours, true);
      },
      [&](TextViewer& v) {
        v.GoHome();
        if (line > 1 || !find.empty()) v.GoToText(line, find);
      });
}

}  // namespace morv
