// What the terminal backend sends: the frame composer on its own, and the
// whole backend on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/emergency_restore.h"
#include "platform/screen/screen_kit.h"
#include "platform/screen/terminal_backend.h"
#include "platform/screen/terminal_output.h"

namespace morv {
namespace {

// Checks the bytes the terminal backend sends, first by composing frames into a string, then by
// running the backend and the screen kit on a pseudo-terminal. A composer remembers the frame
// before, so the order of calls within a test matters and expected strings hold just the
// difference. PtyTest plays the terminal from the master side: Drain reads what was sent, Type
// sends keys. PtyKitTest hands such a backend to the screen kit, where writing changes cells and a
// wait point such as KeyPressed sends them. Output of an earlier step has to be drained before the
// next is judged.
struct Frame {
  std::vector<Cell> cells = std::vector<Cell>(kMaxScreenRows * kScreenCols);
  ScreenImage image;
  Frame() {
    image.cells = cells.data();
    image.cursorVisible = false;
  }
  // Rows and columns count from 1, as in the cursor moves sent: with 80 columns At(3, 5) is index
  // 2 * 80 + 4 = 164.
  Cell& At(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  // The pointer is set again at each call, because a copied Frame would otherwise still point into
  // the cells of the one it was copied from.
  const ScreenImage& Image() {
    image.cells = cells.data();
    return image;
  }
};

// Starts from an empty string, so the result is what this one call adds; the composer keeps its
// memory of the last frame from call to call.
std::string Composed(FrameComposer& composer, Frame& frame) {
  std::string out;
  composer.Compose(frame.Image(), out);
  return out;
}

TEST(FrameComposer, SendsEverythingOnceThenOnlyWhatChanged) {
  FrameComposer composer(AnsiTerminalCodes());
  Frame frame;
  std::string first;
  // The return value counts the cells sent: 2000 for a first frame, blank cells included.
  EXPECT_EQ(composer.Compose(frame.Image(), first), 25 * 80);
  EXPECT_NE(first.find("\033[H\033[2J"), std::string::npos);

  EXPECT_EQ(Composed(composer, frame), "");  // an idle screen sends nothing

  frame.At(3, 5) = Cell{0x82, 0x1F};
  // Attribute 0x1F splits into background 1, blue, which is 44 on the terminal, and foreground 15,
  // bright white, which is 97. The pen is reset before it is set, so nothing of the old attribute
  // stays on.
  EXPECT_EQ(Composed(composer, frame), "\033[3;5H\033[0m\033[97m\033[44m\xC3\xA9");

  // Two neighbours and one more in the same attribute: one move per run,
  // one pen change for all.
  frame.At(10, 1) = Cell{0xDA, 0x1F};
  frame.At(10, 2) = Cell{0xC4, 0x1F};
  frame.At(12, 80) = Cell{0xB1, 0x1F};
  // No pen code appears, since the frame before left the pen at 0x1F. The second cell follows
  // without a move, as the terminal's cursor is already there after the first.
  EXPECT_EQ(Composed(composer, frame),
            "\033[10;1H\xE2\x94\x8C\xE2\x94\x80"
            "\033[12;80H\xE2\x96\x92");
}

TEST(FrameComposer, UnicodeCellsAndCharactersTwoCellsWide) {
  FrameComposer composer(AnsiTerminalCodes());
  Frame frame;
  Composed(composer, frame);
  frame.At(2, 1) = Cell{'?', 0x07, U'\u0436'};     // a Cyrillic letter, one cell
  frame.At(2, 2) = Cell{'?', 0x07, U'\u4E2D'};     // a CJK character, two cells
  frame.At(2, 3) = Cell{' ', 0x07, kGlyphTail};
  frame.At(2, 4) = Cell{'x', 0x07};
  // The CJK character follows the Cyrillic one without a move, but its tail sends nothing, so
  // column 4 gets a move of its own and does not depend on how far the terminal advanced its
  // cursor.
  EXPECT_EQ(Composed(composer, frame), "\033[2;1H\xD0\xB6\xE4\xB8\xAD\033[2;4Hx")
      << "the wide character once, and a move after it";

  // One cell changes, yet two are sent: without a kGlyphTail beside it the character at column 2
  // can no longer take two cells, so its '?' has to replace what the terminal shows there.
  frame.At(2, 3) = Cell{'y', 0x07};  // its right half overwritten
  EXPECT_EQ(Composed(composer, frame), "\033[2;2H?y") << "the left half again, as its code page form";

  // These two cells are neighbours in memory, indexes 239 and 240. A tail at the start of the next
  // row must not count as the right half of a character in column 80.
  frame.At(3, 80) = Cell{'?', 0x07, U'\u4E2D'};  // no room for the right half
  frame.At(4, 1) = Cell{' ', 0x07, kGlyphTail};   // a right half alone
  EXPECT_EQ(Composed(composer, frame), "\033[3;80H?\033[4;1H ") << "each in its code page form";
}

TEST(FrameComposer, AScreenWiderThan80Columns) {
  FrameComposer composer(AnsiTerminalCodes());
  std::vector<Cell> cells(40 * 120);
  ScreenImage image;
  image.cells = cells.data();
  image.rows = 40;
  image.cols = 120;
  image.cursorVisible = false;
  std::string out;
  EXPECT_EQ(composer.Compose(image, out), 40 * 120);
  // Index 39 * 120 + 110 is row 40, column 111: the row length comes from the image's cols and not
  // from a fixed 80.
  cells[39 * 120 + 110] = Cell{'Z', 0x07};
  out.clear();
  composer.Compose(image, out);
  EXPECT_EQ(out, "\033[40;111HZ");
  // The same cells now fall into rows of 100, so no position of the last frame can be compared
  // with the new one. 40 * 100 cells still fit in the 4800 allocated.
  image.cols = 100;  // another size: the whole screen again
  out.clear();
  EXPECT_EQ(composer.Compose(image, out), 40 * 100);
  EXPECT_NE(out.find("\033[H\033[2J"), std::string::npos);
}

TEST(FrameComposer, AttributesAsTerminalColours) {
  struct Case {
    std::uint8_t attr;
    bool blink;
    bool mono;
    int colours;
    const char* pen;
  };
  // Attributes and terminals number the colours differently: 0x4E has background 4, red, which is
  // 41, and foreground 14, yellow, which is 93. Bit 7 depends on the blink switch: 0x9F is
  // blinking on blue (5 and 44) with it, and steady on bright blue (104) without it.
  const Case cases[] = {
      {0x07, true, false, 16, "\033[0m\033[37m\033[40m"},
      {0x4E, true, false, 16, "\033[0m\033[93m\033[41m"},           // yellow on red
      {0x9F, true, false, 16, "\033[0m\033[5m\033[97m\033[44m"},   // blinking
      {0x9F, false, false, 16, "\033[0m\033[97m\033[104m"},        // bright background
      {0x1E, true, false, 8, "\033[0m\033[1m\033[33m\033[44m"},    // 8 colours: bright is bold
      {0x70, true, true, 16, "\033[0m\033[7m"},                    // monochrome: reverse
      {0x0F, true, false, 0, "\033[0m\033[1m"},                     // no colours at all
  };
  for (const auto& c : cases) {
    TerminalCodes codes = AnsiTerminalCodes();
    codes.colours = c.colours;
    FrameComposer composer(codes);
    Frame frame;
    frame.image.blink = c.blink;
    frame.image.mono = c.mono;
    // Plain cells already leave the pen at 0x07, so without this the first case would send no pen
    // codes at all.
    for (Cell& cell : frame.cells) cell.attr = 0x00;  // so that the pen must change
    Composed(composer, frame);
    frame.At(1, 1) = Cell{'x', c.attr};
    // The attribute is cast to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(Composed(composer, frame), std::string("\033[1;1H") + c.pen + "x") << int(c.attr);
  }
}

TEST(FrameComposer, BlinkSwitchAndCursor) {
  FrameComposer composer(AnsiTerminalCodes());
  Frame frame;
  Composed(composer, frame);
  // No cell is touched, but the switch changes what attribute bit 7 means, so all 2000 cells are
  // sent again.
  frame.image.blink = false;  // every cell looks different now
  std::string out;
  EXPECT_EQ(composer.Compose(frame.Image(), out), 25 * 80);
  frame.image.cursorVisible = true;
  frame.image.cursorRow = 5;
  frame.image.cursorCol = 7;
  // The cursor is moved before it is shown, so it never appears at its old place. After that a
  // change of column needs just the move, and hiding needs no move.
  EXPECT_EQ(Composed(composer, frame), "\033[5;7H\033[?25h");
  EXPECT_EQ(Composed(composer, frame), "");
  frame.image.cursorCol = 8;
  EXPECT_EQ(Composed(composer, frame), "\033[5;8H");
  frame.image.cursorVisible = false;
  EXPECT_EQ(Composed(composer, frame), "\033[?25l");
}

TEST(FrameComposer, LastCellIsKeptFreeWhereWritingItWouldScroll) {
  FrameComposer composer(AnsiTerminalCodes());
  composer.SetProtectLastCell(true);
  Frame frame;
  std::string out;
  // 1999 of the 2000 cells: the one at row 25, column 80 is left out, since a terminal that wraps
  // at once would scroll the whole screen up after it.
  EXPECT_EQ(composer.Compose(frame.Image(), out), 25 * 80 - 1);
}

// ---- The backend on a pseudo-terminal ----

class PtyTest : public ::testing::Test {
 protected:
  // The environment is fixed before a backend opens, because TERM and NO_COLOR are read then.
  // Without this the expected strings would depend on the terminal the tests are started from.
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("NO_COLOR");
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  // A backend held by a test body is destroyed when the body ends, before its descriptors are
  // closed here.
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // Input and output are both the slave side, as for a program in a real terminal. The write hook
  // captures this, so the backend must not outlive the fixture.
  ScreenBackends Open(std::string& whyNot) {
    TerminalSetup setup;
    setup.inFd = slave_;
    setup.outFd = slave_;
    setup.takeSignals = false;
    setup.onWrite = [this](std::size_t n) {
      ++writes_;
      bytes_ += n;
    };
    return OpenTerminalBackends(setup, whyNot);
  }

