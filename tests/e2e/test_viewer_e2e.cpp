// morv view in tmux: a text file browsed, searched, shown in hex, the help
// window, printing into a file sink; an ANSI file played; Esc ends with 0.
// Files as this host writes them: LF line ends, a line of 10,000
// characters, UTF-8; the whole terminal and a resize; the keys of a pager,
// the mouse wheel; a printer that fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"

namespace morv {
namespace {

using testing::Glyph;
using testing::TmuxSession;

class ViewerE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    std::string tmpl = (std::filesystem::temp_directory_path() / "morvview.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // The session goes first, so that its server is killed before the directory it works in is
  // removed. An empty dir_ means set-up stopped early and nothing is to be removed.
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

  // `before` is the start of the command line (a pipe into morv view -).
  void Start(const std::string& file, int cols = 80, int rows = 25, std::string printer = "",
             const std::string& before = "") {
    if (printer.empty()) printer = (dir_ / "LPT1.PRN").string();
    // cd holds for the whole pipeline, while the env settings reach only the viewer, since
    // `before` stands in front of them. On a second Start the new session is built before the old
    // one is destroyed; both can live at once because each has its own socket and status file.
    session_ = std::make_unique<TmuxSession>("cd '" + dir_.string() + "' && " + before +
                                                 "env MORV_SOUND=off TERM=screen MORV_DRIVES='C=" + dir_.string() +
                                                 "' TMPDIR='" + dir_.string() + "' MORV_LPT1='" + printer +
                                                 "' " MORV_BIN_DIR "/morv view " + file,
                                             cols, rows);
    ASSERT_TRUE(session_->Started());
  }
  // The names in the test's directory that the viewer of standard input
  // made (its private copy): none once it has ended.
  int CopiesLeft() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) n += e.path().filename().string().rfind("morv-view.", 0) == 0;
    return n;
  }

  std::string Dump() { return session_->Text(); }

  // The viewer of `seq 1 500` read through a pipe or a FIFO, under its
  // title: G goes to its end while the copy it was read into stands, q
  // leaves with 0 and the copy goes.
  void PageToTheEndOfACopyAndLeave(const std::string& title) {
    ASSERT_TRUE(session_->WaitFor(title, 1)) << Dump();
    session_->SendText("G");
    ASSERT_TRUE(session_->WaitFor("Line : 478 ", 25)) << Dump();
    EXPECT_EQ(CopiesLeft(), 1);
    session_->SendText("q");
    ExpectEndWith(0);
    EXPECT_EQ(CopiesLeft(), 0);
  }

  // The pid of `morv view -` of this session (the pipe's reader, a child of
  // the pane's shell) once it catches `signal`, so that a signal sent then
  // reaches its handler and not the start of the shell or of the program;
  // -1 when that does not come within 10 s.
  int ViewerTaking(int signal) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const std::string find =
          "pgrep -n -P " + session_->Query("#{pane_pid}") + " -f '^" MORV_BIN_DIR "/morv view -$'";
      int pid = -1;
      if (FILE* p = popen(find.c_str(), "r")) {
        if (std::fscanf(p, "%d", &pid) != 1) pid = -1;
        pclose(p);
      }
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; pid > 0 && std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return pid;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return -1;
  }

  // The status is the shell's $?, so an end by a signal shows as 128 plus the signal's number.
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
  // Typed in capitals while the file has small letters: the search must ignore case.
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
  EXPECT_TRUE(session_->WaitFor(" F  /       Find text", 3)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Esc/q/F10   Leave", 22)) << Dump();
  EXPECT_TRUE(session_->WaitFor(" Any Key Continues ")) << Dump();
  session_->SendText("x");
  ASSERT_TRUE(session_->WaitFor("line 61 ", 3)) << Dump();

  session_->SendKey("Escape");
  ExpectEndWith(0);
}

