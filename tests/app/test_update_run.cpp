// The update run on the headless screen with a merge, a prompt and a viewer
// of the test's own: the data file chosen and copied, the screens at their
// cells, the walk and its ends, the fatal ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/program_file.h"
#include "app/update_parts.h"
#include "app/update_run.h"
#include "archive/test_volume_builder.h"
#include "platform/dos_files.h"
#include "platform/screen/exit_chain.h"
#include "platform/screen/key_input.h"
#include "settings/settings.h"
#include "support/temp_drive.h"
#include "ui/headless_screen_fixture.h"
#include "ui/keyboard.h"
#include "ui/window_stack.h"

namespace morv {
namespace {

using testing::BuildVolume;
using testing::TempDrive;
using testing::TestEntry;

struct Ended {
  int code;
};

TestEntry Snippet(std::string name, std::string volume, std::string title) {
  TestEntry e(name, "PROGRAM " + title + ";\r\nBEGIN END.\r\n\x1A");
  e.title = std::move(title);
  e.volumeName = std::move(volume);
  return e;
}

class UpdateRunTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    ResetSettings();
    unsetenv("MORV");
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "", 1);
    SetProgramTerminator([](int code) { throw Ended{code}; });
    drive_ = std::make_unique<TempDrive>();
    release_ = BuildVolume({Snippet("0001.PAS", "ANSI.MRV", "Blinking text"),
                            Snippet("0002.PAS", "STRINGS.MRV", "Trim a string"),
                            Snippet("0003.PAS", "CRC.MRV", "CRC of a block")},
                           true, "MORV FILES AFTER : 02/28/95");
    drive_->write("LIB/ANSI.MRV", "a volume of the library");
    parts_.askDirectory = [this](PathStr& dir) {
      proposed_ = dir.str();
      promptScreen_ = Screen();
      if (!typed_.empty()) dir = typed_;
      return promptKey_;
    };
    parts_.removeObsolete = [this](std::string_view dir) { obsoleteIn_ = std::string(dir); };
    parts_.present = [this](const EntryNode& node, std::string_view target) {
      presentAsked_.emplace_back(target);
      return present_.count(node.header.title.str()) > 0;
    };
    parts_.addSnippet = [this](const EntryNode& node, std::string_view dataFile, std::string_view target) {
      added_.push_back(node.header.title.str() + " -> " + std::string(target));
      dataFile_ = std::string(dataFile);
      walkScreens_.push_back(Screen());
      if (escAfter_ > 0 && added_.size() == static_cast<std::size_t>(escAfter_)) kit_.keys->Push(kKeyWordEsc);
    };
  }
  void TearDown() override {
    SetProgramTerminator(nullptr);
    RunExitChain();
    drive_.reset();
    setenv("PATH", oldPath_.c_str(), 1);
    HeadlessScreenTest::TearDown();
  }

  // The program file: a copy of this test program, with the payload behind it.
  void WriteProgram(const std::string& payload, const std::string& name = "MORVUPD") {
    std::filesystem::copy_file("/proc/self/exe", drive_->host(name));
    std::ofstream(drive_->host(name), std::ios::binary | std::ios::app) << payload;
    ownPath_ = "C:\\" + name;
  }

  // Runs the settings start-up and the run; the exit code of either end.
  int Run() {
    SettingsStartup(ownPath_);
    try {
      const int code = RunUpdate(parts_);
      RunExitChain();
      return code;
    } catch (const Ended& e) {
      return e.code;
    }
  }

  static std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    for (int r = 1; r <= ScreenRows(); ++r) rows.push_back(Row(r));
    return rows;
  }

  std::unique_ptr<TempDrive> drive_;
  std::string oldPath_;
  std::string release_;
  std::string ownPath_;
  UpdateRunParts parts_;
  std::uint8_t promptKey_ = kKeyEnter;
  std::string typed_;
  std::string proposed_;
  std::vector<std::string> promptScreen_;
  std::string obsoleteIn_;
  std::set<std::string> present_;
  std::vector<std::string> presentAsked_;
  std::vector<std::string> added_;
  std::string dataFile_;
  std::vector<std::vector<std::string>> walkScreens_;
  int escAfter_ = 0;
};

