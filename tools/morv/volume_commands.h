// The commands of the volume tool. Each takes host paths, reports on
// standard output (faults on standard error, "morv: " first) and returns the
// tool's exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morv::tool {

// Tells on standard error, once (told), that the library is in use by
// another program and how long the command waits for it; true: go on
// waiting.
bool WaitingNotice(std::string_view what, bool& told);
// The fault line for a code of the volume operations: "morv: what: text";
// the tool's exit code for it.
int Fault(std::string_view what, std::uint16_t code);

int ListVolume(const std::string& volume, bool json);
int ExtractEntries(const std::string& volume, const std::vector<std::string>& patterns, const std::string& dir);

struct AddOptions {
  std::string title, author, keywords;
  std::string volumeName;   // empty: the volume's own file name
  std::string volumeTitle;  // empty: kept, or for a new volume the library's title
};
int AddFilesToVolume(const std::string& volume, const std::vector<std::string>& files, const AddOptions& options);
int DeleteFromVolume(const std::string& volume, const std::vector<std::string>& patterns);
int TestVolumes(const std::vector<std::string>& volumes);
// updater empty: the morvupd program beside this one.
int PackVolume(const std::string& volume, const std::string& output, const std::string& updater);

// The snippet merge of an update run: the obsolete removal, then every entry
// of the data file added to its volume in the library or skipped; one line
// per entry and a summary, or one JSON document. The volume-error report's
// text on standard error and exit 1 when a step fails. `timing` adds where
// the time went, on standard error.
int ApplyRelease(const std::string& dataFile, const std::string& libraryDir, bool json, bool timing);

}  // namespace morv::tool
