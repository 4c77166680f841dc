// The kill campaign from outside: the real `morv apply` on the full-size
// world, killed with SIGKILL (by strace's injection, so at an exact call) at
// each of its renames, unlinks, fsyncs and writes, each trial on a fresh copy
// of the library. After every kill each volume holds exactly its old or its
// new bytes, nothing but volumes and hidden rebuild temporaries is in the
// directory, and `morv apply` run again reaches the undisturbed run's library
// file for file.
//
// Then the signals a user sends (SIGINT, SIGTERM, SIGHUP), injected the same
// way at calls of each kind: the tool ends with 128 + the signal, and the
// change is undone or finished whole - every volume old, or every volume new
// - with no temporary of its own left behind.
//
// Last, `morv extract` killed the same way at each of its renames, unlinks
// and writes in the directory it writes: every file that stands under its
// name is whole, only hidden files of the extraction are beside them, and
// the extraction run again (--keep) leaves the undisturbed run's files.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/test_volume_builder.h"
#include "support/library_runs.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::LibraryFiles;

// The kinds of call a kill lands on, and the system calls of each kind the
// tool might make.
const std::vector<std::pair<std::string, std::vector<std::string>>> kKinds{
    {"rename", {"rename", "renameat", "renameat2"}},
    {"unlink", {"unlink", "unlinkat"}},
    {"fsync", {"fsync", "fdatasync"}},
    {"write", {"write", "pwrite64", "writev", "pwritev", "pwritev2"}},
};

// One call of the undisturbed run on a file: the thread that made it, and
// the file (by name inside the library, "." for the library itself,
// "<stdout>" and "<stderr>" for the tool's own output, the full path for
// anything else).
struct Call {
  std::string tid, syscall, file;
};

// Reads a trace of `strace -f -y`: every call of `syscalls` on a file.
// Calls on pipes and the like touch no disk and are left out (the
// sanitizers' runtime writes to pipes of its own on every thread).
std::vector<Call> ReadTrace(const std::string& trace, const fs::path& library, const fs::path& out, const fs::path& err,
                            const std::set<std::string>& syscalls) {
  std::vector<Call> calls;
  static const std::regex line(R"re(^(\d+) +([a-z0-9_]+)\((?:"([^"]*)"|\d+<([^>]*)>)?)re");
  const std::string lib = library.string();
  std::size_t at = 0;
  while (at < trace.size()) {
    const std::size_t end = std::min(trace.find('\n', at), trace.size());
    const std::string text = trace.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    if (!std::regex_search(text, m, line) || syscalls.count(m[2]) == 0) continue;
    std::string path = m[3].matched ? m[3].str() : m[4].str();
    if (path.empty() || path[0] != '/') continue;
    if (path == lib)
      path = ".";
    else if (path.rfind(lib + "/", 0) == 0)
      path = path.substr(lib.size() + 1);
    else if (path == out.string())
      path = "<stdout>";
    else if (path == err.string())
      path = "<stderr>";
    calls.push_back({m[1], m[2], path});
  }
  return calls;
}

// A point to kill at: the `when`th call of `syscall` on `file`. strace
// counts calls per thread, and the tool makes some calls on several threads
// at once (the flushes of the commit), so a point names its file: all the
// calls on one file come from one thread. `ordinal` is the call's place
// among the calls of its kind in the undisturbed run.
struct Point {
  std::string kind, syscall, file;
  int when = 0, ordinal = 0;
  bool oneThread = false;  // every call of the kind came from one thread

  std::string Text() const {
    return kind + " point #" + std::to_string(ordinal) + ": " + syscall + " #" + std::to_string(when) + " on " + file;
  }
};

// The points of one kind from the undisturbed run's calls, in their order;
// a fault text when a call cannot be pointed at exactly.
std::string PointsOf(const std::string& kind, const std::vector<Call>& calls, std::vector<Point>& points) {
  std::set<std::string> tids;
  for (const Call& c : calls) tids.insert(c.tid);
  std::map<std::pair<std::string, std::string>, int> counts;
  std::map<std::pair<std::string, std::string>, std::string> tidOf;
  int ordinal = 0;
  for (const Call& c : calls) {
    const auto key = std::make_pair(c.syscall, c.file);
    if (c.file[0] == '/') return c.syscall + " on " + c.file + ", outside the library: the campaign cannot follow it";
    if (const auto [it, fresh] = tidOf.emplace(key, c.tid); !fresh && it->second != c.tid)
      return c.syscall + " on " + c.file + " comes from several threads: no exact point to kill at";
    points.push_back({kind, c.syscall, c.file, ++counts[key], ++ordinal, tids.size() == 1});
  }
  return "";
}

// Every system call of the kinds, as a set and as strace's trace= list.
std::string TracedCalls(std::set<std::string>& syscalls) {
  std::string traced;
  for (const auto& [kind, names] : kKinds)
    for (const std::string& n : names) {
      syscalls.insert(n);
      traced += (traced.empty() ? "" : ",") + n;
    }
  return traced;
}

// Runs trial(i) for each i below count, several at once.
void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& trial) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned k = 0; k < std::clamp(std::thread::hardware_concurrency(), 1u, 8u); ++k)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < count;) trial(i);
    });
  for (std::thread& t : pool) t.join();
}

