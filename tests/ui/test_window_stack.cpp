// The window stack: opening, closing, panels, titles, message boxes and the
// limit of 30 windows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "headless_screen_fixture.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

using WindowStackTest = testing::HeadlessScreenTest;

TEST_F(WindowStackTest, InitWindowsMakesTheRoot) {
  GotoAbs(4, 6);
  SetTextAttr(0x1E);
  InitWindows(0x07, false);
  const WindowRec& root = TopWindow();
  EXPECT_EQ(WindowStack.count, 0);
  EXPECT_EQ(root.height, 25);
  EXPECT_EQ(root.width, 80);
  // Without clearing, the root takes the attribute in force, 1Eh, and not the 07h passed in; with
  // clearing, the passed attribute is set and fills the screen.
  EXPECT_EQ(root.fillAttr, 0x1E);
  EXPECT_EQ(root.cursorX, 6);
  EXPECT_EQ(root.cursorY, 4);
  InitWindows(0x3F, true);
  EXPECT_EQ(TextAttr(), 0x3F);
  EXPECT_EQ(Attr(25, 80), 0x3F);
  EXPECT_EQ(TopWindow().fillAttr, 0x3F);
}

TEST_F(WindowStackTest, ClosingGivesBackExactlyTheCellsAndTheCursor) {
  struct Case {
    std::uint8_t shadow;
    std::uint8_t effect;
    std::uint8_t frame;
  };
  const Case cases[] = {
      {wcShadowRight, wcExplode, 3}, {wcShadowLeft, wcExplode, 4}, {wcNoShadow, wcPlain, 0},
      {wcShadowRight, wcPlain, 2},   {wcShadowLeft, wcPlain, 11},
  };
  // The pattern gives the restore something to get wrong: a blank screen would hide cells put back
  // in the wrong place.
  for (const auto& c : cases) {
    SCOPED_TRACE("shadow " + std::to_string(c.shadow) + ", effect " + std::to_string(c.effect) + ", frame " +
                 std::to_string(c.frame));
    InitWindows(0x07, false);
    FillPattern();
    GotoXY(33, 12);
    const std::string before = Snapshot();
    OpenWindow(6, 3, 10, 40, 0x1F, 0x1E, c.frame, c.shadow, c.effect);
    EXPECT_EQ(WindowStack.count, 1);
    EXPECT_NE(Differences(Snapshot(), before), "");
    EXPECT_EQ(Attr(8, 10), 0x1F);
    WriteText("inside");  // output goes into the window
    // A frame moves the text origin one cell in, to row 7, column 4; without one, text starts on
    // the corner cell at row 6, column 3.
    EXPECT_EQ(Text(6 + (c.frame ? 1 : 0), 3 + (c.frame ? 1 : 0), 6), "inside");
    CloseWindow();
    EXPECT_EQ(WindowStack.count, 0);
    EXPECT_EQ(Differences(Snapshot(), before), "");
    EXPECT_EQ(CursorRow(), 12);
    EXPECT_EQ(CursorCol(), 33);
    EXPECT_EQ(CurrentTextWindow().right, 80);
  }
  CloseWindow();  // nothing open: nothing happens
  EXPECT_EQ(WindowStack.count, 0);
}

