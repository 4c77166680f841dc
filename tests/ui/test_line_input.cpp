// The field editor and the input dialog with its history list.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless_screen_fixture.h"
#include "platform/screen/key_input.h"
#include "ui/keyboard.h"
#include "ui/line_input.h"
#include "ui/pick_list.h"
#include "ui/recall_store.h"
#include "ui/window_drawing.h"

namespace morv {
namespace {

constexpr std::uint16_t kCtrlA = 0x1E01, kCtrlD = 0x2004, kCtrlF = 0x2106, kCtrlG = 0x2207, kCtrlR = 0x1312,
                        kCtrlS = 0x1F13, kCtrlY = 0x1519, kSpace = 0x3920;

std::vector<std::uint16_t> Typed(std::string_view text) {
  std::vector<std::uint16_t> v;
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    v.push_back(ch < 0x80 ? KeyWordOfAscii(ch) : ch);
  }
  return v;
}

std::vector<std::uint16_t> Keys(std::initializer_list<std::vector<std::uint16_t>> parts) {
  std::vector<std::uint16_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

class LineInputTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    RecallInit();
    FillRect(1, 1, 25, 80, 0x17, 0xB1);
    Hook();
  }

  void Hook() {
    kit_.screen->onShow = [this](const ScreenImage&) {
      const std::size_t left = kit_.keys->Left();
      if (left < 1 || left > typed_) return;
      for (auto& probe : probes_) probe(typed_ - left);
    };
  }

  // Keys typed a second apart (longer than any tone), so that the editor
  // waits (and the screen is shown) before each.
  void Type(const std::vector<std::uint16_t>& keys) {
    std::int64_t at = kit_.keys->Now();
    for (auto k : keys) kit_.keys->Push(k, at += 1000);
    typed_ = keys.size();
  }

  // What probe() gives while the program waits for each typed key, in the
  // order of the keys; read it with Seen after the run.
  template <typename F>
  auto Watch(F probe) {
    using T = decltype(probe());
    auto seen = std::make_shared<std::vector<std::optional<T>>>();
    probes_.push_back([probe, seen](std::size_t i) {
      if (seen->size() <= i) seen->resize(i + 1);
      (*seen)[i] = probe();
    });
    return seen;
  }
  // A wait with nothing new to show shows nothing: the screen was as before.
  template <typename T>
  std::vector<T> Seen(const std::shared_ptr<std::vector<std::optional<T>>>& seen) const {
    std::vector<T> v;
    for (std::size_t i = 0; i < typed_; ++i) {
      if (i < seen->size() && (*seen)[i]) {
        v.push_back(*(*seen)[i]);
      } else if (!v.empty()) {
        v.push_back(v.back());
      } else {
        v.push_back(T{});
      }
    }
    return v;
  }

  std::size_t typed_ = 0;
  std::vector<std::function<void(std::size_t key)>> probes_;

  // Edits s in a field of `length` cells at row 5, column 10.
  std::string Edit(std::string s, const std::vector<std::uint16_t>& keys, int length = 10, int mode = kEditAsTyped,
                   const CharSet& allowed = kPrintableChars) {
    Type(keys);
    Str255 value(s);
    EditLine(value, 5, 10, allowed, kInputTerminators, 0x1E, FieldTemplate(length), mode, exit_);
    EXPECT_EQ(kit_.keys->Left(), 0u) << "keys left over for " << s;
    return value.str();
  }

  std::uint8_t exit_ = 0;
};

