/*
 * Turns typed names into split, upper-cased nodes, then matches, sorts or expands them. Input
 * passes through Normalise before it is split, so later comparisons are plain byte comparisons.
 * AddPattern also fills in missing parts and replaces '*', which leaves '?' as the one wildcard
 * MatchNode handles. ExpandNameList joins each pattern again for the directory search and feeds
 * the results back through AddName.
 */
#include "archive/name_list.h"

#include <algorithm>
#include <new>

#include "archive/message_code.h"
#include "platform/dos_files.h"
#include "platform/program_environment.h"
#include "text/string_ops.h"

namespace morv {
namespace {

// Cut to 79, '/' as '\', upper case.
PathStr Normalise(std::string_view name) {
  PathStr s(name);
  ReplaceChar(s, '/', '\\');
  return PathStr(UpperCaseString(s));
}

// Splits into the three parts; the extension keeps its dot (or is empty).
void SplitRaw(std::string_view name, NameNode& parts) {
  PathStr dir, base, ext;
  SplitFileName(name, dir, base, ext);
  parts.directory = dir;
  parts.name = base;
  parts.extension = ext;
}

// '*' and every position after it up to `width` become '?'.
template <std::size_t Cap>
void ExpandStar(ShortString<Cap>& part, std::size_t width) {
  const std::size_t star = part.find('*');
  if (star == ShortString<Cap>::npos) return;
  part.resize(width);
  for (std::size_t i = star; i < width; ++i) part[i] = '?';
}

bool Append(NameList& list, const NameNode& node) {
  try {
    list.nodes.push_back(node);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

template <std::size_t Cap>
bool MatchPart(const ShortString<Cap>& pattern, std::string_view part) {
  // A missing character counts as '\0', which '?' accepts and a literal refuses: "AB?" matches
  // "AB" and "ABC", but neither "A" nor "ABCD".
  if (part.size() > pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = i < part.size() ? part[i] : '\0';
    if (pattern[i] != '?' && pattern[i] != c) return false;
  }
  return true;
}

bool MatchNode(const NameNode& parts, const NameNode& pattern) {
  // Directories are compared as whole text; a '?' in one is no wildcard.
  if (!pattern.directory.empty() && pattern.directory != parts.directory) return false;
  return MatchPart(pattern.name, parts.name) && MatchPart(pattern.extension, parts.extension);
}

}  // namespace

void SplitNameParts(std::string_view name, NameNode& parts) {
  SplitRaw(name, parts);
  if (!parts.extension.empty()) parts.extension.erase(0, 1);
}

PathStr JoinNameParts(const NameNode& parts) {
  PathStr full(parts.directory);
  full += parts.name;
  if (!parts.extension.empty()) {
    full += '.';
    full += parts.extension;
  }
  return full;
}

void InitNameList(NameList& list) { list.nodes.clear(); }

void FreeNameList(NameList& list) {
  list.nodes.clear();
  list.nodes.shrink_to_fit();
}

bool AddPattern(std::string_view name, NameList& list) {
  NameNode node;
  SplitRaw(Normalise(name), node);
  if (node.name.empty()) node.name = "????????";
  if (node.extension.empty()) {
    node.extension = "???";
  } else {
    node.extension.erase(0, 1);  // the dot; a lone "." leaves no extension
  }
  // Runs after the dot is gone, so that width 3 covers the extension's characters alone.
  ExpandStar(node.name, 8);
  ExpandStar(node.extension, 3);
  return Append(list, node);
}

bool AddName(std::string_view name, NameList& list) {
  NameNode node;
  SplitNameParts(Normalise(name), node);
  return Append(list, node);
}

bool MatchNameList(std::string_view name, const NameList& list) {
  if (list.nodes.empty()) return true;
  NameNode parts;
  SplitNameParts(Normalise(name), parts);
  return std::any_of(list.nodes.begin(), list.nodes.end(),
                     [&](const NameNode& pattern) { return MatchNode(parts, pattern); });
}

void SortNameList(NameList& list) {
  std::sort(list.nodes.begin(), list.nodes.end(), [](const NameNode& a, const NameNode& b) {
    if (a.directory != b.directory) return a.directory < b.directory;
    if (a.name != b.name) return a.name < b.name;
    return a.extension < b.extension;
  });
}

// `patterns` and `files` must be different lists, since appending may move the nodes being
// iterated. A file found by two patterns is added twice.
MessageCode ExpandNameList(const NameList& patterns, NameList& files) {
  // One session for the whole expansion: each directory is read once, however
  // many patterns search it, and the search runs on the pattern's directory
  // directly, so the current directory of no drive is touched.
  dos::SearchSession searches;
  std::vector<dos::SearchRec> found;
  for (const NameNode& pattern : patterns.nodes) {
    PathStr search(pattern.directory);
    search += pattern.name;
    // The dot goes in even before an empty extension, unlike in JoinNameParts.
    search += '.';
    search += pattern.extension;
    const std::uint16_t rc = searches.Find(search, dos::kAttrReadOnly | dos::kAttrArchive, found);
    // A search that succeeds with no records counts as not found too. Names added by earlier
    // patterns stay in `files`.
    if (rc == dos::kFileNotFound || (rc == dos::kOk && found.empty())) return dos::kFileNotFound;
    if (rc != dos::kOk) return rc;
    for (const dos::SearchRec& rec : found) {
      // The pattern's directory is put in front again, so the stored node leads back to the file.
      PathStr name(pattern.directory);
      name += rec.name;
      if (!AddName(name, files)) {
        // This also drops names that were in `files` before the call.
        FreeNameList(files);
        return dos::kNotEnoughMemory;
      }
    }
  }
  return kMsgOk;
}

}  // namespace morv
