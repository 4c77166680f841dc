// The text viewer on the headless screen with scripted keys: layout and
// status line, moves and their limits, display forms, auto-scroll, help,
// ANSI display, search, printing, and ViewFile's ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen/exit_chain.h"
#include "platform/screen/key_input.h"
#include "platform/printer_port.h"
#include "platform/printer_stream.h"
#include "support/temp_drive.h"
#include "ui/headless_screen_fixture.h"
#include "ui/recall_store.h"
#include "text/string_ops.h"
#include "viewer/line_forms.h"
#include "viewer/line_file.h"
#include "viewer/text_viewer.h"

namespace morv {
namespace {

using testing::TempDrive;

constexpr ViewerColours kColours{0x1F, 0x17, 0x1E, 0x1C, 0x1A};

std::string Lines(int count, const char* stem = "line ") {
  std::string s;
  for (int i = 1; i <= count; ++i) s += stem + std::to_string(i) + "\r\n";
  return s;
}

class TextViewerTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    for (const char* name : {"MORV_LPT1", "MORV_LPT2", "MORV_LPT3"}) unsetenv(name);
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    InitPrinterStream();
    gAutoScrollDelay = 750;
    gLastPromptValue.clear();
    RecallInit();
    kit_.screen->onShow = [this](const ScreenImage& image) {
      std::string s, a;
      for (int i = 0; i < image.rows * kScreenCols; ++i) {
        s += static_cast<char>(image.cells[i].ch);
        a += static_cast<char>(image.cells[i].attr);
      }
      shown_.push_back(s);
      shownAttrs_.push_back(a);
    };
  }
  void TearDown() override {
    EndPrinterJobs();
    setenv("PATH", savedPath_.c_str(), 1);
    for (const char* name : {"MORV_LPT1", "MORV_LPT2", "MORV_LPT3"}) unsetenv(name);
    SetReaderAllocator(nullptr);
    HeadlessScreenTest::TearDown();
  }

  // A framed viewer over the whole screen on a file of `content`.
  TextViewer& Open(const std::string& content) {
    drive_.write("NOTES.TXT", content);
    viewer_ = std::make_unique<TextViewer>();
    EXPECT_EQ(viewer_->Init(drive_.dos("NOTES.TXT"), "NOTES.TXT", 8192, 1, 1, 80, 25, kColours, true),
              TextViewer::Opened::Ready);
    viewer_->GoHome();
    return *viewer_;
  }

  void Keys(std::initializer_list<std::uint16_t> words) {
    for (auto w : words) kit_.keys->Push(w);
  }
  void Type(std::string_view text) {
    for (char c : text) kit_.keys->Push(KeyWordOfAscii(static_cast<std::uint8_t>(c)));
  }
  static std::uint16_t K(char c) { return KeyWordOfAscii(static_cast<std::uint8_t>(c)); }

  // Runs the key loop over the scripted keys, which end with Esc.
  void BrowseToEsc() { EXPECT_EQ(viewer_->Browse(), 0x1B); }

  // A screen that was shown and holds `text`, or "".
  std::string ShownWith(const std::string& text, bool attributes = false) const {
    for (std::size_t i = 0; i < shown_.size(); ++i)
      if (shown_[i].find(text) != std::string::npos) return attributes ? shownAttrs_[i] : shown_[i];
    return "";
  }
  static std::string RowOf(const std::string& screen, int row) {
    return screen.substr(static_cast<std::size_t>(row - 1) * 80, 80);
  }

  TempDrive drive_;
  std::unique_ptr<TextViewer> viewer_;
  std::vector<std::string> shown_;
  std::vector<std::string> shownAttrs_;  // the attributes of the same screens
  std::string savedPath_;
};

TEST_F(TextViewerTest, FramedLayoutAndStatusLine) {
  TextViewer& v = Open(Lines(40));
  EXPECT_EQ(v.top, 2);
  EXPECT_EQ(v.bottom, 24);
  EXPECT_EQ(v.left, 1);
  EXPECT_EQ(v.right, 80);
  EXPECT_EQ(v.statusRow, 25);
  EXPECT_NE(Row(1).find(" VIEW : NOTES.TXT "), std::string::npos);
  EXPECT_EQ(Row(2), PadRight("line 1", 80).str());
  EXPECT_EQ(Row(24), PadRight("line 23", 80).str());
  EXPECT_EQ(Attr(2, 1), kColours.a);

  Keys({kKeyWordDown, kKeyWordDown, kKeyWordEsc});
  BrowseToEsc();
  // On 80 columns the encoding at the end takes two cells from the fields
  // before it.
  EXPECT_EQ(Row(25), " PgDn,PgUp,Home,End,\x18,\x19,\x1B,\x1A   Line : 3     Col : 1   Strip[OFF] Print[OFF] CP437");
  // Between the "~" marks the highlight D, else E.
  EXPECT_EQ(Attr(25, 1), kColours.e);
  EXPECT_EQ(Attr(25, 2), kColours.d);
  EXPECT_EQ(Attr(25, 31), kColours.d);
  EXPECT_EQ(Attr(25, 38), kColours.e);
  EXPECT_EQ(Attr(25, 60), kColours.e);  // "OFF"
  EXPECT_EQ(Attr(25, 63), kColours.d);  // "]"
  EXPECT_EQ(Attr(25, 76), kColours.e);  // the encoding
  EXPECT_EQ(Row(2), PadRight("line 3", 80).str());
  v.Done();
}

TEST_F(TextViewerTest, StatusFieldsKeepTheirOrderAndASpaceBetweenThemAtAnyLineNumber) {
  // A file of millions of lines, and a long line scrolled far right: the
  // fields move along instead of running together or writing over each
  // other.
  TextViewer& v = Open(Lines(3));
  const struct {
    std::int64_t line, column;
    const char* shown;  // from column 31 to the end of the row
  } cases[] = {
      {1, 1, "Line : 1     Col : 1   Strip[OFF] Print[OFF] CP437"},
      {456725, 1, "Line : 456725 Col : 1  Strip[OFF] Print[OFF] CP437"},
      {12345678, 1, "Line : 12345678 Col : 1 Strip[OFF] Print[OFF] CP437"},
      {1234567890, 10003, "Line : 1234567890 Col : 10003 Strip[OFF] Print[OFF] CP437"},
  };
  for (const auto& c : cases) {
    v.topLine = c.line;
    v.leftColumn = c.column;
    v.DrawStatus();
    const std::string row = Row(25);
    EXPECT_EQ(row.substr(row.find("Line")), PadRight(c.shown, static_cast<std::uint8_t>(80 - row.find("Line"))).str())
        << c.line;
    // The key help gives way first.
    EXPECT_EQ(row.substr(0, 20), " PgDn,PgUp,Home,End,") << c.line;
  }
  v.Done();
}

