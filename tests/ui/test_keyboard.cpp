// Key codes and the key buffer tests.
#include <gtest/gtest.h>

#include "headless_screen_fixture.h"
#include "ui/keyboard.h"

namespace morv {
namespace {

using KeyboardTest = testing::HeadlessScreenTest;

// A key word holds the scan code in its high byte and the character in its low byte. A low byte
// other than zero is the result as it stands; with zero, the scan code plus 128 is, so 1E00h gives
// 9Eh. F12 thus shares code 06h with Ctrl-F, and only GetKeyWord tells them apart.
TEST_F(KeyboardTest, GetKeyGivesCharactersOrScanCodePlus128) {
  struct Case {
    std::uint16_t word;
    std::uint8_t code;
  };
  const Case cases[] = {
      {0x5000, kKeyDown},  {0x4800, kKeyUp},      {0x4B00, kKeyLeft},   {0x4D00, kKeyRight},
      {0x4700, kKeyHome},  {0x4F00, kKeyEnd},     {0x4900, kKeyPgUp},   {0x5100, kKeyPgDn},
      {0x5200, kKeyIns},   {0x5300, kKeyDel},     {0x3B00, kKeyF1},     {0x7300, kKeyCtrlLeft},
      {0x7400, kKeyCtrlRight},
      {0x1E00, 0x9E},      // Alt-A
      {0x1F13, 0x13},      // Ctrl-S
      {0x1C0D, kKeyEnter}, {0x011B, kKeyEsc},     {0x0E08, kKeyBackspace}, {0x0F09, kKeyTab},
      {0x0082, 0x82},      // a typed code page character
      {0x8600, 0x06},      // F12: (86h + 128) mod 256
  };
  for (const auto& c : cases) {
    kit_.keys->Push(c.word);
    EXPECT_EQ(GetKey(), c.code) << std::hex << c.word;
  }
  kit_.keys->Push(0x4800);
  EXPECT_EQ(GetKeyWord(), 0x4800);
}

TEST_F(KeyboardTest, GetKeyWaitsForAKeyTypedLater) {
  // The key falls due at 700 ms on the headless clock, and the wait must end exactly then.
  kit_.keys->Push(0x1C0D, 700);
  EXPECT_EQ(GetKey(), kKeyEnter);
  EXPECT_EQ(kit_.keys->Now(), 700);
}

TEST_F(KeyboardTest, KeyIsTakesOnlyAMatchingFirstKey) {
  EXPECT_FALSE(KeyIs(kKeyEsc));  // nothing waiting, no wait
  // The 'a' in front hides the Esc behind it until GetKey removes it; a failed KeyIs takes
  // nothing.
  kit_.keys->Push({0x1E61, 0x011B});
  EXPECT_FALSE(KeyIs(kKeyEsc));
  EXPECT_FALSE(KeyIs(kKeyEsc));
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_TRUE(KeyIs(kKeyEsc));
  EXPECT_FALSE(KeyWaiting());
  kit_.keys->Push(0x5000);
  EXPECT_TRUE(KeyIs(kKeyDown));
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(KeyboardTest, ReadKeyIfAnyAndFlush) {
  std::uint16_t w = 0;
  EXPECT_FALSE(ReadKeyIfAny(w));
  kit_.keys->Push({0x3920, 0x1C0D});
  EXPECT_TRUE(ReadKeyIfAny(w));
  EXPECT_EQ(w, 0x3920);
  // Drops the Enter still queued behind the space.
  FlushKeyboard();
  EXPECT_FALSE(ReadKeyIfAny(w));
  // The start-up step empties the buffer too.
  kit_.keys->Push({0x1E61, 0x1F73});
  EXPECT_TRUE(KeyWaiting());
  // Keys pushed before InitKeyboard are lost, so a test must queue its keys after the fixture's
  // Start.
  InitKeyboard();
  EXPECT_FALSE(ReadKeyIfAny(w));
}

}  // namespace
}  // namespace morv
