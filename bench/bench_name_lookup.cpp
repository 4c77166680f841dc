// Looking up names in a library directory of 60 volumes, as the snippet merge
// does many times per snippet (the backup and temporary names of a rebuild,
// which are missing). A missing name costs a read of the whole directory the
// first time only; after that the kept listing answers, also right after a
// change to the directory. Beside them, one read of the directory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_files.h"
#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Library() {
  static const morv::testing::TempDrive library;
  static const bool made = [] {
    for (int i = 0; i < 60; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "LIB/VOLUME%02d.MRV", i);
      library.write(name, "volume");
    }
    return true;
  }();
  (void)made;
  return library.host();
}

void Configure() {
  const fs::path& root = Library();
  morv::dos::ConfigureDrives("C=" + root.string(), root.string());
}

// One look for a rebuild's temporary name, which is missing.
void LookUpMissingName(benchmark::State& state) {
  std::uint16_t attributes = 0;
  if (morv::dos::GetAttributes("C:\\LIB\\VOLUME07.)2(", attributes) != morv::dos::kFileNotFound)
    state.SkipWithError("the missing name was found");
}

void BM_LookUpMissingName(benchmark::State& state) {
  Configure();
  for (auto _ : state) LookUpMissingName(state);
}
BENCHMARK(BM_LookUpMissingName)->Unit(benchmark::kMicrosecond);

// Each lookup follows a rename in the directory, as in a rebuild's swap.
void BM_LookUpMissingNameAfterRename(benchmark::State& state) {
  Configure();
  const fs::path a = Library() / "LIB/VOLUME07.MRV", b = Library() / "LIB/VOLUME07.)1(";
  bool moved = false;
  for (auto _ : state) {
    fs::rename(moved ? b : a, moved ? a : b);
    moved = !moved;
    LookUpMissingName(state);
  }
  if (moved) fs::rename(b, a);
}
BENCHMARK(BM_LookUpMissingNameAfterRename)->Unit(benchmark::kMicrosecond);

void BM_LookUpPresentName(benchmark::State& state) {
  Configure();
  std::uint16_t attributes = 0;
  for (auto _ : state) {
    if (morv::dos::GetAttributes("C:\\LIB\\VOLUME07.MRV", attributes) != morv::dos::kOk)
      state.SkipWithError("the volume was not found");
  }
}
BENCHMARK(BM_LookUpPresentName)->Unit(benchmark::kMicrosecond);

// What every missing name cost before: one read of the whole directory.
void BM_ReadDirectory(benchmark::State& state) {
  const fs::path dir = Library() / "LIB";
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().native().size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