TEST_F(TextViewerTest, PanelLayoutKeepsTheTextInsideThePanel) {
  drive_.write("NOTES.TXT", Lines(40));
  TextViewer v;
  ASSERT_EQ(v.Init(drive_.dos("NOTES.TXT"), "TITLE", 8192, 1, 1, 80, 25, kColours, false), TextViewer::Opened::Ready);
  EXPECT_EQ(v.top, 3);
  EXPECT_EQ(v.bottom, 23);
  EXPECT_EQ(v.left, 4);
  EXPECT_EQ(v.right, 77);
  EXPECT_EQ(v.statusRow, 25);
  EXPECT_EQ(v.statusCol, 3);
  EXPECT_NE(Row(1).find("TITLE"), std::string::npos);
  v.GoHome();
  EXPECT_EQ(Text(3, 4, 7), "line 1 ");
  v.Done();
}

TEST_F(TextViewerTest, MovesAndTheirLimits) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> keys;
    int lines;
    std::int64_t top;
    std::int64_t leftColumn;
    int width = 0;  // the lines padded with x to this length
  };
  const std::vector<std::uint16_t> manyRights(400, kKeyWordRight);
  const Case cases[] = {
      {"Down", {kKeyWordDown, kKeyWordDown}, 100, 3, 1},
      {"Up stops at 1", {kKeyWordDown, kKeyWordUp, kKeyWordUp}, 100, 1, 1},
      {"End", {kKeyWordEnd}, 100, 78, 1},
      {"PgDn", {kKeyWordPgDn}, 100, 24, 1},
      {"three PgDn", {kKeyWordPgDn, kKeyWordPgDn, kKeyWordPgDn}, 100, 70, 1},
      {"PgDn near the end goes to the end", {kKeyWordPgDn, kKeyWordPgDn, kKeyWordPgDn, kKeyWordPgDn}, 100, 78, 1},
      {"PgUp after End", {kKeyWordEnd, kKeyWordPgUp}, 100, 55, 1},
      {"PgUp near the top goes home", {kKeyWordPgDn, kKeyWordDown, kKeyWordPgUp, kKeyWordPgUp}, 100, 1, 1},
      {"Down stops at the last page", {kKeyWordEnd, kKeyWordDown}, 100, 78, 1},
      {"Home", {kKeyWordEnd, kKeyWordRight, kKeyWordHome}, 100, 1, 1},
      {"End keeps the column", {kKeyWordRight, kKeyWordEnd}, 100, 78, 2, 300},
      {"Right stops where the widest line shown ends", manyRights, 10, 1, 221, 300},
      {"Right does nothing while every line fits", {kKeyWordRight}, 10, 1, 1},
      {"Ctrl-Right by 8", {kKeyWordCtrlRight, kKeyWordCtrlRight}, 10, 1, 17, 300},
      {"Ctrl-Right stops at the end too", {kKeyWordCtrlRight, kKeyWordCtrlRight}, 10, 1, 12, 91},
      {"Ctrl-Left stops at 1", {kKeyWordCtrlRight, kKeyWordRight, kKeyWordCtrlLeft, kKeyWordCtrlLeft}, 10, 1, 1, 300},
      {"Left stops at 1", {kKeyWordLeft}, 10, 1, 1},
      {"fewer lines than rows: End, PgDn, Down", {kKeyWordEnd, kKeyWordPgDn, kKeyWordDown}, 5, 1, 1},
      {"an empty file", {kKeyWordEnd, kKeyWordPgDn, kKeyWordDown}, 0, 1, 1},
      {"Space pages down", {K(' '), K(' ')}, 100, 47, 1},
      {"b pages up", {kKeyWordEnd, K('b'), K('B')}, 100, 32, 1},
      {"G goes to the end, keeping the column", {kKeyWordCtrlRight, K('G')}, 100, 78, 9, 300},
      {"g goes to the top and the first column", {kKeyWordEnd, kKeyWordCtrlRight, K('g')}, 100, 1, 1, 300},
      {"the wheel: three lines a notch", {kKeyWordWheelDown, kKeyWordWheelDown, kKeyWordWheelUp}, 100, 4, 1},
      {"the wheel stops at the ends", {kKeyWordWheelUp, kKeyWordEnd, kKeyWordWheelDown}, 100, 78, 1},
  };
  for (const auto& c : cases) {
    std::string content;
    for (int i = 1; i <= c.lines; ++i) {
      std::string line = "line " + std::to_string(i);
      line.resize(std::max(line.size(), static_cast<std::size_t>(c.width)), 'x');
      content += line + "\r\n";
    }
    TextViewer& v = Open(content);
    for (auto w : c.keys) kit_.keys->Push(w);
    kit_.keys->Push(kKeyWordEsc);
    BrowseToEsc();
    EXPECT_EQ(v.topLine, c.top) << c.what;
    EXPECT_EQ(v.leftColumn, c.leftColumn) << c.what;
    EXPECT_EQ(Text(25, 31, 7 + static_cast<int>(std::to_string(c.top).size())), "Line : " + std::to_string(c.top))
        << c.what;
    v.Done();
  }
}