TEST_F(LineInputTest, EditingKeys) {
  struct Case {
    const char* proposal;
    std::vector<std::uint16_t> keys;
    const char* result;
    const char* what;
  };
  const Case cases[] = {
      {"OLD", Typed("new\r"), "new", "a character first replaces the proposal"},
      {"OLD", Keys({{kKeyWordEnd}, Typed("x\r")}), "OLDx", "End first keeps it"},
      {"OLD", Keys({{kKeyWordHome}, Typed("x\r")}), "xOLD", "Home first keeps it"},
      {"OLD", Keys({{kKeyWordRight}, Typed("x\r")}), "OxLD", "Right first keeps it"},
      {"OLD", Keys({{kKeyWordLeft}, Typed("x\r")}), "xOLD", "Left at the start does nothing but keeps it"},
      {"OLD", Keys({{kKeyWordF1, kKeyWordUp, kKeyWordIns, kKeyWordTab}, Typed("x\r")}), "xOLD",
       "keys that are no editing keys are ignored"},
      {"OLD", Keys({{kCtrlF, kCtrlS}, Typed("x\r")}), "OLxD", "Ctrl-F, Ctrl-S"},
      {"OLD", Keys({{kCtrlD, kCtrlD, kCtrlA}, Typed("x\r")}), "xOLD", "Ctrl-D, Ctrl-A"},
      {"OLD", {kKeyWordDel, kKeyWordEnter}, "LD", "Del deletes after the cursor"},
      {"OLD", {kCtrlG, kCtrlG, kKeyWordEnter}, "D", "Ctrl-G as Del"},
      {"OLD", {kKeyWordEnd, kKeyWordDel, kKeyWordEnter}, "OLD", "Del at the end does nothing"},
      {"", {kKeyWordDel, kKeyWordBackspace, kKeyWordEnter}, "", "Del and Backspace on nothing"},
      {"OLD", {kKeyWordBackspace, kKeyWordEnter}, "OLD", "Backspace at the start does nothing"},
      {"OLD", {kKeyWordEnd, kKeyWordBackspace, kKeyWordLeft, kKeyWordBackspace, kKeyWordEnter}, "L",
       "Backspace deletes before the cursor"},
      {"OLD", Keys({{kCtrlY}, Typed("a\r")}), "a", "Ctrl-Y empties"},
      {"OLD", Keys({{kKeyWordEnd, kKeyWordBackspace, kKeyWordBackspace}, Typed("zz"), {kCtrlR, kKeyWordEnter}}),
       "OLD", "Ctrl-R undoes every change"},
      {"OLD", Keys({Typed("abc"), {kCtrlR}, Typed("q\r")}), "q", "after Ctrl-R a character replaces again"},
      {"OLD", Keys({Typed("abc"), {kCtrlR, kKeyWordEnd}, Typed("q\r")}), "OLDq", "after Ctrl-R End keeps"},
      {"abcdefghij", Keys({{kKeyWordHome}, Typed("X\r")}), "Xabcdefghi", "a full field drops its last character"},
      {"abcdefghij", Keys({{kKeyWordRight, kKeyWordRight}, Typed("XY\r")}), "abXYcdefgh", "in the middle too"},
      {"abcdefghij", Keys({{kKeyWordEnd}, Typed("X\r")}), "abcdefghij", "nothing past the template's end"},
      {"ab  ", Keys({{kKeyWordEnd}, Typed("x\r")}), "ab  x", "End after trailing blanks inserts at the end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Edit(c.proposal, c.keys), c.result) << c.what;
    EXPECT_EQ(exit_, kKeyEnter) << c.what;
  }
}

TEST_F(LineInputTest, TheFieldOnTheScreen) {
  auto field = Watch([] { return Text(5, 10, 11); });
  auto cursor = Watch([] { return CursorCol(); });
  const int bells = kit_.screen->bells;
  EXPECT_EQ(Edit("ab  ", Keys({{kKeyWordEnd, kKeyWordHome}, Typed("\x82"), {kKeyWordEnd}, Typed("\r")})), "ab  ");
  EXPECT_EQ(Seen(field)[0], std::string("ab        ") + '\xB1');  // the field in its attribute, nothing past it
  EXPECT_EQ(Seen(cursor), (std::vector<int>{10, 12, 10, 10, 12}));  // End: after the last non-blank
  EXPECT_EQ(kit_.screen->bells, bells + 1);                // 82h is not in the printable set
  EXPECT_EQ(Attr(5, 10), 0x1E);
  EXPECT_EQ(Attr(5, 19), 0x1E);
  EXPECT_EQ(Attr(5, 20), 0x17);
  EXPECT_EQ(TextAttr(), 0x07);  // given back
}

TEST_F(LineInputTest, RefusedCharactersSoundTheErrorTone) {
  CharSet digits = CharSet::Range('0', '9');
  const int bells = kit_.screen->bells;
  EXPECT_EQ(Edit("12", Keys({{kKeyWordEnd}, Typed("a3b4\r")}), 10, kEditAsTyped, digits), "1234");
  EXPECT_EQ(kit_.screen->bells, bells + 2);
  // A full field at its end: each further character is refused.
  EXPECT_EQ(Edit("", Typed("abcdefghijklm\r"), 10), "abcdefghij");
  EXPECT_EQ(kit_.screen->bells, bells + 5);
  // Control keys that are no editing keys make no sound.
  EXPECT_EQ(Edit("x", {0x1E01 + 0x0A - 1, kKeyWordF10, kKeyWordEnter}), "x");
  EXPECT_EQ(kit_.screen->bells, bells + 5);
}

TEST_F(LineInputTest, PastedTextLongerThanTheFieldSoundsOneToneAndEndsAtOnce) {
  // A paste arrives in one piece: the characters past the field's end are
  // refused with one tone, not one each (200 ms a key would hold the
  // dialog long after the paste), and the Enter behind them is taken.
  const int bells = kit_.screen->bells;
  const std::int64_t slept = kit_.keys->sleptMs;
  for (auto k : Typed("/home/me/snippets/a-long-directory-name\r")) kit_.keys->Push(k, kit_.keys->Now());
  Str255 value("OLD");
  EditLine(value, 5, 10, kPrintableChars, kInputTerminators, 0x1E, FieldTemplate(10), kEditAsTyped, exit_);
  EXPECT_EQ(value, "/home/me/s");
  EXPECT_EQ(exit_, kKeyEnter);
  EXPECT_EQ(kit_.keys->Left(), 0u);
  Delay(1);
  EXPECT_EQ(kit_.screen->bells, bells + 1);
  EXPECT_LE(kit_.keys->sleptMs - slept, 201);
  // Typed one after the other, each refused key still sounds its tone.
  EXPECT_EQ(Edit("", Typed("abcdefghijklm\r"), 10), "abcdefghij");
  EXPECT_EQ(kit_.screen->bells, bells + 4);
}

TEST_F(LineInputTest, ModeTwoTurnsCharactersToUpperCase) {
  CharSet all = CharSet::Range(0x20, 0xFF);
  EXPECT_EQ(Edit("", Typed("c:\\morv\x82\x87\r"), 20, kEditUpperCase, all), "C:\\MORV\x90\x80");
  EXPECT_EQ(Edit("", Typed("c:\\morv\r"), 20, kEditAsTyped, all), "c:\\morv");
}

TEST_F(LineInputTest, TheTerminatingKeyUpperCased) {
  EXPECT_EQ(Edit("OLD", {kKeyWordEsc}), "OLD");
  EXPECT_EQ(exit_, kKeyEsc);
  EXPECT_EQ(Edit("OLD", {kKeyWordEnd, kKeyWordDown}), "OLD");
  EXPECT_EQ(exit_, kKeyDown);
  // A caller's own terminator set: q ends as Q.
  Type(Typed("aq"));
  Str255 s;
  EditLine(s, 5, 10, CharSet::Range('a', 'z'), CharSet().Add('Q'), 0x1E, FieldTemplate(10), kEditAsTyped, exit_);
  EXPECT_EQ(s, "a");
  EXPECT_EQ(exit_, 'Q');
}

TEST_F(LineInputTest, AProposalLongerThanTheField) {
  auto field = Watch([] { return Text(5, 10, 9); });
  // Shown cut to the template; no character can be added at the end, one
  // typed inside drops the last character, so the value never grows.
  EXPECT_EQ(Edit("ABCDEFGHIJKL", Keys({{kKeyWordEnd}, Typed("x"), {kKeyWordHome}, Typed("y\r")}), 8),
            "yABCDEFGHIJK");
  EXPECT_EQ(Seen(field).front(), std::string("ABCDEFGH") + '\xB1');
  EXPECT_EQ(Seen(field).back(), std::string("yABCDEFG") + '\xB1');
  EXPECT_EQ(Edit("ABCDEFGHIJKL", {kKeyWordEnd, kKeyWordDel, kKeyWordDel, kKeyWordEnter}, 8), "ABCDEFGHKL");
}

TEST_F(LineInputTest, AFieldAtTheRightEdgeOfANarrowWindowScrollsInsideIt) {
  SetTextWindow(1, 1, 30, 25);
  auto cursor = Watch([] { return CursorCol(); });
  Type(Typed("abcdefghijklmno\r"));
  Str255 s;
  EditLine(s, 5, 21, kPrintableChars, kInputTerminators, 0x1E, FieldTemplate(20), kEditAsTyped, exit_);
  EXPECT_EQ(s, "abcdefghijklmno");
  EXPECT_EQ(Text(5, 21, 10), "ghijklmno ");  // the cursor's cell is the last shown
  EXPECT_EQ(ReadCell(5, 31), (Cell{0xB1, 0x17}));
  const auto cols = Seen(cursor);
  EXPECT_EQ(cols.front(), 21);
  EXPECT_EQ(cols[9], 30);
  for (int c : cols) EXPECT_LE(c, 30);
  EXPECT_EQ(cols.back(), 30);
}

// ---- The input dialog ----

constexpr std::uint8_t kWin = 0x3F, kInput = 0x1E, kTitle = 0x3E;

class InputLineTest : public LineInputTest {
 protected:
  std::string Ask(std::string proposal, const std::vector<std::uint16_t>& keys, int listNo, int mode = 2) {
    Type(keys);
    Str255 value(proposal);
    InputLine(value, " Update MORV ", " MORV Files Path : ", kWin, kInput, kTitle, mode, listNo, exit_);
    EXPECT_EQ(kit_.keys->Left(), 0u);
    return value.str();
  }
};

TEST_F(InputLineTest, WindowPromptAndA43CellField) {
  const std::string before = Snapshot();
  auto watched = Watch([] { return std::vector<std::string>{Row(14), Row(15), Row(16)}; });
  const int bells = kit_.screen->bells;
  EXPECT_EQ(Ask("c:\\morv", Keys({{kKeyWordEnd}, Typed(std::string(50, 'x') + "\r")}), -1),
            "c:\\morv" + std::string(36, 'X'));
  EXPECT_EQ(exit_, kKeyEnter);
  EXPECT_EQ(kit_.screen->bells, bells + 14);
  const auto rows = Seen(watched).back();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][8], '\xDA');   // row 14, column 9
  EXPECT_EQ(rows[0][72], '\xBF');  // 65 columns
  EXPECT_EQ(rows[2][8], '\xC0');
  EXPECT_EQ(rows[0].substr(34, 13), " Update MORV ");
  EXPECT_EQ(rows[1].substr(10, 19), " MORV Files Path : ");
  EXPECT_EQ(rows[1].substr(29, 43), "c:\\morv" + std::string(36, 'X'));  // columns 30..72
  EXPECT_EQ(rows[1][72], '\xB3');                                     // no history mark
  EXPECT_EQ(Differences(Snapshot(), before), "");                      // all given back
  EXPECT_EQ(RecallCount(1), 0);
}

