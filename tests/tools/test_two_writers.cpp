// Two writers on one library at once, from outside: the real programs
// started together on a fresh copy of the full-size world's library, fifty
// rounds. Whichever gets the library's lock first, the second waits and
// then works on what the first left: both report success, and the library
// is what running them one after the other gives, with no snippet doubled
// or lost and every entry the user added present.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "support/library_runs.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::LibraryCrcs;
using testing::LibraryFiles;
using testing::ProgramRun;

constexpr int kRounds = 50;

class TwoWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::MakeWorld(MORV_TOOL, drive_.host("world"), MORV_SOURCE_DIR), "");
    // The undisturbed merge, alone.
    const fs::path calm = Fresh("calm");
    const ProgramRun r = Apply(calm, "calm");
    ASSERT_TRUE(r.exit.Ok()) << r.exit.Text() << "\n" << r.err;
    calm_ = testing::LibraryFilesOf(calm);
    calmCrcs_ = testing::CrcsOf(drive_, calm);
    ASSERT_EQ(calmCrcs_.faults, "");
  }

  // A fresh copy of the world's library under `name`.
  fs::path Fresh(const std::string& name) {
    const fs::path lib = drive_.host(name);
    fs::remove_all(lib);
    fs::copy(start_, lib, fs::copy_options::recursive);
    return lib;
  }
  std::vector<std::string> ApplyArgs(const fs::path& lib) const {
    return {MORV_TOOL, "apply", data_.string(), lib.string()};
  }
  ProgramRun Apply(const fs::path& lib, const std::string& stem) {
    return testing::RunProgram(ApplyArgs(lib), drive_.host(stem));
  }

  // Starts the two programs together (the one named first spawned first),
  // waits for both; their runs.
  std::pair<ProgramRun, ProgramRun> Together(const std::vector<std::string>& one, const std::vector<std::string>& two,
                                             bool twoFirst) {
    ProgramRun a, b;
    const fs::path ao = drive_.host("one.out"), ae = drive_.host("one.err");
    const fs::path bo = drive_.host("two.out"), be = drive_.host("two.err");
    pid_t pa = -1, pb = -1;
    if (twoFirst) {
      pb = testing::StartProgram(two, bo, be);
      pa = testing::StartProgram(one, ao, ae);
    } else {
      pa = testing::StartProgram(one, ao, ae);
      pb = testing::StartProgram(two, bo, be);
    }
    a.exit = testing::AwaitProgram(pa);
    b.exit = testing::AwaitProgram(pb);
    a.out = testing::SlurpFile(ao);
    a.err = testing::SlurpFile(ae);
    b.out = testing::SlurpFile(bo);
    b.err = testing::SlurpFile(be);
    return {a, b};
  }

  static bool Waited(const ProgramRun& r) {
    return r.err.find("in use by another program; waiting") != std::string::npos;
  }
  // The number of snippets an apply's summary says it added.
  static int Added(const ProgramRun& r) {
    const std::size_t at = r.out.rfind(" entries: ");
    return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 10);
  }

  testing::TempDrive drive_;
  fs::path data_ = drive_.host("world/MORV9505.DDD");
  fs::path start_ = drive_.host("world/library");
  LibraryFiles calm_;
  LibraryCrcs calmCrcs_;
};

// (a) Two merges of one release into one library: the second finds every
// snippet present and adds nothing, so the library is the undisturbed one.
TEST_F(TwoWriters, TwoAppliesOfOneReleaseLeaveTheUndisturbedLibrary) {
  const int addedAlone = Added(Apply(Fresh("alone"), "alone"));
  ASSERT_GT(addedAlone, 0);
  int waits = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path lib = Fresh("lib");
    const auto [one, two] = Together(ApplyArgs(lib), ApplyArgs(lib), round % 2 == 1);
    ASSERT_TRUE(one.exit.Ok()) << one.exit.Text() << "\n" << one.err;
    ASSERT_TRUE(two.exit.Ok()) << two.exit.Text() << "\n" << two.err;
    waits += Waited(one) || Waited(two);
    // One merge added what the merge alone adds, the other nothing.
    EXPECT_EQ(std::min(Added(one), Added(two)), 0) << Added(one) << " and " << Added(two) << " added";
    EXPECT_EQ(std::max(Added(one), Added(two)), addedAlone) << Added(one) << " and " << Added(two) << " added";
    ASSERT_EQ(testing::CrcCountDifference(testing::CrcsOf(drive_, lib), calmCrcs_), "");
    ASSERT_EQ(testing::LibraryDifference(testing::LibraryFilesOf(lib), calm_), "");
  }
  std::cout << "two applies: " << kRounds << " rounds, one waited for the other in " << waits << "\n";
}

