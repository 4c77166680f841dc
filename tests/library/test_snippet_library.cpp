// The library as the reader and morv search see it: the volume list with
// damaged volumes marked, the sort orders, and the search's matching rules,
// results and stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/library_change.h"
#include "archive/mv1_codec.h"
#include "archive/test_volume_builder.h"
#include "library/library_search.h"
#include "library/snippet_library.h"
#include "support/temp_drive.h"

namespace morv {
namespace {

using testing::BuildVolume;
using testing::TempDrive;
using testing::TestEntry;

// Builds small volumes in the LIB directory of a temporary drive, opens that directory as a
// SnippetLibrary and checks what listing, ordering, decoding and searching give back. The text
// matcher and the line finder are tested on plain strings and need no drive. LibraryTest supplies
// the writing and opening of volumes, and SearchTest derives from it with a fixed stock of 42
// entries, whose names, counts and volume indexes its tests rely on. A test writes its volumes
// first and opens the library afterwards, since the checks are made on the list filled at opening.
struct MatchCase {
  const char* text;
  const char* haystack;
  bool caseSensitive;
  // Zero-based byte offset of the first match, or npos when there is none.
  std::size_t at;
};

// An empty search text matches nothing here, unlike std::string::find, which would give 0.
// Ignoring case, "buffer" is found at 9, in the capitals; with case respected that spot is passed
// over and the match is at 26.
TEST(TextMatcher, FindsTheFirstOccurrenceAsTheCaseRuleSays) {
  const MatchCase cases[] = {
      {"buffer", "Read the BUFFER, then the buffer", false, 9},
      {"buffer", "Read the BUFFER, then the buffer", true, 26},
      {"BUFFER", "no such word", false, std::string::npos},
      // Accented letters fold as the program's upper case has them: e-acute
      // (82h) is E-acute (90h).
      {"\x82t\x82", "summer: \x90T\x90", false, 8},
      {"\x82t\x82", "summer: \x90T\x90", true, std::string::npos},
      {"", "anything", false, std::string::npos},
      {"longer than it", "short", false, std::string::npos},
      {"a b", "xxa b", false, 2},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(TextMatcher(c.text, c.caseSensitive).Find(c.haystack), c.at) << c.text << " in " << c.haystack;
}

// The offset may point anywhere inside a line, and the text expected back is still the whole line
// without its line ending.
struct LineCase {
  std::string content;
  std::size_t at;
  std::int64_t number;
  std::string text;
};

TEST(LineAt, CountsLinesAsTheViewerDoes) {
  const LineCase cases[] = {
      {"first\r\nsecond\r\nthird", 15, 3, "third"},
      {"first\nsecond", 8, 2, "second"},
      {"first\rsecond", 8, 2, "second"},
      {"a\r\n\r\nfound here", 6, 3, "found here"},
      {"only line", 3, 1, "only line"},
      // The Ctrl-Z that ends a snippet is no text of its last line.
      {"x\r\nlast\x1A", 4, 2, "last"},
      {"\n\nthird", 3, 3, "third"},
  };
  for (const LineCase& c : cases) {
    const ContentLine line = LineAt(c.content, c.at);
    EXPECT_EQ(line.number, c.number) << c.content;
    EXPECT_EQ(line.text, c.text) << c.content;
  }
}

// A drive with a library directory LIB of volumes built from entries.
class LibraryTest : public ::testing::Test {
 protected:
  // The title is made from the file name so that a test can tell which volume a trailer came from.
  // With trailer false the volume has no trailer at all, and the listing then gives it the title
  // UNTITLED and a fault.
  void Volume(const std::string& name, const std::vector<TestEntry>& entries, bool trailer = true) {
    drive_.write("LIB/" + name, BuildVolume(entries, trailer, "TITLE OF " + name));
  }
  SnippetLibrary Open() {
    SnippetLibrary library;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failure the library is still returned, so callers check its size before they
    // index it.
    EXPECT_EQ(OpenLibrary(drive_.dos("LIB"), library), kMsgOk);
    return library;
  }
  // GoogleTest makes a new fixture object for each test, so volumes written by one test are not
  // there in the next.
  TempDrive drive_;
};

// Equal keys come out last entry first. By author, ADA has 0002 and 0003, which gives 0003, 0002,
// then MAX (0004) and ZED (0001). By date, 0002 and 0004 share 0x1E00 and come as 0004, 0002.
// Volume order itself is not reversed.
TEST_F(LibraryTest, OrdersEntriesByEachSortModeWithEqualKeysInReverseVolumeOrder) {
  Volume("SORT.MRV", {TestEntry("0001.PAS", "one").Described("Menus", "ZED", 0x2000),
                      TestEntry("0002.PAS", "two").Described("Colours", "ADA", 0x1E00),
                      TestEntry("0003.PAS", "three").Described("Menus", "ADA", 0x2100),
                      TestEntry("0004.PAS", "four").Described("Beeps", "MAX", 0x1E00)});
  VolumeInMemory volume;
  ASSERT_EQ(ReadVolumeInMemory(drive_.dos("LIB/SORT.MRV"), volume), kMsgOk);
  struct OrderCase {
    std::uint8_t mode;
    std::vector<std::string> names;
  };
  const OrderCase cases[] = {
      {kSortVolume, {"0001.PAS", "0002.PAS", "0003.PAS", "0004.PAS"}},
      {kSortAuthor, {"0003.PAS", "0002.PAS", "0004.PAS", "0001.PAS"}},
      {kSortTitle, {"0004.PAS", "0002.PAS", "0003.PAS", "0001.PAS"}},
      {kSortDate, {"0004.PAS", "0002.PAS", "0001.PAS", "0003.PAS"}},
  };
  for (const OrderCase& c : cases) {
    EntryList ordered;
    // The same source list serves all four modes, so ordering must leave it whole for the next
    // pass; the result goes into a fresh list.
    OrderEntries(volume.entries, c.mode, ordered);
    std::vector<std::string> names;
    for (const EntryNode* n = ordered.first; n != nullptr; n = n->next) names.push_back(n->header.fileName.str());
    EXPECT_EQ(names, c.names) << "sort mode " << int{c.mode};
    // The list's own count must agree with the nodes just walked.
    EXPECT_EQ(ordered.count, 4u);
  }
  // The modes form a ring: the step after the date order leads back to volume order.
  EXPECT_EQ(NextSortMode(kSortVolume), kSortAuthor);
  EXPECT_EQ(NextSortMode(kSortTitle), kSortDate);
  EXPECT_EQ(NextSortMode(kSortDate), kSortVolume);
}

TEST_F(LibraryTest, ListsEveryVolumeByNameWithDamagedOnesMarkedAndTheRestWhole) {
  Volume("GOOD.MRV", {TestEntry("0001.PAS", "alpha"), TestEntry("0002.PAS", "beta")});
  Volume("NOMARK.MRV", {TestEntry("0001.PAS", "gamma")}, false);
  // A second entry whose header checksum is wrong: the first is still read.
  std::string cut = testing::EntryBytes(TestEntry("0001.PAS", "delta"));
  std::string bad = testing::EntryBytes(TestEntry("0002.PAS", "epsilon"));
  // Flipping bits in one header byte leaves the entry's length as it was, so the end marker and
  // the trailer behind it stay where they belong.
  bad[1] = static_cast<char>(bad[1] ^ 0x55);
  drive_.write("LIB/BADHEAD.MRV", cut + bad + std::string(1, '\0') + testing::TrailerBytes("BAD ONE", 2));
  drive_.write("LIB/JUNK.MRV", "this is no volume at all");
  drive_.write("LIB/NOTES.TXT", "not a volume's name");

  const SnippetLibrary library = Open();
  // Five files were written, but NOTES.TXT is not listed because of its name. JUNK.MRV is listed
  // although its content is no volume.
  ASSERT_EQ(library.volumes.size(), 4u);
  struct VolumeCase {
    const char* name;
    MessageCode fault;
    std::uint32_t entriesRead;
    // Can be more than the entries read: BADHEAD.MRV gives one readable entry, while its trailer
    // counts 2 and 2 is shown. NOMARK.MRV has no trailer and shows the one entry that was read.
    std::uint32_t shown;
    const char* title;
  };
  const VolumeCase cases[] = {
      {"BADHEAD.MRV", kMsgBadFormat, 1, 2, "BAD ONE"},
      {"GOOD.MRV", kMsgOk, 2, 2, "TITLE OF GOOD.MRV"},
      {"JUNK.MRV", kMsgNotAVolume, 0, 0, "UNTITLED"},
      {"NOMARK.MRV", kMsgNotAVolume, 1, 1, "UNTITLED"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const LibraryVolume& v = library.volumes[i];
    EXPECT_EQ(v.fileName.view(), cases[i].name);
    EXPECT_EQ(v.fault, cases[i].fault) << cases[i].name;
    EXPECT_EQ(v.entriesRead, cases[i].entriesRead) << cases[i].name;
    EXPECT_EQ(v.ShownCount(), cases[i].shown) << cases[i].name;
    EXPECT_EQ(v.trailer.volumeTitle.view(), cases[i].title) << cases[i].name;
  }
  SnippetLibrary missing;
  EXPECT_EQ(OpenLibrary(drive_.dos("NOWHERE"), missing), dos::kPathNotFound);
  EXPECT_TRUE(missing.volumes.empty());
}

TEST_F(LibraryTest, ReadsWhileAWriterHoldsTheLockAndChangesNoByte) {
  Volume("A.MRV", {TestEntry("0001.PAS", "some text"), TestEntry("0002.PAS", "more text")});
  const std::string before = drive_.read("LIB/A.MRV");
  LibraryChange writer;
  // The writer lives to the end of the test, so the opening, the search and the directory listing
  // below all happen while it is at work.
  ASSERT_EQ(writer.Begin(drive_.dos("LIB"), 0), kMsgOk);
  const SnippetLibrary library = Open();
  ASSERT_EQ(library.volumes.size(), 1u);
  EXPECT_EQ(library.volumes[0].fault, kMsgOk);
  LibrarySearch found;
  SearchLibrary(library, {"text", false, kSearchAllFields}, found);
  EXPECT_EQ(found.hits.size(), 2u);
  EXPECT_EQ(drive_.read("LIB/A.MRV"), before);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(drive_.host("LIB"))) names.push_back(e.path().filename());
  // Neither the waiting writer nor the reader may leave another file in the directory, such as a
  // lock file.
  EXPECT_EQ(names, std::vector<std::string>{"A.MRV"});
}

TEST_F(LibraryTest, DecodesAnEntryInMemoryAsStoredOrCompressed) {
  const std::string text = testing::WordText(20000, 7);
  Volume("A.MRV", {TestEntry("0001.PAS", text), TestEntry("0002.PAS", "stored as it is", kMethodStored)});
  VolumeInMemory volume;
  ASSERT_EQ(ReadVolumeInMemory(drive_.dos("LIB/A.MRV"), volume), kMsgOk);
  Mv1Decompressor decoder;
  std::string content;
  EXPECT_EQ(DecodeContent(volume, *volume.entries.first, decoder, content), kMsgOk);
  EXPECT_TRUE(testing::SameBytes(content, text));
  // Decoder and string are used again on purpose: the second call must replace the 20000
  // characters of the first, not add to them.
  EXPECT_EQ(DecodeContent(volume, *volume.entries.first->next, decoder, content), kMsgOk);
  EXPECT_EQ(content, "stored as it is");
}

class SearchTest : public LibraryTest {
 protected:
  // CRT.MRV sorts before MISC.MRV and so has volume index 0. Its 2 entries and the 40 of MISC.MRV
  // make the 42 that the tests below expect.
  void SetUp() override {
    TestEntry crt("0001.PAS", "program Beeper;\r\nbegin\r\n  Sound(440); { a BEEP }\r\nend.\r\n\x1A");
    crt.Described("Speaker tones", "KERRY PUGH", 0x1E00);
    crt.keywords = "SOUND,SPEAKER";
    TestEntry menus("0002.PAS", "procedure Menu;\r\nbegin\r\nend;\r\n");
    menus.Described("Pull-down menus", "GAYLE DAVIS", 0x1E00);
    menus.keywords = "MENU,WINDOW";
    Volume("CRT.MRV", {crt, menus});
    std::vector<TestEntry> many;
    for (int i = 1; i <= 40; ++i) {
      // The names run from 0011.PAS to 0050.PAS, apart from those in CRT.MRV, so a name alone
      // identifies a hit. Every seventh text gets the needle line: i = 7, 14, 21, 28 and 35, that
      // is 0017, 0024, 0031, 0038 and 0045.
      TestEntry e("00" + std::to_string(10 + i) + ".PAS", testing::WordText(3000, static_cast<unsigned>(i)) +
                                                              (i % 7 == 0 ? "\r\nthe needle line\r\n" : ""));
      e.Described("Filler " + std::to_string(i), "PAT QUINN", 0x1E00);
      many.push_back(e);
    }
    Volume("MISC.MRV", many);
  }
  LibrarySearch Search(const std::string& text, std::uint8_t fields = kSearchAllFields, bool caseSensitive = false,
                       unsigned workers = 4) {
    LibrarySearch found;
    // The library is opened anew for each search, so a test can add a volume beforehand. It is a
    // temporary that is gone after this statement; the hits returned must stand without it.
    SearchLibrary(Open(), {text, caseSensitive, fields}, found, {}, workers);
    return found;
  }
  static std::vector<std::string> Names(const LibrarySearch& found) {
    std::vector<std::string> names;
    for (const SearchHit& h : found.hits) names.push_back(h.entry.header.fileName.str());
    return names;
  }
};

TEST_F(SearchTest, FindsTheTextInTheFieldsAsked) {
  struct FieldCase {
    const char* text;
    std::uint8_t fields;
    bool caseSensitive;
    std::vector<std::string> names;
  };
  const FieldCase cases[] = {
      {"speaker", kSearchAllFields, false, {"0001.PAS"}},  // title and keywords
      {"speaker", kSearchContent, false, {}},
      {"davis", kSearchAuthor, false, {"0002.PAS"}},
      {"davis", kSearchTitle | kSearchKeywords | kSearchContent, false, {}},
      {"window", kSearchKeywords, false, {"0002.PAS"}},
      {"beep", kSearchContent, false, {"0001.PAS"}},
      {"beep", kSearchContent, true, {}},
      {"BEEP", kSearchContent, true, {"0001.PAS"}},
      {"menu", kSearchAllFields, false, {"0002.PAS"}},
      {"needle", kSearchAllFields, false, {"0017.PAS", "0024.PAS", "0031.PAS", "0038.PAS", "0045.PAS"}},
  };
  // Names are compared in the order of the hits, so this also checks that hits follow volume and
  // entry order although four workers search.
  for (const FieldCase& c : cases)
    EXPECT_EQ(Names(Search(c.text, c.fields, c.caseSensitive)), c.names) << c.text << " in fields " << int{c.fields};
}

TEST_F(SearchTest, AHitTellsItsFieldsAndTheFirstMatchingLine) {
  const LibrarySearch found = Search("sound");
  ASSERT_EQ(found.hits.size(), 1u);
  const SearchHit& hit = found.hits[0];
  // The field bits of one hit are joined: SOUND is in the keywords and "Sound(440)" in the
  // content, while title and author do not match.
  EXPECT_EQ(hit.fields, kSearchKeywords | kSearchContent);
  EXPECT_EQ(hit.line.number, 3);
  EXPECT_EQ(hit.line.text, "  Sound(440); { a BEEP }");
  EXPECT_EQ(hit.volume, 0u);
  EXPECT_EQ(found.entries, 42u);
  EXPECT_EQ(found.searched, 42u);
  EXPECT_FALSE(found.stopped);
}

TEST_F(SearchTest, GivesTheSameHitsOnAnyNumberOfWorkers) {
  // The run with 0 workers is the yardstick for the others.
  const LibrarySearch alone = Search("word3", kSearchContent, false, 0);
  for (const unsigned workers : {1u, 3u, 16u}) {
    const LibrarySearch many = Search("word3", kSearchContent, false, workers);
    // Must be fatal: equal name lists mean equally many hits, which makes the indexing of both
    // lists below valid.
    ASSERT_EQ(Names(many), Names(alone)) << workers << " workers";
    for (std::size_t i = 0; i < many.hits.size(); ++i) {
      EXPECT_EQ(many.hits[i].line.number, alone.hits[i].line.number);
      EXPECT_EQ(many.hits[i].volume, alone.hits[i].volume);
    }
  }
  // Guards against a comparison of empty or very short lists, which would prove little.
  EXPECT_GT(alone.hits.size(), 20u);
}

TEST_F(SearchTest, StopsWhenTheProgressHookSaysSo) {
  for (const unsigned workers : {0u, 4u}) {
    LibrarySearch found;
    int calls = 0;
    SearchLibrary(Open(), {"needle", false, kSearchAllFields}, found,
                  [&](std::uint32_t done, std::uint32_t total) {
                    ++calls;
                    EXPECT_EQ(total, 42u);
                    EXPECT_LE(done, total);
                    // Returning false asks for the stop. The hook must not be called again after
                    // that, and at most one entry may count as searched, even with four workers.
                    return false;
                  },
                  workers);
    EXPECT_TRUE(found.stopped) << workers << " workers";
    EXPECT_LE(found.searched, 1u) << workers << " workers";
    EXPECT_EQ(calls, 1) << workers << " workers";
  }
}

TEST_F(SearchTest, ADamagedEntryIsAFaultAndOnlyItsFieldsAreSearched) {
  // The content of the first entry of A.MRV is changed behind its CRC-16.
  TestEntry e("0001.PAS", "a needle in the hay", kMethodStored);
  e.Described("Needle title", "", 0x1E00);
  std::string bytes = BuildVolume({e, TestEntry("0002.PAS", "another needle", kMethodStored)});
  // The entry is stored uncompressed, so its text can be found in the volume's bytes. The
  // replacement has the same length, which keeps the following entry in its place.
  bytes.replace(bytes.find("hay"), 3, "HAY");
  drive_.write("LIB/A.MRV", bytes);
  const LibrarySearch found = Search("needle");
  ASSERT_FALSE(found.faults.empty());
  // A.MRV sorts before CRT.MRV and MISC.MRV, so its fault and its two hits come first.
  EXPECT_EQ(found.faults[0].volume, 0u);
  EXPECT_EQ(found.faults[0].entry.view(), "0001.PAS");
  EXPECT_EQ(found.faults[0].code, kMsgBadCrc);
  ASSERT_GE(found.hits.size(), 2u);
  EXPECT_EQ(found.hits[0].entry.header.fileName.view(), "0001.PAS");
  // The changed content still holds "needle", yet the hit names the title alone: content that
  // fails its CRC is not searched. The undamaged second entry is found by its content as usual.
  EXPECT_EQ(found.hits[0].fields, kSearchTitle);
  EXPECT_EQ(found.hits[1].fields, kSearchContent);
}

}  // namespace
}  // namespace morv
