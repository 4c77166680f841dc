// Speed of the -mv1- coder, side by side with the plain reference coder of
// the tests, on a text corpus: the first 8,000,000 bytes of the C headers
// under /usr/include in name order, read when the benchmark starts.
//
// Every iteration codes the whole corpus, single-threaded: as one long
// stream (argument 0), or cut into entries of 2,048 or 5,120 bytes that one
// coder object codes one after the other, as the library packs and reads its
// snippets (so each entry pays the coder's reset). Each benchmark runs five
// times; the table printed at the end gives, for each coder, direction and
// size, the best of those runs in MB/s of content (10^6 bytes per second)
// and this coder's speed over the reference's. The bytes are checked too:
// the reference's packed entries must equal this coder's, and both decoders
// must restore the corpus.
//
// --benchmark_enable_random_interleaving=true mixes the runs of all the
// benchmarks, which spreads a busy machine's noise over both coders alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "archive/mv1_reference.h"
#include "support/mv1_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kCorpusSize = 8'000'000;
constexpr int kRuns = 5;

const Bytes& Corpus() {
  static const Bytes corpus = [] {
    Bytes bytes;
    FILE* pipe = popen(
        "{ find /usr/include -name '*.h' -type f | LC_ALL=C sort | xargs cat; } 2>/dev/null", "r");
    if (pipe == nullptr) return bytes;
    bytes.resize(kCorpusSize);
    std::size_t got = 0;
    while (got < kCorpusSize) {
      const std::size_t n = std::fread(bytes.data() + got, 1, kCorpusSize - got, pipe);
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
    pclose(pipe);  // the rest of the pipeline ends on the closed pipe
    return bytes;
  }();
  return corpus;
}

// The corpus as entries of `size` bytes (the last one shorter), or whole
// for size 0; with each entry's packed stream (made by this coder) and CRC.
struct Entries {
  std::vector<std::span<const std::uint8_t>> content;
  std::vector<Bytes> packed;
  std::vector<std::uint16_t> crc;
  std::size_t packedTotal = 0;
};

const Entries& EntriesOf(std::size_t size) {
  static std::map<std::size_t, Entries> cache;
  auto [it, added] = cache.try_emplace(size);
  Entries& e = it->second;
  if (!added) return e;
  const std::span<const std::uint8_t> corpus(Corpus());
  const std::size_t step = size == 0 ? corpus.size() : size;
  for (std::size_t at = 0; at < corpus.size(); at += step)
    e.content.push_back(corpus.subspan(at, std::min(step, corpus.size() - at)));
  for (const auto& piece : e.content) {
    e.packed.push_back(morv::Mv1CompressBytes(piece));
    e.crc.push_back(morv::UpdateCrc16(0, piece.data(), piece.size()));
    e.packedTotal += e.packed.back().size();
  }
  return e;
}

// The entries of the benchmark's argument; none (the run skipped) without a
// corpus.
const Entries* EntriesFor(benchmark::State& state) {
  if (Corpus().empty()) {
    state.SkipWithError("no corpus under /usr/include");
    return nullptr;
  }
  return &EntriesOf(static_cast<std::size_t>(state.range(0)));
}

// Counts what it is given, so the coder's work is all that is timed.
struct CountingSink final : morv::ByteSink {
  std::uint64_t total = 0;
  std::uint16_t Write(const std::uint8_t*, std::uint32_t count) override {
    total += count;
    return 0;
  }
};

void Finish(benchmark::State& state, const Entries& e) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Corpus().size()));
  state.counters["entries"] = static_cast<double>(e.content.size());
  state.counters["ratio"] = static_cast<double>(e.packedTotal) / static_cast<double>(Corpus().size());
}

void BM_Compress(benchmark::State& state) {
  const Entries* entries = EntriesFor(state);
  if (entries == nullptr) return;
  const Entries& e = *entries;
  morv::Mv1Compressor compressor;
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& piece : e.content) {
      morv::MemoryByteSource source(piece);
      CountingSink sink;
      total += static_cast<std::size_t>(compressor.Compress(source, sink).packedSize);
    }
    if (total != e.packedTotal) return state.SkipWithError("packed size differs");
  }
  Finish(state, e);
}

