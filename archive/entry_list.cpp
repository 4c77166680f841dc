#include "archive/entry_list.h"

#include "archive/volume_access.h"

namespace morv {

EntryList::~EntryList() { FreeEntryList(*this); }

void FreeEntryList(EntryList& list) {
  EntryNode* node = list.first;
  while (node != nullptr) {
    EntryNode* next = node->next;
    delete node;
    node = next;
  }
  list.first = list.last = nullptr;
  list.count = 0;
}

void InitEntryList(EntryList& list) {
  FreeEntryList(list);
  SetVolumeError(kMsgOk);
}

void RemoveEntryNode(EntryList& list, EntryNode* node) {
  EntryNode* p = list.first;
  while (p != nullptr && p != node) p = p->next;
  if (p == nullptr) return;
  if (p->previous != nullptr) p->previous->next = p->next;
  else list.first = p->next;
  if (p->next != nullptr) p->next->previous = p->previous;
  else list.last = p->previous;
  --list.count;
  delete p;
}

void LoadVolumeIntoList(EntryList& list, std::string_view volumeName) {
  LoadVolumeIntoList(list, volumeName, VolumeAccess::kReadWrite);
}

void LoadVolumeIntoList(EntryList& list, std::string_view volumeName, VolumeAccess access) {
  OpenVolume(volumeName, access);
  if (VolumeError() != kMsgOk) return;
  InitEntryList(list);
  if (list.sortMode == kSortVolume) LoadEntryList(list, list.nameFilter);
  else LoadEntryListOrdered(list, list.nameFilter, list.sortMode);
  for (EntryNode* node = list.first; node != nullptr; node = node->next) node->tagged = 0;
}

void FreeListNodes(EntryList& list) {
  CloseVolume();
  FreeEntryList(list);
}

}  // namespace morv
