// The pick list: the command keys and their two-key sequences, every bar
// move, the drawing of items, bar, markup and the "more" indicator, and the
// endings.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "headless_screen_fixture.h"
#include "platform/screen/key_input.h"
#include "ui/keyboard.h"
#include "ui/pick_list.h"
#include "ui/window_drawing.h"

namespace morv {
namespace {

// The low byte is the character and the high byte the key's scan code: 0x1011 carries 11h, which
// is Ctrl-Q, and 0x3920 carries a space.
constexpr std::uint16_t kCtrlQ = 0x1011, kCtrlR = 0x1312, kCtrlC = 0x2E03, kSpace = 0x3920;

// The cast to an unsigned byte keeps a character above 7Fh from being sign-extended into the high
// byte.
std::uint16_t Ch(char c) { return KeyWordOfAscii(static_cast<std::uint8_t>(c)); }

// ---- GetCommand ----

std::deque<std::uint16_t> gScript;
// Counts calls, also those made after the script has run dry, so a read too many shows up.
int gReads = 0;
// Stands in for the keyboard reader that GetCommand calls. It takes its keys from gScript, so a
// test must fill that first; an empty script gives 0 instead of blocking.
std::uint16_t ReadScripted() {
  ++gReads;
  if (gScript.empty()) return 0;
  const std::uint16_t w = gScript.front();
  gScript.pop_front();
  return w;
}

TEST(GetCommand, TableKeysTwoKeySequencesAndCharacters) {
  struct Case {
    std::vector<std::uint16_t> keys;
    std::uint8_t command;
    const char* what;
  };
  // Ctrl-R and Ctrl-C mean a page move when typed alone but Home and End after Ctrl-Q, and there
  // the second key may be a capital, a small letter or a control key. A sequence that matches no
  // entry gives kCmdNone, even if its second key alone would be a command or a character.
  const Case cases[] = {
      {{kKeyWordUp}, kCmdUp, "Up"},
      {{kKeyWordDown}, kCmdDown, "Down"},
      {{kKeyWordPgUp}, kCmdPageUp, "PgUp"},
      {{kKeyWordPgDn}, kCmdPageDown, "PgDn"},
      {{kKeyWordLeft}, kCmdLeft, "Left"},
      {{kKeyWordRight}, kCmdRight, "Right"},
      {{kKeyWordF1}, kCmdHelp, "F1"},
      {{kKeyWordHome}, kCmdHome, "Home"},
      {{kKeyWordEnd}, kCmdEnd, "End"},
      {{0x1205}, kCmdUp, "Ctrl-E"},
      {{0x1117}, kCmdUp, "Ctrl-W"},
      {{0x2D18}, kCmdDown, "Ctrl-X"},
      {{0x2C1A}, kCmdDown, "Ctrl-Z"},
      {{kCtrlR}, kCmdPageUp, "Ctrl-R alone"},
      {{kCtrlC}, kCmdPageDown, "Ctrl-C alone"},
      {{0x1F13}, kCmdLeft, "Ctrl-S"},
      {{0x2004}, kCmdRight, "Ctrl-D"},
      {{kKeyWordEsc}, kCmdQuit, "Esc"},
      {{kKeyWordEnter}, kCmdSelect, "Enter"},
      {{0x00FF}, kCmdExit, "character FFh"},
      {{kSpace}, kCmdToggle, "space"},
      {{kCtrlQ, Ch('R')}, kCmdHome, "Ctrl-Q R"},
      {{kCtrlQ, Ch('r')}, kCmdHome, "Ctrl-Q r"},
      {{kCtrlQ, kCtrlR}, kCmdHome, "Ctrl-Q Ctrl-R"},
      {{kCtrlQ, Ch('c')}, kCmdEnd, "Ctrl-Q c"},
      {{kCtrlQ, Ch('x')}, kCmdNone, "Ctrl-Q x forms no entry"},
      {{kCtrlQ, kKeyWordUp}, kCmdNone, "Ctrl-Q Up forms no entry"},
      {{kCtrlQ, Ch(' ')}, kCmdNone, "Ctrl-Q space: not one key, so not a character"},
      {{Ch('a')}, kCmdCharacter, "a printable key"},
      {{0x0082}, kCmdCharacter, "a code page character"},
      {{0x0E7F}, kCmdNone, "7Fh"},
      {{0x1E01}, kCmdNone, "Ctrl-A, a control code in no entry"},
      {{kKeyWordF10}, kCmdNone, "F10, an extended key in no entry"},
  };
  for (const auto& c : cases) {
    // Replacing the whole script drops keys that a failed case left unread, so they can't spill
    // into the next one.
    gScript.assign(c.keys.begin(), c.keys.end());
    gReads = 0;
    std::uint16_t last = 0;
    EXPECT_EQ(GetCommand(PickCommandKeys, ReadScripted, last), c.command) << c.what;
    // A single key must not cause a second read, which would stall a real keyboard, and Ctrl-Q
    // must fetch exactly one more key.
    EXPECT_EQ(gReads, static_cast<int>(c.keys.size())) << c.what;
    // After a sequence, last holds the second key, not the Ctrl-Q that began it.
    EXPECT_EQ(last, c.keys.back()) << c.what;
  }
}

TEST(GetCommand, FirstMatchingEntryWinsAndACutTableEndsTheScan) {
  // Two entries for one key: the first counts. A lone Ctrl-Q waits for the
  // second key of its entry.
  const std::uint8_t table[] = {2, 'a', 16, 2, 'a', 17, 3, 0x11, 'Z' - 0x40, 21, 0};
  // An entry is a length byte, then the key bytes, then the command, and the length counts the
  // command too: 2, 'a', 16 is one key giving command 16. A length of 0 ends the table.
  gScript = {Ch('a')};
  std::uint16_t last = 0;
  EXPECT_EQ(GetCommand(table, ReadScripted, last), 16);
  // The typed small z matches the table's 'Z' - 0x40 = 1Ah, so the second key is compared in its
  // control code form.
  gScript = {kCtrlQ, Ch('z')};
  EXPECT_EQ(GetCommand(table, ReadScripted, last), 21);
  // An entry whose bytes run past the end of the table is no entry.
  const std::uint8_t cut[] = {5, 'b', 'c'};
  // The entry claims 5 bytes but two follow, and no 0 closes the table, so the scan has to stop by
  // the array's size. The key then counts as a plain character.
  gScript = {Ch('b')};
  EXPECT_EQ(GetCommand(cut, ReadScripted, last), kCmdCharacter);
}

// ---- The run state and the bar moves ----

PickItemText Numbered(int count) {
  // Items are numbered from 1, and a number outside the list gives "?" instead of failing. The
  // count is captured by value because the function outlives this call.
  return [count](int i) { return i >= 1 && i <= count ? Str255("Item ") + std::to_string(i) : Str255("?"); };
}

TEST(PickRun, WhatOneRunShows) {
  // A box of 29 x 8 leaves 27 x 6 inside its frame. With 3 items the rows shrink to 3, so the
  // highest first item is 3 - 3 + 1 = 1 and the list can't scroll; that is when the bar wraps.
  PickListRun r = StartPickRun(Numbered(3), 3, 29, 8, 0);
  EXPECT_EQ(r.rows, 3);
  EXPECT_EQ(r.maxFirst, 1);
  EXPECT_TRUE(r.wrap);
  EXPECT_FALSE(r.indicator);
  EXPECT_EQ(r.itemWidth, 27);

  // With 20 items 6 rows show, and the first row can go no further than item 20 - 6 + 1 = 15.
  r = StartPickRun(Numbered(20), 20, 29, 8, 0);
  EXPECT_EQ(r.rows, 6);
  EXPECT_EQ(r.maxFirst, 15);
  EXPECT_FALSE(r.wrap);
  EXPECT_TRUE(r.indicator);
  // One more than the 13 characters of the long text that MoreIndicator returns; the short text
  // has 4 characters and a width of 5.
  EXPECT_EQ(r.indicatorWidth, 14);
  EXPECT_EQ(r.Current(), 1);

  // The current item is first + bar - 1, here 7 + 6 - 1 = 12.
  r = StartPickRun(Numbered(20), 20, 29, 8, 12);  // the chosen item on the bottom row
  EXPECT_EQ(r.first, 7);
  EXPECT_EQ(r.bar, 6);
  // An item that fits on the first page doesn't scroll the list; the bar goes down to it instead.
  r = StartPickRun(Numbered(20), 20, 29, 8, 5);
  EXPECT_EQ(r.first, 1);
  EXPECT_EQ(r.bar, 5);
  r = StartPickRun(Numbered(20), 20, 29, 8, 21);  // above Count: item 1
  EXPECT_EQ(r.Current(), 1);
  r = StartPickRun(Numbered(20), 20, 29, 8, -3);
  EXPECT_EQ(r.Current(), 1);

  EXPECT_EQ(StartPickRun(Numbered(20), 20, 10, 8, 0).indicatorWidth, 5);
  EXPECT_FALSE(StartPickRun(Numbered(20), 20, 7, 8, 0).indicator);  // 5 cells inside: too narrow
  // Width 8, with 6 cells inside, is the narrowest box that still gets an indicator.
  EXPECT_TRUE(StartPickRun(Numbered(20), 20, 8, 8, 0).indicator);
}

TEST(PickRun, MarkupWhenItemOneHasATildeAndTheLastItemNoDot) {
  const auto items = [](std::vector<std::string> v) {
    // The run counts items from 1 and the vector from 0. The index isn't checked, so the run may
    // ask for nothing outside 1..count.
    return PickItemText([v](int i) { return Str255(v[static_cast<std::size_t>(i - 1)]); });
  };
  EXPECT_TRUE(StartPickRun(items({"~A~bc", "x", "y"}), 3, 29, 8, 0).markup);
  // Two more than the 27 of a list without markup, which makes room for one pair of tildes:
  // "~A~bc" has 5 characters but fills 3 cells.
  EXPECT_EQ(StartPickRun(items({"~A~bc", "x", "y"}), 3, 29, 8, 0).itemWidth, 29);
  EXPECT_FALSE(StartPickRun(items({"~A~bc", "x", "y.txt"}), 3, 29, 8, 0).markup);
  EXPECT_FALSE(StartPickRun(items({"Abc", "~x~", "y"}), 3, 29, 8, 0).markup);
  // With a single item the first is also the last, so both conditions are tested on the same text.
  EXPECT_TRUE(StartPickRun(items({"~O~ne"}), 1, 29, 8, 0).markup);
}

// The commands run one after another from the item choice. The item and row expected at the end
// are both counted from 1, the row within the visible window.
struct MoveCase {
  int count, choice;
  std::vector<std::uint8_t> commands;
  int item, row;
  const char* what;
};

TEST(PickRun, EveryBarMove) {
  // F is the first visible item and MaxF its limit. A page move goes six items and puts the bar on
  // the edge row it moves towards. Choice 15 starts with F = 10 and the bar on row 6; three ups
  // reach item 12 on row 3. Page up then gives item 6 on row 1, page down item 18 on row 6 with F
  // = 13.
  const MoveCase cases[] = {
      // 3 items in 8 rows: everything fits, the bar wraps.
      {3, 1, {kCmdUp}, 3, 3, "up on the first item wraps to the last"},
      {3, 1, {kCmdLeft}, 3, 3, "left as up"},
      {3, 3, {kCmdDown}, 1, 1, "down on the last wraps to the first"},
      {3, 3, {kCmdRight}, 1, 1, "right as down"},
      {3, 3, {kCmdPageDown}, 1, 1, "page down on the last wraps"},
      {3, 1, {kCmdPageUp}, 3, 3, "page up on the first wraps"},
      {3, 2, {kCmdPageDown}, 3, 3, "page down to the bottom row"},
      {3, 2, {kCmdPageUp}, 1, 1, "page up to the top row"},
      {3, 2, {kCmdEnd, kCmdHome}, 1, 1, "end, home"},
      // 20 items in 8 rows: 6 rows shown, no wrap.
      {20, 1, {kCmdUp}, 1, 1, "up on item 1 does nothing"},
      {20, 1, {kCmdPageUp}, 1, 1, "page up on item 1 does nothing"},
      {20, 20, {kCmdDown}, 20, 6, "down on item 20 does nothing"},
      {20, 20, {kCmdPageDown}, 20, 6, "page down on item 20 does nothing"},
      {20, 6, {kCmdDown}, 7, 6, "down on the bottom row scrolls"},
      {20, 7, {kCmdHome, kCmdDown, kCmdDown}, 3, 3, "down inside the window"},
      {20, 12, {kCmdUp, kCmdUp, kCmdUp}, 9, 3, "up inside the window"},
      {20, 12, {kCmdUp, kCmdUp, kCmdUp, kCmdUp, kCmdUp, kCmdUp}, 6, 1, "up on the top row scrolls"},
      {20, 15, {kCmdUp, kCmdUp, kCmdUp}, 12, 3, "item 12 on row 3 (F = 10) for the next cases"},
      {20, 15, {kCmdUp, kCmdUp, kCmdUp, kCmdPageUp}, 6, 1, "page up from item 12 on row 3"},
      {20, 15, {kCmdUp, kCmdUp, kCmdUp, kCmdPageDown}, 18, 6, "page down from item 12 on row 3"},
      {20, 17, {kCmdPageDown}, 20, 6, "page down from item 17 stops on item 20"},
      {20, 3, {kCmdPageUp}, 1, 1, "page up with F = 1 goes to the top row"},
      {20, 3, {kCmdPageDown}, 9, 6, "page down from item 3 on row 3"},
      {20, 20, {kCmdUp, kCmdPageDown}, 20, 6, "page down with F = MaxF goes to the bottom row"},
      {20, 8, {kCmdPageUp}, 2, 1, "page up from item 8 on row 6: one page back"},
      {20, 4, {kCmdEnd}, 20, 6, "end"},
      {20, 18, {kCmdHome}, 1, 1, "home"},
      {20, 5, {kCmdNone, kCmdCharacter, kCmdHelp, 15, 22}, 5, 5, "other commands change nothing"},
      // One item: it is always the current one.
      {1, 1, {kCmdUp, kCmdDown, kCmdPageUp, kCmdPageDown, kCmdEnd}, 1, 1, "one item"},
  };
  for (const auto& c : cases) {
    PickListRun r = StartPickRun(Numbered(c.count), c.count, 29, 8, c.choice);
    // MoveBar changes the run in place, so each command starts from where the previous one left
    // the bar.
    for (std::uint8_t cmd : c.commands) MoveBar(r, cmd);
    EXPECT_EQ(r.Current(), c.item) << c.what;
    EXPECT_EQ(r.bar, c.row) << c.what;
    // Item and row together fix the first visible item; these limits also make sure that the
    // window never reaches past either end of the list.
    EXPECT_GE(r.first, 1) << c.what;
    EXPECT_LE(r.first, r.maxFirst) << c.what;
  }
}

TEST(PickRun, APageMovesByExactlyOnePageInsideTheList) {
  for (int start = 1; start <= 20; ++start) {
    PickListRun r = StartPickRun(Numbered(20), 20, 29, 8, start);
    MoveBar(r, kCmdPageDown);
    // From item 1 the bar lands on item 7; from item 14 on it lands on item 20.
    EXPECT_EQ(r.Current(), std::min(start + 6, 20)) << "page down from " << start;
    r = StartPickRun(Numbered(20), 20, 29, 8, start);
    MoveBar(r, kCmdPageUp);
    // Starts 1 to 6 have F = 1 and go to item 1. From 7 on the bar goes six items back: 7 gives 1
    // and 20 gives 14.
    EXPECT_EQ(r.Current(), r.first == 1 && start <= 6 ? 1 : std::max(start - 6, 1)) << "page up from " << start;
  }
}

TEST(PickRun, IndicatorTexts) {
  PickListRun r = StartPickRun(Numbered(20), 20, 29, 8, 0);
  // The down arrow (19h) stands for items below the window and the up arrow (18h) for items above
  // it. A missing arrow is replaced by a space, so the text keeps its length.
  EXPECT_EQ(MoreIndicator(r), "  \x19 for more ");
  MoveBar(r, kCmdEnd);
  EXPECT_EQ(MoreIndicator(r), " \x18  for more ");
  // From item 20 the page leads to item 14 on the top row. F = 14 lies between 1 and 15, so both
  // arrows show.
  MoveBar(r, kCmdPageUp);
  EXPECT_EQ(MoreIndicator(r), " \x18\x19 for more ");
  // Choice 10 starts with F = 5, so both arrows are due, but a box 10 wide takes only the short
  // form.
  r = StartPickRun(Numbered(20), 20, 10, 8, 10);
  EXPECT_EQ(MoreIndicator(r), " \x18\x19 ");
}

// ---- The list on the screen ----

class PickListTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    // A patterned background instead of blanks lets the snapshot comparisons notice a cell that
    // the list fails to put back.
    FillRect(1, 1, 25, 80, 0x17, 0xB1);
    // What the screen showed while the list waited for each key.
    kit_.screen->onShow = [this](const ScreenImage&) { Keep(Screen()); };
  }

