/*
 * Checks the DOS path helpers against literal results: splitting and joining names as text,
 * testing directories, and three ways of finding a file. The tests that touch a disk build a fresh
 * TempDrive, whose host directory appears as drive C, and compare the DOS paths that come back in
 * upper case. Further drive letters are mapped where a test needs them. FindOnDrive is watched
 * through a callback that records each directory, so the order of the walk is checked along with
 * its result. Current directory and PATH steer some lookups, so they are set just before the
 * lookup that depends on them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "files/paths.h"
#include "platform/dos_files.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

using morv::testing::TempDrive;

TEST(Paths, TextOperations) {
  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {{"C:\\MORV\\", "C:\\MORV"}, {"\\", "\\"}, {"C:\\", "C:\\"}, {"MORV", "MORV"}, {"", ""}};
  for (const Trim& t : trims) EXPECT_EQ(TrimBackslash(t.in), t.out) << t.in;

  PathStr path("C:\\MORV\\ANSI.MRV"), name;
  SplitAtLast(path, name);
  EXPECT_EQ(path, "C:\\MORV");
  EXPECT_EQ(name, "ANSI.MRV");
  // A lone character is taken as a drive letter: it gains a colon and leaves the name empty.
  path = "C";
  SplitAtLast(path, name);
  EXPECT_EQ(path, "C:");
  EXPECT_EQ(name, "");
  path = "ANSI.MRV";
  SplitAtLast(path, name);
  EXPECT_EQ(path, "");
  EXPECT_EQ(name, "ANSI.MRV");

  struct Dir {
    const char* in;
    const char* out;
  } dirs[] = {
      {"C:\\MORV", "C:\\MORV\\"},        {"C:\\MORV\\", "C:\\MORV\\"}, {"C:\\MORV\\ANSI.MRV", "C:\\MORV\\"},
      {"C:\\MORV\\*.MRV", "C:\\MORV\\"}, {"C:\\OLD.DIR", "C:\\"},      {"c", "c:\\"},
      {".", ""},                          {"C:", "C:"},                 {"C:\\", "C:\\"},
  };
  for (const Dir& d : dirs) EXPECT_EQ(DirectoryOf(d.in), d.out) << d.in;
  EXPECT_EQ(DirectoryPath("C:\\MORV\\ANSI.MRV"), "C:\\MORV");
  EXPECT_EQ(PathPart("C:\\MORV\\ANSI.MRV"), "C:\\MORV\\");
  EXPECT_EQ(NameExtPart("C:\\MORV\\ANSI.MRV"), "ANSI.MRV");
  EXPECT_EQ(NamePart("C:\\MORV\\ANSI.MRV"), "ANSI");
}

TEST(Paths, JoinPath) {
  TempDrive drive;
  drive.mkdir("MORV");
  EXPECT_EQ(JoinPath("C:\\MORV", "ANSI.MRV"), "C:\\MORV\\ANSI.MRV");
  EXPECT_EQ(JoinPath("C:\\MORV\\", "ANSI.MRV"), "C:\\MORV\\ANSI.MRV");
  EXPECT_EQ(JoinPath(" c:\\morv", " ansi.mrv "), "C:\\MORV\\ANSI.MRV");
  EXPECT_EQ(JoinPath("C:\\MORV", "D:\\ELSE\\ANSI.MRV"), "C:\\MORV\\ANSI.MRV");
  EXPECT_EQ(JoinPath("C:\\BIN\\MORVUPD.EXE", "NEWFOR.311"), "C:\\BIN\\NEWFOR.311");
  EXPECT_EQ(JoinPath("", "ANSI.MRV"), "C:\\ANSI.MRV");
  // With C:\MORV current, a join based on the current directory would give C:\MORV\ANSI.MRV, so
  // the next check tells the two apart.
  ASSERT_EQ(dos::ChangeDirectory("C:\\MORV"), dos::kOk);
  EXPECT_EQ(JoinPath("", "ANSI.MRV"), "C:\\ANSI.MRV");  // the root, not the current directory
}

TEST(Paths, DirectoryTests) {
  // Mapping C and E leaves a gap at D, which the cases below use: D is not valid, yet its root
  // passes the looser test.
  TempDrive drive('C', "E=" + std::filesystem::temp_directory_path().string());
  drive.mkdir("MORV/OLD.DIR");
  drive.write("MORV/ANSI.MRV", "v");
  EXPECT_EQ(LastDriveLetter(), 'E');
  // Drives count from A = 0, so 2 is C.
  EXPECT_EQ(dos::GetCurrentDrive(), 2);  // left unchanged
  EXPECT_TRUE(DriveValid('c'));
  EXPECT_FALSE(DriveValid('D'));

  // `exists` is what DirExists must return and `exact` what DirExistsExact must. They differ for
  // NEW.DIR: the dot makes the first test look at C:\MORV, which is there, while the second wants
  // the directory itself.
  struct Case {
    const char* path;
    bool exists;
    bool exact;
  } cases[] = {
      {"C:\\", true, true},
      {"C:", true, true},
      {"D:\\", true, false},  // not above the last drive letter, though unmapped
      {"F:\\", false, false},
      {"C:\\MORV", true, true},
      {"c:\\morv\\", true, true},
      {"C:\\MORV\\ANSI.MRV", true, false},    // tests the directory that holds it
      {"C:\\MORV\\OLD.DIR", true, true},      // its parent holds it too
      {"C:\\MORV\\NEW.DIR", true, false},
      {"C:\\NOWHERE", false, false},
      {".", false, true},  // the exact test takes "." as the current directory
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirExists(c.path), c.exists) << c.path;
    EXPECT_EQ(DirExistsExact(c.path), c.exact) << c.path;
  }
  EXPECT_TRUE(AnyMatch("C:\\MORV\\*.MRV"));
  // A directory counts as a match too, not just a file.
  EXPECT_TRUE(AnyMatch("C:\\MORV\\OLD.DIR"));
  EXPECT_FALSE(AnyMatch("C:\\MORV\\*.ZIP"));
}

TEST(Paths, TheDriveWalkIsSortedAndSkipsWhatItMust) {
  TempDrive drive;
  drive.mkdir("b/x");
  drive.mkdir("a");
  drive.mkdir("A-");
  drive.mkdir("$$FM$$/inner");
  drive.mkdir("keep$$FM$$x/inner");
  drive.mkdir(".hidden/inner");
  // The 60-letter level makes a path of 69 characters and is visited; the 20-letter level below
  // would make 90 and is left out.
  drive.mkdir("deep/" + std::string(60, 'd') + "/" + std::string(20, 'e'));
  // The link points back at the root, so a walk that followed it would go round in circles.
  std::filesystem::create_directory_symlink(drive.host(), drive.host("b/x/loop"));
  std::vector<std::string> got;
  // Starts as true so that the check after the walk proves the call itself clears it.
  bool stopped = true;
  EXPECT_EQ(FindOnDrive("NONE.MRV", [&](std::string_view d) {
    got.emplace_back(d);
    return true;
  }, stopped), "");
  EXPECT_FALSE(stopped);
  // A- comes before A because whole paths are compared, closing backslash included, and "-" sorts
  // before "\".
  const std::vector<std::string> want = {
      "C:\\", "C:\\A-\\", "C:\\A\\", "C:\\B\\", "C:\\B\\X\\", "C:\\DEEP\\",
      "C:\\DEEP\\" + std::string(60, 'D') + "\\",
  };
  EXPECT_EQ(got, want);
}

TEST(Paths, FindFile) {
  TempDrive drive;
  drive.mkdir("empty/one/two");
  // A match inside a skipped directory must stay unfound.
  drive.write("$$FM$$/HIDDEN.MRV", "x");
  EXPECT_EQ(FindFile("*.MRV"), "");
  EXPECT_EQ(FindFile(""), "");

  drive.write("lib/deeper/ANSI.MRV", "x");
  drive.write("lib/zz/CRC.MRV", "x");
  // The result keeps the pattern rather than the name it matched; only the directory is filled in.
  EXPECT_EQ(FindFile("*.MRV"), "C:\\LIB\\DEEPER\\*.MRV");
  EXPECT_EQ(FindFile("CRC.MRV"), "C:\\LIB\\ZZ\\CRC.MRV");

  drive.write("work/HERE.MRV", "x");
  // LIB sorts before WORK in the drive walk, so getting C:\WORK for *.MRV shows that the current
  // directory is tried first.
  ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), dos::kOk);
  EXPECT_EQ(FindFile("HERE.MRV"), "C:\\WORK\\HERE.MRV");
  EXPECT_EQ(FindFile("*.MRV"), "C:\\WORK\\*.MRV");

  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  drive.write("onpath/TOOL.EXE", "x");
  setenv("PATH", drive.host("onpath").c_str(), 1);
  EXPECT_EQ(FindFile("tool.exe"), "C:\\ONPATH\\TOOL.EXE");
  // PATH belongs to the whole process, so later tests would see the change. The check above is an
  // EXPECT, which does not leave the test when it fails, so this line is still reached.
  setenv("PATH", oldPath.c_str(), 1);
}

TEST(Paths, LocateFileBesideTheProgram) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  // Mapping the program's own directory to P gives a file found there a DOS path to be reported
  // under.
  TempDrive drive('C', "P=" + exe.parent_path().string());
  const std::string besideName = "MORVTEST.LOC";
  const std::filesystem::path beside = exe.parent_path() / besideName;
  // A file left by an interrupted run would make the first lookup succeed.
  std::filesystem::remove(beside);
  PathStr full;
  EXPECT_FALSE(LocateFile(besideName, full));
  EXPECT_EQ(full, besideName);
  { std::ofstream(beside) << "x"; }
  // A directory part that does not exist is dropped: the bare name is looked
  // for in the program's own directory.
  EXPECT_TRUE(LocateFile("C:\\NOWHERE\\" + besideName, full));
  EXPECT_EQ(full, "P:\\" + besideName);
  std::filesystem::remove(beside);

  drive.write("HERE.INI", "x");
  EXPECT_TRUE(LocateFile("here.ini", full));
  EXPECT_EQ(full, "C:\\HERE.INI");
  // `full` still holds the last hit, so the next check shows that a failed lookup overwrites it.
  EXPECT_FALSE(LocateFile("", full));
  EXPECT_EQ(full, "");
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

// The walk's first match is the first directory in the sorted order of full
// paths, also where a name is a prefix of another ("A" and "A-"), and every
// directory is read at most once.
TEST(Paths, FindOnDriveMeetsDirectoriesInSortedOrderOnce) {
  TempDrive drive;
  drive.write("a/in/X.MRV", "x");
  drive.write("A-/Y.MRV", "x");
  drive.write("b/Z.MRV", "x");
  drive.mkdir("a/empty");
  std::vector<std::string> seen;
  bool stopped = true;
  const auto walk = [&] {
    seen.clear();
    return FindOnDrive("*.MRV", [&](std::string_view d) {
      seen.emplace_back(d);
      return true;
    }, stopped);
  };
  const PathStr found = walk();
  EXPECT_FALSE(stopped);
  EXPECT_EQ(found, "C:\\A-\\*.MRV");
  // The callback sees a directory before its match ends the walk, so A- is listed and nothing
  // after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\", "C:\\A-\\"}));

  std::filesystem::remove(drive.host("A-/Y.MRV"));
  EXPECT_EQ(walk(), "C:\\A\\IN\\*.MRV");
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\", "C:\\A-\\", "C:\\A\\", "C:\\A\\EMPTY\\", "C:\\A\\IN\\"}));

  // Nothing anywhere: every directory once, in sorted order.
  std::filesystem::remove(drive.host("a/in/X.MRV"));
  std::filesystem::remove(drive.host("b/Z.MRV"));
  EXPECT_EQ(walk(), "");
  EXPECT_FALSE(stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\", "C:\\A-\\", "C:\\A\\", "C:\\A\\EMPTY\\", "C:\\A\\IN\\",
                                            "C:\\B\\"}));
}

TEST(Paths, FindOnDriveEndsWhenTheWatchSaysSo) {
  TempDrive drive;
  drive.write("z/LAST.MRV", "x");
  drive.mkdir("a/b/c");
  int calls = 0;
  bool stopped = false;
  // The third call, for C:\A\B\, returns false: the walk ends there with an empty result, before
  // it reaches the match in Z.
  EXPECT_EQ(FindOnDrive("*.MRV", [&](std::string_view) { return ++calls < 3; }, stopped), "");
  EXPECT_TRUE(stopped);
  EXPECT_EQ(calls, 3);
  // An empty callback is allowed and lets the walk run on to the match; `stopped`, true from the
  // walk before, is cleared.
  EXPECT_EQ(FindOnDrive("*.MRV", {}, stopped), "C:\\Z\\*.MRV");
  EXPECT_FALSE(stopped);
}

}  // namespace
}  // namespace morv
