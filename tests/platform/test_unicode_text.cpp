// UTF-8 decoded and encoded, and the cells a character takes on a terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/unicode_text.h"

namespace morv {
namespace {

// Checks the decoding of the first character in a byte string, its encoding back to bytes, and the
// number of terminal cells a character takes. A malformed start gives the replacement character
// with length 1, so a caller that steps on by the length looks at the very next byte.
TEST(UnicodeText, DecodeGivesTheCharacterOrOneReplacementPerBadByte) {
  const struct {
    std::string bytes;
    char32_t cp;
    std::size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9!", U'\u00E9', 2},
      {"\xE2\x80\x94", U'\u2014', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xC3", kReplacementCharacter, 1},          // cut off
      {"\xC0\x80", kReplacementCharacter, 1},      // overlong
      {"\xED\xA0\x80", kReplacementCharacter, 1},  // a surrogate
      {"\xF4\x90\x80\x80", kReplacementCharacter, 1},
      {"\x82", kReplacementCharacter, 1},  // a continuation byte alone
      {"\xE2\x28\xA1", kReplacementCharacter, 1},
  };
  for (const auto& c : cases) {
    std::size_t length = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, length), c.cp) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
    // A bad byte decodes to the replacement character, whose own encoding differs from that byte,
    // so only good input can make the round trip.
    if (c.cp != kReplacementCharacter) {
      std::string back;
      AppendUtf8(back, c.cp);
      EXPECT_EQ(back, c.bytes.substr(0, c.length));
    }
  }
}

TEST(UnicodeText, WidthsOfCharacters) {
  // U+3099 is a combining mark among the wide kana, so zero width has to win over the wide range
  // around it. U+2E7F lies just below the wide CJK radicals and pins that border.
  const std::pair<char32_t, int> cases[] = {
      {U'a', 1},          {U'\u00E9', 1},     {U'\u0436', 1},      {U'\u2500', 1},      {U'\u0301', 0},
      {U'\u200B', 0},     {U'\uFE0F', 0},     {U'\u4E2D', 2},      {U'\uAC00', 2},      {U'\uFF21', 2},
      {U'\U0001F600', 2}, {U'\U00020000', 2}, {U'\u3099', 0},      {U'\u3042', 2},      {U'\u2E7F', 1},
  };
  for (auto [cp, width] : cases) EXPECT_EQ(GlyphWidth(cp), width) << std::hex << static_cast<std::uint32_t>(cp);
}

}  // namespace
}  // namespace morv
