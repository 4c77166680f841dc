// Screen services on the headless screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_screen_fixture.h"
#include "ui/screen_services.h"

namespace morv {
namespace {

using ScreenServicesTest = testing::HeadlessScreenTest;

// The dots under each text show that markup takes no cells: the cell just behind the shown text
// must still be a dot. For "~~~" nothing is shown, so that one dot is the whole check.
TEST_F(ScreenServicesTest, WriteHiMarkup) {
  struct Case {
    const char* text;
    const char* shown;
    const char* attrs;  // h for the highlight, n for the normal attribute
  };
  const Case cases[] = {
      {"new ~MORV~ ok", "new MORV ok", "nnnnhhhhnnn"},
      {"~Any key", "Any key", "hhhhhhh"},   // a tilde first: the first character is highlighted
      {"a~~b", "ab", "nn"},                 // two tildes switch twice
      {"x~yz", "xyz", "nhh"},               // unmatched: the rest stays highlighted
      {"~~~", "", ""},
  };
  for (const auto& c : cases) {
    WriteAt(5, 1, 0x07, std::string(20, '.'));
    WriteHi(5, 1, 0x4F, 0x1F, c.text);
    const std::string shown = c.shown;
    EXPECT_EQ(Text(5, 1, static_cast<int>(shown.size()) + 1), shown + ".") << c.text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(Attr(5, 1 + static_cast<int>(i)), c.attrs[i] == 'h' ? 0x4F : 0x1F) << c.text << " at " << i;
    }
  }
  // Like every string write it goes on into the next row.
  WriteHi(1, 78, 0x4F, 0x1F, "ab~cd");
  // Columns 78 to 80 take a, b and c, so d lands at row 2, column 1. The unmatched tilde before c
  // keeps the highlight on across the row change.
  EXPECT_EQ(Text(1, 78, 3), "abc");
  EXPECT_EQ(Text(2, 1, 2), "d ");
  EXPECT_EQ(Attr(2, 1), 0x4F);
}

TEST_F(ScreenServicesTest, FlexWriteSwitchesWithoutTakingCells) {
  // The literal is split behind \x01 because a hex escape takes in every hex digit that follows,
  // and the e of "ey" would become part of it. Bytes 01h and 02h each switch their own attribute
  // on and, at the next one, off again.
  FlexWriteAt(3, 10, 0x10, 0x11, 0x12, "Any \x01K\x01" "ey \x02" "Go\x02!");
  EXPECT_EQ(Text(3, 10, 11), "Any Key Go!");
  const std::uint8_t want[] = {0x10, 0x10, 0x10, 0x10, 0x11, 0x10, 0x10, 0x10, 0x12, 0x12, 0x10};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Attr(3, 10 + i), want[i]) << i;
}

// Step k shows the first k div 2 and the last k - k div 2 characters, starting at column 11 + (5 -
// k) div 2. For k = 3 that is A and DE from column 12. Five steps of 10 ms make the 50 ms slept.
TEST_F(ScreenServicesTest, AnimatedWriteUnfoldsFromTheMiddle) {
  std::vector<std::string> steps;
  kit_.screen->onShow = [&](const ScreenImage&) { steps.push_back(Text(4, 10, 7)); };
  AnimatedWrite(4, 11, 0x1E, 10, 0, "ABCDE");
  EXPECT_EQ(steps, (std::vector<std::string>{"   E   ", "  AE   ", "  ADE  ", " ABDE  ", " ABCDE "}));
  EXPECT_EQ(kit_.keys->sleptMs, 50);
  EXPECT_EQ(Attr(4, 11), 0x1E);

  // The callback is still set and keeps appending, so the list is emptied before the one-character
  // text, which takes a single step.
  steps.clear();
  AnimatedWrite(6, 20, 0x1E, 10, 0, "Q");
  EXPECT_EQ(steps.size(), 1u);
  EXPECT_EQ(Text(6, 20, 1), "Q");
}

// Folding drops one character a step: with k left, the first (k - 1) div 2 and the last ones stay,
// so k = 4 gives A and CDE. The final blanks bring no fifth entry in steps, and they carry the
// attribute passed in, not the old 07h.
TEST_F(ScreenServicesTest, AnimatedWriteFoldsAwayToBlanks) {
  std::vector<std::string> steps;
  WriteAt(4, 10, 0x07, "ABCDE");
  kit_.screen->onShow = [&](const ScreenImage&) { steps.push_back(Text(4, 10, 5)); };
  AnimatedWrite(4, 10, 0x2F, 1, 1, "ABCDE");
  EXPECT_EQ(steps, (std::vector<std::string>{"ACDE ", " ADE ", " DE  ", "  E  "}));
  EXPECT_EQ(Text(4, 10, 5), "     ");
  EXPECT_EQ(Attr(4, 14), 0x2F);
  AnimatedWrite(4, 10, 0x2F, 1, 7, "XYZ");  // other modes do nothing
  EXPECT_EQ(Text(4, 10, 5), "     ");
}

