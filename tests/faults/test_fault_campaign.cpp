// The fault campaign: each volume change of the morv tool is run once
// undisturbed to count the points where it touches the disk (every write,
// truncate, commit, rename and erase), then once per point stopped there (a
// kill) and once per point with that call failing with ENOSPC and with EIO.
// After every trial the next program to open the volume must find exactly
// the old volume or exactly the new one, `morv test` must pass, no backup or
// temporary file may be left, and running the change again must reach the
// undisturbed result.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../archive/test_volume_builder.h"
#include "archive/volume_access.h"
#include "platform/fault_injection.h"
#include "support/temp_drive.h"
#include "volume_commands.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

std::string Text(std::size_t n, unsigned seed) { return testing::WordText(n, seed, 97); }

struct Scenario {
  const char* name;
  std::string volume;                                  // relative to the drive's root
  std::function<void(const testing::TempDrive&)> setUp;  // the files before the change
  std::function<int(const testing::TempDrive&)> change;  // the tool's exit code
  bool rerunRepeats;  // running the change on the new volume gives the new volume again
};

// Every file below the root, relative, with its bytes.
std::map<std::string, std::string> Files(const testing::TempDrive& drive) {
  std::map<std::string, std::string> files;
  for (const auto& f : fs::recursive_directory_iterator(drive.host())) {
    if (!f.is_regular_file()) continue;
    const std::string rel = fs::relative(f.path(), drive.host()).string();
    files[rel] = drive.read(rel);
  }
  return files;
}

void Clear(const testing::TempDrive& drive) {
  for (const auto& f : fs::directory_iterator(drive.host())) fs::remove_all(f.path());
}

// A file with a fixed modification time, so that every trial stores the same
// header bytes.
void WriteFixed(const testing::TempDrive& drive, const std::string& rel, const std::string& content) {
  drive.write(rel, content);
  using namespace std::chrono;
  const sys_seconds fixed = sys_days(year(2024) / 1 / 15) + hours(10);
  fs::last_write_time(drive.host(rel), fs::file_time_type::clock::from_sys(fixed));
}

class FaultCampaign : public ::testing::Test {
 protected:
  void TearDown() override {
    dos::ClearFaultPlan();
    CloseVolume();
    ClearHooks();
  }

  // Quiet while the tool runs: its reports would fill the log a thousand times.
  static int Quietly(const std::function<int()>& run) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const int code = run();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(null);
    close(savedOut);
    close(savedErr);
    return code;
  }

  void Campaign(const Scenario& s) {
    // The undisturbed run: the old and the new state and the points.
    Clear(drive_);
    s.setUp(drive_);
    const auto before = Files(drive_);
    dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0});
    ASSERT_EQ(RunChange(s), 0) << s.name;
    const std::uint32_t points = dos::FaultPointsPassed();
    const std::vector<std::string> log = dos::FaultPointLog();
    dos::ClearFaultPlan();
    const auto after = Files(drive_);
    ASSERT_GT(points, 0u);
    const std::string oldVolume = before.count(s.volume) ? before.at(s.volume) : std::string();
    ASSERT_TRUE(after.count(s.volume)) << s.name;
    const std::string newVolume = after.at(s.volume);
    ASSERT_NE(oldVolume, newVolume);

    struct Mode {
      const char* name;
      dos::FaultAction action;
      int error;
    };
    const Mode modes[] = {{"kill", dos::FaultAction::kStop, 0},
                          {"ENOSPC", dos::FaultAction::kFail, ENOSPC},
                          {"EIO", dos::FaultAction::kFail, EIO}};
    int trials = 0, whole = 0, endedOld = 0, endedNew = 0;
    for (const Mode& m : modes) {
      for (std::uint32_t at = 1; at <= points; ++at) {
        ++trials;
        const std::string where = std::string(s.name) + ", " + m.name + " at point " + std::to_string(at) + " (" +
                                  log[at - 1] + ")";
        Clear(drive_);
        s.setUp(drive_);
        dos::SetFaultPlan({m.action, at, m.error});
        const int code = RunChange(s);
        const bool stopped = dos::FaultStopped();
        dos::ClearFaultPlan();
        CloseVolume();
        ClearHooks();
        EXPECT_TRUE(m.action != dos::FaultAction::kStop || stopped) << where;

        // The next program: `morv test` opens the volume (which puts back
        // what a kill left) and checks every entry and the trailer.
        const int testCode = Quietly([&] { return tool::TestVolumes({drive_.host(s.volume).string()}); });
        const auto files = Files(drive_);
        const std::string now = files.count(s.volume) ? files.at(s.volume) : std::string();
        const bool isOld = now == oldVolume && (files.count(s.volume) != 0) == !oldVolume.empty();
        const bool isNew = now == newVolume;
        bool ok = true;
        if (!isOld && !isNew) {
          ADD_FAILURE() << where << ": the volume is neither the old nor the new one (" << now.size() << " bytes)";
          ok = false;
        }
        if ((isNew || !oldVolume.empty()) && testCode != 0) {
          ADD_FAILURE() << where << ": morv test fails";
          ok = false;
        }
        // Nothing but the volume and the change's own files.
        std::set<std::string> expected;
        for (const auto& [name, bytes] : before) expected.insert(name);
        expected.insert(s.volume);
        for (const auto& [name, bytes] : files) {
          if (expected.count(name) == 0) {
            ADD_FAILURE() << where << ": left behind: " << name;
            ok = false;
          }
        }
        // A reported success must be the new volume.
        if (code == 0 && !isNew) {
          ADD_FAILURE() << where << ": reported done, but the volume is the old one";
          ok = false;
        }
        // Running the change again reaches the undisturbed result.
        if (isOld || s.rerunRepeats) {
          EXPECT_EQ(RunChange(s), 0) << where << ": the rerun";
          if (drive_.read(s.volume) != newVolume) {
            ADD_FAILURE() << where << ": the rerun does not reach the new volume";
            ok = false;
          }
        }
        if (isOld) ++endedOld;
        if (isNew) ++endedNew;
        if (ok) ++whole;
      }
    }
    std::printf("fault campaign, %s: %u points, %d trials (kill, ENOSPC, EIO at each), %d whole "
                "(%d the old volume, %d the new one)\n",
                s.name, points, trials, whole, endedOld, endedNew);
    RecordProperty(std::string(s.name) + " points", static_cast<int>(points));
    RecordProperty(std::string(s.name) + " whole", whole);
    EXPECT_EQ(whole, trials) << s.name;
  }

  int RunChange(const Scenario& s) {
    return Quietly([&] { return s.change(drive_); });
  }

  testing::TempDrive drive_;
};

