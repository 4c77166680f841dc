/*
 * Checks how DOS paths are completed from the current directory, split into parts and searched for
 * along a list, and how host paths in environment variables come out in DOS form. The current
 * directory, the environment and the drive map belong to the whole process, so the tests set what
 * they rely on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos_files.h"
#include "platform/drive_map.h"
#include "platform/program_environment.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

using morv::testing::TempDrive;

TEST(ProgramEnvironment, ExpandPath) {
  TempDrive drive;
  drive.mkdir("MORV/FILES");
  ASSERT_EQ(dos::ChangeDirectory("C:\\MORV"), dos::kOk);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ansi.mrv", "C:\\MORV\\ANSI.MRV"},
      {"c:files\\x.mrv", "C:\\MORV\\FILES\\X.MRV"},
      {"\\a\\.\\b\\..\\c", "C:\\A\\C"},
      {"..\\..\\..\\x", "C:\\X"},
      {".\\", "C:\\MORV\\"},
      {"C:\\MORV\\", "C:\\MORV\\"},
      {"c:", "C:\\MORV"},
      {"", "C:\\MORV"},
      {"Q:", "Q:\\"},
  };
  // Relative names start from C:\MORV, even after a bare drive letter: c:files\x.mrv has no
  // backslash behind the colon and lands in C:\MORV\FILES. Climbing with .. stops at the root.
  for (const Case& c : cases) EXPECT_EQ(ExpandPath(c.in), c.out) << c.in;
  dos::ChangeDirectory("C:\\");
  EXPECT_EQ(ExpandPath("c:"), "C:\\");
  EXPECT_EQ(ExpandPath(std::string(100, 'A')).size(), 79u);
}

TEST(ProgramEnvironment, SplitFileName) {
  PathStr dir, name, ext;
  SplitFileName("C:\\MORV\\ANSI.MRV", dir, name, ext);
  EXPECT_EQ(dir, "C:\\MORV\\");
  EXPECT_EQ(name, "ANSI");
  EXPECT_EQ(ext, ".MRV");
  // The name is cut to 8 characters and the extension to 4, its dot included. With no backslash,
  // the directory part is just the drive.
  SplitFileName("C:LONGFILENAME.EXTENSION", dir, name, ext);
  EXPECT_EQ(dir, "C:");
  EXPECT_EQ(name, "LONGFILE");
  EXPECT_EQ(ext, ".EXT");
  SplitFileName("NOEXT", dir, name, ext);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(name, "NOEXT");
  EXPECT_EQ(ext, "");
}

TEST(ProgramEnvironment, SearchPathListAndEnvironment) {
  TempDrive drive;
  drive.write("BIN/TOOL.EXE", "x");
  drive.write("OTHER/TOOL.EXE", "y");
  drive.mkdir("DIRONLY/TOOL.EXE");
  // The first entry holds a directory called TOOL.EXE, which does not count as a find, and the
  // second does not exist. BIN wins over OTHER by order, and its trailing backslash is not
  // doubled.
  EXPECT_EQ(SearchPathList("TOOL.EXE", "C:\\DIRONLY;C:\\NONE;C:\\BIN\\;C:\\OTHER"), "C:\\BIN\\TOOL.EXE");
  EXPECT_EQ(SearchPathList("T*.EXE", "C:\\BIN"), "");
  EXPECT_EQ(SearchPathList("MISSING", "C:\\BIN"), "");
  EXPECT_EQ(SearchPathList("", "C:\\BIN"), "");

  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The host's colon list becomes a semicolon list, and the entry outside the mapped drives drops
  // out.
  setenv("PATH", (drive.host("BIN").string() + ":/not/mapped:" + drive.host("OTHER").string()).c_str(), 1);
  setenv("MORV", drive.host("BIN").c_str(), 1);
  setenv("MORV_PLAIN", "C:\\ALREADY", 1);
  EXPECT_EQ(GetEnvVar("PATH"), "C:\\BIN;C:\\OTHER");
  EXPECT_EQ(GetEnvVar("MORV"), "C:\\BIN");
  EXPECT_EQ(GetEnvVar("MORV_PLAIN"), "C:\\ALREADY");
  EXPECT_EQ(GetEnvVar("MORV_SURELY_UNSET_VARIABLE"), "");
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("MORV");
  unsetenv("MORV_PLAIN");
}

TEST(ProgramEnvironment, ArgumentZeroIsTheProgramFile) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  // Mapping C to the program's own directory puts the executable in the drive's root.
  dos::ConfigureDrives("C=" + exe.parent_path().string(), exe.parent_path().string());
  EXPECT_EQ(ArgumentZero(), "C:\\" + dos::UpperAscii(exe.filename().string()));
  EXPECT_EQ(dos::DosVersion().major, 7);
  dos::ConfigureDrives("C=/nonexistent-morv-root", "/");
}

}  // namespace
}  // namespace morv
