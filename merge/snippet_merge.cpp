#include "merge/snippet_merge.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <utility>

#include "archive/coder_pool.h"
#include "archive/entry_list_loading.h"
#include "archive/library_change.h"
#include "archive/rebuild_names.h"
#include "archive/volume_access.h"
#include "archive/volume_index.h"
#include "archive/volume_rebuild.h"
#include "platform/break_signals.h"
#include "text/file_names.h"
#include "text/string_ops.h"

namespace morv {
namespace {

constexpr std::uint8_t kEndOfText = 0x1A;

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

// Records the first failure of the merge; later ones are its consequences.
void Fail(SnippetMerge& merge, MessageCode code, std::string_view volume) {
  if (merge.error != kMsgOk || code == kMsgOk) return;
  merge.error = code;
  merge.errorVolume = volume;
}

// The full path, upper-cased, of the volume of that bare name in the library.
PathStr LibraryVolumePath(const SnippetMerge& merge, std::string_view bareName) {
  return UpperCaseString(PathStr(AddBackslash(merge.libraryDirectory)) + bareName);
}

// What the merge knows of the target, read on first use: whether it is a
// volume, and its entries. Null (with the error recorded) when it cannot be
// read.
TargetVolume* KnownTarget(SnippetMerge& merge, std::string_view target) {
  const auto [it, fresh] = merge.targets.try_emplace(std::string(target));
  TargetVolume& t = it->second;
  if (!fresh) return &t;
  VolumeIndex index;
  if (const MessageCode rc = ReadVolumeIndex(target, index)) {
    merge.targets.erase(it);
    Fail(merge, rc, target);
    return nullptr;
  }
  t.exists = index.exists;
  t.isVolume = index.isVolume;
  try {
    t.entries.reserve(index.entries.size());
    for (const VolumeIndex::Entry& e : index.entries) {
      t.names.insert(UpperCaseString(e.fileName).str());
      t.crcs.insert(e.crc32);
      t.entries.emplace_back(e.crc32, e.fileName);
    }
  } catch (const std::bad_alloc&) {
    merge.targets.erase(it);
    Fail(merge, dos::kNotEnoughMemory, target);
    return nullptr;
  }
  return &t;
}

void EraseOne(std::unordered_multiset<std::uint32_t>& crcs, std::uint32_t crc) {
  if (const auto it = crcs.find(crc); it != crcs.end()) crcs.erase(it);
}

PendingVolume& PendingFor(SnippetMerge& merge, std::string_view target) {
  auto v = std::find_if(merge.pending.begin(), merge.pending.end(),
                        [&](const PendingVolume& pv) { return pv.target == target; });
  if (v == merge.pending.end()) {
    merge.pending.push_back(PendingVolume{PathStr(target), {}, {}, {}});
    return merge.pending.back();
  }
  return *v;
}

// The entry number's four-digit name (five digits from 10,000 on), moved on
// to the next number while an entry of the volume still carries it.
PathStr FreeSnippetName(const std::set<std::string>& taken, std::uint32_t entryCount) {
  for (std::uint32_t n = entryCount;; ++n) {
    PathStr name = IntToStr(static_cast<std::int32_t>(n), 4, true);
    name += ".PAS";
    if (taken.count(name.str()) == 0) return name;
  }
}

// Reads the node's packed data from the data file, which stays open from one
// snippet to the next until another volume is opened; the walk goes through
// it in file order, so the volume's read window serves one entry after the
// other. The bytes from the data position on, one block past the entry's
// data (all a decoder reads of a whole entry), and how many the file holds
// from there.
bool ReadPackedData(SnippetMerge& merge, const EntryNode& node, std::vector<std::uint8_t>& packed,
                    std::int64_t& available) {
  const auto start = Clock::now();
  std::uint16_t rc = kMsgOk;
  if (!VolumeIsOpen() || Volume().name != merge.dataFile.view()) {
    OpenVolume(merge.dataFile, VolumeAccess::kReadOnly);
    rc = VolumeError();
  }
  if (rc == kMsgOk) {
    available = static_cast<std::int64_t>(Volume().size) - node.dataPosition;
    const std::int64_t want = std::clamp<std::int64_t>(std::int64_t{node.header.packedSize} + kBlockSize, 0,
                                                       std::max<std::int64_t>(available, 0));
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
CoderPool<PackedContent>::Job SnippetJob(const EntryHeader& header, std::vector<std::uint8_t> packed, std::int64_t available) {
  return [header, packed = std::move(packed), available](PoolCoders& coders) {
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

void CommitPending(SnippetMerge& merge);

// Decides to add the node's snippet to the target volume (its report is
// merge.reports[report]): its packed data is read from the data file, and a
// worker decodes and packs it anew while the walk goes on; it waits for its
// volume's rebuild at the commit. From now on the presence test finds it.
// Past pendingTextLimit of snippet text decided, everything decided is
// committed at once. False (the error recorded) when it cannot be decided.
bool AddSnippet(SnippetMerge& merge, const EntryNode& node, TargetVolume& t, std::string_view target,
                std::size_t report) {
  try {
    if (!merge.packing) merge.packing = std::make_unique<CoderPool<PackedContent>>(Volume().workers);
    std::vector<std::uint8_t> packed;
    std::int64_t available = 0;
    if (!ReadPackedData(merge, node, packed, available)) return false;
    PendingSnippet p;
    p.report = report;
    p.source = node.header;
    p.packed = merge.packing->Submit(SnippetJob(node.header, std::move(packed), available));
    PendingFor(merge, target).snippets.push_back(std::move(p));
    t.crcs.insert(node.header.crc32);
  } catch (const std::bad_alloc&) {
    Fail(merge, dos::kNotEnoughMemory, target);
    return false;
  }
  merge.pendingText += static_cast<std::size_t>(std::max(node.header.originalSize, 0));
  if (merge.pendingText > merge.pendingTextLimit) CommitPending(merge);
  return true;
}

// The presence test, and when absent the decision to add, for one node; its
// report is merge.reports.back(). False when the walk must stop (the error
// recorded).
bool DecideEntry(SnippetMerge& merge, const EntryNode& node, std::uint32_t number) {
  MergeEntryReport report;
  report.number = number;
  report.total = merge.summary.total;
  report.entry = node.header;
  report.outcome = MergeOutcome::kPresent;
  PathStr bare;
  if (!BareVolumeName(node.header.volumeName, bare)) {
    Fail(merge, kMsgBadFormat, node.header.volumeName);
    return false;
  }
  // A volume is created with ".LZH" when its name has none; the presence
  // test must look for the file the start makes.
  report.target = LibraryVolumePath(merge, WithVolumeExtension(bare).view());
  merge.reports.push_back(report);
  merge.committed.push_back(false);
  const std::size_t index = merge.reports.size() - 1;
  const PathStr target = report.target;
  const auto start = Clock::now();
  TargetVolume* t = KnownTarget(merge, target);
  merge.summary.presenceSeconds += SecondsSince(start);
  if (t == nullptr) return false;
  MergeEntryReport& r = merge.reports[index];
  if (t->exists && !t->isVolume) {
    // Nothing is ever added to a file that is not a volume.
    r.outcome = MergeOutcome::kNotAVolume;
    merge.committed[index] = true;
    ++merge.summary.notAVolume;
    return true;
  }
  if (t->crcs.count(node.header.crc32) != 0) {
    merge.committed[index] = true;
    ++merge.summary.present;
    return true;
  }
  r.outcome = MergeOutcome::kAdded;
  return AddSnippet(merge, node, *t, target, index);
}

// Decides the obsolete removal: for each slot, the first entry of its volume
// with the slot's crc32 goes at the commit (with every entry of the same
// name, as a delete by that name takes them all), and the trailer counts
// one fewer. False when the walk must not start (the error recorded).
bool DecideObsoleteRemoval(SnippetMerge& merge) {
  merge.obsolete = {};
  for (std::size_t i = 0; i < kObsoleteItems.size(); ++i) {
    merge.obsolete[i].volume = kObsoleteItems[i].first;
    merge.obsolete[i].crc32 = kObsoleteItems[i].second;
  }
  for (const ObsoleteItem& item : merge.obsolete) {
    if (IsBlank(item.volume)) continue;
    const PathStr volume = LibraryVolumePath(merge, item.volume.view());
    TargetVolume* t = KnownTarget(merge, volume);
    if (t == nullptr) return false;
    if (!t->isVolume) continue;
    const auto found = std::find_if(t->entries.begin(), t->entries.end(),
                                    [&](const auto& e) { return e.first == item.crc32; });
    if (found == t->entries.end()) continue;
    try {
      const PathStr name = found->second;
      NameList byName;
      if (!AddName(name, byName)) throw std::bad_alloc();
      PendingVolume& pv = PendingFor(merge, volume);
      if (!AddName(name, pv.removals)) throw std::bad_alloc();
      std::erase_if(t->entries, [&](const auto& e) {
        if (!MatchNameList(e.second, byName)) return false;
        EraseOne(t->crcs, e.first);
        t->names.erase(UpperCaseString(e.second).str());
        return true;
      });
      ObsoleteRemovalReport report;
      report.volume = volume;
      report.crc32 = item.crc32;
      report.fileName = name;
      // Its last entry: the removal deletes the volume (a snippet added to
      // it later makes it anew).
      report.volumeDeleted = t->entries.empty();
      pv.removalReports.push_back(merge.removals.size());
      merge.removals.push_back(report);
      merge.removalCommitted.push_back(false);
    } catch (const std::bad_alloc&) {
      Fail(merge, dos::kNotEnoughMemory, volume);
      return false;
    }
  }
  return true;
}

// One volume's rebuild with everything waiting for it, staged for the
// commit. False on failure (the error recorded): nothing is staged for it.
bool StageVolume(SnippetMerge& merge, PendingVolume& pv, bool& created) {
  const std::string_view target = pv.target.view();
  TargetVolume& t = merge.targets[std::string(target)];
  VolumeTrailer trailer{};
  if (const MessageCode rc = OpenForAdding(target, trailer, created)) {
    Fail(merge, rc, target);
    return false;
  }
  // The removal counts each slot off what the trailer said.
  const std::uint32_t slots = static_cast<std::uint32_t>(pv.removalReports.size());
  std::uint32_t entryCount = trailer.entryCount > slots ? trailer.entryCount - slots : 0;
  // A volume whose every entry goes and that receives snippets is made anew,
  // as if the removal had deleted it and the first add created it.
  const bool emptied = !created && slots > 0 && t.entries.empty();
  if (emptied && !pv.snippets.empty()) {
    trailer = DefaultTrailer();
    trailer.volumeTitle = VolumeTitle(target);
    entryCount = 0;
  }
  if (entryCount + pv.snippets.size() > kMostEntries) {
    CloseVolume();
    Fail(merge, kMsgVolumeFull, target);
    return false;
  }
  // Named and counted as one add after the other: each the next entry
  // number, moved on past a name still in the volume.
  std::vector<PackedEntry> entries;
  std::vector<std::string> given;
  try {
    entries.reserve(pv.snippets.size());
    for (PendingSnippet& p : pv.snippets) {
      ++entryCount;
      const PathStr name = FreeSnippetName(t.names, entryCount);
      t.names.insert(name.str());
      given.push_back(name.str());
      p.storedName = name;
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
    for (const std::string& n : given) t.names.erase(n);
    CloseVolume();
    Fail(merge, dos::kNotEnoughMemory, target);
    return false;
  }
  const PathStr volume = Volume().name;
  const auto start = Clock::now();
  AddPackedEntries(entries, trailer, static_cast<std::uint16_t>(entryCount), pv.removals);
  merge.summary.rebuildSeconds += SecondsSince(start);
  if (const MessageCode rc = VolumeError()) {
    for (const std::string& n : given) t.names.erase(n);
    Fail(merge, rc, volume);
    return false;
  }
  return true;
}

// What a commit settled for one volume: its reports.
void Settle(SnippetMerge& merge, PendingVolume& pv, bool created) {
  TargetVolume& t = merge.targets[pv.target.str()];
  const bool emptied = !created && !pv.removalReports.empty() && t.entries.empty();
  for (const std::size_t i : pv.removalReports) {
    merge.removalCommitted[i] = true;
    ++merge.summary.obsoleteRemoved;
  }
  const bool madeAnew = created || emptied;
  t.exists = t.isVolume = !pv.snippets.empty() || !emptied;
  if (madeAnew && !pv.snippets.empty()) ++merge.summary.volumesCreated;
  for (std::size_t i = 0; i < pv.snippets.size(); ++i) {
    MergeEntryReport& r = merge.reports[pv.snippets[i].report];
    r.storedName = pv.snippets[i].storedName;
    r.volumeCreated = madeAnew && i == 0;
    merge.committed[pv.snippets[i].report] = true;
    ++merge.summary.added;
  }
  ++merge.summary.volumesRebuilt;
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
      EraseOne(t.crcs, p.source.crc32);
      return true;
    });
  }
  std::erase_if(merge.pending, [](const PendingVolume& pv) { return pv.snippets.empty() && pv.removalReports.empty(); });
  for (std::size_t i = first + 1; i < merge.reports.size(); ++i) {
    if (!merge.committed[i]) continue;
    merge.committed[i] = false;
    if (merge.reports[i].outcome == MergeOutcome::kPresent) --merge.summary.present;
    else if (merge.reports[i].outcome == MergeOutcome::kNotAVolume) --merge.summary.notAVolume;
  }
  return first;
}

// Takes back the stages of the first `count` pending volumes: the names
// they gave are free again, and nothing of them stays staged.
void UndoStages(SnippetMerge& merge, std::size_t count) {
  for (std::size_t i = 0; i < count && i < merge.pending.size(); ++i) {
    TargetVolume& t = merge.targets[merge.pending[i].target.str()];
    for (PendingSnippet& p : merge.pending[i].snippets) t.names.erase(std::exchange(p.storedName, PathStr()).str());
  }
  DropStagedChanges();
}

// Whether every snippet of the pending volume came out whole (waiting for
// each to be packed).
bool VolumeWhole(SnippetMerge& merge, const PendingVolume& pv) {
  bool whole = true;
  for (const PendingSnippet& p : pv.snippets) whole = whole && merge.packing->Wait(p.packed).code == 0;
  return whole;
}

// Stages each volume as soon as its own snippets are packed, while the
// workers pack the others. True when that gave what the rules give: every
// volume staged in order, or those before the first that could not be
// rebuilt (the error recorded) with every snippet whole. False when a
// snippet did not come out whole, with nothing staged then (the caller drops
// the snippets from the first broken one on and stages again).
bool StageAsPacked(SnippetMerge& merge, std::vector<bool>& created) {
  for (std::size_t i = 0; i < merge.pending.size(); ++i) {
    const auto start = Clock::now();
    const bool whole = VolumeWhole(merge, merge.pending[i]);
    merge.summary.packWaitSeconds += SecondsSince(start);
    bool made = false;
    if (whole && StageVolume(merge, merge.pending[i], made)) {
      created.push_back(made);
      continue;
    }
    // A volume that cannot be rebuilt ends the staging there, as long as no
    // snippet after it is broken either (a broken one decided earlier than
    // some staged snippet would change what the volumes before it receive).
    bool restWhole = whole;
    for (std::size_t j = i + 1; restWhole && j < merge.pending.size(); ++j)
      restWhole = VolumeWhole(merge, merge.pending[j]);
    if (restWhole) return true;
    merge.error = kMsgOk;
    merge.errorVolume.clear();
    UndoStages(merge, created.size());
    created.clear();
    return false;
  }
  return true;
}

// Rebuilds every volume that has changes waiting, once each, in the order
// the run met them, each as soon as its snippets are packed, then commits
// them all together. The first volume that cannot be rebuilt (or committed)
// ends the merge there: those before it go in, it and those after it stay
// as they were (the data file keeps their snippets for the next run), never
// tried again. Runs after an earlier error of the walk too, so that what the
// walk decided before it is kept; a failure here came first and takes the
// place of that error.
void CommitPending(SnippetMerge& merge) {
  if (merge.pending.empty()) return;
  // Every change waiting was decided before the entry where the walk may
  // have failed, so what fails here came first and is the merge's error.
  const MessageCode walkError = merge.error;
  const PathStr walkVolume = merge.errorVolume;
  merge.error = kMsgOk;
  merge.errorVolume.clear();
  CloseVolume();  // the data file, when the last snippet was loaded from it
  std::vector<bool> created;
  MessageCode broken = kMsgOk;
  bool anyBroken = false;
  if (!StageAsPacked(merge, created)) {
    // A snippet that did not come out whole: those from the first broken
    // one on are dropped, and the volumes are staged again in order until
    // one fails.
    const auto start = Clock::now();
    anyBroken = DropFromFirstBrokenSnippet(merge, broken) != SIZE_MAX;
    merge.summary.packWaitSeconds += SecondsSince(start);
    for (PendingVolume& pv : merge.pending) {
      bool made = false;
      if (!StageVolume(merge, pv, made)) break;
      created.push_back(made);
    }
  }
  // A signal stops the whole change: everything staged is taken back and the
  // library stays as it was. One that comes later waits for the commit,
  // which then goes in whole.
  if (BreakPending()) {
    UndoStages(merge, created.size());
    created.clear();
    merge.error = kMsgCancelled;
    merge.errorVolume = merge.libraryDirectory;
  }
  // One stage a volume, in the order of the pending volumes: a commit that
  // fails has taken those before its failing one.
  const auto commitStart = Clock::now();
  std::size_t done = 0;
  const MessageCode committed = CommitLibraryChange(&done);
  merge.summary.commitSeconds += SecondsSince(commitStart);
  if (committed != kMsgOk)
    Fail(merge, committed, done < merge.pending.size() ? merge.pending[done].target.view() : merge.libraryDirectory.view());
  for (std::size_t i = 0; i < done; ++i) Settle(merge, merge.pending[i], created[i]);
  for (std::size_t i = done; i < merge.pending.size(); ++i) {
    TargetVolume& t = merge.targets[merge.pending[i].target.str()];
    for (const PendingSnippet& p : merge.pending[i].snippets) EraseOne(t.crcs, p.source.crc32);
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

SnippetMerge::~SnippetMerge() {
  CloseVolume();
  EndLibraryChange();
}

Str255 VolumeTitle(std::string_view volumePath) { return VolumeTableTitle(JustFileName(volumePath)); }

bool BareVolumeName(std::string_view volumeName, PathStr& bare) {
  const PathStr name = JustFileName(volumeName);
  if (!IsSafeFileName(name) || IsRebuildName(name)) return false;
  bare = name;
  return true;
}

void LoadDataList(SnippetMerge& merge, std::string_view dataFile, std::uint8_t sortMode) {
  merge.dataFile = dataFile;
  merge.dataList.sortMode = sortMode;
  LoadVolumeIntoList(merge.dataList, dataFile, VolumeAccess::kReadOnly);
  Fail(merge, VolumeError(), dataFile);
  // The nodes stay valid with the file closed; the first snippet reopens it.
  CloseVolume();
}

MessageCode RunMerge(SnippetMerge& merge, const MergeCallbacks& callbacks) {
  MergeSummary& s = merge.summary;
  s.total = merge.dataList.count;
  auto start = Clock::now();
  if (const MessageCode rc = BeginLibraryChange(merge.libraryDirectory, merge.lockWaitMilliseconds,
                                                callbacks.lockWaiting)) {
    Fail(merge, rc, merge.libraryDirectory);
    return merge.error;
  }
  s.lockSeconds += SecondsSince(start);
  if (callbacks.obsoleteRemovalStarts) callbacks.obsoleteRemovalStarts();
  std::uint32_t number = 0;
  const std::size_t firstReport = merge.reports.size();
  const std::size_t firstRemoval = merge.removals.size();
  if (DecideObsoleteRemoval(merge)) {
    for (const EntryNode* node = merge.dataList.first; node != nullptr; node = node->next) {
      if (callbacks.stopRequested && callbacks.stopRequested()) {
        s.stopped = true;
        break;
      }
      if (!DecideEntry(merge, *node, ++number) || merge.error != kMsgOk) break;
      if (callbacks.entryDecided) callbacks.entryDecided(merge.reports.back());
    }
  }
  CommitPending(merge);
  EndLibraryChange();
  merge.packing.reset();  // the workers are not needed again
  if (callbacks.obsoleteRemoved) {
    for (std::size_t i = firstRemoval; i < merge.removals.size(); ++i)
      if (merge.removalCommitted[i]) callbacks.obsoleteRemoved(merge.removals[i]);
  }
  // Every entry settled, in the walk's order: an added one once its volume
  // took it.
  if (callbacks.entryDone) {
    for (std::size_t i = firstReport; i < merge.reports.size(); ++i)
      if (merge.committed[i]) callbacks.entryDone(merge.reports[i]);
  }
  return merge.error;
}

}  // namespace morv