struct World {
  fs::path data;        // the release
  fs::path start;       // the library before (copied for each trial)
  LibraryFiles before;  // its volumes only
  LibraryFiles leftovers;  // the hidden temporaries a killed change left in it
  LibraryFiles after;   // the undisturbed run's library
};

bool EndedBy(const testing::ProgramExit& e, int signal) {
  // strace ends itself with the signal that ended the program, or exits
  // with the program's exit code.
  return (e.signaled && e.signal == signal) || (!e.signaled && e.code == 128 + signal);
}

// What a change stopped by `signal` left in `lib` ("" when it is sound).
// SIGKILL: each volume its old or its new form, the renames before the
// point done. A signal the tool takes: the whole change undone or the whole
// change done, and no temporary of the run's own.
std::string LookAtStoppedLibrary(const World& w, const Point& p, int signal, const fs::path& lib, int& changed) {
  std::string faults;
  int unchanged = 0;
  changed = 0;
  const LibraryFiles left = testing::LibraryFilesOf(lib);
  for (const auto& [name, bytes] : left) {
    if (testing::IsHiddenTemporary(name)) {
      const std::string volume = name.substr(1, name.size() - 5);
      if (w.before.count(volume) == 0 && w.after.count(volume) == 0)
        faults += "  " + name + " is the temporary of no volume of the library\n";
      else if (signal != SIGKILL && !(w.leftovers.count(name) && w.leftovers.at(name) == bytes))
        faults += "  " + name + ", a temporary of this run, is left behind\n";
      continue;
    }
    const auto old = w.before.find(name), now = w.after.find(name);
    if (old == w.before.end() && now == w.after.end()) {
      faults += "  " + name + " is neither a volume nor a temporary\n";
      continue;
    }
    const bool isOld = old != w.before.end() && old->second == bytes;
    const bool isNew = now != w.after.end() && now->second == bytes;
    if (!isOld && !isNew) faults += "  " + name + " is neither its old nor its new form\n";
    if (isNew && !isOld) ++changed;
    if (isOld && !isNew) ++unchanged;
  }
  for (const auto& [name, bytes] : w.before)
    if (left.count(name) == 0 && w.after.count(name) != 0) faults += "  " + name + " is missing\n";
  // A kill at the Nth rename stops before it: the renames before it are done.
  if (signal == SIGKILL && p.kind == "rename" && p.oneThread && changed != p.ordinal - 1)
    faults += "  " + std::to_string(changed) + " volumes in their new form, " + std::to_string(p.ordinal - 1) +
              " renames were done before the kill\n";
  if (signal != SIGKILL && changed > 0 && unchanged > 0)
    faults += "  the change is half done: " + std::to_string(changed) + " volumes new, " + std::to_string(unchanged) +
              " old\n";
  return faults;
}

