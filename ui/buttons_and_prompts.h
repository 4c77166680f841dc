// Buttons, shadowed labels and the "press any key" button prompt.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

struct ButtonRec {
  std::uint8_t row = 1, col = 1;  // top-left cell; for kind 0 the caption's first cell
  std::uint8_t attrA = 0, attrB = 0;
  std::uint8_t width = 0;  // the caption's length less its "~" characters
  std::uint8_t side = 8;   // 7: shadow on the left; else on the right
  std::uint8_t kind = 0;   // 0 flat with a half-block shadow; 1 a 3-D box
  Str255 caption;          // with "~" markup
};

void InitButton(ButtonRec& b, int row, int col, std::uint8_t attrA, std::uint8_t attrB, std::uint8_t kind,
                std::string_view caption, std::uint8_t side, bool draw);
// Kind 0: caption in attrB, its "~" parts in attrA. Kind 1: a raised box in
// attrB, caption in attrA, "~" parts in attrB.
void DrawButton(const ButtonRec& b);
// The pressed look for 250 ms; the rows it touched are given back.
void PressButton(const ButtonRec& b);

// Text in baseAttr (01h/02h switch to hiAttr), with a half-block shadow after
// and under it in the background colour of shadowFrom on black.
void WriteShadowedLabel(int row, int col, std::uint8_t baseAttr, std::uint8_t shadowFrom, std::uint8_t hiAttr,
                        std::string_view text);

// Text in a 3-D button; waits for any key (through the installed get-key
// function), shows the press and gives the screen and cursor back.
void KeyButtonPrompt(int row, int col, std::uint8_t attr, std::string_view text, std::uint8_t& key);

// A question in a box in the middle of the screen: true for Y, false for N
// or Esc (another key sounds the error tone and the question stays). The
// box is taken away before it returns.
bool AskYesNo(std::uint8_t fillAttr, std::uint8_t frameAttr, std::uint8_t textAttr,
              std::span<const std::string_view> lines);

}  // namespace morv