// 100 entries of about 1.5 KB each, 0001.PAS to 0100.PAS, titled.
void HundredEntryVolume(const testing::TempDrive& drive) {
  std::vector<testing::TestEntry> entries;
  for (int i = 1; i <= 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.PAS", i);
    entries.emplace_back(name, Text(1200 + 7 * static_cast<std::size_t>(i), static_cast<unsigned>(i)));
  }
  drive.write("LIB/ANSI.MRV", testing::BuildVolume(entries, true, "ANSI CONTROL & OUTPUT"));
}

TEST_F(FaultCampaign, AddOfFilesFromTwoDirectoriesIntoAHundredEntryVolume) {
  Campaign({"add from two directories",
            "LIB/ANSI.MRV",
            [](const testing::TempDrive& d) {
              HundredEntryVolume(d);
              WriteFixed(d, "NEW/0042.PAS", Text(3000, 4242));  // replaces an entry
              WriteFixed(d, "MORE/0150.PAS", Text(2500, 150));  // a new one at the end
              WriteFixed(d, "MORE/0033X.PAS", Text(900, 33));   // a new one in between
            },
            [](const testing::TempDrive& d) {
              return tool::AddFilesToVolume(d.host("LIB/ANSI.MRV").string(),
                                            {d.host("NEW/0042.PAS").string(), d.host("MORE/0150.PAS").string(),
                                             d.host("MORE/0033X.PAS").string()},
                                            tool::AddOptions{});
            },
            true});
}

TEST_F(FaultCampaign, DeleteOfOneEntry) {
  Campaign({"delete of one entry",
            "LIB/ANSI.MRV",
            [](const testing::TempDrive& d) { HundredEntryVolume(d); },
            [](const testing::TempDrive& d) {
              return tool::DeleteFromVolume(d.host("LIB/ANSI.MRV").string(), {"0057.PAS"});
            },
            false});
}

TEST_F(FaultCampaign, AddThatCreatesAVolume) {
  Campaign({"add that creates a volume",
            "LIB/NEW.MRV",
            [](const testing::TempDrive& d) {
              d.mkdir("LIB");
              WriteFixed(d, "SRC/A.PAS", Text(5000, 1));
              WriteFixed(d, "OTHER/B.PAS", Text(70000, 2));
            },
            [](const testing::TempDrive& d) {
              tool::AddOptions options;
              options.volumeTitle = "NEW SNIPPETS";
              return tool::AddFilesToVolume(d.host("LIB/NEW.MRV").string(),
                                            {d.host("SRC/A.PAS").string(), d.host("OTHER/B.PAS").string()}, options);
            },
            true});
}

}  // namespace
}  // namespace morv
