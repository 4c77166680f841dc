// The snippet merge: the rules by which an update changes the user's
// library. A snippet's identity is its crc32: an entry of the data file
// whose crc32 is already in its target volume is present and is skipped, so
// the same merge run twice adds nothing the second time.
//
// The whole merge is `RunMerge`, the one walk of the update program and of
// `morv apply`. It is one library change (archive/library_change.h): the
// writer lock of the library directory is taken before anything is read and
// held until the last commit has reached the disk, and the directory is
// recovered from an interrupted change first. Then the obsolete removal is
// decided, then every entry of the data list in its order: the presence
// test, and for an absent snippet the load of its packed data from the data
// file (decoded and packed anew on worker threads). Nothing changes during
// the walk: each volume that loses an obsolete snippet or receives new ones
// is rebuilt once at the commit, with all of them, named and counted as one
// removal, then one add after the other, would have left it; then every
// rebuilt volume reaches the disk and takes its name. A run stopped between
// entries commits what its walk decided; one killed before the commit has
// changed nothing, and the data file still holds every snippet for the next
// run, which recovers the library first.
//
// All state lives in one `SnippetMerge` record, and the merge has one error
// channel: `error`, the first failing code (a MessageCode, handed by the
// caller to the volume-error report), with `errorVolume`, the file its step
// worked on. The walk stops at the first error; what it decided before the
// failing entry is still committed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/entry_list.h"
#include "archive/library_change.h"
#include "archive/message_code.h"
#include "archive/name_list.h"
#include "archive/volume_format.h"
#include "platform/short_string.h"

namespace morv {

// The content of one snippet on its way from the data file to its volume.
// It grows to hold the whole snippet: no installed snippet loses its end.
struct SnippetBuffer {
  std::vector<std::uint8_t> bytes;
  bool outOfMemory = false;

  void Append(const std::uint8_t* block, std::uint32_t count);
  // Ends the content with 0x1A unless its last byte already is one.
  void Terminate();
  // The snippet text: the bytes up to and including the first 0x1A (a
  // terminated buffer always holds one).
  std::span<const std::uint8_t> Text() const;
};

// A slot of the obsolete-item table: a volume file name and the crc32 of the
// snippet to take out of it. A blank name is an empty slot.
struct ObsoleteItem {
  PathStr volume;
  std::uint32_t crc32 = 0;
};
constexpr std::size_t kObsoleteSlots = 20;

enum class MergeOutcome : std::uint8_t {
  kAdded,        // appended to its volume (created when it did not exist)
  kPresent,      // its crc32 is already in the target volume
  kNotAVolume,   // the target file exists but is not a volume: left alone
};

// What happened to one data-file entry, for the counter on a screen or one
// line of a report. Valid for the time of the callback.
struct MergeEntryReport {
  std::uint32_t number = 0;  // 1-based position in the walk
  std::uint32_t total = 0;   // entries in the data list
  EntryHeader entry;
  PathStr target;            // library directory + the entry's bare volume name
  MergeOutcome outcome = MergeOutcome::kPresent;
  PathStr storedName;        // kAdded, once committed: the file name the new entry carries (0038.PAS)
  bool volumeCreated = false;
};

// One slot of the obsolete removal that found its snippet.
struct ObsoleteRemovalReport {
  PathStr volume;
  std::uint32_t crc32 = 0;
  PathStr fileName;            // the entry taken out
  bool volumeDeleted = false;  // it was the volume's last entry
};

// The notice the screen shows while the obsolete removal runs (at row 17,
// column 7, in colour slot 3, without highlight markup).
constexpr std::string_view kObsoleteRemovalNotice = " ..  Updating/Deleteing Obsolete Items ..";

struct MergeCallbacks {
  // While another writer holds the library's lock: told at once and then
  // about every 100 ms with the milliseconds waited; false stops waiting
  // (the merge then ends with code 32, nothing changed).
  std::function<bool(int waitedMilliseconds)> lockWaiting;
  // Before the obsolete removal is decided (the screen shows
  // kObsoleteRemovalNotice).
  std::function<void()> obsoleteRemovalStarts;
  // During the walk, once for each entry as it is decided (present, skipped,
  // or to be added at the commit; no stored name yet): for the counter, the
  // names and the gauge of a screen.
  std::function<void(const MergeEntryReport&)> entryDecided;
  // Asked before each entry; true ends the walk (Esc on the screen).
  std::function<bool()> stopRequested;
  // After the merge, for a report: each obsolete snippet taken out, then
  // each entry settled (present, skipped, or added and committed), in the
  // walk's order.
  std::function<void(const ObsoleteRemovalReport&)> obsoleteRemoved;
  std::function<void(const MergeEntryReport&)> entryDone;
};

struct MergeSummary {
  std::uint32_t total = 0;
  std::uint32_t added = 0;
  std::uint32_t present = 0;
  std::uint32_t notAVolume = 0;
  std::uint32_t obsoleteRemoved = 0;
  std::uint32_t volumesCreated = 0;
  std::uint32_t volumesRebuilt = 0;  // volumes that took a new form (or were erased)
  bool stopped = false;  // the walk ended early at the caller's request
  // Where the time went, in seconds (steady clock): waiting for the lock and
  // the recovery, presence tests, loading snippets from the data file,
  // waiting for their packing, the rebuilds, the flushes, renames and the
  // directory flush of the commits.
  double lockSeconds = 0, presenceSeconds = 0, extractSeconds = 0, packWaitSeconds = 0, rebuildSeconds = 0,
         commitSeconds = 0;
};

// What the merge knows of one target volume during a run: read by its first
// use under the lock, then kept up to date with what the run decided for it.
struct TargetVolume {
  bool exists = false;    // a file stands under the name
  bool isVolume = false;  // ... and it is a volume
  // Its entries' crc32 (with the snippets decided for it) and upper-cased
  // file names (with those given at a commit), as the commit will leave them.
  std::unordered_multiset<std::uint32_t> crcs;
  std::set<std::string> names;
  // Its entries in volume order, less those the obsolete removal takes out.
  std::vector<std::pair<std::uint32_t, PathStr>> entries;
};

template <class Result>
class CoderPool;
struct PackedContent;

// Snippet text the walk may decide before it commits what it has decided, so
// that the memory a run holds stays bounded whatever the size of the release.
constexpr std::size_t kPendingTextLimit = 32u << 20;

// A snippet the walk decided to add, waiting for its volume's rebuild.
struct PendingSnippet {
  std::size_t report = 0;   // index of its report in SnippetMerge::reports
  EntryHeader source;       // the data-file entry: the fields the new entry copies
  std::size_t packed = 0;   // its ticket at the coder pool
  PathStr storedName;       // the name it is given when its volume is rebuilt
};

// A volume that changes at the next commit: the obsolete snippets it loses
// (by stored name, each a slot that counts one off the trailer) and the
// snippets it receives, in the walk's order.
struct PendingVolume {
  PathStr target;
  NameList removals;
  std::vector<std::size_t> removalReports;  // indexes into SnippetMerge::removals
  std::vector<PendingSnippet> snippets;
};

struct SnippetMerge {
  PathStr libraryDirectory;  // full DOS path of the library
  PathStr dataFile;          // the release volume
  EntryList dataList;        // the data file's entries, in the walk's order
  std::array<ObsoleteItem, kObsoleteSlots> obsolete{};
  // How long the merge waits for another writer's lock.
  int lockWaitMilliseconds = LockWaitMilliseconds();

