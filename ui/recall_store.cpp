/*
 * Keeps typed texts in one packed byte block that is walked entry by entry from offset 1, each
 * step being the size of the entry passed. RecallAdd inserts at the front and makes room at the
 * end, so block order is age order, and RecallCount and RecallItem filter that order by list
 * number.
 */
#include "ui/recall_store.h"

#include <algorithm>
#include <cstring>

namespace morv {

RecallStoreRec RecallStore;

namespace {

constexpr std::size_t kEntryHead = 3;  // marker, list number, length

std::size_t EntrySize(std::size_t at) { return kEntryHead + RecallStore.block[at + 2]; }

std::string_view EntryText(std::size_t at) {
  return {reinterpret_cast<const char*>(RecallStore.block.data() + at + kEntryHead), RecallStore.block[at + 2]};
}

void EraseEntry(std::size_t at) {
  auto& b = RecallStore.block;
  const std::size_t size = EntrySize(at);
  std::memmove(b.data() + at, b.data() + at + size, RecallStore.used - at - size);
  RecallStore.used -= size;
}

// Where the last entry of the block begins; 0 when there is none.
std::size_t LastEntry() {
  // Entries begin at 1, so 0 can stand for none.
  std::size_t last = 0;
  for (std::size_t at = 1; at < RecallStore.used; at += EntrySize(at)) last = at;
  return last;
}

}  // namespace

void RecallInit() {
  RecallStore.block.fill(0);
  RecallStore.used = 1;
}

void RecallAdd(int listNo, std::string_view text) {
  if (text.empty() || listNo < 1 || listNo > 255) return;
  text = text.substr(0, 255);
  auto& b = RecallStore.block;
  for (std::size_t at = 1; at < RecallStore.used;) {
    if (b[at + 1] == listNo && EntryText(at) == text) {
      // The next entry slides down to the same offset, so at must not advance here.
      EraseEntry(at);
    } else {
      at += EntrySize(at);
    }
  }
  const std::size_t size = kEntryHead + text.size();
  // Drops entries from the end, the oldest first, until the new one leaves used below 1024.
  while (RecallStore.used + size >= kRecallBlockBytes) {
    const std::size_t last = LastEntry();
    if (last == 0) break;
    EraseEntry(last);
  }
  // A 255-character text always fits an empty block.
  std::memmove(b.data() + 1 + size, b.data() + 1, RecallStore.used - 1);
  b[1] = 0;
  b[2] = static_cast<std::uint8_t>(listNo);
  b[3] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + 1 + kEntryHead);
  RecallStore.used += size;
}

int RecallCount(int listNo) {
  int count = 0;
  for (std::size_t at = 1; at < RecallStore.used; at += EntrySize(at)) {
    if (RecallStore.block[at + 1] == listNo) ++count;
  }
  return count;
}

Str255 RecallItem(int listNo, int index) {
  if (index < 0) return {};
  for (std::size_t at = 1; at < RecallStore.used; at += EntrySize(at)) {
    // index counts down on entries of this list alone, because the list number is tested first.
    if (RecallStore.block[at + 1] == listNo && index-- == 0) return Str255(EntryText(at));
  }
  return {};
}

}  // namespace morv
