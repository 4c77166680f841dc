// The text reader and morv view on a large text: counting its lines and
// building the index (Init) beside `wc -l` on the same file, the memory of
// the index, and `morv view` from its start to its first screen on a
// pseudo-terminal beside `wc -l` run the same way; random GotoLine calls
// with the blocks each one reads; the redraw after PgDn is one terminal
// write.
//
// The text is 60 MB of lines of 0 to 120 characters, CR LF, made afresh in
// a temporary drive; MORV_BENCH_TEXT_MB=N makes N MB instead, kept in
// MORV_BENCH_DIR (scripts/bench_viewer.sh makes 1 GB under build/).
//
// Counters: init_vs_wc and first_screen_vs_wc are the times over the best of
// `wc -l` (goal: 1.3 or less); index_percent is the index's memory over the
// file's size (goal: 1 or less); blocks_per_goto and max_blocks_per_goto
// count block reads (goal: one block, more only after lines longer than a
// block).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

std::int64_t EnvNumber(const char* name, std::int64_t otherwise) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoll(v) : otherwise;
}

// Drive C: holding TEXT.TXT, generated when it is not there yet (or has
// another size).
class BigText {
 public:
  BigText() {
    const char* dir = std::getenv("MORV_BENCH_DIR");
    if (dir != nullptr && *dir != '\0') {
      root_ = std::filesystem::absolute(dir);
      std::filesystem::create_directories(root_);
    } else {
      temp_ = std::make_unique<testing::TempDrive>();
      root_ = temp_->host();
    }
    const std::string map = "C=" + root_.string();
    setenv("MORV_DRIVES", map.c_str(), 1);
    dos::ConfigureDrives(map, root_.string());
    const std::filesystem::path file = Host();
    const std::string countFile = file.string() + ".lines";
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) >= static_cast<std::uintmax_t>(size_) && !ec &&
        std::ifstream(countFile) >> lines_)
      return;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937 rng(1995);
    std::string chunk;
    std::int64_t written = 0;
    lines_ = 0;
    while (written < size_) {
      chunk.clear();
      while (chunk.size() < (1 << 20)) {
        const std::size_t len = rng() % 121;
        for (std::size_t i = 0; i < len; ++i) chunk += static_cast<char>(' ' + rng() % 95);
        chunk += "\r\n";
        ++lines_;
      }
      out << chunk;
      written += static_cast<std::int64_t>(chunk.size());
    }
    out.close();
    std::ofstream(countFile) << lines_;
  }
  std::string Host() const { return (root_ / "TEXT.TXT").string(); }
  std::string Root() const { return root_.string(); }
  static constexpr const char* kDos = "C:\\TEXT.TXT";
  std::int64_t lines() const { return lines_; }

 private:
  std::int64_t size_ = EnvNumber("MORV_BENCH_TEXT_MB", 60) << 20;
  std::unique_ptr<testing::TempDrive> temp_;
  std::filesystem::path root_;
  std::int64_t lines_ = 0;
};

BigText& Text() {
  static BigText text;
  return text;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// `wc -l` on the text as a process of its own, from its start to its end.
double WcSeconds() {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execlp("wc", "wc", "-l", Text().Host().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(std::chrono::steady_clock::now() - start);
}

double BestWcSeconds() {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t = WcSeconds();
    if (t < 0) return -1;
    best = std::min(best, t);
  }
  return best;
}

void BM_WcL(benchmark::State& state) {
  Text();
  for (auto _ : state) {
    if (WcSeconds() < 0) state.SkipWithError("wc -l failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(Text().Host())));
}
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineFileInit(benchmark::State& state) {
  Text();
  double best = 1e9;
  std::size_t indexBytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto file = InitLineFile(BigText::kDos, 8192);
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    if (!file || file->status != 0 || file->lineCount != Text().lines()) {
      state.SkipWithError(("the line count is wrong: status " + std::to_string(file ? file->status : 999) + ", " +
                           std::to_string(file ? file->lineCount : 0) + " lines of " + std::to_string(Text().lines()))
                              .c_str());
      break;
    }
    indexBytes = file->IndexBytes();
    if (file->GotoLine(file->lineCount) != 0 || file->GotoLine(1) != 0) {
      state.SkipWithError("the end of the file is not reached");
      break;
    }
    file->Done();
  }
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(Text().Host()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
  state.counters["lines"] = static_cast<double>(Text().lines());
  state.counters["index_percent"] = 100.0 * static_cast<double>(indexBytes) / static_cast<double>(size);
  const double wc = BestWcSeconds();
  if (wc > 0) state.counters["init_vs_wc"] = best / wc;
}
BENCHMARK(BM_LineFileInit)->Unit(benchmark::kMillisecond)->UseRealTime();

// `morv view` on a pseudo-terminal of 80 x 25, from its start until its
// first screen has reached the terminal (the status line's last field),
// then Esc ends it.
double FirstScreenSeconds() {
  int master = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("MORV_SOUND", "off", 1);
    setenv("MORV_DRIVES", ("C=" + Text().Root()).c_str(), 1);
    execl(MORV_TOOL, MORV_TOOL, "view", Text().Host().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  double took = -1;
  char buf[65536];
  while (took < 0) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find("CP437") != std::string::npos) took = Seconds(std::chrono::steady_clock::now() - start);
    if (seen.size() > 4096) seen.erase(0, seen.size() - 16);
  }
  if (write(master, "\x1b", 1) != 1) kill(pid, SIGTERM);
  // The rest of its output, until it has ended.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0 || read(master, buf, sizeof buf) <= 0) break;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

void BM_ViewerFirstScreen(benchmark::State& state) {
  Text();
  double best = 1e9;
  for (auto _ : state) {
    const double t = FirstScreenSeconds();
    if (t < 0) {
      state.SkipWithError("morv view did not show its first screen and end with 0");
      return;
    }
    best = std::min(best, t);
  }
  const double wc = BestWcSeconds();
  state.counters["first_screen_ms"] = best * 1000;
  if (wc > 0) {
    state.counters["wc_ms"] = wc * 1000;
    state.counters["first_screen_vs_wc"] = best / wc;
  }
}
BENCHMARK(BM_ViewerFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

void BM_RandomGotoLine(benchmark::State& state) {
  Text();
  auto file = InitLineFile(BigText::kDos, 8192);
  if (!file || file->status != 0) {
    state.SkipWithError("no line file");
    return;
  }
  std::mt19937 rng(311);
  std::uniform_int_distribution<std::int64_t> pick(1, file->lineCount);
  std::uint64_t maxBlocks = 0;
  std::uint64_t blocks = 0, calls = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      const std::int64_t n = pick(rng);
      const std::uint64_t before = file->blocksRead;
      if (file->GotoLine(n) != 0 || file->currentLine != n) {
        state.SkipWithError("GotoLine failed");
        return;
      }
      const std::uint64_t read = file->blocksRead - before;
      maxBlocks = std::max(maxBlocks, read);
      blocks += read;
      ++calls;
    }
  }
  state.counters["blocks_per_goto"] = static_cast<double>(blocks) / static_cast<double>(calls);
  state.counters["max_blocks_per_goto"] = static_cast<double>(maxBlocks);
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
