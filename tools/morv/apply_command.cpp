// morv apply: the whole snippet merge of an update run, without the screen.
#include <chrono>
#include <cstdio>
#include <iostream>

#include "archive/message_table.h"
#include "archive/volume_access.h"
#include "files/paths.h"
#include "merge/snippet_merge.h"
#include "platform/break_signals.h"
#include "platform/dos_files.h"
#include "platform/program_environment.h"
#include "text/file_names.h"
#include "text/string_ops.h"
#include "tool_report.h"
#include "tool_text.h"
#include "volume_commands.h"

namespace morv::tool {
namespace {

std::string U(std::string_view cp437) { return ShownCp437(cp437); }

// These words are the "outcome" values of the JSON report, so a script may depend on their
// spelling. The empty string is reached only by a value outside the enumeration.
const char* OutcomeWord(MergeOutcome o) {
  switch (o) {
    case MergeOutcome::kAdded: return "added";
    case MergeOutcome::kPresent: return "present";
    case MergeOutcome::kNotAVolume: return "not-a-volume";
  }
  return "";
}

// The number is right-aligned in four places so that the lines stay in columns: entry 12 of 340
// begins "  12/340 ". The title comes last whatever the outcome was.
std::string EntryLine(const MergeEntryReport& r, const std::string& libraryDir) {
  char number[16];
  std::snprintf(number, sizeof number, "%4u/%u ", r.number, r.total);
  const std::string volume = Shown(InLibrary(libraryDir, r.target));
  std::string line = number;
  switch (r.outcome) {
    case MergeOutcome::kAdded:
      line += "added to " + volume + (r.volumeCreated ? " (new volume)" : "") + " as " + U(r.storedName);
      break;
    case MergeOutcome::kPresent: line += "already present in " + volume; break;
    case MergeOutcome::kNotAVolume: line += "skipped: " + volume + " is not a MORV volume"; break;
  }
  return line + ": " + U(r.entry.title);
}

std::string SummaryLine(const MergeSummary& s) {
  return Count(s.total, "entry", "entries") + ": " + std::to_string(s.added) + " added, " +
         std::to_string(s.present) + " already present, " + std::to_string(s.notAVolume) +
         " skipped (target not a volume); " + Count(s.volumesCreated, "volume", "volumes") + " created; " +
         Count(s.obsoleteRemoved, "obsolete snippet", "obsolete snippets") + " removed";
}

// Written to standard error, which keeps the report or the JSON document on standard output free
// of it.
void PrintTiming(const MergeSummary& s, double total) {
  std::fprintf(stderr,
               "time: total %.3f s, lock and recovery %.3f s, presence tests %.3f s, extraction %.3f s, "
               "waiting for packing %.3f s, rebuilds %.3f s, commit (flushes + renames + directory) %.3f s; "
               "%u volumes rebuilt\n",
               total, s.lockSeconds, s.presenceSeconds, s.extractSeconds, s.packWaitSeconds, s.rebuildSeconds,
               s.commitSeconds, s.volumesRebuilt);
}

}  // namespace

// Checks both paths, loads the entry list, runs the merge and turns merge.error and the summary
// into an exit code. The callbacks report each step while the merge runs; the checks before it
// return early, without a summary or timing.
int ApplyRelease(const std::string& dataFile, const std::string& libraryDir, const ReportOptions& report,
                 bool timing) {
  PathStr data, library;
  if (!ResolveHostPath(dataFile, data) || !ResolveHostPath(libraryDir, library)) return kExitFault;
  // An empty reason means the directory can be used. Only a missing directory carries the
  // path-not-found code; other reasons go out with code 0.
  if (const std::string why = NotALibraryDirectory(libraryDir); !why.empty())
    return Fault(libraryDir, why,
                 dos::KindOfHostPath(libraryDir) == dos::HostKind::kMissing ? MessageCode{dos::kPathNotFound} : 0);
  switch (dos::KindOfHostPath(dataFile)) {
    case dos::HostKind::kMissing: return Fault(dataFile, dos::kFileNotFound);
    case dos::HostKind::kFile: break;
    case dos::HostKind::kDirectory: return Fault(dataFile, "is a directory; the data file is a release volume");
    default: return Fault(dataFile, "not a regular file; the data file is a release volume");
  }
  const auto start = std::chrono::steady_clock::now();
  SnippetMerge merge;
  merge.libraryDirectory = TrimBackslash(library);
  Json out{{"command", "apply"}, {"dataFile", dataFile}, {"library", libraryDir}};
  // Both lists are created now, so a run that removes or adds nothing still reports them as empty
  // arrays instead of leaving the keys out.
  out["obsoleteRemoved"] = Json::array();
  out["entries"] = Json::array();

  MergeCallbacks callbacks;
  callbacks.lockWaiting = LockWaiter(libraryDir);
  // A signal stops the walk, and the merge takes back every volume it
  // staged: the library stays as it was (a signal during the commit waits
  // for it, and the change then goes in whole).
  callbacks.stopRequested = [] { return BreakPending(); };
  // This callback and entryDone hold references to out, report and libraryDir, so they may be
  // called only while this function runs, as RunMerge does below.
  callbacks.obsoleteRemoved = [&](const ObsoleteRemovalReport& r) {
    const std::string volume = InLibrary(libraryDir, r.volume);
    if (report.json) {
      out["obsoleteRemoved"].push_back({{"volume", volume},
                                        {"fileName", Utf8FromCp437(r.fileName)},
                                        {"crc32", Hex32(r.crc32)},
                                        {"volumeDeleted", r.volumeDeleted}});
    } else if (report.Lines()) {
      std::cout << "obsolete " << U(r.fileName) << " (crc32 " << Hex32(r.crc32) << ") removed from "
                << Shown(volume) << (r.volumeDeleted ? ", the volume is now empty and deleted" : "") << "\n";
    }
  };
  callbacks.entryDone = [&](const MergeEntryReport& r) {
    if (report.json) {
      Json e{{"number", r.number},
             {"outcome", OutcomeWord(r.outcome)},
             {"volume", InLibrary(libraryDir, r.target)},
             {"entry", EntryJson(r.entry)}};
      // Only an added entry has these two fields; a reader of the JSON must look at the outcome
      // before expecting them.
      if (r.outcome == MergeOutcome::kAdded) {
        e["fileName"] = Utf8FromCp437(r.storedName);
        e["volumeCreated"] = r.volumeCreated;
      }
      out["entries"].push_back(std::move(e));
    } else if (report.Lines() || (r.outcome == MergeOutcome::kNotAVolume && !report.json)) {
      // An entry whose target is not a volume is printed even when report.Lines() is false,
      // because it also changes the exit code.
      std::cout << EntryLine(r, libraryDir) << "\n";
    }
  };

  LoadDataList(merge, data);
  // LoadDataList and RunMerge report through the same merge.error, so the merge starts only when
  // the list was loaded without a fault.
  if (merge.error == kMsgOk) RunMerge(merge, callbacks);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const MergeSummary& s = merge.summary;
  int result = kExitOk;
  if (merge.error == kMsgCancelled) {
    result = Fault(libraryDir, "apply stopped by a signal; the library is as it was, and apply run again makes the merge",
                   merge.error);
  } else if (merge.error != kMsgOk) {
    // The file the failing step worked on, as the user would name it.
    const PathStr where = UpperCaseString(merge.errorVolume);
    const PathStr libraryPrefix = UpperCaseString(AddBackslash(merge.libraryDirectory));
    std::string what, text = Reason(merge.error);
    if (where.empty() || where.find('\\') == std::string_view::npos) {
      // A name without a backslash is no full path but what an entry of the data file gave, so the
      // data file is named as the place of the fault.
      what = dataFile;
      text = "an entry names the volume \"" + U(merge.errorVolume) + "\", which cannot be used (" + text + ")";
    } else if (where.view() == UpperCaseString(ExpandPath(data)).view() || where.view() == UpperCaseString(data).view()) {
      what = dataFile;
    } else if (where.view().rfind(libraryPrefix.view(), 0) == 0) {
      // rfind from position 0 is a starts-with test: the failing file lies below the library
      // directory and is shown under the path the user gave.
      what = InLibrary(libraryDir, merge.errorVolume);
    } else if (where.view() == UpperCaseString(merge.libraryDirectory).view()) {
      what = libraryDir;
    } else {
      std::string host;
      // A file outside both the data file and the library is turned back into a host path, or
      // shown by its DOS name when that cannot be done.
      what = dos::DosToHost(merge.errorVolume, host) == dos::kOk ? host : U(merge.errorVolume);
    }
    result = Fault(what, text + "; apply stopped there, every volume is whole", merge.error);
  } else if (s.notAVolume > 0) {
    // Skipped entries decide the exit code only when the merge itself had no error; a fault or a
    // signal goes before them.
    result = kExitSkipped;
  }
  if (report.json) {
    out["summary"] = {{"total", s.total},
                      {"added", s.added},
                      {"present", s.present},
                      {"notAVolume", s.notAVolume},
                      {"volumesCreated", s.volumesCreated},
                      {"obsoleteRemoved", s.obsoleteRemoved}};
    // The document is printed after a failed merge too, with the entries reported up to then. out
    // is moved from here and must not be used afterwards.
    PrintDocument(std::move(out));
  } else if (merge.error == kMsgOk && report.verbosity != Verbosity::kQuiet) {
    // The summary line stands for a completed merge, so it is left out after any error as well as
    // in quiet mode.
    std::cout << SummaryLine(s) << "\n";
  }
  if (result == kExitSkipped && !report.json)
    std::cerr << "morv: " << Shown(dataFile) << ": " << Count(s.notAVolume, "entry was", "entries were")
              << " skipped: their target is not a MORV volume (exit code 3)\n";
  if (timing) PrintTiming(s, seconds);
  return result;
}

}  // namespace morv::tool