  // Keys typed 100 ms apart, so that the list waits (and shows the screen)
  // before each.
  void Type(std::initializer_list<std::uint16_t> keys) {
    std::int64_t at = kit_.keys->Now();
    for (auto k : keys) kit_.keys->Push(k, at += 100);
    // KeepAt works out its index from this count, so the key queue must be empty when Type is
    // called and the list must run after it.
    typed_ = keys.size();
    shown_.assign(typed_, {});
  }

  // Kept as the screen before key i (0-based) of the last Type.
  template <typename T>
  void KeepAt(std::vector<T>& v, const T& value) {
    // The number of unread keys tells which key is awaited: of 2 typed, 2 left means entry 0 and 1
    // left means entry 1. After the last key nothing is kept, and a later picture for the same key
    // replaces the earlier one.
    const std::size_t left = kit_.keys->Left();
    if (left >= 1 && left <= typed_) v[typed_ - left] = value;
  }
  void Keep(const std::vector<std::string>& screen) { KeepAt(shown_, screen); }
  // A wait with nothing new to show shows nothing: the screen was as before.
  template <typename T>
  static void FillForward(std::vector<T>& v) {
    // Going upwards carries one picture across several empty entries in a row. Entry 0 has nothing
    // before it and stays as it is.
    for (std::size_t i = 1; i < v.size(); ++i) {
      if (v[i].empty()) v[i] = v[i - 1];
    }
  }

