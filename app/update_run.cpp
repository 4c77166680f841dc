#include "app/update_run.h"

#include "app/program_file.h"
#include "files/file_copy.h"
#include "files/paths.h"
#include "platform/bios_clock.h"
#include "platform/drive_configuration.h"
#include "platform/program_environment.h"
#include "platform/screen/screen_kit.h"
#include "settings/fatal_message.h"
#include "settings/settings.h"
#include "text/file_names.h"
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

// Steps 2 to 4: the program file's sizes, the free-space rule and the data file.
void ChooseDataFile() {
  UpdateRunRec& r = UpdateRun;
  const ProgramFileSizes sizes = ReadProgramFile(r.ownPath);
  r.ownSize = sizes.ownSize;
  r.imageSize = sizes.imageSize;
  const std::int32_t need = FreeSpaceNeed(FileSizeOf(r.ownPath), r.imageSize);
  if (FreeSpaceOfCurrentDrive() < need)
    FatalMessage(Str255("We Need AT LEAST ") + IntToStr(need, 8, false).view() + " bytes of FREE disk space");
  if (r.ownSize == r.imageSize) {
    r.dataFileName = kFallbackDataFile;
  } else {
    r.dataFileName = kDataFileName;
    // Not examined: a data file that was not made is caught by the locate
    // step, a partial one by the volume operations.
    CopyPayload(r.ownPath, r.dataFileName, r.imageSize);
  }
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
  NormalCursor();
  CloseAllWindowsQuick();
  if (FileExists(kReleaseNotes)) ViewFile(kReleaseNotes, "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true);
  SetTextAttr(0x07);
  ClearScreen();
}

}  // namespace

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

  r.exitKey = AskLibraryDirectory(r.libraryDirectory);
  r.libraryDirectory = LibraryPathAsDos(r.libraryDirectory);
  if (r.exitKey == kKeyEnter && DirExists(r.libraryDirectory)) {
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
    // Every error of the merge ends the program here, with the data file
    // kept; what the walk decided before it is in the library.
    ReportVolumeError(merge.error);
  }
  EndOfRun();
  return 0;
}

}  // namespace morv
