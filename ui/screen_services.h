// Screen services: strings at absolute positions, attributes, the cursor,
// and keeping and giving back the screen, a rectangle or a row.
//
// Rows and columns are absolute, counted from 1. Every string write goes on
// into the next row past a row's end and stops at the last cell of the
// screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/screen/screen_kit.h"
#include "platform/short_string.h"

namespace morv {

// ---- String writes ----

void WriteAt(int row, int col, std::uint8_t attr, std::string_view text);
// The "~" markup: the text without its tildes, each "~" switching between
// attr and hiAttr (attr first). Note the order: the highlight comes first.
void WriteHi(int row, int col, std::uint8_t hiAttr, std::uint8_t attr, std::string_view text);
// Text in a0; 01h and 02h take no cell and switch to a1 / a2 and back.
void FlexWriteAt(int row, int col, std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::string_view text);
// Mode 0 unfolds Text from its middle outward, ending written at col; mode 1
// folds it away to blanks. delayMs between steps; other modes do nothing.
void AnimatedWrite(int row, int col, std::uint8_t attr, int delayMs, int mode, std::string_view text);
// Text centred in len spaces; Text itself when it is len characters or more.
Str255 CenterPad(std::string_view text, int len);

// ---- Attributes ----

// (back * 16 + fore) and 7Fh.
std::uint8_t MakeAttr(std::uint8_t fore, std::uint8_t back);
// Mode 0: colour as foreground over base's background and blink; mode 1:
// colour as background under base's foreground, blink kept; other modes:
// base. A result of 0 becomes 07h.
std::uint8_t MixAttr(std::uint8_t colour, std::uint8_t base, int mode);
std::uint8_t ReadAttr(int row, int col);
// The halves exchanged, then bit 7 cleared.
std::uint8_t SwapNibbles(std::uint8_t attr);
// Wanted, unless its background is base's; then a readable attribute for
// base's background.
std::uint8_t ContrastAttr(std::uint8_t base, std::uint8_t wanted);

// ---- Cursor ----

void GotoAbs(int row, int col);
// Start scan line in the high byte; 0607h in video mode 7 reads as 0C0Dh.
std::uint16_t GetCursorShape();
void SetCursorShape(std::uint16_t shape);
void HideCursorSaving(std::uint16_t& shape);
void NormalCursor();
void HiddenCursor();

inline constexpr std::uint16_t kHiddenCursorShape = 0x2000;

// ---- Keeping and giving back ----

// Cells kept by the caller. An empty buffer (no cells) holds nothing.
struct CellBuffer {
  std::unique_ptr<Cell[]> cells;
  std::size_t size = 0;
  bool Empty() const { return cells == nullptr; }
  void Release() {
    cells.reset();
    size = 0;
  }
};

// A whole-screen snapshot; owns its cells until RestoreScreen gives them back.
struct ScreenSave {
  CellBuffer buffer;
  int cols = kScreenCols, rows = 25;  // the screen's size when it was kept
  std::uint8_t cursorCol = 1, cursorRow = 1;
  std::uint8_t textAttr = 0x07;
  std::uint8_t shapeStart = 6, shapeEnd = 7;
};

// When the cells cannot be had: a low tone, " Out Of Memory !! " on the
// bottom row, five seconds, and nothing saved.
void SaveScreen(ScreenSave& save);
// Gives back cells, cursor and text attribute and empties `save`; with
// nothing saved it only empties it. A screen resized since gets the cells
// that fit, each in its row and column.
void RestoreScreen(ScreenSave& save);

// x are columns, y rows, inclusive. With allocate the buffer is made anew,
// else the caller's buffer is used (as far as it reaches).
void SaveRect(int x1, int y1, int x2, int y2, bool allocate, CellBuffer& buffer);
// With release the buffer is emptied afterwards.
void RestoreRect(int x1, int y1, int x2, int y2, bool release, CellBuffer& buffer);

using RowBuffer = std::array<Cell, kMaxScreenCols>;
void SaveRow(int row, RowBuffer& buffer);
void RestoreRow(int row, const RowBuffer& buffer);

// Where the cells of saves come from; nullptr means no memory. For tests of
// the out-of-memory path; nullptr argument puts the normal one back.
using CellAllocator = Cell* (*)(std::size_t count);
void SetCellAllocator(CellAllocator allocator);

// ---- Screen facts ----

int HalfRows();
int HalfCols();
// 0 none, 1 MDA, 2 CGA, 3/4 EGA mono/colour, 5/6 VGA mono/colour, 7/8 MCGA.
int VideoAdapter();

}  // namespace morv