// Stacks of windows, bevel windows and panels of every shadow and effect, at
// random places (the screen's edges included) on 25, 43 and 50 rows: each
// close gives back exactly the screen as it was before that window opened,
// and the cursor where it stood in the window below.
TEST_F(WindowStackTest, EveryCloseGivesBackTheScreenBeforeItsOpen) {
  // The fixed seed gives the same sequence of random numbers on every run.
  std::mt19937 rng(7);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int rows : {25, 43, 50}) {
    HeadlessSetup setup;
    setup.rows = rows;
    Start(setup);
    if (rows != 25) SetTextMode(kModeCO80 + kFont8x8);
    InitWindows(0x07, false);
    for (int round = 0; round < 100; ++round) {
      FillPattern();
      std::vector<std::string> screens;
      std::vector<std::pair<int, int>> cursors;  // row, col; -1 when outside the window below
      const int n = pick(6) + 1;
      for (int i = 0; i < n; ++i) {
        screens.push_back(Snapshot());
        const TextWindow tw = CurrentTextWindow();
        // The cursor can stand outside the current text window. Such a place is stored as -1, and
        // the cursor check after the matching close is then left out.
        const bool inside = CursorRow() >= tw.top && CursorRow() <= tw.bottom && CursorCol() >= tw.left &&
                            CursorCol() <= tw.right;
        cursors.push_back(inside ? std::pair{CursorRow(), CursorCol()} : std::pair{-1, -1});
        const int kind = pick(3);
        int row = pick(ScreenRows()) + 1, col = pick(80) + 1, h = pick(12) + 1, w = pick(40) + 1;
        // The kinds are reached as wcNoShadow plus 0, 1 or 2, which relies on the shadow constants
        // having consecutive values.
        const auto shadow = static_cast<std::uint8_t>(wcNoShadow + pick(3));
        const std::uint8_t effect = pick(2) ? wcExplode : wcPlain;
        constexpr std::uint8_t kFrames[] = {0, 2, 3, 4, 11, 12};
        if (kind == 2) {  // a panel, its outer box inside the screen's columns
          // The outer box begins two columns left of the inner one, so the column is at least 3.
          col = std::max(col, 3);
          // The panel is opened with width w + 10, and its outer box reaches two columns further,
          // to col + w + 11, which must not pass 80. At column 75 the limit is -6, so w becomes 1;
          // 75 + 1 + 11 = 87 is still too far, and the next line moves the panel to column 3.
          w = std::max(1, std::min(w, 80 - col - 11));
          if (col + w + 11 > 80) col = 3;
          OpenPanel(row, col, h + 5, w + 10, h + pick(8), 0x3F, shadow, effect);
        } else {
          // The right edge is held to column 80: column 60 with width 40 is cut to 21. The height
          // is not cut, so windows may run past the last row.
          w = std::min(w, 80 - col + 1);
          if (kind == 0) {
            OpenWindow(row, col, h, w, 0x1F, 0x2E, kFrames[pick(6)], shadow, effect);
          } else {
            OpenBevelWindow(row, col, h, w, 0x1F, 0x2E, 3, shadow, effect, pick(2) ? wcLeft : wcRight);
          }
        }
        GotoXY(pick(5) + 1, pick(3) + 1);
        // Three by three is the least size that has a cell inside a frame.
        if (h >= 3 && w >= 3) WriteText("xy");
      }
      // Windows close in the reverse order of opening, so after closing window i the screen must
      // equal the picture taken just before it was opened. Both ways of closing are mixed at
      // random and must give the same result.
      for (int i = n - 1; i >= 0; --i) {
        if (pick(2)) {
          CloseWindow();
        } else {
          CloseWindowQuick();
        }
        const std::string where = "rows " + std::to_string(rows) + ", round " + std::to_string(round) +
                                  ", window " + std::to_string(i + 1);
        ASSERT_EQ(Differences(Snapshot(), screens[i]), "") << where;
        if (i > 0 && cursors[i].first > 0) {
          ASSERT_EQ(CursorRow(), cursors[i].first) << where;
          ASSERT_EQ(CursorCol(), cursors[i].second) << where;
        }
      }
      ASSERT_EQ(WindowStack.count, 0);
    }
  }
}

TEST_F(WindowStackTest, TheCursorOfTheWindowBelowComesBack) {
  OpenWindow(3, 3, 15, 60, 0x1F, 0x1F, 3, wcNoShadow, wcPlain);
  GotoXY(5, 4);
  OpenWindow(8, 20, 5, 20, 0x4F, 0x4F, 3, wcShadowRight, wcPlain);
  // Opening a window stores the cursor in the record of the window below. Entry 0 is the root, so
  // the first window opened is entry 1.
  EXPECT_EQ(WindowStack.windows[1].cursorX, 5);
  EXPECT_EQ(WindowStack.windows[1].cursorY, 4);
  GotoXY(2, 2);
  CloseWindow();
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(CursorRow(), 3 + 1 + 3);
}

