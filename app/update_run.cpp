#include "app/update_run.h"

#include "app/program_file.h"
#include "archive/message_table.h"
#include "archive/volume_index.h"
#include "files/file_copy.h"
#include "files/paths.h"
#include "platform/bios_clock.h"
#include "platform/drive_configuration.h"
#include "platform/private_directory.h"
#include "platform/program_environment.h"
#include "platform/screen/exit_chain.h"
#include "platform/screen/screen_kit.h"
#include "settings/fatal_message.h"
#include "settings/settings.h"
#include "text/file_names.h"
#include "ui/buttons_and_prompts.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/progress_gauge.h"
#include "ui/screen_services.h"
#include "ui/window_drawing.h"
#include "ui/window_stack.h"
#include "viewer/text_viewer.h"

namespace morv {

UpdateRunRec UpdateRun;

const std::string_view kIntroText[10] = {
    "This program will install the new ~MORV~ snippets for May, 1995. You ",
    "will need to tell the program where to find your current ~MORV~ files.    ",
    "",
    "During this process,  all of the  new ~MORV~ snippets will be unpacked and",
    "added to the proper files in the directory you choose.  For this process",
    "to work properly,  all ~MORV~ files should be  in the SAME  directory  and ",
    "MUST be ~MORV~ verison 3.x  files.  If not,  you will have to  convert the",
    "files FIRST !! using  the conversion program included.   Please read the",
    "~NEWFOR.311~ files and all documentation files when finished.",
    "",
};

namespace {

constexpr std::string_view kFindingText = ".. Finding MORV path ";
constexpr std::string_view kReleaseNotes = "NEWFOR.311";
// How often the search looks for Esc.
constexpr std::int64_t kPollEveryMs = 50;
constexpr std::size_t kShownDirectoryColumns = 48;

void ShowMainPanel() {
  OpenPanel(1, 1, static_cast<std::int16_t>(ScreenRows()), static_cast<std::int16_t>(ScreenCols()),
            static_cast<std::int16_t>(ScreenRows()), ColourSlot(1), wcNoShadow, wcExplode);
  WriteTitleShifted(wcTop, wcCentre, 1, ColourSlot(4), " MORV Disk Update Program ");
  for (int i = 0; i < 10; ++i) WriteHi(i + 4, 5, ColourSlot(3), ColourSlot(1), kIntroText[i]);
}

// The data file's directory goes at every end of the program, with the copy
// of the release in it.
void RemoveDataDirectory() { dos::RemovePrivateDirectory(); }

// Steps 2 to 4: the program file's sizes, the data file's directory, the
// free-space rule there and the copy of the release.
void ChooseDataFile() {
  UpdateRunRec& r = UpdateRun;
  const ProgramFileSizes sizes = ReadProgramFile(r.ownPath);
  r.ownSize = sizes.ownSize;
  r.imageSize = sizes.imageSize;
  if (r.ownSize == r.imageSize) {
    r.dataFileName = kFallbackDataFile;
    return;
  }
  // The copy goes into a directory of the program's own, made new: never
  // into the user's directory, never through a name someone put there.
  PathStr directory;
  if (const std::uint16_t rc = dos::MakePrivateDirectory("morvupd", directory))
    FatalMessage(Str255("ERROR : No directory for the release (") + MessageText(rc).view() + ")");
  InstallExitStep(RemoveDataDirectory);
  const std::int32_t need = FreeSpaceNeed(FileSizeOf(r.ownPath), r.imageSize);
  if (FreeSpaceIn(directory) < need)
    FatalMessage(Str255("We Need AT LEAST ") + IntToStr(need, 8, false).view() + " bytes of FREE disk space");
  r.dataFileName = AddBackslash(directory) + kDataFileName;
  if (const std::uint16_t rc = CopyPayload(r.ownPath, r.dataFileName, r.imageSize))
    FatalMessage(Str255("ERROR : Release not copied to ") + UpperCaseString(directory).view() + " : " +
                 MessageText(rc).view());
}

void LocateAndLoadDataFile(SnippetMerge& merge) {
  UpdateRunRec& r = UpdateRun;
  if (!FileExists(r.dataFileName)) {
    PathStr found;
    if (!LocateFile(r.dataFileName, found))
      FatalMessage(Str255("ERROR : ") + r.dataFileName.view() + " file not found !!");
    r.dataFileName = found;
  }
  LoadDataList(merge, r.dataFileName, Settings.dataListSortMode);
  ReportVolumeError(merge.error);
}

// The screen's part of the merge: the notice of the obsolete removal, the
// counter, names, time and gauge of each entry decided, Esc between
// entries, and the notice while another program holds the library.
MergeCallbacks ScreenCallbacks(const SnippetMerge& merge) {
  MergeCallbacks callbacks;
  callbacks.lockWaiting = [](int) {
    UpdateRunRec& r = UpdateRun;
    if (!r.waitedForLock) {
      r.waitedForLock = true;
      CenteredMessageBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), kLibraryInUseText);
    }
    return !KeyIs(kKeyEsc);
  };
  callbacks.obsoleteRemovalStarts = [] {
    if (UpdateRun.waitedForLock) CloseWindowQuick();
    WriteAt(17, 7, ColourSlot(3), kObsoleteRemovalNotice);
  };
  callbacks.entryDecided = [&merge](const MergeEntryReport& report) {
    UpdateRunRec& r = UpdateRun;
    r.counter = report.number;
    const EntryHeader& h = report.entry;
    WriteHi(16, 7, ColourSlot(1), ColourSlot(3), ProgressText(r.counter, h.volumeName, h.title));
    WriteHi(16, 59, ColourSlot(1), ColourSlot(3), Str255("Time : ") + ElapsedText(r.stopwatch).view());
    Gauge(17, 7, 64, ColourSlot(3), static_cast<std::int32_t>(r.counter), static_cast<std::int32_t>(merge.dataList.count),
          r.gaugePercent);
  };
  callbacks.stopRequested = [] { return KeyIs(kKeyEsc); };
  return callbacks;
}

