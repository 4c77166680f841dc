// Arbitrary bytes as terminal input and as text for the ANSI output: the key
// decoder turns them into key words, and the screen kit writes them through
// its ANSI interpreter into a text window on the headless screen. Neither may
// crash, hang or put the cursor outside the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/screen/key_input.h"
#include "platform/screen/screen_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    morv::StartHeadlessScreen();
    return true;
  }();
  (void)started;
  if (size < 4) return 0;
  // The first bytes choose the text window and the mode.
  const int left = 1 + data[0] % 80, top = 1 + data[1] % 25;
  const int right = left + data[2] % (81 - left), bottom = top + data[3] % (26 - top);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

  morv::KeyDecoder decoder({{"\x1b[99~", 0x3B00}});
  std::vector<std::uint16_t> words;
  std::int64_t now = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 7, now += 10) decoder.Feed(bytes.substr(i, 7), now, words);
  decoder.Expire(now + 1000, words);
  if (decoder.Deadline() != -1) std::abort();

  morv::SetTextMode(3);
  morv::SetTextWindow(left, top, right, bottom);
  morv::SetTextAttr(static_cast<std::uint8_t>(data[0] ^ data[3]));
  morv::SetAnsiOutput(true);
  morv::WriteText(bytes);
  morv::SetAnsiOutput(false);
  morv::WriteText(bytes.substr(0, 64));
  if (morv::CursorRow() < 1 || morv::CursorRow() > morv::ScreenRows() || morv::CursorCol() < 1 ||
      morv::CursorCol() > 80)
    std::abort();
  return 0;
}
