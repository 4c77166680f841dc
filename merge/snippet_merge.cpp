#include "merge/snippet_merge.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>

#include "merge/packing_pool.h"
#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "platform/dos_files.h"
#include "text/file_names.h"
#include "text/string_ops.h"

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

enum class Presence : std::uint8_t { kAbsent, kPresent, kNotAVolume };

// What the merge knows of the target, read on first use: whether it is a
// volume, and its entries' crc32 and names.
TargetVolume* KnownTarget(SnippetMerge& merge, std::string_view target) {
  const auto [it, fresh] = merge.targets.try_emplace(std::string(target));
  TargetVolume& t = it->second;
  if (!fresh) return &t;
  t.exists = FileExists(target);
  t.isVolume = t.exists && IsVolumeFile(target);
  if (!t.isVolume) return &t;
  LoadVolumeIntoList(merge.workList, target, VolumeAccess::kReadOnly);
  if (Failed(merge, target)) {
    FreeListNodes(merge.workList);
    merge.targets.erase(it);
    return nullptr;
  }
  for (const EntryNode* n = merge.workList.first; n != nullptr; n = n->next) {
    t.names.insert(UpperCaseString(n->header.fileName).str());
    t.crcs.insert(n->header.crc32);
  }
  FreeListNodes(merge.workList);
  return &t;
}

// Looks for the node's crc32 in the target and the snippets decided for it.
Presence TestPresence(SnippetMerge& merge, const EntryNode& node, std::string_view target) {
  const TargetVolume* t = KnownTarget(merge, target);
  if (t == nullptr) return Presence::kAbsent;
  if (t->exists && !t->isVolume) return Presence::kNotAVolume;
  // A volume still missing holds the snippets decided for it.
  return t->crcs.count(node.header.crc32) != 0 ? Presence::kPresent : Presence::kAbsent;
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

// Reads the node's packed data from the data file, which stays open from one
// snippet to the next until another volume is opened; the walk goes through
// it in file order, so the volume's read window serves one entry after the
// other. The bytes from the data position on, one block past the
// entry's data (all a decoder reads of a whole entry), and how many the file
// holds from there.
bool ReadPackedData(SnippetMerge& merge, const EntryNode& node, std::vector<std::uint8_t>& packed,
                    std::int64_t& available) {
  const auto start = Clock::now();
  SetVolumeError(kMsgOk);
  if (!VolumeIsOpen() || Volume().name != merge.dataFile.view()) OpenVolume(merge.dataFile, VolumeAccess::kReadOnly);
  std::uint16_t rc = VolumeError();
  if (rc == kMsgOk) {
    available = static_cast<std::int64_t>(Volume().size) - node.dataPosition;
    const std::int64_t want =
        std::clamp<std::int64_t>(std::int64_t{node.header.packedSize} + kBlockSize, 0, std::max<std::int64_t>(available, 0));
    std::uint32_t got = 0;
    try {
      packed.resize(static_cast<std::size_t>(want));
      rc = ReadVolumeAt(node.dataPosition, packed.data(), static_cast<std::uint32_t>(want), got);
      packed.resize(got);
    } catch (const std::bad_alloc&) {
      rc = dos::kNotEnoughMemory;
    }
  }
  merge.summary.extractSeconds += SecondsSince(start);
  if (rc != kMsgOk) {
    CloseVolume();
    Fail(merge, rc, merge.dataFile);
    return false;
  }
  return true;
}

// The job that makes a snippet ready on a worker: its content decoded from
// the packed data and checked, ended with 0x1A as needed, the snippet text
// packed anew. A content that does not come out whole gives the decoder's
// code.
PackingJob SnippetJob(const EntryHeader& header, std::vector<std::uint8_t> packed, std::int64_t available) {
  return [header, packed = std::move(packed), available](PackingCoders& coders) {
    SnippetBuffer snippet;
    MemoryByteSource source(packed);
    const MessageCode rc = DecodeEntry(header, source, available, coders.unpacker,
                                       [&snippet](const std::uint8_t* block, std::uint32_t count) {
                                         snippet.Append(block, count);
                                       });
    PackedContent failed;
    if (rc != kMsgOk) {
      failed.code = rc;
      return failed;
    }
    snippet.Terminate();
    if (snippet.outOfMemory) {
      failed.code = dos::kNotEnoughMemory;
      return failed;
    }
    return PackContent(coders.packer, snippet.Text());
  };
}

}  // namespace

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

