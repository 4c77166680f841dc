// What the terminal backend sends: a full-screen change is one write of the
// changed cells only, one changed cell a few bytes, an idle screen nothing.
// Measured on a pseudo-terminal whose other end is drained by a thread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/screen/screen_backend.h"
#include "platform/screen/terminal_output.h"
#include "pseudo_terminal.h"

namespace morv {
namespace {

struct Frames {
  std::vector<Cell> a = std::vector<Cell>(kScreenCols * 25);
  std::vector<Cell> b = std::vector<Cell>(kScreenCols * 25);
  Frames() {
    // Every cell differs between the two, in character and attribute: box
    // drawing and shades in changing colours, as a window opening does.
    for (int i = 0; i < kScreenCols * 25; ++i) {
      a[i] = Cell{static_cast<std::uint8_t>(0xB0 + i % 48), static_cast<std::uint8_t>(0x1F)};
      b[i] = Cell{static_cast<std::uint8_t>(0x41 + i % 26), static_cast<std::uint8_t>(0x30 + (i / 80) % 8)};
    }
  }
  static ScreenImage Image(const std::vector<Cell>& cells) {
    ScreenImage image;
    image.cells = cells.data();
    image.rows = 25;
    image.cursorVisible = false;
    return image;
  }
};

void Report(benchmark::State& state, std::int64_t writes, std::int64_t bytes, std::int64_t cells) {
  const auto frames = static_cast<double>(state.iterations());
  state.counters["writes_per_frame"] = static_cast<double>(writes) / frames;
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames;
  if (cells >= 0) state.counters["cells_changed_per_frame"] = static_cast<double>(cells) / frames;
}

// The pseudo-terminal with frame `a` shown and the counts cleared; false
// (and the benchmark skipped) when there is none.
bool ShowFirst(benchmark::State& state, Pty& pty, Frames& f) {
  if (!pty.backends.screen) {
    state.SkipWithError("no pseudo-terminal");
    return false;
  }
  pty.backends.screen->Show(Frames::Image(f.a));
  pty.writes = pty.bytes = 0;
  return true;
}

void BM_TerminalFullScreenChange(benchmark::State& state) {
  Pty pty;
  Frames f;
  if (!ShowFirst(state, pty, f)) return;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    pty.backends.screen->Show(Frames::Image(flip ? f.b : f.a));
  }
  Report(state, pty.writes, pty.bytes, static_cast<std::int64_t>(state.iterations()) * 25 * 80);
  if (pty.writes != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a frame took more than one write");
}
BENCHMARK(BM_TerminalFullScreenChange);

void BM_TerminalOneCellChange(benchmark::State& state) {
  Pty pty;
  Frames f;
  if (!ShowFirst(state, pty, f)) return;
  std::uint8_t ch = 0;
  for (auto _ : state) {
    f.a[12 * 80 + 40].ch = static_cast<std::uint8_t>(0xB0 + (++ch % 3));
    pty.backends.screen->Show(Frames::Image(f.a));
  }
  Report(state, pty.writes, pty.bytes, static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TerminalOneCellChange);

void BM_TerminalIdleScreen(benchmark::State& state) {
  Pty pty;
  Frames f;
  if (!ShowFirst(state, pty, f)) return;
  for (auto _ : state) pty.backends.screen->Show(Frames::Image(f.a));
  Report(state, pty.writes, pty.bytes, 0);
  if (pty.bytes != 0) state.SkipWithError("an idle screen sent bytes");
}
BENCHMARK(BM_TerminalIdleScreen);

// The composer alone: how many cells it sends for a full change.
void BM_ComposeFullScreenChange(benchmark::State& state) {
  FrameComposer composer(AnsiTerminalCodes());
  Frames f;
  std::string out;
  composer.Compose(Frames::Image(f.a), out);
  std::int64_t sent = 0, bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    out.clear();
    sent += composer.Compose(Frames::Image(flip ? f.b : f.a), out);
    bytes += static_cast<std::int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cells_sent_per_frame"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ComposeFullScreenChange);

}  // namespace
}  // namespace morv

BENCHMARK_MAIN();
