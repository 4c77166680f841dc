#include "app/update_run.h"

#include "app/program_file.h"
#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "files/paths.h"
#include "platform/bios_clock.h"
#include "platform/dos_files.h"
#include "platform/program_environment.h"
#include "platform/screen/screen_kit.h"
#include "settings/fatal_message.h"
#include "settings/settings.h"
#include "text/file_names.h"
#include "ui/keyboard.h"
#include "ui/progress_gauge.h"
#include "ui/screen_services.h"
#include "ui/window_drawing.h"
#include "ui/window_stack.h"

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
  if (dos::FreeSpace(0) < need)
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

void LocateAndLoadDataFile() {
  UpdateRunRec& r = UpdateRun;
  if (!FileExists(r.dataFileName)) {
    PathStr found;
    if (!LocateFile(r.dataFileName, found))
      FatalMessage(Str255("ERROR : ") + r.dataFileName.view() + " file not found !!");
    r.dataFileName = found;
  }
  LoadVolumeIntoList(Settings.dataList, r.dataFileName);
  ReportVolumeError(VolumeError());
  CloseVolume();
}

void WalkDataList(const UpdateRunParts& parts) {
  UpdateRunRec& r = UpdateRun;
  for (r.current = Settings.dataList.first; r.current != nullptr; r.current = r.current->next) {
    if (KeyIs(kKeyEsc)) {
      r.stoppedByEsc = true;
      break;
    }
    ++r.counter;
    const EntryHeader& h = r.current->header;
    WriteHi(16, 7, ColourSlot(1), ColourSlot(3), ProgressText(r.counter, h.volumeName, h.title));
    WriteHi(16, 59, ColourSlot(1), ColourSlot(3), Str255("Time : ") + ElapsedText(r.stopwatch).view());
    Gauge(17, 7, 64, ColourSlot(3), r.counter, Settings.dataList.count, r.gaugePercent);
    const PathStr target = JoinPath(r.libraryDirectory, h.volumeName);
    if (!parts.present || !parts.present(*r.current, UpperCaseString(target))) {
      if (parts.addSnippet) parts.addSnippet(*r.current, r.dataFileName, target);
    }
  }
}

void EndOfRun(const UpdateRunParts& parts) {
  UpdateRunRec& r = UpdateRun;
  FreeListNodes(Settings.dataList);
  if (parts.finishMerge) parts.finishMerge();
  if (!DataFileIsKept(r.dataFileName)) DeleteFile(r.dataFileName);
  NormalCursor();
  CloseAllWindowsQuick();
  // The release notes go to the viewer when there is one; without it the
  // run ends here, as when the notes are absent.
  if (parts.viewReleaseNotes && FileExists(kReleaseNotes)) parts.viewReleaseNotes(kReleaseNotes);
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

Str255 ProgressText(std::uint16_t counter, std::string_view volumeName, std::string_view title) {
  Str255 volumeAndTitle(volumeName);
  volumeAndTitle += ' ';
  volumeAndTitle += title;
  return PadRight(IntToStr(counter, 3, false), 4) + PadRight(volumeAndTitle, 58).view();
}

bool DataFileIsKept(std::string_view dataFileName) {
  return dataFileName.find("GREPMORV") != std::string_view::npos;
}

PathStr LibraryPathAsDos(std::string_view typed) {
  PathStr dos;
  if (!typed.empty() && typed[0] == '/' && dos::HostToDos(typed, dos)) return dos;
  return PathStr(typed);
}

int RunUpdate(const UpdateRunParts& parts) {
  UpdateRun = UpdateRunRec{};
  UpdateRunRec& r = UpdateRun;
  HiddenCursor();
  SetTextAttr(0x07);
  ClearScreen();
  FillRect(1, 1, ScreenRows(), ScreenCols(), 0x07, 0xB1);

  r.ownPath = Settings.ownPath;
  ChooseDataFile();
  LocateAndLoadDataFile();

  ShowMainPanel();
  CenteredMessageBox(ColourSlot(1), ColourSlot(2), ColourSlot(5), kFindingText);
  {
    LibrarySearchWatch watch;
    ProposeLibraryDirectory(r.libraryDirectory, std::ref(watch));
  }
  CloseWindowQuick();

  r.exitKey = parts.askDirectory ? parts.askDirectory(r.libraryDirectory) : kKeyEsc;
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
    if (parts.removeObsolete) parts.removeObsolete(r.libraryDirectory);
    WalkDataList(parts);
  }
  EndOfRun(parts);
  return 0;
}

}  // namespace morv