  // Reads until nothing has come for 50 ms, so an empty result means silence for that long. A read
  // that fails or finds the end leaves the loop, which would otherwise spin on a hang-up.
  std::string Drain() {
    std::string got;
    char buf[65536];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  // What is written to the master arrives at the slave as typed keys. A failed ASSERT leaves this
  // function but not the test that called it.
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

  int master_ = -1;
  int slave_ = -1;
  int writes_ = 0;
  std::size_t bytes_ = 0;
};

TEST_F(PtyTest, AFrameIsOneWriteAndAnIdleScreenSendsNothing) {
  std::string whyNot;
  ScreenBackends b = Open(whyNot);
  ASSERT_TRUE(b.screen) << whyNot;
  EXPECT_EQ(b.screen->Facts().rows, 25);
  EXPECT_TRUE(b.screen->Facts().colour);
  Drain();

  Frame frame;
  for (int c = 1; c <= 80; ++c) frame.At(1, c) = Cell{0xCD, 0x1F};
  // Opening the terminal may write too; the count starts again so that it covers this frame alone.
  writes_ = 0;
  b.screen->Show(frame.Image());
  EXPECT_EQ(writes_, 1);
  const std::string shown = Drain();
  // 0xCD becomes U+2550, three bytes in UTF-8. Two of them side by side show that the run is sent
  // without a move between its cells.
  EXPECT_NE(shown.find("\xE2\x95\x90\xE2\x95\x90"), std::string::npos);  // ══

  writes_ = 0;
  bytes_ = 0;
  b.screen->Show(frame.Image());
  EXPECT_EQ(writes_, 0);
  EXPECT_EQ(bytes_, 0u);
  EXPECT_EQ(Drain(), "");

  b.screen->Restore();
  EXPECT_NE(Drain().find("\033[?1049l"), std::string::npos);  // the normal screen is back
}

TEST_F(PtyTest, KeysArriveAsKeyWords) {
  std::string whyNot;
  ScreenBackends b = Open(whyNot);
  ASSERT_TRUE(b.keys) << whyNot;
  Drain();
  std::vector<std::uint16_t> got;
  // Up, F1 and Alt-A. The literal is split before the a, because "\x1ba" would be read as one
  // hexadecimal escape. In the expected words the high byte is the scan code and the low byte the
  // character, 0 for these three.
  Type("\x1b[A\x1bOP\x1b" "a");
  // The bytes may arrive in pieces, so several rounds are allowed, but at most 20, so that a lost
  // key fails the test instead of hanging it.
  for (int i = 0; i < 20 && got.size() < 3; ++i) b.keys->Idle(got);
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x4800, 0x3B00, 0x1E00}));

