// The snippet merge: the rules by which an update changes the user's
// library. A snippet's identity is its crc32: an entry of the data file
// whose crc32 is already in its target volume is present and is skipped, so
// the same merge run twice adds nothing the second time.
//
// All state lives in one `SnippetMerge` record. Its operations report
// through the volume unit's last error code (VolumeError) and also keep the
// first failing code in the record; a caller hands a non-zero code to the
// volume-error report (VolumeErrorText) and ends the run. Every operation
// leaves the volumes it touched closed, but AddSnippet the data file.
//
// The whole walk is `RunMerge`: the obsolete removal, then every entry of the
// data list in data-file order, with a report per entry for a screen or a
// command line and a stop check between entries.
//
// The walk decides every entry in data-file order: the presence test, and
// for an absent snippet its load from the data file. A snippet to add waits
// for its volume, packed meanwhile on worker threads; `CommitPending` (run by
// FinishMerge, and by RunMerge before its reports) rebuilds each volume that
// receives snippets once, with all of them in data-file order, named and
// counted as if each had been added on its own. The library ends as it would
// after one rebuild per snippet, with a fraction of the copying and flushing;
// each volume is at every moment its old or its new form. A run stopped
// between entries commits what its walk decided; one killed in the walk has
// changed no volume but by the obsolete removal, and the data file is still
// there for the next run.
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
#include "archive/message_code.h"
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
  std::uint16_t number = 0;  // 1-based position in the data file
  std::uint16_t total = 0;   // entries in the data file
  EntryHeader entry;
  PathStr target;            // library directory + the entry's bare volume name
  MergeOutcome outcome = MergeOutcome::kPresent;
  PathStr storedName;        // kAdded: the file name the new entry carries (0038.PAS)
  bool volumeCreated = false;
};

// One slot of the obsolete removal that found its snippet.
struct ObsoleteRemovalReport {
  PathStr volume;
  std::uint32_t crc32 = 0;
  PathStr fileName;          // the entry taken out
  bool volumeDeleted = false;  // it was the volume's last entry
};

// The notice the screen shows while the obsolete removal runs (at row 17,
// column 7, in colour slot 3, without highlight markup).
constexpr std::string_view kObsoleteRemovalNotice = " ..  Updating/Deleteing Obsolete Items ..";

struct MergeCallbacks {
  // Before the obsolete removal starts (the screen shows kObsoleteRemovalNotice).
  std::function<void()> obsoleteRemovalStarts;
  std::function<void(const ObsoleteRemovalReport&)> obsoleteRemoved;
  // After each data-file entry.
  std::function<void(const MergeEntryReport&)> entryDone;
  // Asked between entries; true ends the walk (Esc on the screen).
  std::function<bool()> stopRequested;
};

struct MergeSummary {
  std::uint16_t total = 0;
  std::uint16_t added = 0;
  std::uint16_t present = 0;
  std::uint16_t notAVolume = 0;
  std::uint16_t obsoleteRemoved = 0;
  std::uint16_t volumesCreated = 0;
  bool stopped = false;  // the walk ended early at the caller's request
  // Where the time went, in seconds (steady clock): presence tests, loading
  // snippets from the data file, waiting for their packing, the rebuilds of
  // the commits, the directory flush.
  double presenceSeconds = 0, extractSeconds = 0, packWaitSeconds = 0, addSeconds = 0, flushSeconds = 0;
};

// What the merge knows of one target volume during a run: read by its first
// presence test, then kept up to date with the snippets decided for it.
struct TargetVolume {
  bool exists = false;    // a file stands under the name
  bool isVolume = false;  // ... and it is a volume
  std::unordered_set<std::uint32_t> crcs;  // its entries' crc32, and the pending snippets'
  std::set<std::string> names;             // its entries' file names, upper-cased, and those given
};

class PackingPool;

// Snippet text the walk may decide before it commits what it has decided, so
// that the memory a run holds stays bounded whatever the size of the release.
constexpr std::size_t kPendingTextLimit = 32u << 20;

// A snippet the walk decided to add, waiting for its volume's rebuild.
struct PendingSnippet {
  std::size_t report = 0;   // index of its report in SnippetMerge::reports
  EntryHeader source;       // the data-file entry: the fields the new entry copies
  std::size_t packed = 0;   // its ticket at the packing pool
};

// A volume that receives snippets at the next commit, with its snippets in
// data-file order.
struct PendingVolume {
  PathStr target;
  std::vector<PendingSnippet> snippets;
};

struct SnippetMerge {
  PathStr libraryDirectory;  // full DOS path of the library
  PathStr dataFile;          // the release volume
  EntryList dataList;        // the data file's entries, in data-file order
  EntryList workList;        // one target volume at a time
  std::array<ObsoleteItem, kObsoleteSlots> obsolete{};