// (b) A merge beside the user's `morv add` of a file into a volume the
// release adds to, the file named as the next number there (what the merge
// would name its first snippet). Run after the merge, the add replaces the
// entry of that name, as `morv add` always does with a name already there;
// run before, the merge numbers its snippets after it. Either way the
// library is one of the two one-after-the-other results.
TEST_F(TwoWriters, ApplyBesideAnAddOfTheNextNumberIsOneOrderOrTheOther) {
  // The volume the merge adds the most snippets to.
  const LibraryCrcs startCrcs = testing::CrcsOf(drive_, start_);
  std::string volume;
  std::size_t most = 0;
  for (const auto& [name, crcs] : startCrcs.volumes) {
    const std::size_t added = calmCrcs_.volumes.at(name).size() - crcs.size();
    if (added > most) {
      most = added;
      volume = name;
    }
  }
  ASSERT_GT(most, 1u);
  char file[16];
  std::snprintf(file, sizeof file, "%04zu.PAS", startCrcs.volumes.at(volume).size() + 1);
  drive_.write(std::string("user/") + file, "{ the user's own snippet, added beside the update }\r\nbegin end.\r\n");
  const std::vector<std::string> add{MORV_TOOL, "add", (drive_.host("lib") / volume).string(),
                                     drive_.host("user/" + std::string(file)).string()};
  auto addTo = [&](const fs::path& lib) {
    std::vector<std::string> a = add;
    a[2] = (lib / volume).string();
    return a;
  };

  // The two orders, one after the other.
  const fs::path addFirst = Fresh("add-first"), applyFirst = Fresh("apply-first");
  ASSERT_TRUE(testing::RunProgram(addTo(addFirst), drive_.host("seq1")).exit.Ok());
  ASSERT_TRUE(Apply(addFirst, "seq2").exit.Ok());
  ASSERT_TRUE(Apply(applyFirst, "seq3").exit.Ok());
  ASSERT_TRUE(testing::RunProgram(addTo(applyFirst), drive_.host("seq4")).exit.Ok());
  const LibraryFiles orders[2] = {testing::LibraryFilesOf(addFirst), testing::LibraryFilesOf(applyFirst)};
  const LibraryCrcs orderCrcs[2] = {testing::CrcsOf(drive_, addFirst), testing::CrcsOf(drive_, applyFirst)};
  ASSERT_NE(orders[0], orders[1]);
  // The user's snippet: the crc32 the add-first order has beyond the merge's.
  std::multiset<std::uint32_t> user = orderCrcs[0].volumes.at(volume);
  for (const std::uint32_t crc : calmCrcs_.volumes.at(volume)) {
    const auto at = user.find(crc);
    ASSERT_NE(at, user.end()) << "the add first, then the merge: a snippet of the merge is missing from " << volume;
    user.erase(at);
  }
  ASSERT_EQ(user.size(), 1u);
  const std::uint32_t userCrc = *user.begin();
  // The merge first, then the add: the user's file took the place of the
  // merge's snippet of its name, and only that one.
  const std::multiset<std::uint32_t>& merged = calmCrcs_.volumes.at(volume);
  const std::multiset<std::uint32_t>& thenAdded = orderCrcs[1].volumes.at(volume);
  std::set<std::uint32_t> lost;
  for (const std::uint32_t crc : merged)
    if (thenAdded.count(crc) < merged.count(crc)) lost.insert(crc);
  EXPECT_EQ(lost.size(), 1u) << "the merge first, then the add: snippets lost from " << volume;
  EXPECT_EQ(thenAdded.size(), merged.size());
  EXPECT_EQ(thenAdded.count(userCrc), 1u);

  int won[2] = {0, 0}, waits = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path lib = Fresh("lib");
    const auto [merge, added] = Together(ApplyArgs(lib), add, round % 2 == 1);
    ASSERT_TRUE(merge.exit.Ok()) << merge.exit.Text() << "\n" << merge.err;
    ASSERT_TRUE(added.exit.Ok()) << added.exit.Text() << "\n" << added.err;
    waits += Waited(merge) || Waited(added);
    const LibraryCrcs crcs = testing::CrcsOf(drive_, lib);
    EXPECT_EQ(crcs.volumes.at(volume).count(userCrc), 1u) << "the user's snippet in " << volume;
    const LibraryFiles files = testing::LibraryFilesOf(lib);
    const int order = files == orders[0] ? 0 : files == orders[1] ? 1 : -1;
    ASSERT_NE(order, -1) << "neither order: against the add first\n"
                         << testing::CrcCountDifference(crcs, orderCrcs[0])
                         << testing::LibraryDifference(files, orders[0]) << "against the merge first\n"
                         << testing::CrcCountDifference(crcs, orderCrcs[1])
                         << testing::LibraryDifference(files, orders[1]);
    EXPECT_EQ(testing::CrcCountDifference(crcs, orderCrcs[order]), "");
    ++won[order];
  }
  std::cout << "apply beside add to " << volume << " of " << file << ": " << kRounds << " rounds, the add first in "
            << won[0] << ", the merge first in " << won[1] << ", a wait in " << waits << "\n";
}

}  // namespace
}  // namespace morv
