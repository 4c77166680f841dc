/*
 * Keeps a stack of windows in one global record, where index 0 is the whole screen and the count
 * names the top window. An open stores the cursor of the window below, raises the count, fills the
 * new record, saves the cells about to be covered, and only then draws. A close works out the same
 * area from the record, puts the cells back, lowers the count and returns the text window and
 * cursor to the window beneath. InitWindows comes first, since it fits the root record to the
 * actual screen.
 */
#include "ui/window_stack.h"

#include <algorithm>

namespace morv {

WindowStackRec WindowStack;

namespace {

struct Area {
  int left, top, right, bottom;
};

WindowRec& Top() { return WindowStack.windows[WindowStack.count]; }

std::uint8_t AtLeastOne(int v) { return static_cast<std::uint8_t>(std::clamp(v, 1, 255)); }

// The cells kept under a window: the window and its shadow, for a panel its
// outer box too, clipped to the screen.
Area SaveArea(const WindowRec& w) {
  // Computed from the record at open and again at close, so a change to position, size, shadow or
  // panel mark in between would misplace the restored cells. Column 10 and width 20 with a right
  // shadow give columns 10 to 31.
  int left = w.col;
  int width = w.width;
  int height = w.height;
  int top = w.row;
  if (w.shadow == wcShadowLeft) {
    left = std::max(w.col - 2, 1);
    width = w.width + 2;
    height = w.height + 1;
  } else if (w.shadow == wcShadowRight) {
    width = w.width + 2;
    height = w.height + 1;
  }
  // The record describes the inner box, so this reaches out to the outer one and a row below it.
  // Row 2, column 3, width 70, outer height 22 and a right shadow give columns 1 to 76, rows 1 to
  // 23.
  if (w.frame == wcNoShadow) {  // a panel
    top = std::max(top - 1, 1);
    left = std::max(left - 2, 1);
    width += 4;
    height = w.outerHeight + 1;
  }
  return {left, top, std::min(left + width - 1, ScreenCols()), std::min(top + height - 1, ScreenRows())};
}

// The first steps of every open: the refusal at 30 windows, and the cursor of
// the window below kept in its record.
bool BeginOpen() {
  if (WindowStack.count >= kMaxWindows) {
    WriteText("\a\aToo Many Windows!\r\n");
    ++WindowStack.refused;
    return false;
  }
  // Must come before the count goes up, while Top() is still the window being covered.
  Top().cursorX = static_cast<std::uint8_t>(WhereX());
  Top().cursorY = static_cast<std::uint8_t>(WhereY());
  ++WindowStack.count;
  return true;
}

void SaveUnder() {
  // Needs the new record filled in and nothing of the window drawn yet, or the window's own cells
  // would be saved as the background.
  const Area a = SaveArea(Top());
  SaveRect(a.left, a.top, a.right, a.bottom, true, WindowStack.saved[WindowStack.count]);
}

// Runs GrowBox backwards, down to the edges of its first step: rows 9 and 10 for row 5 and height
// 10. That smallest box stays until CloseWindow restores the cells.
void Shrink(const WindowRec& w, const Area& area, std::uint8_t frame) {
  const int row = w.row, col = w.col, height = w.height, width = w.width;
  int topT = row + height / 2;
  if (topT > row) --topT;
  int botT = row + height - height / 2;
  if (botT < row + height) ++botT;
  const int step = std::min(width / height + 1, 4);
  int leftT = col + width / 2;
  if (leftT > col) leftT -= step;
  if (leftT < col) leftT = col;
  int rightT = col + width - width / 2;
  if (rightT < col + width) rightT += step;
  if (rightT > col + width) rightT = col + width;
  int top = row, bottom = row + height, left = col, right = col + width;
  CellBuffer& saved = WindowStack.saved[WindowStack.count];
  for (;;) {
    if (top < topT) ++top;
    if (bottom > botT) --bottom;
    if (left < leftT) {
      left += step;
      if (left > leftT) left = leftT;
    }
    if (right > rightT) {
      right -= step;
      if (right < rightT) right = rightT;
    }
    // A smaller box uncovers cells, so the whole background goes back before it is drawn. The
    // buffer is kept, as later steps and the final restore in CloseWindow read it again.
    RestoreRect(area.left, area.top, area.right, area.bottom, false, saved);
    DrawBox(top, left, bottom - top, right - left, w.fillAttr, w.frameAttr, frame);
    Delay(AnimationStepMs());
    if (top == topT && bottom == botT && left == leftT && right == rightT) break;
  }
}

}  // namespace

void InitWindows(std::uint8_t attr, bool clear) {
  ReReadScreenState();
  const int adapter = VideoAdapter();
  if (adapter == 2) {
    SetRetraceWait(true);
    SetBiosScroll(false);
  }
  if (adapter == 1 || adapter == 3 || adapter == 5 || adapter == 7) SetMonoMapping(true);
  // Drops the kept cells without drawing them, so windows still open stay visible unless clear is
  // set.
  for (auto& b : WindowStack.saved) b.Release();
  WindowStack.count = 0;
  WindowStack.refused = 0;
  SetTextWindow(1, 1, ScreenCols(), ScreenRows());
  if (clear) {
    SetTextAttr(attr);
    ClearScreen();
  }
  WindowRec root;
  root.row = 1;
  root.col = 1;
  root.height = static_cast<std::uint8_t>(ScreenRows());
  root.outerHeight = 0;
  root.width = static_cast<std::uint8_t>(ScreenCols());
  root.fillAttr = root.frameAttr = TextAttr();
  root.frame = 0;
  root.shadow = wcNoShadow;
  root.effect = wcPlain;
  root.cursorX = static_cast<std::uint8_t>(CursorCol());
  root.cursorY = static_cast<std::uint8_t>(CursorRow());
  WindowStack.windows[0] = root;
}

void FitRootWindow() {
  WindowRec& root = WindowStack.windows[0];
  root.height = static_cast<std::uint8_t>(ScreenRows());
  root.width = static_cast<std::uint8_t>(ScreenCols());
  // With a window open, the text window belongs to that window; the root's new size then takes
  // effect when the stack returns to it.
  if (WindowStack.count == 0) SetInnerWindow(root);
}

void SetInnerWindow(const WindowRec& rec) {
  const int inset = rec.frame == 0 ? 0 : 1;
  SetTextWindow(rec.col + inset, rec.row + inset, rec.col + rec.width - 1 - inset, rec.row + rec.height - 1 - inset);
}

void OpenWindow(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
                std::uint8_t frame, std::uint8_t shadow, std::uint8_t effect) {
  if (!BeginOpen()) return;
  // Frame 11 in a record marks a panel; style 11 is the single line of style
  // 3, so a plain window asking for it gets 3 and keeps a plain save area.
  if (frame == wcNoShadow) frame = 3;
  WindowRec& w = Top();
  w = WindowRec{AtLeastOne(row), AtLeastOne(col),   AtLeastOne(height), static_cast<std::uint8_t>(height),
                AtLeastOne(width), fillAttr,        frameAttr,          frame,
                shadow,            effect,          1,                  1};
  std::uint16_t shape = 0;
  HideCursorSaving(shape);
  SaveUnder();
  if (effect == wcExplode) {
    GrowBox(w.row, w.col, w.height, w.width, fillAttr, frameAttr, frame);
  } else {
    DrawBox(w.row, w.col, w.height, w.width, fillAttr, frameAttr, frame);
  }
  DrawShadow(w.row, w.col, w.height, w.width, kShadowAttr, shadow);
  SetInnerWindow(w);
  GotoAbs(1, 1);
  SetCursorShape(shape);
}

void OpenPanel(std::int16_t row, std::int16_t col, std::int16_t height, std::int16_t width,
               std::int16_t outerHeight, std::uint8_t attr, std::uint8_t shadow, std::uint8_t effect) {
  if (!BeginOpen()) return;
  const int rows = ScreenRows();
  int r = std::max<int>(row, 2);
  int c = std::max<int>(col, 3);
  int h = std::min<int>(height, rows - 2);
  int wd = std::min<int>(width, ScreenCols() - 4);
  int outer = outerHeight;
  if (outer <= h) outer = h + 2;
  while (outer + r - 2 > rows) --outer;
  // An outer box cut to the inner height or less shrinks the inner one too. On 25 rows, row 10,
  // height 20 and outer height 22 end as outer 17 and h 15: inner rows 10 to 24, outer rows 9 to
  // 25.
  if (outer <= h) h = outer - 2;
  WindowRec& w = Top();
  w = WindowRec{AtLeastOne(r), AtLeastOne(c), AtLeastOne(h), static_cast<std::uint8_t>(std::clamp(outer, 0, 255)),
                AtLeastOne(wd), attr, attr, wcNoShadow, shadow, effect, 1, 1};
  SaveUnder();
  std::uint16_t shape = 0;
  HideCursorSaving(shape);
  // The outer box comes first, because its fill would wipe out the inner one.
  DrawBevelBox(w.row - 1, w.col - 2, w.outerHeight, w.width + 4, attr, 3, effect, wcLeft);
  DrawBevelBox(w.row, w.col, w.height, w.width, attr, 3, wcPlain, wcRight);
  DrawShadow(w.row - 1, w.col - 2, w.outerHeight, w.width + 4, kShadowAttr, shadow);
  SetInnerWindow(w);
  GotoAbs(1, 1);
  SetCursorShape(shape);
}

void OpenBevelWindow(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
                     std::uint8_t frame, std::uint8_t shadow, std::uint8_t effect, std::uint8_t bevel) {
  if (frame < 2 || frame > 4) frame = 3;
  const std::uint8_t before = WindowStack.count;
  // Opened without a frame, so only a plain fill is drawn; the frame enters the record afterwards,
  // and the interior is then set again one cell further in.
  OpenWindow(row, col, height, width, fillAttr, frameAttr, 0, shadow, effect);
  if (WindowStack.count == before) return;  // refused: nothing to draw on
  WindowRec& w = Top();
  DrawBevelBox(w.row, w.col, w.height, w.width, fillAttr, frame, wcPlain, bevel);
  w.frame = frame;
  SetInnerWindow(w);
}

void CloseWindow() {
  // Closes match opens in reverse, so refused ones are paid off first: with 30 open and 2 refused,
  // two closes only lower this counter and the third removes window 30.
  if (WindowStack.refused > 0) {
    --WindowStack.refused;
    return;
  }
  if (WindowStack.count == 0) return;
  std::uint16_t shape = 0;
  HideCursorSaving(shape);
  const WindowRec w = Top();
  const Area area = SaveArea(w);
  const std::uint8_t frame = (w.frame == 11 || w.frame == 12) ? 3 : w.frame;
  if (w.effect == wcExplode) Shrink(w, area, frame);
  RestoreRect(area.left, area.top, area.right, area.bottom, true, WindowStack.saved[WindowStack.count]);
  --WindowStack.count;
  // The text window has to be set before GotoXY, whose coordinates count from its top left cell.
  SetInnerWindow(Top());
  GotoXY(Top().cursorX, Top().cursorY);
  SetCursorShape(shape);
}

void CloseWindowQuick() {
  // Skipped while refusals are pending, since that close removes no window and the top one must
  // keep its effect.
  if (WindowStack.refused == 0 && WindowStack.count > 0) Top().effect = wcPlain;
  CloseWindow();
}

void CloseAllWindows() {
  while (WindowStack.count > 0 || WindowStack.refused > 0) CloseWindow();
}

void CloseAllWindowsQuick() {
  while (WindowStack.count > 0 || WindowStack.refused > 0) CloseWindowQuick();
}

void ClearWindow() {
  if (WindowStack.count == 0) return;
  const WindowRec& w = Top();
  const int inset = w.frame == 0 ? 0 : 1;
  const int top = w.row + inset, left = w.col + inset;
  FillRect(top, left, w.row + w.height - 1 - inset, w.col + w.width - 1 - inset, w.fillAttr, ' ');
  GotoAbs(top, left);
}

void WriteTitle(std::uint8_t edge, std::uint8_t align, std::uint8_t attr, std::string_view text) {
  WriteTitleShifted(edge, align, 0, attr, text);
}

void WriteTitleShifted(std::uint8_t edge, std::uint8_t align, int shift, std::uint8_t attr, std::string_view text) {
  const WindowRec& w = TopWindow();
  int line = edge == wcBottom ? w.row + w.height - 1 : w.row;
  if (shift == 1) --line;
  if (shift == 2) ++line;
  // Keeps a left-aligned title off the corner and one border cell. For column 10, width 20 and 5
  // characters in a frame, left starts at 12, right at 22 and centred at 18.
  const int inset = w.frame != 0 ? 2 : 0;
  const int len = static_cast<int>(text.size());
  int start;
  if (align == wcLeft) {
    start = w.col + inset;
  } else if (align == wcRight) {
    start = w.col + w.width - len - inset - 1;
  } else {
    start = w.col + 1 + (w.width - len - 1) / 2;
  }
  WriteAt(line, start, attr, text);
}

void MessageBox(int row, int col, std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr,
                std::string_view text) {
  const std::uint8_t before = WindowStack.count;
  const int len = static_cast<int>(text.size());
  // Four more columns than the text: a border and a blank on each side, hence the text at col + 2.
  OpenBevelWindow(row, col, 3, len + 4, fillAttr, frameAttr, 3, wcShadowRight, wcExplode, wcRight);
  if (WindowStack.count == before) return;
  AnimatedWrite(row + 1, col + 2, textAttr, 10, 0, text);
  // Writes the finished text again to add the blink bit when blinking is on.
  WriteAt(row + 1, col + 2, static_cast<std::uint8_t>(textAttr | (BlinkOn() ? 0x80 : 0)), text);
}

void CenteredMessageBox(std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr, std::string_view text) {
  const int len = static_cast<int>(text.size());
  MessageBox(ScreenRows() / 2 - 2, (ScreenCols() - len + 1) / 2, fillAttr, frameAttr, textAttr, text);
}

void CenteredTextBox(std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr,
                     std::span<const std::string_view> lines) {
  // On 80 columns the longest line is 72, the box then 76 wide from column 2, and the shadow ends
  // at column 79.
  const int most = ScreenCols() - 8;
  int width = 0;
  for (const std::string_view line : lines) width = std::max(width, std::min(static_cast<int>(line.size()), most));
  const int height = static_cast<int>(lines.size()) + 2;
  const int row = std::max(1, (ScreenRows() - height) / 2);
  const int col = std::max(1, (ScreenCols() - width - 4 + 1) / 2);
  const std::uint8_t before = WindowStack.count;
  OpenBevelWindow(row, col, height, width + 4, fillAttr, frameAttr, 3, wcShadowRight, wcExplode, wcRight);
  if (WindowStack.count == before) return;
  for (std::size_t i = 0; i < lines.size(); ++i)
    WriteAt(row + 1 + static_cast<int>(i), col + 2, textAttr, lines[i].substr(0, static_cast<std::size_t>(width)));
}

}  // namespace morv
