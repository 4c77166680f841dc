// The test helper that runs a body as an ordinary user (support/unprivileged.h):
// the tests that lean on it pass only if it really drops root and really
// brings the body's failures back.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_drive.h"
#include "support/unprivileged.h"

namespace morv {
namespace {

using testing::RunUnprivileged;
using testing::TempDrive;

// What reached the test from one RunUnprivileged call: each part's type,
// file, line and message.
std::vector<::testing::TestPartResult> Reported(const std::function<void()>& body) {
  ::testing::TestPartResultArray results;
  {
    // While this object lives, results reported on this thread go to the array instead of the
    // running test. The block ends its life before the parts are copied, so the callers' own
    // checks count again.
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    RunUnprivileged({}, body);
  }
  std::vector<::testing::TestPartResult> parts;
  for (int i = 0; i < results.size(); ++i) parts.push_back(results.GetTestPartResult(i));
  return parts;
}

// Looks for a part of the message only, since the helper may put its own words around the body's.
bool Says(const ::testing::TestPartResult& part, const std::string& text) {
  return std::string(part.message()).find(text) != std::string::npos;
}

TEST(RunUnprivileged, TheBodyRunsAsAnOrdinaryUserWhoOwnsTheDrive) {
  TempDrive drive;
  drive.write("OLD.TXT", "old");
  // Deleting OLD.TXT and creating NEW.TXT both need write access to the directory itself, not just
  // to the files in it, which is why the drive's root is passed.
  RunUnprivileged({drive.host()}, [&] {
    EXPECT_NE(geteuid(), 0u);
    EXPECT_NE(getegid(), 0u);
    // Were only the effective user changed and root kept as the saved one, this call would succeed
    // and bring root back.
    EXPECT_NE(setuid(0), 0);
    EXPECT_EQ(drive.read("OLD.TXT"), "old");
    drive.write("NEW.TXT", "new");
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::remove(drive.host("OLD.TXT"), ec)) << ec.message();
  });
  // A skip inside the body marks this test as skipped but does not return from it, and the checks
  // below would then look for files the body never made.
  if (IsSkipped()) return;
  // The file system is shared with the body.
  EXPECT_EQ(drive.read("NEW.TXT"), "new");
  EXPECT_FALSE(drive.exists("OLD.TXT"));
}

TEST(RunUnprivileged, AFailureInTheBodyFailsTheTestAtItsPlaceWithItsMessage) {
  // The expected line is the one right below, so the two statements must stay next to each other.
  const int line = __LINE__ + 1;
  const auto parts = Reported([] { EXPECT_EQ(1 + 1, 3) << "the body's own words"; });
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].type(), ::testing::TestPartResult::kNonFatalFailure);
  EXPECT_STREQ(parts[0].file_name(), __FILE__);
  EXPECT_EQ(parts[0].line_number(), line);
  EXPECT_TRUE(Says(parts[0], "the body's own words")) << parts[0].message();
  EXPECT_TRUE(Says(parts[0], "1 + 1")) << parts[0].message();
  // The user tag is expected only when the test starts as root, as otherwise no change of user
  // takes place.
  if (geteuid() == 0) {
    EXPECT_TRUE(Says(parts[0], "[as uid ")) << parts[0].message();
  }
}

TEST(RunUnprivileged, EveryFailureComesBackAndAPassingBodyReportsNone) {
  EXPECT_EQ(Reported([] { EXPECT_TRUE(true); }).size(), 0u);
  const auto parts = Reported([] {
    ADD_FAILURE() << "first";
    ADD_FAILURE() << "second";
  });
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(Says(parts[0], "first")) << parts[0].message();
  EXPECT_TRUE(Says(parts[1], "second")) << parts[1].message();
}

TEST(RunUnprivileged, ASkipInTheBodySkipsTheTest) {
  const auto parts = Reported([] { GTEST_SKIP() << "nothing to see as this user"; });
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].type(), ::testing::TestPartResult::kSkip);
  EXPECT_TRUE(Says(parts[0], "nothing to see as this user")) << parts[0].message();
}

// Only a body in a process of its own can crash or throw without taking the
// test program with it.
TEST(RunUnprivileged, ABodyThatThrowsCrashesOrExitsFailsTheTestSayingSo) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: the body runs in the test's own process";
  struct Case {
    std::function<void()> body;
    std::string says;
  };
  // The three ways out differ: an exception can still be caught and quoted, while _exit and
  // SIGKILL end the process with nothing handed back, leaving only the exit code 3 or the signal
  // number 9 to report.
  const Case cases[] = {
      {[] { throw std::runtime_error("thrown in the body"); }, "an exception left the body: thrown in the body"},
      {[] { _exit(3); }, "did not come back: it exited with code 3"},
      {[] { raise(SIGKILL); }, "did not come back: it was ended by signal 9"},
  };
  for (const Case& c : cases) {
    const auto parts = Reported(c.body);
    ASSERT_EQ(parts.size(), 1u) << c.says;
    EXPECT_TRUE(parts[0].failed()) << c.says;
    EXPECT_TRUE(Says(parts[0], c.says)) << parts[0].message();
  }
}

TEST(RunUnprivileged, AFatalFailureEndsTheBodyAndStillComesBack) {
  // ASSERT_TRUE returns from the lambda alone, so a second part in the result would mean that the
  // body ran on after its fatal failure.
  const auto parts = Reported([] {
    ASSERT_TRUE(false) << "stop here";
    ADD_FAILURE() << "never reached";
  });
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].failed());
  EXPECT_TRUE(Says(parts[0], "stop here")) << parts[0].message();
}

}  // namespace
}  // namespace morv