  // Rows and columns count from 1 on the screen but from 0 here: s[4] is screen row 5, and
  // substr(9, ...) starts at column 10.
  static std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(Row(r));
    return rows;
  }

  // Runs a list of `items` in the box columns 10..38, rows 5..12 (29 x 8, the
  // history list's size) with a bevel frame.
  bool Run(const std::vector<std::string>& items, std::initializer_list<std::uint16_t> keys, int& choice,
           int x2 = 38) {
    // PickList returns only after a key has ended it, so the keys must be queued beforehand and
    // the last one must be an ending key.
    Type(keys);
    // at() throws on an item number outside 1..size, so a list that reads past its items fails the
    // test.
    const bool ok = PickList([&items](int i) { return Str255(items.at(static_cast<std::size_t>(i - 1))); },
                             static_cast<int>(items.size()), 10, 5, x2, 12, colours_, " Title ", wcShadowLeft,
                             kPickFrameBevel, choice);
    FillForward(shown_);
    return ok;
  }

  static std::vector<std::string> Items(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("Item " + std::to_string(i));
    return v;
  }

  // Six different values, so that a mixed-up colour shows. The tests below meet 0x30 on plain
  // items, 0x4F on the bar, 0x3A on highlighted letters and 0x3F on the bottom border row.
  PickColours colours_{0x30, 0x3F, 0x3E, 0x4F, 0x3D, 0x3A};
  std::vector<std::vector<std::string>> shown_;  // the screen before each typed key
  std::size_t typed_ = 0;
};

