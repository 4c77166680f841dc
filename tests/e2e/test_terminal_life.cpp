// The terminal's life with the screen demo in tmux: the error report of a
// run-time error, the standard ending of a crash, a stop and continue, a
// resize, Ctrl-L, and a terminal whose terminfo strings carry padding.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"

namespace morv {
namespace {

using testing::TmuxSession;

const std::string kDemo = std::string(MORV_BIN_DIR) + "/morvscreen";

class TerminalLifeE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    std::string dir = (std::filesystem::temp_directory_path() / "morve2e.XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    session_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // The demo with drive C: on the test's own directory; `after` runs when it
  // has ended. Then the shell says so and keeps the pane open for a while:
  // tmux shows an ended pane without its cursor.
  void Start(const std::string& args, const std::string& term = "screen", const std::string& after = "") {
    session_ = std::make_unique<TmuxSession>("env MORV_SOUND=off MORV_DRIVES=C=" + dir_.string() + " TERM=" + term +
                                             " " + kDemo + " " + args + "; s=$?;" + after +
                                             " echo program ended; sleep 2; (exit $s)");
    ASSERT_TRUE(session_->Started());
  }

  std::string Dump() { return session_->Text(); }

  // The panel's four corners and the last line of the demo are on the screen.
  bool WholeScreenShown() {
    const auto lines = session_->Capture();
    if (lines.size() < 25) return false;
    return lines[0][0] == testing::Glyph(0xDA) && lines[0][79] == testing::Glyph(0xBF) &&
           lines[24][0] == testing::Glyph(0xC0) && lines[24][79] == testing::Glyph(0xD9) &&
           lines[21].find(U"Ready.") != std::u32string::npos;
  }

  bool WaitForWholeScreen(int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!WholeScreenShown()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
  }

  // The terminal given back, seen by the shell after the program: the normal
  // screen, the cursor shown, the mouse reporting off.
  void ExpectTerminalGivenBack() {
    ASSERT_TRUE(session_->WaitFor("program ended")) << Dump();
    EXPECT_EQ(session_->Query("#{alternate_on}"), "0") << Dump();
    EXPECT_EQ(session_->Query("#{cursor_flag}"), "1");
    EXPECT_EQ(session_->Query("#{mouse_standard_flag}#{mouse_sgr_flag}"), "00");
  }

  // The demo ended by `sig` from outside: exit status `status`, the terminal
  // given back with line editing and echo on, and `line` (none when empty)
  // written after it. The screen is read while the pane is alive: tmux
  // redraws an ended pane on its own.
  void SignalAndExpectAUsableTerminal(int sig, int status, const std::string& line) {
    const std::string modes = (dir_ / "stty.txt").string();
    Start("", "screen", " stty -a > " + modes + ";");
    ASSERT_TRUE(WaitForWholeScreen()) << Dump();
    EXPECT_EQ(session_->Query("#{mouse_standard_flag}#{mouse_sgr_flag}"), "11") << "the wheel reaches the program";
    const int pid = session_->ProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    ExpectTerminalGivenBack();
    if (line.empty()) {
      EXPECT_FALSE(session_->WaitFor("Runtime error", 0, 100)) << Dump();
    } else {
      EXPECT_TRUE(session_->WaitFor(line, 1, 1000)) << Dump();
    }
    int ended = -1;
    ASSERT_TRUE(session_->WaitForEnd(ended)) << Dump();
    EXPECT_EQ(ended, status);
    std::ifstream in(modes);
    std::stringstream text;
    text << in.rdbuf();
    const std::string stty = " " + text.str();
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << "line editing is back: " << stty;
    EXPECT_NE(stty.find(" echo"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
  }

  std::filesystem::path dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(TerminalLifeE2e, AFailingCheckedOpenShowsTheErrorReportAndEndsWithZeroAfterAKey) {
  Start("--open 'C:\\MISSING.TXT'");
  ASSERT_TRUE(session_->WaitFor(" Disk Error ", 10)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Error Source      :  ", 12));
  EXPECT_TRUE(session_->WaitFor("Error Code        :  2 - $0002", 13)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Error Description :  File not found", 14));
  EXPECT_TRUE(session_->WaitFor("Any Key Continues", 18));
  int status = -1;
  EXPECT_FALSE(session_->Ended(status)) << "it waits for the key";
  session_->SendText("x");
  ExpectTerminalGivenBack();
  ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
  EXPECT_EQ(status, 0);
}

TEST_F(TerminalLifeE2e, ADivisionByZeroInTheProcessorShowsTheErrorReport) {
  Start("--divide-by 0");
  ASSERT_TRUE(session_->WaitFor(" Unrecoverable Error ", 10)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Error Code        :  200 - $00C8", 13)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Error Description :  Division by zero", 14));
  session_->SendKey("Enter");
  ExpectTerminalGivenBack();
  int status = -1;
  ASSERT_TRUE(session_->WaitForEnd(status)) << Dump();
  EXPECT_EQ(status, 0);
}

TEST_F(TerminalLifeE2e, ACrashSignalEndsWithTheStandardEndingAndAUsableTerminal) {
  SignalAndExpectAUsableTerminal(SIGSEGV, 216, "Runtime error 216 at 0000:0000.");
}

TEST_F(TerminalLifeE2e, BreakSignalsFromOutsideEndLikeABreakAndGiveTheTerminalBack) {
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    SignalAndExpectAUsableTerminal(sig, 255, "");  // as a DOS break ends the program
  }
}

TEST_F(TerminalLifeE2e, AWindowTooSmallShowsOneLineAndTheScreenComesBackWithoutAKey) {
  Start("");
  ASSERT_TRUE(WaitForWholeScreen()) << Dump();
  session_->Resize(70, 20);
  ASSERT_TRUE(session_->WaitFor("Please enlarge the window to at least 80 x 25.", 1)) << Dump();
  const auto small = session_->Capture();
  for (std::size_t r = 1; r < small.size(); ++r) {
    EXPECT_EQ(small[r].find_first_not_of(U' '), std::u32string::npos) << "one line only, row " << r + 1 << "\n"
                                                                        << Dump();
  }
  session_->Resize(80, 25);
  EXPECT_TRUE(WaitForWholeScreen()) << Dump();
  int status = -1;
  EXPECT_FALSE(session_->Ended(status)) << "the program went on";
}

TEST_F(TerminalLifeE2e, StopAndContinueGiveTheTerminalBackAndRedrawWithoutAKey) {
  // An interactive shell with job control, as a user has.
  session_ = std::make_unique<TmuxSession>("exec env -i HOME=" + dir_.string() +
                                           " PATH=/usr/bin:/bin TERM=screen PS1='shell$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(session_->Started());
  ASSERT_TRUE(session_->WaitFor("shell$")) << Dump();
  session_->SendText("MORV_SOUND=off " + kDemo + "\n");
  ASSERT_TRUE(WaitForWholeScreen()) << Dump();
  const int pid = session_->ProgramPid();
  ASSERT_GT(pid, 0);

  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(session_->WaitFor("Stopped")) << Dump();
  EXPECT_EQ(session_->Query("#{alternate_on}"), "0") << "the shell has its screen back";
  EXPECT_EQ(session_->Query("#{cursor_flag}"), "1");
  EXPECT_EQ(session_->Query("#{mouse_standard_flag}#{mouse_sgr_flag}"), "00") << "and its mouse";

  session_->SendText("fg\n");
  EXPECT_TRUE(WaitForWholeScreen()) << "redrawn without a key to the program\n" << Dump();
  session_->SendText("q");
  EXPECT_TRUE(session_->WaitFor("shell$")) << Dump();
}

TEST_F(TerminalLifeE2e, CtrlLRedrawsAScreenThatWasSpoilt) {
  Start("");
  ASSERT_TRUE(WaitForWholeScreen()) << Dump();
  // Something else writes to the terminal and clears it.
  const int fd = open(session_->Query("#{pane_tty}").c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string spoil = "\033[H\033[2Jspoilt";
  ASSERT_EQ(write(fd, spoil.data(), spoil.size()), static_cast<ssize_t>(spoil.size()));
  close(fd);
  ASSERT_TRUE(session_->WaitFor("spoilt", 1)) << Dump();
  EXPECT_FALSE(WholeScreenShown());
  session_->SendKey("C-l");
  EXPECT_TRUE(WaitForWholeScreen()) << Dump();
  EXPECT_FALSE(session_->WaitFor("Ctrl-L", 16, 300)) << "no key for the program";
}

TEST_F(TerminalLifeE2e, AVt100ShowsNoPaddingMarkers) {
  Start("", "vt100");
  ASSERT_TRUE(WaitForWholeScreen()) << Dump();
  EXPECT_FALSE(session_->WaitFor("$<", 0, 300)) << Dump();
  session_->SendText("q");
  int status = -1;
  ASSERT_TRUE(session_->WaitForEnd(status));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(session_->WaitFor("$<", 0, 100)) << Dump();
}

}  // namespace
}  // namespace morv
