// The recall store: the values typed into the input dialog before, kept per
// numbered history list for the whole run (never written to disk).
//
// All lists share one block of 1024 bytes. The block starts with a 0 byte;
// the entries follow newest first, each an entry marker 00h, the list number,
// the text length and the text. Entries of different lists are mixed; the
// bytes in use always stay below 1024, so a full store forgets its oldest
// entries, whatever their list. The store never fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

inline constexpr std::size_t kRecallBlockBytes = 1024;

struct RecallStoreRec {
  std::array<std::uint8_t, kRecallBlockBytes> block{};
  std::size_t used = 1;  // the start byte included
};

extern RecallStoreRec RecallStore;

// Start-up: the block emptied.
void RecallInit();
// Puts text at the front of list listNo (1-255), after removing every entry
// of that list with exactly this text (letter case counts). An empty text or
// a list number outside 1-255 is ignored.
void RecallAdd(int listNo, std::string_view text);
int RecallCount(int listNo);
// The index-th text of the list, 0 the newest; empty when there is none.
Str255 RecallItem(int listNo, int index);

}  // namespace morv
