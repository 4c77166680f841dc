// The error report on the headless screen: the box as the user sees it while
// it waits for the key, the titles for the kinds of error, what it does
// after the key, and when it shows nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "errors/error_report.h"
#include "platform/dos_files.h"
#include "platform/screen/runtime_error_hook.h"
#include "support/temp_drive.h"
#include "ui/headless_screen_fixture.h"

namespace morv {
namespace {

// How the report's end reaches the test instead of ending it.
struct ProgramEnded {
  int code;
};
// Takes the place of the program's end: the exception travels out of the report back to Report,
// which reads the code.
[[noreturn]] void ThrowEnd(int code) { throw ProgramEnded{code}; }

// The screen as it was last shown before the report's key was typed, and
// whether that key was read.
struct Seen {
  bool shown = false;
  bool waited = false;
  // Index 0 is unused, so rows count from 1 as on the screen. Columns differ: the character in
  // column c is rows[r][c - 1], its attribute attrs[r][c].
  std::string rows[26];
  std::uint8_t attrs[26][81] = {};
  bool blink = true;
  int windows = 0;
};
Seen gSeen;
ScriptedKeys* gKeys = nullptr;

// Runs when the screen is shown and overwrites the last picture as long as the key is still to
// come, so what remains is the finished box. The state is global because the hook is handed only
// the image.
void TakeSnapshotWhileTheKeyIsDue(const ScreenImage& image) {
  if (gKeys->Left() == 0) return;  // the key has been typed: the report is over
  gSeen.shown = true;
  for (int r = 1; r <= 25; ++r) {
    gSeen.rows[r].clear();
    for (int c = 1; c <= 80; ++c) {
      const Cell& cell = image.cells[(r - 1) * kScreenCols + (c - 1)];
      gSeen.rows[r] += static_cast<char>(cell.ch);
      gSeen.attrs[r][c] = cell.attr;
    }
  }
  gSeen.blink = image.blink;
  gSeen.windows = WindowStack.count;
}

// Turns the program's end into an exception and the waiting screen into gSeen, so a test can raise
// an error through Report and then check both the box and what is left after the key.
class ErrorReportTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    StartErrorHandling();
    ErrorReports().end = ThrowEnd;
    ErrorReports().pendingCode = 0;
    gKeys = kit_.keys;
    kit_.screen->onShow = TakeSnapshotWhileTheKeyIsDue;
    gSeen = Seen{};
  }
  // The screen hook goes before the base class is torn down. dosVersion is put back because some
  // tests pretend to run under DOS 2.11.
  void TearDown() override {
    kit_.screen->onShow = nullptr;
    ErrorReports().end = nullptr;
    ErrorReports().dosVersion = dos::DosVersion();
    HeadlessScreenTest::TearDown();
  }

  // Runs `raise`, which must end in the report, with the answer typed a
  // minute later on the script's clock; the exit code it ended with.
  int Report(const std::function<void()>& raise) {
    // Due 60000 ms ahead, so the box has to be drawn and waited on before the key comes; the low
    // byte 0x78 is the x.
    kit_.keys->Push(0x2D78, kit_.keys->Now() + 60000);  // 'x'
    try {
      raise();
    } catch (const ProgramEnded& e) {
      gSeen.waited = gSeen.shown && kit_.keys->Left() == 0;
      return e.code;
    }
    ADD_FAILURE() << "the report did not end the program";
    return -1;
  }

  static std::string SeenText(int row, int col, int len) { return gSeen.rows[row].substr(col - 1, len); }
};

