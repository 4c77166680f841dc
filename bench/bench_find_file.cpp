// The walk over a mapped tree of 10,000 directories that holds no volume:
// FindFile, and the library-directory proposal as the update run makes it
// (its message box and Esc watch included), beside `find DIR -type d` on the
// same tree. The proposal's counter x_find is its time over find's; the goal
// is at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/update_run.h"
#include "files/paths.h"
#include "platform/dos_files.h"
#include "platform/screen/screen_kit.h"
#include "settings/settings.h"
#include "support/temp_drive.h"
#include "ui/keyboard.h"
#include "ui/window_stack.h"

namespace {

// 100 directories of 100 directories each: 10,100 directories in all.
const std::filesystem::path& Tree() {
  static const morv::testing::TempDrive tree;
  static const bool made = [] {
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 100; ++j) {
        char sub[32];
        std::snprintf(sub, sizeof sub, "d%d/s%d", i, j);
        tree.mkdir(sub);
      }
    return true;
  }();
  (void)made;
  return tree.host();
}

double gFindMs = 0;

void BM_FindCommand(benchmark::State& state) {
  const std::string cmd = "/usr/bin/find '" + Tree().string() + "' -type d > /dev/null";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
  }
  gFindMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
            static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindFileWalk(benchmark::State& state) {
  const auto& root = Tree();
  morv::dos::ConfigureDrives("C=" + root.string(), root.string());
  setenv("PATH", "", 1);
  for (auto _ : state) {
    auto r = morv::FindFile("*.MRV");
    if (!r.empty()) state.SkipWithError("found a volume in an empty tree");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_FindFileWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryProposal(benchmark::State& state) {
  const auto& root = Tree();
  morv::dos::ConfigureDrives("C=" + root.string(), root.string());
  setenv("PATH", "", 1);
  unsetenv("MORV");
  morv::StartHeadlessScreen();
  morv::InitWindows(0x07, false);
  morv::InitKeyboard();
  morv::ResetSettings();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    morv::CenteredMessageBox(0x3F, 0x3F, 0x3E, ".. Finding MORV path ");
    morv::PathStr dir;
    morv::LibrarySearchWatch watch;
    morv::ProposeLibraryDirectory(dir, std::ref(watch));
    morv::CloseWindowQuick();
    if (dir != "C:\\") state.SkipWithError("the proposal is not the current directory");
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                    static_cast<double>(state.iterations());
  if (gFindMs > 0) state.counters["x_find"] = ms / gFindMs;
}
BENCHMARK(BM_LibraryProposal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
