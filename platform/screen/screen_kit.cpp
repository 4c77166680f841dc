/*
 * Keeps the screen as an array of cells in memory, hands it to a display backend when it has
 * changed, and queues the key words a key source delivers. Operations on cells, cursor and modes
 * alter one shared record and set its changed flag; ShowScreenNow later passes the whole image on.
 * Key polls, delays and idling go through WaitPoint, which deals with a pending break before it
 * draws. Text output runs through PutChar, either directly or by way of the AnsiPut state machine.
 * The record has no lock, so the calls belong on one thread, and until a start function has
 * supplied backends, writes reach the buffer only.
 */
#include "platform/screen/screen_kit.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/critical_section.h"
#include "platform/break_signals.h"
#include "platform/screen/key_input.h"
#include "platform/screen/speaker.h"
#include "platform/screen/terminal_backend.h"

namespace morv {
namespace {

// Built on the first call, so it is ready whichever code asks first. The object itself is never
// replaced: a restart overwrites chosen fields, while the resize count and the /dev/tty descriptor
// carry on.
ScreenKitState& Kit() {
  static ScreenKitState kit;
  return kit;
}

// Fills the buffer on a mode change or resize and stands for cells off the screen. Clearing and
// scrolling build their own blank, in the attribute of the moment.
constexpr Cell kBlank{' ', 0x07};

// One past the last valid index, 2000 on an 80 x 25 screen. It bounds the buffer only while rows,
// cols and cells are changed together, as ResetForMode and Resize do.
int LinearCells() { return Kit().rows * Kit().cols; }

// The index of row/col in the buffer. Callers pass cells on the screen;
// columns past the last count on into the following rows.
int Offset(int row, int col) { return (row - 1) * Kit().cols + (col - 1); }

void MarkChanged() { Kit().changed = true; }

// Bit 13 is clear in all three shapes, so a mode change also makes a hidden cursor visible again.
std::uint16_t NormalShapeFor(int videoMode, bool font8) {
  if (font8) return 0x0507;
  return videoMode == kModeMono ? 0x0B0C : 0x0607;
}

void Collect(const std::vector<std::uint16_t>& keys) {
  auto& k = Kit();
  for (auto w : keys) k.keyBuffer.push_back(w);
}

void HandleBreak() {
  // Inside a critical section the break is left pending, and a later wait point outside it picks
  // it up.
  if (!BreakPending() || InCriticalSection()) return;
  const int sig = TakeBreak();
  auto& k = Kit();
  if (k.onBreak != nullptr) {
    k.onBreak(sig);
    return;
  }
  // std::exit does not return to the caller, so the display has to be given back before it.
  if (k.screen) k.screen->Restore();
  std::exit(255);
}

// The display changed its size: the screen takes the new one, keeping the
// cells that fit.
void Resize(int cols, int rows) {
  auto& k = Kit();
  std::vector<Cell> cells(static_cast<std::size_t>(cols) * rows, kBlank);
  // Rows are copied one by one because their starting index depends on the width: going from 80 to
  // 100 columns, the second row moves from index 80 to index 100.
  for (int r = 0; r < std::min(rows, k.rows); ++r)
    std::copy_n(k.cells.begin() + static_cast<std::ptrdiff_t>(r) * k.cols, std::min(cols, k.cols),
                cells.begin() + static_cast<std::ptrdiff_t>(r) * cols);
  // Has to be worked out while k.cols and k.rows still hold the old size.
  const bool wholeWindow = k.window.left == 1 && k.window.top == 1 && k.window.right == k.cols &&
                           k.window.bottom == k.rows;
  k.cells = std::move(cells);
  k.cols = cols;
  k.rows = rows;
  if (wholeWindow) {
    k.window = TextWindow{1, 1, cols, rows};
  } else {
    // SetTextWindow clamps against k.cols and k.rows, so the new size must already be stored.
    SetTextWindow(k.window.left, k.window.top, k.window.right, k.window.bottom);
  }
  k.cursorRow = std::clamp(k.cursorRow, 1, rows);
  k.cursorCol = std::clamp(k.cursorCol, 1, cols);
  ++k.resizes;
  if (k.screen) k.screen->Invalidate();
  MarkChanged();
}

// The size of a screen on the whole display: at least 80 x 25.
int WholeCols(const DisplayFacts& facts) { return std::clamp(facts.cols, kScreenCols, kMaxScreenCols); }
// A display of 120 x 20 gives a screen of 120 x 25: each direction is raised to its minimum on its
// own.
int WholeRows(const DisplayFacts& facts) { return std::clamp(facts.rows, 25, kMaxScreenRows); }

// Compares the clamped size, not the raw one. Otherwise a display smaller than 80 x 25 would never
// match the screen, and each call would resize and count again.
void FollowDisplaySize() {
  auto& k = Kit();
  if (!k.wholeDisplay || !k.screen) return;
  const DisplayFacts facts = k.screen->Facts();
  if (WholeCols(facts) != k.cols || WholeRows(facts) != k.rows) Resize(WholeCols(facts), WholeRows(facts));
}

// What every wait point does first.
void WaitPoint() {
  HandleBreak();
  ShowScreenNow();
}

void PumpKeys() {
  auto& k = Kit();
  if (!k.keys) return;
  std::vector<std::uint16_t> got;
  k.keys->Poll(got);
  Collect(got);
}

// The end is taken from the unclamped start, so cells before the first use up part of the count:
// from -3 with count 5 fills only cells 0 and 1.
void FillCells(int from, int count, Cell cell) {
  auto& k = Kit();
  const int end = std::min(from + count, LinearCells());
  for (int i = std::max(from, 0); i < end; ++i) k.cells[i] = cell;
  MarkChanged();
}

// ---- Standard output ----

void LineFeed() {
  // The column stays as it is; only CR or a wrap returns it to the left edge. On the window's last
  // row the contents scroll and the cursor stays there.
  auto& k = Kit();
  if (k.cursorRow < k.window.bottom) {
    ++k.cursorRow;
  } else {
    ScrollRect(k.window.left, k.window.top, k.window.right, k.window.bottom, 1, true, k.textAttr);
  }
  MarkChanged();
}

// Setting a window does not move the cursor, and SetCursorPosition may put it anywhere on the
// screen, so output pulls it inside before using it.
void KeepCursorInWindow() {
  auto& k = Kit();
  k.cursorRow = std::clamp(k.cursorRow, k.window.top, k.window.bottom);
  k.cursorCol = std::clamp(k.cursorCol, k.window.left, k.window.right);
}

void PutChar(std::uint8_t c) {
  auto& k = Kit();
  KeepCursorInWindow();
  switch (c) {
    case 0x07:
      if (SpeakerAudible() && k.screen) k.screen->Bell();
      return;
    case 0x08:
      // Backspace only moves: the character stays, and at the left edge nothing happens, not even
      // a step to the row above.
      if (k.cursorCol > k.window.left) --k.cursorCol;
      MarkChanged();
      return;
    case 0x0A:
      LineFeed();
      return;
    case 0x0D:
      k.cursorCol = k.window.left;
      MarkChanged();
      return;
    default:
      break;
  }
  // Leaves glyph at 0, so a Unicode character shown here before gives way to the code page
  // character.
  k.cells[Offset(k.cursorRow, k.cursorCol)] = Cell{c, k.textAttr};
  MarkChanged();
  // The wrap comes straight after the last column is written, not before the next character, so
  // filling the bottom right cell scrolls the window at once.
  if (++k.cursorCol > k.window.right) {
    k.cursorCol = k.window.left;
    LineFeed();
  }
}

// Reverse swaps the two colours but leaves the bold bit with the foreground: fore 7, back 1, bold
// and reverse give 79h. Conceal comes last, so it also overrides bold.
std::uint8_t AnsiAttr(const AnsiState& a) {
  int fore = a.fore | (a.bold ? 8 : 0);
  int back = a.back;
  if (a.reverse) {
    fore = a.back | (a.bold ? 8 : 0);
    back = a.fore;
  }
  if (a.conceal) fore = back;
  return static_cast<std::uint8_t>((a.blink ? 0x80 : 0) | (back << 4) | fore);
}

// The colours of the interpreter taken from a text attribute.
void TakeColoursFrom(AnsiState& a, std::uint8_t attr) {
  // Reverse and conceal are cleared because the attribute already shows their result: 70h becomes
  // fore 0, back 7. AnsiAttr then gives back exactly the attribute that was taken.
  a.fore = attr & 0x07;
  a.bold = (attr & 0x08) != 0;
  a.back = (attr >> 4) & 0x07;
  a.blink = (attr & 0x80) != 0;
  a.reverse = a.conceal = false;
}

// Parameters act from left to right on the colours so far, and unknown ones are skipped. From any
// state, 0;1;31 resets, sets bold and picks red, giving 0Ch.
void AnsiSgr(AnsiState& a) {
  // ANSI colour order (red = 1, blue = 4) to PC colour order.
  constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The text attribute set since the last sequence is where the colours go on from.
  if (Kit().textAttr != AnsiAttr(a)) TakeColoursFrom(a, Kit().textAttr);
  // A sequence without parameters runs once on params[0], which AnsiPut has zeroed, and so acts as
  // a reset.
  const int n = std::max(a.count, 1);
  for (int i = 0; i < n; ++i) {
    const int p = a.params[i];
    if (p == 0) {
      a.fore = 7;
      a.back = 0;
      a.bold = a.blink = a.reverse = a.conceal = false;
    } else if (p == 1) {
      a.bold = true;
    } else if (p == 5) {
      a.blink = true;
    } else if (p == 7) {
      a.reverse = true;
    } else if (p == 8) {
      a.conceal = true;
    } else if (p >= 30 && p <= 37) {
      a.fore = kAnsiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      a.back = kAnsiToPc[p - 40];
    }
  }
  Kit().textAttr = AnsiAttr(a);
}

void AnsiExecute(char final) {
  auto& k = Kit();
  AnsiState& a = k.ansi;
  if (a.private_) return;
  // A missing parameter and a 0 both give the default, so a cursor move always goes at least one
  // step unless the edge stops it.
  auto param = [&](int i, int def) { return i < a.count && a.params[i] > 0 ? a.params[i] : def; };
  const int width = k.window.right - k.window.left + 1;
  const int height = k.window.bottom - k.window.top + 1;
  KeepCursorInWindow();
  const int x = k.cursorCol - k.window.left + 1;
  const int y = k.cursorRow - k.window.top + 1;
  // Takes window-relative positions and clamps them, so a large count stops at the window's edge
  // and never scrolls.
  auto moveTo = [&](int nx, int ny) {
    k.cursorCol = k.window.left + std::clamp(nx, 1, width) - 1;
    k.cursorRow = k.window.top + std::clamp(ny, 1, height) - 1;
    MarkChanged();
  };
  switch (final) {
    case 'm': AnsiSgr(a); break;
    // The row comes first in the sequence but second in moveTo: parameters 5;10 go to column 10,
    // row 5.
    case 'H': case 'f': moveTo(param(1, 1), param(0, 1)); break;
    case 'A': moveTo(x, y - param(0, 1)); break;
    case 'B': moveTo(x, y + param(0, 1)); break;
    case 'C': moveTo(x + param(0, 1), y); break;
    case 'D': moveTo(x - param(0, 1), y); break;
    case 'J':
      if (a.count == 1 && a.params[0] == 2) ClearScreen();
      break;
    case 'K':
      if (a.count == 0 || a.params[0] == 0) ClearToEndOfLine();
      break;
    // Saved relative to the window, so a restore after the window has changed lands at the same
    // place within the new one, clamped to it.
    case 's': a.savedX = x; a.savedY = y; break;
    case 'u': moveTo(a.savedX, a.savedY); break;
    default: break;
  }
}

void AnsiPut(std::uint8_t c) {
  AnsiState& a = Kit().ansi;
  switch (a.phase) {
    case AnsiState::Phase::Text:
      if (c == 0x1B) {
        a.phase = AnsiState::Phase::Escape;
      } else {
        PutChar(c);
      }
      return;
    case AnsiState::Phase::Escape:
      if (c == '[') {
        a.phase = AnsiState::Phase::Csi;
        a.params.fill(0);
        a.count = 0;
        a.private_ = false;
        return;
      }
      // ESC without "[": the ESC is dropped, the character goes on.
      a.phase = AnsiState::Phase::Text;
      // Goes one level deep at most, since the phase is Text by now. A second ESC therefore starts
      // a new sequence.
      AnsiPut(c);
      return;
    case AnsiState::Phase::Csi:
      if (c >= '0' && c <= '9') {
        // The first digit or ";" begins parameter one. A leading ";" leaves it 0 and begins the
        // second, so ";5" counts two parameters.
        if (a.count == 0) a.count = 1;
        int& p = a.params[std::min<std::size_t>(a.count - 1, a.params.size() - 1)];
        // The cap keeps a long run of digits from overflowing the int.
        p = std::min(p * 10 + (c - '0'), 9999);
      } else if (c == ';') {
        if (a.count == 0) a.count = 1;
        // The count stops at the array's size, which keeps every later index into params valid.
        a.count = std::min<int>(a.count + 1, static_cast<int>(a.params.size()));
      } else if (c >= 0x20 && c <= 0x3F) {
        // The sequence is still read up to its final byte, so none of it appears as text;
        // AnsiExecute then ignores it.
        a.private_ = true;
      } else if (c >= 0x40 && c <= 0x7E) {
        a.phase = AnsiState::Phase::Text;
        AnsiExecute(static_cast<char>(c));
      } else if (c == 0x1B) {
        // The unfinished sequence is dropped; a new one begins.
        a.phase = AnsiState::Phase::Escape;
      } else {
        // A control character breaks the sequence off and acts.
        a.phase = AnsiState::Phase::Text;
        // Bytes from 7Fh up also end here and are written as ordinary characters.
        PutChar(c);
      }
      return;
  }
}

void ResetForMode(int mode) {
  auto& k = Kit();
  // The low byte picks the mode: 0 becomes 2, 1 becomes 3, and anything other than 2, 3 or 7
  // becomes 3.
  int base = mode & 0xFF;
  if (base == 0) base = kModeBW80;
  if (base == 1) base = kModeCO80;
  if (base != kModeBW80 && base != kModeCO80 && base != kModeMono) base = kModeCO80;
  const DisplayFacts facts = k.screen ? k.screen->Facts() : DisplayFacts{};
  k.colour = facts.colour;
  k.videoMode = base;
  // The font is ignored when the screen follows the whole display, whose own row count is used
  // instead.
  k.font8 = (mode & kFont8x8) != 0 && facts.rows >= 43 && !k.wholeDisplay;
  // Takes the largest font layout that fits: a display of 47 rows gives 43, one of 60 gives 50.
  k.rows = k.font8 ? (facts.rows >= 50 ? 50 : 43) : 25;
  k.cols = kScreenCols;
  if (k.wholeDisplay) {
    k.rows = WholeRows(facts);
    k.cols = WholeCols(facts);
  }
  k.cells.assign(static_cast<std::size_t>(k.rows) * k.cols, kBlank);
  k.window = TextWindow{1, 1, k.cols, k.rows};
  k.cursorRow = k.cursorCol = 1;
  k.cursorShape = NormalShapeFor(k.videoMode, k.font8);
  k.textAttr = 0x07;
  // Drops an unfinished sequence and the saved cursor. Its default colours match the 07h just set.
  k.ansi = AnsiState{};
  if (k.screen) k.screen->Invalidate();
  MarkChanged();
}

}  // namespace

// ---- Start-up ----

void StartScreenKit(ScreenBackends backends) {
  auto& k = Kit();
  // The old backend gives the display back before the new one is asked for its facts or draws.
  if (k.screen) k.screen->Restore();
  // The break handler outlives a restart, so it may be set before or after the kit is started.
  const BreakHandler onBreak = k.onBreak;
  k.keys.reset();
  k.screen.reset();
  k.keyBuffer.clear();
  k.screen = std::move(backends.screen);
  k.keys = std::move(backends.keys);
  k.onBreak = onBreak;
  k.blink = true;
  k.monoMapping = k.retraceWait = false;
  k.biosScroll = k.checkBreak = true;
  k.ansiOutput = false;
  k.wholeDisplay = false;
  k.wheelWanted = false;
  StartSpeaker();
  const DisplayFacts facts = k.screen ? k.screen->Facts() : DisplayFacts{};
  // Comes after wholeDisplay is cleared, because ResetForMode sizes the buffer by that flag.
  ResetForMode(facts.colour ? kModeCO80 : kModeMono);
}

bool StartTerminalScreen(std::string& whyNot, bool keysFromTty) {
  TerminalSetup setup;
  if (keysFromTty) {
    int& tty = Kit().keysTty;
    // Opened once and reused by later starts. O_CLOEXEC keeps it from programs started by exec,
    // and O_NOCTTY keeps the open from changing the controlling terminal.
    if (tty < 0) tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
      whyNot = "no terminal to read keys from (/dev/tty cannot be opened)";
      return false;
    }
    setup.inFd = tty;
  }
  ScreenBackends backends = OpenTerminalBackends(setup, whyNot);
  // Returns before StartScreenKit, so a kit that is already running keeps its backends and its
  // screen.
  if (!backends.screen) return false;
  StartScreenKit(std::move(backends));
  return true;
}

