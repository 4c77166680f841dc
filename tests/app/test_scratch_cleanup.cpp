// Clearing away the scratch directories a killed merge left in the library.
#include "app/scratch_cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

TEST(ScratchCleanup, RemovesOnlyTheMergesOwnScratchDirectories) {
  testing::TempDrive drive;
  drive.write("LIB/ANSI.MRV", "a volume");
  drive.write("LIB/MORV$001.TMP/0013.PAS", "a snippet\x1A");  // left by a kill
  drive.mkdir("LIB/MORV$002.TMP");                              // left empty
  drive.write("LIB/MORV$003.TMP/NOTES.TXT", "not ours");        // someone else's
  drive.write("LIB/MORV$004.TMP/0001.PAS", "ours");
  drive.write("LIB/MORV$004.TMP/README", "but not only ours");
  drive.write("LIB/MORV$005.TMP", "a file of that name");
  drive.write("LIB/MORVX001.TMP/0001.PAS", "another name");

  EXPECT_EQ(RemoveLeftScratchDirectories(drive.dos("LIB")), 2);
  EXPECT_FALSE(fs::exists(drive.host("LIB/MORV$001.TMP")));
  EXPECT_FALSE(fs::exists(drive.host("LIB/MORV$002.TMP")));
  EXPECT_TRUE(fs::exists(drive.host("LIB/MORV$003.TMP/NOTES.TXT")));
  EXPECT_TRUE(fs::exists(drive.host("LIB/MORV$004.TMP/0001.PAS")));
  EXPECT_EQ(drive.read("LIB/MORV$005.TMP"), "a file of that name");
  EXPECT_TRUE(fs::exists(drive.host("LIB/MORVX001.TMP/0001.PAS")));
  EXPECT_EQ(drive.read("LIB/ANSI.MRV"), "a volume");
  // Nothing left to clear, and a library that does not exist, change nothing.
  EXPECT_EQ(RemoveLeftScratchDirectories(drive.dos("LIB")), 0);
  EXPECT_EQ(RemoveLeftScratchDirectories(drive.dos("NOWHERE")), 0);
}

}  // namespace
}  // namespace morv