// Opened at a text (a hit of a search elsewhere, typed in any case): the
// first line from there on that holds it, in any case, is the top line and
// the text is marked.
TEST_F(TextViewerTest, OpensAtATextInAnyLetterCase) {
  TextViewer& v = Open("first\r\nneedle before\r\nthird\r\nThe Needle here\r\n");
  EXPECT_TRUE(v.GoToText(3, "needle"));
  EXPECT_EQ(v.topLine, 4);
  EXPECT_EQ(v.found.line, 4);
  EXPECT_EQ(v.found.column, 5);
  EXPECT_FALSE(v.GoToText(1, "haystack"));
  EXPECT_EQ(v.topLine, 1);
  v.Done();
  // A text that begins with a small accented letter, asked for in capitals.
  TextViewer& w = Open("first\r\nsummer \x82t\x82\r\n");
  ASSERT_TRUE(w.GoToText(1, "\x90T\x90"));
  EXPECT_EQ(w.topLine, 2);
  EXPECT_EQ(w.found.column, 8);
  for (int col = 8; col <= 10; ++col) EXPECT_NE(Attr(2, col), kColours.a) << "marked, column " << col;
  EXPECT_EQ(Attr(2, 7), kColours.a);
}

TEST_F(TextViewerTest, OnlyEscQAndF10EndTheViewer) {
  drive_.write("NOTES.TXT", Lines(3));
  FillPattern();
  const std::string before = Snapshot();
  for (std::uint16_t leave : {kKeyWordEsc, K('q'), K('Q'), kKeyWordF10}) {
    Keys({kKeyWordEnter, K(' '), K('7'), K('x'), K('z'), leave});
    EXPECT_TRUE(ViewFile(drive_.dos("notes.txt"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true));
    EXPECT_EQ(kit_.keys->Left(), 0u) << leave;
    EXPECT_EQ(Differences(Snapshot(), before), "") << leave;
  }
  // The title is the upper-cased name.
  EXPECT_NE(ShownWith(" VIEW : C:\\NOTES.TXT "), "");
}

TEST_F(TextViewerTest, DisplayedFormsOfALine) {
  const std::string content =
      "\tX\r\n"
      "1234567\tX\r\n"
      "a\x07" "b\x07\r\n"
      "abc\r\n"
      "\x01T\x7F" "a\x80\xFF\tb\x1A" "c\r\n";
  TextViewer& v = Open(content);
  EXPECT_EQ(v.GetLine(1), "        X");
  EXPECT_EQ(v.GetLine(2), "1234567 X");
  EXPECT_EQ(v.GetLine(3), "ab");
  EXPECT_EQ(v.GetLine(9), "");  // past the end: empty, and the file can go on
  EXPECT_EQ(v.file->status, 0);

  v.strip = true;
  EXPECT_EQ(v.GetLine(5), "Ta  bc");  // the tab (at 7) is expanded before stripping
  v.hex = true;  // hex comes before strip
  const std::string hex = v.GetLine(4);
  ASSERT_EQ(hex.size(), 250u);
  const std::string group0 = "abc" + std::string(13, ' ') + "\xB3" + "616263" + [] {
    std::string s;
    for (int i = 0; i < 13; ++i) s += "20";
    return s;
  }() + "\xB3";
  EXPECT_EQ(hex.substr(0, 50), group0);
  EXPECT_EQ(hex.substr(50, 16), std::string(16, ' '));
  // A line longer than the screen is shown whole: more groups.
  EXPECT_EQ(HexForm(std::string(81, 'a'), 80).size(), 6u * 50);
  EXPECT_EQ(HexForm("", 80).size(), 5u * 50);
  v.Done();
}

TEST_F(TextViewerTest, ALongLineIsShownToItsEnd) {
  std::string longLine;
  for (int i = 0; i < 10000; ++i) longLine += static_cast<char>('0' + i % 10);
  TextViewer& v = Open(longLine + "\r\nnext\r\n");
  Keys({kKeyWordEnd});
  for (int i = 0; i < 1300; ++i) Keys({kKeyWordCtrlRight});
  Keys({kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.leftColumn, 10000 - 80 + 1);
  EXPECT_EQ(Row(2), longLine.substr(10000 - 80));  // its last 80 characters
  EXPECT_EQ(Row(3), std::string(80, ' '));        // "next" is shorter than the column
  EXPECT_NE(Row(25).find(" Col : 9921 "), std::string::npos);
  v.Done();
}

TEST_F(TextViewerTest, ABinaryFileIsShownInEveryForm) {
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  TextViewer& v = Open(bytes);
  EXPECT_EQ(v.lineCount, 81);  // each round of the bytes holds an LF and a CR
  Keys({kKeyWordPgDn, K('s'), kKeyWordEnd, K('h'), kKeyWordCtrlRight, kKeyWordHome, kKeyWordEsc});
  BrowseToEsc();
  // Line 2 begins after the first LF, with 0Bh; its hex form shows that.
  EXPECT_EQ(Text(3, 18, 2), "0B");
  for (int n = 1; n <= v.lineCount; ++n) {
    v.hex = false;
    v.strip = true;
    const std::string stripped = v.GetLine(n);
    for (char c : stripped) EXPECT_FALSE(StripSet().test(static_cast<std::uint8_t>(c))) << n;
  }
  v.Done();
}

TEST_F(TextViewerTest, BrokenAndEndlessAnsiSequencesEndTheDisplayNormally) {
  std::string content = "\x1B[31mstart\r\n";
  content += "\x1B[\r\n";                                  // cut short
  content += "\x1B[99999999999999999999m\x1B[;;;;H\r\n";  // numbers too large, empty parameters
  content += "\x1B[" + std::string(250, '1') + "\r\n";     // a sequence that never ends on its line
  content += "\x1B[?25l\x1B]0;title\x07\x1B" "c\r\n";   // private and other sequences
  content += "\x1B[5;300H\x1B[300A\x1B[300D\r\n";         // moves beyond the window
  content += "after\r\n";
  TextViewer& v = Open(content);
  kit_.keys->Push(K(' '), 100000);
  v.ShowAnsi();
  const std::string end = ShownWith(" ... Any key Continues ..");
  ASSERT_NE(end, "");
  EXPECT_NE(end.find("after"), std::string::npos);
  EXPECT_EQ(end.find('\x1B'), std::string::npos);
  v.Done();
}

TEST_F(TextViewerTest, HexAndStripKeysRedrawAndShowInTheStatus) {
  TextViewer& v = Open("abc\r\n\x01" "def\r\n");
  Keys({K('h'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(Text(2, 1, 20), "abc             \xB3" "616");
  Keys({K('H'), K('s'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(Text(3, 1, 4), "def ");
  EXPECT_EQ(Text(25, 55, 9), "Strip[ON]");
  v.Done();
}

TEST_F(TextViewerTest, AutoScrollStopsOneLineBeforeTheLastPage) {
  TextViewer& v = Open(Lines(100));
  Keys({K('a')});
  kit_.keys->Push(kKeyWordEsc, 10000000);  // typed long after the scrolling
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 77);
  EXPECT_EQ(kit_.keys->sleptMs, 76 * 750);
  v.Done();

  TextViewer& shortFile = Open(Lines(20));
  const auto slept = kit_.keys->sleptMs;
  Keys({K('A')});
  kit_.keys->Push(kKeyWordEsc, 20000000);
  BrowseToEsc();
  EXPECT_EQ(shortFile.topLine, 1);
  EXPECT_EQ(kit_.keys->sleptMs, slept);
  shortFile.Done();
}

TEST_F(TextViewerTest, DigitsSetTheAutoScrollDelayAndAnotherKeyStopsIt) {
  TextViewer& v = Open(Lines(100));
  Keys({K('A')});
  kit_.keys->Push(K('0'), 1500);   // two lines at 750 ms, then 150 ms a line
  kit_.keys->Push(K('x'), 1500 + 150 * 10);
  kit_.keys->Push(kKeyWordEsc, 1500 + 150 * 10);
  BrowseToEsc();
  EXPECT_EQ(gAutoScrollDelay, 150);
  EXPECT_EQ(v.topLine, 1 + 2 + 10);
  v.Done();

  TextViewer& slow = Open(Lines(100));
  Keys({K('A'), K('9'), K('q'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(gAutoScrollDelay, 1500);
  EXPECT_EQ(slow.topLine, 1);
  slow.Done();
}

TEST_F(TextViewerTest, HelpWindowShowsItsLinesAndGoesAgain) {
  TextViewer& v = Open(Lines(30));
  v.DrawStatus();
  const std::string before = Snapshot();
  Keys({kKeyWordF1, K('z')});
  kit_.keys->Push(kKeyWordEsc, 1000);  // after the keyboard buffer is emptied
  BrowseToEsc();
  const std::string help = ShownWith(" VIEW : HELP ");
  ASSERT_NE(help, "");
  EXPECT_EQ(RowOf(help, 3).substr(21, 37), PadRight(HelpLine(1), 37).str());
  EXPECT_EQ(RowOf(help, 22).substr(21, 37), PadRight(HelpLine(20), 37).str());
  EXPECT_NE(RowOf(help, 23).find(" Any Key Continues "), std::string::npos);
  EXPECT_EQ(HelpLine(19), "Ctrl[P]     Print file");
  EXPECT_EQ(HelpLine(20), "Esc/q/F10   Leave");
  EXPECT_EQ(Differences(Snapshot(), before), "");
  v.Done();
}

TEST_F(TextViewerTest, HasAnsiLooksAtTheFirstTwentyLines) {
  for (int line : {1, 20, 21}) {
    std::string content;
    for (int i = 1; i <= 30; ++i) content += (i == line ? std::string("\x1B[31mred") : "plain") + "\r\n";
    TextViewer& v = Open(content);
    EXPECT_EQ(v.HasAnsi(), line <= 20) << line;
    v.Done();
  }
}

TEST_F(TextViewerTest, AnsiDisplayPausesAtWaitAndChangesSpeed) {
  std::string content = "\x1B[31mred\r\n";
  for (int i = 2; i <= 10; ++i) content += "line " + std::to_string(i) + "\r\n";
  content += "before @wait@ after\r\n";
  TextViewer& v = Open(content);
  const std::string before = Snapshot();
  // "+" twice from 50 gives 0 (never below), "-" then 50 again.
  Keys({K('+'), kKeyWordKeypadPlus, K('-')});
  kit_.keys->Push(K(' '), 100000);  // the pause at "@wait@"
  kit_.keys->Push(K(' '), 200000);  // the last "Any key"
  v.ShowAnsi();
  EXPECT_EQ(kit_.keys->sleptMs, 50 * 8 + 50);  // lines 3 to 10, and the @wait@ line after its pause
  const std::string paused = ShownWith(".. any key continues ..");
  ASSERT_NE(paused, "");
  EXPECT_EQ(paused.find("before @wait@"), std::string::npos);  // the pause comes before the line
  const std::string end = ShownWith(" ... Any key Continues ..");
  ASSERT_NE(end, "");
  EXPECT_NE(end.find("before @wait@ after"), std::string::npos);
  EXPECT_EQ(RowOf(end, 2).substr(0, 3), "red");
  // ESC [31m: red (4) on the text colour's background (blue, 1).
  EXPECT_EQ(static_cast<std::uint8_t>(RowOf(ShownWith(" ... Any key Continues ..", true), 2)[0]) & 0x77, 0x14);
  EXPECT_EQ(Differences(Snapshot(), before), "");
  v.Done();
  // The ANSI output is off again: an escape sequence written now is text.
  GotoAbs(1, 1);
  WriteText("\x1B[31m");
  EXPECT_EQ(Text(1, 1, 5), "\x1B[31m");
}

TEST_F(TextViewerTest, EscStopsTheAnsiDisplayAndAnyOtherKeyPauses) {
  TextViewer& v = Open("\x1B[1mbold\r\n" + Lines(50));
  // x pauses after line 1 and y resumes; Esc, typed while line 3 waits,
  // stops the display after line 4.
  Keys({K('x'), K('y')});
  kit_.keys->Push(kKeyWordEsc, 120);
  kit_.keys->Push(K(' '), 100000);
  v.ShowAnsi();
  EXPECT_EQ(kit_.keys->sleptMs, 150);
  EXPECT_EQ(kit_.keys->Left(), 0u);
  v.Done();
}

TEST_F(TextViewerTest, ViewFileStartsWithTheAnsiDisplay) {
  drive_.write("ART.ANS", "\x1B[2J\x1B[32mgreen\r\n");
  kit_.keys->Push(K(' '), 100000);
  kit_.keys->Push(kKeyWordEsc, 100001);
  EXPECT_TRUE(ViewFile(drive_.dos("ART.ANS"), "Art", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true));
  EXPECT_NE(ShownWith(" ... Any key Continues .."), "");
  EXPECT_NE(ShownWith(" VIEW : Art "), "");
}

TEST_F(TextViewerTest, SearchWithAndWithoutLetterCase) {
  const std::string content =
      "first\r\n"
      "xxABCxx\r\n"
      "plain\r\n"
      "xxabcxx\r\n"
      "last abc\r\n";
  struct Case {
    const char* what;
    char key;
    const char* text;
    std::vector<std::int32_t> tops;  // after the search, then after each N
  };
  const Case cases[] = {
      {"F ignores case", 'F', "abc", {2, 4, 5}},
      {"f too", 'f', "ABC", {2, 4, 5}},
      {"C matches exactly", 'C', "abc", {4, 5}},
      {"c too", 'c', "ABC", {2}},
  };
  for (const auto& c : cases) {
    TextViewer& v = Open(content);
    Keys({K(c.key)});
    Type(c.text);
    Keys({kKeyWordEnter, kKeyWordEsc});
    BrowseToEsc();
    ASSERT_EQ(v.topLine, c.tops[0]) << c.what;
    EXPECT_EQ(Row(2).substr(0, 7), v.GetLine(c.tops[0]).substr(0, 7)) << c.what;  // the top row
    for (std::size_t i = 1; i < c.tops.size(); ++i) {
      Keys({K('n'), kKeyWordEsc});
      BrowseToEsc();
      EXPECT_EQ(v.topLine, c.tops[i]) << c.what << " N " << i;
    }
    // One more N: not found, with a beep and a key to acknowledge.
    const int bells = kit_.screen->bells;
    const std::int32_t top = v.topLine;
    Keys({K('n'), K(' '), kKeyWordEsc});
    BrowseToEsc();
    EXPECT_EQ(v.topLine, top) << c.what;
    EXPECT_EQ(kit_.screen->bells, bells + 1) << c.what;
    EXPECT_NE(ShownWith("\"" + v.searchText.str() + "\" Not Found.  Press any key"), "") << c.what;
    v.Done();
  }
}

TEST_F(TextViewerTest, SearchShowsWhatItLooksForAndRemembersThePromptValue) {
  TextViewer& v = Open("one\r\ntwo\r\nthree two\r\n");
  Keys({K('F')});
  Type("two");
  Keys({kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 2);
  EXPECT_EQ(v.searchText, "TWO");
  EXPECT_NE(ShownWith(" ENTER VALUE "), "");
  EXPECT_NE(ShownWith("Search for: "), "");
  // Enter at once takes the value offered: the last one typed.
  Keys({K('F'), kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 3);
  // Esc gives no search text: nothing happens.
  Keys({K('F'), kKeyWordEsc, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 3);
  EXPECT_EQ(v.searchText, "");
  EXPECT_EQ(gLastPromptValue, "two");
  v.Done();
}

TEST_F(TextViewerTest, WhatTheViewerIsBusyWithIsOnTheScreenWhileItWorks) {
  // Counting, searching and printing a large file take a while: their
  // messages reach the screen before the work starts, not only at the next
  // wait for a key, when they have been drawn over.
  TextViewer& v = Open("one\r\ntwo\r\nthree two\r\n");
  const std::string reading = ShownWith("> Reading ...");
  ASSERT_NE(reading, "");
  EXPECT_EQ(RowOf(reading, 25).substr(0, 13), "> Reading ...");
  Keys({K('F')});
  Type("two");
  Keys({kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 2);
  EXPECT_NE(ShownWith("> Searching forward for \"TWO\""), "");
  Keys({K('\x10'), K(' '), kKeyWordEsc});  // the space for the printer's fault: there is no printer
  BrowseToEsc();
  EXPECT_NE(ShownWith("> Printing file .."), "");
  v.Done();
}

TEST_F(TextViewerTest, EarlierSearchTextsArePickedFromHistoryListOne) {
  TextViewer& v = Open("alpha\r\nbeta\r\ngamma\r\nalpha again\r\ngamma again\r\n");
  Keys({K('F')});
  Type("gamma");
  Keys({kKeyWordEnter});
  Keys({K('F')});
  Type("alpha");
  Keys({kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 4);
  EXPECT_EQ(RecallCount(kViewerHistoryList), 2);
  EXPECT_EQ(RecallItem(kViewerHistoryList, 0), "alpha");
  // Down opens the list, newest first; the second item is "gamma".
  Keys({K('F'), kKeyWordDown, kKeyWordDown, kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_NE(ShownWith(" History List "), "");
  EXPECT_EQ(v.searchText, "GAMMA");
  EXPECT_EQ(v.topLine, 5);
  v.Done();
}

TEST_F(TextViewerTest, ASearchInHexFormMatchesTheDigits) {
  TextViewer& v = Open("zz\r\nyy\r\nA\r\n");
  Keys({K('H'), K('F')});
  Type("41");
  Keys({kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 3);
  v.Done();
}

// The pattern in upper case, as the search sets it; every character of the
// line, the first as the others, in the program's upper case.
TEST_F(TextViewerTest, TheCaseInsensitiveMatchTakesEveryCharacterInTheProgramsUpperCase) {
  const struct {
    const char* pattern;
    const char* line;
    bool match;
  } cases[] = {
      {"ABC", "xxabcxx", true},
      {"ABC", "xxABCxx", true},
      {"ABC", "aBc", true},
      {"ABC", "ab", false},
      {"ABC", "xxabxabc", true},  // a later occurrence after a false start
      {"ABC", "xabcA", true},
      {"ABC", "bcabd", false},
      {"1", "Q", false},          // "1" + 32 is "Q", which is no "1" in upper case
      {"AB", "xA", false},        // the first character too near the end
      {"\x90T\x90", "\x82t\x82", true},    // small accented first letter: "ete" with acute accents
      {"\x90T\x90", "\x90T\x90", true},    // capital accented first letter
      {"\x8E" "X", "\x84x", true},       // a-umlaut under A-umlaut
      {"CAF\x90", "un caf\x82!", true},   // an accented letter after the first
      {"P\x90RE", "p\x82re", true},
      {"PERE", "p\x8Are", true},        // e-grave has E for its upper case
      {"PERE", "p\x82re", false},       // e-acute has E-acute
  };
  for (const auto& c : cases) EXPECT_EQ(MatchIgnoringCase(c.pattern, c.line), c.match) << c.pattern << " in " << c.line;
}

TEST_F(TextViewerTest, LfCrAndCrLfEachEndALine) {
  TextViewer& v = Open("#include <stdio.h>\nint x;\n\nunix\ndos\r\nmac\rlast");
  EXPECT_EQ(v.lineCount, 7);
  const char* rows[] = {"#include <stdio.h>", "int x;", "", "unix", "dos", "mac", "last"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Row(2 + i), PadRight(rows[i], 80).str()) << i;
  EXPECT_EQ(Row(2).find('\n'), std::string::npos);
  v.Done();
}

TEST_F(TextViewerTest, ASearchFindsTextAnywhereInALongLineAndMarksIt) {
  // A word at column 10,003 of a line of 10,010 characters.
  std::string longLine(10002, '.');
  longLine += "needle.";
  TextViewer& v = Open("first\r\n" + longLine + "\r\nlast\r\n");
  Keys({K('f')});
  Type("needle");
  Keys({kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 2);
  EXPECT_EQ(v.found.column, 10003);
  ASSERT_LE(v.leftColumn, 10003);
  ASSERT_GE(v.leftColumn + 80, 10003 + 6);
  const int at = static_cast<int>(10003 - v.leftColumn) + 1;  // the screen column of the word
  EXPECT_EQ(Text(2, at, 6), "needle");
  const std::uint8_t mark = static_cast<std::uint8_t>(((kColours.a << 4) | (kColours.a >> 4)) & 0x7F);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Attr(2, at + i), mark) << i;
  EXPECT_EQ(Attr(2, at - 1), kColours.a);
  EXPECT_EQ(Attr(2, at + 6), kColours.a);
  v.Done();
}

TEST_F(TextViewerTest, SlashSearchesForwardQuestionMarkBackwardAndNGoesOnTheSameWay) {
  const std::string content =
      "top\r\n"
      "one abc\r\n"
      "two abc abc\r\n"
      "three\r\n"
      "four abc\r\n";
  struct Case {
    const char* what;
    std::vector<std::uint16_t> before;  // keys before the search
    char key;
    std::vector<std::pair<std::int64_t, std::int64_t>> found;  // line and column, then after each N
  };
  const Case cases[] = {
      {"/ forward, N on, the same line too", {}, '/', {{2, 5}, {3, 5}, {3, 9}, {5, 6}}},
      {"? backward from the end, N back", {kKeyWordEnd}, '?', {{3, 9}, {3, 5}, {2, 5}}},
  };
  for (const auto& c : cases) {
    TextViewer& v = Open(content);
    v.rows = 1;  // one row, so that End puts the last line on top
    for (auto w : c.before) Keys({w});
    Keys({K(c.key)});
    Type("ABC");
    Keys({kKeyWordEnter, kKeyWordEsc});
    BrowseToEsc();
    for (std::size_t i = 0; i < c.found.size(); ++i) {
      if (i > 0) {
        Keys({K('n'), kKeyWordEsc});
        BrowseToEsc();
      }
      EXPECT_EQ(v.found.line, c.found[i].first) << c.what << " " << i;
      EXPECT_EQ(v.found.column, c.found[i].second) << c.what << " " << i;
      EXPECT_EQ(v.topLine, c.found[i].first) << c.what << " " << i;
    }
    const int bells = kit_.screen->bells;
    Keys({K('N'), K(' '), kKeyWordEsc});
    BrowseToEsc();
    EXPECT_EQ(kit_.screen->bells, bells + 1) << c.what << ": nothing more that way";
    EXPECT_NE(ShownWith(std::string("> Searching ") + (c.key == '?' ? "backward" : "forward") + " for \"ABC\""), "")
        << c.what;
    v.Done();
  }
}

TEST_F(TextViewerTest, AUtf8FileIsShownAsUtf8AndUTogglesToCodePage437) {
  // An e with acute (in code page 437 too), an em dash (not in it), a CJK
  // character two cells wide, a tab behind it.
  TextViewer& v = Open("caf\xC3\xA9 \xE2\x80\x94 \xE4\xB8\xAD\tX\r\nplain\r\n");
  EXPECT_TRUE(v.utf8);
  EXPECT_EQ(Text(2, 1, 5), "caf\x82 ");
  EXPECT_EQ(ReadCell(2, 4).glyph, 0u) << "the code page has it";
  EXPECT_EQ(ReadCell(2, 6).glyph, U'\u2014');
  EXPECT_EQ(ReadCell(2, 8).glyph, U'\u4E2D');
  EXPECT_EQ(ReadCell(2, 9).glyph, kGlyphTail);
  EXPECT_EQ(Text(2, 10, 8), "       X") << "the tab counts the wide character's two columns";
  v.DrawStatus();
  EXPECT_EQ(Text(25, 76, 5), "UTF-8");

  Keys({K('u'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_FALSE(v.utf8);
  EXPECT_EQ(Text(2, 1, 6), "caf\xC3\xA9 ");
  EXPECT_EQ(ReadCell(2, 6).glyph, 0u);
  EXPECT_EQ(Text(25, 76, 5), "CP437");

  Keys({K('u'), K('h'), kKeyWordEsc});  // hex shows the bytes, whatever the encoding
  BrowseToEsc();
  EXPECT_TRUE(v.utf8);
  EXPECT_EQ(Text(2, 18, 10), "636166C3A9");
  v.Done();

  TextViewer& cp437 = Open("caf\x82\r\n");
  EXPECT_FALSE(cp437.utf8);
  EXPECT_EQ(Text(2, 1, 4), "caf\x82");
  cp437.Done();
}

TEST_F(TextViewerTest, ASearchInUtf8TextCountsColumns) {
  TextViewer& v = Open("top\r\n\xE4\xB8\xAD\xE4\xB8\xAD caf\xC3\xA9!\r\n");
  Keys({K('F')});
  Type("caf");
  Keys({kKeyWordEnter, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.found.line, 2);
  EXPECT_EQ(v.found.column, 6);  // after two characters of two columns each and a space
  const auto mark = static_cast<std::uint8_t>(((kColours.a << 4) | (kColours.a >> 4)) & 0x7F);
  EXPECT_EQ(Attr(2, 5), kColours.a);
  for (int col = 6; col <= 8; ++col) EXPECT_EQ(Attr(2, col), mark) << col;
  EXPECT_EQ(Attr(2, 9), kColours.a);
  v.Done();
}

TEST_F(TextViewerTest, OnTheWholeDisplayTheViewerTakesTheScreenAndFollowsItsSize) {
  Start(HeadlessSetup{40, true, 120});
  UseWholeDisplay(true);
  std::string content;
  for (int i = 1; i <= 100; ++i) content += "line " + std::to_string(i) + std::string(150, '-') + "|\r\n";
  drive_.write("WIDE.TXT", content);
  Keys({K('x')});
  TextViewer v;
  ASSERT_EQ(v.Init(drive_.dos("WIDE.TXT"), "WIDE.TXT", 8192, 1, 1, ScreenCols(), ScreenRows(), kColours, true),
            TextViewer::Opened::Ready);
  v.GoHome();
  EXPECT_EQ(v.Browse(), 'x');
  EXPECT_EQ(v.columns, 120);
  EXPECT_EQ(v.rows, 38);
  EXPECT_EQ(v.statusRow, 40);
  EXPECT_EQ(Text(39, 1, 8), "line 38-");
  EXPECT_NE(Row(40).find("Line : 1 "), std::string::npos);
  EXPECT_NE(Row(1).find(" VIEW : WIDE.TXT "), std::string::npos);

  kit_.screen->Resize(100, 30);
  Keys({kKeyWordEnd, kKeyWordEsc});
  EXPECT_EQ(v.Browse(), 0x1B);
  EXPECT_EQ(ScreenCols(), 100);
  EXPECT_EQ(v.columns, 100);
  EXPECT_EQ(v.rows, 28);
  EXPECT_EQ(v.statusRow, 30);
  EXPECT_EQ(v.topLine, 100 - 28 + 1);
  EXPECT_EQ(Text(29, 1, 9), "line 100-");
  EXPECT_NE(Row(30).find("Line : 73 "), std::string::npos);
  EXPECT_NE(Row(1).find(" VIEW : WIDE.TXT "), std::string::npos);
  v.Done();
  UseWholeDisplay(false);
}

class PrintingTest : public TextViewerTest {
 protected:
  void SetUp() override {
    TextViewerTest::SetUp();
    setenv("MORV_LPT1", drive_.host("LPT1.PRN").string().c_str(), 1);
  }
  std::string Printed() {
    EndPrinterJobs();
    return drive_.exists("LPT1.PRN") ? drive_.read("LPT1.PRN") : "";
  }
  static std::string PrintedLines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
  }
};

TEST_F(PrintingTest, PrintModeThenEscPrintsRowsTwoOnAndOneFormFeed) {
  TextViewer& v = Open(Lines(100));
  Keys({K('p'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_TRUE(v.print);
  EXPECT_NE(Row(25).find(" Print[ON] "), std::string::npos);
  EXPECT_EQ(Printed(), PrintedLines(2, 23) + "\x0C\r\n");
  v.Done();
}

TEST_F(PrintingTest, PrintModeTwiceAndTheMovesThatEcho) {
  TextViewer& v = Open(Lines(100));
  Keys({K('P'), K('P'), K('x')});
  EXPECT_EQ(v.Browse(), 'x');
  EXPECT_FALSE(v.print);
  EXPECT_EQ(Printed(), PrintedLines(2, 23) + "\x0C\r\n");
  v.Done();

  drive_.write("LPT1.PRN", "");
  TextViewer& w = Open(Lines(100));
  Keys({K('P'), kKeyWordDown, kKeyWordUp, kKeyWordEsc});
  BrowseToEsc();
  // Down prints the new bottom line; Up redraws row 1 only and prints nothing.
  EXPECT_EQ(Printed(), PrintedLines(2, 23) + PrintedLines(24, 24) + "\x0C\r\n");
  w.Done();
}

TEST_F(PrintingTest, CtrlPPrintsEveryLineAndGoesHome) {
  TextViewer& v = Open("one\r\n\ttab\r\nbell\x07\r\n");
  Keys({kKeyWordDown, K('\x10'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 1);
  EXPECT_EQ(Printed(), "one\r\n        tab\r\nbell\r\n");
  v.Done();
}

TEST_F(PrintingTest, CtrlPOnAnEmptyFilePrintsNothing) {
  TextViewer& v = Open("");
  Keys({K('\x10'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.topLine, 1);
  EXPECT_EQ(Printed(), "");
  v.Done();
}

TEST_F(PrintingTest, APrinterFaultIsSaidOnceAndPrintModeGoesOff) {
  drive_.mkdir("DIR");
  const struct {
    const char* what;
    std::string sink;  // empty: no printer at all
    const char* text;
  } cases[] = {
      {"no printer", "", "> Printer Out Of Paper .. any Key"},
      {"a file in a missing directory", drive_.host("NODIR/LPT1.PRN").string(), "> Path not found .. any Key"},
      {"a directory", drive_.host("DIR").string(), "> File access denied .. any Key"},
      {"a disk that is full", "/dev/full", "> Disk Write Error .. any Key"},
  };
  for (const auto& c : cases) {
    if (c.sink.empty()) {
      unsetenv("MORV_LPT1");
    } else {
      setenv("MORV_LPT1", c.sink.c_str(), 1);
    }
    TextViewer& v = Open(Lines(100));
    const int bells = kit_.screen->bells;
    shown_.clear();
    // The message waits for a key; then the keys go on as before.
    Keys({K('P'), K(' '), kKeyWordPgDn, kKeyWordEsc});
    BrowseToEsc();
    EXPECT_NE(ShownWith(c.text), "") << c.what;
    EXPECT_EQ(kit_.screen->bells, bells + 1) << c.what << ": said once";
    EXPECT_FALSE(v.print) << c.what;
    EXPECT_NE(Row(25).find("Print[OFF]"), std::string::npos) << c.what;
    EXPECT_EQ(v.topLine, 24) << c.what;
    // Print mode on again tries the printer afresh, and says so again.
    Keys({K('P'), K(' '), kKeyWordEsc});
    BrowseToEsc();
    EXPECT_EQ(kit_.screen->bells, bells + 2) << c.what;
    v.Done();
  }
}

TEST_F(PrintingTest, APrinterThatWorksSaysNothing) {
  TextViewer& v = Open(Lines(100));
  const int bells = kit_.screen->bells;
  Keys({K('P'), kKeyWordPgDn, K('\x10'), kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(kit_.screen->bells, bells);
  EXPECT_TRUE(v.print);
  EXPECT_EQ(PrinterStream().errorCode, 0);
  v.Done();
}

TEST_F(TextViewerTest, AMessageTakesTheStatusLineAndRingsWhenAsked) {
  TextViewer& v = Open(Lines(50));
  v.SetTop(30);
  const int bells = kit_.screen->bells;
  v.Message("Searching forward for \"a rather long search text\"", false);
  Delay(1);
  EXPECT_EQ(kit_.screen->bells, bells);
  v.Message("Attempted to read past End Of File.", true);
  EXPECT_EQ(v.topLine, 30);
  EXPECT_EQ(Text(25, 1, 37), "> Attempted to read past End Of File.");
  EXPECT_EQ(Attr(25, 3), kColours.d);
  EXPECT_EQ(Text(25, 38, 43), std::string(43, ' ')) << "the longer message before is wiped";
  Delay(1);
  EXPECT_EQ(kit_.screen->bells, bells + 1);
  v.Done();
}

TEST_F(TextViewerTest, AMissingFileShowsItsErrorAndGivesTheScreenBack) {
  FillPattern();
  const std::string before = Snapshot();
  const int bells = kit_.screen->bells;
  Keys({K(' ')});
  EXPECT_FALSE(ViewFile(drive_.dos("MISSING.TXT"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true));
  EXPECT_NE(ShownWith("> File not found. .. any Key"), "");
  EXPECT_EQ(kit_.screen->bells, bells + 1);
  EXPECT_EQ(kit_.keys->Left(), 0u);
  EXPECT_EQ(Differences(Snapshot(), before), "");
  EXPECT_EQ(WindowStack.count, 0);
}

TEST_F(TextViewerTest, ViewFileShowsTheFileNamedWhenAnotherDiffersOnlyInLetterCase) {
  // A host directory may hold names that DOS would take for one: the file
  // shown is the one named, the title is its name in upper case.
  drive_.write("Notes.txt", "the mixed-case file\r\n");
  drive_.write("NOTES.TXT", "the upper-case file\r\n");
  kit_.keys->Push(kKeyWordEsc, 100000);
  EXPECT_TRUE(ViewFile(drive_.dos("Notes.txt"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true));
  const std::string screen = ShownWith("the mixed-case file");
  ASSERT_NE(screen, "");
  EXPECT_EQ(RowOf(screen, 2).substr(0, 19), "the mixed-case file");
  EXPECT_NE(RowOf(screen, 1).find(" VIEW : " + drive_.dos("NOTES.TXT") + " "), std::string::npos) << RowOf(screen, 1);
  EXPECT_EQ(ShownWith("the upper-case file"), "");
}

TEST_F(TextViewerTest, RandomKeysEndWithTheScreenAndTheWindowsGivenBack) {
  // Every command of the key loop in random order over a file with tabs,
  // long lines, control bytes and ANSI sequences; Esc keys at the end close
  // whatever is open, then the viewer.
  std::string content;
  for (int i = 1; i <= 120; ++i) {
    content += "line " + std::to_string(i) + "\t" + std::string(static_cast<std::size_t>(i * 3 % 300), 'x');
    content += i % 7 == 0 ? "\x1B[3" + std::to_string(i % 8) + "m@wait@\a\x01\xFF" : "";
    content += "\r\n";
  }
  drive_.write("MIXED.TXT", content);
  setenv("MORV_LPT1", drive_.host("LPT1.PRN").string().c_str(), 1);
  const std::uint16_t keys[] = {kKeyWordDown,     kKeyWordUp,   kKeyWordPgUp, kKeyWordPgDn, kKeyWordHome,
                                kKeyWordEnd,      kKeyWordLeft, kKeyWordRight, kKeyWordCtrlLeft,
                                kKeyWordCtrlRight, 0x3B00,      K('h'),       K('s'),       K('n'),
                                K('f'),           K('C'),       K('a'),       K('t'),       K('p'),
                                K('\x10'),        K(' '),       K('5'),       K('l'),       kKeyWordEnter,
                                kKeyWordBackspace, kKeyWordEsc, K('+'),       K('-'),       K('g'),
                                K('G'),           K('b'),       K('/'),       K('?'),       K('u'),
                                kKeyWordWheelUp,  kKeyWordWheelDown};
  FillPattern();
  const std::string before = Snapshot();
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::srand(seed);
    std::int64_t at = kit_.keys->Now();
    for (int i = 0; i < 150; ++i) {
      const std::uint16_t k = keys[static_cast<std::size_t>(std::rand()) % std::size(keys)];
      kit_.keys->Push(k == kKeyWordEsc && std::rand() % 3 != 0 ? K('x') : k, at += std::rand() % 400);
    }
    // Whole lines hold their "@WAIT@" however long: the ANSI display may
    // take a key at each of them.
    for (int i = 0; i < 40; ++i) kit_.keys->Push(kKeyWordEsc, at += 1000);
    ASSERT_TRUE(ViewFile(drive_.dos("MIXED.TXT"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true)) << seed;
    ASSERT_EQ(Differences(Snapshot(), before), "") << seed;
    ASSERT_EQ(WindowStack.count, 0) << seed;
    while (kit_.keys->Left() > 0) ReadKeyWord();
  }
}

TEST_F(TextViewerTest, NoMemoryEndsTheProgramThroughItsExitStepsWithExitCodeOne) {
  drive_.write("NOTES.TXT", "a\r\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallExitStep([] { std::fputs("the exit steps ran\n", stderr); });
        // The update run's summary stays above the reason; both are seen
        // here on standard error.
        SetClosingLine("morvupd: 3 added");
        dup2(STDERR_FILENO, STDOUT_FILENO);
        SetReaderAllocator([](std::size_t) -> void* { return nullptr; });
        kit_.keys->Push(K(' '));
        ViewFile(drive_.dos("NOTES.TXT"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true);
      },
      ::testing::ExitedWithCode(1), "the exit steps ran.*morvupd: 3 added.Not enough memory\\.");
}

}  // namespace
}  // namespace morv
