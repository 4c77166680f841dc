/*
 * Finds scratch directories by wildcard, checks each exact name and then every name inside, and
 * only when all fit erases the files and removes the directory.
 */
#include "app/scratch_cleanup.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "ui/file_names.h"

namespace morv {
namespace {

// "MORV$" three digits ".TMP", as the merge names its scratch directory.
bool IsScratchName(std::string_view name) {
  if (name.size() != 12 || !name.starts_with("MORV$") || !name.ends_with(".TMP")) return false;
  for (std::size_t i = 5; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// A snippet file as the merge names it: digits, then ".PAS".
bool IsSnippetName(std::string_view name) {
  if (name.size() < 8 || !name.ends_with(".PAS")) return false;
  // Stops before the extension: 0038.PAS has 8 characters, so i runs from 0 to 3.
  for (std::size_t i = 0; i + 4 < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The list is complete before the caller erases anything, so no search walks a directory that is
// changing.
std::vector<std::string> Names(std::string_view pattern, std::uint16_t mask) {
  std::vector<std::string> names;
  dos::SearchRec rec;
  for (std::uint16_t rc = dos::FindFirst(pattern, mask, rec); rc == dos::kOk; rc = dos::FindNext(rec))
    if (rec.name.view() != "." && rec.name.view() != "..") names.push_back(rec.name.str());
  return names;
}

}  // namespace

int RemoveLeftScratchDirectories(std::string_view libraryDirectory) {
  const std::string library = AddBackslash(libraryDirectory).str();
  int removed = 0;
  for (const std::string& dir : Names(library + "MORV$???.TMP", dos::kAttrDirectory)) {
    if (!IsScratchName(dir)) continue;
    const std::string path = library + dir;
    std::uint16_t attributes = 0;
    if (dos::GetAttributes(path, attributes) != dos::kOk || (attributes & dos::kAttrDirectory) == 0) continue;
    const std::vector<std::string> inside = Names(path + "\\*.*", dos::kAttrAny);
    // An empty directory leaves this true and is removed as well.
    bool ours = true;
    for (const std::string& name : inside) ours = ours && IsSnippetName(name);
    if (!ours) continue;
    for (const std::string& name : inside) dos::Erase(path + "\\" + name);
    // A file that could not be erased makes this fail, and the directory is then not counted.
    if (dos::RemoveDirectory(path) == dos::kOk) ++removed;
  }
  return removed;
}

}  // namespace morv
