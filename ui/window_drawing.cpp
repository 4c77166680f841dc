/*
 * Draws boxes out of positioned string writes and attribute changes, in absolute rows and columns.
 * A box with a style loads that style into the shared frame characters, draws the border with
 * them, then fills the inside. The bevel lights edges by recolouring border cells, so it must
 * follow the box. The opening animation draws growing boxes one over the other, while shadows only
 * recolour cells beside and below a box.
 */
#include "ui/window_drawing.h"

#include <algorithm>
#include <string>

#include "ui/screen_services.h"

namespace morv {
namespace {

// Shared state: a framed DrawBox replaces it and leaves it replaced, so a direct DrawFrame uses
// the last style loaded.
FrameChars gFrame = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3};

void RecolourClipped(int row, int fromCol, int toCol, std::uint8_t attr) {
  if (row < 1 || row > ScreenRows()) return;
  fromCol = std::max(fromCol, 1);
  toCol = std::min(toCol, ScreenCols());
  if (fromCol > toCol) return;
  ChangeAttribute(toCol - fromCol + 1, row, fromCol, attr);
}

// FillRect without moving the cursor.
void Fill(int top, int left, int bottom, int right, std::uint8_t attr, std::uint8_t ch) {
  // Only the right edge is cut, because WriteAt would carry a longer line on into the next row.
  right = std::min(right, ScreenCols());
  if (right < left) return;
  const std::string line(static_cast<std::size_t>(right - left + 1), static_cast<char>(ch));
  for (int r = top; r <= bottom; ++r) WriteAt(r, left, attr, line);
}

}  // namespace

