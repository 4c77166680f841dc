// morvupd in tmux, carrying a release packed by `morv pack`: the prompt
// screen at its cells, the walk and its gauge, the library afterwards, a
// second run, Esc at the prompt and during the walk, a damaged release.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace morv {
namespace {

using testing::TmuxSession;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdateProgramE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    std::string tmpl = (fs::temp_directory_path() / "morve2e.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
    world_ = base_ / "world";
    ASSERT_EQ(std::system(("'" MORV_SOURCE_DIR "/scripts/make-demo-world.sh' '" MORV_BIN_DIR "' '" + world_.string() +
                           "'").c_str()),
              0);
  }
  void TearDown() override {
    session_.reset();
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }

  // No copy of the release is left: the program's own directory for it
  // (under TMPDIR) is gone, and nothing was written where it was started.
  bool NoCopyLeft() { return fs::is_empty(base_ / "tmp") && !fs::exists(world_ / "MORV9505.DDD"); }

  // After a walk the summary waits for a key; it goes.
  void AnswersTheSummary(int timeoutMs = 30000) {
    ASSERT_TRUE(session_->WaitFor("Press any key", 0, timeoutMs)) << Dump();
    session_->SendKey("Enter");
  }

  // The run ends with the release notes in the viewer; Esc leaves it, and
  // the program ends with exit code 0, no copy of the release left.
  void EndsAfterTheReleaseNotes(int timeoutMs = 30000) {
    ASSERT_TRUE(session_->WaitFor("New snippets of this release", 0, timeoutMs)) << Dump();
    session_->SendKey("Escape");
    int status = -1;
    ASSERT_TRUE(session_->WaitForEnd(status, timeoutMs)) << Dump();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(NoCopyLeft());
  }

  // The update program carrying a release of 10,000 snippets for four
  // volumes. Entries of each of the big release's four volumes: a walk long enough
  // that a key or a signal sent once it shows lands in it (a walk of 2,000
  // entries could end before them).
  static constexpr int kBigVolumeEntries = 2500;
  void MakeBigRelease() {
    const fs::path src = base_ / "generated";
    const fs::path release = base_ / "BIG.MRV";
    for (const std::string v : {"ANSI", "CRC", "STRINGS", "DATETIME"}) {
      fs::create_directories(src / v);
      for (int i = 1; i <= kBigVolumeEntries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%.4s%04d.PAS", v.c_str(), i);
        std::ofstream(src / v / name, std::ios::binary)
            << "PROGRAM " << v << i << ";\r\n{ snippet " << i << " of " << v << " }\r\nBEGIN END.\r\n\x1A";
      }
      ASSERT_EQ(Morv("add '" + release.string() + "' '" + (src / v).string() + "'/*.PAS --volume-name " + v +
                     ".MRV --title 'Generated " + v + "'").find("morv:"),
                std::string::npos);
    }
    fs::remove(world_ / "MORVUPD");
    ASSERT_NE(Morv("pack '" + release.string() + "' -o '" + (world_ / "MORVUPD").string() + "'").find("packed"),
              std::string::npos);
  }

  // The big release confirmed at the prompt, its walk under way.
  void StartTheBigWalk(const std::string& after = "") {
    MakeBigRelease();
    Start(80, 25, after);
    ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\LIB\\", 15)) << Dump();
    session_->SendKey("Enter");
    ASSERT_TRUE(session_->WaitFor("Time : ", 16, 20000)) << Dump();
  }

  // Every volume of the library tests clean, and no backup or temporary file
  // is left; the number of generated snippets in it.
  int CheckLibraryWhole() {
    const std::string tested = Morv("test '" + (world_ / "LIB").string() + "'/*.MRV");
    EXPECT_EQ(tested.find("fault"), std::string::npos) << tested;
    for (const auto& e : fs::directory_iterator(world_ / "LIB")) {
      EXPECT_TRUE(e.is_regular_file()) << e.path();
      EXPECT_EQ(e.path().extension(), ".MRV") << e.path();
    }
    int generated = 0;
    for (const char* v : {"ANSI.MRV", "CRC.MRV", "STRINGS.MRV", "DATETIME.MRV"}) {
      const std::string json = Morv("list --json '" + (world_ / "LIB" / v).string() + "'");
      for (std::size_t at = json.find("\"title\": \"Generated"); at != std::string::npos;
           at = json.find("\"title\": \"Generated", at + 1))
        ++generated;
    }
    return generated;
  }

