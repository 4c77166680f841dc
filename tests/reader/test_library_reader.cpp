// The reader's screens driven headless with scripted keys: the volume list
// with damaged volumes marked, the snippet list in each sort order,
// extraction into the extract directory without overwriting unasked,
// printing, the search with its hits and its stop, the help; and that the
// reader changes no volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/test_volume_builder.h"
#include "platform/printer_port.h"
#include "platform/printer_stream.h"
#include "platform/screen/key_input.h"
#include "reader/library_reader.h"
#include "settings/settings.h"
#include "support/temp_drive.h"
#include "ui/headless_screen_fixture.h"
#include "ui/pick_list.h"
#include "ui/recall_store.h"

namespace morv {
namespace {

using testing::TestEntry;

// Runs the whole library reader without a terminal and judges it by the screens it showed and the
// files it left. SetUp builds a directory with one good volume and one that is no volume, and
// hooks onShow so that each new screen is kept as text in screens_. A test queues all its keys
// first, then calls Run, which works through them until the last Esc leaves the reader. Afterwards
// the test searches the kept screens and reads the output files. TearDown compares the good volume
// with its bytes from before, so it has to be back in place by then.
class ReaderTest : public testing::HeadlessScreenTest {
 protected:
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    setenv("MORV_SOUND", "off", 1);
    ResetSettings();
    InitPickList();
    InitPrinterStream();
    RecallInit();
    // The 0x1A at the end is the DOS end-of-text mark. Extraction has to keep it and printing has
    // to leave it out, and the tests below check both.
    TestEntry beep("0001.PAS", "program Beep;\r\nbegin\r\n  Sound(440); { the needle }\r\nend.\r\n\x1A");
    // A packed DOS date: 0x1E21 is year 15 from 1980, month 1, day 1, so 1995-01-01. The other two
    // are 1994-01-01 and 1994-09-01. Titles, authors and dates are chosen so that each sort order
    // gives a different sequence.
    beep.Described("Speaker tones", "KERRY PUGH", 0x1E21);
    TestEntry menu("0002.PAS", "procedure Menu;\r\nbegin\r\nend;\r\n");
    menu.Described("Menus", "ADA BYRON", 0x1C21);
    TestEntry box("0003.PAS", "procedure Box;\r\n{ no needle here? yes: needle }\r\n");
    box.Described("Boxes", "ZED ZULU", 0x1D21);
    drive_.write("LIB/CRT.MRV", testing::BuildVolume({beep, menu, box}, true, "CRT ROUTINES"));
    drive_.write("LIB/JUNK.MRV", "no volume at all");
    before_ = drive_.read("LIB/CRT.MRV");
    // A screen equal to the last one kept is dropped, so repeated draws add nothing, but a screen
    // that comes back after another is kept again. LastScreenWith relies on this order.
    kit_.screen->onShow = [this](const ScreenImage&) {
      std::string screen;
      for (int r = 1; r <= ScreenRows(); ++r) screen += Row(r) + "\n";
      if (screens_.empty() || screens_.back() != screen) screens_.push_back(screen);
    };
  }
  void TearDown() override {
    // Checked before the base class takes the fixture down, for every test of this class.
    EXPECT_EQ(drive_.read("LIB/CRT.MRV"), before_) << "the reader changed a volume";
    HeadlessScreenTest::TearDown();
  }
  void Keys(std::initializer_list<std::uint16_t> words) { kit_.keys->Push(words); }
  void Type(std::string_view text) {
    // The reader takes key words and not characters, so each character is turned into the word its
    // key would give.
    for (char c : text) kit_.keys->Push(KeyWordOfAscii(static_cast<std::uint8_t>(c)));
  }
  // Returns when the reader ends, so the keys pushed before it have to include the ones that leave
  // it.
  int Run() { return RunReader(drive_.dos("LIB")); }
  // The first screen shown that holds `text`, or "".
  std::string ScreenWith(std::string_view text) const {
    for (const std::string& s : screens_)
      if (s.find(text) != std::string::npos) return s;
    return "";
  }
  // The last screen shown that holds `text`, or "".
  std::string LastScreenWith(std::string_view text) const {
    for (auto it = screens_.rbegin(); it != screens_.rend(); ++it)
      if (it->find(text) != std::string::npos) return *it;
    return "";
  }
  // The row of `screen` that holds `text` (from 1), 0 when none does.
  static int RowOf(const std::string& screen, std::string_view text) {
    const std::size_t at = screen.find(text);
    if (at == std::string::npos) return 0;
    // Counts the line ends ahead of the match: text on the third row has two before it, which
    // gives 3.
    return static_cast<int>(std::count(screen.begin(), screen.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  }

  testing::TempDrive drive_;
  std::string before_;
  std::vector<std::string> screens_;
};

TEST_F(ReaderTest, ListsTheVolumesWithTitlesCountsAndTheDamagedOnesReason) {
  Keys({kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  const std::string s = ScreenWith("Volumes");
  EXPECT_NE(s.find(" MORV Library Reader "), std::string::npos) << s;
  // Names are padded to 13 characters: six blanks after CRT.MRV, five after JUNK.MRV. The damaged
  // volume is listed like the good one and counts among the 2 volumes.
  EXPECT_NE(s.find("CRT.MRV      CRT ROUTINES"), std::string::npos) << s;
  EXPECT_NE(s.find("3 entries"), std::string::npos) << s;
  EXPECT_NE(s.find("JUNK.MRV     damaged: Not an LZH file"), std::string::npos) << s;
  EXPECT_NE(s.find("2 volumes"), std::string::npos) << s;
}

TEST_F(ReaderTest, ShowsAVolumesSnippetsInEachSortOrderFromTheSettings) {
  Settings.sortMode = kSortTitle;
  // The list opens in the order from the settings, and each s goes on to the next: title, date,
  // volume order, author. Three presses therefore show all four.
  Keys({kKeyWordEnter, 0x1F73 /* s */, 0x1F73, 0x1F73, kKeyWordEsc, kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  struct OrderCase {
    const char* title;
    std::vector<const char*> names;
  };
  const OrderCase cases[] = {
      {"(by title)", {"0003.PAS", "0002.PAS", "0001.PAS"}},
      {"(by date)", {"0002.PAS", "0003.PAS", "0001.PAS"}},
      {"(by volume order)", {"0001.PAS", "0002.PAS", "0003.PAS"}},
      {"(by author)", {"0002.PAS", "0001.PAS", "0003.PAS"}},
  };
  for (const OrderCase& c : cases) {
    const std::string s = ScreenWith(std::string("CRT.MRV : CRT ROUTINES ") + c.title);
    ASSERT_FALSE(s.empty()) << c.title;
    EXPECT_LT(RowOf(s, c.names[0]), RowOf(s, c.names[1])) << c.title << "\n" << s;
    EXPECT_LT(RowOf(s, c.names[1]), RowOf(s, c.names[2])) << c.title << "\n" << s;
  }
  const std::string s = ScreenWith("(by volume order)");
  EXPECT_NE(s.find("0001.PAS     Speaker tones"), std::string::npos) << s;
  EXPECT_NE(s.find("KERRY PUGH"), std::string::npos) << s;
  EXPECT_NE(s.find("1995-01-01"), std::string::npos) << s;
}

TEST_F(ReaderTest, ExtractsIntoTheExtractDirectoryAndOverwritesOnlyWhenTold) {
  drive_.mkdir("OUT");
  drive_.write("OUT/0002.PAS", "mine");
  // The setting takes the DOS form of the path, while the checks read the same directory through
  // the drive.
  Settings.extractDirectory = drive_.dos("OUT");
  Keys({kKeyWordEnter,                   // CRT.MRV
        0x2D78, kKeyWordEnter,           // x: 0001.PAS, then the notice
        kKeyWordDown, 0x2D78, 0x316E,    // 0002.PAS exists: n
        kKeyWordEnter,                   // the notice
        0x2D78, 0x1579, kKeyWordEnter,   // again: y
        kKeyWordEsc, kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(drive_.read("OUT/0001.PAS"), "program Beep;\r\nbegin\r\n  Sound(440); { the needle }\r\nend.\r\n\x1A");
  EXPECT_NE(ScreenWith("0002.PAS exists in").find("Overwrite it?"), std::string::npos);
  EXPECT_NE(ScreenWith("CRT.MRV 0002.PAS: exists, left as it was"), "");
  // This shows the second answer, y. That n had left "mine" alone is seen from the notice checked
  // above, since the file is read only after the run.
  EXPECT_EQ(drive_.read("OUT/0002.PAS"), "procedure Menu;\r\nbegin\r\nend;\r\n");
  EXPECT_NE(ScreenWith("1 snippet extracted into " + drive_.dos("OUT") + "\\"), "");
}

TEST_F(ReaderTest, ExtractsAndPrintsTheMarkedSnippets) {
  drive_.mkdir("OUT");
  Settings.extractDirectory = drive_.dos("OUT");
  // Sends what is printed on LPT1 to a file on the temporary drive, where the test can read it.
  setenv("MORV_LPT1", drive_.host("printed").c_str(), 1);
  // A space marks the snippet and moves the bar on, so the one Down after it passes over 0002.PAS.
  // Esc then goes back to the volume list, where x and p work on the marked snippets.
  Keys({kKeyWordEnter, 0x3920 /* space */, kKeyWordDown, 0x3920, kKeyWordEsc,  // 0001 and 0003 marked
        0x2D78, kKeyWordEnter,                                               // x at the volume list
        0x1970 /* p */, kKeyWordEnter, kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  unsetenv("MORV_LPT1");
  // The print jobs are ended before the file is read, so that all of their output is in it.
  EndPrinterJobs();
  EXPECT_TRUE(drive_.exists("OUT/0001.PAS"));
  EXPECT_TRUE(drive_.exists("OUT/0003.PAS"));
  EXPECT_FALSE(drive_.exists("OUT/0002.PAS"));
  EXPECT_NE(ScreenWith("2 snippets extracted"), "");
  EXPECT_NE(ScreenWith("2 marked"), "");
  // The snippets come in volume order with a form feed between them and none after the last. The
  // 0x1A of 0001.PAS is not printed.
  EXPECT_EQ(drive_.read("printed"),
            "program Beep;\r\nbegin\r\n  Sound(440); { the needle }\r\nend.\r\n\x0C\r\n"
            "procedure Box;\r\n{ no needle here? yes: needle }\r\n");
  EXPECT_NE(ScreenWith("2 snippets printed on LPT1"), "");
}

TEST_F(ReaderTest, TheMarkedSnippetsOfAVolumeComeFromOneReadingOfIt) {
  drive_.mkdir("OUT");
  // An existing file makes the reader stop and ask, which gives the test a moment between the
  // first snippet and the second.
  drive_.write("OUT/0001.PAS", "mine");
  Settings.extractDirectory = drive_.dos("OUT");
  // While the reader asks about the first snippet, another program takes
  // the volume away: the second comes from the same reading all the same.
  const auto watch = kit_.screen->onShow;
  // The fixture's handler runs first, because ScreenWith can find the question only once this
  // screen has been kept. After the rename the first condition is false, so it happens once.
  kit_.screen->onShow = [this, watch](const ScreenImage& image) {
    watch(image);
    if (drive_.exists("LIB/CRT.MRV") && ScreenWith("Overwrite it?") != "")
      std::filesystem::rename(drive_.host("LIB/CRT.MRV"), drive_.host("LIB/CRT.OLD"));
  };
  Keys({kKeyWordEnter, 0x3920 /* space */, kKeyWordDown, 0x3920, kKeyWordEsc,  // 0001 and 0003 marked
        0x2D78 /* x */, 0x1579 /* y */, kKeyWordEnter, kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  // Put back under its old name, since TearDown reads the volume there.
  std::filesystem::rename(drive_.host("LIB/CRT.OLD"), drive_.host("LIB/CRT.MRV"));
  EXPECT_EQ(drive_.read("OUT/0001.PAS"), "program Beep;\r\nbegin\r\n  Sound(440); { the needle }\r\nend.\r\n\x1A");
  EXPECT_EQ(drive_.read("OUT/0003.PAS"), "procedure Box;\r\n{ no needle here? yes: needle }\r\n");
  EXPECT_NE(ScreenWith("2 snippets extracted"), "");
}

TEST_F(ReaderTest, SearchesTheLibraryAndListsTheHitsWithTheirLines) {
  Keys({0x2166 /* f */});
  Type("NEEDLE");
  kit_.keys->Push(kKeyWordEnter);
  // Later than the search: a key the search finds waiting stops it.
  kit_.keys->Push(kKeyWordEsc, 1000);
  kit_.keys->Push(kKeyWordEsc, 1000);
  EXPECT_EQ(Run(), 0);
  // The capitals match the small letters in the snippets, so case does not count. 0003.PAS holds
  // the word twice and is still one snippet.
  const std::string s = ScreenWith("2 snippets hold \"NEEDLE\"");
  ASSERT_FALSE(s.empty());
  EXPECT_NE(s.find("CRT.MRV      0001.PAS     Speaker tones"), std::string::npos) << s;
  // A hit shows the line's number and its text without the leading blanks: the third line of
  // 0001.PAS starts with two.
  EXPECT_NE(s.find("3: Sound(440);"), std::string::npos) << s;
  EXPECT_NE(s.find("2: { no needle"), std::string::npos) << s;
  EXPECT_EQ(Reader.searchText.view(), "NEEDLE");
  EXPECT_EQ(RecallItem(kReaderSearchHistory, 0).view(), "NEEDLE");
}

TEST_F(ReaderTest, EscStopsTheSearch) {
  Keys({0x2166});
  Type("needle");
  // This Esc has no delay, so it is already waiting when the search looks for a key. Enter then
  // closes the notice and the last Esc leaves the reader.
  Keys({kKeyWordEnter, kKeyWordEsc, kKeyWordEnter, kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Reader.found.stopped);
  EXPECT_NE(ScreenWith("the search was stopped"), "");
}

TEST_F(ReaderTest, ShowsASnippetInTheViewerAndAHitAtItsLine) {
  Keys({kKeyWordEnter, kKeyWordEnter, kKeyWordEsc, kKeyWordEsc,  // 0001.PAS from the volume's list
        0x2166});
  // Text that stands only in 0003.PAS, on its second line, so there is a single hit and it is not
  // at the top of its snippet.
  Type("yes: needle");
  kit_.keys->Push(kKeyWordEnter);
  // Each key comes 1000 later on the script's clock, because one that was already waiting would
  // stop the search.
  for (const std::uint16_t key : {kKeyWordDown, kKeyWordEnter, kKeyWordEsc, kKeyWordEsc, kKeyWordEsc})
    kit_.keys->Push(key, 1000);
  EXPECT_EQ(Run(), 0);
  const std::string whole = LastScreenWith(" VIEW : CRT.MRV 0001.PAS : Speaker tones ");
  ASSERT_FALSE(whole.empty());
  // Row 1 holds the title, so line n of an unscrolled text stands on row n + 1: the first on row
  // 2, the third on row 4.
  EXPECT_EQ(RowOf(whole, "program Beep;"), 2) << whole;
  EXPECT_EQ(RowOf(whole, "  Sound(440); { the needle }"), 4) << whole;
  // The hit's line stands at the top of the text, its text marked.
  const std::string atHit = LastScreenWith(" VIEW : CRT.MRV 0003.PAS : Boxes ");
  ASSERT_FALSE(atHit.empty());
  EXPECT_EQ(RowOf(atHit, "{ no needle here? yes: needle }"), 2) << atHit;
  // Row 0 means not on the screen: the line before the hit has been scrolled out at the top.
  EXPECT_EQ(RowOf(atHit, "procedure Box;"), 0) << atHit;
}

TEST_F(ReaderTest, ShowsDamagedEntriesAndVolumesWithTheirReasonAndGoesOn) {
  // HURT.MRV: a sound entry, one whose content fails its CRC-16, then a
  // header whose checksum is wrong.
  TestEntry good("0001.PAS", "sound", kMethodStored);
  TestEntry bad("0002.PAS", "content", kMethodStored);
  std::string third = testing::EntryBytes(TestEntry("0003.PAS", "never read", kMethodStored));
  // An XOR with a value other than zero cannot leave the byte as it was, so the checksum is wrong
  // whatever it was before.
  third[1] = static_cast<char>(third[1] ^ 0x5A);
  // The single zero byte is built as a string of length 1, since the literal "\0" would add
  // nothing.
  std::string hurt = testing::EntryBytes(good) + testing::EntryBytes(bad) + third + std::string(1, '\0') +
                     testing::TrailerBytes("HURT", 3);
  // Stored content stands in the volume as plain bytes, so it can be found and changed there. The
  // length stays 7, so the entries after it keep their places and just the CRC no longer fits.
  hurt.replace(hurt.find("content"), 7, "CONTENT");
  drive_.write("LIB/HURT.MRV", hurt);
  // Down goes from CRT.MRV to HURT.MRV, and inside it from the sound entry to the one with the bad
  // CRC. Enter there brings the message, and the next Enter closes it. After Esc, another Down
  // reaches JUNK.MRV.
  Keys({kKeyWordDown, kKeyWordEnter, kKeyWordDown, kKeyWordEnter, kKeyWordEnter, kKeyWordEsc,
        kKeyWordDown, kKeyWordEnter, kKeyWordEsc, kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  const std::string volumes = ScreenWith("Volumes");
  EXPECT_NE(volumes.find("HURT.MRV     damaged: Bad archive file format - HURT"), std::string::npos) << volumes;
  const std::string list = ScreenWith("HURT.MRV : HURT");
  EXPECT_NE(list.find("0001.PAS"), std::string::npos) << list;
  EXPECT_NE(list.find("damaged: Bad CRC, file is probably"), std::string::npos) << list;
  EXPECT_NE(list.find("damaged: Bad archive file format; the entries after"), std::string::npos) << list;
  // Enter on the damaged entry says so instead of showing it.
  EXPECT_NE(ScreenWith("The snippet is damaged; it is not shown."), "");
  // A volume that cannot be read has no title of its own to show, so UNTITLED stands in its place;
  // it opens all the same and gives its reason.
  EXPECT_NE(ScreenWith("JUNK.MRV : UNTITLED").find("damaged: Not an LZH file"), std::string::npos);
}

TEST_F(ReaderTest, TheFrameIsLaidOutAgainAfterAResizeTheViewerTookFirst) {
  UseWholeDisplay(true);
  // The terminal grows while a snippet is in the viewer.
  const auto watch = kit_.screen->onShow;
  kit_.screen->onShow = [this, watch](const ScreenImage& image) {
    watch(image);
    // Resizes while the snippet is in the viewer. After that the image has 100 columns, so the
    // condition cannot hold a second time.
    if (image.cols == 80 && ScreenWith(" VIEW : CRT.MRV 0001.PAS ") != "") kit_.screen->Resize(100, 30);
  };
  Keys({kKeyWordEnter, kKeyWordEnter});
  // The delay keeps the viewer open and waiting when the resize comes, so it is the viewer that
  // meets the new size first.
  for (const std::uint16_t key : {kKeyWordEsc, kKeyWordEsc, kKeyWordEsc}) kit_.keys->Push(key, 1000);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(ScreenCols(), 100);
  // Back in the volume's list, the frame stands on the whole new screen:
  // its box reaches column 98 and row 29, its key line on row 28.
  const std::string list = LastScreenWith("CRT.MRV : CRT ROUTINES");
  ASSERT_FALSE(list.empty());
  std::vector<std::string> rows;
  // Each kept row ends in a line feed, so cutting at them gives one string per row and nothing is
  // left over after the last.
  for (std::size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(list.substr(at, end - at));
  ASSERT_EQ(rows.size(), 30u) << list;
  EXPECT_EQ(RowOf(list, "F1 Help"), 28) << list;
  // The indexes count from 0: this is row 15, column 98, and the next check is row 29, column 51.
  // A frame still laid out for 80 columns and 25 rows would leave both blank.
  EXPECT_NE(rows[14][97], ' ') << "the box's right edge\n" << list;
  EXPECT_NE(rows[28][50], ' ') << "the box's bottom edge\n" << list;
}

TEST_F(ReaderTest, F1ListsTheKeys) {
  Keys({kKeyWordF1, kKeyWordEnter, kKeyWordEsc});
  EXPECT_EQ(Run(), 0);
  const std::string s = ScreenWith(" READER : HELP ");
  // The expected lines come from the reader itself, so the test follows changes to the help text.
  // Empty lines are passed over, since an empty string is found in any screen and would prove
  // nothing.
  for (const std::string_view line : ReaderHelpLines())
    if (!line.empty()) {
      EXPECT_NE(s.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace morv
