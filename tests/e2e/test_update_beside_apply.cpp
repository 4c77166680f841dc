// The update program and `morv apply` merging one release into one library
// at once: morvupd carrying the full-size world's release, driven in tmux
// (Enter at the prompt, Esc out of the release notes), and the volume tool
// started beside it with a copy of the same release, on a fresh copy of the
// library each round. Whichever takes the library's lock first, the other
// waits and then finds every snippet present: both end with exit code 0,
// and the library is what the two give one after the other.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "support/library_runs.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::TmuxSession;

// Driving the update program through its prompt, its walk and its release
// notes takes about a second a round, several under the sanitizers; there
// the rounds are fewer, so that the test stays within its time.
#ifdef MORV_PROGRAMS_SANITIZED
constexpr int kRounds = 15;
#else
constexpr int kRounds = 50;
#endif

class UpdateBesideApplyE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(testing::MakeWorld(MORV_BIN_DIR "/morv", drive_.host("world"), MORV_SOURCE_DIR), "");
    // The update program with the release appended; morv packs only from
    // the mapped drive, so the program is copied there first.
    fs::create_directories(updateDir_);
    fs::copy_file(MORV_BIN_DIR "/morvupd", drive_.host("morvupd"));
    const ProgramRun pack =
        testing::RunProgram({MORV_BIN_DIR "/morv", "pack", data_.string(), "-o", (updateDir_ / "MORVUPD").string(),
                             "--updater", drive_.host("morvupd").string()},
                            drive_.host("pack"));
    ASSERT_TRUE(pack.exit.Ok()) << pack.err;
    fs::copy_file(MORV_SOURCE_DIR "/samples/NEWFOR.311", updateDir_ / "NEWFOR.311");
  }

  fs::path FreshLibrary() {
    fs::remove_all(library_);
    fs::copy(drive_.host("world/library"), library_, fs::copy_options::recursive);
    return library_;
  }
  pid_t StartApply() {
    return testing::StartProgram({MORV_BIN_DIR "/morv", "apply", data_.string(), library_.string()},
                                 drive_.host("apply.out"), drive_.host("apply.err"));
  }
  ProgramRun ApplyRun(pid_t pid) {
    ProgramRun r;
    r.exit = testing::AwaitProgram(pid);
    r.out = testing::SlurpFile(drive_.host("apply.out"));
    r.err = testing::SlurpFile(drive_.host("apply.err"));
    return r;
  }

  // Runs the update program to its end: Enter at the prompt, then
  // `afterEnter`, a key for the summary, then Esc in the release notes. Its exit status, -1 when it
  // could not be driven there (a failure is recorded); `walkSeconds` gets
  // the time from the Enter to the release notes.
  int RunUpdate(const std::function<void()>& afterEnter = {}, double* walkSeconds = nullptr) {
    TmuxSession s("cd '" + updateDir_.string() +
                  "' && env -u MORV MORV_SOUND=off TERM=screen MORV_DRIVES='C=" + updateDir_.string() + "' ./MORVUPD");
    if (!s.Started() || !s.WaitFor("MORV Files Path : C:\\LIB\\", 15)) {
      ADD_FAILURE() << "no prompt\n" << s.Text();
      return -1;
    }
    s.SendKey("Enter");
    const auto entered = std::chrono::steady_clock::now();
    if (afterEnter) afterEnter();
    // The summary of what the run did waits for a key.
    if (!s.WaitFor("Press any key", 0, 90000)) {
      ADD_FAILURE() << "no summary\n" << s.Text();
      return -1;
    }
    s.SendKey("Enter");
    if (!s.WaitFor("New snippets of this release", 0, 90000)) {
      ADD_FAILURE() << "no release notes\n" << s.Text();
      return -1;
    }
    if (walkSeconds != nullptr)
      *walkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - entered).count();
    s.SendKey("Escape");
    int status = -1;
    if (!s.WaitForEnd(status, 30000)) ADD_FAILURE() << "the update program did not end\n" << s.Text();
    return status;
  }

  testing::TempDrive drive_;
  fs::path data_ = drive_.host("world/MORV9505.DDD");  // the tool's copy of the release
  fs::path updateDir_ = drive_.host("upd");            // the update program's C:\ (its library C:\LIB)
  fs::path library_ = updateDir_ / "LIB";
};

TEST_F(UpdateBesideApplyE2e, BothSucceedAndTheLibraryIsTheOneAfterTheOther) {
  // One after the other: the update program, then the tool, which adds nothing.
  FreshLibrary();
  double walk = 0;
  ASSERT_EQ(RunUpdate({}, &walk), 0);
  const ProgramRun after = ApplyRun(StartApply());
  ASSERT_TRUE(after.exit.Ok()) << after.err;
  EXPECT_NE(after.out.find(" entries: 0 added"), std::string::npos) << after.out;
  const testing::LibraryFiles sequential = testing::LibraryFilesOf(library_);
  const testing::LibraryCrcs sequentialCrcs = testing::CrcsOf(drive_, library_);
  ASSERT_EQ(sequentialCrcs.faults, "");

  int toolFirst = 0, toolWaited = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FreshLibrary();
    // The tool starts after the Enter, later each round, over the time the
    // update program took from the Enter to its release notes: early, it
    // takes the lock first; late, it waits for the update program's.
    const auto delay = std::chrono::duration<double>(walk * round / kRounds);
    pid_t tool = -1;
    const int status = RunUpdate([&] {
      std::this_thread::sleep_for(delay);
      tool = StartApply();
    });
    const ProgramRun apply = ApplyRun(tool);
    EXPECT_EQ(status, 0) << "the update program";
    ASSERT_TRUE(apply.exit.Ok()) << apply.exit.Text() << "\n" << apply.err;
    toolFirst += apply.out.find(" entries: 0 added") == std::string::npos;
    toolWaited += apply.err.find("in use by another program; waiting") != std::string::npos;
    ASSERT_EQ(testing::CrcCountDifference(testing::CrcsOf(drive_, library_), sequentialCrcs), "");
    ASSERT_EQ(testing::LibraryDifference(testing::LibraryFilesOf(library_), sequential), "");
  }
  std::cout << "update program beside morv apply: " << kRounds << " rounds over " << walk
            << " s from the Enter, the tool merged first in " << toolFirst << ", waited for the update program in "
            << toolWaited << "\n";
}

}  // namespace
}  // namespace morv