TEST_F(InputLineTest, FieldColoursAndCursor) {
  auto watched = Watch([] {
    return std::vector<int>{Attr(15, 29), Attr(15, 30), Attr(15, 72), Attr(15, 73), Attr(14, 36),
                            CursorRow(),  CursorCol(),  (HardwareCursorShape() & 0x2000) == 0};
  });
  Ask("C:\\MORV", {kKeyWordEnd, kKeyWordEsc}, 0);
  const auto attrs = Seen(watched).back();
  const int cursorRow = attrs[5], cursorCol = attrs[6];
  const bool cursorShown = attrs[7] != 0;
  EXPECT_EQ(exit_, kKeyEsc);
  EXPECT_EQ(attrs[0], kWin);
  EXPECT_EQ(attrs[1], kInput);
  EXPECT_EQ(attrs[2], kInput);
  EXPECT_NE(attrs[3], kInput);
  EXPECT_EQ(attrs[4], kTitle);
  EXPECT_EQ(cursorRow, 15);
  EXPECT_EQ(cursorCol, 37);
  EXPECT_TRUE(cursorShown);
  EXPECT_NE(HardwareCursorShape() & 0x2000, 0);  // hidden at the end
}

TEST_F(InputLineTest, WithoutAHistoryListDownEndsAtOnce) {
  RecallAdd(1, "something");
  EXPECT_EQ(Ask("C:\\MORV", {kKeyWordDown}, -1), "C:\\MORV");
  EXPECT_EQ(exit_, kKeyDown);
  EXPECT_EQ(Ask("C:\\MORV", {kKeyWordDown}, 2), "C:\\MORV");  // a history list without entries
  EXPECT_EQ(exit_, kKeyDown);
}