// One trial: a fresh copy, the signal, the look at what it left (`changed`:
// how many volumes it left new), the rerun. "" when everything was whole;
// else what was found.
std::string RunTrial(const World& w, const Point& p, int signal, const fs::path& dir, int& changed) {
  fs::create_directories(dir);
  const fs::path lib = dir / "lib";
  fs::copy(w.start, lib, fs::copy_options::recursive);
  const fs::path target = p.file == "."          ? lib
                          : p.file == "<stdout>" ? dir / "killed.out"
                          : p.file == "<stderr>" ? dir / "killed.err"
                                                 : lib / p.file;
  const std::string name = sigabbrev_np(signal);
  std::vector<std::string> argv = testing::StraceCommand();
  argv.insert(argv.end(),
              {"-P", target.string(), "-e", "inject=" + p.syscall + ":signal=SIG" + name + ":when=" + std::to_string(p.when),
               MORV_TOOL, "apply", w.data.string(), lib.string()});
  const testing::ProgramRun killed = testing::RunProgram(argv, dir / "killed");
  std::string faults;
  if (!EndedBy(killed.exit, signal))
    faults += "  not ended by SIG" + name + " (" + killed.exit.Text() + ")\n" + killed.err;
  faults += LookAtStoppedLibrary(w, p, signal, lib, changed);

  const testing::ProgramRun rerun =
      testing::RunProgram({MORV_TOOL, "apply", w.data.string(), lib.string()}, dir / "rerun");
  if (!rerun.exit.Ok()) faults += "  the rerun: " + rerun.exit.Text() + "\n" + rerun.err;
  const std::string difference = testing::LibraryDifference(testing::LibraryFilesOf(lib), w.after);
  if (!difference.empty()) faults += "  after the rerun, against the undisturbed library:\n" + difference;
  std::error_code ec;
  fs::remove_all(dir, ec);
  return faults;
}

// Runs the trials, several at once; their faults, trial by trial, and
// (when asked) how many volumes each left new.
std::vector<std::string> RunTrials(const World& w, const std::vector<std::pair<Point, int>>& trials,
                                   const testing::TempDrive& drive, const std::string& folder,
                                   std::vector<int>* changedOut = nullptr) {
  std::vector<std::string> faults(trials.size());
  std::vector<int> changed(trials.size());
  RunInParallel(trials.size(), [&](std::size_t i) {
    faults[i] = RunTrial(w, trials[i].first, trials[i].second, drive.host(folder + "/" + std::to_string(i)), changed[i]);
  });
  if (changedOut != nullptr) *changedOut = changed;
  return faults;
}

// Under the sanitizer build every program runs a few times slower: the
// campaign takes every kth point of each kind, the first and the last always.
#ifdef MORV_PROGRAMS_SANITIZED
constexpr std::size_t kEveryKth = 4;
#else
constexpr std::size_t kEveryKth = 1;
#endif

std::vector<Point> Spread(const std::vector<Point>& all) {
  std::vector<Point> some;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i % kEveryKth == 0 || i + 1 == all.size()) some.push_back(all[i]);
  return some;
}

// The world every trial starts from, made once for the campaign's tests:
// the library with leftovers of a killed change, the undisturbed run's
// library, and the points of each kind from a traced run.
struct Campaign {
  std::unique_ptr<testing::TempDrive> drive;
  std::string skip;   // why the campaign cannot run here
  std::string fault;  // what went wrong while it was made
  World w;
  std::map<std::string, std::vector<Point>> points;  // by kind
};