HeadlessHandles StartHeadlessScreen(const HeadlessSetup& setup) {
  HeadlessHandles handles;
  StartScreenKit(MakeHeadlessBackends(setup, handles));
  return handles;
}

void StopScreenKit() {
  auto& k = Kit();
  if (!k.screen) return;
  // Sends what was written since the last wait point, which would otherwise not be seen. The
  // backends stay in place for output that follows.
  ShowScreenNow();
  k.screen->Restore();
}

void SetBreakHandler(BreakHandler handler) { Kit().onBreak = handler; }

void ReReadScreenState() {
  auto& k = Kit();
  // Only the colour fact is taken; size, mode and cells stay. The next image sent uses it to
  // choose monochrome.
  if (k.screen) k.colour = k.screen->Facts().colour;
}

// ---- Modes and display ----

void SetTextMode(int mode) { ResetForMode(mode); }
// The result can be handed back to SetTextMode: colour mode with the 8-line font is 3 + 256 = 259.
int TextMode() { return Kit().videoMode + (Kit().font8 ? kFont8x8 : 0); }
bool Font8Loaded() { return Kit().font8; }
int ScreenRows() { return Kit().rows; }
int ScreenCols() { return Kit().cols; }

void UseWholeDisplay(bool on) {
  auto& k = Kit();
  k.wholeDisplay = on;
  // The mode is passed without the font flag, so switching off gives 25 rows even if the font was
  // loaded earlier.
  ResetForMode(k.videoMode);
}

