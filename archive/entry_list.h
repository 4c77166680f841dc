// The in-memory directory of one volume: one node per entry, in volume order
// or in the order of a sort key.
//
// The list owns its nodes; destroying it releases them (the volume is left
// as it is). Callers read `count`, `first` and each node's `next` directly.
// Filling a list from a volume is in archive/entry_list_loading.h.
#pragma once

#include <cstdint>

#include "archive/name_list.h"
#include "archive/volume_format.h"

namespace morv {

struct EntryNode {
  EntryNode* next = nullptr;
  EntryNode* previous = nullptr;
  EntryHeader header;
  std::int32_t dataPosition = 0;    // file position of the entry's data
  std::int32_t headerPosition = 0;  // file position of the entry's header
};

// Sort modes of a list (the order codes of LoadEntryListOrdered).
enum SortMode : std::uint8_t { kSortVolume = 0, kSortAuthor = 1, kSortTitle = 2, kSortDate = 3 };

struct EntryList {
  EntryNode* first = nullptr;
  EntryNode* last = nullptr;
  std::uint32_t count = 0;  // a volume may hold more entries than a trailer counts
  NameList nameFilter;  // empty: every entry loads
  std::uint8_t sortMode = kSortVolume;

  EntryList() = default;
  ~EntryList();
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;
};

// Releases every node; the list is empty afterwards.
void FreeEntryList(EntryList& list);
// Unlinks and releases one node; a node not in the list changes nothing.
void RemoveEntryNode(EntryList& list, EntryNode* node);

// Links the node in by the key of `order` (0 volume order, 1 author, 2
// title, 3 fileDate, other values reverse order): before the first node
// whose key is not less; equal keys stand in reverse order of insertion.
// The list takes ownership.
void InsertEntryNode(EntryList& list, EntryNode* node, std::uint8_t order);
// Links the node in at the end; the list takes ownership.
void AppendEntryNode(EntryList& list, EntryNode* node);

}  // namespace morv
