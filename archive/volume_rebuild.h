// Adding files to and deleting entries from a volume. A volume is never
// changed in place: it is rebuilt into a temporary file beside it while the
// old file waits under its backup name, and the new file takes the volume's
// name only once it is complete and on the disk.
//
// Before a call the volume must be open (OpenVolume or CreateVolume) or
// started (StartNewVolume); afterwards it is closed and its lock released.
//
// The new volume carries its trailer from the moment it takes the volume's
// name: the `trailer` a call is given, or without one the old volume's own
// (the default trailer for a new volume or one whose trailer cannot be
// read). Its banner becomes the archive banner and its count the number of
// entries of the new volume, whatever the given trailer held. So the file
// under the volume's name is at every moment the whole old volume or the
// whole new one. On any failure before the new volume takes the
// volume's name, the old volume is back under its name, unchanged, and no
// temporary file is left (the code tells why). Once the new volume is in
// place the change is done and reported as such; the backup is erased then,
// and one that cannot be erased is removed by the next open. A rebuild cut
// short by a crash leaves the old volume under its backup name;
// the next open, create or rebuild puts it back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "archive/name_list.h"
#include "archive/packed_entry.h"
#include "archive/volume_format.h"
#include "archive/rebuild_names.h"
#include "platform/short_string.h"

namespace morv {

// Adds every file the patterns find, merged with the existing entries in
// name order; a file replaces the entry of the same stored name. 2 when a
// pattern finds no file. With names stored without directory
// (namesWithoutDirectory), files of several directories go in one rebuild,
// all or none.
// Each rebuild writes `trailer` (the volume's own without one) with the
// number of entries it wrote, or with `entryCount` when that is given
// together with a trailer: the snippet merge counts on from what the trailer
// said (one more after an add, one fewer after a removal).
void AddFiles(const NameList& patterns, const std::optional<VolumeTrailer>& trailer = std::nullopt,
              std::optional<std::uint16_t> entryCount = std::nullopt);
// AddFiles with the one pattern `fileName` (8 when the list cannot be built).
void AddFile(std::string_view fileName, const std::optional<VolumeTrailer>& trailer = std::nullopt,
             std::optional<std::uint16_t> entryCount = std::nullopt);
// Adds entries made ready in memory (PackContent), in one rebuild, merged
// with the existing entries in name order (among themselves in the order
// given when their names are equal); an entry replaces the existing one of
// the same file name. Trailer and count as for AddFiles.
void AddPackedEntries(std::span<const PackedEntry> entries, const std::optional<VolumeTrailer>& trailer = std::nullopt,
                      std::optional<std::uint16_t> entryCount = std::nullopt);
// Removes every entry whose fileName matches the patterns; a volume with no
// match is rebuilt with all its entries.
void DeleteEntries(const NameList& patterns, const std::optional<VolumeTrailer>& trailer = std::nullopt,
                   std::optional<std::uint16_t> entryCount = std::nullopt);

}  // namespace morv
