// morv apply: the whole snippet merge of an update run, without the screen.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "merge/snippet_merge.h"
#include "archive/volume_access.h"
#include "files/paths.h"
#include "platform/break_signals.h"
#include "text/file_names.h"
#include "archive/message_table.h"
#include "tool_text.h"
#include "text/string_ops.h"
#include "volume_commands.h"

namespace morv::tool {
namespace {

std::string U(std::string_view cp437) { return Utf8FromCp437(cp437); }

std::string Hex32(std::uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

const char* OutcomeWord(MergeOutcome o) {
  switch (o) {
    case MergeOutcome::kAdded: return "added";
    case MergeOutcome::kPresent: return "present";
    case MergeOutcome::kNotAVolume: return "not-a-volume";
  }
  return "";
}

std::string EntryLine(const MergeEntryReport& r) {
  char number[16];
  std::snprintf(number, sizeof number, "%4u/%u ", r.number, r.total);
  const std::string volume = U(JustFileName(r.target));
  std::string line = number;
  switch (r.outcome) {
    case MergeOutcome::kAdded:
      line += "added to " + volume + (r.volumeCreated ? " (new volume)" : "") + " as " + U(r.storedName);
      break;
    case MergeOutcome::kPresent: line += "already present in " + volume; break;
    case MergeOutcome::kNotAVolume: line += "skipped: " + volume + " is not a volume"; break;
  }
  return line + ": " + U(r.entry.title);
}

std::string SummaryLine(const MergeSummary& s) {
  return Count(s.total, "entry", "entries") + ": " + std::to_string(s.added) + " added, " +
         std::to_string(s.present) + " already present, " + std::to_string(s.notAVolume) +
         " skipped (target not a volume); " + Count(s.volumesCreated, "volume", "volumes") + " created; " +
         Count(s.obsoleteRemoved, "obsolete snippet", "obsolete snippets") + " removed";
}

void PrintTiming(const MergeSummary& s, double total) {
  std::fprintf(stderr,
               "time: total %.3f s, lock and recovery %.3f s, presence tests %.3f s, extraction %.3f s, "
               "waiting for packing %.3f s, rebuilds %.3f s, commit (flushes, renames, directory) %.3f s; "
               "%u volumes rebuilt\n",
               total, s.lockSeconds, s.presenceSeconds, s.extractSeconds, s.packWaitSeconds, s.rebuildSeconds,
               s.commitSeconds, s.volumesRebuilt);
}

}  // namespace


int ApplyRelease(const std::string& dataFile, const std::string& libraryDir, bool json, bool timing) {
  PathStr data, library;
  if (!DosPathOf(dataFile, data)) {
    std::cerr << "morv: " << dataFile << ": not on a mapped drive, or longer than 79 characters as a DOS path\n";
    return kExitFault;
  }
  if (!DosPathOf(libraryDir, library)) {
    std::cerr << "morv: " << libraryDir << ": not on a mapped drive, or longer than 79 characters as a DOS path\n";
    return kExitFault;
  }
  const auto start = std::chrono::steady_clock::now();
  SnippetMerge merge;
  merge.libraryDirectory = TrimBackslash(library);
  nlohmann::ordered_json out;
  out["dataFile"] = U(data);
  out["library"] = U(merge.libraryDirectory);
  out["obsoleteRemoved"] = nlohmann::ordered_json::array();
  out["entries"] = nlohmann::ordered_json::array();

  MergeCallbacks callbacks;
  bool told = false;
  callbacks.lockWaiting = [&](int) { return !BreakPending() && WaitingNotice(libraryDir, told); };
  // A signal stops the walk, and the merge takes back every volume it
  // staged: the library stays as it was (a signal during the commit waits
  // for it, and the change then goes in whole).
  callbacks.stopRequested = [] { return BreakPending(); };
  callbacks.obsoleteRemoved = [&](const ObsoleteRemovalReport& r) {
    if (json) {
      out["obsoleteRemoved"].push_back({{"volume", U(JustFileName(r.volume))},
                                        {"fileName", U(r.fileName)},
                                        {"crc32", Hex32(r.crc32)},
                                        {"volumeDeleted", r.volumeDeleted}});
    } else {
      std::cout << "obsolete " << U(r.fileName) << " (crc32 " << Hex32(r.crc32) << ") removed from "
                << U(JustFileName(r.volume)) << (r.volumeDeleted ? ", the volume is now empty and deleted" : "")
                << "\n";
    }
  };
  callbacks.entryDone = [&](const MergeEntryReport& r) {
    if (json) {
      nlohmann::ordered_json e{{"number", r.number},
                               {"volume", U(JustFileName(r.target))},
                               {"title", U(r.entry.title)},
                               {"crc32", Hex32(r.entry.crc32)},
                               {"outcome", OutcomeWord(r.outcome)}};
      if (r.outcome == MergeOutcome::kAdded) {
        e["fileName"] = U(r.storedName);
        e["volumeCreated"] = r.volumeCreated;
      }
      out["entries"].push_back(std::move(e));
    } else {
      std::cout << EntryLine(r) << "\n";
    }
  };

  if (!DirExists(merge.libraryDirectory)) {
    merge.error = dos::kPathNotFound;
    merge.errorVolume = merge.libraryDirectory;
  } else {
    LoadDataList(merge, data);
    if (merge.error == kMsgOk) RunMerge(merge, callbacks);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const MergeSummary& s = merge.summary;
  if (json) {
    out["summary"] = {{"total", s.total},           {"added", s.added},
                      {"present", s.present},       {"notAVolume", s.notAVolume},
                      {"volumesCreated", s.volumesCreated}, {"obsoleteRemoved", s.obsoleteRemoved}};
    if (merge.error != kMsgOk) {
      out["error"] = {{"code", merge.error},
                      {"text", U(VolumeErrorText(merge.error))},
                      {"volume", U(merge.errorVolume)}};
    } else {
      out["error"] = nullptr;
    }
    std::cout << out.dump(2) << "\n";
  } else if (merge.error == kMsgOk) {
    std::cout << SummaryLine(s) << "\n";
  }
  if (timing) PrintTiming(s, seconds);
  if (merge.error != kMsgOk) {
    if (merge.error == kMsgCancelled) {
      std::cerr << "morv: apply stopped by a signal; the library is as it was, and apply run again makes the merge\n";
      return kExitFault;
    }
    std::cerr << U(VolumeErrorText(merge.error)) << "\n";
    std::cerr << "morv: apply stopped at " << U(merge.errorVolume) << "\n";
    return kExitFault;
  }
  return kExitOk;
}

}  // namespace morv::tool
