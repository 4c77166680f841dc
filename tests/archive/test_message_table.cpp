/*
 * Pins the wording for numeric result codes, first as plain message texts and then as the fatal
 * report lines built around them, so a changed table entry or prefix shows up here.
 */
#include <gtest/gtest.h>

#include "archive/message_table.h"

namespace morv {
namespace {

// The lookup uses the remainder, so 10008 finds the text of 8, but an unknown code is printed
// unreduced and padded to four digits: 7 gives 0007, 12345 stays 12345.
TEST(MessageTable, TextsByCodeModuloTenThousand) {
  const struct {
    MessageCode code;
    const char* text;
  } cases[] = {
      {0, "Ok"},
      {2, "File not found"},
      {5, "File access denied"},
      {100, "Attempt to read beyond end of file"},
      {101, "Disk is full"},
      {102, "File not Assigned"},
      {162, "General failure"},
      {9911, "file already exists"},
      {19906, "No files in MORV file"},
      {9962, "Bad CRC, file is probably corrupted"},
      {19962, "Bad CRC, file is probably corrupted"},
      {9965, "Not an LZH file"},
      {9966, "Not a ZIP file"},
      {10008, "Insufficient memory"},
      {7, "Unknown error code 0007"},
      {9967, "Unknown error code 9967"},
      {12345, "Unknown error code 12345"},
      {65535, "Unknown error code 65535"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageText(c.code), c.text) << c.code;
}

TEST(MessageTable, FatalTextsOfTheVolumeErrorReport) {
  // Success yields an empty text, also as 10000, whose remainder is 0.
  EXPECT_TRUE(VolumeErrorText(0).empty());
  EXPECT_TRUE(VolumeErrorText(10000).empty());
  EXPECT_EQ(VolumeErrorText(8), "ERROR : out of memory");
  EXPECT_EQ(VolumeErrorText(10008), "ERROR : out of memory");
  EXPECT_EQ(VolumeErrorText(9964), "ERROR : BAD MORV file format");
  // 9965 shares the bad-format line here instead of carrying its own message text.
  EXPECT_EQ(VolumeErrorText(9965), "ERROR : BAD MORV file format");
  EXPECT_EQ(VolumeErrorText(19906), "ERROR : MORV file. No files in MORV file");
  EXPECT_EQ(VolumeErrorText(19962), "ERROR : MORV file. Bad CRC, file is probably corrupted");
  EXPECT_EQ(VolumeErrorText(9962), VolumeErrorText(19962));
  EXPECT_EQ(VolumeErrorText(2), "ERROR : MORV file. File not found");
  EXPECT_EQ(VolumeErrorText(7), "ERROR : MORV file. Unknown error code 0007");
  // This line fills the limit exactly: 19 characters of prefix plus 35 of message.
  EXPECT_LE(VolumeErrorText(19962).size(), 54u);
}

}  // namespace
}  // namespace morv
