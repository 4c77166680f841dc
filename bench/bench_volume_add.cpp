// Adding one snippet to a 1 MB volume against copying that volume once.
//
// The add rebuilds the whole volume as the one writer of its library (every
// entry copied into a new file, the snippet compressed into its place, the
// trailer written with it), then the commit flushes the new file and renames
// it over the volume; the copies read and write the same bytes through the
// same DOS services, once without and once with the flush.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/library_change.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "support/temp_drive.h"

namespace {

using namespace morv;

std::string Snippet(unsigned seed, std::size_t size) {
  static const char* const kWords[] = {"begin", "end;", "procedure", "function", "var", "integer", "string",
                                       "writeln", "if", "then", "else", "for", "to", "do", ":=", "Result"};
  std::string s;
  while (s.size() < size) {
    seed = seed * 1103515245u + 12345u;
    s += kWords[(seed >> 16) % 16];
    s += (seed & 0x700) == 0 ? "\r\n  " : " ";
  }
  s.resize(size - 1);
  return s + '\x1A';
}

constexpr unsigned kSnippets = 1050;

// A drive C: over a temporary directory holding LIB.MRV of about 1 MB.
struct Library {
  morv::testing::TempDrive drive;
  std::filesystem::path root = drive.host();
  std::int64_t volumeSize = 0;
  Library() {
    std::filesystem::create_directory(root / "SRC");
    for (unsigned i = 1; i <= kSnippets; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%04u.PAS", i);
      std::ofstream(root / "SRC" / name, std::ios::binary) << Snippet(i, 1500 + (i * 37) % 3000);
    }
    LibraryChange change;
    if (change.Begin("C:\\") != kMsgOk) std::abort();
    StartNewVolume("C:\\LIB.MRV");
    Volume().namesWithoutDirectory = true;
    NameList all;
    AddPattern("C:\\SRC\\*.PAS", all);
    AddFiles(all);
    if (VolumeError() != kMsgOk || CommitLibraryChange() != kMsgOk) std::abort();
    volumeSize = static_cast<std::int64_t>(std::filesystem::file_size(root / "LIB.MRV"));
    std::ofstream(root / "0350.PAS", std::ios::binary) << Snippet(99, 2500);
  }
};

Library& TheLibrary() {
  static Library lib;
  return lib;
}

void BM_AddSnippetTo1MbVolume(benchmark::State& state) {
  Library& lib = TheLibrary();
  dos::ChangeDirectory("C:\\");
  NameList one;
  AddPattern("0350.PAS", one);
  for (auto _ : state) {
    LibraryChange change;
    if (change.Begin("C:\\") != kMsgOk) return state.SkipWithError("no lock");
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    AddFiles(one);  // replaces the entry of that name: the volume keeps its size
    if (VolumeError() != kMsgOk || CommitLibraryChange() != kMsgOk) state.SkipWithError("add failed");
  }
  state.SetBytesProcessed(state.iterations() * lib.volumeSize);
  state.counters["volume_bytes"] = static_cast<double>(lib.volumeSize);
}
BENCHMARK(BM_AddSnippetTo1MbVolume)->Unit(benchmark::kMillisecond);

// One walk over every header of the volume, as the presence test, the
// rebuild and the trailer each make.
void BM_WalkHeadersOf1MbVolume(benchmark::State& state) {
  Library& lib = TheLibrary();
  for (auto _ : state) {
    OpenVolume("C:\\LIB.MRV");
    benchmark::DoNotOptimize(FindEndOfEntries());
    CloseVolume();
    if (VolumeError() != kMsgOk) state.SkipWithError("walk failed");
  }
  state.SetBytesProcessed(state.iterations() * lib.volumeSize);
}
BENCHMARK(BM_WalkHeadersOf1MbVolume)->Unit(benchmark::kMillisecond);

void CopyVolume(benchmark::State& state, bool flush) {
  Library& lib = TheLibrary();
  std::vector<std::uint8_t> buf(64 * 1024);
  for (auto _ : state) {
    dos::File in, out;
    if (in.Open("C:\\LIB.MRV", dos::kReadOnly) != dos::kOk || out.Create("C:\\COPY.MRV", 0) != dos::kOk)
      return state.SkipWithError("cannot open the copy's files");
    std::uint32_t got = 0, written = 0;
    std::uint16_t rc = dos::kOk;
    while (rc == dos::kOk && (rc = dos::Read(in.get(), buf.data(), static_cast<std::uint32_t>(buf.size()), got)) == dos::kOk &&
           got > 0)
      rc = dos::Write(out.get(), buf.data(), got, written);
    if (rc == dos::kOk && flush) rc = dos::Commit(out.get());
    if (const std::uint16_t closed = out.Close(); rc == dos::kOk) rc = closed;
    in.Reset();
    if (rc != dos::kOk || dos::Erase("C:\\COPY.MRV") != dos::kOk) return state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * lib.volumeSize);
}
void BM_CopyVolumeOnce(benchmark::State& state) { CopyVolume(state, false); }
void BM_CopyVolumeOnceFlushed(benchmark::State& state) { CopyVolume(state, true); }
BENCHMARK(BM_CopyVolumeOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyVolumeOnceFlushed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
