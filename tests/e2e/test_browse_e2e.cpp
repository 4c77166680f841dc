// morv browse in tmux on the full-size world (5,000 entries in 51
// volumes): the volume list, a volume's snippets in each sort order, a
// snippet in the viewer, an extraction into the extract directory of
// READER.INI, a search whose hit opens the viewer at its match, and Esc
// back to the shell with the terminal given back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/tmux_session.h"
#include "support/library_runs.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::TmuxSession;

class BrowseE2e : public ::testing::Test {
 protected:
  // One world for every test: making it takes seconds.
  static void SetUpTestSuite() {
    // Without tmux world_ stays null and each test skips itself in SetUp. If the directory cannot
    // be made it stays null as well, but then SetUp fails on it.
    if (!testing::TmuxInstalled()) return;
    // mkdtemp replaces the six X in place, so the path needs a writable string of its own.
    std::string tmpl = (fs::temp_directory_path() / "morvbrowse.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    world_ = new fs::path(tmpl);
    // MakeWorld's result is kept rather than checked here; SetUp requires it to be empty, so a
    // text in it fails each test and is printed.
    made_ = testing::MakeWorld(MORV_BIN_DIR "/morv", *world_ / "world", MORV_SOURCE_DIR);
  }
  static void TearDownTestSuite() {
    if (world_ == nullptr) return;
    // With an error code, a failed removal does not throw out of the clean-up.
    std::error_code ec;
    fs::remove_all(*world_, ec);
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    if (!testing::TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_NE(world_, nullptr);
    ASSERT_EQ(made_, "");
    // The library's state before the test; TearDown compares against it, which makes every test
    // here also a check that browsing leaves the library unchanged.
    before_ = testing::LibraryFilesOf(*world_ / "world/library");
  }
  void TearDown() override {
    // The session is dropped before the library is compared and the output removed. TearDown also
    // runs after a skip or a failed SetUp, hence the null check on world_ below.
    session_.reset();
    if (world_ != nullptr) {
      EXPECT_EQ(testing::LibraryDifference(testing::LibraryFilesOf(*world_ / "world/library"), before_), "")
          << "the reader changed the library";
      std::error_code ec;
      // The world is shared, so files made by one test must go before the next. A READER.INI left
      // behind would change the settings of a later run.
      fs::remove_all(*world_ / "OUT", ec);
      fs::remove(*world_ / "READER.INI", ec);
    }
  }
  void Start(int cols = 100, int rows = 30) {
    // The reader runs with the world's parent as its current directory, where a test puts
    // READER.INI. Drive C is mapped to that same directory, so C:\OUT is the OUT beside it.
    session_ = std::make_unique<TmuxSession>("cd '" + world_->string() +
                                                 "' && env MORV_SOUND=off TERM=screen MORV_DRIVES='C=" +
                                                 world_->string() + "' " MORV_BIN_DIR "/morv browse world/library",
                                             cols, rows);
    ASSERT_TRUE(session_->Started());
    ASSERT_TRUE(session_->WaitFor("Volumes")) << session_->Text();
  }
  // Row `row` of the screen as text.
  std::string Row(int row) {
    // Rows count from 1: the loop steps over row - 1 line ends. For "a\nb", row 2 starts at offset
    // 2; with no further line end the length is cut at the end of the text, giving "b".
    const std::string text = session_->Text();
    std::size_t at = 0;
    for (int r = 1; r < row && at != std::string::npos; ++r) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
  }
  // `levels` is the number of screens to leave, the volume list included: 2 from a volume's
  // snippets or from the search hits. The caller must have closed any message or viewer first.
  void EndWithEsc(int levels) {
    for (int i = 0; i < levels; ++i) session_->SendKey("Escape");
    int status = -1;
    ASSERT_TRUE(session_->WaitForEnd(status)) << session_->Text();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(session_->Text().find("MORV Library Reader"), std::string::npos) << "the terminal was not given back";
  }

  static fs::path* world_;
  static std::string made_;
  std::unique_ptr<TmuxSession> session_;
  testing::LibraryFiles before_;
};

fs::path* BrowseE2e::world_ = nullptr;
std::string BrowseE2e::made_;

TEST_F(BrowseE2e, ListsTheVolumesAndAVolumesSnippetsInEachSortOrder) {
  Start();
  EXPECT_NE(Row(5).find("ANSI.MRV"), std::string::npos) << session_->Text();
  EXPECT_NE(Row(5).find("ANSI CONTROL & OUTPUT"), std::string::npos) << session_->Text();
  EXPECT_NE(Row(5).find("99 entries"), std::string::npos) << session_->Text();
  EXPECT_NE(session_->Text().find("51 volumes"), std::string::npos);
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("ANSI.MRV : ANSI CONTROL & OUTPUT (by volume order)")) << session_->Text();
  EXPECT_NE(Row(5).find("0001.PAS"), std::string::npos) << session_->Text();
  EXPECT_NE(Row(6).find("0002.PAS"), std::string::npos) << session_->Text();
  // Four presses go once round the orders and end where they began, so the three presses after the
  // loop land on the date order.
  for (const char* order : {"(by author)", "(by title)", "(by date)", "(by volume order)"}) {
    session_->SendKey("s");
    ASSERT_TRUE(session_->WaitFor(order)) << order << "\n" << session_->Text();
  }
  // By date: the bar stays on 0001.PAS; Home shows the oldest first.
  session_->SendKey("s");
  session_->SendKey("s");
  session_->SendKey("s");
  ASSERT_TRUE(session_->WaitFor("(by date)"));
  session_->SendKey("Home");
  ASSERT_TRUE(session_->WaitFor("1993-", 5)) << session_->Text();
  // Dates written year first sort the same as text and as dates. The empty start value is below
  // any date, so the first row always passes.
  std::string last;
  for (int row = 5; row <= 20; ++row) {
    const std::string r = Row(row);
    const std::size_t at = r.find("199");
    ASSERT_NE(at, std::string::npos) << r;
    const std::string date = r.substr(at, 10);
    EXPECT_LE(last, date) << "row " << row << "\n" << session_->Text();
    last = date;
  }
  EndWithEsc(2);
}

TEST_F(BrowseE2e, ShowsASnippetInTheViewerAndExtractsItIntoTheExtractDirectory) {
  fs::create_directory(*world_ / "OUT");
  // Written before Start, so that the settings are there when the reader starts.
  std::ofstream(*world_ / "READER.INI") << "COLOR=BLUE\r\nEXTRACTDIR=C:\\OUT\r\n";
  Start();
  session_->SendKey("Down");
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("ARCHIVES.MRV : ARCHIVE HANDLING")) << session_->Text();
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("VIEW : ARCHIVES.MRV 0001.PAS")) << session_->Text();
  ASSERT_TRUE(session_->WaitFor("program ")) << session_->Text();
  session_->SendKey("Escape");
  ASSERT_TRUE(session_->WaitFor("(by volume order)")) << session_->Text();
  session_->SendKey("x");
  ASSERT_TRUE(session_->WaitFor("1 snippet extracted into C:\\OUT\\")) << session_->Text();
  session_->SendKey("Enter");
  const std::string extracted = testing::SlurpFile(*world_ / "OUT/0001.PAS");
  // The expected bytes come from the command line's own extraction of the same snippet to its
  // output. The check for a non-empty file keeps two empty results from passing as equal.
  const testing::ProgramRun want = testing::RunProgram(
      {MORV_BIN_DIR "/morv", "extract", (*world_ / "world/library/ARCHIVES.MRV").string(), "0001.PAS", "-p"},
      *world_ / "extract-p");
  EXPECT_FALSE(extracted.empty());
  EXPECT_EQ(extracted, want.out);
  // Again: it exists, and N leaves it.
  session_->SendKey("x");
  ASSERT_TRUE(session_->WaitFor("0001.PAS exists in C:\\OUT\\.")) << session_->Text();
  session_->SendKey("n");
  ASSERT_TRUE(session_->WaitFor("exists, left as it was")) << session_->Text();
  session_->SendKey("Enter");
  EndWithEsc(2);
}

