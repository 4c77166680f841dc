// Reads a whole volume back for tests: every header with its content, and
// the trailer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"

namespace morv::testing {

struct VolumeImage {
  std::vector<EntryHeader> headers;
  std::vector<std::string> contents;  // decoded, one per header
  VolumeTrailer trailer;
  bool hasMark = false;  // the trailer carries the maker's mark
  MessageCode code = 0;  // of the open, the load or the first failing extraction

  const EntryHeader* Find(std::string_view name) const {
    for (const auto& h : headers)
      if (h.fileName.view() == name) return &h;
    return nullptr;
  }
};

// Opens the volume read-only, reads it whole and closes it again.
inline VolumeImage ReadVolumeImage(std::string_view path) {
  VolumeImage v;
  OpenVolume(path, VolumeAccess::kReadOnly);
  EntryList list;
  if (VolumeError() == kMsgOk) LoadEntryList(list, NameList{});
  v.code = VolumeError();
  std::string content;
  SetExtractSink([&](const std::uint8_t* b, std::uint32_t n) { content.append(reinterpret_cast<const char*>(b), n); });
  for (const EntryNode* n = list.first; n != nullptr && v.code == kMsgOk; n = n->next) {
    content.clear();
    Extract(*n);
    v.code = VolumeError();
    v.headers.push_back(n->header);
    v.contents.push_back(content);
  }
  SetVolumeError(kMsgOk);
  v.trailer = ReadTrailer();
  v.hasMark = VolumeError() == kMsgOk;
  ClearHooks();
  CloseVolume();
  return v;
}

}  // namespace morv::testing