std::uint32_t ScreenResizeCount() {
  FollowDisplaySize();
  return Kit().resizes;
}

bool TakeScreenResized(std::uint32_t& seen) {
  const std::uint32_t now = ScreenResizeCount();
  // Tests for a difference, not for a larger value, so the counter may wrap round.
  const bool resized = now != seen;
  seen = now;
  return resized;
}
int VideoMode() { return Kit().videoMode; }
int DisplayType() { return Kit().colour ? 6 : 5; }
int DisplayCombination() { return Kit().colour ? 8 : 7; }

void SetBlink(bool on) {
  Kit().blink = on;
  // No cell differs, but bit 7 of every attribute now means something else, so the image has to be
  // sent.
  MarkChanged();
}
bool BlinkOn() { return Kit().blink; }
void SetMonoMapping(bool on) {
  Kit().monoMapping = on;
  MarkChanged();
}
void SetRetraceWait(bool on) { Kit().retraceWait = on; }
void SetBiosScroll(bool on) { Kit().biosScroll = on; }
void SetCheckBreak(bool on) { Kit().checkBreak = on; }
bool CheckBreakOn() { return Kit().checkBreak; }

// ---- Attribute, window, cursor ----

void SetTextAttr(std::uint8_t attr) { Kit().textAttr = attr; }
std::uint8_t TextAttr() { return Kit().textAttr; }

