/*
 * Draws buttons and shadowed labels and runs two prompts that wait for a key. InitButton fills the
 * ButtonRec that DrawButton and PressButton work from. KeyButtonPrompt goes through the whole
 * cycle between a saved and a restored screen, while AskYesNo uses a text box window and no
 * button.
 */
#include "ui/buttons_and_prompts.h"

#include <algorithm>
#include <array>
#include <string>

#include "ui/keyboard.h"
#include "ui/screen_services.h"
#include "ui/sounds.h"
#include "ui/window_drawing.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

constexpr int kPressMs = 250;
constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), c); }

}  // namespace

void InitButton(ButtonRec& b, int row, int col, std::uint8_t attrA, std::uint8_t attrB, std::uint8_t kind,
                std::string_view caption, std::uint8_t side, bool draw) {
  b.row = static_cast<std::uint8_t>(row);
  b.col = static_cast<std::uint8_t>(col);
  b.attrA = attrA;
  b.attrB = attrB;
  b.caption = caption;
  // The "~" marks take no cell: "~O~K" has 4 characters and 2 marks, so width is 2. Shadow, box
  // and erasing are all measured by it.
  b.width = static_cast<std::uint8_t>(b.caption.size() - std::count(b.caption.begin(), b.caption.end(), '~'));
  b.side = side;
  b.kind = kind;
  if (draw) DrawButton(b);
}

void DrawButton(const ButtonRec& b) {
  if (b.kind == 0) {
    const std::uint8_t shadow = SwapNibbles(MixAttr(0, ReadAttr(b.row + 1, b.col), 0));
    WriteHi(b.row, b.col, b.attrA, b.attrB, b.caption);
    if (b.side == wcLeft) {
      WriteAt(b.row, b.col - 1, shadow, std::string(1, kUpperHalf));
      WriteAt(b.row + 1, b.col - 1, shadow, Repeat(kLowerHalf, b.width));
    } else {
      WriteAt(b.row, b.col + b.width, shadow, std::string(1, kUpperHalf));
      WriteAt(b.row + 1, b.col + 1, shadow, Repeat(kLowerHalf, b.width));
    }
  } else if (b.kind == 1) {
    DrawBevelBox(b.row, b.col, 3, b.width + 4, b.attrB, 3, wcPlain, wcLeft);
    WriteHi(b.row + 1, b.col + 2, b.attrB, b.attrA, b.caption);
  }
}

void PressButton(const ButtonRec& b) {
  if (b.kind != 0 && b.kind != 1) return;
  const int rowsKept = b.kind == 0 ? 2 : 3;
  std::array<RowBuffer, 3> kept{};
  // The button must already be drawn: these rows bring back its unpressed look, not the screen
  // beneath it.
  for (int i = 0; i < rowsKept; ++i) SaveRow(b.row + i, kept[i]);
  if (b.kind == 0 && b.side == wcLeft) {
    // This cell lies outside the shadow, so it has the surrounding colour to wipe with: at col 10
    // with width 4 the left shadow covers columns 9 to 12, and the cell is column 14.
    const std::uint8_t a = ReadAttr(b.row + 1, b.col + b.width);
    WriteAt(b.row, b.col - 1, a, " ");
    WriteAt(b.row + 1, b.col - 1, a, Repeat(' ', b.width));
    WriteAt(b.row, b.col, a, Repeat(' ', b.width));
    WriteHi(b.row, b.col - 1, b.attrA, b.attrB, b.caption);
  } else if (b.kind == 0) {
    const std::uint8_t a = ReadAttr(b.row + 1, b.col);
    WriteAt(b.row, b.col, a, " ");
    WriteHi(b.row, b.col + 1, b.attrA, b.attrB, b.caption);
    WriteAt(b.row, b.col + b.width + 1, a, " ");
    WriteAt(b.row + 1, b.col + 1, a, Repeat(' ', b.width));
  } else {
    DrawBevelBox(b.row, b.col, 3, b.width + 4, b.attrB, 3, wcPlain, wcRight);
    WriteHi(b.row + 1, b.col + 2, b.attrB, b.attrA, b.caption);
  }
  Delay(kPressMs);
  for (int i = 0; i < rowsKept; ++i) RestoreRow(b.row + i, kept[i]);
}

void WriteShadowedLabel(int row, int col, std::uint8_t baseAttr, std::uint8_t shadowFrom, std::uint8_t hiAttr,
                        std::string_view text) {
  // Codes below 20h, such as the colour switches, count as no cell. The cast keeps characters from
  // 80h up counted where char is signed.
  const int w = static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x20; }));
  FlexWriteAt(row, col, baseAttr, hiAttr, hiAttr, text);
  // The half block takes the surrounding colour and its black background is the visible shadow, so
  // an upper half block darkens the lower half of its cell.
  const std::uint8_t shadow = MakeAttr(static_cast<std::uint8_t>(shadowFrom / 16), 0);
  WriteAt(row, col + w, shadow, std::string(1, kUpperHalf));
  WriteAt(row + 1, col + 1, shadow, Repeat(kLowerHalf, w));
}

void KeyButtonPrompt(int row, int col, std::uint8_t attr, std::string_view text, std::uint8_t& key) {
  std::uint16_t shape = 0;
  HideCursorSaving(shape);
  ScreenSave save;
  SaveScreen(save);
  // The loop moves the button left, but not past column 1: length 20 at column 60 gives 82, so it
  // stops at 56.
  const int len = static_cast<int>(std::min<std::size_t>(text.size(), 255));
  while (len + col + 2 > 78 && col > 1) --col;
  ButtonRec b;
  InitButton(b, row, col, static_cast<std::uint8_t>(attr | (BlinkOn() ? 0x80 : 0)), attr, 1, text, 8, true);
  key = GetKey();
  PressButton(b);
  RestoreScreen(save);
  SetCursorShape(shape);
}

bool AskYesNo(std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr,
              std::span<const std::string_view> lines) {
  CenteredTextBox(fillAttr, frameAttr, textAttr, lines);
  bool yes = false;
  // Every way out of the loop reaches the one close that matches the box opened above.
  for (;;) {
    const std::uint8_t key = GetKey();
    if (key == 'y' || key == 'Y') {
      yes = true;
      break;
    }
    if (key == 'n' || key == 'N' || key == kKeyEsc) break;
    ErrorTone();
  }
  CloseWindowQuick();
  return yes;
}

}  // namespace morv
