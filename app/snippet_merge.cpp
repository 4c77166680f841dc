#include "app/snippet_merge.h"

#include <chrono>
#include <new>

#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "platform/dos_files.h"
#include "ui/file_names.h"
#include "ui/string_ops.h"

namespace morv {
namespace {

constexpr std::uint8_t kEndOfText = 0x1A;
constexpr std::size_t kVolumeTestBytes = 5;

// The six obsolete snippets every update takes out of the library.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 6> kObsoleteItems{{
    {"CRC.MRV", 0xAFACF224},
    {"NETWORK.MRV", 0x89276D8A},
    {"COMM.MRV", 0x85719A19},
    {"SORTING.MRV", 0xB3DBAC99},
    {"DIRS.MRV", 0x9492A996},
    {"SORTING.MRV", 0xDEECA55D},
}};

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Records the first failure of the merge; the code stays in VolumeError too.
void Fail(SnippetMerge& merge, MessageCode code, std::string_view volume) {
  SetVolumeError(code);
  if (merge.error != kMsgOk) return;
  merge.error = code;
  merge.errorVolume = volume;
}
bool Failed(SnippetMerge& merge, std::string_view volume) {
  if (VolumeError() == kMsgOk) return false;
  Fail(merge, VolumeError(), volume);
  return true;
}

// The hooks capture the merge record; they are taken back when the step ends
// so that no later volume operation reaches a record that is gone.
struct HookScope {
  ~HookScope() { ClearHooks(); }
};

enum class Presence : std::uint8_t { kAbsent, kPresent, kNotAVolume };

// Loads the target's headers, remembers their names for AddSnippet and looks
// for the node's crc32.
Presence TestPresence(SnippetMerge& merge, const EntryNode& node, std::string_view target) {
  merge.namesOf = target;
  merge.entryNames.clear();
  if (!FileExists(target)) return Presence::kAbsent;
  if (!IsVolumeFile(target)) return Presence::kNotAVolume;
  LoadVolumeIntoList(merge.workList, target, VolumeAccess::kReadOnly);
  if (Failed(merge, target)) {
    FreeListNodes(merge.workList);
    merge.namesOf.clear();
    return Presence::kAbsent;
  }
  bool found = false;
  for (const EntryNode* n = merge.workList.first; n != nullptr; n = n->next) {
    merge.entryNames.insert(UpperCaseString(n->header.fileName).str());
    if (n->header.crc32 == node.header.crc32) found = true;
  }
  FreeListNodes(merge.workList);
  return found ? Presence::kPresent : Presence::kAbsent;
}

// The names of the entries now in the target, unless the presence test just
// gathered them.
void GatherEntryNames(SnippetMerge& merge, std::string_view target) {
  if (merge.namesOf == target) return;
  merge.namesOf.clear();
  merge.entryNames.clear();
  LoadVolumeIntoList(merge.workList, target, VolumeAccess::kReadOnly);
  for (const EntryNode* n = merge.workList.first; n != nullptr; n = n->next)
    merge.entryNames.insert(UpperCaseString(n->header.fileName).str());
  FreeListNodes(merge.workList);
  SetVolumeError(kMsgOk);
  merge.namesOf = target;
}

// The entry number's four-digit name (five digits from 10,000 on), moved on
// to the next number while an entry of the volume still carries it.
PathStr FreeSnippetName(const std::set<std::string>& taken, std::uint16_t entryCount) {
  for (std::int32_t n = entryCount;; ++n) {
    PathStr name = IntToStr(n, 4, true);
    name += ".PAS";
    if (taken.count(name.str()) == 0) return name;
  }
}

// Makes the merge's own scratch directory inside the library on first use.
bool EnsureScratchDirectory(SnippetMerge& merge) {
  if (!merge.scratchDirectory.empty()) return true;
  for (int i = 1; i <= 999; ++i) {
    PathStr dir = AddBackslash(merge.libraryDirectory);
    dir += "MORV$";
    dir += IntToStr(i, 3, true);
    dir += ".TMP";
    std::uint16_t attributes = 0;
    if (dos::GetAttributes(dir, attributes) == dos::kOk) continue;  // taken by something else
    if (const std::uint16_t rc = dos::MakeDirectory(dir)) {
      Fail(merge, rc, merge.libraryDirectory);
      return false;
    }
    merge.scratchDirectory = dir;
    return true;
  }
  Fail(merge, kMsgCannotCreate, merge.libraryDirectory);
  return false;
}