const std::array<FrameChars, 13> FrameStyles = {{
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // 0: unused
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
    {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
    {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
    {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {0xC9, 0xC8, 0xBB, 0xBC, 0xCC, 0xCD, 0xB7, 0xBA},
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
    {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
    {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
}};

int AnimationStepMs() { return VideoAdapter() == 2 ? 20 : 10; }

void FillRect(int top, int left, int bottom, int right, std::uint8_t attr, std::uint8_t ch) {
  Fill(top, left, bottom, right, attr, ch);
  GotoAbs(1, 1);
}

void SetFrameChars(std::uint8_t leftSide, std::uint8_t rightSide, std::uint8_t topLine, std::uint8_t bottomLine,
                   std::uint8_t lowerRight, std::uint8_t upperRight, std::uint8_t lowerLeft,
                   std::uint8_t upperLeft) {
  gFrame = FrameChars{upperLeft, lowerLeft, upperRight, lowerRight, topLine, bottomLine, leftSide, rightSide};
}

void DrawFrame(int x1, int y1, int x2, int y2, std::uint8_t frameAttr, std::uint8_t titleAttr,
               std::string_view title) {
  const int w = x2 - x1 + 1;
  const int inner = x2 > x1 ? w - 2 : 0;
  const FrameChars& f = gFrame;
  const auto ch = [](std::uint8_t c) { return static_cast<char>(c); };
  std::string top(1, ch(f.upperLeft));
  top.append(static_cast<std::size_t>(inner), ch(f.top));
  top += ch(f.upperRight);
  WriteAt(y1, x1, frameAttr, top);
  const std::string left(1, ch(f.left)), right(1, ch(f.right));
  for (int r = y1 + 1; r <= y2 - 1; ++r) {
    WriteAt(r, x1, frameAttr, left);
    WriteAt(r, x2, frameAttr, right);
  }
  std::string bottom(1, ch(f.lowerLeft));
  bottom.append(static_cast<std::size_t>(inner), ch(f.bottom));
  bottom += ch(f.lowerRight);
  WriteAt(y2, x1, frameAttr, bottom);
  if (!title.empty()) {
    const std::string_view cut = title.substr(0, static_cast<std::size_t>(inner));
    // An odd leftover puts the extra cell on the right: w = 20 with a 5-character title starts 7
    // cells in and leaves 8 after it.
    WriteAt(y1, x1 + (w - static_cast<int>(cut.size())) / 2, titleAttr, cut);
  }
}

void DrawBox(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
             std::uint8_t frame) {
  if (height < 2 || width < 2) return;
  if (frame != 0) {
    // A style past the table's end falls back to 3.
    const FrameChars& s = FrameStyles[frame < FrameStyles.size() ? frame : 3];
    SetFrameChars(s.left, s.right, s.top, s.bottom, s.lowerRight, s.upperRight, s.lowerLeft, s.upperLeft);
    DrawFrame(col, row, col + width - 1, row + height - 1, frameAttr, frameAttr, "");
    Fill(row + 1, col + 1, row + height - 2, col + width - 2, fillAttr, ' ');
  } else {
    Fill(row, col, row + height - 1, col + width - 1, fillAttr, ' ');
  }
}

void DrawBevelBox(int row, int col, int height, int width, std::uint8_t attr, std::uint8_t frame,
                  std::uint8_t effect, std::uint8_t bevel) {
  // With attr 17h these come out as 10h and 1Fh, both on the box's own background. On black the
  // dark one would be 0, which MixAttr turns into 07h.
  const std::uint8_t dark = MixAttr(0, attr, 0);
  const std::uint8_t lit = MixAttr(15, attr, 0);
  if (effect != wcPlain) {
    GrowBox(row, col, height, width, attr, dark, frame);
  } else {
    DrawBox(row, col, height, width, attr, dark, frame);
  }
  if (bevel == wcLeft) {
    // The run stops one cell short, so the upper right corner stays dark; the sunken case spares
    // the lower left corner.
    ChangeAttribute(width - 1, row, col, lit);
    for (int r = row; r <= row + height - 1; ++r) ChangeAttribute(1, r, col, lit);
  } else if (bevel == wcRight) {
    ChangeAttribute(width - 1, row + height - 1, col + 1, lit);
    for (int r = row; r <= row + height - 1; ++r) ChangeAttribute(1, r, col + width - 1, lit);
  }
}

void DrawShadow(int row, int col, int height, int width, std::uint8_t shadowAttr, std::uint8_t kind) {
  // One row below the shadow's own row: a box at row 5 of height 3 has its shadow on row 8 and is
  // probed on row 9.
  const int probeRow = row + height + 1;
  if (probeRow >= 1 && probeRow <= ScreenRows() && col >= 1 && col <= ScreenCols() &&
      ReadAttr(probeRow, col) == shadowAttr) {
    // A shadow on cells of its own colour would not show.
    shadowAttr = shadowAttr > 7 ? 0x07 : 0x08;
  }
  if (kind == wcShadowRight) {
    // The second shadow column needs room: on 80 columns, col + width of 78 shadows columns 78 and
    // 79, while 79 shadows column 79 alone.
    const int extra = col + width < ScreenCols() - 1 ? 1 : 0;
    for (int r = row + 1; r <= row + height - 1; ++r) RecolourClipped(r, col + width, col + width + extra, shadowAttr);
    RecolourClipped(row + height, col + 2, col + width + extra, shadowAttr);
  } else if (kind == wcShadowLeft) {
    const int extra = col > 3 ? 2 : 1;
    for (int r = row + 1; r <= row + height - 1; ++r) RecolourClipped(r, col - extra, col - 1, shadowAttr);
    RecolourClipped(row + height, col - extra, col + width - 2, shadowAttr);
  }
}

void GrowBox(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
             std::uint8_t frame) {
  if (height < 1 || width < 1) return;
  // bottom and right are one past the last cell, so bottom - top is the height. Row 5 and height
  // 10 start with both edges at row 10 and first draw rows 9 and 10.
  int top = row + height / 2;
  int bottom = row + height - height / 2;
  int left = col + width / 2;
  int right = col + width - width / 2;
  // Wide boxes move their sides by more columns: 20 by 10 gives 3 a step, 60 by 10 gives 7, cut to
  // 4.
  const int step = std::min(width / height + 1, 4);
  for (;;) {
    if (top > row) --top;
    if (bottom < row + height) ++bottom;
    if (left > col) {
      left -= step;
      if (left < col) left = col;
    }
    if (right < col + width) {
      right += step;
      if (right > col + width) right = col + width;
    }
    DrawBox(top, left, bottom - top, right - left, fillAttr, frameAttr, frame);
    Delay(AnimationStepMs());
    // Tested after drawing, so the last box has the full size; the clamps above let the edges land
    // exactly on their targets.
    if (top == row && bottom == row + height && left == col && right == col + width) break;
  }
}

}  // namespace morv
