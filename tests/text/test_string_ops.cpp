/*
 * Pins the exact results of the text helpers on small inputs: case mapping, padding, trimming,
 * editing, setting lines, and number, date and time text. Some helpers return new text, while the
 * editing and splitting ones change the Str255 handed to them, so those tests check the argument
 * after the call. Only the timer checks at the end read the clock, so they test ranges instead of
 * fixed values.
 */
#include <gtest/gtest.h>

#include "platform/bios_clock.h"
#include "text/string_ops.h"

namespace morv {
namespace {

TEST(StringOps, CaseTablesFollowCodePage437) {
  EXPECT_EQ(UpCaseIntl('a'), 'A');
  // The cast matters where char is signed: 0x8E would otherwise compare as a negative number.
  EXPECT_EQ(static_cast<std::uint8_t>(UpCaseIntl('\x84')), 0x8E);
  EXPECT_EQ(static_cast<std::uint8_t>(UpCaseIntl('\xA8')), 0xA8);
  EXPECT_EQ(static_cast<std::uint8_t>(UpCaseIntl('\x81')), 0x9A);
  EXPECT_EQ(static_cast<std::uint8_t>(UpCaseIntl('\xA7')), 0x4F);
  EXPECT_EQ(UpperCaseString("ansi.mrv\x84"), "ANSI.MRV\x8E");
}

TEST(StringOps, PaddingAndCentering) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", 4), "abcd");
  EXPECT_EQ(PadLeft("ab", 4), "  ab");
  // Text that is too long loses its right end here too, though the padding goes on the left.
  EXPECT_EQ(PadLeft("abcdef", 4), "abcd");
  // Of the three spare blanks, the odd one goes to the right.
  EXPECT_EQ(Center("ab", 5), " ab  ");
  EXPECT_EQ(Center("  ab ", 6), "  ab  ");
  EXPECT_EQ(CharString('-', 3), "---");
  // A value longer than 255 is cut, never refused.
  EXPECT_EQ(PadRight("x", 255).size(), 255u);
  EXPECT_EQ(Str255(std::string(300, 'y')).size(), 255u);
}

TEST(StringOps, TrimmingAndTests) {
  // Unlike Trim, TrimLeft leaves one blank of an all-blank text, so its result is not empty.
  EXPECT_EQ(TrimLeft("   "), " ");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(TrimRight(" a "), " a");
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank("   "));
  EXPECT_FALSE(IsBlank(" x "));
  EXPECT_TRUE(ContainsText("mrv", "C:\\MORV\\ANSI.MRV"));
  EXPECT_FALSE(ContainsText("xyz", "ANSI"));
}

TEST(StringOps, Editing) {
  Str255 s("a,b,c");
  ReplaceChar(s, ',', ';');
  EXPECT_EQ(s, "a;b;c");
  EXPECT_EQ(RemoveChar("a;b;c", ';'), "abc");
  // The second argument is a set of characters: removing the substring ";b" would give "a;c".
  RemoveChars(s, ";b");
  EXPECT_EQ(s, "ac");

  Str255 line("KEY=VALUE=2");
  EXPECT_EQ(ExtractUntil(line, '='), "KEY");
  EXPECT_EQ(line, "VALUE=2");
  Str255 none("abc");
  // Without the separator the whole text is taken and the source ends up empty.
  EXPECT_EQ(ExtractUntil(none, '='), "abc");
  EXPECT_TRUE(none.empty());
}

// Keys are upper-cased and values keep their case. Blanks around '=' stay, but those before a
// comment go. A '[' without its ']' drops the rest of the line, while a lone ']' is plain text.
TEST(StringOps, SplitSettingLine) {
  struct Case {
    const char* line;
    const char* key;
    const char* value;
  } cases[] = {
      {"[SETUP]", "", ""},
      {"SORT=NUMBER ; sorted by number", "SORT", "NUMBER"},
      {"KEY=A [x] B", "KEY", "A  B"},
      {"COLOR = BLUE", "COLOR ", " BLUE"},
      {"morvdir=c:\\morv", "MORVDIR", "c:\\morv"},
      {"NOEQUALS", "NOEQUALS", ""},
      {"A=B]C", "A", "B]C"},
      {"; whole line comment", "", ""},
      {"X=1 [unclosed", "X", "1"},
  };
  for (const Case& c : cases) {
    Str255 key, value;
    SplitSettingLine(c.line, key, value);
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(StringOps, Numbers) {
  EXPECT_EQ(IntToStr(38, 4, true), "0038");
  EXPECT_EQ(IntToStr(38, 4, false), "38");
  // Zeros fill the width in front of the sign.
  EXPECT_EQ(IntToStr(-5, 4, true), "00-5");
  EXPECT_EQ(IntToStr(12345, 2, true), "12345");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(IntToStr(-2147483647 - 1, 0, false), "-2147483648");
  EXPECT_EQ(HexLong(0x1A2B), "00001A2B");
  EXPECT_EQ(HexLong(0xFFFFFFFF), "FFFFFFFF");
  EXPECT_EQ(HexWord(0x1A2B, 4), "1A2B");
  EXPECT_EQ(HexWord(0x1A, 2), "1A");
  EXPECT_EQ(Count(0, "entry", "entries"), "0 entries");
  EXPECT_EQ(Count(1, "entry", "entries"), "1 entry");
  EXPECT_EQ(Count(2, "entry", "entries"), "2 entries");
}

TEST(StringOps, DosDatesAndTimes) {
  // The first day DOS counts, a leap day, and the last second it can hold.
  EXPECT_EQ(DosDateTimeIso(0x0021, 0x0000), "1980-01-01T00:00:00");
  EXPECT_EQ(DosDateText((20 << 9) | (2 << 5) | 29), "2000-02-29");
  // DOS stores seconds halved, so 29 reads as 58.
  EXPECT_EQ(DosTimeText((23 << 11) | (59 << 5) | 29), "23:59:58");
}

TEST(StringOps, ElapsedTime) {
  EXPECT_EQ(TicksToSecs(0), 0);
  EXPECT_EQ(TicksToSecs(1365), 75);
  // At about 18.2065 ticks a second, 1365 ticks are 74.97 seconds and 1355 are 74.42; truncation
  // would give 74 for both.
  EXPECT_EQ(TicksToSecs(1355), 74);
  EXPECT_EQ(ElapsedTextOfTicks(1365), "01:15");     // 75 seconds
  // Minutes do not roll over into hours: 61 * 60 + 40 = 3,700.
  EXPECT_EQ(ElapsedTextOfTicks(67364), "61:40");    // 3,700 seconds
  EXPECT_EQ(ElapsedTextOfTicks(109239), "100:00");  // 6,000 seconds
  EXPECT_EQ(ElapsedTextOfTicks(0), "00:00");

  // A timer started just before midnight still counts forward after it.
  EventTimer t;
  t.startTicks = kTicksPerDay - 10;
  EXPECT_GT(ElapsedTicks(t), 0);
  // A started timer counts from the clock's reading of today.
  EventTimer started;
  // A value no clock reading has, so the range checks fail unless StartTimer replaces it.
  started.startTicks = -1;
  StartTimer(started);
  EXPECT_GE(started.startTicks, 0);
  EXPECT_LT(started.startTicks, kTicksPerDay);
  EXPECT_GE(ElapsedTicks(started), 0);
}

}  // namespace
}  // namespace morv
