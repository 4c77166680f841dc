// One writer's change of a library directory: the writer lock of the
// directory for the whole change, the recovery of the directory before the
// writer decides anything, and the commit of every rebuilt volume together.
//
// A library has one writer at a time. A writer (the snippet merge, `morv
// add`, `morv delete`) begins its change before it reads what it builds on
// (names, counts, crc32s) and ends it after its last commit, so that what
// it decided still holds when it commits; a second writer waits for the
// lock. Readers take no lock: what they open is always a whole volume.
//
// Rebuilds inside a change (volume_rebuild.h) only stage their volume: the
// new volume stands written under its temporary name. CommitLibraryChange
// flushes every staged volume to the disk side by side, then renames each
// over its volume's name (or erases a volume left without entries), then
// flushes the directory once. A change that ends without its commit erases
// what it staged, and the library is as it was.
//
// The state is one record of the program; every operation here reports
// through the volume unit's last error (VolumeError) and returns that code.
#pragma once

#include <cstddef>
#include <string_view>

#include "archive/message_code.h"
#include "platform/directory_lock.h"
#include "platform/dos_files.h"

namespace morv {

// How long a writer waits for another writer's lock: MORV_LOCK_WAIT
// seconds when that is set to a whole number, else one minute.
int LockWaitMilliseconds();

// Takes the writer lock of the library directory (a DOS path), waiting up
// to waitMilliseconds while another writer holds it (`waiting` is told, and
// may end the wait), then recovers the directory (rebuild_names.h). 0; 32
// when the wait ended with the lock still taken; 33 when the file system
// gives no lock there; the DOS code when the directory cannot be found or
// opened; the code of a recovery that failed. Without 0 no lock is held and
// nothing has changed. A change already begun is ended first.
MessageCode BeginLibraryChange(std::string_view directory, int waitMilliseconds = LockWaitMilliseconds(),
                               const dos::DirectoryLock::Waiting& waiting = {});
// True while a change is begun whose lock covers the volume (a path): its
// directory is the locked one, however it is reached.
bool ChangeCovers(std::string_view volume);

// A rebuilt volume whose new form stands whole under `temporary`, to take
// `volume`'s name at the commit. `handle` (the temporary file, open and
// written to its end) is taken over: the file's data goes to the disk from
// now on, while the change goes on. `old`, when given, is an open handle of
// the volume being replaced, taken over too and closed once the name has
// gone to the new volume (so the old one's space is freed off the renames).
// A volume staged again replaces its earlier stage (that temporary file is
// erased).
void StageReplacement(std::string_view volume, std::string_view temporary, dos::Handle handle,
                      dos::Handle old = dos::kNoHandle);
// A volume left without entries, erased at the commit; `old` as above.
void StageErase(std::string_view volume, dos::Handle old = dos::kNoHandle);
// The volume has a stage waiting for the commit.
bool IsStaged(std::string_view volume);

// Waits until every staged volume is on the disk, renames each over its
// name in the order staged (or erases it), then flushes the library
// directory. A break waits
// until every rename is done. On a failure the volumes staged before the
// failing one are committed, it and those after it are dropped (their
// temporary files erased, their volumes as they were): the code of that
// first failure, 0 when all went in. `committed` (when given) gets how many
// of the stages went in, in their order. Nothing staged: nothing done, 0.
MessageCode CommitLibraryChange(std::size_t* committed = nullptr);

// Drops every stage not committed (their temporary files are erased, the
// volumes stay as they were); the change goes on, its lock held.
void DropStagedChanges();

// Erases what is still staged, then releases the lock. Safe to call when no
// change is begun.
void EndLibraryChange();

// A change for the time of a scope: ends it (without committing) when the
// scope is left.
class LibraryChange {
 public:
  LibraryChange() = default;
  ~LibraryChange() { EndLibraryChange(); }
  LibraryChange(const LibraryChange&) = delete;
  LibraryChange& operator=(const LibraryChange&) = delete;
  MessageCode Begin(std::string_view directory, int waitMilliseconds = LockWaitMilliseconds(),
                    const dos::DirectoryLock::Waiting& waiting = {}) {
    return BeginLibraryChange(directory, waitMilliseconds, waiting);
  }
};

}  // namespace morv