TEST_F(UpdateRunTest, ThePromptScreenTheWalkAndTheEnd) {
  WriteProgram(release_);
  drive_->write("NEWFOR.311", "The notes.\r\n");
  present_ = {"Blinking text"};
  std::vector<std::string> viewed;
  parts_.viewReleaseNotes = [&](std::string_view file) {
    viewed.emplace_back(file);
    EXPECT_EQ(WindowStack.count, 0);  // every window of the run is closed first
    EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(viewed, std::vector<std::string>{"NEWFOR.311"});

  // The prompt: the panel with its title, the intro text, the proposal.
  ASSERT_EQ(promptScreen_.size(), 25u);
  EXPECT_EQ(proposed_, "C:\\LIB\\");
  EXPECT_EQ(promptScreen_[0].substr(27, 26), " MORV Disk Update Program ");
  const std::string line1 = "This program will install the new MORV snippets for May, 1995. You ";
  const std::string line9 = "NEWFOR.311 files and all documentation files when finished.";
  EXPECT_EQ(promptScreen_[3].substr(4, line1.size()), line1);
  EXPECT_EQ(promptScreen_[11].substr(4, line9.size()), line9);

  // The walk: every entry asked for, in data-file order, the absent ones added.
  EXPECT_EQ(obsoleteIn_, "C:\\LIB\\");
  EXPECT_EQ(presentAsked_, (std::vector<std::string>{"C:\\LIB\\ANSI.MRV", "C:\\LIB\\STRINGS.MRV", "C:\\LIB\\CRC.MRV"}));
  EXPECT_EQ(added_, (std::vector<std::string>{"Trim a string -> C:\\LIB\\STRINGS.MRV", "CRC of a block -> C:\\LIB\\CRC.MRV"}));
  EXPECT_EQ(dataFile_, "MORV9505.DDD");
  ASSERT_EQ(walkScreens_.size(), 2u);
  const auto& last = walkScreens_[1];
  const std::string progress = "3   CRC.MRV CRC of a block                          ";
  EXPECT_EQ(last[15].substr(6, progress.size()), progress);
  EXPECT_EQ(last[15].substr(58, 12), "Time : 00:00");
  EXPECT_EQ(last[14].find(" Update MORV : MORV9505 "), 26u);  // centred on the window's top border
  EXPECT_NE(last[21].find("MORV Path : C:\\LIB\\"), std::string::npos);
  EXPECT_EQ(last[16].substr(6, 64), std::string(64, '\xB1'));  // the gauge at 3 of 3

  // The end: the data file is gone, the screen cleared.
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
  EXPECT_EQ(Row(12), std::string(80, ' '));
}

TEST_F(UpdateRunTest, TheLabelAndTitleAtTheirCellsAndColours) {
  WriteProgram(release_);
  parts_.addSnippet = [this](const EntryNode&, std::string_view, std::string_view) {
    if (!walkScreens_.empty()) return;
    walkScreens_.push_back(Screen());
    // "MORV Path : " in slot 1, the path in slot 5.
    const std::string row = Row(22);
    const std::size_t at = row.find("MORV Path : ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(Attr(22, static_cast<int>(at) + 1), ColourSlot(1));
    EXPECT_EQ(Attr(22, static_cast<int>(at) + 13), ColourSlot(5));
    EXPECT_EQ(Attr(16, 7), ColourSlot(3));
    EXPECT_EQ(Attr(1, 28), ColourSlot(4));
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(walkScreens_.size(), 1u);
}

TEST_F(UpdateRunTest, EscAtThePromptEndsQuietly) {
  WriteProgram(release_);
  promptKey_ = kKeyEsc;
  bool viewed = false;
  parts_.viewReleaseNotes = [&](std::string_view) { viewed = true; };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(viewed);  // NEWFOR.311 is absent
  EXPECT_TRUE(obsoleteIn_.empty());
  EXPECT_TRUE(presentAsked_.empty());
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
}

TEST_F(UpdateRunTest, ADirectoryThatDoesNotExistEndsQuietly) {
  WriteProgram(release_);
  typed_ = "C:\\NOWHERE";
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(presentAsked_.empty());
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
}

TEST_F(UpdateRunTest, AHostPathTypedAtThePromptIsTakenThroughTheDriveMap) {
  WriteProgram(release_);
  drive_->mkdir("home/me/snippets");
  // Typed letters reach the field upper-cased.
  std::string typed = drive_->host("home/me/snippets").string();
  for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  typed_ = typed;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(obsoleteIn_, "C:\\HOME\\ME\\SNIPPETS");
  ASSERT_EQ(presentAsked_.size(), 3u);
  EXPECT_EQ(presentAsked_[0], "C:\\HOME\\ME\\SNIPPETS\\ANSI.MRV");
}

TEST_F(UpdateRunTest, EscDuringTheWalkStopsBetweenEntries) {
  WriteProgram(release_);
  escAfter_ = 1;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(added_.size(), 1u);
  EXPECT_TRUE(UpdateRun.stoppedByEsc);
  EXPECT_EQ(UpdateRun.counter, 1);
  EXPECT_EQ(UpdateRun.gaugePercent, 33);  // the gauge stays at 1 of 3
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
}

TEST_F(UpdateRunTest, AnotherKeyWaitingHidesEscUntilTheEnd) {
  WriteProgram(release_);
  parts_.addSnippet = [this](const EntryNode& node, std::string_view, std::string_view) {
    added_.push_back(node.header.title.str());
    if (added_.size() == 1) kit_.keys->Push({0x1E61, kKeyWordEsc});  // "a", then Esc
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(added_.size(), 3u);
  EXPECT_FALSE(UpdateRun.stoppedByEsc);
}

TEST_F(UpdateRunTest, WithoutAPayloadTheFallbackIsUsedAndNeverDeleted) {
  WriteProgram("");
  drive_->write("MORV/FILES/GREPMORV.MRV", release_);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dataFile_, "\\MORV\\FILES\\GREPMORV.MRV");
  ASSERT_FALSE(walkScreens_.empty());
  EXPECT_EQ(walkScreens_[0][14].find(" Update MORV : GREPMORV "), 26u);
  EXPECT_TRUE(drive_->exists("MORV/FILES/GREPMORV.MRV"));
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
}

TEST(UpdateRunText, OnlyAnUpperCaseGrepmorvNameIsKept) {
  EXPECT_TRUE(DataFileIsKept("\\MORV\\FILES\\GREPMORV.MRV"));
  EXPECT_TRUE(DataFileIsKept("C:\\OLD\\XGREPMORVX.DDD"));
  EXPECT_FALSE(DataFileIsKept("C:\\OLD\\grepmorv.mrv"));
  EXPECT_FALSE(DataFileIsKept("MORV9505.DDD"));
}

TEST_F(UpdateRunTest, NoPayloadAndNoFallbackIsFatal) {
  WriteProgram("");
  kit_.keys->Push(kKeyWordEnter, 5000);
  std::string shown;
  kit_.screen->onShow = [&](const ScreenImage&) {
    if (kit_.keys->Now() < 5000) shown = Row(HalfRows() + 1);
  };
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(shown.find("ERROR : \\MORV\\FILES\\GREPMORV.MRV file not found !!"), std::string::npos) << shown;
  EXPECT_FALSE(Settings.started);  // the exit steps ran
}

TEST_F(UpdateRunTest, ADamagedOrEmptyReleaseIsFatalAndTheDataFileStays) {
  struct Case {
    std::string payload;
    const char* text;
  } cases[] = {
      {release_.substr(0, 40), "ERROR : "},
      // A header found where the end marker stands: a volume without entries.
      {std::string("\0\0-mv1-", 7) + std::string(40, '\0'), "ERROR : MORV file. No files in MORV file"},
      // An empty volume (end marker and trailer) has no header to find.
      {BuildVolume({}, true), "ERROR : BAD MORV file format"},
      {std::string(300, 'x'), "ERROR : BAD MORV file format"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "PROG" + std::to_string(n++);
    WriteProgram(c.payload, name);
    ResetSettings();
    kit_.keys->Push(kKeyWordEnter, kit_.keys->Now() + 5000);
    const std::int64_t keyAt = kit_.keys->Now() + 5000;
    std::string shown;
    kit_.screen->onShow = [&](const ScreenImage&) {
      if (kit_.keys->Now() < keyAt) shown = Row(HalfRows() + 1);
    };
    EXPECT_EQ(Run(), 1) << c.text;
    EXPECT_NE(shown.find(c.text), std::string::npos) << c.text << " / " << shown;
    EXPECT_TRUE(drive_->exists("MORV9505.DDD")) << c.text;
    EXPECT_TRUE(presentAsked_.empty());
    std::filesystem::remove(drive_->host("MORV9505.DDD"));
  }
}

// The current drive is a small file system of its own; the program file
// lies on another drive.
TEST_F(UpdateRunTest, TooLittleFreeSpaceIsFatalBeforeAnythingIsWritten) {
  drive_->mkdir("small");
  const std::string small = drive_->host("small").string();
  if (std::system(("PATH=/usr/sbin:/usr/bin:/sbin:/bin mount -t tmpfs -o size=256k tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here";
  WriteProgram(release_ + std::string(200000 - release_.size(), '\0'));
  dos::ConfigureDrives("C=" + small + ";D=" + drive_->host().string(), small);
  ownPath_ = "D:\\MORVUPD";
  kit_.keys->Push(kKeyWordEnter, 5000);
  std::string shown;
  kit_.screen->onShow = [&](const ScreenImage&) {
    if (kit_.keys->Now() < 5000) shown = Row(HalfRows() + 1);
  };
  const int code = Run();
  const bool nothingWritten = std::filesystem::is_empty(small);
  std::system(("PATH=/usr/sbin:/usr/bin:/sbin:/bin umount '" + small + "'").c_str());
  EXPECT_EQ(code, 1);
  EXPECT_NE(shown.find("We Need AT LEAST 400000 bytes of FREE disk space"), std::string::npos) << shown;
  EXPECT_TRUE(nothingWritten);
}

// The program's own parts: the prompt typed into, the real merge.
TEST_F(UpdateRunTest, TheProgramsPartsInstallTheRelease) {
  WriteProgram(release_);
  drive_->write("LIB/ANSI.MRV", BuildVolume({Snippet("0001.PAS", "ANSI.MRV", "Colours")}));
  parts_ = ProgramUpdateParts();
  kit_.keys->Push(kKeyWordEnter);
  EXPECT_EQ(Run(), 0);
  for (const char* v : {"LIB/ANSI.MRV", "LIB/STRINGS.MRV", "LIB/CRC.MRV"}) EXPECT_TRUE(drive_->exists(v)) << v;
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
}

// A library on a read-only file system: the first volume the merge must
// change ends the run with its fatal box, and nothing is changed.
TEST_F(UpdateRunTest, AReadOnlyLibraryIsFatalAndLeftAsItWas) {
  const std::string lib = drive_->host("LIB").string();
  const std::string sh = "PATH=/usr/sbin:/usr/bin:/sbin:/bin ";
  std::filesystem::remove(drive_->host("LIB/ANSI.MRV"));
  if (std::system((sh + "mount -t tmpfs -o size=1m tmpfs '" + lib + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "a file system cannot be mounted here";
  drive_->write("LIB/ANSI.MRV", BuildVolume({Snippet("0001.PAS", "ANSI.MRV", "Colours")}));
  const std::string before = drive_->read("LIB/ANSI.MRV");
  const bool readOnly = std::system((sh + "mount -o remount,ro '" + lib + "'").c_str()) == 0;
  WriteProgram(release_);
  // The walk of the drive never enters another file system: MORV names it.
  setenv("MORV", "C:\\LIB", 1);
  parts_ = ProgramUpdateParts();
  kit_.keys->Push(kKeyWordEnter);
  kit_.keys->Push(kKeyWordEnter, 5000);
  std::string shown;
  kit_.screen->onShow = [&](const ScreenImage&) {
    if (kit_.keys->Now() < 5000) shown = Row(HalfRows() + 1);
  };
  const int code = readOnly ? Run() : -1;
  const std::string after = drive_->read("LIB/ANSI.MRV");
  const bool onlyTheVolume = std::distance(std::filesystem::directory_iterator(lib), {}) == 1;
  std::system((sh + "umount '" + lib + "'").c_str());
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(code, 1);
  EXPECT_NE(shown.find("ERROR : MORV file. File access denied"), std::string::npos) << shown;
  EXPECT_EQ(after, before);
  EXPECT_TRUE(onlyTheVolume);
}

TEST_F(UpdateRunTest, EscDuringTheSearchLeavesAnEmptyProposal) {
  WriteProgram(release_);
  std::filesystem::remove(drive_->host("LIB/ANSI.MRV"));
  drive_->write("ZZZ/ANSI.MRV", "x");
  kit_.keys->Push(kKeyWordEsc);
  promptKey_ = kKeyEsc;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(proposed_, "");
}

TEST_F(UpdateRunTest, OnFortyThreeRowsThePanelFillsTheScreen) {
  Start(HeadlessSetup{43, true});
  WriteProgram(release_, "READUPD");
  drive_->write("READER.INI", "43/50=YES\r\nCOLOR=BLUE\r\n");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(promptScreen_.size(), 43u);
  EXPECT_EQ(static_cast<std::uint8_t>(promptScreen_[42][0]), 0xC0);  // the panel's lower-left corner
  EXPECT_EQ(promptScreen_[0].substr(27, 26), " MORV Disk Update Program ");
  ASSERT_FALSE(walkScreens_.empty());
  EXPECT_NE(walkScreens_[0][21].find("MORV Path : C:\\LIB\\"), std::string::npos);
  EXPECT_NE(drive_->read("READER.INI").find("COLOR=BLUE\r\n43/50=YES\r\n"), std::string::npos);
}

std::int64_t gFakeMs = 0;

// The search shows the directory it has reached once a second has passed,
// in the message box, and ends at an Esc.
TEST_F(UpdateRunTest, TheSearchShowsItsDirectoryAboutOnceASecondAndEndsAtEsc) {
  CenteredMessageBox(0x3F, 0x3F, 0x3E, ".. Finding MORV path ");
  gFakeMs = 100000;
  LibrarySearchWatch watch([] { return gFakeMs; });
  EXPECT_TRUE(watch("C:\\A\\"));
  gFakeMs += 999;
  EXPECT_TRUE(watch("C:\\B\\"));
  EXPECT_EQ(watch.shown, 0);
  gFakeMs += 1;
  EXPECT_TRUE(watch("C:\\C\\"));
  EXPECT_EQ(watch.shown, 1);
  const int textRow = ScreenRows() / 2 - 1;
  EXPECT_NE(Row(textRow).find(".. Finding MORV path C:\\C\\"), std::string::npos) << Row(textRow);
  EXPECT_EQ(WindowStack.count, 1);  // the box replaced, not stacked
  const std::string deep = "C:\\" + std::string(60, 'D') + "\\";
  gFakeMs += 1000;
  EXPECT_TRUE(watch(deep));
  EXPECT_NE(Row(textRow).find(".. Finding MORV path ..." + deep.substr(deep.size() - 45)), std::string::npos)
      << Row(textRow);
  EXPECT_EQ(WindowStack.count, 1);
  const int textCol = static_cast<int>(Row(textRow).find(".. Finding")) + 1;
  EXPECT_EQ(Attr(textRow, textCol) & 0x7F, ColourSlot(5));
  kit_.keys->Push(kKeyWordEsc);
  gFakeMs += 50;
  EXPECT_FALSE(watch("C:\\E\\"));
}

TEST(UpdateRunText, TheCounterColumnHoldsFourDigits) {
  EXPECT_EQ(ProgressText(7, "ANSI.MRV", "Blink").view().substr(0, 20), "7   ANSI.MRV Blink  ");
  EXPECT_EQ(ProgressText(9999, "ANSI.MRV", "Blink").view().substr(0, 17), "9999ANSI.MRV Blin");
  EXPECT_EQ(ProgressText(12345, "ANSI.MRV", "Blink").view().substr(0, 17), "1234ANSI.MRV Blin");
  EXPECT_EQ(ProgressText(1, "ANSI.MRV", std::string(80, 'x')).size(), 62u);
}

TEST(UpdateRunText, TheIntroduction) {
  EXPECT_EQ(kIntroText[0], "This program will install the new ~MORV~ snippets for May, 1995. You ");
  EXPECT_EQ(kIntroText[6], "MUST be ~MORV~ verison 3.x  files.  If not,  you will have to  convert the");
  EXPECT_TRUE(kIntroText[2].empty());
  EXPECT_TRUE(kIntroText[9].empty());
}

}  // namespace
}  // namespace morv
