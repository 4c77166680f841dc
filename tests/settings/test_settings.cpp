// The settings: colour sets, READER.INI read and written only for a program
// whose path holds "READ", MORV, the printer, the 43/50-row switch, the
// start-up and exit steps and the library-directory proposal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_files.h"
#include "platform/screen/exit_chain.h"
#include "platform/printer_stream.h"
#include "platform/screen/screen_kit.h"
#include "settings/settings.h"
#include "archive/test_volume_builder.h"
#include "support/temp_drive.h"
#include "ui/headless_screen_fixture.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

using testing::TempDrive;

class SettingsTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    unsetenv("MORV");
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "", 1);
    ResetSettings();
  }
  void TearDown() override {
    // The test's drive is gone by now: no start directory to return to.
    Settings.startDirectory.clear();
    if (Settings.started) SettingsExit();
    RunExitChain();
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("MORV");
    HeadlessScreenTest::TearDown();
  }
  std::string oldPath_;
};

TEST_F(SettingsTest, ColourSetsAndTheirNames) {
  EXPECT_EQ(BuiltInColourSet(ColourSetId::kCyan), (ColourSet{0x3F, 0x3F, 0x31, 0x3F, 0x3E, 0x7F, 0x78, 0x38, 0x3F}));
  EXPECT_EQ(BuiltInColourSet(ColourSetId::kMonochrome),
            (ColourSet{0x70, 0x7F, 0x70, 0x7F, 0x7E, 0x0F, 0x7F, 0x7E, 0x7F}));
  EXPECT_EQ(BuiltInColourSet(ColourSetId::kRed)[2], 0x47);
  EXPECT_EQ(BuiltInColourSet(ColourSetId::kGreen)[7], 0x28);
  EXPECT_EQ(ColourSetNameOf(0x78), "LIGHTGRAY");
  EXPECT_EQ(ColourSetNameOf(0x1F), "BLUE");
  EXPECT_EQ(ColourSetNameOf(0x3F), "CYAN");
  EXPECT_EQ(ColourSetNameOf(0x4F), "RED");
  EXPECT_EQ(ColourSetNameOf(0x5F), "MAGENTA");
  EXPECT_EQ(ColourSetNameOf(0x2F), "GREEN");
  EXPECT_EQ(ColourSetNameOf(0x70), "");  // monochrome
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kLightGray));
  EXPECT_EQ(ColourSlot(8), 0x38);
}

TEST_F(SettingsTest, AMonochromeDisplayGetsTheMonochromeSetWhateverIsAsked) {
  Start(HeadlessSetup{25, false});
  TempDrive drive;
  drive.write("READER.INI", "COLOR=BLUE\r\n");
  SettingsStartup("C:\\READER.EXE");
  EXPECT_TRUE(DisplayIsMonochrome());
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kMonochrome));
  ApplyColourSet(BuiltInColourSet(ColourSetId::kRed));
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kMonochrome));
  SettingsExit();
  EXPECT_EQ(drive.read("READER.INI").substr(0, 8), "COLOR=\r\n");
}

TEST_F(SettingsTest, AProgramWithoutReadInItsPathNeverTouchesTheSettingsFile) {
  TempDrive drive;
  const std::string ini = "COLOR=BLUE\r\nMORVDIR=C:\\LIB\r\n";
  drive.write("READER.INI", ini);
  drive.mkdir("LIB");
  SettingsStartup("C:\\BIN\\MORVUPD");
  EXPECT_FALSE(Settings.usesSettingsFile);
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kLightGray));
  EXPECT_EQ(Settings.libraryDirectory, "");
  SettingsExit();
  EXPECT_EQ(drive.read("READER.INI"), ini);
}