  void Start(int cols = 80, int rows = 25, const std::string& redirect = "") {
    fs::create_directories(base_ / "tmp");
    session_ = std::make_unique<TmuxSession>("cd '" + world_.string() + "' && env -u MORV MORV_SOUND=off TERM=screen "
                                             "TMPDIR='" + (base_ / "tmp").string() + "' MORV_DRIVES='C=" +
                                             world_.string() + "' ./MORVUPD" + redirect,
                                             cols, rows);
    ASSERT_TRUE(session_->Started());
  }

  // What the shell runs after the program to look at the terminal it was
  // given back: its modes into a file, then a line; the exit status stays
  // the program's.
  std::string AfterTheProgram() {
    return "; s=$?; stty -a > '" + (base_ / "stty.txt").string() + "'; echo program ended; sleep 2; (exit $s)";
  }
  // The terminal as the shell found it: the normal screen, the cursor shown,
  // line editing and echo on.
  void ExpectTerminalUsable() {
    ASSERT_TRUE(session_->WaitFor("program ended")) << Dump();
    EXPECT_EQ(session_->Query("#{alternate_on}"), "0") << Dump();
    EXPECT_EQ(session_->Query("#{cursor_flag}"), "1");
    const std::string stty = " " + ReadFile(base_ / "stty.txt");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_NE(stty.find(" echo"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
  }

  std::string Dump() { return session_->Text(); }
  std::u32string RowText(int row) { return session_->Capture().at(static_cast<std::size_t>(row - 1)); }

  std::string Morv(const std::string& args) { return testing::RunCommand("'" MORV_BIN_DIR "/morv' " + args + " 2>&1"); }

  fs::path base_, world_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(UpdateProgramE2e, ThePromptScreenThenEscEndsWithExitCodeZero) {
  Start();
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\LIB\\", 15)) << Dump();
  EXPECT_EQ(RowText(1).substr(27, 26), U" MORV Disk Update Program ");
  EXPECT_EQ(RowText(1)[0], testing::Glyph(0xDA));  // the panel's outer box
  EXPECT_EQ(RowText(4).substr(4, 38), U"This program will install the new MORV");
  EXPECT_EQ(RowText(12).substr(4, 10), U"NEWFOR.311");
  // The input dialog: its window at row 14, column 9, the title centred on
  // its top border, the prompt and the proposal in the field.
  EXPECT_EQ(RowText(14)[8], testing::Glyph(0xDA));
  EXPECT_EQ(RowText(14).substr(34, 13), U" Update MORV ");
  EXPECT_EQ(RowText(15).substr(10, 26), U" MORV Files Path : C:\\LIB\\");
  // The release is copied out into a directory of the program's own, never
  // where it was started.
  EXPECT_FALSE(fs::exists(world_ / "MORV9505.DDD"));
  int copies = 0;
  for (const auto& d : fs::directory_iterator(base_ / "tmp")) copies += fs::exists(d.path() / "MORV9505.DDD");
  EXPECT_EQ(copies, 1);

  session_->SendKey("Escape");
  EndsAfterTheReleaseNotes();
}

// Every volume of the library as `morv list --json` shows it.
std::string LibraryJson(const fs::path& lib, const std::string& tool) {
  std::vector<std::string> volumes;
  for (const auto& e : fs::directory_iterator(lib)) volumes.push_back(e.path().filename().string());
  std::sort(volumes.begin(), volumes.end());
  std::string all;
  for (const std::string& v : volumes)
    all += testing::RunCommand("'" + tool + "' list --json '" + (lib / v).string() + "' 2>&1");
  return all;
}

TEST_F(UpdateProgramE2e, EnterRunsTheWalkAndASecondRunAddsNothing) {
  Start(80, 25, AfterTheProgram());
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\LIB\\", 15)) << Dump();
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("The update is done.")) << Dump();
  EXPECT_TRUE(session_->WaitFor(" 325 added, 1 present, 0 not usable, ")) << Dump();
  AnswersTheSummary();
  EndsAfterTheReleaseNotes();
  // The same summary stands on the terminal once the program has ended.
  ASSERT_TRUE(session_->WaitFor("program ended")) << Dump();
  EXPECT_NE(session_->History().find("morvupd: 325 added, 1 present, 0 not usable, 0 obsolete removed, 10 new volumes"),
            std::string::npos)
      << session_->History();

  // Every new snippet is in its volume with the fields of the release.
  const std::string json = LibraryJson(world_ / "LIB", MORV_BIN_DIR "/morv");
  for (const char* title : {"Blinking text through ANSI", "CRC-32 of a file", "Trim a string", "Pad a string",
                            "The day of the week", "Colours through ANSI", "CRC-16 of a buffer"})
    EXPECT_NE(json.find(std::string("\"title\": \"") + title + "\""), std::string::npos) << title << "\n" << json;
  EXPECT_NE(json.find("\"volumeTitle\": \"STRING HANDLING ROUTINES\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"volumeName\": \"DATETIME.MRV\""), std::string::npos) << json;
  // Each entry of the release is in the library with its crc32, date and time.
  const std::string release = Morv("list --json '" + (world_ / "RELEASE" / "RELEASE.MRV").string() + "'");
  for (const char* field : {"\"crc32\": ", "\"fileDate\": ", "\"fileTime\": "}) {
    for (std::size_t at = release.find(field); at != std::string::npos; at = release.find(field, at + 1)) {
      const std::string value = release.substr(at, release.find(',', at) - at);
      EXPECT_NE(json.find(value), std::string::npos) << value;
    }
  }
  // The snippet already in the library was not added again.
  std::size_t cursorMoves = 0;
  for (std::size_t at = json.find("Cursor moves through ANSI"); at != std::string::npos;
       at = json.find("Cursor moves through ANSI", at + 1))
    ++cursorMoves;
  EXPECT_EQ(cursorMoves, 1u);
  EXPECT_EQ(Morv("test '" + (world_ / "LIB").string() + "'/*.MRV").find("fault"), std::string::npos);

  // A second run adds nothing.
  const std::string before = json;
  Start();
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\LIB\\", 15)) << Dump();
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor(" 0 added, 326 present, 0 not usable, ")) << Dump();
  AnswersTheSummary();
  EndsAfterTheReleaseNotes();
  EXPECT_EQ(LibraryJson(world_ / "LIB", MORV_BIN_DIR "/morv"), before);
}

// A release of 2,000 snippets for four volumes takes the walk a few seconds:
// Esc stops it between two entries, and every volume is whole afterwards.
TEST_F(UpdateProgramE2e, EscDuringTheWalkStopsBetweenEntriesWithEveryVolumeWhole) {
  ASSERT_NO_FATAL_FAILURE(StartTheBigWalk());
  // The walk: the counter, volume and title on row 16, the gauge under it.
  const auto screen = session_->Capture();
  EXPECT_NE(screen[15].find(U"Generated"), std::u32string::npos);
  for (int col = 7; col <= 70; ++col) {
    const char32_t c = screen[16][static_cast<std::size_t>(col - 1)];
    EXPECT_TRUE(c == testing::Glyph(0xB1) || c == testing::Glyph(0xDB)) << "gauge column " << col;
  }
  EXPECT_EQ(screen[17].substr(6, 2), U"0%");
  EXPECT_NE(screen[14].find(U" Update MORV : MORV9505 "), std::u32string::npos);
  session_->SendKey("Escape");
  ASSERT_TRUE(session_->WaitFor("The update was stopped after entry ", 0, 60000)) << Dump();
  AnswersTheSummary();
  EndsAfterTheReleaseNotes(60000);

  // Stopped before the end, and nothing half done.
  const int generated = CheckLibraryWhole();
  EXPECT_GT(generated, 0);
  EXPECT_LT(generated, 4 * kBigVolumeEntries);
}

// SIGTERM from outside during the walk ends the program between two entries
// through its exit steps, with the terminal given back. The snippets the walk
// had decided were waiting for their volumes: none is half in, every volume
// is whole, and no copy of the release is left (the program file carries it
// for the next run).
TEST_F(UpdateProgramE2e, SigtermDuringTheWalkLeavesEveryVolumeWholeAndTheTerminalUsable) {
  ASSERT_NO_FATAL_FAILURE(StartTheBigWalk(AfterTheProgram()));
  const int pid = session_->ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectTerminalUsable());
  EXPECT_EQ(Dump().find("MORV Disk Update Program"), std::string::npos) << Dump();  // the screen is given back
  int status = -1;
  ASSERT_TRUE(session_->WaitForEnd(status, 60000)) << Dump();
  EXPECT_EQ(status, 128 + SIGTERM);
  const int generated = CheckLibraryWhole();
  EXPECT_LT(generated, 4 * kBigVolumeEntries);
  EXPECT_TRUE(NoCopyLeft());
}

