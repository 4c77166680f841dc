// Adding files to and deleting entries from a volume. A volume is never
// changed in place: it is rebuilt into a temporary file beside it
// (rebuild_names.h) while the old volume stays under its name, and the
// library change's commit (library_change.h) gives the new file the
// volume's name in one step once it is whole and on the disk. So the name
// holds the whole old volume or the whole new one at every moment, for every
// observer.
//
// Before a call the volume must be open read-write (OpenVolume,
// OpenForAdding) or started (StartNewVolume), inside a library change that
// holds its directory's lock; afterwards it is closed. A call that succeeds
// has staged the new volume for the commit (or, when no entry is left, the
// volume's erasure: no volume without entries is ever written); a call that
// fails leaves no temporary file and stages nothing (the code tells why).
//
// The new volume carries its trailer: the `trailer` a call is given, or
// without one the old volume's own (the default trailer for a new volume or
// one without a trailer; an I/O error reading it fails the call). Its banner
// becomes the archive banner and its count the number of entries of the new
// volume, whatever the given trailer held. A volume never holds more than
// the 65,535 entries a trailer can count (kMsgVolumeFull).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "archive/name_list.h"
#include "archive/packed_entry.h"
#include "archive/volume_format.h"
#include "platform/short_string.h"

namespace morv {

// A file is packed as it is read in its turn, or, with workers
// (Volume().workers), read whole ahead of its turn and packed on a worker
// while the entries before it are written: the volume is the same byte for
// byte, and only a window of files waits in memory (a file of more than
// 4 MB is always packed as it is read: with workers, from the one opening
// of it the read ahead made, held until its turn). The header-fill hook
// (volume_access.h), when installed, is called in each file's turn with the
// new entry's record, `crc32` holding the CRC-32 of the content (without
// the hook it stays 0). The entry holds the bytes read from the file.
//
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
// A file to add, and the name its entry will carry (which need not be the
// file's own: the caller chooses it).
struct FileToAdd {
  PathStr source;      // the file, a DOS path
  PathStr storedName;  // the entry's fileName
};
// Adds the files, each under its stored name, in one rebuild merged with
// the existing entries in name order (among themselves in the order given
// when their names are equal); a file replaces the entry of the same stored
// name. Nothing searches a directory: each file is opened by its path when
// its turn comes. All of them go in, or on a fault none. Trailer and count
// as for AddFiles.
void AddNamedFiles(std::span<const FileToAdd> files, const std::optional<VolumeTrailer>& trailer = std::nullopt,
                   std::optional<std::uint16_t> entryCount = std::nullopt);
// Adds entries made ready in memory (PackContent), in one rebuild, merged
// with the existing entries in name order (among themselves in the order
// given when their names are equal); an entry replaces the existing one of
// the same file name. The existing entries whose names match `remove` are
// left out first, in the same rebuild. Trailer and count as for AddFiles.
void AddPackedEntries(std::span<const PackedEntry> entries, const std::optional<VolumeTrailer>& trailer = std::nullopt,
                      std::optional<std::uint16_t> entryCount = std::nullopt, const NameList& remove = {});
// Removes every entry whose fileName matches the patterns; a volume with no
// match is rebuilt with all its entries.
void DeleteEntries(const NameList& patterns, const std::optional<VolumeTrailer>& trailer = std::nullopt,
                   std::optional<std::uint16_t> entryCount = std::nullopt);

}  // namespace morv
