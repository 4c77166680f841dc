// The in-memory directory of one volume: one node per entry, in volume order
// or in the order of a sort key.
//
// The list owns its nodes; destroying it releases them (the volume is left
// as it is). Callers read `count`, `first` and each node's `next` directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/name_list.h"
#include "archive/volume_format.h"

namespace morv {

struct EntryNode {
  EntryNode* next = nullptr;
  EntryNode* previous = nullptr;
  EntryHeader header;
  std::int32_t dataPosition = 0;    // file position of the entry's data
  std::uint8_t tagged = 0;          // 1 while a load creates the node, 0 after the load
  std::int32_t headerPosition = 0;  // file position of the entry's header
};

enum class VolumeAccess : std::uint8_t;

// Sort modes of a list (the order codes of LoadEntryListOrdered).
enum SortMode : std::uint8_t { kSortVolume = 0, kSortAuthor = 1, kSortTitle = 2, kSortDate = 3 };

struct EntryList {
  EntryNode* first = nullptr;
  EntryNode* last = nullptr;
  std::uint16_t count = 0;
  NameList nameFilter;  // empty: every entry loads
  std::uint8_t sortMode = kSortVolume;

  EntryList() = default;
  ~EntryList();
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;
};

// Makes the list empty (releasing what it held) and sets the last error to 0.
void InitEntryList(EntryList& list);
// Releases every node; the list is empty afterwards.
void FreeEntryList(EntryList& list);
// Unlinks and releases one node; a node not in the list changes nothing.
void RemoveEntryNode(EntryList& list, EntryNode* node);

// Opens the volume and fills the empty list with its entries that pass the
// name filter, in the list's sort mode; then every node's tagged byte is 0.
// The volume stays open. An open that fails leaves the list as it was.
void LoadVolumeIntoList(EntryList& list, std::string_view volumeName);
// The same with the volume opened as `access` asks: read-only suits a load
// that no rebuild follows.
void LoadVolumeIntoList(EntryList& list, std::string_view volumeName, VolumeAccess access);
// Closes the current volume and releases all nodes.
void FreeListNodes(EntryList& list);

}  // namespace morv
