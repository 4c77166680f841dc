#include "archive/library_change.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "archive/rebuild_names.h"
#include "archive/volume_error.h"
#include "platform/critical_section.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "platform/flush_queue.h"
#include "platform/program_environment.h"
#include "platform/short_string.h"
#include "text/string_ops.h"

namespace morv {
namespace {

struct StagedVolume {
  PathStr volume;
  PathStr temporary;      // empty: the volume is erased
  std::size_t flush = 0;  // its flush's index in the queue
  // The old volume, kept open until its name has gone to the new one (or
  // it is erased): its space is freed when this last handle closes, on a
  // worker, not inside the rename.
  dos::Handle old = dos::kNoHandle;
};

struct LibraryChangeRec {
  dos::DirectoryLock lock;
  PathStr directory;
  std::vector<StagedVolume> staged;
  // The staged volumes' data on its way to the disk while the change goes on.
  dos::FlushQueue flushes;
};

LibraryChangeRec& Change() {
  static LibraryChangeRec change;
  return change;
}

MessageCode Report(MessageCode code) {
  SetVolumeError(code);
  return code;
}

// Drops the stages from `from` on: their temporary files are erased. No
// flush is in flight any more.
void DropStages(std::size_t from) {
  std::vector<StagedVolume>& staged = Change().staged;
  for (std::size_t i = from; i < staged.size(); ++i) {
    if (!staged[i].temporary.empty()) dos::Erase(staged[i].temporary);
    if (staged[i].old != dos::kNoHandle) dos::Close(staged[i].old);
  }
  staged.resize(std::min(from, staged.size()));
}

std::vector<StagedVolume>::iterator StageOf(std::string_view volume) {
  std::vector<StagedVolume>& staged = Change().staged;
  return std::find_if(staged.begin(), staged.end(),
                      [&](const StagedVolume& s) { return UpperCaseString(s.volume) == UpperCaseString(volume); });
}

void Stage(std::string_view volume, std::string_view temporary, dos::Handle handle, dos::Handle old) {
  LibraryChangeRec& c = Change();
  if (auto it = StageOf(volume); it != c.staged.end()) {
    // Its earlier temporary file goes (a flush still running on it keeps
    // its handle until it ends).
    if (!it->temporary.empty() && it->temporary.view() != temporary) dos::Erase(it->temporary);
    if (it->old != dos::kNoHandle) dos::Close(it->old);
    c.staged.erase(it);
  }
  StagedVolume s{PathStr(volume), PathStr(temporary), 0, old};
  if (handle != dos::kNoHandle) s.flush = c.flushes.Add(handle);
  c.staged.push_back(s);
}

}  // namespace

int LockWaitMilliseconds() {
  constexpr int kDefault = 60000;
  const Str255 value = GetEnvVar("MORV_LOCK_WAIT");
  if (value.empty() || value.size() > 6) return kDefault;
  int seconds = 0;
  for (const char c : value.view()) {
    if (c < '0' || c > '9') return kDefault;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds * 1000;
}

MessageCode BeginLibraryChange(std::string_view directory, int waitMilliseconds,
                               const dos::DirectoryLock::Waiting& waiting) {
  EndLibraryChange();
  LibraryChangeRec& c = Change();
  if (const std::uint16_t rc = c.lock.Acquire(directory, waitMilliseconds, waiting)) return Report(rc);
  c.directory = directory;
  if (const MessageCode rc = RecoverLibraryDirectory(directory)) {
    c.lock.Release();
    return Report(rc);
  }
  return Report(kMsgOk);
}

bool ChangeCovers(std::string_view volume) { return Change().lock.Covers(volume); }

void StageReplacement(std::string_view volume, std::string_view temporary, dos::Handle handle, dos::Handle old) {
  Stage(volume, temporary, handle, old);
}
void StageErase(std::string_view volume, dos::Handle old) { Stage(volume, {}, dos::kNoHandle, old); }
bool IsStaged(std::string_view volume) { return StageOf(volume) != Change().staged.end(); }

MessageCode CommitLibraryChange(std::size_t* committed) {
  LibraryChangeRec& c = Change();
  if (committed != nullptr) *committed = 0;
  if (c.staged.empty()) return Report(kMsgOk);
  const std::size_t count = c.staged.size();
  // First every new volume is on the disk: most of them went on their way
  // as they were staged.
  std::vector<std::uint16_t> codes;
  c.flushes.Wait(codes);
  std::size_t failing = count;
  MessageCode code = kMsgOk;
  for (std::size_t i = 0; i < count; ++i) {
    const StagedVolume& s = c.staged[i];
    if (!s.temporary.empty() && s.flush < codes.size() && codes[s.flush] != dos::kOk) {
      failing = i;
      code = codes[s.flush];
      break;
    }
  }
  // Then each takes its volume's name in one step. A break waits until the
  // last of them has.
  std::size_t done = 0;
  {
    const CriticalSection critical;
    for (; done < failing; ++done) {
      const StagedVolume& s = c.staged[done];
      std::uint16_t rc = s.temporary.empty() ? dos::Erase(s.volume)
                                             : dos::Replace(s.temporary, s.volume, dos::DirectoryFlush::kFlushLater);
      // A volume to erase that is gone already is as the change wants it.
      if (rc == dos::kFileNotFound && s.temporary.empty()) rc = dos::kOk;
      if (rc != dos::kOk) {
        code = rc;
        break;
      }
      if (s.old != dos::kNoHandle) c.flushes.AddClose(std::exchange(c.staged[done].old, dos::kNoHandle));
    }
    DropStages(done);
    c.staged.clear();
    if (committed != nullptr) *committed = done;
    // The renames and erases reach the disk together.
    if (done > 0) {
      const std::uint16_t rc = dos::FlushDirectory(c.directory);
      if (rc != dos::kOk && code == kMsgOk) code = rc;
    }
  }
  // The replaced volumes' space is freed as their last handles close.
  c.flushes.Wait(codes);
  return Report(code);
}

void DropStagedChanges() {
  std::vector<std::uint16_t> codes;
  Change().flushes.Wait(codes);
  DropStages(0);
}

void EndLibraryChange() {
  LibraryChangeRec& c = Change();
  DropStagedChanges();
  c.lock.Release();
  c.directory.clear();
}

}  // namespace morv
