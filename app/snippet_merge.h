// The snippet merge: the rules by which an update changes the user's
// library. A snippet's identity is its crc32: an entry of the data file
// whose crc32 is already in its target volume is present and is skipped, so
// the same merge run twice adds nothing the second time.
//
// All state lives in one `SnippetMerge` record. Its operations report
// through the volume unit's last error code (VolumeError) and also keep the
// first failing code in the record; a caller hands a non-zero code to the
// volume-error report (VolumeErrorText) and ends the run. Every operation
// leaves the volumes it touched closed.
//
// The whole walk is `RunMerge`: the obsolete removal, then every entry of the
// data list in data-file order, with a report per entry for a screen or a
// command line and a stop check between entries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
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

  void Clear();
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
  const EntryHeader* entry = nullptr;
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
  // Where the time went, in seconds (steady clock).
  double presenceSeconds = 0, extractSeconds = 0, addSeconds = 0, flushSeconds = 0;
};

struct SnippetMerge {
  PathStr libraryDirectory;  // full DOS path of the library
  PathStr dataFile;          // the release volume
  EntryList dataList;        // the data file's entries, in data-file order
  EntryList workList;        // one target volume at a time
  SnippetBuffer snippet;
  EntryHeader headerSource;  // the data-file entry being added, for the header filler
  std::array<ObsoleteItem, kObsoleteSlots> obsolete{};

  // The names of the entries of the volume the last presence test loaded,
  // so that a new snippet never takes a name that is still in use.
  PathStr namesOf;
  std::set<std::string> entryNames;

  // A directory of our own inside the library where the snippet file is
  // written; made on the first add and removed by FinishMerge (or the
  // destructor), so no user file of any name is touched.
  PathStr scratchDirectory;

  MessageCode error = kMsgOk;  // the first failing code
  PathStr errorVolume;         // the volume (or data file) that step worked on
  MergeSummary summary;

  SnippetMerge() = default;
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

// Opens the data file, decodes the node's content into the snippet buffer,
// ends it with 0x1A as needed and closes the data file.
void LoadSnippet(SnippetMerge& merge, const EntryNode& node);

// Appends the loaded snippet to the target volume (created, with the
// library's title, when missing) under the next free four-digit name, with
// the descriptive fields and crc32 of the data-file entry, in one rebuild:
// the new volume takes the name with its trailer already counting one more
// entry. Returns the stored name ("" when nothing was added: the target is
// not a volume, or an error).
PathStr AddSnippet(SnippetMerge& merge, const EntryNode& node, std::string_view target,
                   bool* volumeCreated = nullptr);

// Takes the first entry with that crc32 out of the volume; a volume left
// without entries is deleted. A missing volume, or a file that is not a
// volume, changes nothing. The removed entry's name ("" when none).
PathStr RemoveEntry(SnippetMerge& merge, std::string_view volumePath, std::uint32_t crc32,
                    bool* volumeDeleted = nullptr);

// Fills the obsolete-item table (six known slots) and removes each slot's
// snippet from its volume in the library.
void RemoveObsoleteItems(SnippetMerge& merge, const MergeCallbacks& callbacks = {});

// The presence test, and when absent the load and the add, for one node.
MergeOutcome MergeEntry(SnippetMerge& merge, const EntryNode& node, MergeEntryReport& report);

// The whole merge over a loaded data list: obsolete removal, then every entry
// in data-file order until the end, an error or a stop request; then
// FinishMerge. The code of the first error (0 when the merge ended).
MessageCode RunMerge(SnippetMerge& merge, const MergeCallbacks& callbacks = {});

// Flushes the library's directory (every swap of the run is then on the
// disk) and removes the scratch directory. Called by RunMerge at its end, and
// before the data file may be deleted.
void FinishMerge(SnippetMerge& merge);

}  // namespace morv
