/*
 * Keeps a doubly linked list that owns its nodes. Inserting and appending take a node over and
 * keep both ends and the count in step, while removing and freeing delete nodes. A sorted insert
 * walks from the front; an append goes straight to the last node.
 */
#include "archive/entry_list.h"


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

namespace {

bool KeyLess(const EntryHeader& existing, const EntryHeader& added, std::uint8_t order) {
  switch (order) {
    // True for every node sends the insert's walk to the end, so volume order appends; the
    // default's false stops it at the first node.
    case kSortVolume: return true;
    case kSortAuthor: return existing.author < added.author;
    case kSortTitle: return existing.title < added.title;
    case kSortDate: return existing.fileDate < added.fileDate;
    default: return false;
  }
}

}  // namespace

void InsertEntryNode(EntryList& list, EntryNode* node, std::uint8_t order) {
  if (list.first == nullptr) {
    list.first = list.last = node;
  } else {
    EntryNode* cur = list.first;
    while (cur->next != nullptr && KeyLess(cur->header, node->header, order)) cur = cur->next;
    // The walk stops at the last node without comparing it, so this test picks the side. With keys
    // 1 and 3, adding 2 links before 3 and adding 5 links after it.
    if (KeyLess(cur->header, node->header, order)) {
      cur->next = node;
      node->previous = cur;
    } else {
      node->next = cur;
      node->previous = cur->previous;
      if (cur->previous != nullptr) cur->previous->next = node;
      else list.first = node;
      cur->previous = node;
    }
    EntryNode* tail = list.last != nullptr ? list.last : list.first;
    while (tail->next != nullptr) tail = tail->next;
    list.last = tail;
  }
  ++list.count;
}

void AppendEntryNode(EntryList& list, EntryNode* node) {
  // The node's next is not touched, so it must arrive null.
  node->previous = list.last;
  if (list.last != nullptr) list.last->next = node;
  else list.first = node;
  list.last = node;
  ++list.count;
}

}  // namespace morv