// Writes the snippet text to a new file of that name in the scratch
// directory; the file's full path.
bool WriteSnippetFile(SnippetMerge& merge, std::string_view name, PathStr& file) {
  if (!EnsureScratchDirectory(merge)) return false;
  file = AddBackslash(merge.scratchDirectory);
  file += name;
  const std::span<const std::uint8_t> text = merge.snippet.Text();
  dos::Handle h = dos::kNoHandle;
  std::uint16_t rc = dos::Create(file, 0, h);
  if (rc == 0) {
    std::uint32_t written = 0;
    rc = dos::Write(h, text.data(), static_cast<std::uint32_t>(text.size()), written);
    if (rc == 0 && written < text.size()) rc = dos::kDiskWriteError;
    const std::uint16_t closed = dos::Close(h);
    if (rc == 0) rc = closed;
    if (rc != 0) dos::Erase(file);
  }
  if (rc != 0) Fail(merge, rc, file);
  return rc == 0;
}

// ReadTrailer of the open volume; a trailer the read does not accept gives
// its defaults ("UNTITLED", 0) and no error.
VolumeTrailer TrailerOrDefault() {
  const VolumeTrailer trailer = ReadTrailer();
  SetVolumeError(kMsgOk);
  return trailer;
}

// The full path, upper-cased, of the volume of that bare name in the library.
PathStr LibraryVolumePath(const SnippetMerge& merge, std::string_view bareName) {
  return UpperCaseString(PathStr(AddBackslash(merge.libraryDirectory)) + bareName);
}

}  // namespace

void SnippetBuffer::Clear() {
  bytes.clear();
  outOfMemory = false;
}

void SnippetBuffer::Append(const std::uint8_t* block, std::uint32_t count) {
  if (outOfMemory) return;
  try {
    bytes.insert(bytes.end(), block, block + count);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
}

void SnippetBuffer::Terminate() {
  if (bytes.empty() || bytes.back() != kEndOfText) Append(&kEndOfText, 1);
}

std::span<const std::uint8_t> SnippetBuffer::Text() const {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != kEndOfText) ++i;
  if (i == bytes.size()) return {&kEndOfText, 1};
  return {bytes.data(), i + 1};
}

SnippetMerge::~SnippetMerge() {
  CloseVolume();
  FinishMerge(*this);
}

bool IsVolumeFile(std::string_view path) {
  dos::Handle h = dos::kNoHandle;
  if (dos::Open(path, dos::kReadOnly, h) != dos::kOk) return false;
  std::uint8_t head[kVolumeTestBytes] = {};
  std::uint32_t got = 0;
  const std::uint16_t rc = dos::Read(h, head, kVolumeTestBytes, got);
  dos::Close(h);
  return rc == dos::kOk && got == kVolumeTestBytes && head[2] == '-' && head[3] == 'm' && head[4] == 'v';
}

Str255 VolumeTitle(std::string_view volumePath) { return VolumeTableTitle(JustFileName(volumePath)); }

bool BareVolumeName(std::string_view volumeName, PathStr& bare) {
  const std::size_t cut = volumeName.find_last_of("\\/:");
  const std::string_view name = cut == std::string_view::npos ? volumeName : volumeName.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return false;
  // The names a rebuild gives its backup and temporary files beside a volume.
  if (name.ends_with(".)1(") || name.ends_with(".)2(")) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("<>|\"*?").find(c) != std::string_view::npos) return false;
  }
  bare = name;
  return true;
}

bool TargetPath(SnippetMerge& merge, const EntryHeader& entry, PathStr& target) {
  PathStr bare;
  if (!BareVolumeName(entry.volumeName, bare)) {
    Fail(merge, kMsgBadFormat, entry.volumeName);
    return false;
  }
  // A volume is created with ".LZH" when its name has none; the presence
  // test must look for the file the create makes.
  if (bare.find('.') == PathStr::npos) bare += ".LZH";
  target = LibraryVolumePath(merge, bare.view());
  return true;
}

void LoadDataList(SnippetMerge& merge, std::string_view dataFile) {
  merge.dataFile = dataFile;
  merge.dataList.sortMode = kSortVolume;
  LoadVolumeIntoList(merge.dataList, dataFile, VolumeAccess::kReadOnly);
  // The nodes stay valid with the file closed; each snippet reopens it.
  CloseVolume();
  Failed(merge, dataFile);
}

bool SnippetPresent(SnippetMerge& merge, const EntryNode& node, std::string_view target) {
  return TestPresence(merge, node, target) != Presence::kAbsent;
}

