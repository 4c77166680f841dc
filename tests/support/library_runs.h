// The real programs run on a library from a test, and the library looked at
// from outside afterwards: every file by name with its bytes, and the crc32s
// of the entries of each volume.
//
// Programs start through posix_spawnp (so several may run at once from
// threads of one test) with their standard output and error in files, and
// inherit this process's environment: the drive map of the test's
// TempDrive included.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "support/temp_drive.h"

extern char** environ;

namespace morv::testing {

inline std::string SlurpFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How a program ended.
struct ProgramExit {
  bool signaled = false;
  int code = -1;   // the exit code, when it exited
  int signal = 0;  // the signal that ended it, when signaled

  bool Ok() const { return !signaled && code == 0; }
  std::string Text() const {
    return signaled ? "ended by signal " + std::to_string(signal) : "exit code " + std::to_string(code);
  }
};

// Starts argv[0] (looked up on PATH when it has no slash) with its standard
// output and error written to the two files; -1 when it cannot be started.
inline pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& out,
                          const std::filesystem::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the program's end (`hang` false: only looks whether it has
// ended). True once it has ended, how then in `exit`.
inline bool ProgramEnded(pid_t pid, ProgramExit& exit, bool hang = true) {
  if (exit.signaled || exit.code != -1) return true;
  int status = 0;
  if (pid <= 0) return true;
  const pid_t got = waitpid(pid, &status, hang ? 0 : WNOHANG);
  if (got == 0) return false;
  if (got != pid) return true;
  exit.signaled = WIFSIGNALED(status);
  if (exit.signaled)
    exit.signal = WTERMSIG(status);
  else
    exit.code = WEXITSTATUS(status);
  return true;
}

inline ProgramExit AwaitProgram(pid_t pid) {
  ProgramExit e;
  ProgramEnded(pid, e);
  return e;
}

struct ProgramRun {
  ProgramExit exit;
  std::string out, err;
  double seconds = 0;
};

// Runs a program to its end; `stem` names its output files (stem.out and
// stem.err), which stay for a look after a failure.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& stem) {
  const std::filesystem::path out = stem.string() + ".out", err = stem.string() + ".err";
  const auto start = std::chrono::steady_clock::now();
  ProgramRun r;
  r.exit = AwaitProgram(StartProgram(argv, out, err));
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.out = SlurpFile(out);
  r.err = SlurpFile(err);
  return r;
}

// Makes the full-size world (library/ and the release MORV9505.DDD) in
// `dir` with the project's script and the volume tool `tool`; "" when made,
// else what went wrong.
inline std::string MakeWorld(const std::string& tool, const std::filesystem::path& dir, const std::string& sourceDir,
                             const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv{"python3", sourceDir + "/scripts/make_world.py", tool, dir.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  const ProgramRun r = RunProgram(argv, dir.string() + "-make");
  return r.exit.Ok() ? "" : "make_world.py: " + r.exit.Text() + "\n" + r.err;
}

// Every file of a directory by name with its bytes (a directory in it shows
// as "<dir>").
using LibraryFiles = std::map<std::string, std::string>;
inline LibraryFiles LibraryFilesOf(const std::filesystem::path& dir) {
  LibraryFiles files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_regular_file() ? SlurpFile(e.path()) : "<dir>";
  return files;
}

// What tells `got` from `want`, name by name ("" when they are equal): a
// file missing, one too many, or other bytes.
inline std::string LibraryDifference(const LibraryFiles& got, const LibraryFiles& want) {
  std::string d;
  for (const auto& [name, bytes] : want) {
    const auto g = got.find(name);
    if (g == got.end())
      d += "  " + name + " is missing\n";
    else if (g->second != bytes)
      d += "  " + name + " has other bytes (" + std::to_string(g->second.size()) + " instead of " +
           std::to_string(bytes.size()) + ")\n";
  }
  for (const auto& [name, bytes] : got)
    if (want.count(name) == 0) d += "  " + name + " should not be there\n";
  return d;
}

// A hidden temporary of a rebuild: ".NAME.EXT.)2(".
inline bool IsHiddenTemporary(const std::string& name) {
  return name.size() > 5 && name.front() == '.' && name.compare(name.size() - 4, 4, ".)2(") == 0;
}

// The crc32 of every entry of every volume (*.MRV) of a library, read in
// this process through the drive map; `faults` names each volume that
// cannot be read whole.
struct LibraryCrcs {
  std::map<std::string, std::multiset<std::uint32_t>> volumes;
  std::string faults;
};
inline LibraryCrcs CrcsOf(const TempDrive& drive, const std::filesystem::path& dir) {
  LibraryCrcs crcs;
  const std::string rel = std::filesystem::relative(dir, drive.host()).string();
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".MRV") continue;
    EntryList list;
    LoadVolumeIntoList(list, drive.dos(rel + "/" + name));
    if (VolumeError() != kMsgOk)
      crcs.faults += "  " + name + " cannot be read: code " + std::to_string(VolumeError()) + "\n";
    auto& set = crcs.volumes[name];
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) set.insert(n->header.crc32);
    FreeListNodes(list);
  }
  return crcs;
}

// Each crc32 whose count in a volume of `got` is not its count in `want`:
// a snippet doubled, or one lost ("" when every count agrees).
inline std::string CrcCountDifference(const LibraryCrcs& got, const LibraryCrcs& want) {
  std::string d = got.faults;
  std::set<std::string> names;
  for (const auto& [name, _] : got.volumes) names.insert(name);
  for (const auto& [name, _] : want.volumes) names.insert(name);
  static const std::multiset<std::uint32_t> kNone;
  for (const std::string& name : names) {
    const auto g = got.volumes.find(name), w = want.volumes.find(name);
    const auto& gs = g == got.volumes.end() ? kNone : g->second;
    const auto& ws = w == want.volumes.end() ? kNone : w->second;
    std::set<std::uint32_t> all(gs.begin(), gs.end());
    all.insert(ws.begin(), ws.end());
    for (const std::uint32_t crc : all) {
      if (gs.count(crc) == ws.count(crc)) continue;
      char hex[12];
      std::snprintf(hex, sizeof hex, "%08X", crc);
      d += "  " + name + ": crc32 " + hex + " " + std::to_string(gs.count(crc)) + " times, expected " +
           std::to_string(ws.count(crc)) + "\n";
    }
  }
  return d;
}

// The start of a command line that runs a program under strace, following
// its threads, with its trace into `trace` (nothing else on strace's own
// standard error). LeakSanitizer cannot work under ptrace: a sanitized
// program traced is told to check everything but leaks.
inline std::vector<std::string> StraceCommand(const std::string& trace = "/dev/null") {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"strace",
          "-f",
          "-qq",
          "-o",
          trace,
          "-E",
          "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
}

// Why strace cannot kill or fail a program's calls here ("" when it can):
// it is not installed, or the host refuses to let it trace (ptrace in a
// container).
inline std::string StraceUnavailable(const std::filesystem::path& scratch) {
  std::vector<std::string> probe = StraceCommand();
  probe.push_back("true");
  const ProgramRun r = RunProgram(probe, scratch / "strace-probe");
  if (r.exit.Ok()) return "";
  if (r.exit.code == 127 || r.exit.code == -1) return "strace is not installed";
  return "strace cannot trace here (ptrace refused?): " + r.exit.Text() + " " + r.err;
}

}  // namespace morv::testing