// As a pager does: with standard input redirected the keys come from the
// terminal itself, a FIFO is read as a pipe is, and with neither a file nor
// a pipe the file is asked for.
TEST_F(ViewerE2e, FilesAndStreamsAsAPagerTakesThem) {
  Write("notes.txt", Lines(100));
  Start("notes.txt </dev/null");
  ASSERT_TRUE(session_->WaitFor(" VIEW : NOTES.TXT ", 1)) << Dump();
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  session_->SendKey("NPage");
  ASSERT_TRUE(session_->WaitFor("Line : 24 ", 25)) << Dump();
  session_->SendText("q");
  ExpectEndWith(0);

  // A FIFO (as a process substitution gives) is read as a pipe into
  // morv view - is; the terminal itself is not taken for a text.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  Start("fifo", 80, 25, "", "(seq 1 500 > fifo &); ");
  ASSERT_NO_FATAL_FAILURE(PageToTheEndOfACopyAndLeave(" VIEW : FIFO "));
  Start("/dev/tty");
  ExpectEndWith(2);
  EXPECT_FALSE(session_->WaitFor(" VIEW : ", 0, 100)) << Dump();

  // No file and nothing piped in: the file is asked for.
  Start("");
  ExpectEndWith(2);
  // (tmux may lose the first line of a pane whose program ends at once: the
  // usage line after it is looked for.)
  EXPECT_TRUE(session_->WaitFor("morv: see 'morv --help', or 'morv COMMAND --help'")) << Dump();
  EXPECT_FALSE(session_->WaitFor(" VIEW : ", 0, 100)) << Dump();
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
  // The sequences clear the screen, set bold yellow, reset it, and move to row 5, column 10; the
  // nine blanks wanted before "placed" are columns 1 to 9.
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
    // Descriptor 1 of the viewer is the pane's terminal, so this text reaches the screen without
    // the viewer knowing. The sequence homes the cursor and clears first.
    std::ofstream tty("/proc/" + std::to_string(pid) + "/fd/1");
    tty << "\x1B[H\x1B[2JSTRAY OUTPUT" << std::flush;
  }
  // Shows that the old picture is really gone; otherwise the checks below could pass without a
  // repaint.
  ASSERT_TRUE(session_->WaitFor("STRAY OUTPUT", 1)) << Dump();
  // Only the signal is sent; the pane keeps its 80 x 25, so the rows are expected back where they
  // were.
  ASSERT_EQ(kill(pid, SIGWINCH), 0);
  EXPECT_TRUE(session_->WaitFor(" VIEW : NOTES.TXT ", 1, 3000)) << Dump();
  EXPECT_TRUE(session_->WaitFor("line 12 ", 13, 3000)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Line : 1 ", 25, 3000)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

std::string LfLines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST_F(ViewerE2e, AnLfFileShowsALineARow) {
  Write("stdio.h", "#ifndef _STDIO_H\n#define _STDIO_H 1\n\nextern int printf (const char *, ...);\n#endif\n");
  Start("stdio.h");
  ASSERT_TRUE(session_->WaitFor("#ifndef _STDIO_H ", 2)) << Dump();
  EXPECT_TRUE(session_->WaitFor("#define _STDIO_H 1 ", 3)) << Dump();
  EXPECT_TRUE(session_->WaitFor("extern int printf (const char *, ...);", 5)) << Dump();
  EXPECT_TRUE(session_->WaitFor("#endif", 6)) << Dump();
  // An LF taken for a character would show as the code page 437 glyph of 0x0A.
  for (const auto& row : session_->Capture()) EXPECT_EQ(row.find(Glyph(0x0A)), std::u32string::npos);
  session_->SendText("q");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, ALineOfTenThousandCharactersIsReachedAndSearched) {
  // The line is 10002 + 6 + 20 + 3 = 10031 characters long, with the word beyond column 10,000.
  std::string line(10002, '.');
  line += "needle";
  line += std::string(20, '.') + "END";
  Write("long.txt", "first\r\n" + line + "\r\nlast\r\n");
  Start("long.txt");
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  // To its end with Ctrl-Right, and no further.
  session_->SendKeyRepeated("C-Right", 1300);
  // With 80 columns the last full view starts at 10031 - 80 + 1 = 9952, and the column must stop
  // there. The longer timeout leaves room for the 1300 keys.
  ASSERT_TRUE(session_->WaitFor("Col : 9952 ", 25, 20000)) << Dump();
  EXPECT_TRUE(session_->WaitFor("......needle....................END", 3)) << Dump();
  session_->SendKey("Home");
  ASSERT_TRUE(session_->WaitFor("Col : 1 ", 25)) << Dump();
  session_->SendText("/");
  ASSERT_TRUE(session_->WaitFor("Search for: ")) << Dump();
  session_->SendText("needle");
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("needle", 2)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Line : 2 ", 25)) << Dump();
  // The found word is marked: its cells look unlike the dots around it.
  const auto lines = session_->Capture();
  // The word covers `at` to at + 5, with dots on both sides. They are one-cell characters, so an
  // index means the same cell in the text and in the styles.
  const std::size_t at = lines[1].find(U"needle");
  ASSERT_NE(at, std::u32string::npos);
  const auto styles = session_->CaptureStyles();
  EXPECT_NE(styles[1][at], styles[1][at - 1]);
  EXPECT_EQ(styles[1][at], styles[1][at + 5]);
  EXPECT_NE(styles[1][at + 5], styles[1][at + 6]);
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, TheViewerTakesTheWholeTerminalAndFollowsAResize) {
  std::string wide;
  for (int i = 1; i <= 100; ++i) wide += "row " + std::to_string(i) + " " + std::string(110, '=') + "|\n";
  Write("wide.txt", wide);
  Start("wide.txt", 120, 40);
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 40)) << Dump();
  EXPECT_TRUE(session_->WaitFor(" VIEW : WIDE.TXT ", 1)) << Dump();
  EXPECT_TRUE(session_->WaitFor("row 38 ", 39)) << Dump();
  EXPECT_EQ(session_->Capture()[2].substr(115, 2), U"=|") << "the text reaches column 117 of 120";

  session_->Resize(100, 30);
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 30, 5000)) << Dump();
  EXPECT_TRUE(session_->WaitFor("row 28 ", 29)) << Dump();
  EXPECT_TRUE(session_->WaitFor(" VIEW : WIDE.TXT ", 1)) << Dump();
  session_->SendKey("End");
  // At 30 rows 28 are left for text, so the last page starts at 100 - 28 + 1 = 73.
  EXPECT_TRUE(session_->WaitFor("Line : 73 ", 30)) << Dump();
  EXPECT_TRUE(session_->WaitFor("row 100 ", 29)) << Dump();
  session_->SendKey("F10");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, TheKeysOfAPager) {
  Write("notes.txt", LfLines(100));
  Start("notes.txt");
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  const std::pair<const char*, const char*> steps[] = {
      {" ", "Line : 24 "}, {" ", "Line : 47 "}, {"b", "Line : 24 "}, {"G", "Line : 78 "}, {"g", "Line : 1 "},
  };
  for (auto [key, status] : steps) {
    session_->SendText(key);
    ASSERT_TRUE(session_->WaitFor(status, 25)) << key << "\n" << Dump();
  }
  session_->SendText("q");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, SlashSearchesForwardAndQuestionMarkBackward) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + (i % 30 == 0 ? " mark" : "") + "\n";
  Write("notes.txt", text);
  Start("notes.txt");
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  session_->SendText("/");
  ASSERT_TRUE(session_->WaitFor("Search for: ")) << Dump();
  session_->SendText("mark");
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("Line : 30 ", 25)) << Dump();
  session_->SendText("n");
  ASSERT_TRUE(session_->WaitFor("Line : 60 ", 25)) << Dump();
  session_->SendText("?");
  ASSERT_TRUE(session_->WaitFor("Search for: ")) << Dump();
  session_->SendKey("Enter");  // the text offered is the last one
  ASSERT_TRUE(session_->WaitFor("Line : 30 ", 25)) << Dump();
  session_->SendText("n");  // on backward
  ASSERT_TRUE(session_->WaitFor("\"MARK\" Not Found.  Press any key", 25)) << Dump();
  session_->SendText("x");
  ASSERT_TRUE(session_->WaitFor("Line : 30 ", 25)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, TheMouseWheelScrollsThreeLinesANotch) {
  Write("notes.txt", LfLines(100));
  Start("notes.txt");
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  // What a terminal sends for the wheel with xterm's SGR mouse reporting.
  session_->SendText("\x1b[<65;10;10M");
  // Button 65 is the wheel turned down, 64 up: 1 + 3 = 4, two notches in one piece 4 + 6 = 10, one
  // back 10 - 3 = 7.
  ASSERT_TRUE(session_->WaitFor("Line : 4 ", 25)) << Dump();
  session_->SendText("\x1b[<65;10;10M\x1b[<65;10;10M");
  ASSERT_TRUE(session_->WaitFor("Line : 10 ", 25)) << Dump();
  session_->SendText("\x1b[<64;10;10M");
  ASSERT_TRUE(session_->WaitFor("Line : 7 ", 25)) << Dump();
  EXPECT_TRUE(session_->WaitFor("line 7 ", 2)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, AUtf8FileIsShownAsUtf8AndUTogglesToCodePage437) {
  // The literal is broken after \x9F because the e that follows is a hex digit and would be taken
  // into the escape.
  Write("utf8.txt", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xD0\x96\xD0\xB8\xD0\xB2\xD0\xBE \xE4\xB8\xAD\xE6\x96\x87 end\n");
  Start("utf8.txt");
  ASSERT_TRUE(session_->WaitFor("UTF-8", 25)) << Dump();
  EXPECT_TRUE(session_->WaitFor("Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xD0\x96\xD0\xB8\xD0\xB2\xD0\xBE", 2)) << Dump();
  EXPECT_TRUE(session_->WaitFor("\xE4\xB8\xAD\xE6\x96\x87 end", 2)) << Dump();
  session_->SendText("u");
  ASSERT_TRUE(session_->WaitFor("CP437", 25)) << Dump();
  // The same bytes as code page 437: the em dash is three characters.
  EXPECT_TRUE(session_->WaitFor("\xCE\x93\xC3\x87\xC3\xB6", 2)) << Dump();
  session_->SendText("u");
  ASSERT_TRUE(session_->WaitFor("UTF-8", 25)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

TEST_F(ViewerE2e, APrinterThatCannotBeWrittenIsSaidAndPrintModeGoesOff) {
  Write("notes.txt", LfLines(100));
  Start("notes.txt", 80, 25, (dir_ / "NODIR" / "LPT1.PRN").string());
  ASSERT_TRUE(session_->WaitFor("Line : 1 ", 25)) << Dump();
  session_->SendText("p");
  ASSERT_TRUE(session_->WaitFor("> Path not found .. any Key", 25)) << Dump();
  session_->SendText("x");
  ASSERT_TRUE(session_->WaitFor("Print[OFF]", 25)) << Dump();
  session_->SendKey("Escape");
  ExpectEndWith(0);
}

// What a pipe brings is shown like a file, with the keys from the
// terminal; the copy it was read into goes at the end, a signal's end too,
// and a signal while the pipe still brings nothing ends at once.
TEST_F(ViewerE2e, StandardInputIsShownLikeAFileAndItsCopyGoes) {
  Start("-", 80, 25, "", "seq 1 500 | ");
  ASSERT_TRUE(session_->WaitFor("1 ", 2)) << Dump();
  ASSERT_NO_FATAL_FAILURE(PageToTheEndOfACopyAndLeave(" VIEW : STANDARD INPUT "));

  Start("-", 80, 25, "", "seq 1 500 | ");
  ASSERT_TRUE(session_->WaitFor(" VIEW : STANDARD INPUT ", 1)) << Dump();
  const int pid = ViewerTaking(SIGTERM);
  ASSERT_GT(pid, 0) << Dump();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ExpectEndWith(128 + SIGTERM);
  EXPECT_EQ(CopiesLeft(), 0);

  // sleep keeps the pipe open and empty: Ctrl-C is taken while it waits.
  Start("-", 80, 25, "", "sleep 30 | ");
  ASSERT_GT(ViewerTaking(SIGINT), 0) << Dump();
  session_->SendKey("C-c");
  ExpectEndWith(128 + SIGINT);
  EXPECT_EQ(CopiesLeft(), 0);
}

}  // namespace
}  // namespace morv
