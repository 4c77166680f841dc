/*
 * Checks the splitting and completing of DOS path strings, then the file probes. The first test
 * works on strings alone; the second needs a TempDrive, which must be mapped before a path on C:
 * can be looked up, and it deletes its fixture file last because the earlier probes use it.
 */
#include <gtest/gtest.h>

#include "support/temp_drive.h"
#include "text/file_names.h"

namespace morv {
namespace {

TEST(FileNames, NameParts) {
  std::size_t dot = 99;
  EXPECT_FALSE(HasExtension("C:\\DIR.X\\FILE", dot));
  // The dot's position counts from 1 and is set even when the result is false: here the dot at 7
  // belongs to the directory. Without a dot it becomes 0.
  EXPECT_EQ(dot, 7u);
  EXPECT_TRUE(HasExtension("FILE.", dot));
  EXPECT_EQ(dot, 5u);
  EXPECT_FALSE(HasExtension("FILE", dot));
  EXPECT_EQ(dot, 0u);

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

  // A bare drive stays as it is, since "C:\" would mean the root instead of the drive's current
  // directory.
  EXPECT_EQ(AddBackslash("C:"), "C:");
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("C:\\MORV"), "C:\\MORV\\");
  EXPECT_EQ(AddBackslash("C:\\MORV\\"), "C:\\MORV\\");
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
  // A pattern gives the size of a matching file.
  EXPECT_EQ(FileSizeOf("C:\\MORV\\*.MRV"), 5);
  EXPECT_EQ(FileSizeOf("C:\\MORV\\NONE.MRV"), 0);

  EXPECT_FALSE(DeleteFile("C:\\MORV\\NONE.MRV"));
  EXPECT_FALSE(DeleteFile("C:\\MORV\\SUB.DIR"));
  EXPECT_TRUE(DeleteFile("C:\\MORV\\ANSI.MRV"));
  EXPECT_FALSE(drive.exists("MORV/ANSI.MRV"));
}

}  // namespace
}  // namespace morv
