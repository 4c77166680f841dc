// The tool's texts: its words for every code it can meet, safe display of
// names and paths, code page 437 from UTF-8, DOS name faults, ISO times.
#include <gtest/gtest.h>

#include <string>

#include "archive/message_table.h"
#include "platform/dos_errors.h"
#include "text/string_ops.h"
#include "tool_text.h"

namespace morv::tool {
namespace {

TEST(ToolText, EveryCodeTheToolCanMeetHasItsWords) {
  // Every DOS code the file services give (ErrnoToDos and the services
  // themselves), every code of the volume operations, 10,000 + c forms.
  const MessageCode codes[] = {1,    2,    3,    4,    5,    6,    8,     12,    15,    16,    17,   18,
                               29,   30,   31,   32,   33,   80,   100,   101,   103,   9902,  9906, 9912,
                               9913, 9915, 9921, 9960, 9962, 9963, 9964,  9965,  19906, 19960, 19962};
  // Reason falls back to "error code N" for a code it has no words for, so finding that phrase
  // means the code was forgotten. A new code the tool can meet belongs in the list above.
  for (const MessageCode code : codes) {
    const std::string text = Reason(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find("Unknown error code"), std::string::npos) << code << ": " << text;
    EXPECT_EQ(text.find("error code"), std::string::npos) << code << ": " << text;
    EXPECT_EQ(text.find("LZH"), std::string::npos) << code << ": " << text;
  }
  // Where the table says what happened, the tool says it the same way.
  EXPECT_EQ(Reason(dos::kFileNotFound), MessageText(dos::kFileNotFound).str());
  EXPECT_EQ(Reason(dos::kDiskWriteError), "Disk is full");
  // 19962 is 10,000 + 9962, and the text is the plain message without a number.
  EXPECT_EQ(Reason(19962), "Bad CRC, file is probably corrupted");
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // these words.
  EXPECT_EQ(Reason(kMsgNotAVolume).rfind("Not a MORV volume", 0), 0u);
  // The table itself is untouched: the update program's screen shows it.
  EXPECT_EQ(MessageText(kMsgNotAVolume).str(), "Not an LZH file");
  // The table has no text for 80, yet the loop above demands words from Reason(80). The tool
  // therefore brings its own for such codes.
  EXPECT_EQ(MessageText(80).str(), "Unknown error code 0080");
  // A code no one gives still says which.
  EXPECT_EQ(Reason(4242), "error code 4242");
}

TEST(ToolText, ShownTextHasNoControlCharacters) {
  const struct {
    std::string in, shown;
  } cases[] = {
      {"plain/path.MRV", "plain/path.MRV"},
      {"a\x1b[31mb", "a\\x1b[31mb"},
      {"bell\x07", "bell\\x07"},
      {"del\x7f", "del\\x7f"},
      {"c1\xc2\x9b", "c1\\xc2\\x9b"},
      {"bad\xff\xfe", "bad\\xff\\xfe"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"cut\xe2\x82", "cut\\xe2\\x82"},
      {"over\xc0\xaf", "over\\xc0\\xaf"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.in), c.shown) << c.in;
  EXPECT_EQ(ShownCp437("A\x1b" "B\x82"), "A\\x1bB\xc3\xa9");
  EXPECT_EQ(ShownCp437(std::string("N\0L", 3)), "N\\x00L");
  // Escaped, the text is still code page 437: one byte a column.
  EXPECT_EQ(EscapedCp437("A\x1b" "B\x82"), "A\\x1bB\x82");
}

TEST(ToolText, Cp437FromUtf8TransliteratesOrNamesWhatItLacks) {
  // Code page 437 has é and ó but not ø, Ł or ź, which become plain letters and set the flag. A
  // combining accent is dropped, leaving its letter. What has no likeness becomes '?' and is named
  // in lacking, with the flag left false.
  const struct {
    std::string in, text;
    bool transliterated;
    std::string lacking;
  } cases[] = {
      {"plain", "plain", false, ""},
      {"caf\xc3\xa9", "caf\x82", false, ""},
      {"\xc3\xb8re", "ore", true, ""},
      {"a \xe2\x80\x94 b", "a - b", true, ""},
      {"\xe2\x80\x9cq\xe2\x80\x9d", "\"q\"", true, ""},
      {"wait\xe2\x80\xa6", "wait...", true, ""},
      {"\xc5\x81\xc3\xb3\x64\xc5\xba", "L\xa2" "dz", true, ""},
      {"e\xcc\x81", "e", true, ""},
      {"\xe6\x97\xa5", "?", false, "'\xe6\x97\xa5' (U+65E5)"},
      {"x\x1b", "x?", false, "a control character (\\x1b)"},
      {"b\xff", "b?", false, "the byte xff (not UTF-8)"},
  };
  for (const auto& c : cases) {
    const Cp437Text t = ToCp437(c.in);
    EXPECT_EQ(t.text, c.text) << c.in;
    EXPECT_EQ(t.transliterated, c.transliterated) << c.in;
    // Only the first item named as lacking is compared, and an empty list counts as "".
    EXPECT_EQ(t.lacking.empty() ? std::string() : t.lacking.front(), c.lacking) << c.in;
  }
}

TEST(ToolText, DosNameFaultsSayWhatIsWrong) {
  // An empty fault means the name is good, with or without an extension.
  const struct {
    const char* name;
    const char* fault;
  } cases[] = {
      {"0001.PAS", ""},
      {"README", ""},
      {"Z3++.H", "holds '+', which DOS file names cannot hold"},
      {"A B.TXT", "holds ' ', which DOS file names cannot hold"},
      {"LONGNAME1.PAS", "its name part has 9 characters (DOS allows at most 8)"},
      {"A.PASCAL", "its extension has 6 characters (DOS allows at most 3)"},
      {"A.B.C", "holds more than one dot (DOS names have a name, a dot and an extension)"},
      {".PROFILE", "has nothing before its dot"},
      {"A.", "ends with a dot"},
      {"", "an empty name"},
  };
  for (const auto& c : cases) EXPECT_EQ(DosNameFault(c.name), c.fault) << c.name;
}

TEST(ToolText, DatesAndChecksumsForJson) {
  // The date packs years since 1980, month and day: 15, 2 and 28 give 1995-02-28. The time counts
  // seconds in pairs, so 11 becomes 22.
  EXPECT_EQ(DosDateTimeIso((15 << 9) | (2 << 5) | 28, (14 << 11) | (3 << 5) | 11), "1995-02-28T14:03:22");
  EXPECT_EQ(Hex32(0x1A2B3C), "001A2B3C");
  EXPECT_EQ(Hex16(0xAB), "00AB");
  // A text too long keeps three characters and gives the fourth place to '~'. One that fits
  // exactly is left whole.
  EXPECT_EQ(FitWidth("abcdef", 4), "abc~");
  EXPECT_EQ(FitWidth("abcd", 4), "abcd");
}

}  // namespace
}  // namespace morv::tool
