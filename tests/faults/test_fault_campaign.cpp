// The fault campaign: each volume change of the morv tool is run once
// undisturbed to count the points where it touches the disk (every write,
// truncate, commit, rename and erase), then once per point stopped there (a
// kill) and once per point with that call failing with ENOSPC and with EIO.
// After every trial any program that opens the volume must find exactly the
// old volume or exactly the new one (readers recover nothing), `morv test`
// must pass, nothing but a rebuild's temporary file may be left, the next
// writer must clear that away, and running the change again must reach the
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
#include "archive/crc.h"
#include "archive/library_change.h"
#include "archive/rebuild_names.h"
#include "archive/volume_access.h"
#include "platform/fault_injection.h"
#include "support/temp_drive.h"
#include "tool_report.h"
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

// A rebuild's own temporary file (hidden, ending ".)2("), which a kill may
// leave and the next writer removes.
bool IsLeftTemporary(const std::string& rel) {
  const std::string bare = fs::path(rel).filename().string();
  return bare.starts_with(".") && IsRebuildName(bare);
}

// The next writer of the library: it recovers the directory and ends.
void NextWriter(const testing::TempDrive& drive, const std::string& library) {
  EXPECT_EQ(BeginLibraryChange(drive.dos(library)), kMsgOk);
  EndLibraryChange();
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

// The ways a trial interrupts its point: a kill, and two host errors.
struct FaultMode {
  const char* name;
  dos::FaultAction action;
  int error;
};
constexpr FaultMode kFaultModes[] = {{"kill", dos::FaultAction::kStop, 0},
                                     {"ENOSPC", dos::FaultAction::kFail, ENOSPC},
                                     {"EIO", dos::FaultAction::kFail, EIO}};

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
    tool::StartToolRun();  // each command a run of its own, as in the tool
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

    int trials = 0, whole = 0, endedOld = 0, endedNew = 0;
    for (const FaultMode& m : kFaultModes) {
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

        // Any program: `morv test` opens the volume as it stands and checks
        // every entry and the trailer.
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
        // Nothing but the volume and the change's own files; a kill (or an
        // erase that failed) may leave the rebuild's temporary file, which
        // the next writer removes.
        std::set<std::string> expected;
        for (const auto& [name, bytes] : before) expected.insert(name);
        expected.insert(s.volume);
        for (const auto& [name, bytes] : files) {
          if (expected.count(name) == 0 && !IsLeftTemporary(name)) {
            ADD_FAILURE() << where << ": left behind: " << name;
            ok = false;
          }
        }
        NextWriter(drive_, fs::path(s.volume).parent_path().string());
        for (const auto& [name, bytes] : Files(drive_)) {
          if (expected.count(name) == 0) {
            ADD_FAILURE() << where << ": left behind after the next writer: " << name;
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

// The merge of a release into a library (`morv apply`) as one change of
// several volumes: each volume of the library must afterwards be exactly its
// old or exactly its new form, and nothing else may be left.
class ApplyCampaign : public FaultCampaign {
 protected:
  // Every file and directory below the root, relative.
  std::set<std::string> Paths() const {
    std::set<std::string> paths;
    for (const auto& f : fs::recursive_directory_iterator(drive_.host()))
      paths.insert(fs::relative(f.path(), drive_.host()).string());
    return paths;
  }

  int Apply() {
    return Quietly([&] {
      return tool::ApplyRelease(drive_.host("MORV9505.DDD").string(), drive_.host("LIB").string(), {}, false);
    });
  }

  void Campaign(const char* name, const std::function<void(const testing::TempDrive&)>& setUp) {
    Clear(drive_);
    setUp(drive_);
    const auto before = Files(drive_);
    dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0});
    ASSERT_EQ(Apply(), 0) << name;
    const std::uint32_t points = dos::FaultPointsPassed();
    const std::vector<std::string> log = dos::FaultPointLog();
    dos::ClearFaultPlan();
    CloseVolume();
    const auto after = Files(drive_);
    const std::set<std::string> afterPaths = Paths();
    ASSERT_GT(points, 0u);
    // The volumes the merge changes, created or deleted.
    std::set<std::string> volumes;
    for (const auto* files : {&before, &after})
      for (const auto& [rel, bytes] : *files)
        if (rel.ends_with(".MRV") && (before.count(rel) == 0 || after.count(rel) == 0 || before.at(rel) != after.at(rel)))
          volumes.insert(rel);
    ASSERT_GE(volumes.size(), 2u) << name;

    int trials = 0, whole = 0;
    for (const FaultMode& m : kFaultModes) {
      for (std::uint32_t at = 1; at <= points; ++at) {
        ++trials;
        const std::string where =
            std::string(name) + ", " + m.name + " at point " + std::to_string(at) + " (" + log[at - 1] + ")";
        Clear(drive_);
        setUp(drive_);
        dos::SetFaultPlan({m.action, at, m.error});
        const int code = Apply();
        const bool stopped = dos::FaultStopped();
        dos::ClearFaultPlan();
        CloseVolume();
        ClearHooks();
        EXPECT_TRUE(m.action != dos::FaultAction::kStop || stopped) << where;
        bool ok = true;

        // Any program: `morv test` of each volume that should be there, as it
        // stands, then each volume compared.
        for (const std::string& v : volumes) {
          const bool hadOld = before.count(v) != 0, hasNew = after.count(v) != 0;
          const int testCode = Quietly([&] { return tool::TestVolumes({drive_.host(v).string()}); });
          const bool present = fs::exists(drive_.host(v));
          const std::string now = present ? drive_.read(v) : std::string();
          const bool isOld = present == hadOld && (!present || now == before.at(v));
          const bool isNew = present == hasNew && (!present || now == after.at(v));
          if (!isOld && !isNew) {
            ADD_FAILURE() << where << ": " << v << " is neither its old nor its new form ("
                          << (present ? std::to_string(now.size()) + " bytes" : std::string("absent")) << ")";
            ok = false;
          }
          if (present && testCode != 0) {
            ADD_FAILURE() << where << ": morv test fails on " << v;
            ok = false;
          }
          if (code == 0 && !isNew) {
            ADD_FAILURE() << where << ": reported done, but " << v << " is not its new form";
            ok = false;
          }
        }
        // Nothing left but the library's own files, and after a kill (or a
        // failed erase) the rebuilds' temporary files, which the rerun (a
        // writer) removes.
        for (const std::string& rel : Paths()) {
          if (before.count(rel) || afterPaths.count(rel)) continue;
          if (IsLeftTemporary(rel)) continue;
          ADD_FAILURE() << where << ": left behind: " << rel;
          ok = false;
        }
        // Running the same merge again reaches the undisturbed library.
        if (Apply() != 0) {
          ADD_FAILURE() << where << ": the rerun fails";
          ok = false;
        }
        CloseVolume();
        if (Files(drive_) != after || Paths() != afterPaths) {
          ADD_FAILURE() << where << ": the rerun does not reach the undisturbed library";
          ok = false;
        }
        if (ok) ++whole;
      }
    }
    std::printf("fault campaign, %s: %u points, %d trials (kill, ENOSPC, EIO at each), %d whole; "
                "%zu volumes changed\n",
                name, points, trials, whole, volumes.size());
    RecordProperty(std::string(name) + " points", static_cast<int>(points));
    RecordProperty(std::string(name) + " whole", whole);
    EXPECT_EQ(whole, trials) << name;
  }
};

// The content followed by four bytes that bring its crc32 to `crc32`, so
// that a library entry can be one of the obsolete snippets and still pass
// `morv test`. (After four updates the register holds only table entries;
// their indices follow from the wanted value's top bytes.)
// The CRC-32 table entry of an index: one byte from a register of 0.
std::uint32_t Crc32TableEntry(std::uint8_t index) { return UpdateCrc32(0, &index, 1); }

std::string WithCrc32(std::string content, std::uint32_t crc32) {
  std::uint8_t index[4];
  std::uint32_t x = crc32;
  for (int i = 3; i >= 0; --i) {
    unsigned k = 0;
    while ((Crc32TableEntry(static_cast<std::uint8_t>(k)) >> 24) != (x >> 24)) ++k;
    index[i] = static_cast<std::uint8_t>(k);
    x = (x ^ Crc32TableEntry(index[i])) << 8;
  }
  std::uint32_t reg = UpdateCrc32(kCrc32Start, content.data(), content.size());
  for (const std::uint8_t k : index) {
    const auto b = static_cast<char>((reg ^ k) & 0xFF);
    content.push_back(b);
    reg = UpdateCrc32(reg, &b, 1);
  }
  return content;
}

// One library entry (or release entry) with the fields the merge reads.
std::string SnippetEntry(const std::string& name, const std::string& content, const std::string& volume,
                         const std::string& title, std::uint32_t crc32 = 0) {
  testing::TestEntry e(name, crc32 != 0 ? WithCrc32(content, crc32) : content);
  e.title = title;
  e.author = "AN AUTHOR";
  e.volumeName = volume;
  EXPECT_TRUE(crc32 == 0 || UpdateCrc32(kCrc32Start, e.content.data(), e.content.size()) == crc32);
  return testing::EntryBytes(e);
}

// A volume of `count` numbered entries (0001.PAS on), the entry at `obsoleteAt`
// (1-based, 0 for none) carrying the crc32 of an obsolete snippet.
std::string LibraryVolume(const std::string& volume, const std::string& title, int count, unsigned seed,
                          int obsoleteAt = 0, std::uint32_t obsoleteCrc = 0) {
  std::string v;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.PAS", i);
    v += SnippetEntry(name, Text(600 + 37 * static_cast<std::size_t>(i), seed + static_cast<unsigned>(i)), volume,
                      "SNIPPET " + std::to_string(i), i == obsoleteAt ? obsoleteCrc : 0);
  }
  v.push_back('\0');
  return v + testing::TrailerBytes(title, static_cast<std::uint16_t>(count));
}

// The library's ANSI.MRV (12 entries) and CHARS.MRV (8), the volume that
// holds the obsolete snippet, and the release: two snippets for existing
// volumes, one already present in ANSI.MRV, one for a volume the library
// lacks.
void SmallLibraryAndRelease(const testing::TempDrive& d, const std::string& obsoleteVolume) {
  d.mkdir("LIB");
  d.write("LIB/ANSI.MRV", LibraryVolume("ANSI.MRV", "ANSI CONTROL & OUTPUT", 12, 1000));
  d.write("LIB/CHARS.MRV", LibraryVolume("CHARS.MRV", "CHARACTER HANDLING", 8, 2000));
  d.write("LIB/" + obsoleteVolume, obsoleteVolume == "DIRS.MRV"
                                       ? LibraryVolume("DIRS.MRV", "DIRECTORY HANDLING ROUTINES", 1, 4000, 1, 0x9492A996)
                                       : LibraryVolume("COMM.MRV", "COMMUNICATIONS/INT14 ROUTINES", 6, 3000, 4, 0x85719A19));
  std::string r;
  r += SnippetEntry("A.PAS", Text(2200, 501), "ANSI.MRV", "NEW ANSI SNIPPET");
  r += SnippetEntry("B.PAS", Text(600 + 37 * 3, 1003), "ANSI.MRV", "SNIPPET 3");  // = ANSI 0003.PAS
  r += SnippetEntry("C.PAS", Text(1800, 502), "CHARS.MRV", "NEW CHARS SNIPPET");
  r += SnippetEntry("D.PAS", Text(2600, 503), "CURSOR.MRV", "FIRST CURSOR SNIPPET");
  r.push_back('\0');
  d.write("MORV9505.DDD", r + testing::TrailerBytes("RELEASE", 4));
}

TEST_F(ApplyCampaign, MergeThatAddsCreatesAndRemovesAnObsoleteSnippet) {
  Campaign("apply: adds to two volumes, one created, one obsolete removed",
           [](const testing::TempDrive& d) { SmallLibraryAndRelease(d, "COMM.MRV"); });
}

// The obsolete removal takes DIRS.MRV's only entry: the volume is erased in
// one step at the commit, so every trial leaves it whole or gone, never an
// empty volume.
TEST_F(ApplyCampaign, MergeWhoseObsoleteRemovalEmptiesAVolume) {
  Campaign("apply: the obsolete removal empties DIRS.MRV",
           [](const testing::TempDrive& d) { SmallLibraryAndRelease(d, "DIRS.MRV"); });
}

}  // namespace
}  // namespace morv