void SetTextWindow(int left, int top, int right, int bottom) {
  auto& k = Kit();
  // Left and top are clamped first because they are the lower bounds for right and bottom. On 80
  // columns, left 90 with right 5 gives 80 and 80.
  left = std::clamp(left, 1, k.cols);
  right = std::clamp(right, left, k.cols);
  top = std::clamp(top, 1, k.rows);
  bottom = std::clamp(bottom, top, k.rows);
  k.window = TextWindow{left, top, right, bottom};
}

TextWindow CurrentTextWindow() { return Kit().window; }

void ClearScreen() {
  auto& k = Kit();
  const Cell blank{' ', k.textAttr};
  // Goes row by row, since a window narrower than the screen is not one continuous run of cells.
  for (int r = k.window.top; r <= k.window.bottom; ++r) {
    FillCells(Offset(r, k.window.left), k.window.right - k.window.left + 1, blank);
  }
  k.cursorRow = k.window.top;
  k.cursorCol = k.window.left;
  MarkChanged();
}

void ClearToEndOfLine() {
  auto& k = Kit();
  // Without this a cursor right of the window would give a count of zero or less, and one left of
  // it would clear cells outside.
  KeepCursorInWindow();
  FillCells(Offset(k.cursorRow, k.cursorCol), k.window.right - k.cursorCol + 1, Cell{' ', k.textAttr});
}