TEST_F(ErrorReportTest, ARangeCheckShowsTheBoxOfItsSourceAndDescription) {
  // A filled screen makes any cell that the report does not restore show up in Differences.
  FillPattern();
  const std::string before = Snapshot();
  const int code = Report([] { IoCheck(kRunErrorRange); });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(gSeen.waited);

  // Source "SSSS:OOOO" (9) and "Range check error " (18): 43 wide at column 18.
  const std::string source = ErrorAddressText(RuntimeErrorAddress());
  ASSERT_EQ(source.size(), 9u);
  // The strings count from 0: column 18 is index 17, and the right edge, 18 + 43 - 1 = 60, is
  // index 59. The bottom row is 10 + 9 - 1 = 18.
  EXPECT_EQ(gSeen.rows[10][17], '\xDA') << "top-left corner at row 10, column 18";
  EXPECT_EQ(gSeen.rows[10][59], '\xBF') << "top-right corner at column 60";
  EXPECT_EQ(gSeen.rows[18][17], '\xC0') << "nine rows high";
  EXPECT_EQ(gSeen.rows[11][17], '\xB3');
  EXPECT_EQ(gSeen.attrs[10][18], 0xB8);
  EXPECT_EQ(gSeen.attrs[11][19], 0xB8);
  EXPECT_EQ(SeenText(11, 19, 41), std::string(41, ' '));

  const std::string title = " Memory Error ";
  // find gives npos for a missing title, and npos + 1 is 0, which the next line catches.
  const int titleCol = gSeen.rows[10].find(title) + 1;
  ASSERT_GT(titleCol, 0) << gSeen.rows[10];
  // A title of 14 in a width of 43 leaves 29 border cells; an odd number cannot be halved, hence
  // the tolerance of 1.
  const int left = titleCol - 18, right = 60 - (titleCol + static_cast<int>(title.size()) - 1);
  EXPECT_LE(std::abs(left - right), 1) << "centred on the top border";
  EXPECT_EQ(gSeen.attrs[10][titleCol], 0x7E);

  struct Line {
    int row;
    const char* label;
    std::string value;
  };
  const Line lines[] = {
      {12, "Error Source      : ", source},
      {13, "Error Code        : ", "201 - $00C9"},
      {14, "Error Description : ", "Range check error "},
  };
  for (const Line& l : lines) {
    // The label fills columns 20 to 39, column 40 is blank, and the value starts at 41.
    EXPECT_EQ(SeenText(l.row, 20, 20), l.label);
    EXPECT_EQ(gSeen.attrs[l.row][20], 0xB6);
    EXPECT_EQ(gSeen.attrs[l.row][39], 0xB6);
    EXPECT_EQ(SeenText(l.row, 41, static_cast<int>(l.value.size())), l.value);
    EXPECT_EQ(gSeen.attrs[l.row][41], 0xB8);
  }

  // The button, its hot letter and its shadow.
  EXPECT_EQ(SeenText(18, 30, 17), "Any Key Continues");
  EXPECT_EQ(gSeen.attrs[18][30], 0x7E);
  EXPECT_EQ(gSeen.attrs[18][38], 0x7F) << "C is the hot letter";
  EXPECT_EQ(gSeen.attrs[18][39], 0x7E);
  EXPECT_EQ(gSeen.rows[18][46], '\xDF') << "shadow after the label";
  EXPECT_EQ(SeenText(19, 31, 17), std::string(17, '\xDC')) << "shadow under it";
  EXPECT_EQ(gSeen.attrs[19][31], 0x0B) << "the label's background colour on black";

  // With blinking on, the top bit of an attribute such as 0xB8 makes the text blink; with it off,
  // the same bit brightens the background.
  EXPECT_FALSE(gSeen.blink) << "bright backgrounds while the box shows";
  EXPECT_EQ(gSeen.windows, 1);

  // After the key: the box is gone, blinking is back, every window closed.
  EXPECT_EQ(Differences(Snapshot(), before), "");
  EXPECT_EQ(kit_.screen->bells, 3) << "the alarm: three two-tone beeps";
  EXPECT_TRUE(BlinkOn());
  EXPECT_EQ(WindowStack.count, 0);
  EXPECT_EQ(ErrorReports().pendingCode, 0);
  EXPECT_EQ(HardwareCursorShape() & 0x2000, 0) << "the normal cursor again";
}