TEST_F(InputLineTest, EnterAddsTheValueToItsHistoryList) {
  EXPECT_EQ(Ask("", Typed("first\r"), 1, 0), "first");
  EXPECT_EQ(Ask("", Typed("second\r"), 1, 0), "second");
  EXPECT_EQ(Ask("", Typed("first\r"), 1, 0), "first");
  EXPECT_EQ(Ask("", Typed("elsewhere\r"), 2, 0), "elsewhere");
  EXPECT_EQ(Ask("", Keys({Typed("dropped"), {kKeyWordEsc}}), 1, 0), "dropped");
  EXPECT_EQ(exit_, kKeyEsc);
  ASSERT_EQ(RecallCount(1), 2);
  EXPECT_EQ(RecallItem(1, 0), "first");
  EXPECT_EQ(RecallItem(1, 1), "second");
  EXPECT_EQ(RecallCount(2), 1);
}

TEST_F(InputLineTest, DownOpensTheHistoryNewestFirst) {
  RecallAdd(1, "older");
  RecallAdd(1, "newer");
  const std::string before = Snapshot();
  auto watched = Watch([] {
    std::vector<std::string> s;
    for (int r = 14; r <= 24; ++r) s.push_back(Row(r));
    return s;
  });
  auto bar = Watch([] { return std::vector<int>{Attr(17, 15), Attr(18, 15), Attr(15, 73)}; });
  EXPECT_EQ(Ask("typed", {kKeyWordDown, kKeyWordDown, kKeyWordEnter}, 1, 0), "older");
  EXPECT_EQ(exit_, kKeyEnter);
  const auto screens = Seen(watched);
  const auto bars = Seen(bar);
  const auto& first = screens.front();
  EXPECT_EQ(first[1][72], '\x19');  // the mark on the right border
  EXPECT_EQ(bars[0][2], kTitle);
  EXPECT_EQ(first[1].substr(29, 5), "typed");
  EXPECT_EQ(bars[1][0], ContrastAttr(kWin, kInput));  // the bar on the newest
  EXPECT_EQ(bars[2][0], kWin);
  EXPECT_EQ(bars[2][1], ContrastAttr(kWin, kInput));
  const auto& list = screens.back();  // the list, bar on the second item
  EXPECT_EQ(list[2][13], '\xDA');                         // row 16, column 14
  EXPECT_EQ(list[2][41], '\xBF');                         // column 42: 29 wide
  EXPECT_EQ(list[9][13], '\xC0');                         // row 23: 8 high
  EXPECT_NE(list[2].find(" History List "), std::string::npos);
  EXPECT_EQ(list[3].substr(14, 27), "newer" + std::string(22, ' '));
  EXPECT_EQ(list[4].substr(14, 27), "older" + std::string(22, ' '));
  EXPECT_EQ(Differences(Snapshot(), before), "");
  // A value picked from the list is not added again.
  EXPECT_EQ(RecallCount(1), 2);
  EXPECT_EQ(RecallItem(1, 0), "newer");
}

