// Code page 437 glyphs as Unicode and back.
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437_unicode.h"

namespace morv {
namespace {

// The code point of the UTF-8 text of one character, as the terminal is sent it.
char32_t Shown(std::uint8_t ch) {
  const std::string_view u = Cp437ToUtf8(ch);
  // The detour through unsigned char matters where char is signed: a byte such as 0xE2 would
  // otherwise be sign-extended and spoil the bits above it.
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(u[i])); };
  if (u.size() == 1) return b(0);
  if (u.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  // For 0xC4 the bytes are E2 94 80: 2 << 12 gives 0x2000, 0x14 << 6 gives 0x500 and the last byte
  // adds 0, so the result is 0x2500. Three bytes are enough for the glyphs of this code page.
  return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

TEST(Cp437Unicode, GlyphsOfTheDrawingCharacters) {
  struct Case {
    std::uint8_t ch;
    char32_t cp;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, 0x0020, " "},       {0x01, 0x263A, "\u263A"}, {0x1B, 0x2190, "\u2190"},
      {0x7F, 0x2302, "\u2302"},  {0x41, 0x0041, "A"},      {0x82, 0x00E9, "\u00E9"},
      {0xB0, 0x2591, "\u2591"},  {0xB1, 0x2592, "\u2592"}, {0xB2, 0x2593, "\u2593"},
      {0xB3, 0x2502, "\u2502"},  {0xBA, 0x2551, "\u2551"}, {0xBF, 0x2510, "\u2510"},
      {0xC0, 0x2514, "\u2514"},  {0xC4, 0x2500, "\u2500"}, {0xC9, 0x2554, "\u2554"},
      {0xCD, 0x2550, "\u2550"},  {0xD9, 0x2518, "\u2518"}, {0xDA, 0x250C, "\u250C"},
      {0xDB, 0x2588, "\u2588"},  {0xDC, 0x2584, "\u2584"}, {0xDF, 0x2580, "\u2580"},
      {0xE1, 0x00DF, "\u00DF"},  {0xFE, 0x25A0, "\u25A0"}, {0xFF, 0x00A0, "\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.ch), c.cp) << int(c.ch);
    EXPECT_EQ(Cp437ToUtf8(c.ch), c.utf8) << int(c.ch);
  }
}

TEST(Cp437Unicode, EveryUpperCharacterComesBackFromItsGlyph) {
  std::set<char32_t> seen;
  for (int ch = 0; ch < 256; ++ch) seen.insert(Shown(static_cast<std::uint8_t>(ch)));
  EXPECT_EQ(seen.size(), 255u);  // 00h and 20h share the space
  // Only the upper half makes the round trip. Below it stand control pictures such as 0x263A,
  // which the way back refuses.
  for (int ch = 0x80; ch < 0x100; ++ch) {
    std::uint8_t back = 0;
    // Fatal, because the value in back means nothing when the conversion fails.
    ASSERT_TRUE(UnicodeToCp437(Shown(static_cast<std::uint8_t>(ch)), back)) << ch;
    EXPECT_EQ(back, ch);
  }
}

// The way back is meant for typed characters, so a code point is refused when it lies outside the
// page, is a control code such as 0x1B, or is only the picture of one.
TEST(Cp437Unicode, TypedCodePointsOutsideTheCodePageAreRefused) {
  std::uint8_t ch = 0;
  EXPECT_TRUE(UnicodeToCp437(U'~', ch));
  EXPECT_EQ(ch, '~');
  EXPECT_FALSE(UnicodeToCp437(0x20AC, ch));  // euro sign
  EXPECT_FALSE(UnicodeToCp437(0x263A, ch));  // a control picture is no typed character
  EXPECT_FALSE(UnicodeToCp437(0x1B, ch));
  EXPECT_FALSE(UnicodeToCp437(0x1F600, ch));
}

}  // namespace
}  // namespace morv
