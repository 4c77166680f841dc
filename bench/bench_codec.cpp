// Speed of the -mv1- coder on a text corpus: the first 8,000,000 bytes of
// the C headers under /usr/include in name order, read when the benchmark
// starts. Figures are MB/s of content, single-threaded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "support/mv1_bytes.h"

namespace {

constexpr std::size_t kCorpusSize = 8'000'000;

const std::vector<std::uint8_t>& Corpus() {
  static const std::vector<std::uint8_t> corpus = [] {
    std::vector<std::uint8_t> bytes;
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

// Counts what it is given, so the coder's work is all that is timed.
struct CountingSink final : morv::ByteSink {
  std::uint64_t total = 0;
  std::uint16_t Write(const std::uint8_t*, std::uint32_t count) override {
    total += count;
    return 0;
  }
};

void BM_Compress(benchmark::State& state) {
  const auto& corpus = Corpus();
  if (corpus.empty()) return state.SkipWithError("no corpus under /usr/include");
  morv::Mv1Compressor compressor;
  std::int32_t packed = 0;
  for (auto _ : state) {
    morv::MemoryByteSource source(corpus);
    CountingSink sink;
    packed = compressor.Compress(source, sink).packedSize;
    benchmark::DoNotOptimize(packed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(corpus.size());
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Decompress(benchmark::State& state) {
  const auto& corpus = Corpus();
  if (corpus.empty()) return state.SkipWithError("no corpus under /usr/include");
  const std::vector<std::uint8_t> packed = morv::Mv1CompressBytes(corpus);
  morv::Mv1Decompressor decompressor;
  const auto size = static_cast<std::int32_t>(corpus.size());
  const std::uint16_t expected = morv::UpdateCrc16(0, corpus.data(), corpus.size());
  for (auto _ : state) {
    morv::MemoryByteSource source(packed);
    CountingSink sink;
    const morv::Mv1DecompressResult r = decompressor.Decompress(source, size, sink);
    if (r.code != 0 || r.crc16 != expected) return state.SkipWithError("content differs");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
