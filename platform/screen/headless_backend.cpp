/*
 * Stands in for display and keyboard with call counters and a queue of timed key words on a
 * simulated clock. Push keeps the queue sorted by time. Poll, Idle and Sleep hand over the words
 * that are due and differ in how they first move the clock, which never goes back.
 */
#include <algorithm>

#include "platform/screen/headless_backend.h"

namespace morv {

void HeadlessScreen::Show(const ScreenImage& image) {
  ++shows;
  if (onShow) onShow(image);
}

void ScriptedKeys::Due(std::vector<std::uint16_t>& out) {
  while (!script_.empty() && script_.front().atMs <= now_) {
    out.push_back(script_.front().word);
    script_.pop_front();
  }
}

void ScriptedKeys::Poll(std::vector<std::uint16_t>& out) { Due(out); }

void ScriptedKeys::Idle(std::vector<std::uint16_t>& out) {
  if (script_.empty()) throw KeyScriptExhausted();
  // At 50, a key timed for 80 moves the clock to 80, while one timed for 30 leaves it at 50.
  now_ = std::max(now_, script_.front().atMs);
  Due(out);
}

void ScriptedKeys::Sleep(int ms, std::vector<std::uint16_t>& out) {
  ++sleeps;
  if (ms > 0) {
    now_ += ms;
    sleptMs += ms;
  }
  Due(out);
}

void ScriptedKeys::Discard() {
  while (!script_.empty() && script_.front().atMs <= now_) script_.pop_front();
}

void ScriptedKeys::Push(std::uint16_t word, std::int64_t atMs) {
  const std::int64_t at = atMs < 0 ? now_ : atMs;
  // Keep the script in the order of typing; equal times keep push order.
  auto it = std::upper_bound(script_.begin(), script_.end(), at,
                             [](std::int64_t t, const Entry& e) { return t < e.atMs; });
  script_.insert(it, Entry{word, at});
}

void ScriptedKeys::Push(std::initializer_list<std::uint16_t> words) {
  // The clock stands still here, so the words share one time and come out in list order.
  for (auto w : words) Push(w);
}

ScreenBackends MakeHeadlessBackends(const HeadlessSetup& setup, HeadlessHandles& handles) {
  auto screen = std::make_unique<HeadlessScreen>(setup);
  auto keys = std::make_unique<ScriptedKeys>();
  // Taken before the moves below, which leave both unique_ptrs null.
  handles.screen = screen.get();
  handles.keys = keys.get();
  return {std::move(screen), std::move(keys)};
}

}  // namespace morv
