// Word pairs, buttons, shadowed labels, the key button prompt and the tones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_screen_fixture.h"
#include "platform/screen/speaker.h"
#include "ui/buttons_and_prompts.h"
#include "ui/sounds.h"

namespace morv {
namespace {

using ButtonsTest = testing::HeadlessScreenTest;

// The shadow uses half blocks whose foreground repeats the background below. On 1Fh that gives
// 01h, blue on black: DFh paints the upper half of the cell at the right blue and leaves the lower
// half black, and DCh does the reverse in the row beneath.
TEST_F(ButtonsTest, FlatButtonWithItsHalfBlockShadow) {
  FillRect(1, 1, 25, 80, 0x1F, ' ');
  ButtonRec b;
  InitButton(b, 10, 20, 0x4E, 0x4F, 0, "~O~k ~G~o", 8, true);
  EXPECT_EQ(b.width, 5);  // nine characters less four tildes
  EXPECT_EQ(Text(10, 20, 5), "Ok Go");
  EXPECT_EQ(Attr(10, 20), 0x4E);  // "~" parts in AttrA
  EXPECT_EQ(Attr(10, 21), 0x4F);
  // Shadow: the background below as foreground on black.
  EXPECT_EQ(ReadCell(10, 25), (Cell{0xDF, 0x01}));
  EXPECT_EQ(Text(11, 21, 5), std::string(5, '\xDC'));
  EXPECT_EQ(Attr(11, 25), 0x01);
  EXPECT_EQ(Text(11, 20, 1), " ");

  // On black the same rule would give 00h, which shows nothing, so 70h is expected instead. With
  // wcLeft the shadow lies one column to the left: caption in columns 20 to 23, shadow in 19 to
  // 22.
  FillRect(1, 1, 25, 80, 0x07, ' ');
  InitButton(b, 10, 20, 0x4E, 0x4F, 0, "Left", wcLeft, true);
  EXPECT_EQ(ReadCell(10, 19), (Cell{0xDF, 0x70}));  // black below: 70h
  EXPECT_EQ(Text(11, 19, 4), std::string(4, '\xDC'));
  EXPECT_EQ(Text(11, 23, 1), " ");
}

TEST_F(ButtonsTest, PressingMovesTheCaptionOntoItsShadowAndGivesTheRowsBack) {
  FillRect(1, 1, 25, 80, 0x1F, '.');
  ButtonRec b;
  InitButton(b, 10, 20, 0x4E, 0x4F, 0, "~O~k", 8, true);
  const std::string before = Snapshot();
  std::vector<std::string> pressed;
  // PressButton restores the screen before it returns, so the pressed look can be read only from
  // onShow.
  kit_.screen->onShow = [&](const ScreenImage&) { pressed.push_back(Text(10, 19, 5) + "|" + Text(11, 19, 5)); };
  PressButton(b);
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0], ". Ok |..  .");
  EXPECT_EQ(kit_.keys->sleptMs, 250);
  EXPECT_EQ(Differences(Snapshot(), before), "");

  InitButton(b, 10, 40, 0x4E, 0x4F, 0, "Ok", wcLeft, true);
  const std::string left = Snapshot();
  pressed.clear();
  kit_.screen->onShow = [&](const ScreenImage&) { pressed.push_back(Text(10, 38, 5) + "|" + Text(11, 38, 5)); };
  PressButton(b);
  // Columns 38 to 42: the caption moves from column 40 to 39, the cell it leaves at 41 turns
  // blank, and so do the shadow cells 39 and 40 in row 11.
  EXPECT_EQ(pressed.at(0), ".Ok .|.  ..");
  EXPECT_EQ(Differences(Snapshot(), left), "");
}

TEST_F(ButtonsTest, BoxButtonRaisedAndSunken) {
  FillRect(1, 1, 25, 80, 0x07, ' ');
  ButtonRec b;
  InitButton(b, 5, 10, 0x7F, 0x70, 1, "~Y~es", 8, true);
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(ReadCell(5, 10), (Cell{0xDA, 0x7F}));  // raised: top-left lit
  EXPECT_EQ(ReadCell(7, 16), (Cell{0xD9, 0x70}));  // 3 rows, width + 4 columns
  EXPECT_EQ(Text(6, 12, 3), "Yes");
  EXPECT_EQ(Attr(6, 12), 0x70);  // "~" part in AttrB
  EXPECT_EQ(Attr(6, 13), 0x7F);
  const std::string before = Snapshot();
  std::vector<Cell> corner;
  // Pressing swaps the two frame attributes: this corner is 70h at rest and 7Fh while down.
  kit_.screen->onShow = [&](const ScreenImage&) { corner.push_back(ReadCell(7, 16)); };
  PressButton(b);
  ASSERT_EQ(corner.size(), 1u);
  EXPECT_EQ(corner[0], (Cell{0xD9, 0x7F}));  // sunken: bottom-right lit
  EXPECT_EQ(Differences(Snapshot(), before), "");
}

