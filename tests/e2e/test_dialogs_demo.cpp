// The input dialog and the pick list of morvscreen in tmux: typing and
// editing in the field, the history list on Down, the pick list of 20 items,
// each checked at its cells on the captured screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/screen_demo_fixture.h"
#include "e2e/tmux_session.h"

namespace morv {
namespace {

class DialogsDemoE2e : public testing::ScreenDemoSession {
 protected:
  // The text of `len` cells from row/col (from 1), as UTF-8 of the glyphs.
  std::u32string Cells(int row, int col, int len) {
    const auto lines = session_->Capture();
    if (row < 1 || row > static_cast<int>(lines.size())) return U"";
    return lines[row - 1].substr(col - 1, len);
  }

  // Waits until the field (row 15, columns 30-72) shows `text`.
  bool FieldShows(const std::string& text) {
    const std::u32string want = testing::FromUtf8(text) + std::u32string(43 - text.size(), U' ');
    for (int i = 0; i < 300; ++i) {
      if (Cells(15, 30, 43) == want) return true;
      session_->WaitFor("\x01", 0, 10);  // a short pause
    }
    return false;
  }

  // Waits until the cell row/col looks like the cell `like` and unlike `unlike`.
  bool StyledLike(int row, int col, int likeRow, int likeCol, int unlikeRow, int unlikeCol) {
    for (int i = 0; i < 300; ++i) {
      const auto s = session_->CaptureStyles();
      if (s.size() >= 25 && s[row - 1][col - 1] == s[likeRow - 1][likeCol - 1] &&
          s[row - 1][col - 1] != s[unlikeRow - 1][unlikeCol - 1]) {
        return true;
      }
      session_->WaitFor("\x01", 0, 10);
    }
    return false;
  }
};

TEST_F(DialogsDemoE2e, TypeAndEditInTheField) {
  session_->SendKey("F2");
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\MORV\\FILES", 15)) << Dump();
  EXPECT_EQ(Cells(14, 9, 1)[0], testing::Glyph(0xDA));   // the window at row 14, column 9
  EXPECT_EQ(Cells(16, 73, 1)[0], testing::Glyph(0xD9));  // 3 x 65
  EXPECT_EQ(Cells(15, 73, 1)[0], testing::Glyph(0x19));  // the history mark
  EXPECT_EQ(Cells(14, 33, 18), U" MORV Screen Demo ");
  EXPECT_EQ(Cells(15, 11, 19), U" MORV Files Path : ");

  session_->SendText("abc");  // the first character replaces the proposal
  ASSERT_TRUE(FieldShows("abc")) << Dump();
  int row = 0, col = 0;
  ASSERT_TRUE(session_->Cursor(row, col));
  EXPECT_EQ(row, 15);
  EXPECT_EQ(col, 33);
  for (const char* k : {"Left", "Left", "Home"}) session_->SendKey(k);
  session_->SendText("X");
  ASSERT_TRUE(FieldShows("Xabc")) << Dump();
  session_->SendKey("End");
  session_->SendText("Z");
  ASSERT_TRUE(FieldShows("XabcZ")) << Dump();
  session_->SendKey("Home");
  session_->SendKey("DC");
  ASSERT_TRUE(FieldShows("abcZ")) << Dump();
  session_->SendKey("Right");
  session_->SendKey("BSpace");
  ASSERT_TRUE(FieldShows("bcZ")) << Dump();
  ASSERT_TRUE(session_->Cursor(row, col));
  EXPECT_EQ(col, 30);

  // A host path pasted into the emptied field arrives as typed characters.
  session_->SendKey("C-y");
  ASSERT_TRUE(FieldShows("")) << Dump();
  session_->Paste("/home/me/snippets");
  ASSERT_TRUE(FieldShows("/home/me/snippets")) << Dump();
  session_->SendKey("Enter");
  EXPECT_TRUE(session_->WaitFor("Input ended with Enter: /home/me/snippets", 22)) << Dump();
  // The window is gone, the screen below it back.
  EXPECT_EQ(Cells(18, 7, 4), U"0%..");
}

TEST_F(DialogsDemoE2e, DownOpensTheHistoryAndEnterPicksAnEntry) {
  session_->SendKey("F2");
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : C:\\MORV\\FILES", 15)) << Dump();
  session_->SendKey("Down");
  ASSERT_TRUE(session_->WaitFor(" History List ", 16)) << Dump();
  EXPECT_EQ(Cells(16, 14, 1)[0], testing::Glyph(0xDA));  // columns 14-42, rows 16-23
  EXPECT_EQ(Cells(23, 42, 1)[0], testing::Glyph(0xD9));
  EXPECT_EQ(Cells(17, 15, 27), U"/home/me/snippets          ");  // newest first
  EXPECT_EQ(Cells(18, 15, 27), U"D:\\SNIPPETS\\PASCAL         ");
  EXPECT_EQ(Cells(19, 15, 27), U"C:\\MORV                    ");
  // The bar: row 17 across the list, unlike the row below it.
  EXPECT_TRUE(StyledLike(17, 41, 17, 15, 18, 15)) << Dump();
  session_->SendKey("Down");
  EXPECT_TRUE(StyledLike(18, 15, 18, 41, 17, 15)) << Dump();
  session_->SendKey("Enter");
  EXPECT_TRUE(session_->WaitFor("Input ended with Enter: D:\\SNIPPETS\\PASCAL", 22)) << Dump();

  // Esc in the list goes back to the field, which keeps its value.
  session_->SendKey("F2");
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : D:\\SNIPPETS\\PASCAL", 15)) << Dump();
  session_->SendKey("Down");
  ASSERT_TRUE(session_->WaitFor(" History List ", 16)) << Dump();
  session_->SendKey("Escape");
  ASSERT_TRUE(FieldShows("D:\\SNIPPETS\\PASCAL")) << Dump();
  for (int i = 0; i < 300 && Cells(16, 15, 14) == U" History List "; ++i) session_->WaitFor("\x01", 0, 10);
  EXPECT_NE(Cells(16, 15, 14), U" History List ");
  session_->SendKey("End");
  session_->SendText("\\TP");
  ASSERT_TRUE(FieldShows("D:\\SNIPPETS\\PASCAL\\TP")) << Dump();
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("Input ended with Enter: D:\\SNIPPETS\\PASCAL\\TP", 22)) << Dump();