TEST_F(WindowStackTest, TheThirtyFirstWindowIsRefused) {
  FillPattern();
  const std::string before = Snapshot();
  for (int i = 0; i < 30; ++i) OpenWindow(2, 2, 20, 70, 0x1F, 0x1F, 3, wcNoShadow, wcPlain);
  EXPECT_EQ(WindowStack.count, 30);
  // The windows start at row 2, column 2 with a frame, so the home position is row 3, column 3,
  // where the refusal text must begin.
  GotoXY(1, 1);
  const int bells = kit_.screen->bells;
  OpenWindow(5, 5, 5, 20, 0x4F, 0x4F, 3, wcShadowRight, wcExplode);
  EXPECT_EQ(WindowStack.count, 30);
  EXPECT_EQ(Text(3, 3, 17), "Too Many Windows!");  // at the cursor, in the top window
  EXPECT_EQ(Attr(3, 3), TextAttr());
  EXPECT_EQ(WhereY(), 2);  // followed by a line end
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(kit_.screen->bells, bells + 2);
  // The other ways of opening share the limit, and each refusal writes its text on the next line.
  OpenBevelWindow(5, 5, 5, 20, 0x4F, 0x4F, 3, wcShadowRight, wcExplode, wcLeft);
  MessageBox(5, 5, 0x4F, 0x4F, 0x4E, "nothing");
  EXPECT_EQ(WindowStack.count, 30);
  EXPECT_EQ(Text(4, 3, 17), "Too Many Windows!");
  EXPECT_EQ(Text(5, 3, 17), "Too Many Windows!");
  // The texts end at column 19. A refused window would cover rows 5 to 9 and columns 5 to 24, with
  // its shadow behind that, so columns 20 to 26 would show any trace of it.
  for (int r = 5; r <= 10; ++r) {
    for (int c = 20; c <= 26; ++c) EXPECT_EQ(Attr(r, c), 0x1F) << r << "," << c;  // nothing else drawn
  }

  // The closes that go with the three refused opens close nothing.
  CloseWindow();
  CloseWindowQuick();
  CloseWindow();
  EXPECT_EQ(WindowStack.count, 30);
  CloseWindow();
  EXPECT_EQ(WindowStack.count, 29);
  CloseAllWindows();
  EXPECT_EQ(WindowStack.count, 0);
  EXPECT_EQ(Differences(Snapshot(), before), "");
}

TEST_F(WindowStackTest, ATinyWindowIsPushedAndItsCellsKept) {
  FillPattern();
  const std::string before = Snapshot();
  // One row is too low for a frame, yet the window is still pushed: otherwise its close would take
  // away the window below.
  OpenWindow(10, 10, 1, 5, 0x4F, 0x4F, 3, wcShadowRight, wcPlain);
  EXPECT_EQ(WindowStack.count, 1);
  // A row is 160 bytes of the snapshot, so this compares rows 1 to 9.
  EXPECT_EQ(Snapshot().substr(0, 160 * 9), before.substr(0, 160 * 9));  // nothing drawn above it
  WriteAt(10, 10, 0x07, "12345");
  CloseWindow();
  EXPECT_EQ(Differences(Snapshot(), before), "");
}