void LoadSnippet(SnippetMerge& merge, const EntryNode& node) {
  HookScope hooks;
  merge.snippet.Clear();
  SetExtractSink([&merge](const std::uint8_t* block, std::uint32_t count) { merge.snippet.Append(block, count); });
  OpenVolume(merge.dataFile, VolumeAccess::kReadOnly);
  if (VolumeError() == kMsgOk) Extract(node);
  CloseVolume();
  if (Failed(merge, merge.dataFile)) return;
  merge.snippet.Terminate();
  if (merge.snippet.outOfMemory) Fail(merge, dos::kNotEnoughMemory, merge.dataFile);
}

PathStr AddSnippet(SnippetMerge& merge, const EntryNode& node, std::string_view target, bool* volumeCreated) {
  if (volumeCreated != nullptr) *volumeCreated = false;
  if (FileExists(target) && !IsVolumeFile(target)) return {};
  VolumeTrailer trailer{};
  bool missing = false;
  if (merge.namesOf != target) GatherEntryNames(merge, target);
  OpenVolume(target);
  if (VolumeError() == kMsgOk) {
    trailer = TrailerOrDefault();
  } else if (VolumeError() == dos::kFileNotFound) {
    trailer.volumeTitle = VolumeTitle(target);
    merge.entryNames.clear();
    missing = true;
  } else {
    CloseVolume();
    Failed(merge, target);
    return {};
  }
  const std::uint16_t entryCount = static_cast<std::uint16_t>(trailer.entryCount + 1);
  const PathStr storedName = FreeSnippetName(merge.entryNames, entryCount);
  PathStr snippetFile;
  if (!WriteSnippetFile(merge, storedName, snippetFile)) {
    CloseVolume();
    return {};
  }
  // A missing volume is started only now; the rebuild gives it its name once
  // it is whole, with its first entry and trailer, so a failing add leaves
  // no volume behind.
  bool created = false;
  if (missing) {
    StartNewVolume(target);
    created = VolumeError() == kMsgOk;
  }
  // The create gives a name without extension ".LZH"; the unit holds the name
  // the volume now has.
  const PathStr volume = VolumeError() == kMsgOk ? Volume().name : PathStr(target);
  if (VolumeError() == kMsgOk) {
    HookScope hooks;
    merge.headerSource = node.header;
    PathStr bare;
    if (BareVolumeName(node.header.volumeName, bare)) merge.headerSource.volumeName = bare;
    SetHeaderFillHook([&merge](EntryHeader& h) {
      const EntryHeader& s = merge.headerSource;
      h.fileDate = s.fileDate;
      h.fileTime = s.fileTime;
      h.attributes = s.attributes;
      h.author = s.author;
      h.title = s.title;
      h.keywords = s.keywords;
      h.crc32 = s.crc32;
      h.volumeName = s.volumeName;
    });
    Volume().namesWithoutDirectory = true;
    // The library's directory is flushed once, by FinishMerge.
    Volume().deferFlushes = true;
    AddFile(snippetFile, trailer, entryCount);
  }
  const MessageCode code = VolumeError();
  CloseVolume();
  dos::Erase(snippetFile);
  merge.namesOf.clear();
  if (code != kMsgOk) {
    Fail(merge, code, volume);
    return {};
  }
  if (created) ++merge.summary.volumesCreated;
  if (volumeCreated != nullptr) *volumeCreated = created;
  return storedName;
}

PathStr RemoveEntry(SnippetMerge& merge, std::string_view volumePath, std::uint32_t crc32, bool* volumeDeleted) {
  if (volumeDeleted != nullptr) *volumeDeleted = false;
  if (!FileExists(volumePath) || !IsVolumeFile(volumePath)) return {};
  EntryList& list = merge.workList;
  LoadVolumeIntoList(list, volumePath);
  if (Failed(merge, volumePath)) {
    FreeListNodes(list);
    return {};
  }
  PathStr removed;
  const VolumeTrailer trailer = TrailerOrDefault();
  EntryNode* node = list.first;
  while (node != nullptr && node->header.crc32 != crc32) node = node->next;
  if (node != nullptr) {
    removed = node->header.fileName;
    NameList names;
    InitNameList(names);
    if (!AddName(node->header.fileName, names)) {
      FreeListNodes(list);
      Fail(merge, dos::kNotEnoughMemory, volumePath);
      return {};
    }
    RemoveEntryNode(list, node);
    if (list.count == 0) {
      // The volume's last entry: the volume goes in one step, under its lock,
      // with no empty volume rebuilt first. A stop or a failed erase then
      // leaves the old volume whole, never an empty one or a backup that the
      // next open would put back.
      CloseVolumeFile();
      const std::uint16_t rc = dos::Erase(volumePath);
      CloseVolume();
      FreeNameList(names);
      FreeListNodes(list);
      if (rc != 0) {
        Fail(merge, rc, volumePath);
        return {};
      }
      if (volumeDeleted != nullptr) *volumeDeleted = true;
      return removed;
    }
    Volume().deferFlushes = true;
    DeleteEntries(names, trailer, static_cast<std::uint16_t>(trailer.entryCount - 1));
    FreeNameList(names);
    if (Failed(merge, volumePath)) {
      FreeListNodes(list);
      return {};
    }
  }
  FreeListNodes(list);
  return merge.error == kMsgOk ? removed : PathStr();
}