TEST_F(PickListTest, TwentyItemsInEightRows) {
  const std::string before = Snapshot();
  int choice = 0;
  ASSERT_TRUE(Run(Items(20), {kKeyWordEsc}, choice));
  ASSERT_FALSE(shown_.empty());
  const auto& s = shown_.back();
  // The 7 characters of the title in a width of 29 leave (29 - 7) / 2 = 11 cells before it.
  EXPECT_EQ(s[4].substr(9, 29).find(" Title "), 11u);  // centred on the top border
  for (int j = 1; j <= 6; ++j) {
    EXPECT_EQ(s[4 + j].substr(10, 27), (std::string("Item ") + std::to_string(j)).append(27 - 6, ' ')) << j;
  }
  EXPECT_EQ(s[11].substr(23, 13), "  \x19 for more ");  // bottom border, from X1 + Width - 1 - 14
  // Esc too stores the item under the bar, so a caller has to look at PickExitCommand to tell
  // quitting from choosing.
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(PickExitCommand, kCmdQuit);
  // Closing the list must bring back the cells under its frame and under its shadow.
  EXPECT_EQ(Differences(Snapshot(), before), "");
}

TEST_F(PickListTest, BarRowsAndColours) {
  int choice = 3;
  std::vector<std::vector<std::uint8_t>> attrs_(2);
  // This takes the place of the fixture's hook, so shown_ gets no pictures in this test.
  kit_.screen->onShow = [&attrs_, this](const ScreenImage&) {
    // Item 3 stands on screen row 8 and item 2 on row 7. Columns 11 and 37 are the first and last
    // cells inside the frame, so the bar must fill the whole width.
    KeepAt(attrs_, std::vector<std::uint8_t>{Attr(8, 11), Attr(8, 37), Attr(7, 11), Attr(12, 25)});
  };
  ASSERT_TRUE(Run(Items(20), {kKeyWordUp, kKeyWordEnter}, choice));
  FillForward(attrs_);
  EXPECT_EQ(attrs_[0], (std::vector<std::uint8_t>{0x4F, 0x4F, 0x30, 0x3F}));  // the bar on row 3: item 3
  EXPECT_EQ(attrs_.back(), (std::vector<std::uint8_t>{0x30, 0x30, 0x4F, 0x3F}));
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(PickExitCommand, kCmdSelect);
}