TEST_F(WindowStackTest, PanelCoversTheWholeScreen) {
  FillPattern();
  const std::string before = Snapshot();
  // The values for the inner box are as large as the screen and get pulled in. The outer box needs
  // one more row above and below and two more columns at each side: 23 + 2 = 25 rows, 76 + 4 = 80
  // columns.
  OpenPanel(1, 1, 25, 80, 25, 0x3F, wcNoShadow, wcExplode);
  const WindowRec& w = TopWindow();
  EXPECT_EQ(w.row, 2);
  EXPECT_EQ(w.col, 3);
  EXPECT_EQ(w.height, 23);
  EXPECT_EQ(w.width, 76);
  EXPECT_EQ(w.outerHeight, 25);
  EXPECT_EQ(w.frame, 11);
  // The saved cells cover the outer box, not just the inner window; otherwise closing would leave
  // the surround on the screen.
  EXPECT_EQ(WindowStack.saved[1].size, 25u * 80u);
  const TextWindow tw = CurrentTextWindow();
  EXPECT_EQ(tw.top, 3);
  EXPECT_EQ(tw.bottom, 23);
  EXPECT_EQ(tw.left, 4);
  EXPECT_EQ(tw.right, 77);
  // Outer box raised over the whole screen, inner box sunken.
  EXPECT_EQ(ReadCell(1, 1), (Cell{0xDA, 0x3F}));
  // The two boxes are lit from opposite sides: the outer has its upper left corner bright and its
  // lower right dark, the inner one the other way round.
  EXPECT_EQ(ReadCell(1, 80), (Cell{0xBF, 0x30}));
  EXPECT_EQ(ReadCell(25, 1), (Cell{0xC0, 0x3F}));
  EXPECT_EQ(ReadCell(25, 80), (Cell{0xD9, 0x30}));
  EXPECT_EQ(ReadCell(2, 3), (Cell{0xDA, 0x30}));
  EXPECT_EQ(ReadCell(24, 78), (Cell{0xD9, 0x3F}));
  EXPECT_EQ(ReadCell(10, 2), (Cell{' ', 0x3F}));
  // Shift 1 moves the title up one row, from the inner box's top border to the outer one's.
  WriteTitleShifted(wcTop, wcCentre, 1, 0x3E, " MORV Disk Update Program ");
  EXPECT_EQ(Text(1, 28, 26), " MORV Disk Update Program ");  // 3 + 1 + (76 - 26 - 1) div 2
  CloseWindow();
  EXPECT_EQ(Differences(Snapshot(), before), "");
}

TEST_F(WindowStackTest, PanelValuesArePulledOntoTheScreen) {
  OpenPanel(-5, 0, 40, 120, 0, 0x1F, wcShadowRight, wcPlain);
  EXPECT_EQ(TopWindow().row, 2);
  EXPECT_EQ(TopWindow().col, 3);
  EXPECT_EQ(TopWindow().height, 23);
  EXPECT_EQ(TopWindow().width, 76);
  EXPECT_EQ(TopWindow().outerHeight, 25);
  CloseWindow();
  OpenPanel(10, 10, 12, 30, 20, 0x1F, wcNoShadow, wcPlain);
  // The outer box begins at row 9, and a height of 20 would end at row 28, so it is cut to 17.
  EXPECT_EQ(TopWindow().outerHeight, 17);  // 10 - 2 + 17 = 25 rows
  EXPECT_EQ(TopWindow().height, 12);
  CloseWindow();
  OpenPanel(20, 10, 12, 30, 0, 0x1F, wcNoShadow, wcPlain);
  // From row 19 seven rows are left. The inner box loses two of them to the outer border, and its
  // height of 12 becomes 5.
  EXPECT_EQ(TopWindow().outerHeight, 7);
  EXPECT_EQ(TopWindow().height, 5);  // cut to fit the outer box
}

TEST_F(WindowStackTest, TitlesOnTheBorders) {
  OpenWindow(5, 10, 8, 30, 0x1F, 0x1F, 3, wcNoShadow, wcPlain);
  struct Case {
    std::uint8_t edge, align;
    int shift;
    const char* text;
    int row, col;
  };
  // Centred text starts at col + 1 + (width - length - 1) div 2, for "ab" 10 + 1 + 13 = 24. Shift
  // 1 goes one row up and shift 2 one row down. The 29 characters of the last case fill columns 11
  // to 39 and so cover the right corner.
  const Case cases[] = {
      {wcTop, wcCentre, 0, "ab", 5, 10 + 1 + (30 - 2 - 1) / 2},
      {wcTop, wcLeft, 0, "ab", 5, 12},
      {wcTop, wcRight, 0, "ab", 5, 10 + 30 - 2 - 2 - 1},
      {wcBottom, wcCentre, 0, "ab", 12, 24},
      {wcBottom, wcLeft, 1, "ab", 11, 12},
      {wcTop, wcLeft, 2, "ab", 6, 12},
      {wcTop, 99, 0, "ab", 5, 24},  // any other alignment centres
      {wcTop, wcCentre, 0, "12345678901234567890123456789", 5, 11},  // Width - 1 characters
  };
  for (const auto& c : cases) {
    ClearWindow();
    // Clearing refills the inside but leaves the frame, so the box is drawn again to remove a
    // title from the border before the next case.
    DrawBox(5, 10, 8, 30, 0x1F, 0x1F, 3);
    WriteTitleShifted(c.edge, c.align, c.shift, 0x1E, c.text);
    const int len = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(Text(c.row, c.col, len), c.text) << c.text << " " << int(c.edge) << int(c.align) << c.shift;
    EXPECT_EQ(Attr(c.row, c.col), 0x1E);
  }
  CloseWindow();
  // Without a frame there is no inset.
  OpenWindow(5, 10, 8, 30, 0x1F, 0x1F, 0, wcNoShadow, wcPlain);
  WriteTitle(wcTop, wcLeft, 0x1E, "ab");
  EXPECT_EQ(Text(5, 10, 2), "ab");
}

