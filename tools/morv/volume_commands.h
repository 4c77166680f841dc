// The commands of the volume tool. Each takes host paths, reports on
// standard output (faults on standard error, "morv: " first; one JSON
// document instead with --json) and returns the tool's exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool_report.h"

namespace morv::tool {

struct ListOptions {
  ReportOptions report;
  bool wide = false;  // every field whole, whatever the width of the lines
};
int ListVolumes(const std::vector<std::string>& volumes, const ListOptions& options);

// What extract does with a file that exists under an entry's name.
enum class ExistingFile : std::uint8_t { kRefuse, kOverwrite, kKeep };
struct ExtractOptions {
  ReportOptions report;
  std::string directory;  // empty: the current directory
  ExistingFile existing = ExistingFile::kRefuse;
  bool toStdout = false;  // the contents one after the other on standard output, no file written
};
int ExtractEntries(const std::string& volume, const std::vector<std::string>& patterns,
                   const ExtractOptions& options);

struct AddOptions {
  ReportOptions report;
  std::string title, author, keywords;
  std::string volumeName;   // empty: the volume's own file name
  std::string volumeTitle;  // empty: kept, or for a new volume the library's title
};
int AddFilesToVolume(const std::string& volume, const std::vector<std::string>& files, const AddOptions& options);
int DeleteFromVolume(const std::string& volume, const std::vector<std::string>& patterns,
                     const ReportOptions& report = {});
int TestVolumes(const std::vector<std::string>& volumes, const ReportOptions& report = {});
// updater empty: the morvupd program beside this one.
int PackVolume(const std::string& volume, const std::string& output, const std::string& updater,
               const ReportOptions& report);

// The snippet merge of an update run: the obsolete removal, then every entry
// of the data file added to its volume in the library or skipped; one line
// per entry and a summary, or one JSON document. A failing step is one fault
// line and exit 1; entries skipped because their target is no volume give
// exit 3 (kExitSkipped). `timing` adds where the time went, on standard
// error.
int ApplyRelease(const std::string& dataFile, const std::string& libraryDir, const ReportOptions& report,
                 bool timing);

// morv search: every entry of the library in LIBDIR whose title, author,
// keywords or content hold the text (letter case ignored unless asked),
// one line per hit and a summary, or one JSON document. Entries and
// volumes that cannot be read whole are faults (exit 1); the rest is
// searched. No hit is no fault.
struct SearchOptions {
  ReportOptions report;
  std::uint8_t fields = 0;  // SearchField bits; 0: every field
  bool caseSensitive = false;
};
int SearchLibraryFor(const std::string& libraryDir, const std::string& text, const SearchOptions& options);

}  // namespace morv::tool