void EndOfRun() {
  UpdateRunRec& r = UpdateRun;
  if (!DataFileIsKept(r.dataFileName)) DeleteFile(r.dataFileName);
  RemoveExitStep(RemoveDataDirectory);
  RemoveDataDirectory();
  NormalCursor();
  CloseAllWindowsQuick();
  if (FileExists(kReleaseNotes)) ViewFile(kReleaseNotes, "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true);
  SetTextAttr(0x07);
  ClearScreen();
}

// Two lines a question or a notice in the middle of the screen shows about
// a directory.
Str255 Quoted(std::string_view directory) { return Str255(" " + ExpandPath(directory).str() + " "); }

// The key the prompt ended with, once the directory it gave is one to
// install into: Enter for a directory that exists and holds volumes, or
// that the user agreed to start a new library in (made first when it did
// not exist); Esc, or any other key that ends the prompt, to stop. A "no"
// goes back to the prompt.
std::uint8_t ConfirmLibraryDirectory(PathStr& directory) {
  for (;;) {
    const std::uint8_t key = AskLibraryDirectory(directory);
    if (key != kKeyEnter) return key;
    directory = LibraryPathAsDos(directory);
    const Str255 place = Quoted(directory);
    if (!DirExists(directory)) {
      const std::string_view lines[] = {" Directory not found :", place.view(), "",
                                        " Make it and start a new MORV library there ? (Y/N) "};
      if (!AskYesNo(ColourSlot(1), ColourSlot(2), ColourSlot(5), lines)) continue;
      if (const std::uint16_t rc = MakeNewDirectory(TrimBackslash(directory))) {
        const Str255 why = Str255(" ") + MessageText(rc).view() + " ";
        const std::string_view notice[] = {" The directory cannot be made :", place.view(), why.view(), "",
                                           " Press any key "};
        CenteredTextBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), notice);
        GetKey();
        CloseWindowQuick();
        continue;
      }
      return key;
    }
    if (!HoldsAnyVolume(directory)) {
      const std::string_view lines[] = {" There are no MORV files in", place.view(), "",
                                        " Start a new MORV library there ? (Y/N) "};
      if (!AskYesNo(ColourSlot(1), ColourSlot(2), ColourSlot(5), lines)) continue;
    }
    return key;
  }
}

// What the run did, in a box until a key, and as the line the program
// leaves on standard output at its end.
void ShowSummary(const MergeSummary& s) {
  // The counts of SummaryText, in two lines that fit the box.
  const std::string text = SummaryText(s).str();
  const std::size_t cut = text.find(" not usable, ") + std::string_view(" not usable,").size();
  const Str255 counts(" " + text.substr(0, cut) + " "), more(" " + text.substr(cut + 1) + " ");
  Str255 head(" The update is done. ");
  if (s.stopped) {
    head = " The update was stopped after entry ";
    head += IntToStr(static_cast<std::int32_t>(UpdateRun.counter), 1, false).view();
    head += " of ";
    head += IntToStr(static_cast<std::int32_t>(s.total), 1, false).view();
    head += ". ";
  }
  const std::string_view lines[] = {head.view(), "", counts.view(), more.view(), "", " Press any key "};
  CenteredTextBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), lines);
  GetKey();
  CloseWindowQuick();
  std::string line = "morvupd: " + std::string(SummaryText(s).view());
  if (s.stopped)
    line += " (stopped after entry " + std::to_string(UpdateRun.counter) + " of " + std::to_string(s.total) + ")";
  SetClosingLine(line);
}

}  // namespace