  // The target volumes met so far, by upper-cased full path.
  std::map<std::string, TargetVolume> targets;
  // The volumes waiting for their rebuild, in the order the run met them.
  std::vector<PendingVolume> pending;
  std::unique_ptr<CoderPool<PackedContent>> packing;
  // Bytes of snippet text decided since the last commit; past
  // pendingTextLimit the walk commits before it goes on.
  std::size_t pendingText = 0;
  std::size_t pendingTextLimit = kPendingTextLimit;
  // The report of every entry the walk has decided, in its order; an added
  // one gets its stored name when its volume is committed.
  std::vector<MergeEntryReport> reports;
  std::vector<bool> committed;  // per report: settled (present, skipped, or added and committed)
  // Every obsolete snippet the run decided to take out; settled once its
  // volume is committed.
  std::vector<ObsoleteRemovalReport> removals;
  std::vector<bool> removalCommitted;

  MessageCode error = kMsgOk;  // the first failing code
  PathStr errorVolume;         // the volume (or data file, or library) that step worked on
  MergeSummary summary;

  SnippetMerge();
  // A record that goes with a change still begun ends it: what is staged but
  // not committed is dropped (the data file holds it for the next run).
  ~SnippetMerge();
  SnippetMerge(const SnippetMerge&) = delete;
  SnippetMerge& operator=(const SnippetMerge&) = delete;
};

// The library's title of a volume: the trimmed description of the first
// VolumeTable row that contains the volume's file name, else "UNKNOWN TITLE".
Str255 VolumeTitle(std::string_view volumePath);

// The bare file name a volumeName from the data file stands for: the part
// after its last '\', '/' or ':'. False (nothing usable) when that part is
// not a safe file name (text/file_names.h: empty, "." or "..", control or
// reserved characters, a blank at its end) or is a name a rebuild gives its
// own files.
bool BareVolumeName(std::string_view volumeName, PathStr& bare);

// Loads the data file's entries into the data list (in `sortMode`'s order;
// data-file order by default) and closes it. The error in merge.error.
void LoadDataList(SnippetMerge& merge, std::string_view dataFile, std::uint8_t sortMode = kSortVolume);

// The whole merge over a loaded data list, as one library change: the lock
// and the recovery, the obsolete removal, then every entry in the list's
// order until the end, an error or a stop request; then the commit of every
// volume changed, and the reports of what was settled. The code of the first
// error (0 when the merge ended), also in merge.error. Once the merge has
// returned its changes are on the disk, and the library's lock is released.
MessageCode RunMerge(SnippetMerge& merge, const MergeCallbacks& callbacks = {});

}  // namespace morv
