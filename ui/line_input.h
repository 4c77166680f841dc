// One line of text to type: the field editor EditLine and the input dialog
// InputLine, a small window with a title, a prompt and a field, which on Down
// opens the values entered before (a history list of the recall store) in a
// pick list.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

// A set of character codes.
class CharSet {
 public:
  constexpr CharSet() = default;
  // The codes first..last.
  static constexpr CharSet Range(std::uint8_t first, std::uint8_t last) {
    CharSet set;
    for (int c = first; c <= last; ++c) set.Add(static_cast<std::uint8_t>(c));
    return set;
  }
  constexpr CharSet& Add(std::uint8_t code) {
    bits_[code / 8] = static_cast<std::uint8_t>(bits_[code / 8] | 1u << (code % 8));
    return *this;
  }
  constexpr bool Has(std::uint8_t code) const { return (bits_[code / 8] >> (code % 8) & 1u) != 0; }

 private:
  std::array<std::uint8_t, 32> bits_{};
};

// The characters a field takes: 20h-7Fh.
inline constexpr CharSet kPrintableChars = CharSet::Range(0x20, 0x7F);
// The keys that end the input dialog's field: Enter, Esc and Down.
inline constexpr CharSet kInputTerminators = CharSet().Add(0x0D).Add(0x1B).Add(0xD0);

// Mode 2 of the editor turns every character typed to upper case.
inline constexpr int kEditAsTyped = 0;
inline constexpr int kEditUpperCase = 2;

// A field template: n placeholder characters '#' (at most 250); the field is
// as wide as its template.
Str255 FieldTemplate(int n);

// Edits s in the field that starts at row/col (absolute), shown in attr,
// until a key that is in `terminators` once upper-cased; exitKey gets that
// key upper-cased. Keys are read through the installed get-key function.
//
// A character is taken while the cursor is inside the template, when it is in
// `allowed`; otherwise the error tone sounds and s stays. A character typed
// as the very first key replaces the proposed value. When s fills the
// template, typing drops its last character. There is no overwrite mode.
// Editing keys: Left/Ctrl-S, Right/Ctrl-D, Home/Ctrl-A, End/Ctrl-F (after the
// last non-blank character), Del/Ctrl-G, Backspace, Ctrl-Y (empties s) and
// Ctrl-R (s as it was on entry, as if the edit began anew). Other keys are
// ignored. The field is never drawn past the right edge of the current text
// window. The text attribute is given back.
void EditLine(Str255& s, int row, int col, const CharSet& allowed, const CharSet& terminators, std::uint8_t attr,
              std::string_view fieldTemplate, int mode, std::uint8_t& exitKey);

// The input dialog at row HalfRows + 2, column 9 (row 14 on 80 x 25): a bevel
// window 3 x 65 with `title`, `prompt` and a field of 62 - length(prompt)
// cells that edits result (the proposal on entry, the value typed on return)
// in `mode`. exitKey is the key that ended it: Enter, Esc or Down.
//
// With listNo > 0, Enter adds the value to that history list, a ↓ on the
// right border shows that the list has entries, and Down opens them newest
// first in a pick list: Esc there goes back to the field, Enter takes the
// chosen value and ends the dialog with Enter, space ends it with Down and
// the value unchanged. With listNo <= 0 (or an empty list) Down ends the
// dialog at once.
void InputLine(Str255& result, std::string_view title, std::string_view prompt, std::uint8_t winAttr,
               std::uint8_t inputAttr, std::uint8_t titleAttr, int mode, int listNo, std::uint8_t& exitKey);

}  // namespace morv