  got.clear();
  Type("\x1b");
  b.keys->Poll(got);
  EXPECT_TRUE(got.empty());  // not yet: it may begin a sequence
  const auto start = std::chrono::steady_clock::now();
  while (got.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) b.keys->Idle(got);
  EXPECT_EQ(got, std::vector<std::uint16_t>{0x011B});  // resolved by the decoder's own timeout

  got.clear();
  Type("xyz");
  // Discard can drop only what has arrived, so the bytes get time to reach the slave side first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  b.keys->Discard();
  b.keys->Poll(got);
  EXPECT_TRUE(got.empty());
}

TEST_F(PtyTest, RefusesATerminalThatIsTooSmall) {
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  // Set before Open, which measures the terminal: 24 rows are one too few, while 80 columns are
  // just enough.
  ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &ws), 0);
  std::string whyNot;
  EXPECT_FALSE(Open(whyNot).screen);
  EXPECT_EQ(whyNot, "the terminal has 80 columns and 24 rows; at least 80 columns and 25 rows are needed");
  EXPECT_EQ(writes_, 0);  // nothing was changed
}

TEST(TerminalChecks, RefusesWhatIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TerminalSetup setup;
  setup.inFd = fds[0];
  setup.outFd = fds[1];
  setup.takeSignals = false;
  std::string whyNot;
  EXPECT_FALSE(OpenTerminalBackends(setup, whyNot).screen);
  EXPECT_EQ(whyNot, "standard input and output must be a terminal");
  close(fds[0]);
  close(fds[1]);
}