std::string MakeCampaign(Campaign& c) {
  c.drive = std::make_unique<testing::TempDrive>();
  const testing::TempDrive& drive = *c.drive;
  if (c.skip = testing::StraceUnavailable(drive.host()); !c.skip.empty()) return "";
  const fs::path world = drive.host("world");
  if (std::string why = testing::MakeWorld(MORV_TOOL, world, MORV_SOURCE_DIR); !why.empty()) return why;
  World& w = c.w;
  w.data = world / "MORV9505.DDD";
  w.start = world / "library";

  // The undisturbed run, with no strace: the library every trial must reach.
  const fs::path calm = drive.host("calm");
  fs::copy(w.start, calm, fs::copy_options::recursive);
  const testing::ProgramRun plain =
      testing::RunProgram({MORV_TOOL, "apply", w.data.string(), calm.string()}, drive.host("calm"));
  if (!plain.exit.Ok()) return "the undisturbed run: " + plain.exit.Text() + "\n" + plain.err;
  w.after = testing::LibraryFilesOf(calm);

  // The library as a change killed before left it: hidden temporaries of
  // two volumes and of one the release creates. The recovery at the start
  // of the merge unlinks them (an undisturbed merge of a clean library
  // unlinks nothing), and so they give the unlink points.
  w.before = testing::LibraryFilesOf(w.start);
  std::string created;
  for (const auto& [name, bytes] : w.after)
    if (w.before.count(name) == 0 && created.empty()) created = name;
  if (created.empty()) return "the release creates no volume";
  if (!w.before.count("ANSI.MRV") || !w.before.count("CRC.MRV")) return "the world lacks ANSI.MRV or CRC.MRV";
  w.leftovers = {{".ANSI.MRV.)2(", w.before["ANSI.MRV"].substr(0, w.before["ANSI.MRV"].size() / 2)},
                 {".CRC.MRV.)2(", w.before["CRC.MRV"] + "left over"},
                 {"." + created + ".)2(", ""}};
  for (const auto& [name, bytes] : w.leftovers) drive.write("world/library/" + name, bytes);

  // The undisturbed run counted: which calls of each kind, on which thread.
  const fs::path counted = drive.host("counted");
  fs::copy(w.start, counted, fs::copy_options::recursive);
  std::set<std::string> syscalls;
  const std::string traced = TracedCalls(syscalls);
  std::vector<std::string> argv = testing::StraceCommand(drive.host("trace.txt").string());
  argv.insert(argv.end(), {"-y", "-e", "trace=" + traced, MORV_TOOL, "apply", w.data.string(), counted.string()});
  const testing::ProgramRun count = testing::RunProgram(argv, drive.host("counted"));
  if (!count.exit.Ok()) return "the traced run: " + count.exit.Text() + "\n" + count.err;
  if (std::string d = testing::LibraryDifference(testing::LibraryFilesOf(counted), w.after); !d.empty())
    return "the traced run and the plain one disagree:\n" + d;
  const std::vector<Call> calls =
      ReadTrace(drive.read("trace.txt"), counted, drive.host("counted.out"), drive.host("counted.err"), syscalls);

  for (const auto& [kind, names] : kKinds) {
    std::vector<Call> ofKind;
    for (const Call& call : calls)
      if (std::find(names.begin(), names.end(), call.syscall) != names.end()) ofKind.push_back(call);
    std::vector<Point>& all = c.points[kind];
    if (std::string why = PointsOf(kind, ofKind, all); !why.empty()) return why;
    // A kind the tool no longer uses would leave the campaign blind there.
    if (all.empty()) return "morv apply made no " + kind + " call: the campaign must follow the tool";
  }
  return "";
}

const Campaign& TheCampaign() {
  static Campaign c;
  static const bool made = (c.fault = MakeCampaign(c), true);
  (void)made;
  return c;
}

TEST(KillCampaign, EveryKillOfApplyLeavesEachVolumeOldOrNewAndARerunFinishes) {
  const Campaign& c = TheCampaign();
  if (!c.skip.empty()) GTEST_SKIP() << c.skip;
  ASSERT_EQ(c.fault, "");
  std::vector<std::pair<Point, int>> trials;
  std::map<std::string, std::size_t> trialsOfKind;
  for (const auto& [kind, all] : c.points) {
    const std::vector<Point> some = Spread(all);
    trialsOfKind[kind] = some.size();
    for (const Point& p : some) trials.emplace_back(p, SIGKILL);
  }
  const std::vector<std::string> faults = RunTrials(c.w, trials, *c.drive, "kills");

  std::size_t whole = 0;
  for (std::size_t i = 0; i < trials.size(); ++i) {
    if (faults[i].empty())
      ++whole;
    else
      ADD_FAILURE() << trials[i].first.Text() << "\n" << faults[i];
  }
  std::string summary = "kill campaign of morv apply on the full-size world:";
  for (const auto& [kind, names] : kKinds) {
    const std::size_t all = c.points.at(kind).size();
    summary += " " + kind + " " + std::to_string(all) + " points" +
               (trialsOfKind[kind] == all ? "" : " (" + std::to_string(trialsOfKind[kind]) + " tried)") + ",";
  }
  summary += " " + std::to_string(trials.size()) + " trials, " + std::to_string(whole) + " whole";
  std::cout << summary << "\n";
  RecordProperty("summary", summary);
  EXPECT_EQ(whole, trials.size());
}

