/*
 * Writes text in one or several attributes, computes attributes, sets cursor shapes, and copies
 * screen cells to buffers and back. Saves that need memory go through Allocate, which uses the
 * installed allocator and reports a failure on the screen. A failed save leaves its buffer empty,
 * and the restores take an empty buffer as nothing to put back.
 */
#include "ui/screen_services.h"

#include <algorithm>
#include <new>
#include <string>

namespace morv {
namespace {

Cell* NormalAllocator(std::size_t count) { return new (std::nothrow) Cell[count]; }

CellAllocator gAllocator = NormalAllocator;

// The failure report of a save: a low tone, the message on the bottom row,
// and five seconds for the user to read it.
void ReportNoMemory() {
  Sound(220);
  Delay(200);
  NoSound();
  WriteAt(ScreenRows(), 1, TextAttr(), " Out Of Memory !! ");
  Delay(5000);
}

bool Allocate(CellBuffer& buffer, std::size_t count) {
  // The old cells go first, so a failed request cannot leave outdated contents to be restored.
  buffer.Release();
  Cell* cells = gAllocator(count);
  if (cells == nullptr) {
    ReportNoMemory();
    return false;
  }
  buffer.cells.reset(cells);
  buffer.size = count;
  return true;
}

}  // namespace

void WriteAt(int row, int col, std::uint8_t attr, std::string_view text) { WriteString(row, col, attr, text); }

void WriteHi(int row, int col, std::uint8_t hiAttr, std::uint8_t attr, std::string_view text) {
  // Counts the cells written so far; the tildes take none.
  int at = 0;
  bool high = false;
  std::size_t start = 0;
  // Each piece between tildes is one string write, in the attribute of the moment.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '~') continue;
    const std::string_view piece = text.substr(start, i - start);
    WriteString(row, col + at, high ? hiAttr : attr, piece);
    at += static_cast<int>(piece.size());
    high = !high;
    start = i + 1;
  }
}

void FlexWriteAt(int row, int col, std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::string_view text) {
  // The fourth attribute is not defined by this write; 03h falls back on a0.
  WriteWithSwitches(row, col, {a0, a1, a2, a0}, text);
}

void AnimatedWrite(int row, int col, std::uint8_t attr, int delayMs, int mode, std::string_view text) {
  const std::size_t len = text.size();
  if (mode == 0) {
    // The first half and the last half of the text grow towards the middle.
    const int centre = col + static_cast<int>(len / 2);
    std::string shown;
    do {
      if (shown.size() < len) {
        // The text gains one character per pass, with the odd one going to the last half: "ABCDE"
        // appears as E, AE, ADE, ABDE, ABCDE.
        const std::size_t h = (shown.size() + 1) / 2;
        const std::size_t t = shown.size() + 1 - h;
        shown = std::string(text.substr(0, h)) + std::string(text.substr(len - t));
      }
      WriteAt(row, centre - static_cast<int>(shown.size() / 2), attr, shown);
      Delay(delayMs);
    } while (shown != text);
  } else if (mode == 1) {
    std::string shown(text);
    while (shown.size() > 1) {
      // Takes out the character left of the middle: "ABCD" shrinks to ACD, CD, D. Padding back to
      // the full length wipes what the longer text left behind.
      shown.erase(shown.size() / 2 - 1, 1);
      WriteAt(row, col, attr, CenterPad(shown, static_cast<int>(len)));
      Delay(delayMs);
    }
    WriteAt(row, col, attr, CenterPad("  ", static_cast<int>(len)));
  }
}

Str255 CenterPad(std::string_view text, int len) {
  const int length = static_cast<int>(text.size());
  if (length >= len) return Str255(text);
  Str255 padded;
  padded.resize(static_cast<std::size_t>(std::clamp(len, 0, 255)), ' ');
  // An odd spare blank goes to the right: "abc" in 8 cells has 2 blanks before it and 3 after.
  const int from = (len - length) / 2;
  for (int i = 0; i < length && from + i < static_cast<int>(padded.size()); ++i) padded[from + i] = text[i];
  return padded;
}

std::uint8_t MakeAttr(std::uint8_t fore, std::uint8_t back) {
  // Bit 7 is cleared, so a background above 7 loses its high bit: fore 15 on back 9 gives 1Fh.
  return static_cast<std::uint8_t>((back * 16 + fore) & 0x7F);
}

// Mode 0 replaces the foreground of base: 15 with 17h gives 1Fh. Mode 1 replaces the background
// but keeps bit 7 of base: 4 with 97h gives C7h. Any other mode returns base as it is.
std::uint8_t MixAttr(std::uint8_t colour, std::uint8_t base, int mode) {
  int result;
  if (mode == 0) {
    result = (colour + (base & 0xF0)) & 0xFF;
  } else if (mode == 1) {
    result = ((colour * 16 + (base & 0x0F)) & 0xFF) | (base & 0x80);
  } else {
    return base;
  }
  // Black on black would be unreadable, so 0 becomes 07h.
  return result == 0 ? 0x07 : static_cast<std::uint8_t>(result);
}

std::uint8_t ReadAttr(int row, int col) { return ReadCell(row, col).attr; }

std::uint8_t SwapNibbles(std::uint8_t attr) {
  return static_cast<std::uint8_t>(((attr << 4) | (attr >> 4)) & 0x7F);
}