TEST_F(InputLineTest, TheHistoryBarUsesAContrastOfTheFieldColour) {
  RecallAdd(1, "only");
  auto bar = Watch([] { return static_cast<int>(Attr(17, 15)); });
  // A field colour on the window's own background: the bar gets one readable there.
  Type({kKeyWordDown, kKeyWordEnter});
  Str255 value;
  InputLine(value, " T ", " P : ", 0x3F, 0x3E, 0x3E, 0, 1, exit_);
  EXPECT_EQ(value, "only");
  EXPECT_EQ(Seen(bar).back(), 0x2F);
  EXPECT_EQ(Seen(bar).back(), ContrastAttr(0x3F, 0x3E));
}

TEST_F(InputLineTest, EscInTheListGoesBackToTheField) {
  RecallAdd(1, "kept");
  EXPECT_EQ(Ask("typed", Keys({{kKeyWordDown, kKeyWordEsc, kKeyWordEnd}, Typed("+\r")}), 1, 0), "typed+");
  EXPECT_EQ(exit_, kKeyEnter);
  EXPECT_EQ(RecallItem(1, 0), "typed+");
  // The field was edited anew: a character first replaces again.
  EXPECT_EQ(Ask("typed", Keys({{kKeyWordDown, kKeyWordEsc}, Typed("n\r")}), 1, 0), "n");
}

