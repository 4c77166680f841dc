/*
 * Exercises the DOS file calls against a real host directory tree and checks both sides: the DOS
 * codes and values returned, and what then stands on the host. The tests begin with a TempDrive,
 * which gives the drive letters their host directories; files are then put there through the host
 * or through the calls themselves. Handles, search records and path strings are passed in by the
 * caller and filled by the calls. The current drive, the current directories and the last extended
 * error are kept between calls, so the order of the statements within a test matters.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "support/temp_drive.h"
#include "support/unprivileged.h"

namespace morv::dos {
namespace {

using morv::testing::RunUnprivileged;
using morv::testing::TempDrive;

// Runs a whole search and gathers the names in the order found. An error from FindFirst and the
// normal end of a search both give an empty or shortened list, so tests that care about the code
// call FindFirst themselves.
std::vector<std::string> Find(std::string_view pattern, std::uint16_t mask) {
  std::vector<std::string> names;
  SearchRec rec;
  for (std::uint16_t rc = FindFirst(pattern, mask, rec); rc == kOk; rc = FindNext(rec))
    names.push_back(rec.name.str());
  return names;
}

TEST(DosFiles, DriveMapAndCurrentDirectories) {
  TempDrive drive('C');
  std::filesystem::create_directories(drive.host("d-root/sub"));
  // C: holds the whole tree and E: a directory inside it, so one host directory can be reached
  // through two drives.
  const std::string map = "C=" + drive.host().string() + ";E=" + drive.host("d-root").string() + ";x=relative;9=/";
  ConfigureDrives(map, drive.host("d-root/sub").string());
  // The longest root holding the working directory wins.
  EXPECT_EQ(GetCurrentDrive(), 4);
  // Two numberings meet here: GetCurrentDrive and SetCurrentDrive count from 0 (2 is C, 4 is E),
  // while GetCurrentDirectory and FreeSpace count from 1 (3 is C, 4 is D) and take 0 for the
  // current drive.
  PathStr cwd;
  EXPECT_EQ(GetCurrentDirectory(0, cwd), kOk);
  EXPECT_EQ(cwd, "E:\\SUB");
  EXPECT_EQ(GetCurrentDirectory(3, cwd), kOk);
  EXPECT_EQ(cwd, "C:\\");
  EXPECT_EQ(GetCurrentDirectory(4, cwd), kInvalidDrive);
  EXPECT_FALSE(DriveMapped(23));  // "x=relative" is no absolute root

  // The result is a count of drives, not the drive chosen, so success has to be read back with
  // GetCurrentDrive.
  EXPECT_EQ(SetCurrentDrive(2), 26);
  EXPECT_EQ(GetCurrentDrive(), 2);
  SetCurrentDrive(20);  // unmapped: the current drive stays
  EXPECT_EQ(GetCurrentDrive(), 2);
  // A relative path starts from the current directory of C:, the drive selected above. The host
  // name is d-root, yet the directory is reported in capitals.
  EXPECT_EQ(ChangeDirectory("d-root\\SUB"), kOk);
  EXPECT_EQ(GetCurrentDirectory(0, cwd), kOk);
  EXPECT_EQ(cwd, "C:\\D-ROOT\\SUB");
  EXPECT_EQ(ChangeDirectory("..\\.."), kOk);
  EXPECT_EQ(GetCurrentDirectory(0, cwd), kOk);
  EXPECT_EQ(cwd, "C:\\");
  EXPECT_EQ(ChangeDirectory("C:\\NOWHERE"), kPathNotFound);
  EXPECT_EQ(ChangeDirectory("Q:\\"), kPathNotFound);

  // The result must fit a signed 32-bit number, so a larger free space may not exceed 2147483647;
  // an unmapped drive (17 is Q) gives -1 instead of a size.
  EXPECT_GT(FreeSpace(3), 0);
  EXPECT_LE(FreeSpace(0), 2147483647);
  EXPECT_EQ(FreeSpace(17), -1);
}

TEST(DosFiles, ReadWriteSeekTruncate) {
  TempDrive drive;
  Handle h = kNoHandle;
  ASSERT_EQ(Create("C:\\DATA.BIN", 0, h), kOk);
  std::uint32_t n = 0;
  ASSERT_EQ(Write(h, "0123456789", 10, n), kOk);
  EXPECT_EQ(n, 10u);
  std::int32_t pos = -1;
  ASSERT_EQ(Seek(h, 4, kSeekStart, pos), kOk);
  EXPECT_EQ(pos, 4);
  char buf[16] = {};
  ASSERT_EQ(Read(h, buf, 3, n), kOk);
  EXPECT_EQ(std::string(buf, n), "456");
  // The cut is made at the file position: the seek to 4 and the read of 3 bytes leave it at 7, so
  // "0123456" remains.
  ASSERT_EQ(TruncateHere(h), kOk);
  std::int32_t size = 0;
  ASSERT_EQ(FileSize(h, size), kOk);
  EXPECT_EQ(size, 7);
  // Offsets from the end are negative to go back: 7 - 2 = 5, which leaves two bytes for the 16
  // asked for below.
  ASSERT_EQ(Seek(h, -2, kSeekEnd, pos), kOk);
  EXPECT_EQ(pos, 5);
  ASSERT_EQ(Read(h, buf, 16, n), kOk);  // a short read at the end is no error
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(Commit(h), kOk);
  EXPECT_EQ(Close(h), kOk);
  EXPECT_EQ(Close(h), kInvalidHandle);
  EXPECT_EQ(drive.read("DATA.BIN"), "0123456");

  // The name resolves without regard to letter case; the host name stays.
  ASSERT_EQ(Open("c:\\data.bin", kReadOnly | 0x40, h), kOk);  // a share mode is accepted
  // The access mode given at Open is held to by the handle, although the host file itself may be
  // written.
  EXPECT_EQ(Write(h, "x", 1, n), kAccessDenied);
  Close(h);
  EXPECT_EQ(Open("C:\\DATA.BIN", 7, h), kInvalidAccessCode);
}

TEST(DosFiles, FileTimesAreDosPackedLocalTime) {
  TempDrive drive;
  drive.write("OLD.TXT", "x");
  drive.write("NEW.TXT", "x");
  // A packed date counts its years from 1980, so a host time in 1971 cannot be expressed and comes
  // back as the earliest date, at midnight.
  const timespec old[2] = {{86400 * 365, 0}, {86400 * 365, 0}};  // 1971
  utimensat(AT_FDCWD, drive.host("OLD.TXT").c_str(), old, 0);
  Handle h = kNoHandle;
  // Set to 1 so that the zero time expected below must have been stored by the call.
  std::uint16_t time = 1, date = 1;
  ASSERT_EQ(Open("C:\\OLD.TXT", kReadOnly, h), kOk);
  ASSERT_EQ(GetFileTime(h, time, date), kOk);
  Close(h);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(date, (1 << 5) | 1);  // 1 January 1980

  ASSERT_EQ(Open("C:\\NEW.TXT", kReadWrite, h), kOk);
  // Seconds are kept in units of two and years from 1980: this is 13:45:30 on 28 February 1995,
  // since 15 * 2 = 30 and 1980 + 15 = 1995.
  const std::uint16_t wantTime = (13 << 11) | (45 << 5) | 15, wantDate = (15 << 9) | (2 << 5) | 28;
  ASSERT_EQ(SetFileTime(h, wantTime, wantDate), kOk);
  ASSERT_EQ(GetFileTime(h, time, date), kOk);
  Close(h);
  EXPECT_EQ(time, wantTime);
  EXPECT_EQ(date, wantDate);
}

TEST(DosFiles, ErrorsAreDosCodes) {
  TempDrive drive;
  drive.mkdir("DIR");
  drive.write("RO.MRV", "keep");
  chmod(drive.host("RO.MRV").c_str(), 0444);
  Handle h = kNoHandle;
  struct Case {
    const char* path;
    std::uint16_t code;
  } opens[] = {
      {"C:\\MISSING.TXT", kFileNotFound}, {"C:\\NODIR\\FILE.TXT", kPathNotFound},
      {"C:\\DIR", kAccessDenied},         {"Q:\\FILE.TXT", kPathNotFound},
      {"", kPathNotFound},                {"C:\\RO.MRV\\X", kPathNotFound},
  };
  for (const Case& c : opens) {
    EXPECT_EQ(Open(c.path, kReadOnly, h), c.code) << c.path;
    // One handle variable serves the whole loop, so a failed Open must leave it at kNoHandle.
    EXPECT_EQ(h, kNoHandle);
    EXPECT_EQ(ExtendedError().code, c.code);
  }
  // Describes the last failure of the loop, the path that goes on below the plain file RO.MRV.
  EXPECT_EQ(ExtendedError().locus, 2);
  // A read-only file refuses writing, creating over it and erasing, even for root.
  EXPECT_EQ(Open("C:\\RO.MRV", kReadWrite, h), kAccessDenied);
  EXPECT_EQ(Create("C:\\RO.MRV", 0, h), kAccessDenied);
  EXPECT_EQ(Erase("C:\\RO.MRV"), kAccessDenied);
  // Belongs to the refused Erase just above; another failing call put in between would replace it.
  EXPECT_EQ(ExtendedError().errorClass, 3);
  EXPECT_EQ(drive.read("RO.MRV"), "keep");
  std::uint16_t attr = 0;
  ASSERT_EQ(GetAttributes("C:\\RO.MRV", attr), kOk);
  EXPECT_EQ(attr, kAttrReadOnly | kAttrArchive);
  // The read-only attribute follows the host's write permission, so changing the mode is enough to
  // lift the refusal.
  chmod(drive.host("RO.MRV").c_str(), 0644);  // writable again on the host: erased like any file
  EXPECT_EQ(Erase("C:\\RO.MRV"), kOk);
  EXPECT_EQ(Create("C:\\DIR", 0, h), kAccessDenied);
  EXPECT_EQ(Erase("C:\\DIR"), kAccessDenied);
  EXPECT_EQ(Erase("C:\\GONE"), kFileNotFound);
}

TEST(DosFiles, RenameRefusesAnExistingNameAndOtherDrives) {
  TempDrive drive('C', "D=" + std::filesystem::temp_directory_path().string());
  drive.write("ANSI.MRV", "volume");
  drive.write("ANSI.BAK", "backup");
  EXPECT_EQ(Rename("C:\\ANSI.MRV", "C:\\ANSI.BAK"), kAccessDenied);
  EXPECT_EQ(drive.read("ANSI.BAK"), "backup");
  EXPECT_EQ(Rename("C:\\ANSI.MRV", "D:\\ANSI.MRV"), kNotSameDevice);
  EXPECT_EQ(Rename("C:\\MISSING", "C:\\X"), kFileNotFound);
  EXPECT_EQ(Rename("C:\\ANSI.MRV", "C:\\NODIR\\X"), kPathNotFound);
  // Rename does not replace its target, so the old backup has to go before the volume can take its
  // name.
  ASSERT_EQ(Erase("C:\\ANSI.BAK"), kOk);
  ASSERT_EQ(Rename("c:\\ansi.mrv", "C:\\ANSI.BAK"), kOk);
  EXPECT_EQ(drive.read("ANSI.BAK"), "volume");
  EXPECT_FALSE(drive.exists("ANSI.MRV"));
  ASSERT_EQ(MakeDirectory("C:\\NEW"), kOk);
  EXPECT_EQ(MakeDirectory("C:\\NEW"), kAccessDenied);
  ASSERT_EQ(Rename("C:\\ANSI.BAK", "C:\\NEW\\ANSI.MRV"), kOk);
  EXPECT_EQ(drive.read("NEW/ANSI.MRV"), "volume");
}

TEST(DosFiles, RenamesWithALaterDirectoryFlushAndRenamedDirectories) {
  TempDrive drive;
  drive.write("lib/a.mrv", "volume");
  ASSERT_EQ(Rename("C:\\LIB\\A.MRV", "C:\\LIB\\A.)1(", DirectoryFlush::kFlushLater), kOk);
  EXPECT_EQ(drive.read("lib/A.)1("), "volume");
  // Makes up for the flush that kFlushLater put off in the rename.
  EXPECT_EQ(FlushDirectory("C:\\LIB"), kOk);
  EXPECT_EQ(FlushDirectory("C:\\NONE"), kFileNotFound);
  // A renamed directory is looked up afresh: the old name is gone, a new
  // directory of that name is found.
  ASSERT_EQ(Rename("C:\\LIB", "C:\\OLD"), kOk);
  drive.write("LIB/B.MRV", "other");
  std::uint16_t attr = 0;
  EXPECT_EQ(GetAttributes("C:\\LIB\\A.)1(", attr), kFileNotFound);
  EXPECT_EQ(GetAttributes("C:\\LIB\\B.MRV", attr), kOk);
  EXPECT_EQ(GetAttributes("C:\\OLD\\A.)1(", attr), kOk);
}

TEST(DosFiles, AnOpenDirectoryMakesAndNamesFilesAsPathsDo) {
  TempDrive drive;
  drive.write("victim.txt", "keep me");
  drive.write("out/a.pas", "mine");
  drive.mkdir("out/SUB");
  OpenDirectory dir;
  EXPECT_EQ(dir.Open("C:\\NONE"), kPathNotFound);
  EXPECT_FALSE(dir.IsOpen());
  ASSERT_EQ(dir.Open("C:\\OUT"), kOk);

  // The hidden name is made anew whatever stands there but a directory: a
  // link is removed, never written through.
  const struct {
    // A bare name within the opened directory, not a path.
    const char* name;
    const char* link;  // a link put there first, to this (below the root)
    std::uint16_t code;
  } creates[] = {
      {".A.)x(", nullptr, kOk},
      {".B.)x(", "victim.txt", kOk},
      {".C.)x(", "nothing-here", kOk},
      {"SUB", nullptr, kAccessDenied},
  };
  for (const auto& c : creates) {
    if (c.link != nullptr) std::filesystem::create_symlink(drive.host(c.link), drive.host(std::string("out/") + c.name));
    // Starts afresh in each round, so kNoHandle after the call marks a refusal, as for SUB, and
    // the write is skipped.
    Handle h = kNoHandle;
    EXPECT_EQ(dir.CreateAnew(c.name, h, NewFileModes::kAsUmaskAllows), c.code) << c.name;
    if (h == kNoHandle) continue;
    std::uint32_t written = 0;
    EXPECT_EQ(Write(h, "new", 3, written), kOk);
    Close(h);
    EXPECT_EQ(drive.read(std::string("out/") + c.name), "new") << c.name;
  }
  // Had CreateAnew followed the links, victim.txt would now read "new" and nothing-here would
  // exist.
  EXPECT_EQ(drive.read("victim.txt"), "keep me");
  EXPECT_FALSE(drive.exists("nothing-here"));

  // A name held in another letter case is refused, or is the one replaced.
  EXPECT_EQ(dir.KindOf("A.PAS"), HostKind::kFile);
  EXPECT_EQ(dir.KindOf("sub"), HostKind::kDirectory);
  EXPECT_EQ(dir.KindOf("B.PAS"), HostKind::kMissing);
  EXPECT_EQ(dir.Rename(".A.)x(", "A.PAS", false), kAccessDenied);
  EXPECT_EQ(drive.read("out/a.pas"), "mine");
  // Replacing takes the contents of the new file but keeps the host's spelling: a.pas remains and
  // no A.PAS appears beside it.
  EXPECT_EQ(dir.Rename(".A.)x(", "A.PAS", true), kOk);
  EXPECT_EQ(drive.read("out/a.pas"), "new");
  EXPECT_FALSE(drive.exists("out/A.PAS"));
  EXPECT_EQ(dir.Rename(".B.)x(", "Sub", true), kAccessDenied);
  EXPECT_EQ(dir.Rename(".B.)x(", "B.PAS", false), kOk);
  EXPECT_EQ(dir.KindOf("b.pas"), HostKind::kFile);
  EXPECT_EQ(dir.Erase(".C.)x("), kOk);
  EXPECT_EQ(dir.Erase(".C.)x("), kFileNotFound);
  EXPECT_EQ(dir.Erase("SUB"), kAccessDenied);
  EXPECT_EQ(dir.Flush(), kOk);
  // A set, because directory_iterator gives no fixed order. What remains: .A.)x( went into a.pas,
  // .B.)x( became B.PAS, .C.)x( was erased and SUB withstood both the rename and the erase.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(drive.host("out"))) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"a.pas", "B.PAS", "SUB"}));
}

TEST(DosFiles, FindFirstWildcardsAndAttributeMask) {
  TempDrive drive;
  drive.write("LIB/ansi.mrv", "1");
  drive.write("LIB/CRC.MRV", "22");
  drive.write("LIB/readme", "333");
  drive.write("LIB/notes.txt", "4444");
  drive.write("LIB/.hidden.mrv", "5");
  drive.mkdir("LIB/SUB.MRV");
  // The pipe and the dangling link match *.MRV by name but must not be listed; link.mrv leads to a
  // regular file and is.
  ASSERT_EQ(mkfifo(drive.host("LIB/pipe.mrv").c_str(), 0600), 0);
  std::filesystem::create_symlink(drive.host("LIB/CRC.MRV"), drive.host("LIB/link.mrv"));
  std::filesystem::create_symlink(drive.host("LIB/gone"), drive.host("LIB/dangling.mrv"));

  using V = std::vector<std::string>;
  EXPECT_EQ(Find("C:\\LIB\\*.MRV", 0), (V{"ANSI.MRV", "CRC.MRV", "LINK.MRV"}));
  // The mask adds hidden files and directories to the ordinary ones, it does not select them
  // alone. The dot sorts before letters, so .HIDDEN.MRV leads.
  EXPECT_EQ(Find("C:\\LIB\\*.MRV", kAttrHidden | kAttrDirectory),
            (V{".HIDDEN.MRV", "ANSI.MRV", "CRC.MRV", "LINK.MRV", "SUB.MRV"}));
  EXPECT_EQ(Find("C:\\LIB\\?RC.*", 0), (V{"CRC.MRV"}));
  EXPECT_EQ(Find("C:\\LIB\\*", 0), (V{"ANSI.MRV", "CRC.MRV", "LINK.MRV", "NOTES.TXT", "README"}));
  EXPECT_EQ(Find("C:\\LIB\\*.", 0), (V{"README"}));
  // Question marks at the end of a part may stand for nothing: README has six letters, the pattern
  // eight places.
  EXPECT_EQ(Find("C:\\LIB\\READ????", 0), (V{"README"}));
  // M? covers at most two characters, so the extension MRV does not match.
  EXPECT_EQ(Find("C:\\LIB\\A*.M?", 0), (V{}));
  EXPECT_EQ(Find("c:\\lib\\Ansi.Mrv", 0), (V{"ANSI.MRV"}));
  EXPECT_EQ(Find("C:\\LIB\\*.*", kAttrDirectory).front(), ".");
  EXPECT_EQ(Find("C:\\*.*", kAttrDirectory), (V{"LIB"}));  // no "." at the root

  SearchRec rec;
  ASSERT_EQ(FindFirst("C:\\LIB\\CRC.MRV", 0, rec), kOk);
  EXPECT_EQ(rec.size, 2);
  EXPECT_EQ(rec.attr, kAttrArchive);
  // The end of a search is lasting: asking again gives the same code.
  EXPECT_EQ(FindNext(rec), kNoMoreFiles);
  EXPECT_EQ(FindNext(rec), kNoMoreFiles);
  // A directory without a match and a missing directory are told apart by their codes.
  EXPECT_EQ(FindFirst("C:\\LIB\\*.ZIP", kAttrAny, rec), kNoMoreFiles);
  EXPECT_EQ(FindFirst("C:\\NOPE\\*.*", kAttrAny, rec), kPathNotFound);
  EXPECT_EQ(FindFirst("Q:\\*.*", kAttrAny, rec), kPathNotFound);
}

TEST(DosFiles, LinksToDirectoriesAreWalkBarriers) {
  TempDrive drive;
  drive.mkdir("REAL/INNER");
  // LOOP leads back to REAL, so a recursive walk that entered it would go round through INNER
  // without end. walkBarrier marks the link, while the attribute still shows a directory.
  std::filesystem::create_directory_symlink(drive.host("REAL"), drive.host("REAL/INNER/LOOP"));
  SearchRec rec;
  ASSERT_EQ(FindFirst("C:\\REAL\\INNER\\LOOP", kAttrDirectory, rec), kOk);
  EXPECT_TRUE(rec.attr & kAttrDirectory);
  EXPECT_TRUE(rec.walkBarrier);
  ASSERT_EQ(FindFirst("C:\\REAL\\INNER", kAttrDirectory, rec), kOk);
  EXPECT_FALSE(rec.walkBarrier);
}

TEST(DosFiles, HostAndDosPaths) {
  TempDrive drive('C', "D=" + std::filesystem::temp_directory_path().string());
  drive.mkdir("Lib/Sub");
  PathStr dos;
  ASSERT_TRUE(HostToDos(drive.host("Lib/Sub").string(), dos));
  // Unlike search results, the converted path keeps the host's letter case.
  EXPECT_EQ(dos, "C:\\Lib\\Sub");
  ASSERT_TRUE(HostToDos(drive.host().string() + "/Lib/../Lib/./", dos));
  EXPECT_EQ(dos, "C:\\Lib");
  ASSERT_TRUE(HostToDos(drive.host().string(), dos));
  EXPECT_EQ(dos, "C:\\");
  EXPECT_FALSE(HostToDos("/definitely/not/mapped/here", dos));
  // A path with a name of 90 letters is refused, not cut short.
  EXPECT_FALSE(HostToDos(drive.host().string() + "/" + std::string(90, 'n'), dos));

  std::string host;
  EXPECT_EQ(DosToHost("C:\\LIB\\SUB", host), kOk);
  EXPECT_EQ(host, drive.host("Lib/Sub").string());
  // The host path is filled in even though the file is missing: the directory takes its host
  // spelling, Lib, and the last name stays as given. Only a missing directory gives kPathNotFound.
  EXPECT_EQ(DosToHost("C:\\LIB\\NEW.MRV", host), kFileNotFound);
  EXPECT_EQ(host, drive.host("Lib/NEW.MRV").string());
  EXPECT_EQ(DosToHost("C:\\NONE\\NEW.MRV", host), kPathNotFound);
}

TEST(DosFiles, BadPathsGiveDosResults) {
  TempDrive drive;
  drive.write("A/B/FILE.TXT", "x");
  std::uint16_t attr = 0;
  // ".." climbs, but never above the root.
  EXPECT_EQ(GetAttributes(R"(C:\A\B\..\..\..\..\A\B\FILE.TXT)", attr), kOk);
  EXPECT_EQ(GetAttributes(R"(C:\\A\\\B\FILE.TXT)", attr), kOk);  // empty components
  // The parent step is taken even after a file name, so this is the directory B.
  EXPECT_EQ(GetAttributes(R"(C:\A\B\FILE.TXT\..)", attr), kOk);
  EXPECT_EQ(attr, kAttrDirectory);
  EXPECT_EQ(GetAttributes(R"(C:\A\)" + std::string(300, 'x'), attr), kFileNotFound);
  EXPECT_EQ(GetAttributes(R"(1:\A)", attr), kPathNotFound);
  EXPECT_EQ(GetAttributes(R"(M:\A)", attr), kPathNotFound);
  std::filesystem::create_symlink(drive.host("A/NOPE"), drive.host("A/DANGLE"));
  // The link itself exists on the host, but a name counts as found only if its target does.
  EXPECT_EQ(GetAttributes(R"(C:\A\DANGLE)", attr), kFileNotFound);
  Handle h = kNoHandle;
  EXPECT_EQ(Open(R"(C:\A\DANGLE)", kReadOnly, h), kFileNotFound);
}

// Root reads every directory, so the body runs as an ordinary user.
TEST(DosFiles, UnreadableDirectoryIsNotFound) {
  TempDrive drive;
  drive.write("LOCKED/FILE.TXT", "x");
  RunUnprivileged({drive.host()}, [&] {
    // Shows that this user can search the directory at first, so the failure below comes from the
    // changed mode alone.
    ASSERT_EQ(Find(R"(C:\LOCKED\*.*)", 0), std::vector<std::string>{"FILE.TXT"});  // while it may be read
    ASSERT_EQ(chmod(drive.host("LOCKED").c_str(), 0), 0);
    SearchRec rec;
    // Only failure is required here, not a particular code.
    EXPECT_NE(FindFirst(R"(C:\LOCKED\*.*)", kAttrAny, rec), kOk);
    chmod(drive.host("LOCKED").c_str(), 0755);
  });
}

}  // namespace
}  // namespace morv::dos
