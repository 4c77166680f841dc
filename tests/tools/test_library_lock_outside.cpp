// The library's writer lock seen from outside: readers never wait for it
// and never find a volume missing or half written while a writer rebuilds
// it, and a directory whose file system refuses the lock is left untouched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../archive/test_volume_builder.h"
#include "support/library_runs.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Whether another process holds the flock of the directory now: a lock
// that cannot be had without waiting. One that can be had is given back at
// once.
bool LockHeldByAnother(const fs::path& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // drops the lock when it was had
  return held;
}

bool Running(pid_t pid, testing::ProgramExit& exit) { return !testing::ProgramEnded(pid, exit, false); }

// A volume rebuilt by `morv add` of a file of 24 MB (its packing takes the
// writer a while): `morv list` and `morv test` of that volume, run one
// after the other all the while, always answer with exit 0 and show the
// whole old volume or the whole new one; `morv list` of another volume of
// the library answers entirely within the time the writer holds the lock.
TEST(LibraryLockOutside, ReadersNeverWaitAndNeverSeeAVolumeMissingOrHalfWritten) {
  testing::TempDrive drive;
  std::vector<testing::TestEntry> entries;
  for (int i = 1; i <= 20; ++i) entries.emplace_back("OLD" + std::to_string(i) + ".PAS", testing::WordText(3000, i));
  drive.write("LIB/ANSI.MRV", testing::BuildVolume(entries, true, "ANSI CONTROL & OUTPUT"));
  drive.write("LIB/CRC.MRV", testing::BuildVolume({{"CRC16.PAS", testing::WordText(5000, 99)}}, true, "CRC"));
  std::string big;
  unsigned seed = 11;
  while (big.size() < (24u << 20)) big.push_back(static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 27)));
  drive.write("BIG.TXT", big);
  const std::string volume = drive.host("LIB/ANSI.MRV").string(), other = drive.host("LIB/CRC.MRV").string();

  // What a reader shows of the old volume; the new one's is read at the end.
  const ProgramRun oldList = testing::RunProgram({MORV_TOOL, "list", volume}, drive.host("old-list"));
  const ProgramRun oldTest = testing::RunProgram({MORV_TOOL, "test", volume}, drive.host("old-test"));
  const ProgramRun otherList = testing::RunProgram({MORV_TOOL, "list", other}, drive.host("other-list"));
  ASSERT_TRUE(oldList.exit.Ok() && oldTest.exit.Ok() && otherList.exit.Ok()) << oldList.err << oldTest.err;

  const auto started = Clock::now();
  const pid_t writer = testing::StartProgram({MORV_TOOL, "add", volume, drive.host("BIG.TXT").string()},
                                             drive.host("writer.out"), drive.host("writer.err"));
  ASSERT_GT(writer, 0);
  testing::ProgramExit writerExit;
  // The writer holds the lock once its temporary is there.
  while (!drive.exists("LIB/.ANSI.MRV.)2(") && Running(writer, writerExit))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(Running(writer, writerExit))
      << "the writer ended before its rebuild was seen: " << drive.read("writer.err");

  // Another volume of the library, while the lock is held before and after.
  const bool heldBefore = LockHeldByAnother(drive.host("LIB"));
  const ProgramRun otherNow = testing::RunProgram({MORV_TOOL, "list", other}, drive.host("other-now"));
  const bool heldAfter = LockHeldByAnother(drive.host("LIB")) && Running(writer, writerExit);
  EXPECT_TRUE(heldBefore && heldAfter) << "the reader's run did not fall inside the writer's lock";
  EXPECT_TRUE(otherNow.exit.Ok()) << otherNow.err;
  EXPECT_EQ(otherNow.out, otherList.out);

  // The readers of the volume being rebuilt, until the writer has ended.
  std::vector<ProgramRun> lists, tests;
  bool writing = true;
  while (writing) {
    writing = Running(writer, writerExit);
    lists.push_back(testing::RunProgram({MORV_TOOL, "list", volume}, drive.host("list")));
    tests.push_back(testing::RunProgram({MORV_TOOL, "test", volume}, drive.host("test")));
  }
  const double writerSeconds = SecondsSince(started);
  ASSERT_TRUE(writerExit.Ok()) << writerExit.Text() << "\n" << drive.read("writer.err");
  const ProgramRun newList = testing::RunProgram({MORV_TOOL, "list", volume}, drive.host("new-list"));
  const ProgramRun newTest = testing::RunProgram({MORV_TOOL, "test", volume}, drive.host("new-test"));
  ASSERT_TRUE(newList.exit.Ok() && newTest.exit.Ok()) << newList.err << newTest.err;
  ASSERT_NE(newList.out, oldList.out);
  EXPECT_NE(newList.out.find("BIG.TXT"), std::string::npos) << newList.out;
  EXPECT_FALSE(drive.exists("LIB/.ANSI.MRV.)2("));

  int oldSeen = 0, newSeen = 0;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE("reader run " + std::to_string(i));
    EXPECT_TRUE(lists[i].exit.Ok()) << lists[i].exit.Text() << "\n" << lists[i].err;
    EXPECT_TRUE(tests[i].exit.Ok()) << tests[i].exit.Text() << "\n" << tests[i].out << tests[i].err;
    EXPECT_TRUE(lists[i].out == oldList.out || lists[i].out == newList.out) << lists[i].out;
    EXPECT_TRUE(tests[i].out == oldTest.out || tests[i].out == newTest.out) << tests[i].out;
    oldSeen += lists[i].out == oldList.out;
    newSeen += lists[i].out == newList.out;
  }
  EXPECT_GT(oldSeen, 0) << "no reader ran while the old volume stood";
  std::cout << "readers beside a rebuild of " << writerSeconds << " s: " << lists.size() << " lists and tests ("
            << oldSeen << " saw the old volume, " << newSeen << " the new one); the other volume listed in "
            << otherNow.seconds << " s while the lock was held\n";
}

