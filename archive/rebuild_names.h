// The names a rebuild uses beside a volume, and putting back a volume whose
// rebuild was cut short. Every open, create and rebuild of a volume calls
// RecoverInterruptedRebuild first.
#pragma once

#include <string_view>

#include "platform/short_string.h"

namespace morv {

// The names a rebuild uses beside the volume D\B.EXT: the backup D\B.)1(,
// the temporary file D\B.)2(, and the bare names of both, which are never
// added as files.
struct RebuildNames {
  PathStr backup;
  PathStr temporary;
  ShortString<12> excludedBackup;
  ShortString<12> excludedTemporary;
};
RebuildNames RebuildNamesOf(std::string_view volumeName);

// Puts back a volume whose rebuild was cut short (its name absent, its
// backup present), removes a temporary file left beside it, and a stale
// backup beside a volume that is present. Reports nothing: what it cannot
// put back stays as it was for the next attempt. Runs only under the
// volume's lock (see volume_access.h), so never beside a running rebuild.
void RecoverInterruptedRebuild(std::string_view volumeName);

}  // namespace morv