// SIGINT, SIGTERM and SIGHUP in turn, at the first, middle and last call
// of each kind: the tool takes the signal, ends with 128 + its number, and
// leaves the change undone or done whole.
TEST(KillCampaign, ASignalTheToolTakesUndoesOrFinishesTheWholeChange) {
  const Campaign& c = TheCampaign();
  if (!c.skip.empty()) GTEST_SKIP() << c.skip;
  ASSERT_EQ(c.fault, "");
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  std::vector<std::pair<Point, int>> trials;
  for (const auto& [kind, all] : c.points)
    for (const std::size_t at : {std::size_t{0}, all.size() / 2, all.size() - 1})
      trials.emplace_back(all[at], kSignals[trials.size() % 3]);
  std::vector<int> changed;
  const std::vector<std::string> faults = RunTrials(c.w, trials, *c.drive, "signals", &changed);
  std::size_t undone = 0;
  for (std::size_t i = 0; i < trials.size(); ++i) {
    EXPECT_EQ(faults[i], "") << "SIG" << sigabbrev_np(trials[i].second) << " at " << trials[i].first.Text();
    undone += changed[i] == 0;
  }
  // The first write and fsync come long before the commit, the last
  // rename and write after its start: both ends are met.
  EXPECT_GT(undone, 0u);
  EXPECT_LT(undone, trials.size());
  std::cout << "signals to morv apply: " << trials.size() << " trials, " << undone << " left the library as it was, "
            << trials.size() - undone << " finished the change\n";
}

// The extraction's campaign: a volume of snippets, the files its
// undisturbed extraction writes, and the points of each kind in the output
// directory.
struct ExtractCampaign {
  std::unique_ptr<testing::TempDrive> drive;
  std::string skip, fault;
  fs::path volume;
  LibraryFiles leftovers;  // what a killed extraction left, there before each run
  LibraryFiles files;      // the undisturbed extraction's directory
  std::vector<Point> points;
};

// A fresh output directory with the leftovers of a killed extraction.
fs::path FreshOutput(const ExtractCampaign& x, const fs::path& out) {
  fs::create_directories(out);
  for (const auto& [name, bytes] : x.leftovers) std::ofstream(out / name, std::ios::binary) << bytes;
  return out;
}

std::string MakeExtractCampaign(ExtractCampaign& x) {
  x.drive = std::make_unique<testing::TempDrive>();
  const testing::TempDrive& drive = *x.drive;
  if (x.skip = testing::StraceUnavailable(drive.host()); !x.skip.empty()) return "";
  std::vector<std::string> add{MORV_TOOL, "add", "-q", drive.host("SNIPPETS.MRV").string()};
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "src/00" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".PAS";
    drive.write(name, testing::WordText(static_cast<std::size_t>(900 * i), static_cast<unsigned>(i)));
    add.push_back(drive.host(name).string());
  }
  const testing::ProgramRun made = testing::RunProgram(add, drive.host("add"));
  if (!made.exit.Ok()) return "the volume: " + made.exit.Text() + "\n" + made.err;
  x.volume = drive.host("SNIPPETS.MRV");
  x.leftovers = {{".0003.PAS.)x(", "half of a file"}, {".0100.PAS.)x(", ""}};

  const fs::path calm = FreshOutput(x, drive.host("calm"));
  const testing::ProgramRun plain =
      testing::RunProgram({MORV_TOOL, "extract", "-q", x.volume.string(), "-d", calm.string()}, drive.host("calm-run"));
  if (!plain.exit.Ok()) return "the undisturbed run: " + plain.exit.Text() + "\n" + plain.err;
  x.files = testing::LibraryFilesOf(calm);
  if (x.files.size() != 12) return "the undisturbed run wrote " + std::to_string(x.files.size()) + " files, not 12";

  const fs::path counted = FreshOutput(x, drive.host("counted"));
  std::set<std::string> syscalls;
  const std::string traced = TracedCalls(syscalls);
  std::vector<std::string> argv = testing::StraceCommand(drive.host("trace.txt").string());
  argv.insert(argv.end(),
              {"-y", "-e", "trace=" + traced, MORV_TOOL, "extract", "-q", x.volume.string(), "-d", counted.string()});
  const testing::ProgramRun count = testing::RunProgram(argv, drive.host("counted-run"));
  if (!count.exit.Ok()) return "the traced run: " + count.exit.Text() + "\n" + count.err;
  const std::vector<Call> calls = ReadTrace(drive.read("trace.txt"), counted, drive.host("counted-run.out"),
                                            drive.host("counted-run.err"), syscalls);
  for (const auto& [kind, names] : kKinds) {
    std::vector<Call> ofKind;
    for (const Call& call : calls)
      if (std::find(names.begin(), names.end(), call.syscall) != names.end() && call.file[0] != '/')
        ofKind.push_back(call);
    std::vector<Point> all;
    if (std::string why = PointsOf(kind, ofKind, all); !why.empty()) return why;
    // An extraction flushes nothing; it renames, unlinks and writes.
    if (all.empty() && kind != "fsync") return "morv extract made no " + kind + " call in its directory";
    const std::vector<Point> some = Spread(all);
    x.points.insert(x.points.end(), some.begin(), some.end());
  }
  return "";
}