// A file system that gives no lock (flock fails with ENOLCK, injected by
// strace): `morv apply` and `morv add` refuse with exit code 1 and say that
// the directory cannot be locked, and no file of the library changes. The
// same command without the injection does change it.
TEST(LibraryLockOutside, ADirectoryThatCannotBeLockedIsLeftAsItWas) {
  testing::TempDrive drive;
  if (const std::string why = testing::StraceUnavailable(drive.host()); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(testing::MakeWorld(MORV_TOOL, drive.host("world"), MORV_SOURCE_DIR,
                               {"--library-entries", "60", "--release-entries", "12", "--seed", "3"}),
            "");
  drive.write("NEW.PAS", "{ a new snippet }\r\n");
  const fs::path lib = drive.host("world/library");
  const std::string first = testing::LibraryFilesOf(lib).begin()->first;
  struct Case {
    const char* what;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"apply", {MORV_TOOL, "apply", drive.host("world/MORV9505.DDD").string(), lib.string()}},
      {"add", {MORV_TOOL, "add", (lib / first).string(), drive.host("NEW.PAS").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::LibraryFiles before = testing::LibraryFilesOf(lib);
    std::vector<std::string> refused = testing::StraceCommand();
    refused.insert(refused.end(), {"-e", "inject=flock:error=ENOLCK"});
    refused.insert(refused.end(), c.command.begin(), c.command.end());
    const ProgramRun r = testing::RunProgram(refused, drive.host("refused"));
    EXPECT_EQ(r.exit.code, 1) << r.exit.Text() << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot be locked"), std::string::npos) << r.err;
    EXPECT_EQ(testing::LibraryDifference(testing::LibraryFilesOf(lib), before), "");

    const ProgramRun allowed = testing::RunProgram(c.command, drive.host("allowed"));
    EXPECT_TRUE(allowed.exit.Ok()) << allowed.exit.Text() << "\n" << allowed.err;
    EXPECT_NE(testing::LibraryDifference(testing::LibraryFilesOf(lib), before), "");
  }
}

}  // namespace
}  // namespace morv
