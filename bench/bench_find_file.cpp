// FindFile walking a mapped tree of 10,000 directories that holds no volume,
// beside `find DIR -type d` on the same tree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/paths.h"
#include "platform/dos_files.h"

namespace {

// 100 directories of 100 directories each: 10,100 directories in all.
const std::filesystem::path& Tree() {
  static const std::filesystem::path root = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvbench.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 100; ++j) {
        char sub[32];
        std::snprintf(sub, sizeof sub, "d%d/s%d", i, j);
        std::filesystem::create_directories(std::filesystem::path(tmpl) / sub);
      }
    std::atexit([] { std::filesystem::remove_all(Tree()); });
    return std::filesystem::path(tmpl);
  }();
  return root;
}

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

void BM_FindCommand(benchmark::State& state) {
  const std::string cmd = "/usr/bin/find '" + Tree().string() + "' -type d > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
  }
}
BENCHMARK(BM_FindCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