void GotoXY(int x, int y) {
  auto& k = Kit();
  if (x < 1 || y < 1 || x > k.window.right - k.window.left + 1 || y > k.window.bottom - k.window.top + 1) return;
  k.cursorCol = k.window.left + x - 1;
  k.cursorRow = k.window.top + y - 1;
  MarkChanged();
}

// Can fall outside the window's range when the cursor was placed absolutely: column 5 with the
// left edge at 11 gives -5.
int WhereX() { return Kit().cursorCol - Kit().window.left + 1; }
int WhereY() { return Kit().cursorRow - Kit().window.top + 1; }

void SetCursorPosition(int row, int col) {
  auto& k = Kit();
  k.cursorRow = std::clamp(row, 1, k.rows);
  k.cursorCol = std::clamp(col, 1, k.cols);
  MarkChanged();
}

int CursorRow() { return Kit().cursorRow; }
int CursorCol() { return Kit().cursorCol; }
std::uint16_t HardwareCursorShape() { return Kit().cursorShape; }
void SetHardwareCursorShape(std::uint16_t shape) {
  Kit().cursorShape = shape;
  MarkChanged();
}

// ---- Cells ----

void WriteString(int row, int col, std::uint8_t attr, std::string_view text) {
  auto& k = Kit();
  // A start before the first cell is allowed: those characters are used up unseen, and the text
  // appears from cell 0. Control codes are stored as characters, and the cursor does not move.
  int at = Offset(row, col);
  const int end = LinearCells();
  for (char c : text) {
    if (at >= end) break;
    if (at >= 0) k.cells[at] = Cell{static_cast<std::uint8_t>(c), attr};
    ++at;
  }
  MarkChanged();
}