TEST_F(PickListTest, TheMouseWheelMovesTheBarAndIsNoKeyElsewhere) {
  int choice = 5;
  // A notch moves the bar one item: 5 + 3 - 1 = 7.
  ASSERT_TRUE(Run(Items(20), {kKeyWordWheelDown, kKeyWordWheelDown, kKeyWordWheelDown, kKeyWordWheelUp, kKeyWordEnter},
                  choice));
  EXPECT_EQ(choice, 7);
  EXPECT_EQ(PickExitCommand, kCmdSelect);
  // Outside the list a notch waits for nobody: the key after it is the one read.
  kit_.keys->Push({kKeyWordWheelDown, kKeyWordEnter});
  EXPECT_EQ(GetKeyWord(), kKeyWordEnter);
}

TEST_F(PickListTest, IndicatorFollowsTheScrolling) {
  int choice = 0;
  ASSERT_TRUE(Run(Items(20), {kKeyWordPgDn, kKeyWordPgDn, kKeyWordEnd, kSpace}, choice));
  std::vector<std::string> indicators;
  for (const auto& s : shown_) indicators.push_back(s.at(11).substr(23, 13));
  // The pictures have F = 1, 2, 8 and 15: the pages lead to items 7 and 13 on the bottom row, and
  // End reaches the limit, where the down arrow goes.
  EXPECT_EQ(indicators, (std::vector<std::string>{"  \x19 for more ", " \x18\x19 for more ", " \x18\x19 for more ",
                                                  " \x18  for more "}));
  EXPECT_EQ(shown_.back()[10].substr(10, 7), "Item 20");
  EXPECT_EQ(choice, 20);
  EXPECT_EQ(PickExitCommand, kCmdToggle);
}

