// The screen kit on the headless display: cells, windows, the standard text
// output, modes, waits and the key buffer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/break_signals.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen_kit.h"
#include "platform/screen/speaker.h"
#include "screen_text.h"

namespace morv {
namespace {

using testing::Text;

// Gives each test a fresh headless screen and holds the handles to its fake display and key
// source, so a test can count shows, push keys and read the clock. The break handler and the
// environment outlive a single test, so both are put back afterwards.
class ScreenKitTest : public ::testing::Test {
 protected:
  void SetUp() override { kit_ = StartHeadlessScreen(); }
  void TearDown() override {
    SetBreakHandler(nullptr);
    setenv("MORV_SOUND", "off", 1);
  }
  HeadlessHandles kit_;
};

TEST_F(ScreenKitTest, StartsBlankIn80By25) {
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(ScreenCols(), 80);
  EXPECT_EQ(TextMode(), kModeCO80);
  EXPECT_EQ(TextAttr(), 0x07);
  EXPECT_TRUE(BlinkOn());
  EXPECT_EQ(ReadCell(25, 80), (Cell{' ', 0x07}));
}

// Rows and columns count from 1, and the screen behaves as one run of 25 x 80 cells: after column
// 80 comes column 1 of the next row.
TEST_F(ScreenKitTest, StringWritesRunOnIntoTheNextRowAndStopAtTheLastCell) {
  WriteString(1, 79, 0x1F, "ABCD");
  EXPECT_EQ(Text(1, 79, 2), "AB");
  EXPECT_EQ(Text(2, 1, 2), "CD");
  EXPECT_EQ(ReadCell(2, 1).attr, 0x1F);

  // Only two cells are left from row 25, column 79, so X and Y land and Z is dropped.
  WriteString(25, 79, 0x1F, "XYZ");
  EXPECT_EQ(Text(25, 79, 2), "XY");
  EXPECT_EQ(Text(1, 1, 1), " ");  // nothing wrapped round to the top

  // The three letters fall on columns -1, 0 and 1, so only c reaches the screen.
  WriteString(1, -1, 0x2F, "abc");  // the part before the first cell is lost
  EXPECT_EQ(Text(1, 1, 2), "c ");
}

// The codes 1 to 3 pick an entry of the attribute list, and the same code again goes back to entry
// 0. A different code switches directly: after d in 0x12 the code 1 gives e 0x11, and the next 1
// gives f 0x10. The literals are split because a letter such as b straight after \x01 would be
// read as another hex digit.
TEST_F(ScreenKitTest, SwitchCharactersTakeNoCellAndToggleTheirAttribute) {
  WriteWithSwitches(3, 1, {0x10, 0x11, 0x12, 0x13}, "a\x01" "b\x01" "c\x02" "d\x01" "e\x01" "f\x03" "g");
  EXPECT_EQ(Text(3, 1, 8), "abcdefg ");
  const std::uint8_t want[] = {0x10, 0x11, 0x10, 0x12, 0x11, 0x10, 0x13};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ReadCell(3, 1 + i).attr, want[i]) << "cell " << i;
}

TEST_F(ScreenKitTest, ChangeAttributeKeepsCharactersAndWraps) {
  WriteString(4, 78, 0x07, "WXYZ");
  // Four cells from row 4, column 78 are columns 78 to 80 and then row 5, column 1. The Z there
  // takes the new attribute, and the cell after it keeps 0x07.
  ChangeAttribute(4, 4, 78, 0x4E);
  EXPECT_EQ(Text(4, 78, 3), "WXY");
  EXPECT_EQ(ReadCell(4, 80).attr, 0x4E);
  EXPECT_EQ(ReadCell(5, 1).attr, 0x4E);
  EXPECT_EQ(ReadCell(5, 2).attr, 0x07);
}

TEST_F(ScreenKitTest, CellMovesCopyBothWays) {
  WriteString(6, 1, 0x31, "hello");
  Cell buf[5];
  MoveFromScreen(6, 1, buf, 5);
  MoveToScreen(buf, 7, 10, 5);
  EXPECT_EQ(Text(7, 10, 5), "hello");
  EXPECT_EQ(ReadCell(7, 14).attr, 0x31);
  // Reading past the last cell gives blanks and writing there is dropped.
  Cell tail[3];
  // Only the first of the three cells exists; the other two lie behind the end of the screen.
  MoveFromScreen(25, 80, tail, 3);
  EXPECT_EQ(tail[2], (Cell{' ', 0x07}));
  MoveToScreen(buf, 25, 79, 5);
  EXPECT_EQ(Text(25, 79, 2), "he");
}

TEST_F(ScreenKitTest, BiosScrollMovesTheRectangleOnlyAndBlanksWhatItLeaves) {
  // Each row is filled with its own digit, so the text read back shows which row every cell came
  // from.
  for (int r = 1; r <= 5; ++r) WriteString(r, 1, 0x07, std::string(10, static_cast<char>('0' + r)));
  // The corners are given column first, unlike in WriteString: columns 2 to 5 of rows 2 to 4 move
  // up by one. Row 2 therefore takes four 3s between its own 2s, and only the vacated part of row
  // 4 gets the attribute 0x1F.
  ScrollRect(2, 2, 5, 4, 1, true, 0x1F);
  EXPECT_EQ(Text(1, 1, 10), "1111111111");
  EXPECT_EQ(Text(2, 1, 10), "2333322222");
  EXPECT_EQ(Text(3, 1, 10), "3444433333");
  EXPECT_EQ(Text(4, 1, 10), "4    44444");
  EXPECT_EQ(ReadCell(4, 3).attr, 0x1F);
  EXPECT_EQ(Text(5, 1, 10), "5555555555");

  // Two lines down moves the 1s of row 1 to row 3 and blanks rows 1 and 2.
  ScrollRect(1, 1, 10, 5, 2, false, 0x07);
  EXPECT_EQ(Text(1, 1, 10), "          ");
  EXPECT_EQ(Text(3, 1, 10), "1111111111");
  ScrollRect(1, 1, 10, 5, 0, true, 0x07);  // 0 lines: blank all of it
  EXPECT_EQ(Text(3, 1, 10), "          ");
}

TEST_F(ScreenKitTest, StandardOutputWrapsAndScrollsInsideTheWindow) {
  WriteString(1, 1, 0x07, std::string(80, '#'));
  SetTextWindow(11, 2, 15, 4);  // 5 columns, 3 rows
  SetTextAttr(0x1E);
  ClearScreen();
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorCol(), 11);
  // The five columns are full after e, so f and g go to the second row. On the third row the
  // backspace steps back onto y without erasing it, and z then overwrites it.
  WriteText("abcdefg\r\nxy\bz");
  EXPECT_EQ(Text(2, 11, 5), "abcde");
  EXPECT_EQ(Text(3, 11, 5), "fg   ");
  EXPECT_EQ(Text(4, 11, 5), "xz   ");
  EXPECT_EQ(ReadCell(3, 11).attr, 0x1E);
  // The cursor is on the window's last row, so this line end moves the rows up by one: "fg"
  // becomes the top row and the bottom row is free for "last".
  WriteLine();
  WriteText("last");  // the window scrolls, the screen around it does not
  EXPECT_EQ(Text(2, 11, 5), "fg   ");
  EXPECT_EQ(Text(4, 11, 5), "last ");
  EXPECT_EQ(Text(1, 10, 7), "#######");
  EXPECT_EQ(Text(2, 10, 1), " ");
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(ScreenKitTest, GotoXYIsRelativeToTheWindowAndIgnoresPlacesOutsideIt) {
  SetTextWindow(10, 5, 20, 8);
  // Column 3 of a window starting at 10 is screen column 12, and row 2 of one starting at 5 is
  // screen row 6.
  GotoXY(3, 2);
  EXPECT_EQ(CursorRow(), 6);
  EXPECT_EQ(CursorCol(), 12);
  // The window is 11 columns wide, so 12 and 0 are just outside on either side, and the cursor
  // stays where it was.
  GotoXY(12, 1);
  GotoXY(0, 1);
  EXPECT_EQ(CursorCol(), 12);
  SetCursorPosition(1, 1);  // outside the window: relative values run below 1
  // The relative place is the cursor minus the window's corner plus 1: 1 - 10 + 1 is -8, and 1 - 5
  // + 1 is -3.
  EXPECT_EQ(WhereX(), -8);
  EXPECT_EQ(WhereY(), -3);
  ClearToEndOfLine();  // text output pulls the cursor into the window first
  EXPECT_EQ(CursorRow(), 5);
}

TEST_F(ScreenKitTest, WindowCornersArePulledOntoTheScreen) {
  SetTextWindow(0, -3, 200, 99);
  EXPECT_EQ(CurrentTextWindow().left, 1);
  EXPECT_EQ(CurrentTextWindow().top, 1);
  EXPECT_EQ(CurrentTextWindow().right, 80);
  EXPECT_EQ(CurrentTextWindow().bottom, 25);
  // A right or bottom edge before the left or top one is moved up to it, which leaves a window of
  // a single cell.
  SetTextWindow(30, 10, 20, 5);
  EXPECT_EQ(CurrentTextWindow().right, 30);
  EXPECT_EQ(CurrentTextWindow().bottom, 10);
}

TEST(ScreenKitModes, EightLineFontGivesAsManyRowsAsTheDisplayHas) {
  struct Case {
    int displayRows;
    int mode;
    int rows;
    bool font8;
    std::uint16_t shape;
  };
  // With 25 display rows the request for the 8-line font is not met, and TextMode then reports the
  // mode without kFont8x8. The shape holds the cursor's first scan line in the high byte and its
  // last in the low byte.
  const Case cases[] = {
      {50, kModeCO80 + kFont8x8, 50, true, 0x0507},
      {43, kModeCO80 + kFont8x8, 43, true, 0x0507},
      {25, kModeCO80 + kFont8x8, 25, false, 0x0607},
      {50, kModeCO80, 25, false, 0x0607},
      {50, kModeMono, 25, false, 0x0B0C},
  };
  for (const auto& c : cases) {
    StartHeadlessScreen(HeadlessSetup{c.displayRows, true});
    // The cell and the attribute are changed beforehand so that the checks below prove the mode
    // change clears the screen and resets the attribute.
    WriteString(1, 1, 0x1F, "x");
    SetTextAttr(0x4F);
    SetTextMode(c.mode);
    EXPECT_EQ(ScreenRows(), c.rows) << c.displayRows << " " << c.mode;
    EXPECT_EQ(Font8Loaded(), c.font8);
    EXPECT_EQ(TextMode(), (c.mode & 0xFF) + (c.font8 ? kFont8x8 : 0));
    EXPECT_EQ(HardwareCursorShape(), c.shape);
    EXPECT_EQ(ReadCell(1, 1), (Cell{' ', 0x07}));
    EXPECT_EQ(TextAttr(), 0x07);
    EXPECT_EQ(CurrentTextWindow().bottom, c.rows);
  }
}

TEST(ScreenKitModes, MonochromeDisplayStartsInModeSeven) {
  StartHeadlessScreen(HeadlessSetup{25, false});
  EXPECT_EQ(VideoMode(), kModeMono);
  EXPECT_EQ(DisplayCombination(), 7);
  EXPECT_LT(DisplayType(), 6);
  EXPECT_GE(DisplayType(), 3);
  StartHeadlessScreen(HeadlessSetup{25, true});
  EXPECT_EQ(DisplayCombination(), 8);
}

TEST(ScreenKitWholeDisplay, TheScreenTakesTheDisplaysSizeAndFollowsIt) {
  HeadlessHandles kit = StartHeadlessScreen(HeadlessSetup{40, true, 120});
  EXPECT_EQ(ScreenCols(), 80) << "80 columns unless asked for the whole display";
  EXPECT_EQ(ScreenRows(), 25);
  UseWholeDisplay(true);
  EXPECT_EQ(ScreenCols(), 120);
  EXPECT_EQ(ScreenRows(), 40);
  EXPECT_EQ(CurrentTextWindow().right, 120);
  // Two pieces of code that lay out what they show, as a viewer opened
  // over the library reader's frame.
  std::uint32_t viewer = ScreenResizeCount(), frame = viewer;
  // Each user keeps its own count of the resizes it has seen, and TakeScreenResized brings that
  // count up to date. One user taking a resize therefore does not hide it from another.
  EXPECT_FALSE(TakeScreenResized(viewer)) << "taking the display's size at the start is no resize";
  WriteString(2, 100, 0x1F, "kept");
  WriteString(40, 1, 0x1F, "lost");
  std::string shownSize;
  kit.screen->onShow = [&](const ScreenImage& image) {
    shownSize = std::to_string(image.cols) + "x" + std::to_string(image.rows);
  };

  struct Step {
    int cols, rows;
    int wantCols, wantRows;
  };
  // The second step is below the smallest size and is held at 80 x 25; the third is held at the
  // largest size.
  const Step steps[] = {{130, 30, 130, 30}, {60, 20, 80, 25}, {300, 300, kMaxScreenCols, kMaxScreenRows}};
  for (const auto& step : steps) {
    // Resize changes only the fake display; the screen follows at the next wait point.
    kit.screen->Resize(step.cols, step.rows);
    KeyPressed();  // a wait point
    EXPECT_EQ(ScreenCols(), step.wantCols) << step.cols;
    EXPECT_EQ(ScreenRows(), step.wantRows) << step.rows;
    EXPECT_EQ(shownSize, std::to_string(step.wantCols) + "x" + std::to_string(step.wantRows));
    EXPECT_EQ(CurrentTextWindow().right, step.wantCols) << "the whole-screen window covers the new screen";
    EXPECT_EQ(CurrentTextWindow().bottom, step.wantRows);
    EXPECT_TRUE(TakeScreenResized(viewer));
    EXPECT_FALSE(TakeScreenResized(viewer)) << "once";
    EXPECT_TRUE(TakeScreenResized(frame)) << "the viewer took it first, and the frame sees it too";
    EXPECT_FALSE(TakeScreenResized(frame)) << "once";
  }
  EXPECT_EQ(Text(2, 1, 4), "    ");
  EXPECT_EQ(ReadCell(40, 1).ch, ' ') << "cells cut off by a smaller screen do not come back";
  // Going back to 80 x 25 takes effect at once, without a wait point.
  UseWholeDisplay(false);
  EXPECT_EQ(ScreenCols(), 80);
  EXPECT_EQ(ScreenRows(), 25);
}

TEST(ScreenKitWholeDisplay, AResizedScreenKeepsTheCellsThatFitAndTheWindowInside) {
  HeadlessHandles kit = StartHeadlessScreen(HeadlessSetup{40, true, 120});
  UseWholeDisplay(true);
  WriteString(2, 100, 0x1F, "kept");
  SetTextWindow(90, 5, 110, 30);
  // Column 100 is now the last, so of "kept" only the k remains. The window's right edge is cut
  // from 110 to 100 while its left edge stays, unlike a whole-screen window, which follows the
  // display.
  kit.screen->Resize(100, 30);
  KeyPressed();
  EXPECT_EQ(Text(2, 100, 1), "k");
  EXPECT_EQ(CurrentTextWindow().right, 100);
  EXPECT_EQ(CurrentTextWindow().left, 90);
  EXPECT_EQ(CurrentTextWindow().bottom, 30);
}

TEST(ScreenKitWholeDisplay, WithoutItAResizedDisplayChangesNothing) {
  HeadlessHandles kit = StartHeadlessScreen(HeadlessSetup{50, true, 120});
  std::uint32_t seen = ScreenResizeCount();
  kit.screen->Resize(140, 60);
  KeyPressed();
  EXPECT_EQ(ScreenCols(), 80);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_FALSE(TakeScreenResized(seen));
}

TEST_F(ScreenKitTest, TheDisplayIsShownAtWaitPointsAndOnlyWhenSomethingChanged) {
  WriteString(1, 1, 0x07, "x");
  EXPECT_EQ(kit_.screen->shows, 0);  // writes alone show nothing
  KeyPressed();
  EXPECT_EQ(kit_.screen->shows, 1);
  KeyPressed();
  Delay(5);
  EXPECT_EQ(kit_.screen->shows, 1);  // nothing changed, nothing sent
  // Moving the cursor alone counts as a change, though no cell differs.
  SetCursorPosition(3, 3);
  Delay(5);
  EXPECT_EQ(kit_.screen->shows, 2);
  // Two delays of 5 add up to 10: the fake clock sleeps only in Delay here, and the polls for a
  // key add nothing.
  EXPECT_EQ(kit_.keys->sleptMs, 10);
}

TEST_F(ScreenKitTest, KeyBufferPeeksTakesAndFlushes) {
  std::uint16_t w = 0;
  EXPECT_FALSE(PeekKeyWord(w));
  kit_.keys->Push({0x1E61, 0x011B});
  EXPECT_TRUE(PeekKeyWord(w));
  EXPECT_EQ(w, 0x1E61);
  EXPECT_TRUE(PeekKeyWord(w));
  EXPECT_EQ(w, 0x1E61);
  EXPECT_TRUE(TakeKeyWord(w));
  EXPECT_EQ(w, 0x1E61);
  EXPECT_EQ(ReadKeyWord(), 0x011B);
  EXPECT_FALSE(KeyPressed());

  kit_.keys->Push(0x3920);
  // The second argument is the time at which the key arrives, so the flush drops only the space
  // that is already there.
  kit_.keys->Push(0x1C0D, kit_.keys->Now() + 100);  // typed later
  FlushKeyBuffer();
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKeyWord(), 0x1C0D);  // the wait runs on to the key typed later
  EXPECT_GE(kit_.keys->Now(), 100);
  // With no key left in the script the wait throws, so a test that reads one key too many fails
  // instead of hanging.
  EXPECT_THROW(ReadKeyWord(), KeyScriptExhausted);
}