Str255 SummaryText(const MergeSummary& s) {
  const auto n = [](std::uint32_t v) { return std::to_string(v); };
  return Str255(n(s.added) + " added, " + n(s.present) + " present, " + n(s.notAVolume) + " not usable, " +
                n(s.obsoleteRemoved) + " obsolete removed, " + n(s.volumesCreated) + " new volumes");
}

LibrarySearchWatch::LibrarySearchWatch(Clock clock)
    : clock_(clock != nullptr ? clock : MonotonicMillis), lastShown_(clock_()), lastPoll_(lastShown_ - kPollEveryMs) {}

bool LibrarySearchWatch::operator()(std::string_view directory) {
  const std::int64_t now = clock_();
  if (now - lastPoll_ >= kPollEveryMs) {
    lastPoll_ = now;
    if (KeyIs(kKeyEsc)) return false;
  }
  if (now - lastShown_ >= kShowEveryMs) {
    lastShown_ = now;
    ++shown;
    // The box grows once to hold a directory of 48 columns (a longer one
    // shows its end); later directories are written into it.
    Str255 dir(directory);
    if (dir.size() > kShownDirectoryColumns)
      dir = Str255("...") + dir.view().substr(dir.size() - kShownDirectoryColumns + 3);
    const Str255 text = Str255(kFindingText) + PadRight(dir, kShownDirectoryColumns).view();
    if (shown == 1) {
      CloseWindowQuick();
      CenteredMessageBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), text);
    } else {
      // Where CenteredMessageBox put the text.
      WriteAt(ScreenRows() / 2 - 1, (ScreenCols() - static_cast<int>(text.size()) + 1) / 2 + 2,
              static_cast<std::uint8_t>(ColourSlot(5) | (BlinkOn() ? 0x80 : 0)), text);
    }
    ShowScreenNow();
  }
  return true;
}

Str255 ProgressText(std::uint32_t counter, std::string_view volumeName, std::string_view title) {
  Str255 volumeAndTitle(volumeName);
  volumeAndTitle += ' ';
  volumeAndTitle += title;
  return PadRight(IntToStr(static_cast<std::int32_t>(counter), 3, false), 4) + PadRight(volumeAndTitle, 58).view();
}

bool DataFileIsKept(std::string_view dataFileName) {
  return dataFileName.find("GREPMORV") != std::string_view::npos;
}

PathStr LibraryPathAsDos(std::string_view typed) {
  PathStr dos;
  if (!typed.empty() && typed[0] == '/' && dos::HostToDos(typed, dos)) return dos;
  return PathStr(typed);
}

std::uint8_t AskLibraryDirectory(PathStr& directory) {
  Str255 value(directory.view());
  std::uint8_t key = 0;
  InputLine(value, " Update MORV ", " MORV Files Path : ", ColourSlot(1), ColourSlot(7), ColourSlot(5),
            kEditUpperCase, -1, key);
  directory = value;
  return key;
}

int RunUpdate() {
  UpdateRun = UpdateRunRec{};
  UpdateRunRec& r = UpdateRun;
  HiddenCursor();
  SetTextAttr(0x07);
  ClearScreen();
  FillRect(1, 1, ScreenRows(), ScreenCols(), 0x07, 0xB1);

  r.ownPath = Settings.ownPath;
  ChooseDataFile();
  // The run's one merge record: the data list, then the whole merge.
  SnippetMerge merge;
  LocateAndLoadDataFile(merge);

  ShowMainPanel();
  CenteredMessageBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), kFindingText);
  {
    LibrarySearchWatch watch;
    ProposeLibraryDirectory(r.libraryDirectory, std::ref(watch));
  }
  CloseWindowQuick();

  r.exitKey = ConfirmLibraryDirectory(r.libraryDirectory);
  if (r.exitKey == kKeyEnter) {
    WriteHi(22, 4, ColourSlot(5), ColourSlot(1),
            Center(Str255("MORV Path : ~") + ExpandPath(r.libraryDirectory).view(), 75));
    r.counter = 0;
    StartTimer(r.stopwatch);
    OpenBevelWindow(15, 5, 5, 68, ColourSlot(1), ColourSlot(1), 3, wcShadowRight, wcExplode, wcLeft);
    Str255 title(" Update MORV : ");
    title += NamePart(r.dataFileName).view();
    title += ' ';
    WriteTitle(wcTop, wcCentre, ColourSlot(4), title);
    merge.libraryDirectory = TrimBackslash(ExpandPath(r.libraryDirectory));
    RunMerge(merge, ScreenCallbacks(merge));
    r.merged = merge.summary;
    // Every error of the merge ends the program here, naming the volume;
    // what the walk decided before it is in the library.
    ReportVolumeErrorAt(merge.error, merge.errorVolume);
    ShowSummary(r.merged);
  }
  EndOfRun();
  return 0;
}

}  // namespace morv
