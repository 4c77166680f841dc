// The headless backend: a screen that only counts what it is asked to do and
// keys typed from a script, for the tests of every floor that draws. Nothing
// is shown anywhere; the cells stay in the kit's buffer, where tests read
// them (screen_kit.h: ScreenKit, ReadCell).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "platform/screen/screen_backend.h"

namespace morv {

struct HeadlessSetup {
  int rows = 25;  // rows the display offers (43 or 50 to allow the 8-line font)
  bool colour = true;
  int cols = kScreenCols;
};

class HeadlessScreen : public ScreenBackend {
 public:
  explicit HeadlessScreen(const HeadlessSetup& setup) : setup_(setup) {}
  DisplayFacts Facts() const override { return {setup_.rows, setup_.colour, setup_.cols}; }
  // The display takes another size, as a terminal window does when it is
  // resized; the kit finds it at its next wait point.
  void Resize(int cols, int rows) {
    setup_.cols = cols;
    setup_.rows = rows;
  }
  void Show(const ScreenImage& image) override;
  void Invalidate() override { ++invalidations; }
  void Bell() override { ++bells; }
  void Restore() override { ++restores; }

  int shows = 0;
  int bells = 0;
  int invalidations = 0;
  int restores = 0;
  // Called at every Show, for tests that watch animations step by step. The
  // image is valid during the call only.
  std::function<void(const ScreenImage&)> onShow;

 private:
  HeadlessSetup setup_;
};

// Thrown when the program waits for a key and the script has none left.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("headless screen: waiting for a key the script does not have") {}
};

// Keys from a script on a clock of its own: Sleep moves the clock without
// waiting, and a scripted key is typed when the clock reaches its time.
class ScriptedKeys : public KeySource {
 public:
  void Poll(std::vector<std::uint16_t>& out) override;
  void Idle(std::vector<std::uint16_t>& out) override;  // jumps to the next key; throws when none is left
  void Sleep(int ms, std::vector<std::uint16_t>& out) override;
  void Discard() override;

  // Types `word` at `atMs` on the script's clock (now, or later).
  void Push(std::uint16_t word, std::int64_t atMs = -1);
  void Push(std::initializer_list<std::uint16_t> words);
  std::size_t Left() const { return script_.size(); }
  std::int64_t Now() const { return now_; }
  std::int64_t sleptMs = 0;  // the sum of all Sleep calls
  int sleeps = 0;

 private:
  struct Entry {
    std::uint16_t word;
    std::int64_t atMs;
  };
  void Due(std::vector<std::uint16_t>& out);
  std::deque<Entry> script_;
  std::int64_t now_ = 0;
};

// The headless pieces while the kit owns them; valid until the kit is started
// again.
struct HeadlessHandles {
  HeadlessScreen* screen = nullptr;
  ScriptedKeys* keys = nullptr;
};

// A fresh headless screen and script; `handles` is pointed at the two, which
// the returned backends own.
ScreenBackends MakeHeadlessBackends(const HeadlessSetup& setup, HeadlessHandles& handles);

}  // namespace morv
