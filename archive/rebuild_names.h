// The names a rebuild uses beside a volume (and the hidden names any writer
// of a file uses beside it first, an extraction's too), and the recovery of
// a library directory from what an interrupted change left in it.
//
// A rebuild writes the new volume under a temporary name made of the
// volume's whole name, a dot before it and ".)2(" behind it (C:\LIB\CRC.MRV
// gives C:\LIB\.CRC.MRV.)2(, a hidden file) and, once that file is whole
// and on the disk, renames it over the volume in one step: the volume's name
// holds the whole old or the whole new volume at every moment.
// Older builds first renamed the volume to a backup (its base name cut to
// eight characters, then ".)1(": CRC.)1() and wrote the new one under the
// base name with ".)2("; recovery still recognises both.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/message_code.h"
#include "platform/short_string.h"

namespace morv {

// The hidden name a file is written under beside `path` before it takes
// that name: a dot before the bare name and `suffix` behind it (C:\LIB\CRC.MRV
// and ".)2(" give C:\LIB\.CRC.MRV.)2(; a bare name gives a bare name).
// Hidden, so that no directory search of its neighbours meets it, and never
// cut to an 8.3 name that another file has.
PathStr HiddenNameOf(std::string_view path, std::string_view suffix);
// Which leftovers EraseLeftovers takes: only hidden ones (the names
// HiddenNameOf gives), or every name with the suffix.
enum class Leftovers : std::uint8_t { kHiddenOnly, kAny };
// Erases the files of the directory (a DOS path) whose names end with
// `suffix`, in any letter case: what an interrupted writer left. 0, or the
// code of the search or of the first erase that failed (a file gone already
// is no failure); the other names are erased all the same.
MessageCode EraseLeftovers(std::string_view directory, std::string_view suffix, Leftovers which);

// The temporary name of a rebuild of the volume `volumeName` (a path).
PathStr TemporaryNameOf(std::string_view volumeName);

// A bare file name that a rebuild, or an older build's rebuild, gives its
// own files: one ending in ".)1(" or ".)2(", in any letter case. Such a name
// is never added as an entry and never names a release's volume.
bool IsRebuildName(std::string_view bareName);

// Recovers the library directory (a DOS path) before a writer decides
// anything in it: every temporary file of a rebuild is erased (it is never
// the only copy of anything: while it was written the volume kept its
// name), and an older build's backup B.)1( is put back as B.MRV when no file
// has that name. A backup beside a B.MRV that is present stays untouched:
// whose backup it was cannot be told, so nothing is taken for stale. Runs
// only under the directory's writer lock (library_change.h). 0, or the code
// of the first step that failed; what it could not do stays for the next
// writer.
MessageCode RecoverLibraryDirectory(std::string_view directory);

}  // namespace morv