TEST_F(WindowStackTest, MessageBoxOpensAndStaysOpen) {
  CenteredMessageBox(0x3F, 0x3F, 0x3E, ".. Finding MORV path ");
  const int len = 21;
  // Row 25 div 2 - 2 = 10 and column (80 - 21 + 1) div 2 = 30. The box is four columns wider than
  // its text, which starts at column 32.
  const int row = 25 / 2 - 2;
  const int col = (80 - len + 1) / 2;
  EXPECT_EQ(WindowStack.count, 1);
  const WindowRec& w = TopWindow();
  EXPECT_EQ(w.row, row);
  EXPECT_EQ(w.col, col);
  EXPECT_EQ(w.height, 3);
  EXPECT_EQ(w.width, len + 4);
  EXPECT_EQ(w.frame, 3);
  EXPECT_EQ(Text(row + 1, col + 2, len), ".. Finding MORV path ");
  // While blinking is on, bit 7 is added to the text attribute; after SetBlink(false) the
  // attribute is used as passed.
  EXPECT_EQ(Attr(row + 1, col + 2), 0x3E | 0x80);  // blinking while blinking is on
  EXPECT_EQ(ReadCell(row, col).ch, 0xDA);
  EXPECT_EQ(Attr(row + 1, col + len + 4), kShadowAttr);  // shadow to the right
  CloseWindowQuick();
  EXPECT_EQ(WindowStack.count, 0);

  SetBlink(false);
  MessageBox(3, 3, 0x3F, 0x3F, 0x3E, "x");
  EXPECT_EQ(Attr(4, 5), 0x3E);
}

TEST_F(WindowStackTest, BevelWindowTakesStylesTwoToFourOnly) {
  // Style 9 is outside 2 to 4 and is replaced by 3, while style 4 further down is kept.
  OpenBevelWindow(15, 5, 5, 68, 0x3F, 0x3F, 9, wcShadowRight, wcExplode, wcLeft);
  EXPECT_EQ(TopWindow().frame, 3);
  EXPECT_EQ(ReadCell(15, 5), (Cell{0xDA, 0x3F}));   // lit corner of the raised bevel
  EXPECT_EQ(ReadCell(19, 72), (Cell{0xD9, 0x30}));  // dark corner
  EXPECT_EQ(CurrentTextWindow().left, 6);
  EXPECT_EQ(CurrentTextWindow().top, 16);
  OpenBevelWindow(3, 3, 4, 10, 0x3F, 0x3F, 4, wcNoShadow, wcPlain, wcRight);
  EXPECT_EQ(TopWindow().frame, 4);
  EXPECT_EQ(ReadCell(3, 3).ch, 0xC9);
  CloseAllWindowsQuick();
  EXPECT_EQ(WindowStack.count, 0);
}

TEST_F(WindowStackTest, ClearWindowRefillsTheInside) {
  OpenWindow(5, 5, 6, 20, 0x1F, 0x1E, 3, wcNoShadow, wcPlain);
  WriteText("some text");
  ClearWindow();
  // The inside is 18 cells wide, 20 less the two frame columns, and the cursor goes home to its
  // first cell.
  EXPECT_EQ(Text(6, 6, 18), std::string(18, ' '));
  EXPECT_EQ(ReadCell(5, 5).ch, 0xDA);  // the frame stays
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorCol(), 6);
}

}  // namespace
}  // namespace morv
