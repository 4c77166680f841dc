// The ANSI-interpreting standard text output.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen/screen_kit.h"
#include "screen_text.h"

namespace morv {
namespace {

using testing::Text;

class AnsiOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessScreen();
    SetTextWindow(11, 3, 30, 10);  // 20 x 8
    SetTextAttr(0x07);
    ClearScreen();
    SetAnsiOutput(true);
  }
};

TEST_F(AnsiOutputTest, SelectGraphicRenditionSetsTheTextAttribute) {
  struct Case {
    const char* input;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {"\x1b[1;33;44mX", 0x1E},  // bold yellow on blue
      {"\x1b[31mX", 0x04},       // red is colour 4 on the PC
      {"\x1b[34;42mX", 0x21},    // blue on green
      {"\x1b[1;37;41;5mX", 0xCF},
      {"\x1b[36;40;7mX", 0x30},  // reverse
      {"\x1b[32;43;8mX", 0x66},  // concealed: foreground as background
      {"\x1b[1;35mX\x1b[0mX", 0x07},
      {"\x1b[1;35mX\x1b[mX", 0x07},
  };
  for (const auto& c : cases) {
    SetAnsiOutput(false);
    SetTextAttr(0x07);
    SetAnsiOutput(true);
    WriteText(c.input);
    EXPECT_EQ(TextAttr(), c.attr) << c.input;
    EXPECT_EQ(ReadCell(CursorRow(), CursorCol() - 1).attr, c.attr) << c.input;
  }
}

TEST_F(AnsiOutputTest, ColoursStartFromTheTextAttributeOfTheMoment) {
  SetAnsiOutput(false);
  SetTextAttr(0x1F);
  SetAnsiOutput(true);
  WriteText("\x1b[31mX");  // only the foreground changes; bold stays
  EXPECT_EQ(TextAttr(), 0x1C);
}

// The viewer switches the ANSI output on first and sets its text attribute
// afterwards: the colours go on from that attribute, not from the one the
// output was switched on with.
TEST_F(AnsiOutputTest, ColoursGoOnFromATextAttributeSetWhileAnsiIsOn) {
  SetTextAttr(0x1F);
  WriteText("\x1b[31mX");
  EXPECT_EQ(TextAttr(), 0x1C);
  SetTextAttr(0x30);
  WriteText("\x1b[5mX");
  EXPECT_EQ(TextAttr(), 0xB0);
  WriteText("\x1b[7mX");  // reverse is kept while the attribute is the interpreter's own
  SetTextAttr(TextAttr());
  WriteText("\x1b[1mX");
  EXPECT_EQ(TextAttr(), 0x8B);
}

TEST_F(AnsiOutputTest, CursorSequencesWorkInsideTheWindow) {
  WriteText("\x1b[3;5HA");
  EXPECT_EQ(Text(5, 15, 1), "A");
  WriteText("\x1b[2AB");  // up two
  EXPECT_EQ(Text(3, 16, 1), "B");
  WriteText("\x1b[9AC");  // past the top: stays on the first row
  EXPECT_EQ(Text(3, 17, 1), "C");
  WriteText("\x1b[3B\x1b[4DD");
  EXPECT_EQ(Text(6, 14, 1), "D");
  WriteText("\x1b[99;99fE");  // clamped to the bottom-right cell; the wrap scrolls
  EXPECT_EQ(Text(9, 30, 1), "E");
  EXPECT_EQ(CursorRow(), 10);
  EXPECT_EQ(CursorCol(), 11);
  WriteText("\x1b[H\x1b[10CF");
  EXPECT_EQ(Text(3, 21, 1), "F");
}

TEST_F(AnsiOutputTest, EraseAndSavedCursor) {
  WriteText("abcdefgh\x1b[1;4H\x1b[K");
  EXPECT_EQ(Text(3, 11, 8), "abc     ");
  WriteText("\x1b[2;2H\x1b[sxyz\x1b[u!");
  EXPECT_EQ(Text(4, 12, 3), "!yz");
  WriteText("\x1b[2J");
  EXPECT_EQ(Text(3, 11, 8), "        ");
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorCol(), 11);
}

TEST_F(AnsiOutputTest, OtherSequencesAreDroppedUnseen) {
  WriteText("a\x1b[?25lb\x1b[5nc\x1b[1Jd\x1b[2Ke\x1bXf");
  EXPECT_EQ(Text(3, 11, 8), "abcdeXf ");
}

// An ESC inside an unfinished sequence breaks it off and begins the next one.
TEST_F(AnsiOutputTest, AnEscapeInsideASequenceBeginsTheNextOne) {
  WriteText("a\x1b[3\x1b[32mb");
  EXPECT_EQ(Text(3, 11, 3), "ab ");
  EXPECT_EQ(TextAttr(), 0x02);
}

TEST_F(AnsiOutputTest, ASequenceMaySpanWrites) {
  WriteText("\x1b");
  WriteText("[1;3");
  WriteText("2mG");
  EXPECT_EQ(Text(3, 11, 1), "G");
  EXPECT_EQ(TextAttr(), 0x0A);
}

TEST_F(AnsiOutputTest, WithoutAnsiTheEscapeIsShownAsItsGlyph) {
  SetAnsiOutput(false);
  WriteText("\x1b[1m");
  EXPECT_EQ(Text(3, 11, 4), "\x1b[1m");
  EXPECT_EQ(TextAttr(), 0x07);
}

}  // namespace
}  // namespace morv
