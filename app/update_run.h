// The update run: the program's main line. It copies the release out of the
// program file into the data file, loads its directory, proposes the
// library directory and lets the user confirm or edit it, then runs the
// snippet merge (merge/snippet_merge.h) on the screen: the obsolete removal
// and the walk over the data file's entries, adding every snippet its
// volume does not hold yet, with counter, time and gauge, Esc stopping it
// between entries. Then it deletes the data file and shows the release
// notes.
//
// The run stands on the settings; its screens and flow are driven headless
// through the screen kit's scripted keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "merge/snippet_merge.h"
#include "platform/short_string.h"
#include "text/string_ops.h"

namespace morv {

// The run's state, one record for the whole run.
struct UpdateRunRec {
  PathStr ownPath;
  std::int32_t ownSize = 0;
  std::int32_t imageSize = 0;
  PathStr dataFileName;
  PathStr libraryDirectory;
  std::uint32_t counter = 0;  // entries the walk has decided
  EventTimer stopwatch;
  std::int16_t gaugePercent = 0;
  std::uint8_t exitKey = 0;
  bool waitedForLock = false;  // another writer held the library for a while
  MergeSummary merged;         // what the merge did, once it has run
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
Str255 ProgressText(std::uint32_t counter, std::string_view volumeName, std::string_view title);

// A library path typed as a host path (beginning with "/") in its DOS form
// through the drive map; any other text, or a host path on no mapped drive,
// unchanged.
PathStr LibraryPathAsDos(std::string_view typed);

// The counts of a merge in one line: "241 added, 41 present, 0 not
// usable, 0 obsolete removed, 5 new volumes".
Str255 SummaryText(const MergeSummary& summary);

// The data file stays at the end of the run when its name holds
// "GREPMORV" (in upper case): the fallback file is never deleted.
bool DataFileIsKept(std::string_view dataFileName);

// The " Update MORV " prompt: InputLine over the directory with the prompt
// " MORV Files Path : ", typed letters upper-cased, no history list.
std::uint8_t AskLibraryDirectory(PathStr& directory);

// The notice shown while another program holds the library's lock.
constexpr std::string_view kLibraryInUseText = " MORV files in use by another program .. waiting ( Esc stops ) ";

// The whole run, from the screen of B1h cells to the release notes; returns
// the exit code of a run that ends normally (0). Fatal errors end the
// program through the fatal message and do not return. Needs the settings
// start-up step to have run.
int RunUpdate();

}  // namespace morv