TEST_F(SettingsTest, TheReaderReadsThePresentFileAsTheUpdateProgramDoesAndNeverWritesIt) {
  TempDrive drive;
  drive.mkdir("LIB");
  drive.mkdir("home/me/lib");
  SettingsStartup("MORV");
  // No file: nothing is looked for (no search of the drive), nothing changes.
  EXPECT_FALSE(ReadSettingsFileWhenPresent());
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kLightGray));
  EXPECT_EQ(Settings.libraryDirectory, "");
  SettingsExit();
  EXPECT_FALSE(drive.exists("READER.INI"));

  ResetSettings();
  const std::string ini = "COLOR=RED\r\nSORT=DATE\r\nTEXTEXT=*.TXT\r\nMORVDIR=C:\\LIB\r\n";
  drive.write("READER.INI", ini);
  SettingsStartup("MORV");
  EXPECT_TRUE(ReadSettingsFileWhenPresent());
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kRed));
  EXPECT_EQ(Settings.sortMode, kSortDate);
  EXPECT_EQ(Settings.textExtension, "TXT");
  EXPECT_EQ(Settings.libraryDirectory, "C:\\LIB");
  SettingsExit();
  EXPECT_EQ(drive.read("READER.INI"), ini);

  ResetSettings();
  setenv("MORV", drive.host("home/me/lib").c_str(), 1);
  SettingsStartup("MORV");
  ReadSettingsFileWhenPresent();
  EXPECT_EQ(Settings.libraryDirectory, "C:\\HOME\\ME\\LIB\\");
  SettingsExit();
}

TEST_F(SettingsTest, EveryKeyOfTheFileIsReadAndWrittenBack) {
  TempDrive drive;
  drive.mkdir("LIB");
  drive.mkdir("OUT");
  drive.write("READER.INI",
              "[READER]\r\n"
              "color=green ; a remark\r\n"
              "SORT=subject\r\n"
              "TEXTEXT=*.TXT\r\n"
              "EXTRACTDIR=C:\\OUT\r\n"
              "PRINTER=LPT2\r\n"
              "MORVDIR=c:\\lib\r\n"
              "MORVADDS=false\r\n"
              "SHOWSTATS=yes\r\n"
              "USEPKUNZIP=NO\r\n"
              "COLOR =RED\r\n"  // a space before "=": no key of the table
              "NOT A SETTING\r\n");
  // Two printers: ports with a sink each.
  setenv("MORV_LPT1", drive.host("lpt1.txt").c_str(), 1);
  setenv("MORV_LPT2", drive.host("lpt2.txt").c_str(), 1);
  SettingsStartup("C:\\READER.EXE");
  unsetenv("MORV_LPT1");
  unsetenv("MORV_LPT2");
  EXPECT_EQ(SelectedPrinterPort(), 1);  // LPT2 for the viewer's printing
  EXPECT_TRUE(Settings.usesSettingsFile);
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kGreen));
  EXPECT_EQ(Settings.sortMode, kSortTitle);
  EXPECT_EQ(Settings.textExtension, "TXT");  // "*" and "." removed at start-up
  EXPECT_EQ(Settings.extractDirectory, "C:\\OUT");
  EXPECT_EQ(Settings.printer, "LPT2");
  EXPECT_EQ(SelectedPrinterPort(), 1) << "LPT2 selected";
  EXPECT_EQ(Settings.libraryDirectory, "C:\\LIB");  // upper-cased, not expanded
  EXPECT_FALSE(Settings.adds);
  EXPECT_TRUE(Settings.statistics);
  SettingsExit();
  EXPECT_EQ(drive.read("READER.INI"),
            "COLOR=GREEN\r\n43/50=NO\r\nSORT=SUBJECT\r\nTEXTEXT=TXT\r\nEXTRACTDIR=C:\\OUT\\\r\n"
            "PRINTER=LPT2\r\nMORVDIR=C:\\LIB\\\r\nMORVADDS=NO\r\nSHOWSTATS=YES\r\n");
}