TEST_F(PickListTest, NarrowIndicatorAndThreeItemsWithout) {
  int choice = 0;
  ASSERT_TRUE(Run(Items(20), {kKeyWordDown, kKeyWordEsc}, choice, 19));  // 10 columns wide
  EXPECT_EQ(shown_.back()[11].substr(13, 4), "  \x19 ");  // from X1 + Width - 1 - 5
  EXPECT_EQ(ReadCell(12, 19).ch, ReadCell(12, 18).ch);  // gone with its window
  EXPECT_EQ(choice, 2);

  choice = 1;
  ASSERT_TRUE(Run(Items(3), {kKeyWordUp, kKeyWordEnter}, choice));
  EXPECT_EQ(choice, 3);  // wrapped
  // No indicator: the bottom border is whole.
  const std::string border = shown_.back()[11].substr(10, 27);
  // The indicator's text contains spaces and a plain border has none, so a single space would give
  // it away.
  EXPECT_EQ(border.find(' '), std::string::npos) << border;
  EXPECT_EQ(shown_.back()[8].substr(10, 27), std::string(27, ' '));  // rows below the items are empty
}

TEST_F(PickListTest, StartsOnChoiceAndEndsWithTheItemUnderTheBar) {
  struct Case {
    int choice;
    std::vector<std::uint16_t> keys;
    int chosen;
    std::uint8_t command;
  };
  // Whatever key ends the list, the item under the bar is returned. Keys that form no command,
  // characters and F1 neither end the list nor move the bar, so it stays on item 5.
  const Case cases[] = {
      {12, {kKeyWordEsc}, 12, kCmdQuit},
      {12, {kKeyWordEnter}, 12, kCmdSelect},
      {12, {kSpace}, 12, kCmdToggle},
      {12, {0x00FF}, 12, kCmdExit},
      {0, {kKeyWordEnter}, 1, kCmdSelect},
      {12, {kCtrlQ, Ch('r'), kKeyWordEnter}, 1, kCmdSelect},
      {5, {kCtrlQ, Ch('C'), kKeyWordEnter}, 20, kCmdSelect},
      {5, {kCtrlQ, Ch('x'), Ch('a'), kKeyWordF1, kKeyWordF10, kKeyWordEnter}, 5, kCmdSelect},
      {12, {kKeyWordPgUp, kKeyWordEsc}, 6, kCmdQuit},
  };
  for (const auto& c : cases) {
    int choice = c.choice;
    // These keys are pushed without Type, so typed_ is still 0 and KeepAt drops the pictures.
    for (auto k : c.keys) kit_.keys->Push(k);
    const auto items = Items(20);
    ASSERT_TRUE(PickList([&items](int i) { return Str255(items.at(static_cast<std::size_t>(i - 1))); }, 20, 10, 5,
                         38, 12, colours_, "", wcNoShadow, 1, choice));
    EXPECT_EQ(choice, c.chosen) << "from " << c.choice;
    EXPECT_EQ(PickExitCommand, c.command) << "from " << c.choice;
    // A key left over would be read by the next case.
    EXPECT_EQ(kit_.keys->Left(), 0u);
  }
  // Choice 12 starts with item 7 on the first row and the bar on row 6.
  int choice = 12;
  ASSERT_TRUE(Run(Items(20), {kKeyWordEsc}, choice));
  EXPECT_EQ(shown_.back()[5].substr(10, 6), "Item 7");
  EXPECT_EQ(shown_.back()[10].substr(10, 7), "Item 12");
}

