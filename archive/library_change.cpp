#include "archive/library_change.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/rebuild_names.h"
#include "archive/volume_error.h"
#include "platform/critical_section.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "platform/program_environment.h"
#include "platform/short_string.h"
#include "text/string_ops.h"

namespace morv {
namespace {

struct StagedVolume {
  PathStr volume;
  PathStr temporary;  // empty: the volume is erased
};

struct LibraryChangeRec {
  dos::DirectoryLock lock;
  PathStr directory;
  std::vector<StagedVolume> staged;
};

LibraryChangeRec& Change() {
  static LibraryChangeRec change;
  return change;
}

MessageCode Report(MessageCode code) {
  SetVolumeError(code);
  return code;
}

// Drops the stages from `from` on: their temporary files are erased.
void DropStages(std::size_t from) {
  std::vector<StagedVolume>& staged = Change().staged;
  for (std::size_t i = from; i < staged.size(); ++i)
    if (!staged[i].temporary.empty()) dos::Erase(staged[i].temporary);
  staged.resize(std::min(from, staged.size()));
}

std::vector<StagedVolume>::iterator StageOf(std::string_view volume) {
  std::vector<StagedVolume>& staged = Change().staged;
  return std::find_if(staged.begin(), staged.end(),
                      [&](const StagedVolume& s) { return UpperCaseString(s.volume) == UpperCaseString(volume); });
}

void Stage(std::string_view volume, std::string_view temporary) {
  if (auto it = StageOf(volume); it != Change().staged.end()) {
    if (!it->temporary.empty() && it->temporary.view() != temporary) dos::Erase(it->temporary);
    Change().staged.erase(it);
  }
  Change().staged.push_back(StagedVolume{PathStr(volume), PathStr(temporary)});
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

void StageReplacement(std::string_view volume, std::string_view temporary) { Stage(volume, temporary); }
void StageErase(std::string_view volume) { Stage(volume, {}); }
bool IsStaged(std::string_view volume) { return StageOf(volume) != Change().staged.end(); }

MessageCode CommitLibraryChange(std::size_t* committed) {
  LibraryChangeRec& c = Change();
  if (committed != nullptr) *committed = 0;
  if (c.staged.empty()) return Report(kMsgOk);
  const std::size_t count = c.staged.size();
  // First every new volume reaches the disk, all of them side by side.
  std::vector<dos::File> files(count);
  std::vector<dos::Handle> handles;
  std::vector<std::size_t> flushed;  // stage index of each handle
  std::size_t failing = count;
  MessageCode code = kMsgOk;
  for (std::size_t i = 0; i < count && failing == count; ++i) {
    if (c.staged[i].temporary.empty()) continue;
    if (const std::uint16_t rc = files[i].Open(c.staged[i].temporary, dos::kReadOnly)) {
      failing = i;
      code = rc;
      break;
    }
    handles.push_back(files[i].get());
    flushed.push_back(i);
  }
  std::vector<std::uint16_t> codes;
  dos::CommitFiles(handles, codes);
  for (std::size_t k = 0; k < handles.size(); ++k) {
    if (codes[k] != dos::kOk && flushed[k] < failing) {
      failing = flushed[k];
      code = codes[k];
    }
  }
  files.clear();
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
  return Report(code);
}

void EndLibraryChange() {
  LibraryChangeRec& c = Change();
  DropStages(0);
  c.lock.Release();
  c.directory.clear();
}

}  // namespace morv