// One killed extraction and its rerun; "" when everything was whole.
std::string RunExtractTrial(const ExtractCampaign& x, const Point& p, const fs::path& dir) {
  const fs::path out = FreshOutput(x, dir / "out");
  const fs::path target = p.file == "." ? out : out / p.file;
  std::vector<std::string> argv = testing::StraceCommand();
  argv.insert(argv.end(), {"-P", target.string(), "-e", "inject=" + p.syscall + ":signal=SIGKILL:when=" + std::to_string(p.when),
                           MORV_TOOL, "extract", "-q", x.volume.string(), "-d", out.string()});
  const testing::ProgramRun killed = testing::RunProgram(argv, dir / "killed");
  std::string faults;
  if (!EndedBy(killed.exit, SIGKILL)) faults += "  not ended by SIGKILL (" + killed.exit.Text() + ")\n" + killed.err;
  for (const auto& [name, bytes] : testing::LibraryFilesOf(out)) {
    const bool hidden = name.size() > 5 && name.front() == '.' && name.compare(name.size() - 4, 4, ".)x(") == 0;
    const auto want = x.files.find(name);
    if (!hidden && (want == x.files.end() || want->second != bytes))
      faults += "  " + name + " stands under its name but is not the whole file\n";
  }
  const testing::ProgramRun rerun =
      testing::RunProgram({MORV_TOOL, "extract", "-q", "--keep", x.volume.string(), "-d", out.string()}, dir / "rerun");
  if (!rerun.exit.Ok()) faults += "  the rerun: " + rerun.exit.Text() + "\n" + rerun.err;
  if (const std::string d = testing::LibraryDifference(testing::LibraryFilesOf(out), x.files); !d.empty())
    faults += "  after the rerun, against the undisturbed extraction:\n" + d;
  std::error_code ec;
  fs::remove_all(dir, ec);
  return faults;
}

TEST(KillCampaign, EveryKillOfExtractLeavesWholeFilesAndARerunFinishes) {
  ExtractCampaign x;
  const std::string made = MakeExtractCampaign(x);
  if (!x.skip.empty()) GTEST_SKIP() << x.skip;
  ASSERT_EQ(made, "");
  std::vector<std::string> faults(x.points.size());
  RunInParallel(x.points.size(), [&](std::size_t i) {
    faults[i] = RunExtractTrial(x, x.points[i], x.drive->host("kills/" + std::to_string(i)));
  });
  std::size_t whole = 0;
  for (std::size_t i = 0; i < x.points.size(); ++i) {
    if (faults[i].empty()) ++whole;
    else ADD_FAILURE() << x.points[i].Text() << "\n" << faults[i];
  }
  std::cout << "kill campaign of morv extract: " << x.points.size() << " trials, " << whole << " whole\n";
  EXPECT_EQ(whole, x.points.size());
}

}  // namespace
}  // namespace morv
