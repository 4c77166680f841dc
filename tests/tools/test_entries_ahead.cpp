// morv extract and morv test with workers decoding the entries ahead say,
// write and end exactly as they do with every entry decoded in its turn:
// the same lines in the same order, the same JSON, the same exit code and
// the same files, for every way extract treats existing files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "../archive/test_volume_builder.h"
#include "archive/volume_access.h"
#include "support/temp_drive.h"
#include "volume_commands.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
  std::map<std::string, std::string> files;  // of the output directory, with their bytes
};

class EntriesAhead : public ::testing::Test {
 protected:
  // Runs the command in a child process of its own (the tool gathers its
  // faults for the run's JSON) with that many workers; what it printed and
  // left in `directory`.
  Outcome Run(unsigned workers, const std::string& directory, const std::function<int()>& command) {
    const fs::path out = drive_.host("run.out"), err = drive_.host("run.err");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      Volume().workers = workers;
      Volume().workersFromBytes = 0;  // these small volumes too
      const int code = command();
      std::fflush(stdout);
      std::cout.flush();
      std::cerr.flush();
      _exit(code);
    }
    Outcome r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    r.out = drive_.read("run.out");
    r.err = drive_.read("run.err");
    if (!directory.empty() && fs::exists(drive_.host(directory))) {
      for (const auto& f : fs::directory_iterator(drive_.host(directory)))
        r.files[f.path().filename().string()] = drive_.read(directory + "/" + f.path().filename().string());
    }
    return r;
  }
  static void ExpectSame(const Outcome& ahead, const Outcome& inTurn) {
    EXPECT_EQ(ahead.code, inTurn.code);
    EXPECT_EQ(ahead.out, inTurn.out);
    EXPECT_EQ(ahead.err, inTurn.err);
    EXPECT_EQ(ahead.files, inTurn.files);
  }
  std::string Host(const std::string& rel) const { return drive_.host(rel).string(); }

  testing::TempDrive drive_;
};

// A volume of more entries than the workers hold ahead, with what extract
// and test must take care of: two entries of one bare name, a name that
// cannot be written, a damaged entry, a stored and an empty one, a snippet
// ended with 0x1A by a merge.
std::string Library() {
  using testing::TestEntry;
  std::vector<TestEntry> entries;
  for (int i = 0; i < 50; ++i) entries.push_back({"E" + std::to_string(10 + i) + ".PAS", testing::WordText(100 + 331 * i, i)});
  entries.insert(entries.begin() + 5, {"A\\TWICE.PAS", "first"});
  entries.insert(entries.begin() + 9, {"B\\TWICE.PAS", "second"});
  entries.insert(entries.begin() + 12, {"..", "no name to write"});
  entries.insert(entries.begin() + 20, TestEntry("STORED.BIN", testing::WordText(9000, 3), kMethodStored));
  entries.insert(entries.begin() + 21, {"EMPTY.TXT", ""});
  std::string v = testing::BuildVolume(entries, true, "AHEAD");
  // Damage the data of entry E40.PAS: its CRC-16 fails.
  const std::size_t at = v.find("E40.PAS");
  v[at + 40] = static_cast<char>(v[at + 40] ^ 0x21);
  return v;
}

TEST_F(EntriesAhead, ExtractSaysAndWritesWhatItDoesWithEveryEntryInItsTurn) {
  drive_.write("LIB.MRV", Library());
  const struct {
    const char* what;
    tool::ExistingFile existing;
    bool json;
    std::vector<std::string> patterns;
    int code;
  } cases[] = {
      {"refusing existing files", tool::ExistingFile::kRefuse, false, {}, 1},
      {"keeping existing files", tool::ExistingFile::kKeep, false, {}, 1},
      {"overwriting existing files", tool::ExistingFile::kOverwrite, false, {}, 1},
      {"as JSON", tool::ExistingFile::kRefuse, true, {}, 1},
      {"some of the entries", tool::ExistingFile::kKeep, false, {"E2?.PAS", "E3?.PAS", "*.BIN"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Outcome> outcomes;
    for (const unsigned workers : {0u, 4u}) {
      fs::remove_all(drive_.host("OUT"));
      drive_.write("OUT/E12.PAS", "was here");
      drive_.write("OUT/E30.PAS", "was here too");
      drive_.write("OUT/.E44.PAS.)x(", "left by a killed extraction");
      tool::ExtractOptions options;
      options.directory = Host("OUT");
      options.existing = c.existing;
      options.report.json = c.json;
      outcomes.push_back(Run(workers, "OUT", [&] { return tool::ExtractEntries(Host("LIB.MRV"), c.patterns, options); }));
    }
    ExpectSame(outcomes[1], outcomes[0]);
    EXPECT_EQ(outcomes[0].code, c.code);
    EXPECT_FALSE(outcomes[0].files.count(".E44.PAS.)x("));
  }
  // The contents one after the other on standard output.
  std::vector<Outcome> outcomes;
  for (const unsigned workers : {0u, 4u}) {
    tool::ExtractOptions options;
    options.toStdout = true;
    outcomes.push_back(Run(workers, "", [&] { return tool::ExtractEntries(Host("LIB.MRV"), {}, options); }));
  }
  ExpectSame(outcomes[1], outcomes[0]);
  EXPECT_LT(outcomes[0].out.find("first"), outcomes[0].out.find("second"));
}

TEST_F(EntriesAhead, TestSaysWhatItSaysWithEveryEntryInItsTurn) {
  drive_.write("LIB.MRV", Library());
  drive_.write("GOOD.MRV", testing::BuildVolume({{"A.PAS", "program A;\r\n\x1A"}, {"B.PAS", testing::WordText(5000, 1)}}));
  drive_.write("JUNK.MRV", "not a volume");
  for (const auto verbosity : {tool::Verbosity::kNormal, tool::Verbosity::kVerbose}) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(verbosity)) + (json ? " json" : ""));
      std::vector<Outcome> outcomes;
      for (const unsigned workers : {0u, 4u}) {
        tool::ReportOptions report;
        report.verbosity = verbosity;
        report.json = json;
        outcomes.push_back(Run(workers, "", [&] {
          return tool::TestVolumes({Host("GOOD.MRV"), Host("LIB.MRV"), Host("JUNK.MRV"), Host("GOOD.MRV")}, report);
        }));
      }
      ExpectSame(outcomes[1], outcomes[0]);
      EXPECT_EQ(outcomes[0].code, 1);
    }
  }
}

}  // namespace
}  // namespace morv
