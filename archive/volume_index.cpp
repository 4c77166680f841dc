/*
 * Each question about a volume is answered by opening it read-only as the shared current volume,
 * reading what is needed and closing it again. Outcomes travel through the shared last error, so
 * it is tested after each step. The two yes/no probes put the caller's code back at the end, while
 * ReadVolumeIndex leaves its own there.
 */
#include "archive/volume_index.h"

#include <new>

#include "archive/volume_access.h"
#include "platform/dos_files.h"
#include "text/file_names.h"
#include "text/string_ops.h"

namespace morv {

MessageCode ReadVolumeIndex(std::string_view path, VolumeIndex& index) {
  index = VolumeIndex{};
  OpenVolume(path, VolumeAccess::kReadOnly);
  const MessageCode opened = VolumeError();
  if (opened != kMsgOk) {
    CloseVolume();
    // No file of that name, or one that is no volume: what the index says.
    if (opened != dos::kFileNotFound && opened != kMsgNotAVolume) return opened;
    // Not a volume gives exists true and isVolume false; not found leaves both false.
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
    // Entries gathered before a failure stay in the index, so the list is complete only when 0 is
    // returned.
    SetVolumeError(dos::kNotEnoughMemory);
  }
  CloseVolume();
  return VolumeError();
}

bool IsLibraryVolume(std::string_view path) {
  const MessageCode kept = VolumeError();
  // The table lookup minds case, hence the upper-casing; an unlisted name is never opened.
  const Str255 title = VolumeTableTitle(UpperCaseString(JustFileName(path)));
  bool library = false;
  if (title != "UNKNOWN TITLE") {
    OpenVolume(path, VolumeAccess::kReadOnly);
    if (VolumeError() == kMsgOk) {
      ReadTrailer();
      library = VolumeError() == kMsgOk;
    }
    CloseVolume();
  }
  SetVolumeError(kept);
  return library;
}

bool HoldsAnyVolume(std::string_view directory) {
  const MessageCode kept = VolumeError();
  bool found = false;
  dos::SearchRec rec;
  for (std::uint16_t rc = dos::FindFirst(PathStr(AddBackslash(directory)) + "*.MRV", 0, rec); rc == dos::kOk && !found;
       rc = dos::FindNext(rec)) {
    // The search yields bare names, so the directory goes in front again.
    OpenVolume(PathStr(AddBackslash(directory)) + rec.name.view(), VolumeAccess::kReadOnly);
    found = VolumeError() == kMsgOk;
    CloseVolume();
  }
  SetVolumeError(kept);
  return found;
}

}  // namespace morv
