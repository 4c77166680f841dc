#include "archive/volume_index.h"

#include <new>

#include "archive/volume_access.h"

namespace morv {

MessageCode ReadVolumeIndex(std::string_view path, VolumeIndex& index) {
  index = VolumeIndex{};
  OpenVolume(path, VolumeAccess::kReadOnly);
  const MessageCode opened = VolumeError();
  if (opened == dos::kFileNotFound) {
    CloseVolume();
    SetVolumeError(kMsgOk);
    return kMsgOk;
  }
  index.exists = opened != dos::kPathNotFound;
  if (opened == kMsgNotAVolume) {
    CloseVolume();
    SetVolumeError(kMsgOk);
    return kMsgOk;
  }
  if (opened != kMsgOk) {
    CloseVolume();
    return opened;
  }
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
