// The text viewer on the headless screen with scripted keys: layout and
// status line, moves and their limits, display forms, auto-scroll, help,
// ANSI display, search, printing, and ViewFile's ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

  Keys({kKeyWordDown, kKeyWordDown, kKeyWordRight, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(Text(25, 1, 27), " PgDn,PgUp,Home,End,\x18,\x19,\x1B,\x1A");
  EXPECT_EQ(Text(25, 31, 9), "Line : 3 ");
  EXPECT_EQ(Text(25, 44, 8), "Col : 2 ");
  EXPECT_EQ(Text(25, 55, 10), "Strip[OFF]");
  EXPECT_EQ(Text(25, 67, 10), "Print[OFF]");
  EXPECT_EQ(Text(25, 77, 4), "    ");
  // Between the "~" marks the highlight D, else E.
  EXPECT_EQ(Attr(25, 1), kColours.e);
  EXPECT_EQ(Attr(25, 2), kColours.d);
  EXPECT_EQ(Attr(25, 31), kColours.d);
  EXPECT_EQ(Attr(25, 38), kColours.e);
  EXPECT_EQ(Attr(25, 61), kColours.e);  // "OFF"
  EXPECT_EQ(Attr(25, 64), kColours.d);  // "]"
  EXPECT_EQ(Row(2), PadRight("ine 3", 80).str());
  v.Done();
}

TEST_F(TextViewerTest, ALineNumberOfSevenOrEightDigitsIsShownWhole) {
  // A file of a million short lines: the column field makes room for the
  // line number instead of writing over its last digits.
  TextViewer& v = Open(Lines(3));
  const std::pair<std::int32_t, const char*> cases[] = {
      {123456, "Line : 123456Col : 1 "},
      {1234567, "Line : 1234567Col : 1 "},
      {12345678, "Line : 12345678Col : 1 "},
  };
  for (auto [line, shown] : cases) {
    v.SetTop(line);
    v.DrawStatus();
    EXPECT_EQ(Text(25, 31, static_cast<int>(std::string_view(shown).size())), shown);
    EXPECT_EQ(Text(25, 55, 10), "Strip[OFF]");
  }
  v.SetTop(1);
  v.DrawStatus();
  EXPECT_EQ(Text(25, 31, 22), "Line : 1     Col : 1  ");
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
    std::int32_t top;
    int leftColumn;
  };
  const std::vector<std::uint16_t> manyRights(200, kKeyWordRight);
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
      {"End keeps the column", {kKeyWordRight, kKeyWordEnd}, 100, 78, 2},
      {"Right stops at 175", manyRights, 10, 1, 175},
      {"Ctrl-Right by 8", {kKeyWordCtrlRight, kKeyWordCtrlRight}, 10, 1, 17},
      {"Ctrl-Left stops at 1", {kKeyWordCtrlRight, kKeyWordRight, kKeyWordCtrlLeft, kKeyWordCtrlLeft}, 10, 1, 1},
      {"Left stops at 1", {kKeyWordLeft}, 10, 1, 1},
      {"fewer lines than rows: End, PgDn, Down", {kKeyWordEnd, kKeyWordPgDn, kKeyWordDown}, 5, 1, 1},
      {"an empty file", {kKeyWordEnd, kKeyWordPgDn, kKeyWordDown}, 0, 1, 1},
  };
  for (const auto& c : cases) {
    TextViewer& v = Open(Lines(c.lines));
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

TEST_F(TextViewerTest, OnlyEscEndsTheViewer) {
  drive_.write("NOTES.TXT", Lines(3));
  FillPattern();
  const std::string before = Snapshot();
  Keys({kKeyWordEnter, K(' '), K('7'), K('x'), kKeyWordEsc});
  EXPECT_TRUE(ViewFile(drive_.dos("notes.txt"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true));
  EXPECT_EQ(kit_.keys->Left(), 0u);
  EXPECT_EQ(Differences(Snapshot(), before), "");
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
  const Str255 hex = v.GetLine(4);
  ASSERT_EQ(hex.size(), 250u);
  const std::string group0 = "abc" + std::string(13, ' ') + "\xB3" + "616263" + [] {
    std::string s;
    for (int i = 0; i < 13; ++i) s += "20";
    return s;
  }() + "\xB3";
  EXPECT_EQ(hex.str().substr(0, 50), group0);
  EXPECT_EQ(hex.str().substr(50, 16), std::string(16, ' '));
  v.Done();
}

TEST_F(TextViewerTest, ALongLineShowsUpToItsTwoHundredFiftyFifthCharacter) {
  std::string longLine;
  for (int i = 0; i < 300; ++i) longLine += static_cast<char>('0' + i % 10);
  TextViewer& v = Open(longLine + "\r\nnext\r\n");
  Keys({kKeyWordEnd});
  for (int i = 0; i < 30; ++i) Keys({kKeyWordCtrlRight});
  Keys({kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(v.leftColumn, 175);
  EXPECT_EQ(Row(2), longLine.substr(174, 81 - 1));  // characters 175 to 254 of the 255 kept
  EXPECT_EQ(Row(3), std::string(80, ' '));          // "next" is shorter than the column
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
    const Str255 stripped = v.GetLine(n);
    for (std::size_t i = 0; i < stripped.size(); ++i) EXPECT_FALSE(StripSet().test(stripped.Byte(i))) << n;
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
  EXPECT_EQ(RowOf(help, 21).substr(21, 37), PadRight(HelpLine(19), 37).str());
  EXPECT_NE(RowOf(help, 23).find(" Any Key Continues "), std::string::npos);
  EXPECT_EQ(HelpLine(19), "Ctrl[P]     Print file");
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
    EXPECT_EQ(Row(2).substr(0, 7), v.GetLine(c.tops[0]).str().substr(0, 7)) << c.what;  // the top row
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
  Keys({K('\x10'), kKeyWordEsc});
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

TEST_F(TextViewerTest, TheCaseInsensitiveMatchStartsAtTheFirstCharacterOrTheOne32Above) {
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
      {"\x8E" "X", "\x8Ex", true},
      {"\x8E" "X", "\x84x", false},  // the small accented letter is not 32 codes above its capital
      {"1", "Q", false},            // "1" + 32 is "Q", which is no "1" in upper case
      {"AB", "xA", false},          // the first character too near the end
  };
  for (const auto& c : cases) EXPECT_EQ(MatchIgnoringCase(c.pattern, c.line), c.match) << c.pattern << " in " << c.line;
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
  EXPECT_EQ(Text(25, 67, 9), "Print[ON]");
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

TEST_F(PrintingTest, ANotReadyPrinterStopsPrinterOutputWithoutAWord) {
  unsetenv("MORV_LPT1");  // no sink: every byte is answered with 08h
  TextViewer& v = Open(Lines(100));
  const int bells = kit_.screen->bells;
  Keys({K('P'), kKeyWordPgDn, kKeyWordEsc});
  BrowseToEsc();
  EXPECT_EQ(PrinterStream().pendingError, kPrinterNotReady);
  EXPECT_EQ(kit_.screen->bells, bells);
  EXPECT_EQ(v.topLine, 24);
  v.Done();
  // The next viewer starts the stream afresh.
  TextViewer& w = Open(Lines(3));
  EXPECT_EQ(PrinterStream().pendingError, 0);
  w.Done();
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
                                kKeyWordBackspace, kKeyWordEsc, K('+'),       K('-')};
  FillPattern();
  const std::string before = Snapshot();
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::srand(seed);
    std::int64_t at = kit_.keys->Now();
    for (int i = 0; i < 150; ++i) {
      const std::uint16_t k = keys[static_cast<std::size_t>(std::rand()) % std::size(keys)];
      kit_.keys->Push(k == kKeyWordEsc && std::rand() % 3 != 0 ? K('x') : k, at += std::rand() % 400);
    }
    for (int i = 0; i < 10; ++i) kit_.keys->Push(kKeyWordEsc, at += 1000);
    ASSERT_TRUE(ViewFile(drive_.dos("MIXED.TXT"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true)) << seed;
    ASSERT_EQ(Differences(Snapshot(), before), "") << seed;
    ASSERT_EQ(WindowStack.count, 0) << seed;
    while (kit_.keys->Left() > 0) ReadKeyWord();
  }
}

TEST_F(TextViewerTest, NoMemoryEndsTheProgramWithExitCodeOne) {
  drive_.write("NOTES.TXT", "a\r\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetReaderAllocator([](std::size_t) -> void* { return nullptr; });
        kit_.keys->Push(K(' '));
        ViewFile(drive_.dos("NOTES.TXT"), "", 0x0F, 0x07, 0x0E, 0x0E, 0x0F, 0, true);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace morv