void RemoveObsoleteItems(SnippetMerge& merge, const MergeCallbacks& callbacks) {
  if (callbacks.obsoleteRemovalStarts) callbacks.obsoleteRemovalStarts();
  merge.obsolete = {};
  for (std::size_t i = 0; i < kObsoleteItems.size(); ++i) {
    merge.obsolete[i].volume = kObsoleteItems[i].first;
    merge.obsolete[i].crc32 = kObsoleteItems[i].second;
  }
  for (const ObsoleteItem& item : merge.obsolete) {
    if (IsBlank(item.volume)) continue;
    const PathStr volume = LibraryVolumePath(merge, item.volume.view());
    ObsoleteRemovalReport report;
    report.fileName = RemoveEntry(merge, volume, item.crc32, &report.volumeDeleted);
    if (merge.error != kMsgOk) return;
    if (report.fileName.empty()) continue;
    ++merge.summary.obsoleteRemoved;
    report.volume = volume;
    report.crc32 = item.crc32;
    if (callbacks.obsoleteRemoved) callbacks.obsoleteRemoved(report);
  }
}

MergeOutcome MergeEntry(SnippetMerge& merge, const EntryNode& node, MergeEntryReport& report) {
  report.entry = &node.header;
  report.storedName.clear();
  report.volumeCreated = false;
  report.outcome = MergeOutcome::kPresent;
  if (!TargetPath(merge, node.header, report.target)) return report.outcome;
  auto start = Clock::now();
  const Presence presence = TestPresence(merge, node, report.target);
  merge.summary.presenceSeconds += SecondsSince(start);
  if (merge.error != kMsgOk) return report.outcome;
  if (presence == Presence::kNotAVolume) return report.outcome = MergeOutcome::kNotAVolume;
  if (presence == Presence::kPresent) return report.outcome;
  start = Clock::now();
  LoadSnippet(merge, node);
  merge.summary.extractSeconds += SecondsSince(start);
  if (merge.error != kMsgOk) return report.outcome;
  start = Clock::now();
  report.storedName = AddSnippet(merge, node, report.target, &report.volumeCreated);
  merge.summary.addSeconds += SecondsSince(start);
  if (merge.error != kMsgOk) return report.outcome;
  return report.outcome = MergeOutcome::kAdded;
}

MessageCode RunMerge(SnippetMerge& merge, const MergeCallbacks& callbacks) {
  RemoveObsoleteItems(merge, callbacks);
  MergeSummary& s = merge.summary;
  s.total = merge.dataList.count;
  std::uint16_t number = 0;
  for (const EntryNode* node = merge.dataList.first; node != nullptr && merge.error == kMsgOk; node = node->next) {
    if (callbacks.stopRequested && callbacks.stopRequested()) {
      s.stopped = true;
      break;
    }
    MergeEntryReport report;
    report.number = ++number;
    report.total = s.total;
    MergeEntry(merge, *node, report);
    if (merge.error != kMsgOk) break;
    switch (report.outcome) {
      case MergeOutcome::kAdded: ++s.added; break;
      case MergeOutcome::kPresent: ++s.present; break;
      case MergeOutcome::kNotAVolume: ++s.notAVolume; break;
    }
    if (callbacks.entryDone) callbacks.entryDone(report);
  }
  FinishMerge(merge);
  return merge.error;
}

void FinishMerge(SnippetMerge& merge) {
  if (!merge.scratchDirectory.empty()) {
    dos::RemoveDirectory(merge.scratchDirectory);
    merge.scratchDirectory.clear();
  }
  const auto start = Clock::now();
  // Every volume reached the disk, trailer and all, before it took its name;
  // the directory with every swap, creation and deletion of the run follows.
  if (Volume().deferFlushes && !merge.libraryDirectory.empty()) {
    const std::uint16_t rc = dos::FlushDirectory(merge.libraryDirectory);
    if (rc != 0) Fail(merge, rc, merge.libraryDirectory);
  }
  merge.summary.flushSeconds += SecondsSince(start);
  Volume().deferFlushes = false;
  if (merge.error != kMsgOk) SetVolumeError(merge.error);
}

}  // namespace morv
