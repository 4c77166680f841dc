// What a change needs to know of a volume before it decides anything: read
// in one call, with the volume closed again afterwards.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/message_code.h"
#include "archive/volume_format.h"
#include "platform/short_string.h"

namespace morv {

struct VolumeIndex {
  struct Entry {
    std::uint32_t crc32 = 0;
    PathStr fileName;
  };
  bool exists = false;    // a file stands under the name
  bool isVolume = false;  // ... and it is a volume (perhaps one without entries)
  std::vector<Entry> entries;  // in volume order
};

// Reads whether a file stands under `path`, whether it is a volume, and its
// entries' crc32 and file names, opening it read-only (no lock: what stands
// under a volume's name is always whole). 0 also for a missing file and for
// a file that is not a volume (`exists` and `isVolume` tell); otherwise the
// code of the failure: an I/O error, 9964 for a damaged header, 8. No volume
// is open afterwards.
MessageCode ReadVolumeIndex(std::string_view path, VolumeIndex& index);

// A volume of a real library: the file's name is one of the library's
// volume names (the volume table's, letter case ignored) and it opens as a
// volume whose trailer carries the maker's mark. Reads no more than the
// volume's first bytes and its trailer; no volume is open afterwards, and
// the last error is left as it was.
bool IsLibraryVolume(std::string_view path);
// The directory holds at least one file that opens as a volume, of any
// name ending ".MRV".
bool HoldsAnyVolume(std::string_view directory);

}  // namespace morv