TEST_F(SettingsTest, MissingDirectoriesAndUnknownValuesKeepTheDefaults) {
  TempDrive drive;
  drive.mkdir("WORK");
  ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), dos::kOk);
  drive.write("WORK/READER.INI", "COLOR=PURPLE\r\nSORT=X\r\nEXTRACTDIR=C:\\GONE\r\nMORVDIR=C:\\GONE\r\nTEXTEXT=\r\n");
  SettingsStartup("C:\\READ\\M");
  EXPECT_EQ(Settings.colours, BuiltInColourSet(ColourSetId::kCyan));  // the default when the file exists
  EXPECT_EQ(Settings.sortMode, kSortVolume);
  EXPECT_EQ(Settings.extractDirectory, "C:\\WORK");
  EXPECT_EQ(Settings.libraryDirectory, "C:\\WORK");
  EXPECT_EQ(Settings.textExtension, "PAS");
}

// The data list takes the sort mode only when a colour set is applied, so
// SORT works only in front of COLOR.
TEST_F(SettingsTest, SortReachesTheDataListOnlyBeforeAColourLine) {
  TempDrive drive;
  drive.write("READER.INI", "COLOR=BLUE\r\nSORT=DATE\r\n");
  SettingsStartup("C:\\READER.EXE");
  EXPECT_EQ(Settings.sortMode, kSortDate);
  EXPECT_EQ(Settings.dataListSortMode, kSortVolume);
  SettingsExit();

  ResetSettings();
  drive.write("READER.INI", "SORT=DATE\r\nCOLOR=BLUE\r\n");
  SettingsStartup("C:\\READER.EXE");
  EXPECT_EQ(Settings.dataListSortMode, kSortDate);
}

TEST_F(SettingsTest, TheMorvVariableWinsOverTheSettingsFile) {
  TempDrive drive;
  drive.mkdir("FROMFILE");
  drive.mkdir("home/me/lib");
  drive.write("READER.INI", "MORVDIR=C:\\FROMFILE\r\n");
  setenv("MORV", drive.host("home/me/lib").c_str(), 1);  // a host path reaches the program in DOS form
  SettingsStartup("C:\\READER.EXE");
  EXPECT_EQ(Settings.libraryDirectory, "C:\\HOME\\ME\\LIB\\");
  PathStr proposal;
  EXPECT_TRUE(ProposeLibraryDirectory(proposal));
  EXPECT_EQ(proposal, "C:\\HOME\\ME\\LIB\\");

  SettingsExit();
  EXPECT_NE(drive.read("READER.INI").find("MORVDIR=C:\\HOME\\ME\\LIB\\\r\n"), std::string::npos);
  ResetSettings();
  drive.write("READER.INI", "MORVDIR=C:\\FROMFILE\r\n");
  setenv("MORV", "C:\\NOT\\THERE", 1);
  SettingsStartup("C:\\READER.EXE");
  EXPECT_EQ(Settings.libraryDirectory, "C:\\FROMFILE");
}

TEST_F(SettingsTest, PrinterNormalisation) {
  struct Case {
    const char* printer;
    int printers;
    const char* after;
    int selected;
  } cases[] = {
      {"LPT2", 2, "LPT2", 2}, {"LPT2", 1, "LPT1", 0}, {"LPT3", 2, "LPT1", 1}, {"LPT3", 3, "LPT3", 3},
      {"LPT1", 2, "LPT1", 1}, {"PRN", 3, "LPT1", 0},  {"LPT9", 3, "LPT1", 0}, {"LPT2", 0, "LPT1", 0},
  };
  for (const Case& c : cases) {
    Settings.printer = c.printer;
    SelectPrinter(1);
    NormalisePrinter(c.printers);
    EXPECT_EQ(Settings.printer, c.after) << c.printer << " with " << c.printers;
    EXPECT_EQ(SelectedPrinterPort() + 1, c.selected > 1 ? c.selected : 1) << c.printer << " with " << c.printers;
  }
}