TEST_F(ErrorReportTest, EachKindOfErrorGetsItsTitleDescriptionAndCode) {
  testing::TempDrive drive;
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* title;
    const char* description;
    const char* code;
  };
  // The errors come in by different ways: a code returned by an open that really fails, a context
  // passed straight to ErrorReport, and runtime codes through IoCheck.
  const Case cases[] = {
      {"a failing open, checked",
       [] {
         dos::Handle h = dos::kNoHandle;
         IoCheck(dos::Open("C:\\MISSING.TXT", dos::kReadOnly, h));
       },
       " Disk Error ", "File not found ", "2 - $0002"},
      {"drive not ready", [] { ErrorReport(ErrorContext{"A:", 152}); }, " Disk Error ", "Drive not ready",
       "152 - $0098"},
      {"division by zero", [] { IoCheck(kRunErrorDivision); }, " Unrecoverable Error ", "Division by zero ",
       "200 - $00C8"},
      {"range check", [] { IoCheck(kRunErrorRange); }, " Memory Error ", "Range check error ", "201 - $00C9"},
      {"invalid pointer", [] { IoCheck(kRunErrorPointer); }, " Memory Error ", "Invalid pointer operation ",
       "204 - $00CC"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that none passes on the picture of the one before.
    gSeen = Seen{};
    EXPECT_EQ(Report(c.raise), 0) << c.what;
    ASSERT_TRUE(gSeen.waited) << c.what;
    EXPECT_NE(gSeen.rows[10].find(c.title), std::string::npos) << c.what << ": " << gSeen.rows[10];
    EXPECT_NE(gSeen.rows[14].find(std::string(":  ") + c.description), std::string::npos) << c.what;
    EXPECT_NE(gSeen.rows[13].find(std::string(":  ") + c.code), std::string::npos) << c.what << ": " << gSeen.rows[13];
  }
}

TEST_F(ErrorReportTest, APendingCodeLeftByTheCallerIsShown) {
  // SetErrorContext leaves the context's own code at 0, so the 163 reported here comes from
  // pendingCode.
  ErrorReports().pendingCode = 163;
  SetErrorContext("SHARE.DAT");
  EXPECT_EQ(Report([] { ErrorReport(ErrorReports().context); }), 0);
  EXPECT_NE(gSeen.rows[10].find(" Network Problem "), std::string::npos) << gSeen.rows[10];
  EXPECT_NE(gSeen.rows[12].find(":  SHARE.DAT"), std::string::npos);
  EXPECT_NE(gSeen.rows[14].find(":  Sharing Confilct"), std::string::npos);
  EXPECT_EQ(ErrorReports().pendingCode, 0) << "cleared once answered";
}

TEST_F(ErrorReportTest, NothingIsShownWhenTheCodeResolvesToZero) {
  // Below DOS 3 a code under 98 resolves to 0 (from DOS 3 on, to the last
  // DOS error).
  ErrorReports().dosVersion = dos::Version{2, 11};
  ASSERT_EQ(RuntimeExitCode(), 0) << "the start-up of error handling clears it";
  const std::string before = Snapshot();
  // The key is on offer but must stay unread; a report that waited would use it up.
  kit_.keys->Push(0x2D78, kit_.keys->Now() + 60000);
  ErrorReport(ErrorContext{"X", 0});  // returns: nothing to show
  EXPECT_FALSE(gSeen.shown);
  EXPECT_EQ(kit_.keys->Left(), 1u) << "no key was waited for";
  EXPECT_EQ(Differences(Snapshot(), before), "");
}

TEST_F(ErrorReportTest, BelowDos3AnInputOutputErrorGetsTheStandardEnding) {
  testing::TempDrive drive;
  ErrorReports().dosVersion = dos::Version{2, 11};
  // Runs in a child process, since this ending leaves the process itself and does not go through
  // ThrowEnd. Code 2 is DOS's file not found, and the message is matched on the child's standard
  // error.
  EXPECT_EXIT(
      {
        dos::Handle h = dos::kNoHandle;
        IoCheck(dos::Open("C:\\MISSING.TXT", dos::kReadOnly, h));
      },
      ::testing::ExitedWithCode(2), "Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\\.");
}