TEST_F(InputLineTest, OtherEndingsOfTheListEndTheDialogWithDown) {
  RecallAdd(1, "kept");
  EXPECT_EQ(Ask("typed", {kKeyWordDown, kSpace}, 1, 0), "typed");
  EXPECT_EQ(exit_, kKeyDown);
  EXPECT_EQ(Ask("typed", {kKeyWordDown, 0x00FF}, 1, 0), "typed");
  EXPECT_EQ(exit_, kKeyDown);
  EXPECT_EQ(PickExitCommand, kCmdExit);
}

TEST_F(InputLineTest, OnFiftyRowsTheDialogMovesDown) {
  Start(HeadlessSetup{50, true});
  SetTextMode(kModeCO80 + kFont8x8);
  InitWindows(0x07, false);
  Hook();
  auto row = Watch([] { return Row(28); });
  Ask("x", {kKeyWordEsc}, -1);
  EXPECT_EQ(Seen(row).back().substr(10, 19), " MORV Files Path : ");  // window on row 25 + 2
}

TEST(FieldTemplate, PlaceholdersUpTo250) {
  EXPECT_EQ(FieldTemplate(3), "###");
  EXPECT_EQ(FieldTemplate(0), "");
  EXPECT_EQ(FieldTemplate(-4), "");
  EXPECT_EQ(FieldTemplate(300).size(), 250u);
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

// Many random key sequences through the dialog and its history list: the
// screen outside the dialog and its list never changes, the value never
// outgrows the field (unless picked from the history), and everything is
// given back at the end.
TEST_F(InputLineTest, RandomKeysStayInsideTheDialog) {
  const std::uint16_t pool[] = {
      kKeyWordLeft, kKeyWordRight, kKeyWordHome, kKeyWordEnd,    kKeyWordDel,  kKeyWordBackspace, kKeyWordUp,
      kKeyWordDown, kKeyWordDown,  kKeyWordPgUp, kKeyWordPgDn,   kKeyWordIns,  kKeyWordF1,        kCtrlA,
      kCtrlD,       kCtrlF,        kCtrlG,       kCtrlR,         kCtrlS,       kCtrlY,            kSpace,
      0x1011,       0x00FF,        0x0082,       kKeyWordEsc,    kKeyWordTab,  kKeyWordEnter,     0x1E00,
  };
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int run = 0; run < 300; ++run) {
    RecallInit();
    for (std::uint32_t i = 0, n = next(12); i < n; ++i) RecallAdd(1, std::string(1 + next(60), static_cast<char>('a' + next(26))));
    const std::string before = Snapshot();
    std::vector<std::uint16_t> keys;
    for (std::uint32_t i = 0, n = 10 + next(60); i < n; ++i) {
      keys.push_back(next(3) == 0 ? KeyWordOfAscii(static_cast<std::uint8_t>(0x20 + next(0x5F)))
                                  : pool[next(std::size(pool))]);
    }
    keys.insert(keys.end(), {kKeyWordEsc, kKeyWordEsc});
    std::vector<std::string> outside;
    const std::size_t firstKeys = keys.size();
    kit_.screen->onShow = [&](const ScreenImage&) {
      std::string s;
      for (int r = 1; r <= 25; ++r) s += r < 14 ? Row(r) : Text(r, 1, 5) + Text(r, 75, 6);
      outside.push_back(s);
    };
    for (auto k : keys) kit_.keys->Push(k);
    Str255 value(std::string(next(70), 'p'));  // longer than the field too
    const std::size_t proposal = value.size();
    InputLine(value, " Random ", " MORV Files Path : ", kWin, kInput, kTitle, static_cast<int>(next(3)), 1, exit_);
    // Two Esc end it at the latest; what is left was not needed.
    EXPECT_LE(kit_.keys->Left(), firstKeys) << "run " << run;
    FlushKeyboard();
    bool fromHistory = false;
    for (int i = 0; i < RecallCount(1); ++i) fromHistory = fromHistory || RecallItem(1, i) == value;
    EXPECT_TRUE(value.size() <= std::max<std::size_t>(proposal, 43) || fromHistory) << "run " << run;
    for (const auto& s : outside) ASSERT_EQ(s, outside.front()) << "run " << run;
    ASSERT_EQ(Differences(Snapshot(), before), "") << "run " << run;
    ASSERT_EQ(WindowStack.count, 0) << "run " << run;
  }
}

}  // namespace
}  // namespace morv
