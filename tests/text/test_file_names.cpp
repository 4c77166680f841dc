#include <gtest/gtest.h>

#include <vector>

#include "support/temp_drive.h"
#include "text/file_names.h"

namespace morv {
namespace {

TEST(FileNames, NameParts) {
  std::size_t dot = 99;
  EXPECT_FALSE(HasExtension("C:\\DIR.X\\FILE", dot));
  EXPECT_EQ(dot, 7u);
  EXPECT_TRUE(HasExtension("FILE.", dot));
  EXPECT_EQ(dot, 5u);
  EXPECT_FALSE(HasExtension("FILE", dot));
  EXPECT_EQ(dot, 0u);

  EXPECT_EQ(ForceExtension("NAME.TXT", "BAK"), "NAME.BAK");
  EXPECT_EQ(ForceExtension("NAME", "BAK"), "NAME.BAK");
  EXPECT_EQ(DefaultExtension("NAME", "MRV"), "NAME.MRV");
  EXPECT_EQ(DefaultExtension("NAME.X", "MRV"), "NAME.X");

  struct Case {
    const char* path;
    const char* dir;
    const char* file;
  } cases[] = {
      {"C:\\FILE", "C:\\", "FILE"},       {"C:\\DIR\\FILE", "C:\\DIR", "FILE"},
      {"C:FILE", "C:", "FILE"},           {"FILE", "", "FILE"},
      {"\\FILE", "\\", "FILE"},           {"C:\\DIR\\SUB\\", "C:\\DIR\\SUB", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JustPathName(c.path), c.dir) << c.path;
    EXPECT_EQ(JustFileName(c.path), c.file) << c.path;
  }
  EXPECT_EQ(JustFileName(std::string(70, 'N')).size(), 64u);

  EXPECT_EQ(AddBackslash("C:"), "C:");
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("C:\\MORV"), "C:\\MORV\\");
  EXPECT_EQ(AddBackslash("C:\\MORV\\"), "C:\\MORV\\");
  EXPECT_EQ(PadCh("ab", '.', 4), "ab..");
  EXPECT_EQ(PadCh("abcdef", '.', 4), "abcdef");
  EXPECT_EQ(StUpcase("snip\x81"), "SNIP\x9A");

  HeapString h = StringToHeap("kept");
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, "kept");
  DisposeString(h);
  EXPECT_FALSE(h);
}

TEST(FileNames, SearchBytes) {
  const char buf[] = "abcabd";
  EXPECT_EQ(SearchBytes(buf, 6, "abd", 3), 3);
  EXPECT_EQ(SearchBytes(buf, 6, "a", 1), 0);
  EXPECT_EQ(SearchBytes(buf, 6, "", 0), -1);
  EXPECT_EQ(SearchBytes(buf, 6, "abx", 3), -1);
  EXPECT_EQ(SearchBytes(buf, 2, "abc", 3), -1);  // pattern longer than the buffer
  EXPECT_EQ(SearchBytes(buf, 5, "abd", 3), -1);  // only the first BufLen bytes count
}

TEST(FileNames, ProbesOnATemporaryDrive) {
  testing::TempDrive drive;
  drive.write("MORV/ANSI.MRV", "12345");
  drive.mkdir("MORV/SUB.DIR");
  EXPECT_TRUE(FileExists("C:\\MORV\\ANSI.MRV"));
  EXPECT_TRUE(FileExists("c:\\morv\\ansi.mrv"));
  EXPECT_FALSE(FileExists("C:\\MORV"));
  EXPECT_FALSE(FileExists("C:\\MORV\\SUB.DIR"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("Q:\\ANSI.MRV"));
  EXPECT_EQ(FileSizeOf("C:\\MORV\\ANSI.MRV"), 5);
  EXPECT_EQ(FileSizeOf("C:\\MORV\\*.MRV"), 5);
  EXPECT_EQ(FileSizeOf("C:\\MORV\\NONE.MRV"), 0);

  EXPECT_FALSE(DeleteFile("C:\\MORV\\NONE.MRV"));
  EXPECT_FALSE(DeleteFile("C:\\MORV\\SUB.DIR"));
  EXPECT_TRUE(DeleteFile("C:\\MORV\\ANSI.MRV"));
  EXPECT_FALSE(drive.exists("MORV/ANSI.MRV"));
}

TEST(FileNames, TextBufferMeasuresAndSaves) {
  testing::TempDrive drive;
  std::vector<std::uint8_t> noMark(8, 'x');
  TextBuffer t;
  InitTextBuffer(t, 1, 1, 80, 25, 7, 0x70, true, false, false, 8, 0, 0, 0, 8, noMark.data());
  EXPECT_EQ(t.length, 1);
  EXPECT_EQ(t.lineCount, 1);
  EXPECT_EQ(noMark[0], 0x1A);
  EXPECT_EQ(t.rightMargin, 80);
  EXPECT_EQ(t.maxLen, 0x7FFF);

  std::string text = "one\r\ntwo\r\nthree\r\n\x1A" "after";
  std::vector<std::uint8_t> buf(text.begin(), text.end());
  InitTextBuffer(t, 1, 1, 80, 25, 7, 0x70, true, false, false, 8, 0, 200, 100,
                 static_cast<std::uint16_t>(buf.size()), buf.data());
  EXPECT_EQ(t.lineCount, 4);
  EXPECT_EQ(t.length, 18);
  EXPECT_EQ(t.rightMargin, 127);

  drive.write("0038.PAS", "old");
  t.modified = true;
  EXPECT_EQ(SaveTextBuffer(t, "C:\\0038.PAS", true), 0);
  EXPECT_FALSE(t.modified);
  EXPECT_EQ(drive.read("0038.PAS"), text.substr(0, 18));
  EXPECT_EQ(drive.read("0038.BAK"), "old");
  EXPECT_EQ(SaveTextBuffer(t, "C:\\NODIR\\0038.PAS", false), 6);
}

}  // namespace
}  // namespace morv
