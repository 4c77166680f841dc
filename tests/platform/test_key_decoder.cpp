// Terminal input bytes to BIOS key words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/key_input.h"

namespace morv {
namespace {

// All words of `bytes` arriving at once, with every wait resolved.
std::vector<std::uint16_t> Decode(const std::string& bytes, std::vector<KeySequence> terminal = {}) {
  KeyDecoder d(std::move(terminal));
  std::vector<std::uint16_t> out;
  d.Feed(bytes, 0, out);
  d.Expire(1000, out);
  return out;
}

using Words = std::vector<std::uint16_t>;

TEST(KeyDecoder, KeysOfTheTerminals) {
  struct Case {
    const char* bytes;
    std::uint16_t word;
  };
  const Case cases[] = {
      // arrows: normal and application cursor keys
      {"\x1b[A", 0x4800}, {"\x1b[B", 0x5000}, {"\x1b[D", 0x4B00}, {"\x1b[C", 0x4D00},
      {"\x1bOA", 0x4800}, {"\x1bOB", 0x5000}, {"\x1bOD", 0x4B00}, {"\x1bOC", 0x4D00},
      // Home/End in their xterm, VT220 and rxvt forms
      {"\x1b[H", 0x4700}, {"\x1bOH", 0x4700}, {"\x1b[1~", 0x4700}, {"\x1b[7~", 0x4700},
      {"\x1b[F", 0x4F00}, {"\x1bOF", 0x4F00}, {"\x1b[4~", 0x4F00}, {"\x1b[8~", 0x4F00},
      {"\x1b[5~", 0x4900}, {"\x1b[6~", 0x5100}, {"\x1b[2~", 0x5200}, {"\x1b[3~", 0x5300},
      // F-keys: xterm, VT220, the Linux console
      {"\x1bOP", 0x3B00}, {"\x1bOQ", 0x3C00}, {"\x1bOR", 0x3D00}, {"\x1bOS", 0x3E00},
      {"\x1b[11~", 0x3B00}, {"\x1b[15~", 0x3F00}, {"\x1b[17~", 0x4000}, {"\x1b[21~", 0x4400},
      {"\x1b[[A", 0x3B00}, {"\x1b[[E", 0x3F00},
      // modifiers
      {"\x1b[1;5D", 0x7300}, {"\x1b[1;5C", 0x7400}, {"\x1bOd", 0x7300}, {"\x1bOc", 0x7400},
      {"\x1bO5D", 0x7300}, {"\x1b[1;2A", 0x4800}, {"\x1b[1;3A", 0x9800}, {"\x1b[5;5~", 0x8400},
      {"\x1b[1;5H", 0x7700}, {"\x1b[1;2P", 0x5400}, {"\x1b[15;5~", 0x6200}, {"\x1b[3^", 0x9300},
      {"\x1b[Z", 0x0F00},
      // keypad in application mode
      {"\x1bOk", 0x4E2B}, {"\x1bOm", 0x4A2D}, {"\x1bOM", 0x1C0D}, {"\x1bOp", 0x5230},
      // single bytes
      {"\r", 0x1C0D}, {"\t", 0x0F09}, {"\x7f", 0x0E08}, {"\x08", 0x0E08}, {"\n", 0x240A},
      {"\x01", 0x1E01}, {"\x03", 0x2E03}, {"\x13", 0x1F13}, {"\x1a", 0x2C1A}, {"\x00", 0x0300},
      {"a", 0x1E61}, {"A", 0x1E41}, {"z", 0x2C7A}, {"1", 0x0231}, {"!", 0x0221}, {"0", 0x0B30},
      {"-", 0x0C2D}, {"+", 0x0D2B}, {"=", 0x0D3D}, {" ", 0x3920}, {"~", 0x297E}, {"\\", 0x2B5C},
      {"/", 0x352F}, {"?", 0x353F}, {"[", 0x1A5B}, {"'", 0x2827},
      // Alt with the ESC prefix
      {"\x1b" "a", 0x1E00}, {"\x1b" "A", 0x1E00}, {"\x1bx", 0x2D00}, {"\x1b" "1", 0x7800},
      {"\x1b" "0", 0x8100}, {"\x1b-", 0x8200}, {"\x1b\r", 0x1C00},
      // typed characters of the code page
      {"\xc3\xa9", 0x0082}, {"\xc3\x9c", 0x009A}, {"\xe2\x96\x91", 0x00B0}, {"\xc2\xa3", 0x009C},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes[0] == 0 ? std::string(1, '\0') : std::string(c.bytes);
    EXPECT_EQ(Decode(bytes), Words{c.word}) << "bytes: " << ::testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, EditingKeysOfMoreTerminals) {
  struct Case {
    const char* bytes;
    std::uint16_t word;
    const char* terminal;
  };
  const Case cases[] = {
      {"\x1b[P", 0x5300, "st: Delete outside keypad mode"},
      {"\x1b[4h", 0x5200, "st: Insert outside keypad mode"},
      {"\x1b[3;5~", 0x9300, "xterm: Ctrl-Delete"},
      {"\x1b[2;2~", 0x5200, "xterm: Shift-Insert"},
      {"\x1b[1;2H", 0x4700, "xterm: Shift-Home"},
      {"\x1b[1;2F", 0x4F00, "xterm: Shift-End"},
      {"\x1b[1;5F", 0x7500, "xterm: Ctrl-End"},
      {"\x1b[7$", 0x4700, "rxvt: Shift-Home"},
      {"\x1b[8^", 0x7500, "rxvt: Ctrl-End"},
      {"\x1b[3$", 0x5300, "rxvt: Shift-Delete"},
      {"\x1bOn", 0x532E, "keypad . in application mode (Num Lock on)"},
      {"\x1b[27;5;114~", 0x1312, "xterm modifyOtherKeys: Ctrl-R"},
      {"\x1b[27;2;13~", 0x1C0D, "xterm modifyOtherKeys: Shift-Enter"},
      {"\x1b[27;3;97~", 0x1E00, "xterm modifyOtherKeys: Alt-a"},
      {"\x1b[114;5u", 0x1312, "CSI u: Ctrl-R"},
      {"\x1b[97;2u", 0x1E41, "CSI u: Shift-a"},
      {"\x1b[9;2u", 0x0F00, "CSI u: Shift-Tab"},
      {"\x1b[27u", 0x011B, "CSI u: Esc"},
      {"\x1b[233u", 0x0082, "CSI u: a character of the code page"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), Words{c.word}) << c.terminal;
}

TEST(KeyDecoder, PastedTextArrivesAsTypedCharactersWithoutItsWrapper) {
  Words path;
  for (char c : std::string("/home/me/snippets")) path.push_back(KeyWordOfAscii(static_cast<std::uint8_t>(c)));
  EXPECT_EQ(Decode("/home/me/snippets"), path);
  EXPECT_EQ(Decode("\x1b[200~/home/me/snippets\x1b[201~"), path);
  // The wrapper split over reads, and a character of the code page inside.
  KeyDecoder d;
  Words out;
  d.Feed("\x1b[20", 0, out);
  d.Feed("0~/home/m\xc3", 1, out);
  d.Feed("\xa9\x1b[2", 2, out);
  d.Feed("01~", 3, out);
  d.Expire(1000, out);
  Words expected;
  for (char c : std::string("/home/m")) expected.push_back(KeyWordOfAscii(static_cast<std::uint8_t>(c)));
  expected.push_back(0x0082);
  EXPECT_EQ(out, expected);
}

TEST(KeyDecoder, WhatIsNotAKeyGivesNothing) {
  const char* cases[] = {
      "\x1b[?1;2c",         // a terminal's answer
      "\x1b[I",             // focus report
      "\x1b[99~",           // no such key
      "\xe2\x82\xac",       // the euro sign is not in the code page
      "\xf0\x9f\x98\x80",   // nor is an emoji
  };
  for (const char* c : cases) EXPECT_EQ(Decode(c), Words{}) << ::testing::PrintToString(std::string(c));
}

TEST(KeyDecoder, TheMouseWheelGivesAWordANotchAndTheRestOfTheMouseNothing) {
  const struct {
    const char* bytes;
    Words words;
  } cases[] = {
      {"\x1b[<64;10;5M", {kKeyWordWheelUp}},
      {"\x1b[<65;1;1M", {kKeyWordWheelDown}},
      {"\x1b[<81;200;50M", {kKeyWordWheelDown}},  // with Ctrl held
      {"\x1b[<68;3;3M", {kKeyWordWheelUp}},       // with Shift held
      {"\x1b[<64;10;5m", {}},                     // a release
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {}},          // a click
      {"\x1b[<32;11;5M", {}},                     // a drag
      {"\x1b[M`!!", {kKeyWordWheelUp}},           // the X10 form: 32 + 64
      {"\x1b[Ma!!", {kKeyWordWheelDown}},
      {"\x1b[M !!x", {0x2D78}},                   // an X10 click, then a key
      {"\x1b[M`", {}},                            // cut off
      {"\x1b[<64;10;5Mq\x1b[<65;10;5M", {kKeyWordWheelUp, 0x1071, kKeyWordWheelDown}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.words) << ::testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  EXPECT_EQ(Decode("\x1b[A\x1b[Bx\x1bOP\xc3\xa9\r"), (Words{0x4800, 0x5000, 0x2D78, 0x3B00, 0x0082, 0x1C0D}));
}

TEST(KeyDecoder, ALoneEscIsReportedAfterTwentyFiveMilliseconds) {
  KeyDecoder d;
  Words out;
  d.Feed("\x1b", 1000, out);
  EXPECT_EQ(out, Words{});
  EXPECT_EQ(d.Deadline(), 1000 + kLoneEscapeMs);
  d.Expire(1024, out);
  EXPECT_EQ(out, Words{});
  d.Expire(1025, out);
  EXPECT_EQ(out, Words{0x011B});
  EXPECT_EQ(d.Deadline(), -1);
  // A letter typed after the Esc was reported is a letter, not Alt.
  d.Feed("x", 1100, out);
  EXPECT_EQ(out, (Words{0x011B, 0x2D78}));
}

TEST(KeyDecoder, TwoEscapesAreTwoEscKeys) {
  KeyDecoder d;
  Words out;
  d.Feed("\x1b\x1b", 0, out);
  EXPECT_EQ(out, Words{0x011B});
  d.Expire(30, out);
  EXPECT_EQ(out, (Words{0x011B, 0x011B}));
}

TEST(KeyDecoder, PiecesThatArriveInTimeJoin) {
  KeyDecoder d;
  Words out;
  d.Feed("\x1b[", 0, out);
  d.Expire(10, out);
  d.Feed("1;5", 12, out);
  d.Feed("D", 20, out);
  d.Feed("\xc3", 21, out);
  d.Feed("\xa9", 22, out);
  EXPECT_EQ(out, (Words{0x7300, 0x0082}));
  EXPECT_EQ(d.Deadline(), -1);
}

TEST(KeyDecoder, ACutOffPieceIsResolvedByTheTimeout) {
  struct Case {
    const char* bytes;
    Words words;
  };
  const Case cases[] = {
      {"\x1b[", {0x1A00}},  // Esc and "[" with nothing behind: Alt-[
      {"\x1bO", {0x1800}},  // Alt-O
      {"\x1b[1;", {}},      // a sequence broken off
      {"\xe1", {0x1E00}},   // an 8-bit Meta-a that never became UTF-8
      {"\xc3", {0x2E00}},   // Meta-C
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    Words out;
    d.Feed(c.bytes, 0, out);
    EXPECT_EQ(out, Words{}) << c.bytes;
    d.Expire(kLoneEscapeMs, out);
    EXPECT_EQ(out, c.words) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, TheTerminalsOwnSequencesComeFirst) {
  const std::vector<KeySequence> terminal = {{"\x1bOw", 0x4700}, {"\x1b[G", 0x4C00}, {"x", 0x1234}};
  EXPECT_EQ(Decode("\x1bOw", terminal), Words{0x4700});  // otherwise keypad 7
  EXPECT_EQ(Decode("\x1b[G", terminal), Words{0x4C00});
  EXPECT_EQ(Decode("x", terminal), Words{0x2D78});  // not an escape sequence: ignored
}

}  // namespace
}  // namespace morv