TEST_F(ButtonsTest, ShadowedLabelOfTheErrorReport) {
  FillRect(1, 1, 25, 80, 0xB8, ' ');
  // The byte 01h encloses the hot letter as the tilde does in a button caption. The literal is
  // split because \x01 followed directly by C would be read as the single escape 1Ch.
  WriteShadowedLabel(18, 30, 0x7E, 0xB6, 0x7F, "Any Key \x01" "C\x01" "ontinues");
  EXPECT_EQ(Text(18, 30, 17), "Any Key Continues");
  EXPECT_EQ(Attr(18, 37), 0x7E);
  EXPECT_EQ(Attr(18, 38), 0x7F);  // the hot letter
  EXPECT_EQ(Attr(18, 39), 0x7E);
  EXPECT_EQ(ReadCell(18, 47), (Cell{0xDF, 0x0B}));
  EXPECT_EQ(Text(19, 31, 17), std::string(17, '\xDC'));
  EXPECT_EQ(Attr(19, 31), 0x0B);
  EXPECT_EQ(Attr(19, 30), 0xB8);
}

TEST_F(ButtonsTest, KeyButtonPromptWaitsForAKeyAndGivesTheScreenBack) {
  FillPattern();
  NormalCursor();
  GotoAbs(3, 4);
  const std::string before = Snapshot();
  // Queued before the call, because the prompt does not return without a key. Its low byte 61h is
  // the 'a' expected in key.
  kit_.keys->Push(0x1E61);
  std::vector<std::string> shown;
  kit_.screen->onShow = [&](const ScreenImage&) { shown.push_back(Text(11, 12, 12)); };
  std::uint8_t key = 0;
  KeyButtonPrompt(10, 10, 0x4F, " Press a key ", key);
  EXPECT_EQ(key, 'a');
  ASSERT_GE(shown.size(), 1u);
  EXPECT_EQ(shown.front(), " Press a key");
  EXPECT_EQ(Differences(Snapshot(), before), "");
  EXPECT_EQ(GetCursorShape(), 0x0607);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorCol(), 4);

  // A text that would pass column 78 moves the button left.
  kit_.keys->Push(0x011B);
  std::vector<std::string> edge;
  kit_.screen->onShow = [&](const ScreenImage&) { edge.push_back(Text(11, 62, 18)); };
  // Starting at column 70 would give 70 + 14 + 2 = 86, eight past the limit, so the box starts at
  // 62.
  KeyButtonPrompt(10, 70, 0x4F, "0123456789ABCD", key);
  EXPECT_EQ(key, kKeyEsc);
  ASSERT_GE(edge.size(), 1u);
  EXPECT_EQ(edge.front(), "\xB3 0123456789ABCD \xB3");  // column 62: 14 + 62 + 2 = 78
}

TEST_F(ButtonsTest, TonesRingTheBellOnceEachAndTheChirpIsSilent) {
  Beep();
  EXPECT_EQ(kit_.screen->bells, 1);
  EXPECT_EQ(kit_.keys->sleptMs, 75);
  TwoToneBeep();
  EXPECT_EQ(kit_.screen->bells, 2);
  Chirp();
  EXPECT_EQ(kit_.screen->bells, 2);
  EXPECT_FALSE(Speaker().on);
  Tone(220, 200);
  EXPECT_EQ(kit_.screen->bells, 3);

  // The timer's divisor has 16 bits: 1193181 / 18 is 66287, above 65535, so the speaker stays off,
  // while 1193181 / 19 is 62799 and fits.
  SoundOn(18);
  EXPECT_FALSE(Speaker().on);
  SoundOn(19);
  EXPECT_TRUE(Speaker().on);
  EXPECT_EQ(Speaker().divisor, 1193181 / 19);
  SoundOff();
  EXPECT_FALSE(Speaker().on);
}

}  // namespace
}  // namespace morv
