// morv search as a user meets it: on the full-size world its hits are
// those that extraction and grep find in the same library; on a small
// damaged library its error lines and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "../archive/test_volume_builder.h"
#include "support/library_runs.h"
#include "support/program_run.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

// Google Test builds this fixture anew for each test, so the volumes and files one test puts on
// drive_ are not seen by another.
class MorvSearch : public ::testing::Test {
 protected:
  // The program runs in the drive's root, so an argument such as "lib" means drive_'s lib
  // directory and the messages show that same relative path.
  testing::ProgramResult Run(const std::vector<std::string>& args) {
    return testing::RunIn(drive_.host(), MORV_TOOL, args);
  }
  testing::TempDrive drive_;
};

TEST_F(MorvSearch, FindsInTheContentsWhatGrepFindsInTheExtractedFiles) {
  // MakeWorld answers with the text of its fault. An empty string means the world was made.
  ASSERT_EQ(testing::MakeWorld(MORV_TOOL, drive_.host("world"), MORV_SOURCE_DIR), "");
  const fs::path library = drive_.host("world/library");
  // Every volume extracted into a directory of its own name.
  drive_.mkdir("plain");
  for (const auto& e : fs::directory_iterator(library)) {
    // CRT.MRV becomes the directory CRT. The hits below are turned into the same "CRT/0001.PAS"
    // form, so the two sets can be compared directly.
    const std::string stem = e.path().stem().string();
    ASSERT_EQ(Run({"extract", e.path().string(), "-d", drive_.host("plain/" + stem).string(), "-q"}).code, 0);
  }
  for (const char* word : {"buffer", "Inc(Retry", "PROCEDURE ClearBlock"}) {
    // -F takes the word literally, which "Inc(Retry" needs with its open parenthesis, and -i
    // ignores case as the search does. LC_ALL=C makes grep work on bytes, whatever the locale. The
    // cd makes every name start with "./", which the loop below cuts off.
    const testing::ProgramResult grep = testing::RunShell(
        "(cd " + testing::ShellQuote(drive_.host("plain").string()) + " && LC_ALL=C grep -ril -F " +
            testing::ShellQuote(word) + " .)",
        drive_.host());
    // grep exits with 0 only if something matched, so a word found nowhere stops the test here and
    // two empty sets never count as agreement.
    ASSERT_EQ(grep.code, 0) << grep.err;
    std::set<std::string> want;
    // grep ends each name with a newline, and the loop relies on that to find an end in every
    // turn.
    for (std::size_t at = 0; at < grep.out.size();) {
      const std::size_t end = grep.out.find('\n', at);
      want.insert(grep.out.substr(at + 2, end - at - 2));  // "./CRT/0001.PAS" -> "CRT/0001.PAS"
      at = end + 1;
    }
    const testing::ProgramResult r = Run({"search", library.string(), word, "--content", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["command"], "search");
    EXPECT_TRUE(doc["errors"].empty());
    std::set<std::string> got;
    for (const auto& hit : doc["hits"]) {
      const std::string volume = fs::path(hit["volume"].get<std::string>()).stem().string();
      got.insert(volume + "/" + hit["entry"]["fileName"].get<std::string>());
      EXPECT_EQ(hit["matched"], nlohmann::json::array({"content"}));
      EXPECT_GE(hit["lineNumber"].get<int>(), 1);
    }
    EXPECT_EQ(got, want) << word;
    EXPECT_FALSE(got.empty()) << word;
    EXPECT_EQ(doc["summary"]["entries"], 5000);
    EXPECT_EQ(doc["summary"]["entriesSearched"], 5000);
    // got is a set, so an entry reported twice would make the hit count larger than its size and
    // fail here.
    EXPECT_EQ(doc["summary"]["hits"], got.size());
  }
  // The first matching line is the one a viewer shows at that number.
  const testing::ProgramResult r = Run({"search", library.string(), "PROCEDURE ClearBlock", "--json"});
  const nlohmann::json found = nlohmann::json::parse(r.out);
  for (const auto& hit : found["hits"]) {
    // Without --content a hit can come from another field alone. It then has no line number, and
    // there is nothing to look up.
    if (hit["lineNumber"].is_null()) continue;
    const std::string file = drive_.read("plain/" + fs::path(hit["volume"].get<std::string>()).stem().string() +
                                         "/" + hit["entry"]["fileName"].get<std::string>());
    std::size_t at = 0;
    for (int n = 1; n < hit["lineNumber"].get<int>(); ++n) at = file.find("\r\n", at) + 2;
    // On a last line without "\r\n" find gives npos, and substr then takes everything up to the
    // end of the file.
    EXPECT_EQ(file.substr(at, file.find("\r\n", at) - at), hit["line"].get<std::string>());
  }
}

TEST_F(MorvSearch, NamesEachDamagedVolumeAndEntryAndSearchesTheRest) {
  using testing::TestEntry;
  // Stored entries keep their text as it is, so the test can find and change a word inside the
  // finished volume.
  TestEntry good("0001.PAS", "uses Crt;\r\nbegin ClrScr end.\r\n", kMethodStored);
  good.Described("Clear the screen", "LEE ANDERS", 0x1E00);
  TestEntry hurt("0002.PAS", "ClrScr once more\r\n", kMethodStored);
  hurt.Described("Another clear", "LEE ANDERS", 0x1E00);
  std::string crt = testing::BuildVolume({good, hurt});
  // Four bytes replace four, so all sizes and offsets still hold and only the recorded checksum no
  // longer fits 0002.PAS.
  crt.replace(crt.find("once"), 4, "ONCE");
  drive_.write("lib/CRT.MRV", crt);
  drive_.write("lib/JUNK.MRV", "no volume");
  const testing::ProgramResult r = Run({"search", "lib", "clrscr"});
  EXPECT_EQ(r.code, 1);
  // 0002.PAS holds the word too but gives no hit, since its contents fail the checksum. It still
  // counts among the 2 entries searched, and JUNK.MRV among the 2 volumes.
  EXPECT_EQ(r.out, "lib/CRT.MRV 0001.PAS \"Clear the screen\" 2: begin ClrScr end.\n"
                   "1 hit in 1 volume; 2 of 2 entries searched in 2 volumes\n");
  EXPECT_EQ(r.err, "morv: lib/CRT.MRV: 0002.PAS: Bad CRC, file is probably corrupted; morv test names each fault\n"
                   "morv: lib/JUNK.MRV: Not a MORV volume (no entry header in its first 2048 bytes)\n");

  // Both titles contain "clear" in some case, so the entry with damaged contents is a hit here.
  const nlohmann::json doc = nlohmann::json::parse(Run({"search", "lib", "clear", "--title", "--json"}).out);
  ASSERT_EQ(doc["hits"].size(), 2u);
  EXPECT_EQ(doc["hits"][1]["matched"], nlohmann::json::array({"title"}));
  EXPECT_TRUE(doc["hits"][1]["lineNumber"].is_null());
  EXPECT_EQ(doc["fields"], nlohmann::json::array({"title"}));
  // Only the contents show a damaged entry; the damaged volume shows in
  // any search.
  ASSERT_EQ(doc["errors"].size(), 1u);
  EXPECT_EQ(doc["errors"][0]["file"], "lib/JUNK.MRV");
  EXPECT_EQ(doc["errors"][0]["code"], 9965);

  struct RefusalCase {
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  drive_.write("file", "x");
  // Code 2 stands for a wrong command line, 1 for a path that cannot serve as a library. Each row
  // needs at least two arguments, because the failure message prints the second.
  const RefusalCase refusals[] = {
      {{"search", "lib", ""}, 2, "morv: search: the text to look for is empty\n"},
      {{"search", "nowhere", "x"}, 1, "morv: nowhere: No such directory; the library is a directory of volumes\n"},
      {{"search", "file", "x"}, 1, "morv: file: not a directory; the library is a directory of volumes\n"},
      // The reader says it in the same words, before it takes the terminal.
      {{"browse", "nowhere"}, 1, "morv: nowhere: No such directory; the library is a directory of volumes\n"},
      {{"browse", "file"}, 1, "morv: file: not a directory; the library is a directory of volumes\n"},
  };
  for (const RefusalCase& c : refusals) {
    const testing::ProgramResult rr = Run(c.args);
    EXPECT_EQ(rr.code, c.code) << c.args[1];
    EXPECT_EQ(rr.err, c.err);
  }
}

}  // namespace
}  // namespace morv