TEST_F(PtyTest, NoColorMakesTheDisplayMonochrome) {
  setenv("NO_COLOR", "1", 1);
  std::string whyNot;
  ScreenBackends b = Open(whyNot);
  // Cleared before the assertion that may leave the test. The display stays monochrome all the
  // same, since the variable was read while opening.
  unsetenv("NO_COLOR");
  ASSERT_TRUE(b.screen) << whyNot;
  EXPECT_FALSE(b.screen->Facts().colour);
}

}  // namespace
}  // namespace morv

// ---- Padding, repaints and a window too small ----

namespace morv {
namespace {

TEST(TerminfoPadding, MarkersAreRemovedAndEverythingElseKept) {
  // A marker is a number in $< and >, with an optional fraction and optional * and / after it.
  // Text that only resembles one has to come through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"\033[H\033[J$<50>", "\033[H\033[J"},
      {"\033[7m$<2>", "\033[7m"},
      {"a$<1.5*/>b", "ab"},
      {"$<5/>$<3*>x", "x"},
      {"$<>", "$<>"},         // no delay in it: no marker
      {"$<12", "$<12"},       // not closed
      {"$5 and $<x>", "$5 and $<x>"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(WithoutPadding(in), out) << in;
}

TEST_F(PtyTest, TerminalsWithPaddingGetTheirStringsWithoutIt) {
  for (const char* term : {"vt100", "vt102"}) {
    setenv("TERM", term, 1);
    const TerminalCodes codes = LoadTerminalCodes(slave_);
    std::vector<std::string> all = {codes.reset,      codes.bold,       codes.blink,       codes.reverse,
                                    codes.clear,      codes.hideCursor, codes.showCursor,  codes.bell,
                                    codes.enterScreen, codes.leaveScreen};
    // The move string is built anew for each position, so it is checked with numbers of one, two
    // and three digits.
    for (int r : {0, 24, 254})
      for (int c : {0, 79, 254}) all.push_back(CursorMove(codes, r, c));
    all.insert(all.end(), codes.fore.begin(), codes.fore.end());
    all.insert(all.end(), codes.back.begin(), codes.back.end());
    for (const auto& k : codes.keys) all.push_back(k.bytes);
    for (const std::string& s : all) EXPECT_EQ(s.find("$<"), std::string::npos) << term << ": " << s;
    // Empty strings would pass the loop above, so this makes sure that the code around the padding
    // is still there.
    EXPECT_NE(codes.clear.find("\033[J"), std::string::npos) << term << ": the string itself is kept";
  }
}

// The screen kit on the pseudo-terminal, with the terminal's signals taken.
class PtyKitTest : public PtyTest {
 protected:
  // takeSignals keeps its default here, unlike in Open. The text is sent and drained before each
  // test starts, so a later "SCREEN TEXT" means that the screen was drawn again.
  void SetUp() override {
    PtyTest::SetUp();
    TerminalSetup setup;
    setup.inFd = slave_;
    setup.outFd = slave_;
    std::string whyNot;
    ScreenBackends b = OpenTerminalBackends(setup, whyNot);
    ASSERT_TRUE(b.screen) << whyNot;
    StartScreenKit(std::move(b));
    WriteString(3, 5, 0x1F, "SCREEN TEXT");
    KeyPressed();  // a wait point: the screen goes out
    ASSERT_NE(Drain().find("SCREEN TEXT"), std::string::npos);
  }
  // The kit has to give up its backend before the base class closes the slave descriptor the
  // backend uses.
  void TearDown() override {
    StartHeadlessScreen();  // lets go of the terminal
    PtyTest::TearDown();
  }
  void Resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &ws), 0);
    // The pseudo-terminal is not this process's controlling terminal, so the resize brings no
    // signal by itself. The handler has run by the time raise returns.
    raise(SIGWINCH);
  }
};

