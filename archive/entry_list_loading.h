// Filling an entry list from the open volume (or from a volume it opens),
// and the list operations that touch the volume unit's error state.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/entry_list.h"
#include "archive/name_list.h"

namespace morv {

// Makes the list empty (releasing what it held) and sets the last error to 0.
void InitEntryList(EntryList& list);

// Appends every entry of the open volume whose fileName matches `patterns`
// in volume order; 19906 when none was loaded and no other code is pending,
// 8 when a node cannot be allocated.
void LoadEntryList(EntryList& list, const NameList& patterns);
// Inserts every matching entry by the key of `order` (see InsertEntryNode);
// equal keys stand in reverse order of reading.
void LoadEntryListOrdered(EntryList& list, const NameList& patterns, std::uint8_t order);

// Opens the volume read-only and fills the empty list with its entries that
// pass the name filter, in the list's sort mode. The volume stays open. An open that fails leaves the list as it
// was.
void LoadVolumeIntoList(EntryList& list, std::string_view volumeName);
// The same with the volume opened as `access` asks: read-write for a load
// that a rebuild follows (inside a library change).
enum class VolumeAccess : std::uint8_t;
void LoadVolumeIntoList(EntryList& list, std::string_view volumeName, VolumeAccess access);
// Closes the current volume and releases all nodes.
void FreeListNodes(EntryList& list);

}  // namespace morv
