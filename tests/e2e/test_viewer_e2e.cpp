// morv view in tmux: a text file browsed, searched, shown in hex, the help
// window, printing into a file sink; an ANSI file played; Esc ends with 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"

namespace morv {
namespace {

using testing::TmuxSession;

class ViewerE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvview.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    session_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  void Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void Start(const std::string& file) {
    session_ = std::make_unique<TmuxSession>("cd '" + dir_.string() + "' && env MORV_SOUND=off TERM=screen MORV_DRIVES='C=" +
                                             dir_.string() + "' MORV_LPT1='" + (dir_ / "LPT1.PRN").string() +
                                             "' " MORV_BIN_DIR "/morv view " + file);
    ASSERT_TRUE(session_->Started());
  }

  std::string Dump() { return session_->Text(); }

  void ExpectEndWith(int code) {
    int status = -1;
    ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
    EXPECT_EQ(status, code);
  }

  std::filesystem::path dir_;
  std::unique_ptr<TmuxSession> session_;
};

std::string Lines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + (i == 60 ? " needle" : "") + "\r\n";
  return s;
}

TEST_F(ViewerE2e, BrowseSearchHexHelpAndEsc) {
  Write("notes.txt", Lines(100));
  Start("notes.txt");
  ASSERT_TRUE(session_->WaitFor(" VIEW : NOTES.TXT ", 1)) << Dump();
  ASSERT_TRUE(session_->WaitFor("line 1 ", 2)) << Dump();
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  // The status line's arrows are their glyphs.
  EXPECT_TRUE(session_->WaitFor("End,\u2191,\u2193,\u2190,\u2192", 25)) << Dump();

  session_->SendKey("NPage");
  ASSERT_TRUE(session_->WaitFor("Line : 24 ", 25)) << Dump();
  EXPECT_TRUE(session_->WaitFor("line 24 ", 2)) << Dump();

  session_->SendText("f");
  ASSERT_TRUE(session_->WaitFor(" ENTER VALUE ")) << Dump();
  ASSERT_TRUE(session_->WaitFor("Search for: ")) << Dump();
  session_->SendText("NEEDLE");
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("line 60 needle", 2)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Line : 60 ", 25)) << Dump();

  session_->SendText("h");
  ASSERT_TRUE(session_->WaitFor("\u2502" "6C696E65203630206E6565646C652020", 2)) << Dump();
  session_->SendText("h");
  ASSERT_TRUE(session_->WaitFor("line 60 needle     ", 2)) << Dump();

  session_->SendKey("F1");
  ASSERT_TRUE(session_->WaitFor(" VIEW : HELP ")) << Dump();
  EXPECT_TRUE(session_->WaitFor(" F          Find text", 3)) << Dump();
  EXPECT_TRUE(session_->WaitFor(" Any Key Continues ")) << Dump();
  session_->SendText("x");
  ASSERT_TRUE(session_->WaitFor("line 61 ", 3)) << Dump();

  session_->SendKey("Escape");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, PrintModeToAFileSink) {
  Write("notes.txt", Lines(100));
  Start("notes.txt");
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  session_->SendText("p");
  ASSERT_TRUE(session_->WaitFor("Print[ON]", 25)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
  std::string want;
  for (int i = 2; i <= 23; ++i) want += "line " + std::to_string(i) + "\r\n";
  want += "\x0C\r\n";
  EXPECT_EQ(Read("LPT1.PRN"), want);
}

TEST_F(ViewerE2e, AnAnsiFilePlaysFirst) {
  Write("art.ans", "\x1B[2J\x1B[1;33mYELLOW\x1B[0m plain\r\n\x1B[5;10Hplaced\r\nend of art\r\n");
  Start("art.ans");
  ASSERT_TRUE(session_->WaitFor(" ... Any key Continues ..", 25)) << Dump();
  EXPECT_TRUE(session_->WaitFor("YELLOW plain", 2)) << Dump();
  EXPECT_TRUE(session_->WaitFor("         placed", 6)) << Dump();  // row 5, column 10 of the text area
  const auto lines = session_->Capture();
  EXPECT_EQ(lines[1].find(U"\x1B"), std::u32string::npos);
  session_->SendText(" ");
  ASSERT_TRUE(session_->WaitFor(" VIEW : ART.ANS ", 1)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, ARepaintAfterTheTerminalWasResized) {
  // Something else writes over the terminal; the resize that follows makes
  // the viewer send its whole screen again while it waits for a key.
  Write("notes.txt", Lines(100));
  Start("notes.txt");
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  const int pid = session_->ProgramPid();
  ASSERT_GT(pid, 0);
  {
    std::ofstream tty("/proc/" + std::to_string(pid) + "/fd/1");
    tty << "\x1B[H\x1B[2JSTRAY OUTPUT" << std::flush;
  }
  ASSERT_TRUE(session_->WaitFor("STRAY OUTPUT", 1)) << Dump();
  ASSERT_EQ(kill(pid, SIGWINCH), 0);
  EXPECT_TRUE(session_->WaitFor(" VIEW : NOTES.TXT ", 1, 3000)) << Dump();
  EXPECT_TRUE(session_->WaitFor("line 12 ", 13, 3000)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Line : 1 ", 25, 3000)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

}  // namespace
}  // namespace morv
