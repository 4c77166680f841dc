// The text reader on a 60 MB file: counting its lines and building the index
// (Init) beside `wc -l` on the same file, and random GotoLine calls with the
// blocks each one reads. Then the viewer on a pseudo-terminal: the redraw
// after PgDn is one terminal write.
//
// Counters: init_vs_wc is Init's time over the best of three `wc -l` runs
// (goal: 2 or less); blocks_per_goto and max_blocks_per_goto count block
// reads (goal: one block, more only after lines longer than a block).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/dos_files.h"
#include "platform/screen/screen_kit.h"
#include "pseudo_terminal.h"
#include "support/temp_drive.h"
#include "ui/keyboard.h"
#include "ui/window_stack.h"
#include "viewer/line_file.h"
#include "viewer/text_viewer.h"

namespace morv {
namespace {

// A temporary drive C: holding TEXT.TXT of 60 MB: lines of 0 to 120
// characters, CR LF, generated once per run and removed at the end.
class BigText {
 public:
  BigText() {
    std::ofstream out(root_ / "TEXT.TXT", std::ios::binary);
    std::mt19937 rng(1995);
    std::string line;
    std::int64_t size = 0;
    while (size < kSize) {
      line.assign(rng() % 121, 'a');
      for (auto& c : line) c = static_cast<char>(' ' + rng() % 95);
      line += "\r\n";
      out << line;
      size += static_cast<std::int64_t>(line.size());
      ++lines_;
    }
    out.close();
  }
  std::string Host() const { return (root_ / "TEXT.TXT").string(); }
  static constexpr const char* kDos = "C:\\TEXT.TXT";
  std::int32_t lines() const { return lines_; }

 private:
  static constexpr std::int64_t kSize = 60LL * 1024 * 1024;
  testing::TempDrive drive_;
  std::filesystem::path root_ = drive_.host();
  std::int32_t lines_ = 0;
};

BigText& Text() {
  static BigText text;
  return text;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double BestWcSeconds() {
  const std::string cmd = "wc -l < '" + Text().Host() + "' > /dev/null";
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
  }
  return best;
}

void BM_WcL(benchmark::State& state) {
  const std::string cmd = "wc -l < '" + Text().Host() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("wc -l failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(Text().Host())));
}
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineFileInit(benchmark::State& state) {
  Text();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto file = InitLineFile(BigText::kDos, 8192);
    total += Seconds(std::chrono::steady_clock::now() - start);
    if (!file || file->status != 0 || file->lineCount != Text().lines()) {
      state.SkipWithError(("the line count is wrong: status " + std::to_string(file ? file->status : 999) + ", " + std::to_string(file ? file->lineCount : 0) + " lines of " + std::to_string(Text().lines())).c_str());
      break;
    }
    file->Done();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(Text().Host())));
  state.counters["lines"] = Text().lines();
  const double wc = BestWcSeconds();
  if (wc > 0) state.counters["init_vs_wc"] = total / static_cast<double>(state.iterations()) / wc;
}
BENCHMARK(BM_LineFileInit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RandomGotoLine(benchmark::State& state) {
  Text();
  auto file = InitLineFile(BigText::kDos, 8192);
  if (!file || file->status != 0) {
    state.SkipWithError("no line file");
    return;
  }
  std::mt19937 rng(311);
  std::uniform_int_distribution<std::int64_t> pick(1, file->lineCount);
  std::uint32_t maxBlocks = 0;
  std::uint64_t blocks = 0, calls = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const std::int64_t n = pick(rng);
      const std::uint64_t before = file->blocksRead;
      if (file->GotoLine(n) != 0 || file->currentLine != n) {
        state.SkipWithError("GotoLine failed");
        return;
      }
      const auto read = static_cast<std::uint32_t>(file->blocksRead - before);
      maxBlocks = std::max(maxBlocks, read);
      blocks += read;
      ++calls;
    }
  }
  state.counters["blocks_per_goto"] = static_cast<double>(blocks) / static_cast<double>(calls);
  state.counters["max_blocks_per_goto"] = maxBlocks;
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
  file->Done();
}
BENCHMARK(BM_RandomGotoLine)->Unit(benchmark::kMillisecond);

// PgDn and PgUp in turn on a viewer of the big file, each shown on the
// terminal: every redraw must reach it in one write.
void BM_ViewerPageRedraw(benchmark::State& state) {
  Text();
  Pty pty;
  if (!pty.backends.screen) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  StartScreenKit(std::move(pty.backends));
  InitWindows(0x07, true);
  InitKeyboard();
  {
    TextViewer viewer;
    if (viewer.Init(BigText::kDos, "TEXT.TXT", 8192, 1, 1, 80, 25, {}, true) != TextViewer::Opened::Ready) {
      state.SkipWithError("no viewer");
      StopScreenKit();
      return;
    }
    viewer.GoHome();
    viewer.DrawStatus();
    ShowScreenNow();
    pty.writes = pty.bytes = 0;
    bool down = false;
    for (auto _ : state) {
      down = !down;
      if (down) {
        viewer.PageDown();
      } else {
        viewer.PageUp();
      }
      viewer.DrawStatus();
      ShowScreenNow();
    }
    state.counters["writes_per_redraw"] = static_cast<double>(pty.writes) / static_cast<double>(state.iterations());
    if (pty.writes != static_cast<std::int64_t>(state.iterations()))
      state.SkipWithError("a redraw took more than one write");
    viewer.Done();
  }
  StopScreenKit();
}
BENCHMARK(BM_ViewerPageRedraw);

}  // namespace
}  // namespace morv

BENCHMARK_MAIN();