  // The target volumes met so far, by upper-cased full path.
  std::map<std::string, TargetVolume> targets;
  // The volumes waiting for their rebuild, in the order the walk met them.
  std::vector<PendingVolume> pending;
  std::unique_ptr<PackingPool> packing;
  // Bytes of snippet text decided since the last commit; past
  // pendingTextLimit AddSnippet commits before the walk goes on.
  std::size_t pendingText = 0;
  std::size_t pendingTextLimit = kPendingTextLimit;
  // The report of every entry the walk has decided, in data-file order; an
  // added one gets its stored name when its volume is committed.
  std::vector<MergeEntryReport> reports;
  std::vector<bool> committed;  // per report: settled (present, skipped, or added and committed)

  MessageCode error = kMsgOk;  // the first failing code
  PathStr errorVolume;         // the volume (or data file) that step worked on
  MergeSummary summary;

  SnippetMerge();
  ~SnippetMerge();
  SnippetMerge(const SnippetMerge&) = delete;
  SnippetMerge& operator=(const SnippetMerge&) = delete;
};

// True when the file can be opened and its bytes 2 to 4 are "-mv"; a file
// shorter than five bytes is not a volume.
bool IsVolumeFile(std::string_view path);

// The library's title of a volume: the trimmed description of the first
// VolumeTable row that contains the volume's file name, else "UNKNOWN TITLE".
Str255 VolumeTitle(std::string_view volumePath);

// The bare file name a volumeName from the data file stands for: the part
// after its last '\', '/' or ':'. False (nothing usable) when that part is
// empty, "." or "..", a rebuild's backup or temporary name (.)1( .)2(), or
// holds control or reserved characters.
bool BareVolumeName(std::string_view volumeName, PathStr& bare);

// The target volume of a data-file entry: library directory + bare name,
// upper-cased. False (code 9964) when the volumeName is refused.
bool TargetPath(SnippetMerge& merge, const EntryHeader& entry, PathStr& target);

// Loads the data file's entries into the data list and closes it.
void LoadDataList(SnippetMerge& merge, std::string_view dataFile);

// True when the entry's crc32 is in the target volume, or when the target
// exists but is not a volume (nothing is ever added to such a file).
bool SnippetPresent(SnippetMerge& merge, const EntryNode& node, std::string_view target);

// Decides to add the node's snippet to the target volume: its packed data is
// read from the data file (which stays open for the next snippet, until
// another volume is opened or FinishMerge runs), decoded, ended with 0x1A as
// needed and packed anew on a worker thread, and it waits for the volume's
// rebuild at the next commit, where
// it goes in under the next free four-digit name (the volume is created, with
// the library's title, when missing), with the descriptive fields and crc32
// of the data-file entry. From now on the presence test finds it. Nothing is
// decided when the target is not a volume. Past pendingTextLimit of snippet
// text decided, everything decided is committed (CommitPending) at once. The
// index of its report in merge.reports (a new one unless `report` is given).
std::size_t AddSnippet(SnippetMerge& merge, const EntryNode& node, std::string_view target,
                       std::size_t report = SIZE_MAX);

// Rebuilds every volume that has snippets waiting, once each, in the order
// the walk met them: each new volume takes the name with its trailer already
// counting its new entries. Stops at the first failing volume (the code in
// merge.error); the snippets still waiting are dropped, left in the data
// file for the next run. Runs after an earlier error of the walk too, so
// that what the walk decided before it is kept; a failure here came first
// and takes the place of that error.
void CommitPending(SnippetMerge& merge);

// Takes the first entry with that crc32 out of the volume; a volume left
// without entries is deleted. A missing volume, or a file that is not a
// volume, changes nothing. The removed entry's name ("" when none).
PathStr RemoveEntry(SnippetMerge& merge, std::string_view volumePath, std::uint32_t crc32,
                    bool* volumeDeleted = nullptr);

// Fills the obsolete-item table (six known slots) and removes each slot's
// snippet from its volume in the library.
void RemoveObsoleteItems(SnippetMerge& merge, const MergeCallbacks& callbacks = {});

// The presence test, and when absent the load and the decision to add, for
// one node; its report is merge.reports.back().
MergeOutcome MergeEntry(SnippetMerge& merge, const EntryNode& node);

// The whole merge over a loaded data list: obsolete removal, then every entry
// in data-file order until the end, an error or a stop request; then
// FinishMerge, and the report of every entry settled, in data-file order. The
// code of the first error (0 when the merge ended).
MessageCode RunMerge(SnippetMerge& merge, const MergeCallbacks& callbacks = {});

// Commits what is pending, then flushes the library's directory (every swap
// of the run is then on the disk). Called by RunMerge at its end, and before
// the data file may be deleted.
void FinishMerge(SnippetMerge& merge);

}  // namespace morv