std::uint8_t ContrastAttr(std::uint8_t base, std::uint8_t wanted) {
  // A wanted attribute on another background already stands out. On the same one a fixed partner
  // of base is used: base 17h with wanted 1Eh gives 70h.
  if ((wanted & 0xF0) != (base & 0xF0)) return wanted;
  switch (base >> 4) {
    case 0: case 1: case 2: case 4: return 0x70;
    case 3: return 0x2F;
    case 5: case 7: return 0x3F;
    case 6: return 0x7E;
    case 8: case 9: case 10: case 12: case 14: return 0xF0;
    case 11: return 0xAF;
    case 13: return 0xC0;
    default: return 0x8F;  // 15
  }
}

void GotoAbs(int row, int col) { SetCursorPosition(row, col); }

std::uint16_t GetCursorShape() {
  const std::uint16_t shape = HardwareCursorShape();
  // In the mono mode 0607h is answered as 0C0Dh, so a shape kept by a caller and set again later
  // is the mono one.
  if (shape == 0x0607 && VideoMode() == kModeMono) return 0x0C0D;
  return shape;
}

void SetCursorShape(std::uint16_t shape) { SetHardwareCursorShape(shape); }

void HideCursorSaving(std::uint16_t& shape) {
  shape = GetCursorShape();
  HiddenCursor();
}

void NormalCursor() {
  // The 8-line font is tested before the mode, because its cells have no lines beyond 7.
  if (Font8Loaded()) {
    SetCursorShape(0x0507);
  } else if (VideoMode() == kModeMono) {
    SetCursorShape(0x0B0C);
  } else {
    SetCursorShape(0x0607);
  }
}

void HiddenCursor() { SetCursorShape(kHiddenCursorShape); }

void SaveScreen(ScreenSave& save) {
  const std::size_t count = static_cast<std::size_t>(ScreenRows()) * ScreenCols();
  // On failure the other fields keep their old values; the empty buffer stops RestoreScreen from
  // using them.
  if (!Allocate(save.buffer, count)) return;
  save.cols = ScreenCols();
  save.rows = ScreenRows();
  save.cursorCol = static_cast<std::uint8_t>(CursorCol());
  save.cursorRow = static_cast<std::uint8_t>(CursorRow());
  const std::uint16_t shape = GetCursorShape();
  save.shapeStart = static_cast<std::uint8_t>(shape >> 8);
  save.shapeEnd = static_cast<std::uint8_t>(shape & 0xFF);
  MoveFromScreen(1, 1, save.buffer.cells.get(), static_cast<int>(count));
  save.textAttr = TextAttr();
}

void RestoreScreen(ScreenSave& save) {
  if (!save.buffer.Empty()) {
    // With the same row length the cells form one run, cut to the smaller screen if the number of
    // rows has changed.
    if (save.cols == ScreenCols()) {
      const std::size_t count = std::min(save.buffer.size, static_cast<std::size_t>(ScreenRows()) * ScreenCols());
      MoveToScreen(save.buffer.cells.get(), 1, 1, static_cast<int>(count));
    } else {
      // With another row length the cells must go row by row, or they would shift sideways. A save
      // of 80 columns shown on 40 gives the left half of each row.
      const int width = std::min(save.cols, ScreenCols());
      for (int r = 0; r < std::min(save.rows, ScreenRows()); ++r)
        MoveToScreen(save.buffer.cells.get() + static_cast<std::size_t>(r) * save.cols, r + 1, 1, width);
    }
    save.buffer.Release();
    GotoAbs(save.cursorRow, save.cursorCol);
    SetCursorShape(static_cast<std::uint16_t>(save.shapeStart << 8 | save.shapeEnd));
    SetTextAttr(save.textAttr);
  }
  save.buffer.Release();
}

void SaveRect(int x1, int y1, int x2, int y2, bool allocate, CellBuffer& buffer) {
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  if (width <= 0 || height <= 0) return;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (allocate && !Allocate(buffer, count)) return;
  // With allocate false the caller's buffer is used again, and an empty one means there is nowhere
  // to save to.
  if (buffer.Empty()) return;
  for (int r = 0; r < height; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * width;
    // Stops before a row that would run past the end of a buffer made for a smaller box.
    if (at + width > buffer.size) break;
    MoveFromScreen(y1 + r, x1, buffer.cells.get() + at, width);
  }
}

void RestoreRect(int x1, int y1, int x2, int y2, bool release, CellBuffer& buffer) {
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  if (!buffer.Empty() && width > 0 && height > 0) {
    for (int r = 0; r < height; ++r) {
      const std::size_t at = static_cast<std::size_t>(r) * width;
      if (at + width > buffer.size) break;
      MoveToScreen(buffer.cells.get() + at, y1 + r, x1, width);
    }
  }
  // Released even when nothing was copied, so the caller need not check.
  if (release) buffer.Release();
}

void SaveRow(int row, RowBuffer& buffer) {
  if (row < 1 || row > ScreenRows()) return;
  MoveFromScreen(row, 1, buffer.data(), ScreenCols());
}

void RestoreRow(int row, const RowBuffer& buffer) {
  if (row < 1 || row > ScreenRows()) return;
  MoveToScreen(buffer.data(), row, 1, ScreenCols());
}

// A null allocator brings back the normal one.
void SetCellAllocator(CellAllocator allocator) { gAllocator = allocator ? allocator : NormalAllocator; }

int HalfRows() { return ScreenRows() / 2; }
int HalfCols() { return ScreenCols() / 2; }

int VideoAdapter() {
  // The video BIOS's display combination; the kit always answers it.
  switch (DisplayCombination()) {
    case 0x00: return 0;
    case 0x01: return 1;
    case 0x02: return 2;
    case 0x04: return 4;
    case 0x05: return 3;
    case 0x07: return 5;
    case 0x08: return 6;
    case 0x0B: return 7;
    case 0x0A: case 0x0C: return 8;
    default: return 2;
  }
}

}  // namespace morv
