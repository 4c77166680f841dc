// Signals to a real morv that changes a library: the change under way is
// undone (or finished), never left half done, and the tool ends with
// 128 + the signal's number.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "../archive/test_volume_builder.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

// Starts `morv args...` in the drive's root; its process id.
pid_t Start(const testing::TempDrive& drive, std::initializer_list<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(drive.host().c_str()) != 0) _exit(126);
    std::vector<std::string> words{MORV_TOOL};
    words.insert(words.end(), args);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    freopen("err.txt", "w", stderr);
    freopen("out.txt", "w", stdout);
    execv(MORV_TOOL, argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Waits (up to a minute) until the rebuild's temporary file has grown.
bool RebuildUnderWay(const testing::TempDrive& drive, const std::string& temporary) {
  for (int i = 0; i < 6000; ++i) {
    std::error_code ec;
    if (fs::exists(drive.host(temporary), ec) && fs::file_size(drive.host(temporary), ec) > 65536) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A big file on its way into a volume: SIGINT and SIGTERM while it is
// packed stop the add; the volume is as it was and no temporary file stays.
TEST(BreakSignals, AnAddStoppedBySignalIsUndoneAndEndsWith128PlusTheSignal) {
  testing::TempDrive drive;
  const std::string volume = testing::BuildVolume({{"A.PAS", "a"}}, true, "T");
  drive.write("LIB/ANSI.MRV", volume);
  std::string big;
  unsigned seed = 7;
  while (big.size() < (24u << 20)) big.push_back(static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 27)));
  drive.write("BIG.TXT", big);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const pid_t pid = Start(drive, {"add", "LIB/ANSI.MRV", "BIG.TXT"});
    ASSERT_TRUE(RebuildUnderWay(drive, "LIB/.ANSI.MRV.)2(")) << drive.read("err.txt");
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(Wait(pid), 128 + sig) << drive.read("err.txt");
    EXPECT_NE(drive.read("err.txt").find("stopped by a signal"), std::string::npos) << drive.read("err.txt");
    EXPECT_EQ(drive.read("LIB/ANSI.MRV"), volume);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive.host("LIB"))) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"ANSI.MRV"});
  }
}

// SIGTERM, SIGINT and SIGHUP while extract writes a big entry: the file under
// way goes (its hidden name bound to the target), no file of the entry's
// name appears, and the tool ends with 128 + the signal.
TEST(BreakSignals, AnExtractStoppedBySignalLeavesNoFileAndEndsWith128PlusTheSignal) {
  testing::TempDrive drive;
  std::string big;
  unsigned seed = 11;
  while (big.size() < (48u << 20)) big.push_back(static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 27)));
  drive.write("BIG.TXT", big);
  const pid_t adder = Start(drive, {"add", "LIB.MRV", "BIG.TXT"});
  ASSERT_EQ(Wait(adder), 0) << drive.read("err.txt");
  fs::create_directory(drive.host("out"));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const pid_t pid = Start(drive, {"extract", "LIB.MRV", "-d", "out"});
    ASSERT_TRUE(RebuildUnderWay(drive, "out/.BIG.TXT.)x(")) << drive.read("err.txt");
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(Wait(pid), 128 + sig) << drive.read("err.txt");
    EXPECT_TRUE(fs::is_empty(drive.host("out")));
  }
}

// A signal to an extraction of many entries, decoded ahead of their turn:
// the files written so far are whole, the one under way goes, no hidden
// file stays, and the tool ends with 128 + the signal.
TEST(BreakSignals, AnExtractOfManyEntriesStoppedBySignalLeavesOnlyWholeFiles) {
  testing::TempDrive drive;
  std::vector<testing::TestEntry> entries;
  for (int i = 0; i < 4000; ++i) {
    // Stored mostly, so that the volume is quick to build; every tenth packed.
    const std::string text = testing::WordText(1500 + i % 700, i);
    entries.push_back(i % 10 == 0 ? testing::TestEntry("P" + std::to_string(i) + ".PAS", text)
                                  : testing::TestEntry("S" + std::to_string(i) + ".PAS", text, kMethodStored));
  }
  drive.write("LIB.MRV", testing::BuildVolume(entries));
  fs::create_directory(drive.host("out"));
  const pid_t pid = Start(drive, {"extract", "LIB.MRV", "-d", "out"});
  bool underWay = false;
  for (int i = 0; i < 6000 && !underWay; ++i) {
    std::error_code ec;
    underWay = std::distance(fs::directory_iterator(drive.host("out"), ec), fs::directory_iterator()) > 200;
    if (!underWay) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(underWay) << drive.read("err.txt");
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(Wait(pid), 128 + SIGTERM) << drive.read("err.txt");
  std::map<std::string, std::string> expected;
  for (const auto& e : entries) expected[e.name] = e.content;
  std::size_t files = 0;
  for (const auto& f : fs::directory_iterator(drive.host("out"))) {
    const std::string name = f.path().filename().string();
    ASSERT_TRUE(expected.count(name)) << name << " stays";
    EXPECT_EQ(drive.read("out/" + name), expected[name]) << name;
    ++files;
  }
  EXPECT_LT(files, entries.size());
}

}  // namespace
}  // namespace morv
