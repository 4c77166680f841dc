#include "viewer/line_browser.h"

#include <algorithm>
#include <cstdlib>

#include "platform/printer_stream.h"
#include "platform/screen/screen_kit.h"
#include "ui/keyboard.h"
#include "ui/screen_services.h"
#include "text/string_ops.h"
#include "viewer/line_forms.h"

namespace morv {

int gAutoScrollDelay = 750;

void PrintFormFeed() { PrinterWriteLine("\x0C"); }

void LineBrowser::Init(int l, int t, int r, int b, std::uint8_t attr, std::int32_t lines) {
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
}

void LineBrowser::DrawLine(int row) {
  const Str255 text = GetLine(topLine + row - 1);
  const Str255 visible = PadRight(text.substr(static_cast<std::size_t>(leftColumn - 1), static_cast<std::size_t>(columns)),
                                  static_cast<std::uint8_t>(columns));
  WriteAt(top + row - 1, left, textAttr, visible);
  GotoAbs(top + row - 1, left);
  if (print && row > printFromRow) PrinterWriteLine(text);
}

void LineBrowser::Redraw() {
  for (int row = 1; row <= rows; ++row) DrawLine(row);
}

void LineBrowser::ClearRows() {
  const Str255 blank = CharString(' ', static_cast<std::uint8_t>(columns));
  for (int row = top; row <= bottom; ++row) WriteAt(row, left, textAttr, blank);
}

void LineBrowser::ScrollDown() {
  if (topLine + rows - 1 >= lineCount) return;
  ++topLine;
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
  leftColumn = std::max(1, leftColumn - n);
  Redraw();
}

void LineBrowser::ScrollRight(int n) {
  leftColumn = std::min(255 - columns, leftColumn + n);
  Redraw();
}

void LineBrowser::GoHome() {
  topLine = 1;
  leftColumn = 1;
  Redraw();
}

void LineBrowser::GoEnd() {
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

void LineBrowser::SetTop(std::int32_t n) {
  topLine = n;
  Redraw();
}

void LineBrowser::AutoScroll() {
  while (topLine < lineCount - rows) {
    if (KeyWaiting()) {
      const std::uint8_t key = GetKey();
      if (key < '0' || key > '9') return;
      gAutoScrollDelay = (key - '0' + 1) * 150;
      continue;
    }
    ScrollDown();
    DrawStatus();
    Delay(gAutoScrollDelay);
  }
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
    case kKeyPgUp: PageUp(); return true;
    case kKeyPgDn: PageDown(); return true;
    case kKeyHome: GoHome(); return true;
    case kKeyEnd: GoEnd(); return true;
    case 'F':
    case 'C': AskAndSearch(key); return true;
    case 'N': SearchNext(); return true;
    case 'A': AutoScroll(); return true;
    case 'P': TogglePrint(); return true;
    case 'S':
      strip = !strip;
      DrawStatus();
      Redraw();
      return true;
    case 'H':
      hex = !hex;
      Redraw();
      DrawStatus();
      return true;
    case 'T':
      ShowAnsi();
      GoHome();
      return true;
    default: return false;
  }
}

std::uint8_t LineBrowser::Browse() {
  while (true) {
    DrawStatus();
    const std::uint8_t key = GetKey();
    if (!Command(key)) {
      if (print) PrintFormFeed();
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
  searchText = text.view().substr(0, 80);
  caseSensitive = keyAsRead == 'C' || keyAsRead == 'c';
  if (!caseSensitive) searchText = UpperCaseString(searchText).view().substr(0, 80);
  SearchNext();
}

void LineBrowser::SearchNext() {
  if (searchText.empty()) return;
  Message(Str255("Searching forward for \"") + searchText.view() + "\"", false);
  for (std::int32_t n = topLine + 1; n <= lineCount; ++n) {
    const Str255 line = GetLine(n);
    const bool found = caseSensitive ? line.contains(searchText.view()) : MatchIgnoringCase(searchText, line);
    if (found) {
      SetTop(n);
      return;
    }
  }
  Message(Str255("\"") + searchText.view() + "\" Not Found.  Press any key", true);
  GetKey();
}

void LineBrowser::TogglePrint() {
  if (print) PrintFormFeed();
  printFromRow = 1;
  print = !print;
  DrawStatus();
  Redraw();
}

void LineBrowser::PrintAll() {
  Message("Printing file ..", false);
  for (std::int32_t n = 1; n <= lineCount; ++n) PrinterWriteLine(GetLine(n));
  GoHome();
}

}  // namespace morv