TEST_F(BrowseE2e, ASearchHitOpensTheViewerAtItsMatch) {
  Start(120, 35);
  session_->SendKey("f");
  ASSERT_TRUE(session_->WaitFor("Find :")) << session_->Text();
  // Typed in lower case while the snippet has "Inc(Retry", so this also checks that the search
  // ignores case.
  session_->SendText("inc(retry");
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("snippets hold \"inc(retry\"")) << session_->Text();
  const std::string hit = Row(5);
  // Starts at offset 40 to pass over the earlier columns of the hit's row. Up to 30 characters of
  // the text after the colon identify the line that the viewer must show in row 2.
  const std::size_t colon = hit.find(": ", 40);
  ASSERT_NE(colon, std::string::npos) << hit;
  const std::string lineText = hit.substr(colon + 2, 30);
  session_->SendKey("Enter");
  ASSERT_TRUE(session_->WaitFor("VIEW : ")) << session_->Text();
  ASSERT_TRUE(session_->WaitFor(lineText, 2)) << lineText << "\n" << session_->Text();
  EXPECT_NE(Row(2).find("Inc(Retry"), std::string::npos) << session_->Text();
  session_->SendKey("Escape");
  ASSERT_TRUE(session_->WaitFor("snippets hold")) << session_->Text();
  EndWithEsc(2);
}

}  // namespace
}  // namespace morv
