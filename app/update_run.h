// The update run: the program's main line. It copies the release out of the
// program file into the data file, loads its directory, proposes the
// library directory and lets the user confirm or edit it, removes the
// obsolete snippets, walks the data file's entries adding every snippet its
// volume does not hold yet, deletes the data file and shows the release
// notes.
//
// The run stands on the settings (which own the data list) and reaches the
// merge, the prompt and the viewer through UpdateRunParts, so that its
// screens and its flow can be driven headless with parts of a test's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "archive/entry_list.h"
#include "platform/short_string.h"
#include "text/string_ops.h"

namespace morv {

struct UpdateRunParts {
  // The " Update MORV " prompt over directory (edited in place); the key
  // that ended it.
  std::function<std::uint8_t(PathStr& directory)> askDirectory;
  // The merge. removeObsolete runs once before the walk. present gets the
  // upper-cased target path. addSnippet moves the node's snippet from the
  // data file into the volume at target (the path as joined).
  std::function<void(std::string_view libraryDirectory)> removeObsolete;
  std::function<bool(const EntryNode& node, std::string_view target)> present;
  std::function<void(const EntryNode& node, std::string_view dataFile, std::string_view target)> addSnippet;
  // At the end of the run, after the walk or Esc and before the data file
  // is deleted: every change of the merge reaches the disk.
  std::function<void()> finishMerge;
  // The text viewer for NEWFOR.311; empty: the run ends without it.
  std::function<void(std::string_view file)> viewReleaseNotes;
};

// The run's state, one record for the whole run.
struct UpdateRunRec {
  PathStr ownPath;
  std::int32_t ownSize = 0;
  std::int32_t imageSize = 0;
  PathStr dataFileName;
  PathStr libraryDirectory;
  const EntryNode* current = nullptr;
  std::uint16_t counter = 0;
  EventTimer stopwatch;
  std::int16_t gaugePercent = 0;
  std::uint8_t exitKey = 0;
  bool stoppedByEsc = false;
};

extern UpdateRunRec UpdateRun;

// The library-directory search as the user sees it: the message box shows
// the directory being searched about once a second, and Esc (looked for
// every 50 ms) ends the search.
class LibrarySearchWatch {
 public:
  static constexpr std::int64_t kShowEveryMs = 1000;
  using Clock = std::int64_t (*)();  // milliseconds
  explicit LibrarySearchWatch(Clock clock = nullptr);  // nullptr: the monotonic clock
  bool operator()(std::string_view directory);
  int shown = 0;  // how often a directory was shown

 private:
  Clock clock_;
  std::int64_t lastShown_;
  std::int64_t lastPoll_;
};

// The ten lines of the introduction, with "~" highlight markup.
extern const std::string_view kIntroText[10];

// The walk's progress line for one entry: the counter in 4 columns (a
// longer one cut to its first 4 digits), then volume name and title in 58.
Str255 ProgressText(std::uint16_t counter, std::string_view volumeName, std::string_view title);

// A library path typed as a host path (beginning with "/") in its DOS form
// through the drive map; any other text, or a host path on no mapped drive,
// unchanged.
PathStr LibraryPathAsDos(std::string_view typed);

// The data file stays at the end of the run when its name holds
// "GREPMORV" (in upper case): the fallback file is never deleted.
bool DataFileIsKept(std::string_view dataFileName);

// The whole run, from the screen of B1h cells to the release notes; returns
// the exit code of a run that ends normally (0). Fatal errors end the
// program through the fatal message and do not return. Needs the settings
// start-up step to have run.
int RunUpdate(const UpdateRunParts& parts);

}  // namespace morv