TEST(ErrorLocusTest, CodesDosDoesNotClassify) {
  struct Case {
    std::uint16_t code;
    std::uint8_t locus;
  };
  const Case cases[] = {
      {94, 5},   {98, 1},    {100, 1},   {105, 1},    {106, 100},   {150, 1},    {152, 1},
      {153, 100}, {154, 100}, {155, 1},  {158, 1},    {159, 4},     {160, 1},    {161, 1},
      {162, 100}, {163, 10},  {200, 100}, {201, 5},   {207, 5},     {390, 4},    {399, 4},
      {1008, 5},  {1009, 15}, {2000, 15}, {9900, 50}, {11000, 50},
  };
  for (const Case& c : cases) {
    // 77 is none of the expected loci, so an untouched value cannot pass for an answer.
    std::uint8_t locus = 77;
    ErrorLocus(c.code, locus);
    EXPECT_EQ(locus, c.locus) << c.code;
  }
  // Many of these are neighbours just outside the classified codes, such as 149 before 150 and 208
  // after 207.
  for (std::uint16_t code : {0, 2, 93, 99, 107, 149, 164, 208, 389, 1007, 2001, 9899, 11001}) {
    std::uint8_t locus = 77;
    ErrorLocus(code, locus);
    EXPECT_EQ(locus, 77) << code << " is left to the caller";
  }
}

TEST(ErrorLocusTest, TitlesOfTheLoci) {
  const std::pair<std::uint8_t, const char*> titles[] = {
      {1, " Disk Error "},        {2, " Disk Error "},        {3, " Network Error  "},
      {4, " Serial Device Error "}, {5, " Memory Error "},   {10, " Network Problem "},
      {15, " Program Problem "},  {50, " Filer Problem "},    {0, " Unrecoverable Error "},
      {100, " Unrecoverable Error "}, {6, " Unrecoverable Error "},
  };
  for (auto [locus, title] : titles) EXPECT_EQ(LocusTitle(locus), title) << int(locus);
}

TEST(ErrorBoxLayoutTest, WidthAndColumnsFollowTheLongerText) {
  // The widths agree with the longer text plus 25: 18 + 25 = 43 and 30 + 25 = 55. Centring in 80
  // columns rounds down: (80 - 43) / 2 gives 18 and (80 - 55) / 2 gives 12.
  const ErrorBoxLayout b = LayoutErrorBox(9, 18);
  EXPECT_EQ(b.width, 43);
  EXPECT_EQ(b.left, 18);
  EXPECT_EQ(b.labelCol, 20);
  EXPECT_EQ(b.valueCol, 41);
  EXPECT_EQ(b.top, 10);
  EXPECT_EQ(b.height, 9);
  EXPECT_EQ(LayoutErrorBox(30, 4).width, 55);
  EXPECT_EQ(LayoutErrorBox(30, 4).left, 12);
  // The longest texts are cut so that the box stays on the screen.
  const ErrorBoxLayout wide = LayoutErrorBox(79, 64);
  EXPECT_GE(wide.left, 1);
  EXPECT_LE(wide.left + wide.width - 1, 80);
}

TEST(ErrorContextTest, SetErrorContextCutsTheSourceAndClearsTheCode) {
  ErrorReports().context.code = 5;
  SetErrorContext(std::string(100, 'S'));
  EXPECT_EQ(ErrorReports().context.source.size(), 79u);
  EXPECT_EQ(ErrorReports().context.code, 0);
}

TEST(ExtendedErrorTest, TheLastDosErrorFromDos3On) {
  testing::TempDrive drive;
  dos::Handle h = dos::kNoHandle;
  // The directory NO is missing, hence 3, path not found, rather than 2 for a missing file.
  ASSERT_EQ(dos::Open("C:\\NO\\SUCH.TXT", dos::kReadOnly, h), 3);
  ErrorReports().dosVersion = DosVersion();
  EXPECT_EQ(DosVersion().major, 7);
  std::uint8_t errorClass = 0, action = 0, locus = 0;
  EXPECT_EQ(GetExtendedError(errorClass, action, locus), 3);
  EXPECT_EQ(locus, 2) << "block device";
  EXPECT_NE(errorClass, 0);

  ErrorReports().dosVersion = dos::Version{2, 0};
  // Below DOS 3 the call returns 0 and leaves its three outputs alone; the 9s set here make that
  // visible.
  errorClass = action = locus = 9;
  EXPECT_EQ(GetExtendedError(errorClass, action, locus), 0);
  EXPECT_EQ(errorClass, 9);
  EXPECT_EQ(action, 9);
  EXPECT_EQ(locus, 9);
  // This test has no fixture to put the version back for the tests after it.
  ErrorReports().dosVersion = DosVersion();
}

}  // namespace
}  // namespace morv
