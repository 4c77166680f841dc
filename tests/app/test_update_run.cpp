// The update run on the headless screen with the real merge, prompt and
// viewer, driven by scripted keys: the data file chosen and copied, the
// screens at their cells, the walk and its ends, the fatal ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/program_file.h"
#include "app/update_run.h"
#include "archive/test_volume_builder.h"
#include "platform/directory_lock.h"
#include "platform/dos_files.h"
#include "platform/fault_injection.h"
#include "platform/screen/exit_chain.h"
#include "platform/screen/key_input.h"
#include "settings/settings.h"
#include "support/temp_drive.h"
#include "support/unprivileged.h"
#include "support/volume_image.h"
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

using Screen = std::vector<std::string>;

bool Holds(const Screen& s, std::string_view text) {
  for (const std::string& row : s)
    if (row.find(text) != std::string::npos) return true;
  return false;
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
    // The program's own directory for the release is made under TMPDIR:
    // here, inside the test's drive, where the test can see it go.
    drive_->mkdir("tmp");
    oldTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", drive_->host("tmp").c_str(), 1);
    release_ = BuildVolume({Snippet("0001.PAS", "ANSI.MRV", "Blinking text"),
                            Snippet("0002.PAS", "STRINGS.MRV", "Trim a string"),
                            Snippet("0003.PAS", "CRC.MRV", "CRC of a block")},
                           true, "MORV FILES AFTER : 02/28/95");
    // The library holds the first snippet already.
    drive_->write("LIB/ANSI.MRV", BuildVolume({Snippet("0001.PAS", "ANSI.MRV", "Blinking text")}));
    Watch();
  }
  void TearDown() override {
    SetProgramTerminator(nullptr);
    RunExitChain();
    dos::ClearFaultPlan();
    unsetenv("MORV_LOCK_WAIT");
    if (oldTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp_.c_str(), 1);
    drive_.reset();
    setenv("PATH", oldPath_.c_str(), 1);
    HeadlessScreenTest::TearDown();
  }

  // Every screen the run shows, and what a test wants done at a show; the
  // summary at the end is answered with a key, once it shows with no key
  // waiting.
  void Watch() {
    kit_.screen->onShow = [this](const ScreenImage&) {
      shows_.push_back(Current());
      if (atShow_) atShow_(shows_.back());
      if ((Holds(shows_.back(), "The update is done.") || Holds(shows_.back(), "The update was stopped")) &&
          kit_.keys->Left() == 0)
        kit_.keys->Push(kKeyWordEnter);
    };
  }
  // No file is left of the release's copy: the program's directory for it
  // is gone, and nothing was written where the program was started.
  bool NoCopyLeft() const {
    return std::filesystem::is_empty(drive_->host("tmp")) && !drive_->exists("MORV9505.DDD");
  }

  // The program file: a copy of this test program, with the payload behind it.
  void WriteProgram(const std::string& payload, const std::string& name = "MORVUPD") {
    std::filesystem::copy_file("/proc/self/exe", drive_->host(name));
    std::ofstream(drive_->host(name), std::ios::binary | std::ios::app) << payload;
    ownPath_ = "C:\\" + name;
  }

  // Types text (then Enter) at the prompt.
  void Type(std::string_view text) {
    for (const char c : text) kit_.keys->Push(KeyWordOfAscii(static_cast<std::uint8_t>(c)));
    kit_.keys->Push(kKeyWordEnter);
  }

  // Runs the settings start-up and the run; the exit code of either end.
  int Run() {
    SettingsStartup(ownPath_);
    try {
      const int code = RunUpdate();
      RunExitChain();
      return code;
    } catch (const Ended& e) {
      return e.code;
    }
  }

  static Screen Current() {
    Screen rows;
    for (int r = 1; r <= ScreenRows(); ++r) rows.push_back(Row(r));
    return rows;
  }
  // The screens of the walk: the progress line of an entry on row 16.
  std::vector<Screen> WalkScreens() const {
    std::vector<Screen> walk;
    for (const Screen& s : shows_)
      if (s.size() > 15 && s[14].find(" Update MORV : ") != std::string::npos && s[15][6] != ' ') walk.push_back(s);
    return walk;
  }
  // The first screen shown whose row (any row for 0) holds the text; empty
  // when none.
  Screen Showing(int row, std::string_view text) const {
    for (const Screen& s : shows_) {
      if (row == 0 ? Holds(s, text)
                   : static_cast<int>(s.size()) >= row && s[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos)
        return s;
    }
    return {};
  }
  // Types the key at the prompt once it is shown (the search before it
  // takes an Esc for itself).
  void AtThePrompt(std::uint16_t key) {
    atShow_ = [this, key, done = false](const Screen& s) mutable {
      if (done || !Holds(s, " MORV Files Path : ")) return;
      done = true;
      kit_.keys->Push(key);
    };
  }
  testing::VolumeImage Volume(std::string_view rel) const { return testing::ReadVolumeImage(drive_->dos(rel)); }

  std::unique_ptr<TempDrive> drive_;
  std::string oldPath_;
  std::string oldTmp_;
  std::string release_;
  std::string ownPath_;
  std::vector<Screen> shows_;
  std::function<void(const Screen&)> atShow_;
};

