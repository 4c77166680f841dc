/*
 * Fills a list by walking the open volume's headers, copying each match into a new node that is
 * appended or inserted by key. Loading by volume name opens the volume, empties the list, then
 * picks the walk from the list's own sort mode and filter, which emptying leaves alone.
 */
#include "archive/entry_list_loading.h"

#include <new>

#include "archive/volume_access.h"

namespace morv {
namespace {

// The shared walk of both loads.
void LoadWalk(EntryList& list, const NameList& patterns, bool ordered, std::uint8_t order) {
  WalkHeaders([&](const EntryHeader& header, std::int32_t headerPos, std::int32_t dataPos) {
    if (!MatchNameList(header.fileName, patterns)) return true;
    auto* node = new (std::nothrow) EntryNode;
    if (node == nullptr) {
      SetVolumeError(dos::kNotEnoughMemory);
      return false;
    }
    node->header = header;
    node->dataPosition = dataPos;
    node->headerPosition = headerPos;
    if (ordered) InsertEntryNode(list, node, order);
    else AppendEntryNode(list, node);
    return true;
  });
  // A code already pending is kept. The test is on the whole list, so nodes from an earlier load
  // also count as entries found.
  if (VolumeError() == kMsgOk && list.first == nullptr) SetVolumeError(kMsgNoEntries);
}

}  // namespace

void InitEntryList(EntryList& list) {
  FreeEntryList(list);
  SetVolumeError(kMsgOk);
}

void LoadEntryList(EntryList& list, const NameList& patterns) { LoadWalk(list, patterns, false, kSortVolume); }

void LoadEntryListOrdered(EntryList& list, const NameList& patterns, std::uint8_t order) {
  LoadWalk(list, patterns, true, order);
}

void LoadVolumeIntoList(EntryList& list, std::string_view volumeName) {
  LoadVolumeIntoList(list, volumeName, VolumeAccess::kReadOnly);
}

void LoadVolumeIntoList(EntryList& list, std::string_view volumeName, VolumeAccess access) {
  OpenVolume(volumeName, access);
  // Checked before InitEntryList, which would release the old nodes and reset the error code to 0.
  if (VolumeError() != kMsgOk) return;
  InitEntryList(list);
  if (list.sortMode == kSortVolume) LoadEntryList(list, list.nameFilter);
  else LoadEntryListOrdered(list, list.nameFilter, list.sortMode);
}

void FreeListNodes(EntryList& list) {
  CloseVolume();
  FreeEntryList(list);
}

}  // namespace morv