TEST_F(SettingsTest, TheFontSwitchGivesFortyThreeRowsWhenTheTerminalHasThem) {
  TempDrive drive;
  drive.write("READER.INI", "43/50=yes\r\n");
  Start(HeadlessSetup{43, true});
  SettingsStartup("C:\\READER.EXE");
  EXPECT_EQ(ScreenRows(), 43);
  SettingsExit();
  EXPECT_EQ(ScreenRows(), 25);  // the start-up mode is back
  EXPECT_NE(drive.read("READER.INI").find("43/50=YES\r\n"), std::string::npos);

  ResetSettings();
  Start(HeadlessSetup{25, true});
  drive.write("READER.INI", "43/50=TRUE\r\n");
  SettingsStartup("C:\\READER.EXE");
  EXPECT_EQ(ScreenRows(), 25);
}

TEST_F(SettingsTest, TheExitStepRunsFirstAndOnce) {
  TempDrive drive;
  drive.mkdir("ELSEWHERE");
  static std::vector<std::string> order;
  order.clear();
  InstallExitStep([] { order.push_back("earlier step"); });
  SettingsStartup("C:\\M");
  EXPECT_EQ(Settings.snippetBuffer.capacity(), 64000u);
  OpenWindow(5, 5, 5, 20, 0x1F, 0x1F, 1, wcNoShadow, wcPlain);
  ASSERT_EQ(dos::ChangeDirectory("C:\\ELSEWHERE"), dos::kOk);
  RunExitChain();
  EXPECT_EQ(order, std::vector<std::string>{"earlier step"});
  EXPECT_EQ(WindowStack.count, 0);
  EXPECT_EQ(Settings.snippetBuffer.capacity(), 0u);
  PathStr dir;
  dos::GetCurrentDirectory(0, dir);
  EXPECT_EQ(dir, "C:\\");
  // The step took itself out of the chain: a second end leaves this window.
  OpenWindow(5, 5, 5, 20, 0x1F, 0x1F, 1, wcNoShadow, wcPlain);
  RunExitChain();
  EXPECT_EQ(WindowStack.count, 1);
  CloseAllWindowsQuick();
}