TEST_F(PtyKitTest, AfterContinuingTheWholeScreenIsSentAtTheNextWaitPoint) {
  KeyPressed();
  EXPECT_EQ(Drain(), "") << "nothing changed, nothing sent";
  // While a program is stopped, others may write on the terminal, so the composer's memory of what
  // stands there is no longer valid after SIGCONT.
  raise(SIGCONT);
  KeyPressed();  // no cell changed
  const std::string sent = Drain();
  EXPECT_NE(sent.find("SCREEN TEXT"), std::string::npos) << "the screen again, without a key";
  KeyPressed();
  EXPECT_EQ(Drain(), "") << "once";
}

TEST_F(PtyKitTest, ATooSmallWindowShowsOneLineAndTheScreenComesBackWhenLargeEnough) {
  Resize(70, 20);
  KeyPressed();
  const std::string small = Drain();
  EXPECT_NE(small.find("Please enlarge the window to at least 80 x 25."), std::string::npos) << small;
  EXPECT_EQ(small.find("SCREEN TEXT"), std::string::npos);
  // Writing still changes the cells while the window is too small; they are held back until it has
  // grown again.
  WriteString(4, 5, 0x1F, "MORE");
  KeyPressed();
  EXPECT_EQ(Drain(), "") << "the line is shown once, the screen not at all";

  Resize(80, 25);
  KeyPressed();
  const std::string back = Drain();
  EXPECT_NE(back.find("SCREEN TEXT"), std::string::npos) << "the whole screen, without a key";
  EXPECT_NE(back.find("MORE"), std::string::npos) << "with what was written meanwhile";

  Resize(100, 30);
  KeyPressed();
  EXPECT_NE(Drain().find("SCREEN TEXT"), std::string::npos) << "a larger window is drawn anew too";
}