void BM_ReferenceCompress(benchmark::State& state) {
  const Entries* entries = EntriesFor(state);
  if (entries == nullptr) return;
  const Entries& e = *entries;
  std::vector<Bytes> packed(e.content.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < e.content.size(); ++i)
      packed[i] = morv::testing::ReferenceMv1Compress(Bytes(e.content[i].begin(), e.content[i].end()));
  }
  if (packed != e.packed) return state.SkipWithError("the reference packs other bytes");
  Finish(state, e);
}

void BM_Decompress(benchmark::State& state) {
  const Entries* entries = EntriesFor(state);
  if (entries == nullptr) return;
  const Entries& e = *entries;
  morv::Mv1Decompressor decompressor;
  for (auto _ : state) {
    for (std::size_t i = 0; i < e.content.size(); ++i) {
      morv::MemoryByteSource source(e.packed[i]);
      CountingSink sink;
      const auto size = static_cast<std::int32_t>(e.content[i].size());
      const morv::Mv1DecompressResult r = decompressor.Decompress(source, size, sink);
      if (r.code != 0 || r.crc16 != e.crc[i]) return state.SkipWithError("content differs");
    }
  }
  Finish(state, e);
}

void BM_ReferenceDecompress(benchmark::State& state) {
  const Entries* entries = EntriesFor(state);
  if (entries == nullptr) return;
  const Entries& e = *entries;
  std::vector<Bytes> restored(e.content.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < e.content.size(); ++i)
      restored[i] = morv::testing::ReferenceMv1Decompress(e.packed[i], static_cast<long>(e.content[i].size()));
  }
  for (std::size_t i = 0; i < e.content.size(); ++i)
    if (!std::equal(e.content[i].begin(), e.content[i].end(), restored[i].begin(), restored[i].end()))
      return state.SkipWithError("the reference restores other bytes");
  Finish(state, e);
}

// Each size with both coders next to each other.
void Register() {
  const std::pair<const char*, void (*)(benchmark::State&)> kBenchmarks[] = {
      {"BM_Compress", BM_Compress},
      {"BM_ReferenceCompress", BM_ReferenceCompress},
      {"BM_Decompress", BM_Decompress},
      {"BM_ReferenceDecompress", BM_ReferenceDecompress}};
  for (int pair = 0; pair < 2; ++pair) {
    for (const std::int64_t size : {0, 5120, 2048}) {
      for (int k = 0; k < 2; ++k) {
        const auto& [name, function] = kBenchmarks[2 * pair + k];
        benchmark::RegisterBenchmark(name, function)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->Repetitions(kRuns)
            ->UseRealTime();
      }
    }
  }
}

// The console's report, then a table of the best run of each benchmark.
class BestOfReporter final : public benchmark::ConsoleReporter {
 public:
  BestOfReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      double& best = best_[{run.run_name.function_name, run.run_name.args}];
      best = std::max(best, rate->second.value / 1e6);
    }
  }

  void PrintTable() const {
    std::printf("\nbest of %d, MB/s of content  %12s %12s %8s\n", kRuns, "this coder", "reference", "ratio");
    for (const char* direction : {"Compress", "Decompress"}) {
      for (const char* size : {"0", "5120", "2048"}) {
        const double ours = Best(std::string("BM_") + direction, size);
        const double reference = Best(std::string("BM_Reference") + direction, size);
        if (ours == 0 && reference == 0) continue;
        const std::string what = std::string(direction) + (size[0] == '0' ? " one stream" : std::string(" entries of ") + size);
        std::printf("%-29s %12.1f %12.1f %7.2fx\n", what.c_str(), ours, reference,
                    reference > 0 ? ours / reference : 0.0);
      }
    }
  }

 private:
  double Best(const std::string& function, const std::string& args) const {
    const auto it = best_.find({function, args});
    return it == best_.end() ? 0.0 : it->second;
  }

  std::map<std::pair<std::string, std::string>, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BestOfReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
