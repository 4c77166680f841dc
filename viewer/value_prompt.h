// The one line input of the viewer: the " ENTER VALUE " dialog over history
// list 1, so that earlier search texts can be picked again.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

inline constexpr int kViewerHistoryList = 1;

// Edits `value` (the proposed text on entry, the typed text on return) under
// `title` with `prompt` in front of the field, in the window attribute, the
// input attribute and the title attribute. Returns the key that ended the
// input: Enter (0Dh), Esc (1Bh), or Down (D0h).
std::uint8_t AskValue(Str255& value, std::string_view title, std::string_view prompt, std::uint8_t winAttr,
                      std::uint8_t inputAttr, std::uint8_t titleAttr);

}  // namespace morv