// An odd blank goes to the right: ABC in 6 cells leaves 3, one before and two behind. A text as
// long as the width or longer comes back uncut.
TEST_F(ScreenServicesTest, CenterPad) {
  EXPECT_EQ(CenterPad("AB", 6), "  AB  ");
  EXPECT_EQ(CenterPad("ABC", 6), " ABC  ");
  EXPECT_EQ(CenterPad("ABCDEF", 4), "ABCDEF");
  EXPECT_EQ(CenterPad("  ", 1), "  ");
  EXPECT_EQ(CenterPad("", 3), "   ");
}

TEST(ScreenAttributes, MakeMixSwapAndContrast) {
  EXPECT_EQ(MakeAttr(15, 1), 0x1F);
  // The background keeps three bits: 12 is 1100b, its low bits give 4, hence 4Eh.
  EXPECT_EQ(MakeAttr(14, 12), 0x4E);  // no blink bit
  struct Mix {
    std::uint8_t colour, base;
    int mode;
    std::uint8_t result;
  };
  // Mode 0 replaces the low four bits. Mode 1 replaces the three background bits and keeps bit 7:
  // colour 4 into 9Eh gives 80h + 40h + 0Eh = CEh. Mode 2 leaves the base as it is.
  const Mix mixes[] = {
      {0, 0x1F, 0, 0x10}, {15, 0x17, 0, 0x1F}, {0, 0x07, 0, 0x07},  // black on black becomes 07h
      {15, 0x9E, 0, 0x9F}, {4, 0x9E, 1, 0xCE}, {3, 0x1F, 1, 0x3F},
      {3, 0x1F, 2, 0x1F}, {0, 0x00, 1, 0x07},
  };
  for (const auto& m : mixes) EXPECT_EQ(MixAttr(m.colour, m.base, m.mode), m.result) << int(m.colour) << " " << int(m.base);
  EXPECT_EQ(SwapNibbles(0x1E), 0x61);
  // The low nibble loses its top bit on moving up, so 9Eh gives 69h and not E9h.
  EXPECT_EQ(SwapNibbles(0x9E), 0x69);
  EXPECT_EQ(SwapNibbles(0x07), 0x70);
  struct Contrast {
    std::uint8_t base, wanted, result;
  };
  // The wanted attribute is replaced when its high nibble equals that of the base. Bit 7 counts in
  // this: 1Fh on 9Fh stays as wanted.
  const Contrast contrasts[] = {
      {0x17, 0x1E, 0x70}, {0x17, 0x4E, 0x4E}, {0x3F, 0x30, 0x2F}, {0x5F, 0x5E, 0x3F}, {0x6F, 0x60, 0x7E},
      {0x8F, 0x80, 0xF0}, {0xB8, 0xB0, 0xAF}, {0xD0, 0xDF, 0xC0}, {0xF0, 0xF1, 0x8F}, {0x9F, 0x1F, 0x1F},
  };
  for (const auto& c : contrasts) EXPECT_EQ(ContrastAttr(c.base, c.wanted), c.result) << int(c.base);
}

TEST_F(ScreenServicesTest, CursorShapes) {
  NormalCursor();
  EXPECT_EQ(GetCursorShape(), 0x0607);
  std::uint16_t saved = 0;
  HideCursorSaving(saved);
  EXPECT_EQ(saved, 0x0607);
  EXPECT_EQ(GetCursorShape(), 0x2000);

  SetTextMode(kModeMono);
  // In the mono mode the same request for 0607h reads back as 0C0Dh, so a caller need not know the
  // mode.
  SetCursorShape(0x0607);
  EXPECT_EQ(GetCursorShape(), 0x0C0D);
  NormalCursor();
  EXPECT_EQ(GetCursorShape(), 0x0B0C);

  Start(HeadlessSetup{50, true});
  SetTextMode(kModeCO80 + kFont8x8);
  NormalCursor();
  EXPECT_EQ(GetCursorShape(), 0x0507);
  EXPECT_EQ(ScreenRows(), 50);
  EXPECT_EQ(HalfRows(), 25);
  EXPECT_EQ(HalfCols(), 40);
}

