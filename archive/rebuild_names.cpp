/*
 * Derives hidden sibling names from paths, and cleans a directory of files that carry one of the
 * two suffixes. EraseLeftovers and RecoverLibraryDirectory both collect the matching names through
 * NamesMatching before they touch a file, so no search is under way while its directory changes. A
 * failed erase or rename does not stop their loops; the first failure's code is what the caller
 * gets.
 */
#include "archive/rebuild_names.h"

#include <string>
#include <vector>

#include "platform/critical_section.h"
#include "platform/dos_files.h"
#include "text/file_names.h"
#include "text/string_ops.h"

namespace morv {
namespace {

constexpr std::string_view kTemporarySuffix = ".)2(";
constexpr std::string_view kOldBackupSuffix = ".)1(";

// Only the name's tail is upper-cased, so the suffix must hold no lower-case letters. The size
// test comes first because the subtraction would wrap for a shorter name.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && UpperCaseString(name.substr(name.size() - suffix.size())) == suffix;
}

// The names in the directory that match the pattern (files only); the code
// of a search that failed for another reason than finding nothing.
MessageCode NamesMatching(std::string_view directory, std::string_view pattern, std::vector<PathStr>& names) {
  dos::SearchRec rec;
  // Without kAttrHidden the search would pass over hidden files, and with them the temporaries
  // that begin with a dot.
  std::uint16_t rc = dos::FindFirst(PathStr(AddBackslash(directory)) + pattern, dos::kAttrHidden, rec);
  while (rc == dos::kOk) {
    names.push_back(rec.name);
    rc = dos::FindNext(rec);
  }
  return rc == dos::kNoMoreFiles || rc == dos::kFileNotFound ? kMsgOk : rc;
}

}  // namespace

PathStr HiddenNameOf(std::string_view path, std::string_view suffix) {
  const std::size_t cut = path.find_last_of(":\\");
  // A drive without a directory is cut after its colon: C:CRC.MRV with ".)2(" gives
  // C:.CRC.MRV.)2(.
  const std::size_t bare = cut == std::string_view::npos ? 0 : cut + 1;
  return PathStr(path.substr(0, bare)) + "." + path.substr(bare) + suffix;
}

MessageCode EraseLeftovers(std::string_view directory, std::string_view suffix, Leftovers which) {
  std::vector<PathStr> names;
  if (const MessageCode rc = NamesMatching(directory, "*" + std::string(suffix), names)) return rc;
  const PathStr dir = AddBackslash(directory);
  MessageCode first = kMsgOk;
  for (const PathStr& name : names) {
    if (which == Leftovers::kHiddenOnly && (name.empty() || name[0] != '.')) continue;
    const std::uint16_t rc = dos::Erase(dir + name.view());
    if (rc != dos::kOk && rc != dos::kFileNotFound && first == kMsgOk) first = rc;
  }
  return first;
}

PathStr TemporaryNameOf(std::string_view volumeName) { return HiddenNameOf(volumeName, kTemporarySuffix); }

bool IsRebuildName(std::string_view bareName) {
  return EndsWithNoCase(bareName, kTemporarySuffix) || EndsWithNoCase(bareName, kOldBackupSuffix);
}

MessageCode RecoverLibraryDirectory(std::string_view directory) {
  const PathStr dir = AddBackslash(directory);
  // Putting a volume back is not cut in the middle by a break.
  const CriticalSection critical;
  std::vector<PathStr> backups;
  // Comes before the erasing, so a failure here leaves the directory as it was.
  if (const MessageCode rc = NamesMatching(directory, "*.)1(", backups)) return rc;
  // kAny, because the older form CRC.)2( has no leading dot and kHiddenOnly would skip it.
  MessageCode first = EraseLeftovers(directory, kTemporarySuffix, Leftovers::kAny);
  for (const PathStr& name : backups) {
    // B.)1( with B without a dot: the older build's backup of B.MRV.
    const std::string_view base = name.view().substr(0, name.size() - kOldBackupSuffix.size());
    // CRC.)1( leaves CRC and passes; .CRC.MRV.)1( leaves .CRC.MRV, which its dots rule out.
    if (base.empty() || base.find('.') != std::string_view::npos) continue;
    const PathStr volume = dir + base + ".MRV";
    if (FileExists(volume)) continue;
    const std::uint16_t rc = dos::Rename(dir + name.view(), volume);
    if (rc != dos::kOk && first == kMsgOk) first = rc;
  }
  return first;
}

}  // namespace morv