TEST_F(ScreenKitTest, KeysTypedDuringADelayAreKept) {
  kit_.keys->Push(0x2E63, 50);
  Delay(100);
  std::uint16_t w = 0;
  EXPECT_TRUE(TakeKeyWord(w));
  EXPECT_EQ(w, 0x2E63);
}

// Holds the last signal the handler got. It is cleared before each PostBreak, so a value left from
// an earlier break cannot satisfy a check.
int gBreakSeen = 0;
void RecordBreak(int sig) { gBreakSeen = sig; }

TEST_F(ScreenKitTest, ABreakReachesTheHandlerAtTheNextWaitPoint) {
  gBreakSeen = 0;
  SetBreakHandler(RecordBreak);
  // Posting only marks the break as pending; the handler runs inside the next KeyPressed or Delay,
  // and writing to the screen does not run it.
  PostBreak(SIGTERM);
  WriteString(1, 1, 0x07, "no wait yet");
  EXPECT_EQ(gBreakSeen, 0);
  KeyPressed();
  EXPECT_EQ(gBreakSeen, SIGTERM);
  EXPECT_FALSE(BreakPending());
  gBreakSeen = 0;
  PostBreak(SIGHUP);
  Delay(1);
  EXPECT_EQ(gBreakSeen, SIGHUP);
}