// A run-time error in the real program: started in C:\START, which is
// renamed while the prompt waits, the end cannot return there. The checked
// change of directory raises error 3, the error report shows it, and after
// a key the program ends with exit code 0 and the terminal given back.
TEST_F(UpdateProgramE2e, ARunTimeErrorShowsTheErrorReportAndEndsWithExitCodeZeroAfterAKey) {
  fs::create_directory(world_ / "START");
  session_ = std::make_unique<TmuxSession>("cd '" + (world_ / "START").string() +
                                           "' && env -u MORV MORV_SOUND=off TERM=screen MORV_DRIVES='C=" +
                                           world_.string() + "' ../MORVUPD" + AfterTheProgram());
  ASSERT_TRUE(session_->Started());
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\LIB\\", 15)) << Dump();
  fs::rename(world_ / "START", world_ / "MOVED");
  session_->SendKey("Escape");
  ASSERT_TRUE(session_->WaitFor("Error Description :  Path not found", 14)) << Dump();
  // The box of 9 rows from row 10: title, labels, values and the button.
  EXPECT_NE(RowText(10).find(U" Disk Error "), std::u32string::npos) << Dump();
  EXPECT_EQ(RowText(12).substr(21, 20), U"Error Source      : ");
  EXPECT_EQ(RowText(13).substr(21, 33), U"Error Code        :  3 - $0003   ");
  EXPECT_EQ(RowText(18).substr(29, 17), U"Any Key Continues");
  int status = -1;
  EXPECT_FALSE(session_->Ended(status));  // it waits for the key
  session_->SendKey("x");
  ASSERT_NO_FATAL_FAILURE(ExpectTerminalUsable());
  EXPECT_EQ(Dump().find("Error Code"), std::string::npos) << Dump();  // the screen is given back
  ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
  EXPECT_EQ(status, 0);
}

