#include "archive/volume_index.h"

#include <new>

#include "archive/volume_access.h"

namespace morv {

MessageCode ReadVolumeIndex(std::string_view path, VolumeIndex& index) {
  index = VolumeIndex{};
  OpenVolume(path, VolumeAccess::kReadOnly);
  const MessageCode opened = VolumeError();
  if (opened != kMsgOk) {
    CloseVolume();
    // No file of that name, or one that is no volume: what the index says.
    if (opened != dos::kFileNotFound && opened != kMsgNotAVolume) return opened;
    index.exists = opened == kMsgNotAVolume;
    SetVolumeError(kMsgOk);
    return kMsgOk;
  }
  index.exists = true;
  index.isVolume = true;
  try {
    WalkHeaders([&](const EntryHeader& header, std::int32_t, std::int32_t) {
      index.entries.push_back(VolumeIndex::Entry{header.crc32, header.fileName});
      return true;
    });
  } catch (const std::bad_alloc&) {
    SetVolumeError(dos::kNotEnoughMemory);
  }
  CloseVolume();
  return VolumeError();
}

}  // namespace morv