SnippetMerge::SnippetMerge() = default;

// A record that goes with snippets still waiting commits none of them: the
// run was cut short, and the data file holds them for the next one.
SnippetMerge::~SnippetMerge() {
  CloseVolume();
  // The swaps made so far are whole; their directory still goes to the disk.
  if (Volume().deferFlushes && !libraryDirectory.empty()) dos::FlushDirectory(libraryDirectory);
  Volume().deferFlushes = false;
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

std::size_t AddSnippet(SnippetMerge& merge, const EntryNode& node, std::string_view target, std::size_t report) {
  TargetVolume* t = KnownTarget(merge, target);
  if (t == nullptr || (t->exists && !t->isVolume)) return SIZE_MAX;
  if (report == SIZE_MAX) {
    report = merge.reports.size();
    MergeEntryReport r;
    r.entry = node.header;
    r.target = target;
    r.outcome = MergeOutcome::kAdded;
    merge.reports.push_back(r);
    merge.committed.push_back(false);
  }
  if (!merge.packing) merge.packing = std::make_unique<PackingPool>(PackingPool::DefaultWorkers());
  std::vector<std::uint8_t> packed;
  std::int64_t available = 0;
  if (!ReadPackedData(merge, node, packed, available)) return SIZE_MAX;
  PendingSnippet p;
  p.report = report;
  p.source = node.header;
  try {
    p.packed = merge.packing->Submit(SnippetJob(node.header, std::move(packed), available));
    auto v = std::find_if(merge.pending.begin(), merge.pending.end(),
                          [&](const PendingVolume& pv) { return pv.target == target; });
    if (v == merge.pending.end()) v = merge.pending.insert(merge.pending.end(), PendingVolume{PathStr(target), {}});
    v->snippets.push_back(std::move(p));
  } catch (const std::bad_alloc&) {
    Fail(merge, dos::kNotEnoughMemory, target);
    return SIZE_MAX;
  }
  t->crcs.insert(node.header.crc32);
  merge.pendingText += static_cast<std::size_t>(std::max(node.header.originalSize, 0));
  if (merge.pendingText > merge.pendingTextLimit) CommitPending(merge);
  return report;
}

namespace {

// One volume's rebuild with every snippet waiting for it. False on failure
// (the code in merge.error): the volume is as it was.
bool CommitVolume(SnippetMerge& merge, PendingVolume& pv) {
  const std::string_view target = pv.target.view();
  TargetVolume& t = merge.targets[std::string(target)];
  VolumeTrailer trailer{};
  bool missing = false;
  OpenVolume(target);
  if (VolumeError() == kMsgOk) {
    trailer = TrailerOrDefault();
  } else if (VolumeError() == dos::kFileNotFound) {
    trailer.volumeTitle = VolumeTitle(target);
    missing = true;
  } else {
    CloseVolume();
    return !Failed(merge, target);
  }
  // Named and counted as one add after the other: each the next entry
  // number, moved on past a name still in the volume.
  std::uint16_t entryCount = trailer.entryCount;
  std::vector<PackedEntry> entries;
  try {
    entries.reserve(pv.snippets.size());
    for (const PendingSnippet& p : pv.snippets) {
      entryCount = static_cast<std::uint16_t>(entryCount + 1);
      const PathStr name = FreeSnippetName(t.names, entryCount);
      t.names.insert(name.str());
      PackedEntry e;
      EntryHeader& h = e.header;
      const EntryHeader& s = p.source;
      h.fileName = name;
      h.fileDate = s.fileDate;
      h.fileTime = s.fileTime;
      h.attributes = s.attributes;
      h.author = s.author;
      h.title = s.title;
      h.keywords = s.keywords;
      h.crc32 = s.crc32;
      PathStr bare;
      h.volumeName = BareVolumeName(s.volumeName, bare) ? bare.view() : s.volumeName.view();
      e.content = &merge.packing->Wait(p.packed);
      entries.push_back(e);
    }
  } catch (const std::bad_alloc&) {
    CloseVolume();
    Fail(merge, dos::kNotEnoughMemory, target);
    return false;
  }
  // A missing volume is started only now; the rebuild gives it its name once
  // it is whole, with its entries and trailer, so a failing add leaves no
  // volume behind.
  if (missing) StartNewVolume(target);
  // The create gives a name without extension ".LZH"; the unit holds the name
  // the volume now has.
  const PathStr volume = VolumeError() == kMsgOk ? Volume().name : PathStr(target);
  if (VolumeError() == kMsgOk) {
    // The library's directory is flushed once, by FinishMerge.
    Volume().deferFlushes = true;
    AddPackedEntries(entries, trailer, entryCount);
  }
  const MessageCode code = VolumeError();
  CloseVolume();
  if (code != kMsgOk) {
    for (const PackedEntry& e : entries) t.names.erase(e.header.fileName.str());
    Fail(merge, code, volume);
    return false;
  }
  t.exists = t.isVolume = true;
  if (missing) ++merge.summary.volumesCreated;
  for (std::size_t i = 0; i < pv.snippets.size(); ++i) {
    MergeEntryReport& r = merge.reports[pv.snippets[i].report];
    r.storedName = entries[i].header.fileName;
    r.volumeCreated = missing && i == 0;
    merge.committed[pv.snippets[i].report] = true;
    ++merge.summary.added;
  }
  return true;
}

// A snippet whose content did not come out whole stops the merge at its
// entry, as if the walk had stopped there: the snippets decided before it
// go in, those after it are dropped, and the entries after it count as not
// reached. The report index of that entry and its code (SIZE_MAX when every
// snippet is whole).
std::size_t DropFromFirstBrokenSnippet(SnippetMerge& merge, MessageCode& code) {
  std::size_t first = SIZE_MAX;
  for (const PendingVolume& pv : merge.pending) {
    for (const PendingSnippet& p : pv.snippets) {
      const PackedContent& c = merge.packing->Wait(p.packed);
      if (c.code != 0 && p.report < first) {
        first = p.report;
        code = c.code;
      }
    }
  }
  if (first == SIZE_MAX) return first;
  for (PendingVolume& pv : merge.pending) {
    TargetVolume& t = merge.targets[pv.target.str()];
    std::erase_if(pv.snippets, [&](const PendingSnippet& p) {
      if (p.report < first) return false;
      t.crcs.erase(p.source.crc32);
      return true;
    });
  }
  std::erase_if(merge.pending, [](const PendingVolume& pv) { return pv.snippets.empty(); });
  for (std::size_t i = first + 1; i < merge.reports.size(); ++i) {
    if (!merge.committed[i]) continue;
    merge.committed[i] = false;
    if (merge.reports[i].outcome == MergeOutcome::kPresent) --merge.summary.present;
    else if (merge.reports[i].outcome == MergeOutcome::kNotAVolume) --merge.summary.notAVolume;
  }
  return first;
}

}  // namespace

void CommitPending(SnippetMerge& merge) {
  const auto start = Clock::now();
  // Every snippet waiting was decided before the entry where the walk may
  // have failed, so what fails here came first and is the merge's error.
  const MessageCode walkError = merge.error;
  const PathStr walkVolume = merge.errorVolume;
  merge.error = kMsgOk;
  MessageCode broken = kMsgOk;
  const bool anyBroken = !merge.pending.empty() && DropFromFirstBrokenSnippet(merge, broken) != SIZE_MAX;
  merge.summary.packWaitSeconds += SecondsSince(start);
  std::size_t done = 0;
  while (done < merge.pending.size() && CommitVolume(merge, merge.pending[done])) ++done;
  // A volume that could not take its snippets ends the merge there, as the
  // add of its first one would have: what still waits stays out of the
  // library (the data file keeps it for the next run), never tried again.
  for (std::size_t i = done; i < merge.pending.size(); ++i) {
    TargetVolume& t = merge.targets[merge.pending[i].target.str()];
    for (const PendingSnippet& p : merge.pending[i].snippets) t.crcs.erase(p.source.crc32);
  }
  merge.pending.clear();
  if (merge.packing) merge.packing->Clear();
  merge.pendingText = 0;
  // Loading the broken snippet came after every commit made here.
  if (anyBroken) Fail(merge, broken, merge.dataFile);
  if (merge.error == kMsgOk) {
    merge.error = walkError;
    merge.errorVolume = walkVolume;
  }
  merge.summary.addSeconds += SecondsSince(start);
}

PathStr RemoveEntry(SnippetMerge& merge, std::string_view volumePath, std::uint32_t crc32, bool* volumeDeleted) {
  if (volumeDeleted != nullptr) *volumeDeleted = false;
  if (!FileExists(volumePath) || !IsVolumeFile(volumePath)) return {};
  // What the merge knew of the volume is read afresh when next needed.
  merge.targets.erase(std::string(volumePath));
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

MergeOutcome MergeEntry(SnippetMerge& merge, const EntryNode& node) {
  MergeEntryReport report;
  report.entry = node.header;
  report.outcome = MergeOutcome::kPresent;
  const bool targetOk = TargetPath(merge, node.header, report.target);
  merge.reports.push_back(report);
  merge.committed.push_back(false);
  const std::size_t index = merge.reports.size() - 1;
  if (!targetOk) return MergeOutcome::kPresent;
  const PathStr target = report.target;
  auto start = Clock::now();
  const Presence presence = TestPresence(merge, node, target);
  merge.summary.presenceSeconds += SecondsSince(start);
  if (merge.error != kMsgOk) return MergeOutcome::kPresent;
  if (presence != Presence::kAbsent) {
    const MergeOutcome outcome = presence == Presence::kPresent ? MergeOutcome::kPresent : MergeOutcome::kNotAVolume;
    merge.reports[index].outcome = outcome;
    merge.committed[index] = true;
    if (outcome == MergeOutcome::kPresent) ++merge.summary.present;
    else ++merge.summary.notAVolume;
    return outcome;
  }
  merge.reports[index].outcome = MergeOutcome::kAdded;
  AddSnippet(merge, node, target, index);
  if (merge.error != kMsgOk) return MergeOutcome::kPresent;
  return MergeOutcome::kAdded;
}

MessageCode RunMerge(SnippetMerge& merge, const MergeCallbacks& callbacks) {
  RemoveObsoleteItems(merge, callbacks);
  MergeSummary& s = merge.summary;
  s.total = merge.dataList.count;
  std::uint16_t number = 0;
  const std::size_t firstReport = merge.reports.size();
  for (const EntryNode* node = merge.dataList.first; node != nullptr && merge.error == kMsgOk; node = node->next) {
    if (callbacks.stopRequested && callbacks.stopRequested()) {
      s.stopped = true;
      break;
    }
    ++number;
    MergeEntry(merge, *node);
    merge.reports.back().number = number;
    merge.reports.back().total = s.total;
  }
  FinishMerge(merge);
  // Every entry settled, in data-file order: an added one once its volume
  // took it.
  if (callbacks.entryDone) {
    for (std::size_t i = firstReport; i < merge.reports.size(); ++i)
      if (merge.committed[i]) callbacks.entryDone(merge.reports[i]);
  }
  return merge.error;
}

void FinishMerge(SnippetMerge& merge) {
  CloseVolume();  // the data file, when the last snippet was loaded from it
  CommitPending(merge);
  const auto start = Clock::now();
  // Every volume reached the disk, trailer and all, before it took its name;
  // the directory with every swap, creation and deletion of the run follows.
  if (Volume().deferFlushes && !merge.libraryDirectory.empty()) {
    const std::uint16_t rc = dos::FlushDirectory(merge.libraryDirectory);
    if (rc != 0) Fail(merge, rc, merge.libraryDirectory);
  }
  merge.summary.flushSeconds += SecondsSince(start);
  Volume().deferFlushes = false;
  // The workers are not needed again.
  merge.packing.reset();
  if (merge.error != kMsgOk) SetVolumeError(merge.error);
}

}  // namespace morv
