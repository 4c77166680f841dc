// Frames, boxes, bevels, shadows and the growing box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "headless_screen_fixture.h"
#include "ui/window_drawing.h"

namespace morv {
namespace {

using WindowDrawingTest = testing::HeadlessScreenTest;

TEST_F(WindowDrawingTest, FillRectStopsAtTheRightEdgeAndHomesTheCursor) {
  GotoAbs(10, 10);
  FillRect(24, 78, 25, 90, 0x1F, 0xB1);
  EXPECT_EQ(Text(24, 78, 3), "\xB1\xB1\xB1");
  EXPECT_EQ(Text(25, 1, 1), " ");  // nothing ran over into the next row
  EXPECT_EQ(Text(24, 77, 1), " ");
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorCol(), 1);
}

TEST_F(WindowDrawingTest, FrameWithItsTitle) {
  const FrameChars& s = FrameStyles[4];
  SetFrameChars(s.left, s.right, s.top, s.bottom, s.lowerRight, s.upperRight, s.lowerLeft, s.upperLeft);
  DrawFrame(10, 5, 19, 8, 0x1F, 0x1E, " Title too long ");
  EXPECT_EQ(Text(5, 10, 10), "\xC9 Title t\xBB");  // cut to the 8 cells inside
  EXPECT_EQ(Attr(5, 11), 0x1E);
  EXPECT_EQ(Text(6, 10, 10), "\xBA        \xBA");
  EXPECT_EQ(Text(8, 10, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  DrawFrame(10, 5, 19, 8, 0x1F, 0x1E, "ab");
  EXPECT_EQ(Text(5, 10, 10), "\xC9\xCD\xCD\xCD" "ab\xCD\xCD\xCD\xBB");  // 10 + (10 - 2) div 2
}

TEST_F(WindowDrawingTest, BoxesOfEveryStyle) {
  for (int style = 1; style <= 12; ++style) {
    DrawBox(2, 2, 4, 6, 0x17, 0x1F, static_cast<std::uint8_t>(style));
    const FrameChars& f = FrameStyles[style];
    EXPECT_EQ(ReadCell(2, 2).ch, f.upperLeft) << style;
    EXPECT_EQ(ReadCell(5, 2).ch, f.lowerLeft) << style;
    EXPECT_EQ(ReadCell(2, 7).ch, f.upperRight) << style;
    EXPECT_EQ(ReadCell(5, 7).ch, f.lowerRight) << style;
    EXPECT_EQ(ReadCell(2, 4).ch, f.top) << style;
    EXPECT_EQ(ReadCell(5, 4).ch, f.bottom) << style;
    EXPECT_EQ(ReadCell(3, 2).ch, f.left) << style;
    EXPECT_EQ(ReadCell(3, 7).ch, f.right) << style;
    EXPECT_EQ(Text(3, 3, 4), "    ");
    EXPECT_EQ(Attr(3, 3), 0x17);
    EXPECT_EQ(Attr(2, 2), 0x1F);
  }
  EXPECT_EQ(FrameStyles[7].top, 0xCC);
  DrawBox(10, 10, 3, 5, 0x20, 0x2F, 0);  // no frame: all filled
  EXPECT_EQ(Text(10, 10, 5), "     ");
  EXPECT_EQ(Attr(12, 14), 0x20);
  WriteAt(20, 1, 0x07, "xxxx");
  DrawBox(20, 1, 1, 4, 0x70, 0x70, 3);  // below 2 x 2: nothing
  DrawBox(20, 1, 4, 1, 0x70, 0x70, 3);
  EXPECT_EQ(Text(20, 1, 4), "xxxx");
}

TEST_F(WindowDrawingTest, BevelBoxesLightTwoEdges) {
  DrawBevelBox(5, 10, 4, 8, 0x30, 3, wcPlain, wcLeft);
  // The frame is black on cyan (30h), the lit edges white on cyan (3Fh).
  EXPECT_EQ(Attr(5, 10), 0x3F);   // top row from the left ...
  EXPECT_EQ(Attr(5, 16), 0x3F);   // ... Width - 1 cells
  EXPECT_EQ(Attr(5, 17), 0x30);   // the corner of the other edge stays dark
  EXPECT_EQ(Attr(8, 10), 0x3F);   // left column down to the bottom
  EXPECT_EQ(Attr(8, 11), 0x30);
  EXPECT_EQ(Attr(6, 17), 0x30);

  DrawBevelBox(12, 10, 4, 8, 0x30, 3, wcPlain, wcRight);
  EXPECT_EQ(Attr(15, 10), 0x30);
  EXPECT_EQ(Attr(15, 11), 0x3F);
  EXPECT_EQ(Attr(15, 17), 0x3F);
  EXPECT_EQ(Attr(12, 17), 0x3F);
  EXPECT_EQ(Attr(12, 16), 0x30);
  EXPECT_EQ(Attr(13, 12), 0x30);  // the inside is the box colour
}

TEST_F(WindowDrawingTest, RightShadowNarrowsAtTheScreenEdge) {
  struct Case {
    int rightEdge;
    int firstShadowCol;
    int lastShadowCol;  // 0: no side part on the screen
  };
  const Case cases[] = {{60, 61, 62}, {78, 79, 79}, {79, 80, 80}, {80, 81, 0}};
  for (const auto& c : cases) {
    FillRect(1, 1, 25, 80, 0x1F, '.');
    const int width = 10;
    const int col = c.rightEdge - width + 1;
    DrawShadow(5, col, 4, width, kShadowAttr, wcShadowRight);
    for (int x = col; x <= 80; ++x) {
      const bool side = c.lastShadowCol != 0 && x >= c.firstShadowCol && x <= c.lastShadowCol;
      EXPECT_EQ(Attr(6, x), side ? kShadowAttr : 0x1F) << c.rightEdge << " col " << x;
    }
    EXPECT_EQ(Attr(5, std::min(c.rightEdge + 1, 80)), 0x1F);  // beside the top row: no shadow
    // The bottom part runs from col + 2 to the end of the side part.
    EXPECT_EQ(Attr(9, col + 1), 0x1F);
    EXPECT_EQ(Attr(9, col + 2), kShadowAttr);
    EXPECT_EQ(Attr(9, std::min(c.rightEdge + 1, 80)), kShadowAttr);
    EXPECT_EQ(Text(6, 1, 80), std::string(80, '.'));  // characters stay
  }
}

TEST_F(WindowDrawingTest, LeftShadowIsOneColumnNearTheLeftEdge) {
  struct Case {
    int col;
    int width;  // of the side part
  };
  const Case cases[] = {{2, 1}, {3, 1}, {4, 2}, {10, 2}};
  for (const auto& c : cases) {
    FillRect(1, 1, 25, 80, 0x1F, '.');
    DrawShadow(5, c.col, 4, 10, kShadowAttr, wcShadowLeft);
    for (int x = 1; x < c.col; ++x) {
      EXPECT_EQ(Attr(6, x), x >= c.col - c.width ? kShadowAttr : 0x1F) << c.col << " " << x;
    }
    EXPECT_EQ(Attr(6, c.col), 0x1F);
    EXPECT_EQ(Attr(9, c.col - c.width), kShadowAttr);
    EXPECT_EQ(Attr(9, c.col + 8), kShadowAttr);
    EXPECT_EQ(Attr(9, c.col + 9), 0x1F);
  }
}

TEST_F(WindowDrawingTest, ShadowOnItsOwnColourSwitchesToStayVisible) {
  FillRect(1, 1, 25, 80, kShadowAttr, ' ');
  DrawShadow(5, 10, 4, 10, kShadowAttr, wcShadowRight);
  EXPECT_EQ(Attr(6, 20), 0x07);
  FillRect(1, 1, 25, 80, 0x07, ' ');
  DrawShadow(5, 10, 4, 10, 0x07, wcShadowRight);
  EXPECT_EQ(Attr(6, 20), 0x08);
  FillRect(1, 1, 25, 80, 0x1F, ' ');
  DrawShadow(5, 10, 4, 10, kShadowAttr, 99);  // no such kind: nothing
  EXPECT_EQ(Attr(6, 20), 0x1F);
}

TEST_F(WindowDrawingTest, GrowBoxEndsWithTheWholeBoxInItsSteps) {
  GrowBox(5, 6, 15, 68, 0x1F, 0x1E, 3);
  EXPECT_EQ(kit_.keys->sleeps, 9);  // 15 rows by 68 columns grow in 9 steps
  EXPECT_EQ(kit_.keys->sleptMs, 90);
  EXPECT_EQ(ReadCell(5, 6).ch, 0xDA);
  EXPECT_EQ(ReadCell(19, 73).ch, 0xD9);
  EXPECT_EQ(Attr(5, 6), 0x1E);
  EXPECT_EQ(Attr(10, 30), 0x1F);
  EXPECT_EQ(Text(20, 6, 1), " ");
}

}  // namespace
}  // namespace morv