  // The value entered is now the newest entry.
  session_->SendKey("F2");
  ASSERT_TRUE(session_->WaitFor("MORV Files Path : ", 15)) << Dump();
  session_->SendKey("Down");
  ASSERT_TRUE(session_->WaitFor(" History List ", 16)) << Dump();
  EXPECT_EQ(Cells(17, 15, 21), U"D:\\SNIPPETS\\PASCAL\\TP");
  session_->SendKey("Space");
  EXPECT_TRUE(session_->WaitFor("Input ended with Down: D:\\SNIPPETS\\PASCAL\\TP", 22)) << Dump();
}

TEST_F(DialogsDemoE2e, APickListOfTwentyItems) {
  session_->SendKey("F3");
  ASSERT_TRUE(session_->WaitFor(" Pick List ", 5)) << Dump();
  // It starts on item 12: items 7-12 shown, the bar on the bottom row.
  EXPECT_EQ(Cells(6, 27, 12), U"Demo item  7");
  EXPECT_EQ(Cells(11, 27, 12), U"Demo item 12");
  EXPECT_EQ(Cells(12, 40, 13), U" \u2191\u2193 for more ");
  EXPECT_TRUE(StyledLike(11, 53, 11, 27, 10, 27)) << Dump();
  session_->SendKey("PPage");  // the bar on the top row, one page back
  ASSERT_TRUE(session_->WaitFor("Demo item  6", 6)) << Dump();
  EXPECT_TRUE(StyledLike(6, 27, 6, 53, 7, 27)) << Dump();
  session_->SendKey("Home");
  ASSERT_TRUE(session_->WaitFor("Demo item  1", 6)) << Dump();
  EXPECT_TRUE(session_->WaitFor("  \u2193 for more ", 12)) << Dump();
  session_->SendKey("End");
  ASSERT_TRUE(session_->WaitFor("Demo item 20", 11)) << Dump();
  EXPECT_TRUE(session_->WaitFor(" \u2191  for more ", 12)) << Dump();
  session_->SendKey("C-q");
  session_->SendText("r");
  ASSERT_TRUE(session_->WaitFor("Demo item  1", 6)) << Dump();
  session_->SendKey("Down");
  session_->SendKey("Enter");
  EXPECT_TRUE(session_->WaitFor("Pick list ended with Enter: item 2", 22)) << Dump();
  EXPECT_EQ(Cells(5, 5, 23), U"a panel, a bevel window");  // the screen below is back
}

}  // namespace
}  // namespace morv
