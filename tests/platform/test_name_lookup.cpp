// Case-insensitive name lookups keep answering what the host directory holds
// now, after the directory was read once: changes made behind the program's
// back (plain host calls here, as another program would make them) are seen
// at the next lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/dos_files.h"
#include "platform/drive_configuration.h"
#include "support/temp_drive.h"

namespace morv::dos {
namespace {

using morv::testing::TempDrive;
namespace fs = std::filesystem;

// The host name a DOS path resolves to below the drive root, or "" when the
// lookup fails.
std::string HostName(const TempDrive& drive, std::string_view dosPath) {
  std::string host;
  if (DosToHost(dosPath, host) != kOk) return "";
  return fs::path(host).lexically_relative(drive.host()).string();
}

TEST(NameLookup, MissingNamesFollowOutsideChangesToTheDirectory) {
  TempDrive drive('C');
  drive.mkdir("lib");
  drive.write("lib/A.MRV", "a");
  const std::string mixed = "C:\\LIB\\MIXED.TXT";  // a name the host holds in neither case as given
  std::uint16_t attributes = 0;

  EXPECT_EQ(GetAttributes(mixed, attributes), kFileNotFound);  // the directory is read here
  drive.write("lib/Mixed.Txt", "m");
  EXPECT_EQ(HostName(drive, mixed), "lib/Mixed.Txt");

  // Two host names for one DOS name: the first by byte order.
  drive.write("lib/mIXED.TXT", "m2");
  EXPECT_EQ(HostName(drive, mixed), "lib/Mixed.Txt");
  fs::rename(drive.host("lib/Mixed.Txt"), drive.host("lib/Other.Bin"));
  EXPECT_EQ(HostName(drive, mixed), "lib/mIXED.TXT");
  EXPECT_EQ(HostName(drive, "C:\\LIB\\OTHER.BIN"), "lib/Other.Bin");
  fs::remove(drive.host("lib/mIXED.TXT"));
  EXPECT_EQ(GetAttributes(mixed, attributes), kFileNotFound);

  // A name that stands for something this system cannot see stays missing.
  fs::create_symlink(drive.host("lib/nowhere"), drive.host("lib/MiXeD.tXt"));
  EXPECT_EQ(GetAttributes(mixed, attributes), kFileNotFound);
  fs::remove(drive.host("lib/MiXeD.tXt"));

  // The directory replaced by another of the same name.
  EXPECT_EQ(GetAttributes("C:\\LIB\\NEW.DAT", attributes), kFileNotFound);
  fs::rename(drive.host("lib"), drive.host("old"));
  drive.mkdir("lib");
  drive.write("lib/New.Dat", "n");
  EXPECT_EQ(HostName(drive, "C:\\LIB\\NEW.DAT"), "lib/New.Dat");
  EXPECT_EQ(GetAttributes("C:\\LIB\\A.MRV", attributes), kFileNotFound);
  EXPECT_EQ(HostName(drive, "C:\\OLD\\A.MRV"), "old/A.MRV");

  // A directory removed and made again while its listing is kept.
  EXPECT_EQ(GetAttributes("C:\\OLD\\GONE.TXT", attributes), kFileNotFound);
  fs::remove_all(drive.host("old"));
  drive.mkdir("old");
  drive.write("old/Gone.Txt", "g");
  EXPECT_EQ(HostName(drive, "C:\\OLD\\GONE.TXT"), "old/Gone.Txt");
}

TEST(NameLookup, ManyDirectoriesAndTheProgramsOwnChanges) {
  TempDrive drive('C');
  // More directories than listings are kept: each still answers rightly.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 80; ++i) {
      const std::string dir = "d" + std::to_string(i);
      const std::string dos = "C:\\" + dir + "\\ITEM.TXT";
      drive.mkdir(dir);
      std::uint16_t attributes = 0;
      if (round == 0) {
        EXPECT_EQ(GetAttributes(dos, attributes), kFileNotFound) << dir;
        drive.write(dir + "/Item.Txt", "x");
      } else {
        EXPECT_EQ(HostName(drive, dos), dir + "/Item.Txt");
        fs::remove(drive.host(dir + "/Item.Txt"));
        EXPECT_EQ(GetAttributes(dos, attributes), kFileNotFound) << dir;
      }
    }
  }

  // The program's own create, rename and erase, each seen by the next lookup
  // under a name in another case.
  drive.mkdir("own");
  std::uint16_t attributes = 0;
  EXPECT_EQ(GetAttributes("C:\\OWN\\FIRST.TXT", attributes), kFileNotFound);
  Handle h = kNoHandle;
  ASSERT_EQ(Create("C:\\OWN\\First.Txt", 0, h), kOk);
  Close(h);
  EXPECT_EQ(HostName(drive, "C:\\OWN\\FIRST.TXT"), "own/First.Txt");
  EXPECT_EQ(Rename("C:\\OWN\\FIRST.TXT", "C:\\OWN\\Second.Txt"), kOk);
  EXPECT_EQ(GetAttributes("C:\\OWN\\FIRST.TXT", attributes), kFileNotFound);
  EXPECT_EQ(HostName(drive, "C:\\OWN\\SECOND.TXT"), "own/Second.Txt");
  EXPECT_EQ(Erase("C:\\OWN\\SECOND.TXT"), kOk);
  EXPECT_EQ(GetAttributes("C:\\OWN\\SECOND.TXT", attributes), kFileNotFound);
}

TEST(NameLookup, AnOpenDirectoryAnswersAsItsPathsAfterManyChanges) {
  TempDrive drive('C');
  drive.mkdir("out");
  OpenDirectory dir;
  ASSERT_EQ(dir.Open("C:\\OUT"), kOk);
  EXPECT_EQ(dir.KindOf("FIRST.TXT"), HostKind::kMissing);  // the directory is read here
  // More changes than one read of the host's notices takes, made behind the
  // program's back: each is seen.
  for (int i = 0; i < 2000; ++i) drive.write("out/File" + std::to_string(i) + ".Txt", "x");
  for (int i = 0; i < 2000; i += 2) fs::remove(drive.host("out/File" + std::to_string(i) + ".Txt"));
  const struct {
    const char* name;
    HostKind kind;
  } names[] = {
      {"FILE1999.TXT", HostKind::kFile}, {"FILE1998.TXT", HostKind::kMissing},
      {"FILE1.TXT", HostKind::kFile},    {"FILE0.TXT", HostKind::kMissing},
      {"file777.txt", HostKind::kFile},  {"FIRST.TXT", HostKind::kMissing},
  };
  for (const auto& n : names) {
    EXPECT_EQ(dir.KindOf(n.name), n.kind) << n.name;
    EXPECT_EQ(HostName(drive, std::string("C:\\OUT\\") + n.name).empty(), n.kind == HostKind::kMissing) << n.name;
  }
  // What is neither a file nor a directory counts as what it is under its
  // own name.
  ASSERT_EQ(mkfifo(drive.host("out/Pipe").c_str(), 0600), 0);
  EXPECT_EQ(dir.KindOf("Pipe"), HostKind::kFifo);
}

}  // namespace
}  // namespace morv::dos
