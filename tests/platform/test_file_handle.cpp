/*
 * Checks who owns an open descriptor: a file wrapper and a directory stream are opened on a
 * temporary drive, then asked what they hold after a move, a close or a failed open. The file test
 * also asks the host itself, so a wrapper that merely forgets its handle without closing it does
 * not pass.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/directory_stream.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "support/temp_drive.h"

namespace morv::dos {
namespace {

// F_GETFD reads the descriptor's flags and changes nothing; on a closed number it fails with -1.
// Numbers are reused, so ask before anything else is opened.
bool HandleOpen(Handle h) { return fcntl(h, F_GETFD) != -1; }

// A File closes its handle when it goes, hands it on when moved, and tells
// the code of an explicit close; a failed open leaves it empty.
TEST(FileHandle, OwnsExactlyOneHandle) {
  testing::TempDrive drive;
  drive.write("A.TXT", "abc");
  Handle seen = kNoHandle;
  {
    File f;
    ASSERT_EQ(f.Open("C:\\A.TXT", kReadOnly), kOk);
    seen = f.get();
    EXPECT_TRUE(HandleOpen(seen));
    File g(std::move(f));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(g.get(), seen);
    EXPECT_TRUE(HandleOpen(seen));
  }
  EXPECT_FALSE(HandleOpen(seen));

  File f;
  EXPECT_EQ(f.Open("C:\\MISSING.TXT", kReadOnly), kFileNotFound);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Close(), kOk);  // nothing to close
  ASSERT_EQ(f.Create("C:\\B.TXT", 0), kOk);
  std::uint32_t written = 0;
  ASSERT_EQ(Write(f.get(), "xy", 2, written), kOk);
  const Handle h = f.get();
  EXPECT_EQ(f.Close(), kOk);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(HandleOpen(h));
  struct stat st {};
  ASSERT_EQ(stat(drive.host("B.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2);
}

TEST(DirectoryStream, ReadsEveryEntryAndTellsAFailedOpen) {
  testing::TempDrive drive;
  drive.write("ONE", "1");
  drive.write("TWO", "2");
  std::set<std::string> names;
  {
    host::DirectoryStream d(drive.host().string());
    ASSERT_TRUE(d.IsOpen());
    EXPECT_GE(d.Descriptor(), 0);
    while (const dirent* e = d.Next()) names.insert(e->d_name);
  }
  // The host lists entries in no fixed order, so they are compared as a set, with the two dot
  // entries included.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "ONE", "TWO"}));
  host::DirectoryStream missing(drive.host("NONE").string());
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.OpenError(), ENOENT);
  EXPECT_EQ(missing.Next(), nullptr);
  EXPECT_EQ(missing.Descriptor(), -1);
}

}  // namespace
}  // namespace morv::dos