TEST_F(UpdateRunTest, ThePromptScreenTheWalkAndTheEnd) {
  WriteProgram(release_);
  drive_->write("NEWFOR.311", "The notes.\r\n");
  kit_.keys->Push(kKeyWordEnter);  // the proposal
  bool notesAfterTheRun = false;
  atShow_ = [&](const Screen& s) {
    if (notesAfterTheRun || !Holds(s, "The notes.")) return;
    notesAfterTheRun = NoCopyLeft();
    kit_.keys->Push(kKeyWordEsc);  // out of the release notes
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(notesAfterTheRun);  // after the data file has gone

  // The prompt: the panel with its title, the intro text, the proposal.
  const Screen prompt = Showing(0, " MORV Files Path : C:\\LIB\\");
  ASSERT_EQ(prompt.size(), 25u);
  EXPECT_EQ(prompt[0].substr(27, 26), " MORV Disk Update Program ");
  const std::string line1 = "This program will install the new MORV snippets for May, 1995. You ";
  const std::string line9 = "NEWFOR.311 files and all documentation files when finished.";
  EXPECT_EQ(prompt[3].substr(4, line1.size()), line1);
  EXPECT_EQ(prompt[11].substr(4, line9.size()), line9);

  // The walk: an entry's number, volume and title, the time, the gauge.
  const std::vector<Screen> walk = WalkScreens();
  ASSERT_GE(walk.size(), 2u);
  const Screen& second = walk[1];
  const std::string progress = "2   STRINGS.MRV Trim a string                       ";
  EXPECT_EQ(second[15].substr(6, progress.size()), progress);
  EXPECT_EQ(second[15].substr(58, 12), "Time : 00:00");
  EXPECT_EQ(second[14].find(" Update MORV : MORV9505 "), 26u);  // centred on the window's top border
  EXPECT_NE(second[21].find("MORV Path : C:\\LIB\\"), std::string::npos);
  EXPECT_EQ(second[16].substr(6, 42), std::string(42, '\xB1'));  // the gauge at 2 of 3
  EXPECT_NE(second[16][48], '\xB1');

  // What the merge did: the first snippet was there, the two others went in.
  EXPECT_EQ(UpdateRun.counter, 3u);
  EXPECT_EQ(UpdateRun.merged.added, 2u);
  EXPECT_EQ(UpdateRun.merged.present, 1u);
  EXPECT_EQ(UpdateRun.merged.volumesCreated, 2u);
  EXPECT_EQ(Volume("LIB/ANSI.MRV").headers.size(), 1u);
  ASSERT_EQ(Volume("LIB/STRINGS.MRV").headers.size(), 1u);
  EXPECT_EQ(Volume("LIB/STRINGS.MRV").headers[0].title, "Trim a string");
  EXPECT_EQ(Volume("LIB/CRC.MRV").headers.size(), 1u);

  // The summary, then the end: the copy of the release is gone, the screen
  // cleared.
  const Screen summary = Showing(0, "The update is done.");
  ASSERT_FALSE(summary.empty());
  EXPECT_TRUE(Holds(summary, " 2 added, 1 present, 0 not usable, "));
  EXPECT_TRUE(Holds(summary, " 0 obsolete removed, 2 new volumes "));
  EXPECT_EQ(SummaryText(UpdateRun.merged), "2 added, 1 present, 0 not usable, 0 obsolete removed, 2 new volumes");
  EXPECT_TRUE(NoCopyLeft());
  EXPECT_EQ(Row(12), std::string(80, ' '));
}

TEST_F(UpdateRunTest, TheLabelAndTitleAtTheirCellsAndColours) {
  WriteProgram(release_);
  kit_.keys->Push(kKeyWordEnter);
  bool checked = false;
  atShow_ = [&](const Screen& s) {
    if (checked || s[15].substr(6, 4) != "1   ") return;
    checked = true;
    // "MORV Path : " in slot 1, the path in slot 5.
    const std::size_t at = s[21].find("MORV Path : ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(Attr(22, static_cast<int>(at) + 1), ColourSlot(1));
    EXPECT_EQ(Attr(22, static_cast<int>(at) + 13), ColourSlot(5));
    EXPECT_EQ(Attr(16, 7), ColourSlot(3));
    EXPECT_EQ(Attr(1, 28), ColourSlot(4));
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(checked);
}

TEST_F(UpdateRunTest, EscAtThePromptEndsQuietly) {
  WriteProgram(release_);
  bool prompted = false;
  atShow_ = [&](const Screen& s) {
    if (!prompted && Holds(s, " MORV Files Path : ")) {
      prompted = true;
      kit_.keys->Push(kKeyWordEsc);
    }
  };
  const std::string ansi = drive_->read("LIB/ANSI.MRV");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(WalkScreens().empty());
  EXPECT_EQ(drive_->read("LIB/ANSI.MRV"), ansi);
  EXPECT_FALSE(drive_->exists("LIB/STRINGS.MRV"));
  EXPECT_TRUE(NoCopyLeft());
}

// A typed directory that does not exist is offered to be made: N goes back
// to the prompt (here Esc then ends, nothing made), Y makes it and starts a
// new library there. The run never ends in silence with nothing done.
TEST_F(UpdateRunTest, ADirectoryThatDoesNotExistIsOfferedAndNeverEndsInSilence) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Y" : "N");
    ResetSettings();
    shows_.clear();
    WriteProgram(release_, yes ? "MORVUPD2" : "MORVUPD");
    Type("C:\\NOWHERE");
    int prompts = 0;
    atShow_ = [&, answered = false](const Screen& s) mutable {
      if (!answered && Holds(s, "Directory not found :")) {
        answered = true;
        kit_.keys->Push(yes ? 0x1579 : 0x316E);  // "y" or "n"
      } else if (!yes && answered && Holds(s, " MORV Files Path : ") && prompts++ == 0) {
        kit_.keys->Push(kKeyWordEsc);
      }
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(drive_->exists("NOWHERE"), yes);
    EXPECT_EQ(WalkScreens().empty(), !yes);
    if (yes) {
      EXPECT_EQ(Volume("NOWHERE/ANSI.MRV").headers.size(), 1u);
      EXPECT_EQ(Volume("NOWHERE/CRC.MRV").headers.size(), 1u);
    }
    EXPECT_TRUE(NoCopyLeft());
  }
}

TEST_F(UpdateRunTest, AHostPathTypedAtThePromptIsTakenThroughTheDriveMap) {
  WriteProgram(release_);
  drive_->mkdir("home/me/snippets");
  Type(drive_->host("home/me/snippets").string());  // typed letters reach the field upper-cased
  // It holds no volume: the run asks before it starts a library there.
  atShow_ = [&, answered = false](const Screen& s) mutable {
    if (answered || !Holds(s, "There are no MORV files in")) return;
    answered = true;
    kit_.keys->Push(0x1579);  // "y"
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(Showing(22, "MORV Path : C:\\HOME\\ME\\SNIPPETS").empty());
  EXPECT_EQ(Volume("home/me/snippets/ANSI.MRV").headers.size(), 1u);
  EXPECT_EQ(Volume("home/me/snippets/CRC.MRV").headers.size(), 1u);
}

TEST_F(UpdateRunTest, EscDuringTheWalkStopsBetweenEntries) {
  WriteProgram(release_);
  std::filesystem::remove(drive_->host("LIB/ANSI.MRV"));
  drive_->write("LIB/MISC.MRV", BuildVolume({{"A.PAS", "a"}}));
  kit_.keys->Push(kKeyWordEnter);
  atShow_ = [&](const Screen& s) {
    if (s[15].substr(6, 4) == "1   " && s[14].find(" Update MORV : ") != std::string::npos) kit_.keys->Push(kKeyWordEsc);
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(UpdateRun.merged.stopped);
  EXPECT_EQ(UpdateRun.counter, 1u);
  EXPECT_EQ(UpdateRun.gaugePercent, 33);  // the gauge stays at 1 of 3
  // What the walk decided before the Esc went in.
  EXPECT_EQ(UpdateRun.merged.added, 1u);
  EXPECT_EQ(Volume("LIB/ANSI.MRV").headers.size(), 1u);
  EXPECT_FALSE(drive_->exists("LIB/STRINGS.MRV"));
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
}

TEST_F(UpdateRunTest, AnotherKeyWaitingHidesEscUntilTheEnd) {
  WriteProgram(release_);
  kit_.keys->Push(kKeyWordEnter);
  bool pushed = false;
  atShow_ = [&](const Screen& s) {
    if (pushed || s[15].substr(6, 4) != "1   ") return;
    pushed = true;
    kit_.keys->Push({0x1E61, kKeyWordEsc});  // "a", then Esc
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(pushed);
  EXPECT_EQ(UpdateRun.counter, 3u);
  EXPECT_FALSE(UpdateRun.merged.stopped);
}

TEST_F(UpdateRunTest, WithoutAPayloadTheFallbackIsUsedAndNeverDeleted) {
  WriteProgram("");
  drive_->write("MORV/FILES/GREPMORV.MRV", release_);
  kit_.keys->Push(kKeyWordEnter);
  EXPECT_EQ(Run(), 0);
  const std::vector<Screen> walk = WalkScreens();
  ASSERT_FALSE(walk.empty());
  EXPECT_EQ(walk[0][14].find(" Update MORV : GREPMORV "), 26u);
  EXPECT_EQ(UpdateRun.merged.added, 2u);
  EXPECT_TRUE(drive_->exists("MORV/FILES/GREPMORV.MRV"));
  EXPECT_TRUE(NoCopyLeft());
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

TEST_F(UpdateRunTest, ADamagedOrEmptyReleaseIsFatalAndLeavesNoCopy) {
  struct Case {
    std::string payload;
    const char* text;
  } cases[] = {
      {release_.substr(0, 40), "ERROR : "},
      // A header found where the end marker stands: a volume without entries.
      {std::string("\0\0-mv1-", 7) + std::string(40, '\0'), "ERROR : MORV file. No files in MORV file"},
      // A volume without entries (end marker and trailer).
      {BuildVolume({}, true), "ERROR : MORV file. No files in MORV file"},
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
    EXPECT_TRUE(NoCopyLeft()) << c.text;
  }
}

// The current drive has too little room for twice the release: the run
// ends before anything is written.
TEST_F(UpdateRunTest, TooLittleFreeSpaceIsFatalBeforeAnythingIsWritten) {
  WriteProgram(release_ + std::string(200000 - release_.size(), '\0'));
  dos::FaultPlan plan;
  plan.freeBytes = 399999;
  dos::SetFaultPlan(plan);
  kit_.keys->Push(kKeyWordEnter, 5000);
  std::string shown;
  kit_.screen->onShow = [&](const ScreenImage&) {
    if (kit_.keys->Now() < 5000) shown = Row(HalfRows() + 1);
  };
  const int code = Run();
  EXPECT_EQ(dos::FaultPointsPassed(), 0u);  // nothing written
  dos::ClearFaultPlan();
  EXPECT_EQ(code, 1);
  EXPECT_NE(shown.find("We Need AT LEAST 400000 bytes of FREE disk space"), std::string::npos) << shown;
  EXPECT_FALSE(drive_->exists("MORV9505.DDD"));
}

// A library that cannot be written (here every write is refused as on a
// read-only file system): the first volume the merge must change ends the
// run with its fatal box, and nothing is changed.
TEST_F(UpdateRunTest, AReadOnlyLibraryIsFatalAndLeftAsItWas) {
  WriteProgram(release_);
  const std::string before = drive_->read("LIB/ANSI.MRV");
  kit_.keys->Push(kKeyWordEnter);
  kit_.keys->Push(kKeyWordEnter, 5000);
  std::string shown;
  bool refusing = false;
  kit_.screen->onShow = [&](const ScreenImage&) {
    if (kit_.keys->Now() < 5000) shown = Row(HalfRows() + 1);
    // The payload's copy is written before the library is: refuse every
    // write from the walk on.
    if (!refusing && Row(15).find(" Update MORV : ") != std::string::npos) {
      refusing = true;
      dos::SetFaultPlan({dos::FaultAction::kFail, 1, EROFS});
    }
  };
  const int code = Run();
  dos::ClearFaultPlan();
  EXPECT_EQ(code, 1);
  EXPECT_NE(shown.find("ERROR : MORV file. File access denied"), std::string::npos) << shown;
  EXPECT_EQ(drive_->read("LIB/ANSI.MRV"), before);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(drive_->host("LIB"))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"ANSI.MRV"});
  EXPECT_TRUE(NoCopyLeft());  // the program file still carries the release for the next run
}

// While another program holds the library the run says so in a box and
// waits; Esc, or the end of the wait, ends it with the fatal box, nothing
// changed.
TEST_F(UpdateRunTest, AnotherProgramHoldingTheLibraryIsWaitedForThenFatal) {
  dos::DirectoryLock other;
  ASSERT_EQ(other.Acquire("C:\\LIB", 0), dos::kOk);
  const std::string before = drive_->read("LIB/ANSI.MRV");
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc ? "Esc" : "the wait ends");
    ResetSettings();
    WriteProgram(release_, esc ? "MORVUPD" : "MORVUPD2");
    setenv("MORV_LOCK_WAIT", esc ? "60" : "1", 1);
    kit_.keys->Push(kKeyWordEnter);
    bool boxShown = false;
    std::string fatal;
    kit_.screen->onShow = [&](const ScreenImage&) {
      for (int r = 1; r <= ScreenRows(); ++r) {
        if (!boxShown && Row(r).find(kLibraryInUseText) != std::string::npos) {
          boxShown = true;
          if (esc) kit_.keys->Push(kKeyWordEsc);
          kit_.keys->Push(kKeyWordEnter, kit_.keys->Now() + 5000);
        }
        if (Row(r).find("ERROR : ") != std::string::npos) fatal = Row(r);
      }
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(boxShown);
    EXPECT_NE(fatal.find("ERROR : MORV file. File is in use by another program"), std::string::npos) << fatal;
    EXPECT_EQ(drive_->read("LIB/ANSI.MRV"), before);
    EXPECT_FALSE(drive_->exists("LIB/STRINGS.MRV"));
  }
}

// The release's copy goes into a directory of the program's own, made new:
// a link named like the data file where the program starts is never
// written through, and never touched.
TEST_F(UpdateRunTest, ALinkNamedLikeTheDataFileIsLeftAlone) {
  WriteProgram(release_);
  drive_->write("SECRET", "not to be overwritten");
  std::filesystem::create_symlink(drive_->host("SECRET"), drive_->host("MORV9505.DDD"));
  kit_.keys->Push(kKeyWordEnter);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(drive_->host("MORV9505.DDD")));
  EXPECT_EQ(drive_->read("SECRET"), "not to be overwritten");
  EXPECT_EQ(UpdateRun.merged.added, 2u);
  EXPECT_TRUE(std::filesystem::is_empty(drive_->host("tmp")));
}

// Where the release cannot be copied out the run ends with a message that
// says where and why, and leaves nothing: a full disk, a directory that
// cannot be made.
TEST_F(UpdateRunTest, ACopyThatCannotBeMadeIsFatalWithItsReason) {
  WriteProgram(release_);
  kit_.keys->Push(kKeyWordEnter, 5000);
  std::string shown;
  kit_.screen->onShow = [&](const ScreenImage&) {
    if (kit_.keys->Now() < 5000) shown = Row(HalfRows() + 1);
  };
  dos::SetFaultPlan({dos::FaultAction::kFail, 1, ENOSPC});
  EXPECT_EQ(Run(), 1);
  dos::ClearFaultPlan();
  EXPECT_NE(shown.find("ERROR : Release not copied to C:\\TMP\\MORVUPD."), std::string::npos) << shown;
  EXPECT_NE(shown.find(": Disk is full"), std::string::npos) << shown;
  EXPECT_TRUE(NoCopyLeft());

  // TMPDIR a directory this user cannot write.
  ResetSettings();
  testing::RunUnprivileged({drive_->host()}, [&] {
    ASSERT_EQ(chmod(drive_->host("tmp").c_str(), 0555), 0);
    kit_.keys->Push(kKeyWordEnter, kit_.keys->Now() + 5000);
    const std::int64_t keyAt = kit_.keys->Now() + 5000;
    shown.clear();
    kit_.screen->onShow = [&](const ScreenImage&) {
      if (kit_.keys->Now() < keyAt) shown = Row(HalfRows() + 1);
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(shown.find("ERROR : No directory for the release (File access denied)"), std::string::npos) << shown;
    EXPECT_TRUE(NoCopyLeft());
  });
}

TEST_F(UpdateRunTest, EscDuringTheSearchLeavesAnEmptyProposal) {
  WriteProgram(release_);
  std::filesystem::remove(drive_->host("LIB/ANSI.MRV"));
  drive_->write("ZZZ/ANSI.MRV", "x");
  kit_.keys->Push(kKeyWordEsc);  // the search
  AtThePrompt(kKeyWordEsc);
  EXPECT_EQ(Run(), 0);
  const Screen prompt = Showing(0, " MORV Files Path : ");
  ASSERT_FALSE(prompt.empty());
  EXPECT_TRUE(Showing(0, " MORV Files Path : C:").empty());  // nothing proposed
}

TEST_F(UpdateRunTest, OnFortyThreeRowsThePanelFillsTheScreen) {
  Start(HeadlessSetup{43, true});
  WriteProgram(release_, "READUPD");
  drive_->write("READER.INI", "43/50=YES\r\nCOLOR=BLUE\r\n");
  Watch();
  kit_.keys->Push(kKeyWordEnter);
  EXPECT_EQ(Run(), 0);
  const Screen prompt = Showing(1, " MORV Disk Update Program ");
  ASSERT_EQ(prompt.size(), 43u);
  EXPECT_EQ(static_cast<std::uint8_t>(prompt[42][0]), 0xC0);  // the panel's lower-left corner
  ASSERT_FALSE(WalkScreens().empty());
  EXPECT_NE(WalkScreens()[0][21].find("MORV Path : C:\\LIB\\"), std::string::npos);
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
