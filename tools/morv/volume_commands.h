// The commands of the volume tool. Each takes host paths, reports on
// standard output (faults on standard error, "morv: " first) and returns the
// tool's exit code.
#pragma once

#include <string>
#include <vector>

namespace morv::tool {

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

}  // namespace morv::tool
