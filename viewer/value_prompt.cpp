/*
 * Runs a one-line editor in a pop-up window, redrawing the field from the caller's string before
 * each key and editing that string in place.
 */
#include "viewer/value_prompt.h"

#include "ui/keyboard.h"
#include "ui/screen_services.h"
#include "ui/sounds.h"
#include "ui/string_ops.h"
#include "ui/window_stack.h"

namespace morv {

// A plain field editor until the line input with history is at hand: typing
// first replaces the proposal, Backspace removes the last character.
std::uint8_t AskValue(Str255& value, std::string_view title, std::string_view prompt, std::uint8_t winAttr,
                      std::uint8_t inputAttr, std::uint8_t titleAttr) {
  const int row = HalfRows() + 2;
  const int col = HalfCols() - ScreenCols() / 3 - 5;
  OpenBevelWindow(row, col, 3, 65, winAttr, winAttr, 3, wcShadowLeft, wcExplode, wcRight);
  WriteTitle(wcTop, wcCentre, titleAttr, title);
  WriteAt(row + 1, col + 2, winAttr, prompt);
  NormalCursor();
  const int fieldCol = col + static_cast<int>(prompt.size()) + 2;
  // Prompt and field share 62 columns, so a 10-character prompt leaves 52.
  const auto width = static_cast<std::uint8_t>(62 - prompt.size());
  bool firstKey = true;
  std::uint8_t key = 0;
  while (true) {
    // Padding wipes deleted characters; an overlong proposal is cut only on screen.
    WriteAt(row + 1, fieldCol, inputAttr, PadRight(value.view().substr(0, width), width));
    GotoAbs(row + 1, fieldCol + static_cast<int>(std::min<std::size_t>(value.size(), width - 1)));
    key = InstalledGetKey();
    // Esc does not restore the proposal, so callers must check the returned key.
    if (key == kKeyEnter || key == kKeyEsc || key == kKeyDown) break;
    if (key == kKeyBackspace) {
      value.pop_back();
    } else if (key >= 0x20 && key < 0x7F) {
      if (firstKey) value.clear();
      if (value.size() < width) value.push_back(static_cast<char>(key));
    }
    // Any first key ends replace mode, so Backspace first keeps the rest of the proposal.
    firstKey = false;
  }
  HiddenCursor();
  CloseWindow();
  return key;
}

}  // namespace morv
