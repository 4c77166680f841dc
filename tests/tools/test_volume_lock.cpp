// One program at a time changes a volume: real morv processes started
// together on one volume.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "platform/directory_lock.h"
#include "support/temp_drive.h"
#include "../archive/test_volume_builder.h"

namespace morv {
namespace {

class VolumeLockTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseVolume(); }
  std::string Host(const std::string& rel) const { return drive_.host(rel).string(); }
  std::string Read(const std::string& rel) const { return drive_.read(rel); }
  // The names of the volume's entries, read in this process.
  std::set<std::string> Entries(const std::string& volume) {
    std::set<std::string> names;
    EntryList list;
    LoadVolumeIntoList(list, volume);
    EXPECT_EQ(VolumeError(), kMsgOk);
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) names.insert(n->header.fileName.str());
    FreeListNodes(list);
    return names;
  }
  testing::TempDrive drive_;
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Two writers and a reader started together, 100 rounds: the second writer
// waits for the first, so every add goes in and is reported done; the
// reader answers every time and never finds the volume missing or half
// written.
TEST_F(VolumeLockTest, TwoWritersAndAReaderAHundredRounds) {
  std::vector<testing::TestEntry> entries;
  for (int i = 1; i <= 20; ++i) entries.emplace_back("OLD" + std::to_string(i) + ".PAS", std::string(800, 'a' + i % 26));
  drive_.write("LIB/ANSI.MRV", testing::BuildVolume(entries, true, "ANSI CONTROL & OUTPUT"));
  std::set<std::string> expected;
  for (const auto& e : entries) expected.insert(e.name);
  for (int round = 0; round < 100; ++round) {
    char a[16], b[16];
    std::snprintf(a, sizeof a, "A%03d.PAS", round);
    std::snprintf(b, sizeof b, "B%03d.PAS", round);
    drive_.write(std::string("SRC/") + a, "writer one, round " + std::to_string(round));
    drive_.write(std::string("SRC/") + b, "writer two, round " + std::to_string(round));
    const std::string tool = Quote(MORV_TOOL), dir = Quote(drive_.host().string());
    for (const char* f : {"w1.rc", "w2.rc", "r.rc"}) std::filesystem::remove(drive_.host(f));
    const std::string cmd = "cd " + dir + " && ( { " + tool + " add LIB/ANSI.MRV SRC/" + a +
                            " >w1.out 2>w1.err; echo $? >w1.rc; } & { " + tool + " add LIB/ANSI.MRV SRC/" + b +
                            " >w2.out 2>w2.err; echo $? >w2.rc; } & { " + tool +
                            " test LIB/ANSI.MRV >r.out 2>r.err; echo $? >r.rc; } & wait )";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(drive_.exists("LIB/ANSI.MRV")) << "round " << round << ": the volume is gone";
    EXPECT_FALSE(drive_.exists("LIB/.ANSI.MRV.)2(")) << "round " << round;
    for (const char* w : {"w1", "w2"}) {
      const std::string rcText = Read(std::string(w) + ".rc");
      ASSERT_FALSE(rcText.empty()) << "round " << round << ": " << w << " did not run";
      EXPECT_EQ(std::atoi(rcText.c_str()), 0) << "round " << round << ": " << Read(std::string(w) + ".err");
    }
    expected.insert(a);
    expected.insert(b);
    ASSERT_FALSE(Read("r.rc").empty()) << "round " << round << ": the reader did not run";
    EXPECT_EQ(std::atoi(Read("r.rc").c_str()), 0) << "round " << round << ": " << Read("r.out") << Read("r.err");
    EXPECT_EQ(Entries("C:\\LIB\\ANSI.MRV"), expected) << "round " << round;
  }
  EXPECT_EQ(Read("LIB/ANSI.MRV").find("ANSI CONTROL & OUTPUT") != std::string::npos, true);
}

// A writer that finds the library's lock held says so on standard error,
// waits its time, then refuses with a clear message and leaves the volume
// as it was; a reader answers at once all the while.
TEST_F(VolumeLockTest, ASecondWriterWaitsThenRefusesAndReadersAnswer) {
  drive_.write("LIB/ANSI.MRV", testing::BuildVolume({{"A.PAS", "a"}}, true, "T"));
  drive_.write("B.PAS", "b");
  const std::string before = Read("LIB/ANSI.MRV");
  dos::DirectoryLock held;
  ASSERT_EQ(held.Acquire("C:\\LIB", 0), dos::kOk);
  const std::string in = "cd " + Quote(drive_.host().string()) + " && MORV_LOCK_WAIT=1 " + Quote(MORV_TOOL);
  const std::string add = in + " add LIB/ANSI.MRV B.PAS >w.out 2>w.err";
  int status = std::system(add.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Read("w.err").find("the library is in use by another program; waiting up to 1 s"), std::string::npos)
      << Read("w.err");
  EXPECT_NE(Read("w.err").find("the library is in use by another program; nothing was changed"), std::string::npos)
      << Read("w.err");
  EXPECT_EQ(Read("LIB/ANSI.MRV"), before);
  status = std::system((in + " list LIB/ANSI.MRV >r.out 2>r.err").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0) << Read("r.err");
  EXPECT_NE(Read("r.out").find("A.PAS"), std::string::npos);
  held.Release();
  EXPECT_EQ(std::system(add.c_str()), 0) << Read("w.err");
  EXPECT_EQ(Entries("C:\\LIB\\ANSI.MRV"), (std::set<std::string>{"A.PAS", "B.PAS"}));
}

}  // namespace
}  // namespace morv