TEST_F(ScreenServicesTest, SaveScreenGivesBackCellsCursorAndAttributeOnce) {
  FillPattern();
  const std::string before = Snapshot();
  GotoAbs(7, 9);
  SetCursorShape(0x0607);
  SetTextAttr(0x5E);
  ScreenSave save;
  SaveScreen(save);
  ASSERT_FALSE(save.buffer.Empty());

  // 300 characters run over three rows and 60 cells of the fourth; cursor, shape and attribute are
  // changed too, so each has something to be brought back.
  WriteAt(1, 1, 0x07, std::string(300, 'z'));
  GotoAbs(2, 2);
  HiddenCursor();
  SetTextAttr(0x07);
  RestoreScreen(save);
  EXPECT_EQ(Differences(Snapshot(), before), "");
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorCol(), 9);
  EXPECT_EQ(GetCursorShape(), 0x0607);
  EXPECT_EQ(TextAttr(), 0x5E);
  EXPECT_TRUE(save.buffer.Empty());

  WriteAt(1, 1, 0x07, "changed");
  const std::string after = Snapshot();
  RestoreScreen(save);  // the second restore gives nothing back
  EXPECT_EQ(Differences(Snapshot(), after), "");
}

Cell* NoMemory(std::size_t) { return nullptr; }

TEST_F(ScreenServicesTest, ASaveWithoutMemorySaysSoAndSavesNothing) {
  FillPattern();
  SetTextAttr(0x4F);
  SetCellAllocator(NoMemory);
  ScreenSave save;
  SaveScreen(save);
  EXPECT_TRUE(save.buffer.Empty());
  EXPECT_EQ(Text(25, 1, 18), " Out Of Memory !! ");
  EXPECT_EQ(Attr(25, 1), 0x4F);
  EXPECT_EQ(kit_.screen->bells, 1);
  EXPECT_EQ(kit_.keys->sleptMs, 200 + 5000);
  // Taken with the message on the screen: restoring from an empty save must leave even that in
  // place.
  const std::string shown = Snapshot();
  RestoreScreen(save);
  EXPECT_EQ(Differences(Snapshot(), shown), "");

  CellBuffer rect;
  SaveRect(1, 1, 10, 2, true, rect);
  EXPECT_TRUE(rect.Empty());
}

TEST_F(ScreenServicesTest, RectanglesAndRows) {
  FillPattern();
  const std::string before = Snapshot();
  CellBuffer rect;
  SaveRect(70, 20, 80, 25, true, rect);
  // The corners are passed column first: 70 to 80 is 11 columns and 20 to 25 is 6 rows. Cells lie
  // row by row, so cells[11] begins row 21.
  ASSERT_EQ(rect.size, 11u * 6u);
  EXPECT_EQ(rect.cells[0], ReadCell(20, 70));
  EXPECT_EQ(rect.cells[11], ReadCell(21, 70));
  for (int r = 20; r <= 25; ++r) WriteAt(r, 70, 0x07, std::string(11, ' '));
  RestoreRect(70, 20, 80, 25, false, rect);
  EXPECT_EQ(Differences(Snapshot(), before), "");
  EXPECT_FALSE(rect.Empty());

  // Into the caller's own buffer, then released.
  WriteAt(1, 1, 0x1F, "abc");
  SaveRect(1, 1, 3, 1, false, rect);
  WriteAt(1, 1, 0x07, "xyz");
  RestoreRect(1, 1, 3, 1, true, rect);
  EXPECT_EQ(Text(1, 1, 3), "abc");
  EXPECT_TRUE(rect.Empty());

  RowBuffer row;
  SaveRow(12, row);
  const std::string line = Row(12);
  WriteAt(12, 1, 0x07, std::string(80, '-'));
  RestoreRow(12, row);
  EXPECT_EQ(Row(12), line);
}

TEST_F(ScreenServicesTest, AScreenKeptBeforeAResizeComesBackInItsRowsAndColumns) {
  Start(HeadlessSetup{40, true, 120});
  UseWholeDisplay(true);
  WriteAt(3, 90, 0x1F, "wide");
  WriteAt(30, 1, 0x1F, "low");
  ScreenSave save;
  SaveScreen(save);
  ClearScreen();
  // Columns come first here: 120 by 40 becomes 100 by 30. A copy that ignored the saved row length
  // would put cells of columns 101 to 120 into the next row.
  kit_.screen->Resize(100, 30);
  KeyWaiting();  // a wait point: the screen takes the new size
  ASSERT_EQ(ScreenCols(), 100);
  RestoreScreen(save);
  EXPECT_EQ(Text(3, 90, 4), "wide");
  EXPECT_EQ(Text(30, 1, 3), "low");
  EXPECT_EQ(Text(4, 1, 4), "    ") << "no row spills into the next";
  UseWholeDisplay(false);
}

TEST(ScreenFacts, VideoAdapterFollowsTheDisplay) {
  StartHeadlessScreen(HeadlessSetup{25, true});
  EXPECT_EQ(VideoAdapter(), 6);
  StartHeadlessScreen(HeadlessSetup{25, false});
  EXPECT_EQ(VideoAdapter(), 5);
}

}  // namespace
}  // namespace morv
