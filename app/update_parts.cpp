#include "app/update_parts.h"

#include "merge/snippet_merge.h"
#include "files/paths.h"
#include "platform/program_environment.h"
#include "settings/fatal_message.h"
#include "settings/settings.h"
#include "ui/line_input.h"
#include "ui/screen_services.h"
#include "viewer/text_viewer.h"

namespace morv {
namespace {

// The program's one merge record, for the whole run.
SnippetMerge& Merge() {
  static SnippetMerge merge;
  return merge;
}

// Every error of the merge ends the program through the volume-error report;
// what the walk decided before the error goes into the library first, as the
// entries before the failing one are in when the run ends.
void ReportMergeError() {
  SnippetMerge& merge = Merge();
  if (merge.error == kMsgOk) return;
  FinishMerge(merge);
  ReportVolumeError(merge.error);
}

// The merge's target for an entry: the library directory and the bare
// volume name (a volumeName with a path in it never leads elsewhere).
PathStr TargetOf(const EntryNode& node) {
  PathStr target;
  if (!TargetPath(Merge(), node.header, target)) ReportMergeError();
  return target;
}

void RemoveObsolete(std::string_view libraryDirectory) {
  SnippetMerge& merge = Merge();
  merge.libraryDirectory = TrimBackslash(ExpandPath(libraryDirectory));
  MergeCallbacks callbacks;
  callbacks.obsoleteRemovalStarts = [] {
    WriteAt(17, 7, ColourSlot(3), " ..  Updating/Deleteing Obsolete Items ..");
  };
  RemoveObsoleteItems(merge, callbacks);
  ReportMergeError();
}

bool Present(const EntryNode& node, std::string_view) {
  const bool present = SnippetPresent(Merge(), node, TargetOf(node));
  ReportMergeError();
  return present;
}

void Add(const EntryNode& node, std::string_view dataFile, std::string_view) {
  SnippetMerge& merge = Merge();
  merge.dataFile = dataFile;
  const PathStr target = TargetOf(node);
  AddSnippet(merge, node, target);
  ReportMergeError();
}

void Finish() {
  FinishMerge(Merge());
  ReportMergeError();
}

}  // namespace

std::uint8_t AskLibraryDirectory(PathStr& directory) {
  Str255 value(directory.view());
  std::uint8_t key = 0;
  InputLine(value, " Update MORV ", " MORV Files Path : ", ColourSlot(1), ColourSlot(7), ColourSlot(5),
            kEditUpperCase, -1, key);
  directory = value;
  return key;
}

UpdateRunParts ProgramUpdateParts() {
  UpdateRunParts parts;
  parts.askDirectory = AskLibraryDirectory;
  parts.removeObsolete = RemoveObsolete;
  parts.present = Present;
  parts.addSnippet = Add;
  parts.finishMerge = Finish;
  parts.viewReleaseNotes = [](std::string_view file) { ViewFile(file, "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true); };
  return parts;
}

}  // namespace morv