TEST_F(PtyKitTest, OnTheWholeDisplayTheScreenFollowsTheTerminalsSize) {
  UseWholeDisplay(true);
  // The count from before the resize, against which TakeScreenResized can tell that one has
  // happened since.
  std::uint32_t seen = ScreenResizeCount();
  WriteString(1, 1, 0x1F, "TOP");
  KeyPressed();
  Drain();
  Resize(120, 40);
  KeyPressed();
  EXPECT_EQ(ScreenCols(), 120);
  EXPECT_EQ(ScreenRows(), 40);
  EXPECT_TRUE(TakeScreenResized(seen));
  // END fills columns 118 to 120, up to the last cell of the new size, which an 80 x 25 screen
  // could not hold.
  WriteString(40, 118, 0x1F, "END");
  KeyPressed();
  EXPECT_NE(Drain().find("\033[40;118H"), std::string::npos) << "the last row of the larger terminal";

  Resize(70, 20);
  KeyPressed();
  EXPECT_NE(Drain().find("Please enlarge the window to at least 80 x 25."), std::string::npos)
      << "the screen is never smaller than 80 x 25";
  Resize(100, 30);
  KeyPressed();
  EXPECT_NE(Drain().find("TOP"), std::string::npos);
  // The setting belongs to the whole program and not to the fixture, so it is put back for the
  // tests after this one.
  UseWholeDisplay(false);
}

TEST_F(PtyKitTest, ATerminalGivenBackInHasteIsNotLeftTwice) {
  EmergencyRestoreTerminal();
  const std::string left = Drain();
  EXPECT_NE(left.find("\033[?1049l"), std::string::npos) << "the normal screen is back";
  EXPECT_NE(left.find("\033[?25h"), std::string::npos) << "with the cursor";
  termios modes{};
  ASSERT_EQ(tcgetattr(slave_, &modes), 0);
  EXPECT_NE(modes.c_lflag & ICANON, 0u) << "line editing is back";

  // Both a changed cell and the regular stop would normally send something. After the emergency
  // restore neither may, or the terminal would be left a second time.
  WriteString(5, 5, 0x1F, "LATE");
  KeyPressed();
  StopScreenKit();
  EXPECT_EQ(Drain(), "") << "nothing drawn or left again: the cursor stays below what came after";
}

TEST_F(PtyKitTest, AfterAStopTheTooSmallLineIsShownAgain) {
  Resize(70, 20);
  KeyPressed();
  ASSERT_NE(Drain().find("Please enlarge"), std::string::npos);
  // The line counts as already shown, so without the signal this wait point would send nothing.
  raise(SIGCONT);
  KeyPressed();
  EXPECT_NE(Drain().find("Please enlarge"), std::string::npos);
}

TEST_F(PtyKitTest, CtrlLRedrawsAndIsNoKeyWhileCtrlZStaysAKey) {
  Type("\x0c");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(KeyPressed()) << "Ctrl-L is taken by the terminal";
  KeyPressed();  // the next wait point, as in any key wait
  EXPECT_NE(Drain().find("SCREEN TEXT"), std::string::npos);

  Type("\x1a");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::uint16_t word = 0;
  ASSERT_TRUE(TakeKeyWord(word));
  // 0x2C is the scan code of the Z key and 0x1A the control character, 26 for the 26th letter.
  EXPECT_EQ(word, 0x2C1A) << "Ctrl-Z";
}

}  // namespace
}  // namespace morv
