/*
 * Shows a window onto numbered lines and runs the key loop that moves it, searches it and prints
 * from it. Browse draws the status, waits for a key and hands it to Command; a key that Command
 * does not know ends the loop and goes back to the caller. The movement methods change topLine or
 * leftColumn first and then draw, because DrawLine works out from these two which text belongs in
 * a row. The search methods share searchText and found, and the hit in found is highlighted
 * whenever its line is drawn. Drawing also feeds the printer while print is on.
 */
#include "viewer/line_browser.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/printer_stream.h"
#include "platform/screen/key_input.h"
#include "platform/screen/screen_kit.h"
#include "text/string_ops.h"
#include "ui/keyboard.h"
#include "ui/screen_services.h"
#include "viewer/line_forms.h"

namespace morv {

// Milliseconds between two steps of AutoScroll. A digit typed there changes it, and the new pace
// stays for later runs.
int gAutoScrollDelay = 750;

void PrintFormFeed() { PrinterWriteLine("\x0C"); }

// Both corners belong to the area: columns 1 to 80 make 80 columns. Nothing is drawn here, and
// utf8 keeps its value.
void LineBrowser::Init(int l, int t, int r, int b, std::uint8_t attr, std::int64_t lines) {
  left = l;
  top = t;
  right = r;
  bottom = b;
  rows = bottom - top + 1;
  columns = right - left + 1;
  topLine = 1;
  lineCount = lines;
  leftColumn = 1;
  printFromRow = 1;
  textAttr = attr;
  hex = strip = print = false;
  searchText.clear();
  caseSensitive = false;
  searchBackward = false;
  found = {};
}

// The text colours exchanged: 1Fh gives 71h. Where both halves are equal, as in 77h, the exchange
// would leave the hit unmarked, so 70h is used.
std::uint8_t LineBrowser::MarkAttr() const {
  const std::uint8_t mark = SwapNibbles(textAttr);
  return mark == (textAttr & 0x7F) ? std::uint8_t{0x70} : mark;
}

// Row counts from 1 within the area. In a text shorter than the area, or after SetTop near the
// end, n passes lineCount, so GetLine must accept such numbers.
void LineBrowser::DrawLine(int row) {
  const std::int64_t n = topLine + row - 1;
  const std::string text = GetLine(n);
  const bool shownUtf8 = Utf8Shown();
  std::vector<Cell> cells(static_cast<std::size_t>(columns));
  LineCells(text, shownUtf8, leftColumn, columns, textAttr, cells.data());
  if (found.line != 0 && found.line == n) {
    // The hit is clipped to the columns in view. With leftColumn 11 and 80 columns, a hit at
    // column 85 of length 10 marks columns 85 to 90, cells 74 to 79; a hit wholly outside gives an
    // empty range.
    const std::int64_t from = std::max(found.column, leftColumn);
    const std::int64_t to = std::min(found.column + found.length, leftColumn + columns);
    for (std::int64_t c = from; c < to; ++c) cells[static_cast<std::size_t>(c - leftColumn)].attr = MarkAttr();
  }
  MoveToScreen(cells.data(), top + row - 1, left, columns);
  GotoAbs(top + row - 1, left);
  // Grows only, until Redraw sets it to 0: a wide line that a single-line scroll moved out of view
  // still counts for ScrollRight.
  widestShown_ = std::max(widestShown_, LineColumns(text, shownUtf8));
  if (print && row > printFromRow) PrinterWriteLine(text);
}

void LineBrowser::Redraw() {
  widestShown_ = 0;
  for (int row = 1; row <= rows; ++row) DrawLine(row);
}

void LineBrowser::ClearRows() {
  const std::string blank(static_cast<std::size_t>(columns), ' ');
  for (int row = top; row <= bottom; ++row) WriteAt(row, left, textAttr, blank);
}

void LineBrowser::ScrollDown() {
  if (topLine + rows - 1 >= lineCount) return;
  ++topLine;
  // An area of one row has nothing to move; drawing its line is enough.
  if (rows > 1) ScrollRect(left, top, right, bottom, 1, true, textAttr);
  DrawLine(rows);
}

void LineBrowser::ScrollUp() {
  if (topLine <= 1) return;
  --topLine;
  if (rows > 1) ScrollRect(left, top, right, bottom, 1, false, textAttr);
  DrawLine(1);
}

void LineBrowser::ScrollLeft(int n) {
  leftColumn = std::max<std::int64_t>(1, leftColumn - n);
  Redraw();
}

void LineBrowser::ScrollRight(int n) {
  // As far as the end of the widest line shown, and no further.
  const std::int64_t last = std::max(leftColumn, widestShown_ - columns + 1);
  leftColumn = std::min(last, leftColumn + n);
  Redraw();
}

void LineBrowser::GoHome() {
  topLine = 1;
  leftColumn = 1;
  Redraw();
}

void LineBrowser::GoEnd() {
  // The last line lands on the bottom row: 100 lines in 25 rows start at 76. Unlike GoHome,
  // leftColumn stays.
  topLine = rows <= lineCount ? lineCount - rows + 1 : 1;
  Redraw();
}

void LineBrowser::PageUp() {
  topLine = rows < topLine ? topLine - rows : 1;
  Redraw();
}

void LineBrowser::PageDown() {
  if (topLine + 2 * rows <= lineCount) {
    topLine += rows;
    Redraw();
  } else {
    GoEnd();
  }
}

// n is taken as it is, so callers must keep it within the text.
void LineBrowser::SetTop(std::int64_t n) {
  topLine = n;
  Redraw();
}

void LineBrowser::AutoScroll() {
  while (topLine < lineCount - rows) {
    if (TakeScreenResized(seenResizes_)) Relayout();
    if (KeyWaiting()) {
      const std::uint8_t key = GetKey();
      if (key < '0' || key > '9') return;
      // 0 gives 150 ms, 4 gives 750 and 9 gives 1500. A key other than a digit stops the scrolling
      // and is used up.
      gAutoScrollDelay = (key - '0' + 1) * 150;
      continue;
    }
    ScrollDown();
    DrawStatus();
    Delay(gAutoScrollDelay);
  }
}

void LineBrowser::SwitchForm(bool& flag, bool statusFirst) {
  flag = !flag;
  // The hit's column was counted in the old form of the text and would mark the wrong cells in the
  // new one.
  found = {};
  if (statusFirst) DrawStatus();
  Redraw();
  if (!statusFirst) DrawStatus();
}

bool LineBrowser::Command(std::uint8_t key) {
  switch (static_cast<std::uint8_t>(UpCaseIntl(static_cast<char>(key)))) {
    case kKeyCtrlP: PrintAll(); return true;
    case kKeyF1: ShowHelp(); return true;
    case kKeyDown: ScrollDown(); return true;
    case kKeyUp: ScrollUp(); return true;
    case kKeyRight: ScrollRight(1); return true;
    case kKeyLeft: ScrollLeft(1); return true;
    case kKeyCtrlLeft: ScrollLeft(8); return true;
    case kKeyCtrlRight: ScrollRight(8); return true;
    case kKeyPgUp:
    case 'B': PageUp(); return true;
    case kKeyPgDn:
    case ' ': PageDown(); return true;
    case kKeyHome: GoHome(); return true;
    case kKeyEnd: GoEnd(); return true;
    case 'G':
      // The letter's case tells the way: g to the top, G to the end.
      if (key == 'G') {
        GoEnd();
      } else {
        GoHome();
      }
      return true;
    case 'F':
    case 'C':
    case '/':
    case '?': AskAndSearch(key); return true;
    case 'N': SearchNext(); return true;
    case 'A': AutoScroll(); return true;
    case 'P': TogglePrint(); return true;
    case 'S': SwitchForm(strip, true); return true;
    case 'H': SwitchForm(hex, false); return true;
    case 'U': SwitchForm(utf8, true); return true;
    case 'T':
      ShowAnsi();
      GoHome();
      return true;
    default: return false;
  }
}

// False means the screen was resized and word holds no key; Browse then lays out again and waits
// anew.
bool LineBrowser::WaitForKey(std::uint16_t& word) {
  WheelKeys wheel;
  while (true) {
    if (TakeScreenResized(seenResizes_)) return false;
    if (ReadKeyIfAny(word)) return true;
    Idle();
  }
}

std::uint8_t LineBrowser::Browse() {
  while (true) {
    DrawStatus();
    std::uint16_t word = 0;
    if (!WaitForKey(word)) {
      Relayout();
      continue;
    }
    if (IsWheelWord(word)) {
      for (int i = 0; i < kWheelLines; ++i) {
        if (word == kKeyWordWheelDown) {
          ScrollDown();
        } else {
          ScrollUp();
        }
      }
      CheckPrinter();
      continue;
    }
    const std::uint8_t key = KeyCodeOf(word);
    const bool command = Command(key);
    CheckPrinter();
    if (!command) {
      if (print) {
        PrintFormFeed();
        CheckPrinter();
      }
      return key;
    }
  }
}

Str255 LineBrowser::Prompt(std::string_view) { return {}; }
void LineBrowser::Message(std::string_view, bool) {}

void LineBrowser::ShowAnsi() {
  // Abstract here: only a viewer of a file can play it.
  std::abort();
}

void LineBrowser::AskAndSearch(std::uint8_t keyAsRead) {
  const Str255 text = Prompt("Search for:");
  // F and / search forward ignoring case. An empty answer also replaces the old search text, so N
  // does nothing afterwards.
  SetSearch(text.view(), keyAsRead == 'C' || keyAsRead == 'c', keyAsRead == '?');
  SearchNext();
}

void LineBrowser::SetSearch(std::string_view text, bool caseCounts, bool backward) {
  searchText = text.substr(0, 80);
  caseSensitive = caseCounts;
  searchBackward = backward;
  if (!caseSensitive) searchText = UpperCaseString(searchText).view().substr(0, 80);
  found = {};
}

bool LineBrowser::FindForward(std::int64_t first, std::size_t from, std::int64_t& line, std::size_t& index) {
  const bool shownUtf8 = Utf8Shown();
  // The offset from counts for the first line only; later lines are searched from their start.
  for (std::int64_t n = first; n <= lineCount; ++n, from = 0) {
    std::string shown = GetLine(n);
    if (shownUtf8) shown = SearchForm(shown, true);
    if (const std::size_t at = FindText(shown, searchText, caseSensitive, from); at != std::string::npos) {
      line = n;
      index = at;
      return true;
    }
  }
  return false;
}

void LineBrowser::FoundAt(std::int64_t line, std::size_t index) {
  found = {line, static_cast<std::int64_t>(index) + 1, static_cast<std::int64_t>(searchText.size())};
  // Text beyond either edge of the area is brought into it, in the middle.
  if (found.column < leftColumn || found.column + found.length > leftColumn + columns)
    leftColumn = std::max<std::int64_t>(1, found.column - (columns - found.length) / 2);
  SetTop(line);
}

void LineBrowser::SearchNext() {
  if (searchText.empty()) return;
  Message(Str255("Searching ") + (searchBackward ? "backward" : "forward") + " for \"" + searchText.view() + "\"",
          false);
  // The search goes on from the text found last while its line is the top
  // line; otherwise from the line after (before) the top line.
  const bool fromFound = found.line != 0 && found.line == topLine;
  const bool shownUtf8 = Utf8Shown();
  auto form = [&](std::int64_t n) {
    std::string line = GetLine(n);
    if (shownUtf8) return SearchForm(line, true);
    return line;
  };
  if (!searchBackward) {
    std::int64_t n = 0;
    std::size_t at = 0;
    // found.column counts from 1, so as an index it is one past the start of the last hit: after a
    // hit at index 0 the search resumes at 1, and overlapping hits are found.
    if (FindForward(fromFound ? topLine : topLine + 1, fromFound ? static_cast<std::size_t>(found.column) : 0, n, at))
      return FoundAt(n, at);
  } else {
    auto before = fromFound ? static_cast<std::size_t>(found.column - 1) : std::string::npos;
    for (std::int64_t n = fromFound ? topLine : topLine - 1; n >= 1; --n, before = std::string::npos) {
      const std::size_t at = FindLastText(form(n), searchText, caseSensitive, before);
      if (at != std::string::npos) return FoundAt(n, at);
    }
  }
  Message(Str255("\"") + searchText.view() + "\" Not Found.  Press any key", true);
  GetKey();
}

bool LineBrowser::GoToText(std::int64_t line, std::string_view text) {
  // With no lines at all the upper bound is still 1, which keeps the range valid.
  line = std::clamp<std::int64_t>(line, 1, std::max<std::int64_t>(lineCount, 1));
  if (text.empty()) {
    SetTop(line);
    return true;
  }
  SetSearch(text, false, false);
  std::int64_t n = 0;
  std::size_t at = 0;
  // Unlike SearchNext, the given line itself is searched too. Without a hit the text stays set, so
  // N can go on with it.
  if (FindForward(line, 0, n, at)) {
    FoundAt(n, at);
    return true;
  }
  SetTop(line);
  return false;
}

void LineBrowser::TogglePrint() {
  if (print) {
    PrintFormFeed();
  } else {
    // Must come before the Redraw below, which already sends lines to the printer.
    BeginPrinting();
  }
  printFromRow = 1;
  print = !print;
  DrawStatus();
  Redraw();
}

// Prints from GetLine directly, whatever the print switch says. Browse calls CheckPrinter once the
// command is done.
void LineBrowser::PrintAll() {
  BeginPrinting();
  Message("Printing file ..", false);
  for (std::int64_t n = 1; n <= lineCount; ++n) PrinterWriteLine(GetLine(n));
  GoHome();
}

}  // namespace morv