TEST_F(PickListTest, MarkupRowShowsTheHighlightOnlyOffTheBar) {
  const std::vector<std::string> items = {"~A~bc", "Plain", "~B~ig"};
  int choice = 2;
  std::vector<std::vector<std::uint8_t>> a(2);
  // The new hook replaces the one from SetUp, so it has to keep the screen itself as well.
  kit_.screen->onShow = [&a, this](const ScreenImage&) {
    Keep(Screen());
    KeepAt(a, std::vector<std::uint8_t>{Attr(6, 11), Attr(6, 12), Attr(6, 13), Attr(6, 37), Attr(6, 38)});
  };
  ASSERT_TRUE(Run(items, {kKeyWordUp, kKeyWordEnter}, choice));
  FillForward(a);
  // 28 characters take in the 27 inside cells and the right border at column 38, which padding the
  // marked item must not overwrite.
  EXPECT_EQ(shown_[0][5].substr(10, 28), "Abc" + std::string(24, ' ') + "\xB3");  // frame cell intact
  EXPECT_EQ(shown_[0][7].substr(10, 27), "Big" + std::string(24, ' '));
  EXPECT_EQ(a[0], (std::vector<std::uint8_t>{0x3A, 0x30, 0x30, 0x30, a[0][4]}));
  // On the bar the marked letter loses its own colour and takes the bar's. The border cell is
  // compared with the first picture, since its colour isn't the point here.
  EXPECT_EQ(a.back(), (std::vector<std::uint8_t>{0x4F, 0x4F, 0x4F, 0x4F, a[0][4]}));
  EXPECT_EQ(choice, 1);
}

TEST_F(PickListTest, NoItemsOrOneItem) {
  int choice = 4;
  // The moves have nothing to act on and the list keeps waiting until Enter. The choice of 4 must
  // come back as 0, which means no item.
  ASSERT_TRUE(Run({}, {kKeyWordDown, kKeyWordPgDn, kKeyWordEnter}, choice));
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(PickExitCommand, kCmdSelect);
  choice = 0;
  ASSERT_TRUE(Run({"Only"}, {kKeyWordDown, kKeyWordUp, kKeyWordEnd, kKeyWordEnter}, choice));
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(shown_.back()[5].substr(10, 4), "Only");
}

