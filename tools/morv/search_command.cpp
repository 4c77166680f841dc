// morv search: the entries of the whole library whose title, author,
// keywords or content hold a text.
#include <cstdio>

#include "library/library_search.h"
#include "platform/break_signals.h"
#include "platform/dos_files.h"
#include "tool_report.h"
#include "text/string_ops.h"
#include "tool_text.h"
#include "volume_commands.h"

namespace morv::tool {
namespace {

struct FieldName {
  // A single bit of the field mask. FieldsJson tests it with &, so a row that combined bits would
  // be named when just one of them is set.
  std::uint8_t field;
  const char* name;
};
constexpr FieldName kFieldNames[] = {
    {kSearchTitle, "title"}, {kSearchAuthor, "author"}, {kSearchKeywords, "keywords"}, {kSearchContent, "content"}};

// Names come out in table order: a mask of title and content gives ["title","content"]. Starting
// from an array keeps an empty mask as [] instead of null.
Json FieldsJson(std::uint8_t fields) {
  Json names = Json::array();
  for (const FieldName& f : kFieldNames)
    if (fields & f.field) names.push_back(f.name);
  return names;
}

// What a hit line says after the entry: the matching line of the content,
// or the field that holds the text.
std::string WhereFound(const SearchHit& hit) {
  // A hit can have several bits set, and the first match here decides what is shown: content, then
  // title, then author. Keywords is the fall-through and is not tested, so a new search field
  // needs its own line above it.
  if (hit.fields & kSearchContent) return std::to_string(hit.line.number) + ": " + ShownCp437(hit.line.text);
  if (hit.fields & kSearchTitle) return "(title)";
  if (hit.fields & kSearchAuthor) return "(author: " + ShownCp437(hit.entry.header.author) + ")";
  return "(keywords: " + ShownCp437(hit.entry.header.keywords) + ")";
}

}  // namespace

int SearchLibraryFor(const std::string& libraryDir, const std::string& text, const SearchOptions& options) {
  if (text.empty()) return UsageFault("search", "the text to look for is empty");
  const Cp437Text wanted = ToCp437(text);
  // ToCp437 leaves a '?' for each lacking character, so going on would search for a literal
  // question mark. Characters with a clear equivalent pass, and the equivalent is what is looked
  // for.
  if (!wanted.lacking.empty())
    return UsageFault(text, "holds " + wanted.lacking.front() + ", which code page 437 lacks; no entry can hold it");
  // Asked before the path is resolved, so that a missing directory is reported as such and not as
  // a path without a DOS form.
  if (const std::string why = NotALibraryDirectory(libraryDir); !why.empty()) return Fault(libraryDir, why);
  PathStr dir;
  // ResolveHostPath has already reported the fault; a second Fault here would list it twice.
  if (!ResolveHostPath(libraryDir, dir)) return kExitFault;

  SnippetLibrary library;
  if (const MessageCode rc = OpenLibrary(dir, library)) return Fault(libraryDir, rc);
  SearchQuery query;
  query.text = wanted.text;
  query.caseSensitive = options.caseSensitive;
  // No field chosen means all of them. The JSON document echoes this resolved mask, not the 0.
  query.fields = options.fields == 0 ? std::uint8_t{kSearchAllFields} : options.fields;
  LibrarySearch found;
  // The callback answers false once a break is pending.
  SearchLibrary(library, query, found, [](std::uint32_t, std::uint32_t) { return !BreakPending(); });

  const ReportOptions& report = options.report;
  auto volumeShown = [&](std::size_t v) { return InLibrary(libraryDir, library.volumes[v].path); };
  // Faults are reported before any output, because PrintDocument copies the list of faults as it
  // stands when it is called.
  for (const SearchFault& f : found.faults) {
    if (f.entry.empty()) Fault(volumeShown(f.volume), f.code);
    else Fault(EntryWhat(volumeShown(f.volume), f.entry), f.code, Utf8FromCp437(f.entry));
  }

  Json doc{{"command", "search"},
           {"library", libraryDir},
           {"text", text},
           {"caseSensitive", query.caseSensitive},
           {"fields", FieldsJson(query.fields)},
           {"hits", Json::array()}};
  std::size_t volumesWithHits = 0;
  std::size_t lastVolume = SIZE_MAX;
  for (const SearchHit& hit : found.hits) {
    // Counts changes of volume, so hits of one volume must stand together: volumes 0, 0, 2 count
    // as 2. SIZE_MAX is no real index, which makes the first hit count.
    if (hit.volume != lastVolume) ++volumesWithHits, lastVolume = hit.volume;
    const std::string volume = volumeShown(hit.volume);
    if (report.json) {
      Json h{{"volume", volume}, {"entry", EntryJson(hit.entry)}, {"matched", FieldsJson(hit.fields)}};
      const bool inContent = (hit.fields & kSearchContent) != 0;
      // Both line keys are present in every hit, null when the text was not found in the content.
      h["lineNumber"] = inContent ? Json(hit.line.number) : Json(nullptr);
      h["line"] = inContent ? Json(Utf8FromCp437(hit.line.text)) : Json(nullptr);
      doc["hits"].push_back(std::move(h));
    } else if (report.verbosity == Verbosity::kQuiet) {
      std::printf("%s %s\n", Shown(volume).c_str(), ShownCp437(hit.entry.header.fileName).c_str());
    } else {
      std::printf("%s %s \"%s\" %s\n", Shown(volume).c_str(), ShownCp437(hit.entry.header.fileName).c_str(),
                  ShownCp437(hit.entry.header.title).c_str(), WhereFound(hit).c_str());
    }
  }
  const std::string summary = Count(static_cast<unsigned>(found.hits.size()), "hit", "hits") + " in " +
                              Count(static_cast<unsigned>(volumesWithHits), "volume", "volumes") + "; " +
                              std::to_string(found.searched) + " of " +
                              Count(found.entries, "entry", "entries") + " searched in " +
                              Count(static_cast<unsigned>(library.volumes.size()), "volume", "volumes");
  if (report.json) {
    doc["summary"] = {{"hits", found.hits.size()},
                      {"volumes", volumesWithHits},
                      {"entries", found.entries},
                      {"entriesSearched", found.searched},
                      {"volumesSearched", library.volumes.size()}};
    PrintDocument(std::move(doc));
  } else if (report.Lines()) {
    std::printf("%s\n", summary.c_str());
  }
  // Finding nothing is still kExitOk; a fault gives kExitFault even when there are hits.
  return found.faults.empty() ? kExitOk : kExitFault;
}

}  // namespace morv::tool
