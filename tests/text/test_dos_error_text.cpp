// The descriptions of error codes: each group of the table, the ranges at
// their ends, texts as stored, and the form for codes without a text.
#include <gtest/gtest.h>

#include <string>

#include "text/dos_error_text.h"

namespace morv {
namespace {

// Comparison is exact, so odd spellings such as "Confilct" and "write_protected" and the trailing
// blanks belong to the expected result. Codes 94 and 1008 differ only by the blank at the end, 53
// and 67 only by the case of "NOT"; tidying a row here makes it fail.
TEST(DosErrorText, EachGroupGivesItsTextsAsStored) {
  struct Case {
    std::uint16_t code;
    const char* text;
  };
  // Bytes 0xAE and 0xAF are the double angle quotes of code page 437. A hex escape swallows every
  // hex digit after it, so these literals work because M and P are not hex digits; a name starting
  // with A to F would need the literal split after the escape.
  const Case cases[] = {
      // DOS error codes, with their trailing spaces and letter case.
      {1, "Invalid DOS Function Number"},
      {2, "File not found "},
      {3, "Path not found "},
      {6, "Invalid file handle "},
      {7, "Memory Control Block Destroyed"},
      {15, "Invalid drive number "},
      {14, "Unknown Unit"},
      {20, "Unknown Unit"},
      {36, "Sharing Buffer Exceeded"},
      {50, "Unsupported Network Request"},
      {53, "Network Name NOT Found"},
      {67, "Network Name Not Found"},
      {72, "Print or Disk File Paused"},
      {80, "File Already Exists"},
      {90, "Required Component NOT Installed"},
      {94, "EMS Memory Swap Error"},
      // The run time's input/output codes.
      {98, "Disk Full"},
      {100, "Disk read error"},
      {106, "Invalid numeric format"},
      {150, "Disk is write_protected"},
      {152, "Drive not ready"},
      {162, "Hardware Failure"},
      {163, "Sharing Confilct"},
      // Run-time errors.
      {200, "Division by zero "},
      {201, "Range check error "},
      {203, "Heap overflow error "},
      {207, "Invalid floating point operation "},
      // Device, memory and serial codes.
      {390, "Serial Port TIMEOUT"},
      {399, "Serial Port NOT Responding"},
      {1008, "EMS Memory Swap Error "},
      // The record/index file layer.
      {9900, "Invalid path name"},
      {9908, "Invalid access code"},
      {10000, "Page buffer is smaller than \xAEMaxHeight\xAF"},
      {10110, "Drive not ready"},
      {10120, "\xAEPageSize\xAF incompatible with Fileblock"},
      {10322, "Close of fileblock not possible because of a not removeable lock"},
      {10323, "Close of fileblock not possible because of a not removeable lock"},
      {10397, "A lock prevents the doing"},
      {10465, ".SAV File already Exists !!"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorText(c.code).str(), c.text) << c.code;
}

TEST(DosErrorText, RowsOfSeveralCodesAndRangesIncludeBothEnds) {
  const std::string save = "Serious I/O error occurred while in save mode";
  // The neighbours fix both ends of this range: 10000 has its own text in the test above, and
  // 10010 has another one below.
  for (std::uint16_t code = 10001; code <= 10009; ++code) EXPECT_EQ(DosErrorText(code).str(), save) << code;
  EXPECT_EQ(DosErrorText(10005).str(), save);
  EXPECT_EQ(DosErrorText(10010).str(), "File defect, that can be corrected by rebuild");

  for (std::uint16_t code : {10340, 10341, 10342}) EXPECT_EQ(DosErrorText(code).str(), "Fileblock unlock attempt failed");
  // One past the last code of the row, so a range that reaches too far shows up here.
  EXPECT_EQ(DosErrorText(10343).str(), "Unknown error #10343 ");
  for (std::uint16_t code : {10090, 10100, 10356}) {
    EXPECT_EQ(DosErrorText(code).str(), "Insufficient memory to allocate Fileblock") << code;
  }
  for (std::uint16_t code : {10355, 10399}) EXPECT_EQ(DosErrorText(code).str(), "A lock prevents the operation");
  // Neither code may fall through to the unknown form: that form contains the number, so the two
  // strings would then differ.
  EXPECT_EQ(DosErrorText(10240).str(), DosErrorText(10250).str());
  EXPECT_EQ(DosErrorText(10245).str(), "No smaller key found");
  EXPECT_EQ(DosErrorText(10260).str(), "No smaller key found");
}

TEST(DosErrorText, CodesWithoutATextGiveTheUnknownForm) {
  struct Case {
    std::uint16_t code;
    const char* text;
  };
  // The number is right-aligned in three columns and followed by one blank: 0 gives "#  0 ", 37
  // gives "# 37 ", 107 gives "#107 ". Longer numbers widen the text. Many rows sit right beside a
  // code that has a text, such as 99 between 98 and 100, or 10466 after 10465.
  const Case cases[] = {
      {0, "Unknown error #  0 "},
      {37, "Unknown error # 37 "},
      {1000, "Unknown error #1000 "},  // four digits, not cut
      {73, "Unknown error # 73 "},     // gaps between the groups
      {81, "Unknown error # 81 "},
      {99, "Unknown error # 99 "},
      {107, "Unknown error #107 "},
      {164, "Unknown error #164 "},
      {208, "Unknown error #208 "},
      {1009, "Unknown error #1009 "},
      {9907, "Unknown error #9907 "},
      {10466, "Unknown error #10466 "},
      {65535, "Unknown error #65535 "},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorText(c.code).str(), c.text) << c.code;
}

TEST(DosErrorText, NoTextIsLongerThan64Characters) {
  // The counter is wider than the code, because a 16-bit one would wrap from 65535 to 0 and the
  // loop would not end.
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    const Str255 text = DosErrorText(static_cast<std::uint16_t>(code));
    // The bound is tight: the text of 10322 has exactly 64 characters. ASSERT stops at the first
    // bad code instead of reporting thousands.
    ASSERT_LE(text.size(), 64u) << code;
    ASSERT_FALSE(text.view().empty()) << code;
  }
}

}  // namespace
}  // namespace morv