TEST_F(PickListTest, LongAndMarkedItemsStayInsideTheFrame) {
  // With markup on every item may take the whole width, also one without
  // tildes: it is still cut to the interior.
  const std::vector<std::string> items = {"~L~ong " + std::string(40, 'x'), std::string(40, 'y'), "~a~~b~~c~"};
  int choice = 0;
  ASSERT_TRUE(Run(items, {kKeyWordEsc}, choice));
  const auto& s = shown_.back();
  for (int row = 5; row <= 7; ++row) {
    EXPECT_EQ(s[row][9], '\xB3') << row;   // left border
    EXPECT_EQ(s[row][37], '\xB3') << row;  // right border
  }
  // Without its tildes the item starts with the 5 characters "Long ", leaving 27 - 5 = 22 cells
  // for the x's.
  EXPECT_EQ(s[5].substr(10, 27), "Long " + std::string(22, 'x'));
  EXPECT_EQ(s[6].substr(10, 27), std::string(27, 'y'));
  // Three pairs of tildes take no cells, so the rest of the row is padded by 27 - 3 = 24 spaces.
  EXPECT_EQ(s[7].substr(10, 27), "abc" + std::string(24, ' '));
}

TEST_F(PickListTest, CursorShapeAndBreakSwitchComeBack) {
  SetCursorPosition(3, 4);
  NormalCursor();
  const std::uint16_t shape = GetCursorShape();
  SetCheckBreak(true);
  // Both flags start false, so the test also fails if the screen is never shown while the list
  // runs.
  bool hiddenWhileRunning = false;
  bool breakOffWhileRunning = false;
  kit_.screen->onShow = [&](const ScreenImage&) {
    hiddenWhileRunning = (HardwareCursorShape() & 0x2000) != 0;
    breakOffWhileRunning = !CheckBreakOn();
  };
  int choice = 0;
  ASSERT_TRUE(Run(Items(5), {kKeyWordEsc}, choice));
  EXPECT_TRUE(hiddenWhileRunning);
  EXPECT_TRUE(breakOffWhileRunning);
  // Shape, break switch and position were set to known values beforehand; the list has to restore
  // what it found, not some default.
  EXPECT_EQ(GetCursorShape(), shape);
  EXPECT_TRUE(CheckBreakOn());
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorCol(), 4);
}

TEST_F(PickListTest, PanelAndPlainFramesAndNone) {
  const auto items = Items(4);
  const auto text = [&items](int i) { return Str255(items.at(static_cast<std::size_t>(i - 1))); };
  const std::string before = Snapshot();
  int choice = 0;
  Type({kKeyWordDown, kKeyWordEnter});
  ASSERT_TRUE(PickList(text, 4, 10, 5, 38, 12, colours_, " Panel ", wcNoShadow, kPickFramePanel, choice));
  FillForward(shown_);
  EXPECT_EQ(choice, 2);
  EXPECT_NE(shown_.back()[3].find(" Panel "), std::string::npos);  // one row up, on the outer border
  EXPECT_EQ(Differences(Snapshot(), before), "");

  // Without a window of its own the list draws into the window it stands in
  // and clears that at the end.
  OpenWindow(3, 5, 15, 50, 0x20, 0x2F, 1, wcNoShadow, wcPlain);
  // choice is still 2 from the panel list, so the bar starts on item 2 and Enter returns it at
  // once.
  Type({kKeyWordEnter});
  ASSERT_TRUE(PickList(text, 4, 10, 5, 38, 12, colours_, "", wcNoShadow, 0, choice));
  FillForward(shown_);
  EXPECT_EQ(choice, 2);
  // Item 2 is on screen row 7, column 11, as it would be with a frame: the list keeps the margin
  // even when it draws none.
  EXPECT_EQ(shown_.back()[6].substr(10, 6), "Item 2");
  EXPECT_EQ(shown_.back()[5].substr(10, 6), "Item 1");
  // The 48 cells from column 6 are the whole inside of the 50-column window, so more than the
  // list's own columns is cleared.
  EXPECT_EQ(Text(7, 6, 48), std::string(48, ' '));
  EXPECT_EQ(Attr(7, 11), 0x20);
  // The writing colour isn't put back: it remains the list's item colour, although the cleared
  // cells have the window's 0x20.
  EXPECT_EQ(TextAttr(), 0x30);
  CloseWindow();
}

}  // namespace
}  // namespace morv