TEST(ScreenKitSound, AHeldToneRingsTheBellOnceAndASweepStaysSilent) {
  setenv("MORV_SOUND", "on", 1);
  HeadlessHandles kit = StartHeadlessScreen();
  // A tone rings when a wait finds it sounding, and it counts as one beep until NoSound, even if
  // the pitch changes in between as from 150 to 400 below.
  Sound(800);
  Delay(75);
  Delay(75);  // the same tone still
  NoSound();
  EXPECT_EQ(kit.screen->bells, 1);
  Sound(150);
  Delay(100);
  Sound(400);  // the second half of a two-tone beep
  Delay(100);
  NoSound();
  EXPECT_EQ(kit.screen->bells, 2);
  // No wait falls inside the sweep, so none of its 150 tones rings, yet the speaker's divisor
  // still follows the last one.
  for (int hz = 1001; hz <= 1150; ++hz) Sound(hz);
  NoSound();
  Delay(10);
  EXPECT_EQ(kit.screen->bells, 2);
  EXPECT_EQ(Speaker().divisor, kSpeakerTimerHz / 1150);
  // The bell character rings directly, without a wait point.
  WriteText("\a");
  EXPECT_EQ(kit.screen->bells, 3);

  // The setting is changed before the screen is started again, and the bells are counted on the
  // new handles. It also leaves sound off for later tests, since this test has no fixture to do
  // so.
  setenv("MORV_SOUND", "off", 1);
  kit = StartHeadlessScreen();
  Sound(800);
  Delay(75);
  NoSound();
  WriteText("\a");
  EXPECT_EQ(kit.screen->bells, 0);
}

TEST_F(ScreenKitTest, ImageCarriesCursorBlinkAndMonochrome) {
  ScreenImage seen;
  // The image is copied because the checks run after the callback has returned.
  kit_.screen->onShow = [&](const ScreenImage& image) { seen = image; };
  SetCursorPosition(7, 9);
  // This bit in the shape's high byte hides the cursor; an ordinary shape such as 0x0607 shows it
  // again.
  SetHardwareCursorShape(0x2000);
  SetBlink(false);
  ShowScreenNow();
  EXPECT_EQ(seen.cursorRow, 7);
  EXPECT_EQ(seen.cursorCol, 9);
  EXPECT_FALSE(seen.cursorVisible);
  EXPECT_FALSE(seen.blink);
  EXPECT_FALSE(seen.mono);
  SetMonoMapping(true);
  SetHardwareCursorShape(0x0607);
  ShowScreenNow();
  EXPECT_TRUE(seen.mono);
  EXPECT_TRUE(seen.cursorVisible);
}

}  // namespace
}  // namespace morv