TEST_F(UpdateProgramE2e, ADamagedReleaseShowsItsFatalBoxAndEndsWithExitCodeOne) {
  // The update program with only the first 60 bytes of the release behind it.
  const std::string release = ReadFile(world_ / "RELEASE" / "RELEASE.MRV");
  fs::remove(world_ / "MORVUPD");
  fs::copy_file(MORV_BIN_DIR "/morvupd", world_ / "MORVUPD");
  std::ofstream(world_ / "MORVUPD", std::ios::binary | std::ios::app) << release.substr(0, 60);
  Start();
  ASSERT_TRUE(session_->WaitFor("ERROR : BAD MORV file format", 13)) << Dump();
  session_->SendKey("Enter");
  int status = -1;
  ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(NoCopyLeft());  // a fatal end leaves no copy of the release
}

// The proposal is a real library: a stray file named like a volume and a
// volume of a name the library does not have, in directories the walk
// meets first, are passed over. A directory that does not exist, or one
// without volumes, is asked about before anything is written; "no" goes
// back to the prompt, and Esc there ends the run with nothing changed.
TEST_F(UpdateProgramE2e, OnlyARealLibraryIsProposedAndOtherPlacesAreAskedFor) {
  fs::create_directories(world_ / "AAA");
  std::ofstream(world_ / "AAA" / "ANSI.MRV") << "fifty random bytes that are nothing like a volume..";
  fs::create_directories(world_ / "AAB");
  fs::copy_file(world_ / "LIB" / "ANSI.MRV", world_ / "AAB" / "OTHER.MRV");
  fs::create_directories(world_ / "EMPTY");
  Start();
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\LIB\\", 15)) << Dump();
  session_->SendText("C:\\LIBB");
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("Directory not found :")) << Dump();
  EXPECT_TRUE(session_->WaitFor("Make it and start a new MORV library there ? (Y/N)")) << Dump();
  session_->SendText("n");
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\LIBB", 15)) << Dump();
  session_->SendText("C:\\EMPTY");
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("There are no MORV files in")) << Dump();
  session_->SendText("n");
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\EMPTY", 15)) << Dump();
  session_->SendKey("Escape");
  EndsAfterTheReleaseNotes();
  EXPECT_FALSE(fs::exists(world_ / "LIBB"));
  EXPECT_TRUE(fs::is_empty(world_ / "EMPTY"));
  EXPECT_EQ(ReadFile(world_ / "AAA" / "ANSI.MRV"), "fifty random bytes that are nothing like a volume..");
}

TEST_F(UpdateProgramE2e, ATerminalSmallerThan80By25IsRefusedBeforeAnythingChanges) {
  Start(70, 20, " 2>'" + (base_ / "stderr").string() + "'");
  int status = -1;
  ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadFile(base_ / "stderr"),
            "morvupd: the terminal has 70 columns and 20 rows; at least 80 columns and 25 rows are needed.\n");
  EXPECT_FALSE(fs::exists(world_ / "MORV9505.DDD"));
}

}  // namespace
}  // namespace morv
