// Adding files to and deleting entries from a volume. A volume is never
// changed in place: it is rebuilt into a temporary file beside it while the
// old file waits under its backup name, and the new file takes the volume's
// name only once it is complete and on the disk.
//
// Before a call the volume must be open (OpenVolume or CreateVolume);
// afterwards it is closed. On any failure before the new volume takes the
// volume's name, the old volume is back under its name, unchanged, and no
// temporary file is left (the code tells why). Once the new volume is in
// place, the backup is erased; when only that erase fails, the new volume
// stays, the backup with it, and the erase's code is reported. A rebuild cut
// short by a crash leaves the old volume under its backup name;
// the next open, create or rebuild puts it back.
#pragma once

#include <string_view>

#include "archive/name_list.h"
#include "archive/rebuild_names.h"
#include "platform/short_string.h"

namespace morv {

// Adds every file the patterns find, merged with the existing entries in
// name order; a file replaces the entry of the same stored name. 2 when a
// pattern finds no file.
void AddFiles(const NameList& patterns);
// AddFiles with the one pattern `fileName` (8 when the list cannot be built).
void AddFile(std::string_view fileName);
// Removes every entry whose fileName matches the patterns; a volume with no
// match is rebuilt with all its entries.
void DeleteEntries(const NameList& patterns);

}  // namespace morv