void WriteWithSwitches(int row, int col, const std::array<std::uint8_t, 4>& attrs, std::string_view text) {
  auto& k = Kit();
  int at = Offset(row, col);
  const int end = LinearCells();
  int active = 0;
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch >= 1 && ch <= 3) {
      // A different switch changes directly without going through attrs[0]. In a, 01h, b, 02h, c
      // the letters take attrs[0], attrs[1] and attrs[2].
      active = active == ch ? 0 : ch;
      continue;
    }
    if (at >= end) break;
    if (at >= 0) k.cells[at] = Cell{ch, attrs[active]};
    ++at;
  }
  MarkChanged();
}

void ChangeAttribute(int count, int row, int col, std::uint8_t attr) {
  auto& k = Kit();
  const int from = Offset(row, col);
  const int end = std::min(from + count, LinearCells());
  for (int i = std::max(from, 0); i < end; ++i) k.cells[i].attr = attr;
  MarkChanged();
}

Cell ReadCell(int row, int col) {
  // A column past the row's end is off the screen here, whereas the moves below count it on into
  // the next row.
  if (row < 1 || col < 1 || col > Kit().cols || row > Kit().rows) return kBlank;
  return Kit().cells[Offset(row, col)];
}

void MoveFromScreen(int row, int col, Cell* dst, int count) {
  const int from = Offset(row, col);
  const int end = LinearCells();
  for (int i = 0; i < count; ++i) {
    const int at = from + i;
    // All `count` entries of dst are written, whatever part is off the screen, so dst must have
    // room for them.
    dst[i] = at >= 0 && at < end ? Kit().cells[at] : kBlank;
  }
}

void MoveToScreen(const Cell* src, int row, int col, int count) {
  auto& k = Kit();
  const int from = Offset(row, col);
  const int end = LinearCells();
  for (int i = 0; i < count; ++i) {
    const int at = from + i;
    // Skipped cells still advance src, so the visible part keeps its place.
    if (at >= 0 && at < end) k.cells[at] = src[i];
  }
  MarkChanged();
}

void ScrollRect(int left, int top, int right, int bottom, int lines, bool up, std::uint8_t attr) {
  auto& k = Kit();
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, k.cols);
  bottom = std::min(bottom, k.rows);
  if (left > right || top > bottom) return;
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  if (lines <= 0 || lines >= height) lines = height;
  const Cell blank{' ', attr};
  // Rows are filled from the side they move towards, so each source row is read before it is
  // overwritten. Scrolling rows 5 to 10 up by 2, row 5 takes 7, row 8 takes 10, and rows 9 and 10
  // are blanked.
  for (int i = 0; i < height; ++i) {
    const int r = up ? top + i : bottom - i;       // row being filled
    const int from = up ? r + lines : r - lines;  // row it takes its cells from
    Cell* dst = &k.cells[Offset(r, left)];
    if (from >= top && from <= bottom) {
      std::copy_n(&k.cells[Offset(from, left)], width, dst);
    } else {
      std::fill_n(dst, width, blank);
    }
  }
  MarkChanged();
}