// The return to the start directory is checked: when that directory went
// away while the program ran, the exit step raises run-time error 3 (path
// not found), which the error report shows in the program.
TEST_F(SettingsTest, AStartDirectoryThatWentAwayIsARunTimeError) {
  TempDrive drive;
  drive.mkdir("START");
  ASSERT_EQ(dos::ChangeDirectory("C:\\START"), dos::kOk);
  SettingsStartup("C:\\M");
  EXPECT_EQ(Settings.startDirectory, "C:\\START");
  std::filesystem::rename(drive.host("START"), drive.host("MOVED"));
  EXPECT_EXIT(SettingsExit(), ::testing::ExitedWithCode(3), "^Runtime error 3 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
  std::filesystem::rename(drive.host("MOVED"), drive.host("START"));
  SettingsExit();
  PathStr dir;
  dos::GetCurrentDirectory(0, dir);
  EXPECT_EQ(dir, "C:\\START");
}

TEST_F(SettingsTest, TheSnippetBufferSize) {
  EXPECT_EQ(SnippetBufferSize(1 << 20), 64000u);
  EXPECT_EQ(SnippetBufferSize(128001), 64000u);
  EXPECT_EQ(SnippetBufferSize(128000), 64000u);
  EXPECT_EQ(SnippetBufferSize(100000), 36000u);
  EXPECT_EQ(SnippetBufferSize(64000), 0u);
}

// A volume of the library: a name of the volume table, the maker's mark.
std::string LibraryVolume() { return testing::BuildVolume({{"0001.PAS", "program One;\r\n"}}); }

TEST_F(SettingsTest, TheProposalTakesTheFirstPlaceThatHasVolumes) {
  TempDrive drive;
  drive.mkdir("a/b");
  drive.write("z/lib/ANSI.MRV", LibraryVolume());
  drive.write("m/CRT.MRV", LibraryVolume());
  // Passed over: a stray file named like a volume, a volume without the
  // maker's mark, a volume of a name the library does not have.
  drive.write("b/JUNK.MRV", "fifty random bytes of something that is no volume");
  drive.write("c/ANSI.MRV", testing::BuildVolume({{"0001.PAS", "x"}}, false));
  drive.write("d/OTHER.MRV", LibraryVolume());
  PathStr dir;
  // Nothing set: the first directory of the drive, in sorted order, that holds a volume.
  EXPECT_TRUE(ProposeLibraryDirectory(dir));
  EXPECT_EQ(dir, "C:\\M\\");

  // The setting counts only when it holds CRT.MRV.
  Settings.libraryDirectory = "C:\\Z\\LIB";
  dir.clear();
  EXPECT_TRUE(ProposeLibraryDirectory(dir));
  EXPECT_EQ(dir, "C:\\M\\");
  drive.write("z/lib/CRT.MRV", LibraryVolume());
  dir.clear();
  EXPECT_TRUE(ProposeLibraryDirectory(dir));
  EXPECT_EQ(dir, "C:\\Z\\LIB\\");

  // What the caller brings stands when neither the setting nor MORV names a directory.
  Settings.libraryDirectory.clear();
  dir = "C:\\A\\B\\";
  EXPECT_TRUE(ProposeLibraryDirectory(dir));
  EXPECT_EQ(dir, "C:\\A\\B\\");
}

// Files that only look like a library make no proposal: the current
// directory is proposed.
TEST_F(SettingsTest, StrayVolumeNamesAreNoLibrary) {
  TempDrive drive;
  drive.write("corpus/JUNK.MRV", "fifty random bytes of something that is no volume");
  drive.write("corpus/ANSI.MRV", "nor is this one");
  drive.write("other/MINE.MRV", LibraryVolume());
  drive.mkdir("work");
  ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), dos::kOk);
  PathStr dir;
  EXPECT_TRUE(ProposeLibraryDirectory(dir));
  EXPECT_EQ(dir, "C:\\WORK");
}

TEST_F(SettingsTest, WithoutVolumesTheDriveIsWalkedOnceAndTheCurrentDirectoryProposed) {
  TempDrive drive;
  drive.mkdir("a/b/c");
  drive.mkdir("work");
  ASSERT_EQ(dos::ChangeDirectory("C:\\WORK"), dos::kOk);
  int searched = 0;
  PathStr dir;
  EXPECT_TRUE(ProposeLibraryDirectory(dir, [&](std::string_view) { return ++searched > 0; }));
  EXPECT_EQ(searched, 5);  // C:\, A, A\B, A\B\C, WORK
  EXPECT_EQ(dir, "C:\\WORK");
}

TEST_F(SettingsTest, AVolumeOnThePathOfAnotherDriveIsStillFound) {
  TempDrive other('D');
  other.write("tools/DOS.MRV", LibraryVolume());
  const std::string otherRoot = other.host().string();
  TempDrive drive('C', "D=" + otherRoot);
  drive.mkdir("empty");
  setenv("PATH", (otherRoot + "/tools").c_str(), 1);
  PathStr dir;
  EXPECT_TRUE(ProposeLibraryDirectory(dir));
  EXPECT_EQ(dir, "D:\\TOOLS\\");
}

TEST_F(SettingsTest, AWatchThatSaysStopLeavesAnEmptyProposal) {
  TempDrive drive;
  drive.write("deep/down/ANSI.MRV", LibraryVolume());
  PathStr dir;
  EXPECT_FALSE(ProposeLibraryDirectory(dir, [](std::string_view d) { return d != "C:\\DEEP\\"; }));
  EXPECT_EQ(dir, "");
}

}  // namespace
}  // namespace morv
