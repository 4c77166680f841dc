// morvscreen in tmux: the glyphs of the screen at their cells, the key words
// of keys sent through the terminal, and the terminal given back at the end.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>

#include "e2e/screen_demo_fixture.h"
#include "e2e/tmux_session.h"

namespace morv {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ScreenDemoE2e : public testing::ScreenDemoSession {};

TEST_F(ScreenDemoE2e, DrawingCharactersShowAsTheirGlyphsAtTheirCells) {
  const auto lines = session_->Capture();
  // Must stop the test when it fails, since the rows below are indexed without another check.
  ASSERT_GE(lines.size(), 25u);
  // Rows and columns count from 1 as on the screen, so the comparison takes one off each.
  struct Cell {
    int row, col;
    std::uint8_t ch;
  };
  const Cell cells[] = {
      {1, 1, 0xDA},  {1, 80, 0xBF},  {25, 1, 0xC0},  {25, 80, 0xD9},  // the panel's outer box
      {1, 2, 0xC4},  {13, 1, 0xB3},                                   // its lines
      {2, 3, 0xDA},  {24, 78, 0xD9},                                  // the inner box
      {15, 5, 0xDA}, {15, 72, 0xBF}, {19, 5, 0xC0},  {19, 72, 0xD9},  // the bevel window
      {17, 7, 0xB1}, {17, 40, 0xB1}, {17, 70, 0xB1},                  // the gauge at 100 %
  };
  for (const auto& c : cells) {
    EXPECT_EQ(lines[c.row - 1][c.col - 1], testing::Glyph(c.ch)) << "row " << c.row << ", column " << c.col;
  }
  // Index 17 is row 18, under the gauge, whose columns are 7 to 70. "0%" starts at column 7 and
  // "100%" ends at column 70, in line with its two ends.
  EXPECT_EQ(lines[17].substr(6, 2), U"0%");
  EXPECT_EQ(lines[17].substr(37, 3), U"50%");
  EXPECT_EQ(lines[17].substr(66, 4), U"100%");
  EXPECT_NE(lines[0].find(U" MORV Screen Demo "), std::u32string::npos);
  EXPECT_NE(lines[14].find(U" Update MORV : DEMO.DDD "), std::u32string::npos);
  EXPECT_NE(lines[6].find(U"Shades: \u2591\u2592\u2593\u2588"), std::u32string::npos);
  EXPECT_NE(lines[6].find(U"\u2554\u2550\u2557 \u2552\u2550\u2555"), std::u32string::npos);
}

TEST_F(ScreenDemoE2e, KeysArriveAsTheirKeyWords) {
  struct Key {
    const char* send;
    bool literal;
    // The key word as four hex digits: the scan code in the high byte, the character in the low
    // byte. Keys without a character have 00 there, as Up has with 4800h, and Enter gives 1C0Dh.
    const char* word;
  };
  const Key keys[] = {
      {"Up", false, "4800h"},     {"Down", false, "5000h"},    {"Left", false, "4B00h"},
      {"Right", false, "4D00h"},  {"Home", false, "4700h"},    {"End", false, "4F00h"},
      {"PPage", false, "4900h"},  {"NPage", false, "5100h"},   {"IC", false, "5200h"},
      {"DC", false, "5300h"},     {"F1", false, "3B00h"},      {"F10", false, "4400h"},
      {"C-Left", false, "7300h"}, {"C-Right", false, "7400h"}, {"Escape", false, "011Bh"},
      {"M-a", false, "1E00h"},    {"M-x", false, "2D00h"},     {"Enter", false, "1C0Dh"},
      {"BSpace", false, "0E08h"}, {"Tab", false, "0F09h"},     {"C-z", false, "2C1Ah"},
      {"C-s", false, "1F13h"},
      {"C-c", false, "2E03h"},    {"KP+", false, "4E2Bh"},     {"KP-", false, "4A2Dh"},
      {"+", true, "0D2Bh"},       {"-", true, "0C2Dh"},        {"\xC3\xA9", true, "0082h"},
      {"Escape", false, "011Bh"},
  };
  std::string last;
  for (const auto& k : keys) {
    // A word still on the screen from the key before would satisfy the wait even if the new key
    // never arrived. The z puts 2C7Ah there first.
    if (last == k.word) {  // the same word twice: show something else between
      session_->SendText("z");
      ASSERT_TRUE(session_->WaitFor("Key word 2C7Ah", 16));
    }
    // Literal text is typed as characters, other entries are sent by key name. This keeps the plus
    // of the main keys (0D2Bh) apart from that of the keypad (4E2Bh).
    if (k.literal) {
      session_->SendText(k.send);
    } else {
      session_->SendKey(k.send);
    }
    EXPECT_TRUE(session_->WaitFor(std::string("Key word ") + k.word, 16, 5000))
        << "sent " << k.send << ", expected " << k.word << "\n" << Dump();
    last = k.word;
  }
  // The last eight keys of the table, newest first. Changing the end of the table means changing
  // this line too.
  EXPECT_TRUE(session_->WaitFor("Last keys: 011B 0082 0C2D 0D2B 4A2D 4E2B 2E03 1F13", 21));
}

TEST_F(ScreenDemoE2e, QEndsTheProgramAndGivesTheTerminalBack) {
  session_->SendText("q");
  // Starts at a value that no expected exit status has, so a status never filled in cannot pass
  // for 0.
  int status = -1;
  ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
  EXPECT_EQ(status, 0);
  // Back on the normal screen: the panel is gone with the alternate screen.
  const auto lines = session_->Capture();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0][0], testing::Glyph(0xDA)) << Dump();
}

TEST_F(ScreenDemoE2e, TerminateSignalEndsLikeABreakAndGivesTheTerminalBack) {
  const int pid = session_->ProgramPid();
  // Must hold before the signal is sent: kill with 0 would signal the test's own process group,
  // and with -1 every process it may signal.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = -1;
  ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
  // Differs from the 0 that q gives, so a caller can tell an ended run from a broken-off one.
  EXPECT_EQ(status, 255);
  const auto lines = session_->Capture();
  ASSERT_FALSE(lines.empty());
  // The panel's corner stood at this cell, so another character here shows that the normal screen
  // is back after a signal too.
  EXPECT_NE(lines[0][0], testing::Glyph(0xDA)) << Dump();
}

}  // namespace
}  // namespace morv