// ---- Time, sound, keys ----

void Delay(int ms) {
  auto& k = Kit();
  WaitPoint();
  if (SpeakerTakesBell() && k.screen) k.screen->Bell();
  if (k.keys) {
    std::vector<std::uint16_t> got;
    k.keys->Sleep(ms, got);
    Collect(got);
  }
  // Sleep returns early when a break is posted; checking here acts on it at once, not at the next
  // wait point.
  HandleBreak();
}

void Sound(int hz) { SpeakerOn(hz); }
void NoSound() { SpeakerOff(); }

void Idle() {
  auto& k = Kit();
  WaitPoint();
  PumpKeys();
  // Keys already waiting skip the pause, so the caller gets to them without delay.
  if (!k.keyBuffer.empty() || !k.keys) return;
  std::vector<std::uint16_t> got;
  k.keys->Idle(got);
  Collect(got);
}

void ShowScreenNow() {
  auto& k = Kit();
  // Must run before the changed flag is tested and the cell pointer taken: a resize sets the flag
  // and replaces the buffer.
  FollowDisplaySize();
  if (!k.screen || (!k.changed && !k.screen->NeedsRepaint())) return;
  k.changed = false;
  ScreenImage image;
  image.cells = k.cells.data();
  image.rows = k.rows;
  image.cols = k.cols;
  image.blink = k.blink;
  image.mono = k.monoMapping || !k.colour;
  image.cursorRow = k.cursorRow;
  image.cursorCol = k.cursorCol;
  image.cursorVisible = (k.cursorShape & 0x2000) == 0;
  k.screen->Show(image);
}

// Also a wait point, so a loop that only polls for keys still keeps the display current and
// answers breaks.
bool KeyPressed() {
  WaitPoint();
  PumpKeys();
  auto& k = Kit();
  // A reader that has no use for the wheel never sees its notches.
  if (!k.wheelWanted) std::erase_if(k.keyBuffer, IsWheelWord);
  return !k.keyBuffer.empty();
}

bool PeekKeyWord(std::uint16_t& word) {
  if (!KeyPressed()) return false;
  word = Kit().keyBuffer.front();
  return true;
}

bool TakeKeyWord(std::uint16_t& word) {
  if (!KeyPressed()) return false;
  word = Kit().keyBuffer.front();
  Kit().keyBuffer.pop_front();
  return true;
}

// Each pass of Idle lasts a short while at most, so breaks and resizes are still noticed during a
// long wait.
std::uint16_t ReadKeyWord() {
  std::uint16_t word = 0;
  while (!TakeKeyWord(word)) Idle();
  return word;
}

void WantWheel(bool on) { Kit().wheelWanted = on; }

bool WheelWanted() { return Kit().wheelWanted; }

// Clears both places a key may wait: the kit's queue and the source's uncollected input.
void FlushKeyBuffer() {
  auto& k = Kit();
  k.keyBuffer.clear();
  if (k.keys) k.keys->Discard();
}

// ---- Standard text output ----

void WriteText(std::string_view text) {
  // The parser's state lives in the kit, so a sequence may be split over several calls.
  const bool ansi = Kit().ansiOutput;
  for (char c : text) {
    if (ansi) {
      AnsiPut(static_cast<std::uint8_t>(c));
    } else {
      PutChar(static_cast<std::uint8_t>(c));
    }
  }
}

void WriteLine(std::string_view text) {
  WriteText(text);
  // The CR is needed because LF alone keeps the column.
  WriteText("\r\n");
}

void SetAnsiOutput(bool on) {
  auto& k = Kit();
  // Only a change from off to on starts the interpreter afresh; switching on again keeps an
  // unfinished sequence and the saved cursor.
  if (on && !k.ansiOutput) {
    k.ansi = AnsiState{};
    TakeColoursFrom(k.ansi, k.textAttr);
  }
  k.ansiOutput = on;
}

}  // namespace morv
