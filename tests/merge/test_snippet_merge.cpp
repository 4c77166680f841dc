// The snippet merge on small libraries in a temporary drive.
#include "merge/snippet_merge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/test_volume_builder.h"
#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "platform/directory_lock.h"
#include "platform/fault_injection.h"
#include "archive/message_table.h"
#include "support/temp_drive.h"
#include "support/unprivileged.h"
#include "support/volume_image.h"

namespace morv {
namespace {

using testing::BuildVolume;
using testing::TempDrive;
using testing::TestEntry;
using testing::TrailerBytes;

// One entry of a data file (or a library volume), with the fields the merge copies.
struct Snip {
  Snip(std::string n, std::string c, std::string v, std::string t = "A TITLE")
      : name(std::move(n)), content(std::move(c)), volume(std::move(v)), title(std::move(t)) {}
  std::string name;
  std::string content;
  std::string volume;
  std::string title;
  std::string author = "AN AUTHOR";
  std::string keywords = "KEY,WORDS";
  std::uint16_t date = 0x1E5C;
  std::uint16_t time = 0x6000;
  std::uint16_t attributes = 0x20;
  std::optional<std::uint32_t> crc32;  // the content's own when not given
};

std::string SnipBytes(const Snip& s) {
  TestEntry e(s.name, s.content);
  e.title = s.title;
  e.author = s.author;
  e.fileDate = s.date;
  e.fileTime = s.time;
  std::string data;
  EntryHeader h = testing::HeaderFor(e, data);
  h.volumeName = s.volume;
  h.keywords = s.keywords;
  h.attributes = s.attributes;
  if (s.crc32) h.crc32 = *s.crc32;
  SealHeader(h);
  std::uint8_t disk[kMaxHeaderBytes];
  const std::size_t n = EncodeHeader(h, disk);
  return std::string(reinterpret_cast<const char*>(disk), n) + data;
}

// Entries, the end marker and (unless count is empty) a trailer.
std::string VolumeBytes(const std::vector<Snip>& entries, std::optional<std::uint16_t> count,
                        std::string_view title = "A VOLUME", std::string_view banner = kArchiveBanner) {
  std::string v;
  for (const auto& s : entries) v += SnipBytes(s);
  v.push_back('\0');
  if (count) v += TrailerBytes(title, *count, banner);
  return v;
}

std::vector<Snip> Numbered(int count, std::string_view volume) {
  std::vector<Snip> v;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.PAS", i);
    v.push_back({name, "library snippet " + std::to_string(i) + "\r\n", std::string(volume)});
  }
  return v;
}

using ReadBack = testing::VolumeImage;
ReadBack Read(std::string_view path) { return testing::ReadVolumeImage(path); }

class SnippetMergeTest : public ::testing::Test {
 protected:
  void SetUp() override { drive_.mkdir("LIB"); }

  void WriteData(const std::vector<Snip>& entries) { drive_.write("MORV9505.DDD", VolumeBytes(entries, entries.size())); }

  // The whole merge as the update run does it; the reports it gave.
  MessageCode Run(const MergeCallbacks& extra = {}) {
    merge_ = std::make_unique<SnippetMerge>();
    merge_->libraryDirectory = drive_.dos("LIB");
    reports_.clear();
    removals_.clear();
    LoadDataList(*merge_, drive_.dos("MORV9505.DDD"));
    if (merge_->error != kMsgOk) return merge_->error;
    MergeCallbacks callbacks = extra;
    callbacks.entryDone = [&](const MergeEntryReport& r) {
      reports_.push_back({r.outcome, r.storedName.str(), r.target.str(), r.volumeCreated});
    };
    callbacks.obsoleteRemoved = [&](const ObsoleteRemovalReport& r) { removals_.push_back(r); };
    return RunMerge(*merge_, callbacks);
  }

  // Every file of the library directory, by name.
  std::vector<std::string> LibraryFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(drive_.host("LIB"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Seen {
    MergeOutcome outcome;
    std::string stored, target;
    bool created;
  };
  TempDrive drive_;
  std::unique_ptr<SnippetMerge> merge_;
  std::vector<Seen> reports_;
  std::vector<ObsoleteRemovalReport> removals_;
};

TEST_F(SnippetMergeTest, ANewVolumeGetsItsLibraryTitleAndEntry0001WithTheCopiedFields) {
  Snip s{"R0001.PAS", "program One;\r\n", "GRAPHICS.MRV", "DRAW A BOX"};
  s.author = "PAT QUINN";
  s.keywords = "BOX,FRAME";
  s.date = 0x1A21;
  s.time = 0x7123;
  s.attributes = 0x21;
  WriteData({s});
  ASSERT_EQ(Run(), kMsgOk);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].outcome, MergeOutcome::kAdded);
  EXPECT_TRUE(reports_[0].created);
  EXPECT_EQ(reports_[0].stored, "0001.PAS");
  EXPECT_EQ(merge_->summary.volumesCreated, 1);

  const ReadBack r = Read(drive_.dos("LIB/GRAPHICS.MRV"));
  ASSERT_EQ(r.code, kMsgOk);
  ASSERT_EQ(r.headers.size(), 1u);
  const EntryHeader& h = r.headers[0];
  EXPECT_EQ(h.fileName, "0001.PAS");
  EXPECT_EQ(h.title, "DRAW A BOX");
  EXPECT_EQ(h.author, "PAT QUINN");
  EXPECT_EQ(h.keywords, "BOX,FRAME");
  EXPECT_EQ(h.volumeName, "GRAPHICS.MRV");
  EXPECT_EQ(h.fileDate, 0x1A21);
  EXPECT_EQ(h.fileTime, 0x7123);
  EXPECT_EQ(h.attributes, 0x21);
  EXPECT_EQ(h.crc32, UpdateCrc32(kCrc32Start, s.content.data(), s.content.size()));
  // Without a final 0x1A the snippet gets one: one byte more than in the data file.
  EXPECT_EQ(r.contents[0], s.content + "\x1A");
  EXPECT_EQ(h.originalSize, static_cast<std::int32_t>(s.content.size() + 1));
  EXPECT_TRUE(r.hasMark);
  EXPECT_EQ(r.trailer.entryCount, 1);
  EXPECT_EQ(r.trailer.volumeTitle.view(), VolumeTableTitle("GRAPHICS.MRV").view());
  EXPECT_FALSE(r.trailer.volumeTitle.empty());
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"GRAPHICS.MRV"});  // no scratch or backup file left
  EXPECT_FALSE(VolumeIsOpen());
}

TEST_F(SnippetMergeTest, AVolumeNotInTheTableIsUnknownTitle) {
  WriteData({{"R0001.PAS", "x", "ODDBALL.MRV"}});
  ASSERT_EQ(Run(), kMsgOk);
  EXPECT_EQ(Read(drive_.dos("LIB/ODDBALL.MRV")).trailer.volumeTitle, "UNKNOWN TITLE");
  EXPECT_EQ(VolumeTitle("C:\\LIB\\ODDBALL.MRV"), "UNKNOWN TITLE");
  EXPECT_EQ(VolumeTitle("C:\\LIB\\GRAPHICS.MRV").view(), VolumeTableTitle("GRAPHICS.MRV").view());
}

TEST_F(SnippetMergeTest, TheThirtyEighthEntryAfterCount37InNameOrder) {
  drive_.write("LIB/DOS.MRV", VolumeBytes(Numbered(37, "DOS.MRV"), 37, "DOS TITLE"));
  WriteData({{"R0001.PAS", "new dos snippet\x1A", "DOS.MRV"}});
  ASSERT_EQ(Run(), kMsgOk);
  const ReadBack r = Read(drive_.dos("LIB/DOS.MRV"));
  ASSERT_EQ(r.headers.size(), 38u);
  EXPECT_EQ(r.headers.back().fileName, "0038.PAS");
  EXPECT_EQ(r.headers[36].fileName, "0037.PAS");
  // Ending with 0x1A already, the content is stored unchanged.
  EXPECT_EQ(r.contents.back(), "new dos snippet\x1A");
  EXPECT_EQ(r.trailer.entryCount, 38);
  EXPECT_EQ(r.trailer.volumeTitle, "DOS TITLE");
  EXPECT_EQ(r.contents[0], "library snippet 1\r\n");
}

TEST_F(SnippetMergeTest, ANewSnippetNeverTakesTheNameOfAnEntryStillInItsVolume) {
  // A trailer without the maker's mark reads as "UNTITLED", count 0, though
  // 0001.PAS and 0002.PAS are there; a count of 2 after an earlier removal
  // points at 0003.PAS, which is still there too.
  struct Case {
    std::vector<Snip> entries;
    std::optional<std::uint16_t> count;
    std::string banner;
    std::string stored, title;
    std::uint16_t countAfter;
  };
  std::vector<Snip> gap = Numbered(4, "MISC.MRV");
  gap.erase(gap.begin() + 1);  // 0001, 0003, 0004 with count 2 after a removal
  const std::vector<Case> cases = {
      {Numbered(2, "MISC.MRV"), 2, "SOMEONE ELSE'S BANNER", "0003.PAS", "UNTITLED", 1},
      {Numbered(2, "MISC.MRV"), std::nullopt, "", "0003.PAS", "UNTITLED", 1},
      {gap, 2, std::string(kArchiveBanner), "0005.PAS", "A VOLUME", 3},
  };
  for (const Case& c : cases) {
    drive_.write("LIB/MISC.MRV", VolumeBytes(c.entries, c.count, "A VOLUME", c.banner));
    WriteData({{"R0001.PAS", "fresh", "MISC.MRV"}});
    ASSERT_EQ(Run(), kMsgOk);
    const ReadBack r = Read(drive_.dos("LIB/MISC.MRV"));
    ASSERT_EQ(r.headers.size(), c.entries.size() + 1) << c.stored;
    EXPECT_EQ(r.headers.back().fileName, c.stored);
    EXPECT_EQ(r.contents.back(), "fresh\x1A");
    for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(r.contents[i], c.entries[i].content);
    EXPECT_EQ(r.trailer.volumeTitle, c.title);
    EXPECT_EQ(r.trailer.entryCount, c.countAfter);
  }
}

TEST_F(SnippetMergeTest, EndOfTextRules) {
  struct Case {
    std::string content, stored;
  };
  const std::vector<Case> cases = {
      {"abc\x1A", "abc\x1A"},  // ends with 0x1A: unchanged
      {"abc", "abc\x1A"},       // 0x1A added
      {"ab\x1A" "cd", "ab\x1A"},  // cut after an earlier 0x1A
      {"", "\x1A"},
      {"\x1A" "abc", "\x1A"},
  };
  for (const Case& c : cases) {
    SnippetBuffer b;
    b.Append(reinterpret_cast<const std::uint8_t*>(c.content.data()), static_cast<std::uint32_t>(c.content.size()));
    b.Terminate();
    const auto text = b.Text();
    EXPECT_EQ(std::string(text.begin(), text.end()), c.stored) << c.content;
  }
  std::vector<Snip> data;
  for (std::size_t i = 0; i < cases.size(); ++i)
    data.push_back({"R000" + std::to_string(i + 1) + ".PAS", cases[i].content, "TEXT" + std::to_string(i) + ".MRV"});
  WriteData(data);
  ASSERT_EQ(Run(), kMsgOk);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ReadBack r = Read(drive_.dos("LIB/TEXT" + std::to_string(i) + ".MRV"));
    ASSERT_EQ(r.contents.size(), 1u);
    EXPECT_EQ(r.contents[0], cases[i].stored) << i;
  }
}

TEST_F(SnippetMergeTest, ASnippetLongerThanAnySixteenBitBufferIsStoredWhole) {
  std::string big;
  for (int i = 0; big.size() < 150000; ++i) big += "line " + std::to_string(i * 7919 % 100003) + " of a long unit\r\n";
  WriteData({{"R0001.PAS", big, "STRINGS.MRV"}});
  ASSERT_EQ(Run(), kMsgOk);
  const ReadBack r = Read(drive_.dos("LIB/STRINGS.MRV"));
  ASSERT_EQ(r.contents.size(), 1u);
  EXPECT_TRUE(testing::SameBytes(r.contents[0], big + "\x1A"));
}

TEST_F(SnippetMergeTest, TargetsThatAreNotVolumesAreLeftUntouched) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"EMPTY.MRV", ""}, {"FIVE.MRV", "HELLO"}, {"SHORT.MRV", std::string("\0\0-m", 4)}, {"TEXT.MRV", "just some text"}};
  std::vector<Snip> data;
  for (const auto& [name, bytes] : files) {
    drive_.write("LIB/" + name, bytes);
    data.push_back({"R" + std::to_string(1000 + data.size()) + ".PAS", "for " + name, name});
  }
  WriteData(data);
  ASSERT_EQ(Run(), kMsgOk);
  ASSERT_EQ(reports_.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(reports_[i].outcome, MergeOutcome::kNotAVolume) << files[i].first;
    EXPECT_EQ(drive_.read("LIB/" + files[i].first), files[i].second);
  }
  EXPECT_EQ(merge_->summary.notAVolume, files.size());
}

TEST_F(SnippetMergeTest, ADuplicateInsideOneReleaseAndASecondRunAddNothing) {
  drive_.write("LIB/MATH.MRV", VolumeBytes(Numbered(3, "MATH.MRV"), 3, "MATH"));
  WriteData({{"R0001.PAS", "same text", "MATH.MRV"},
             {"R0002.PAS", "library snippet 2\r\n", "MATH.MRV"},  // already in the library
             {"R0003.PAS", "same text", "MATH.MRV", "ANOTHER TITLE"},
             {"R0004.PAS", "same text", "SOUND.MRV"}});  // the same snippet in another volume
  ASSERT_EQ(Run(), kMsgOk);
  ASSERT_EQ(reports_.size(), 4u);
  EXPECT_EQ(reports_[0].outcome, MergeOutcome::kAdded);
  EXPECT_EQ(reports_[1].outcome, MergeOutcome::kPresent);
  EXPECT_EQ(reports_[2].outcome, MergeOutcome::kPresent);
  EXPECT_EQ(reports_[3].outcome, MergeOutcome::kAdded);
  EXPECT_EQ(Read(drive_.dos("LIB/MATH.MRV")).headers.size(), 4u);

  const std::string math = drive_.read("LIB/MATH.MRV"), sound = drive_.read("LIB/SOUND.MRV");
  ASSERT_EQ(Run(), kMsgOk);
  EXPECT_EQ(merge_->summary.added, 0);
  EXPECT_EQ(merge_->summary.present, 4);
  EXPECT_EQ(drive_.read("LIB/MATH.MRV"), math);
  EXPECT_EQ(drive_.read("LIB/SOUND.MRV"), sound);
}

TEST_F(SnippetMergeTest, NoUserFileOfASnippetsNameIsTouched) {
  drive_.write("0001.PAS", "the user's own file");
  drive_.write("LIB/0001.PAS", "another file of the user");
  WriteData({{"R0001.PAS", "the snippet", "ANSI.MRV"}});
  ASSERT_EQ(Run(), kMsgOk);
  EXPECT_EQ(drive_.read("0001.PAS"), "the user's own file");
  EXPECT_EQ(drive_.read("LIB/0001.PAS"), "another file of the user");
  EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"0001.PAS", "ANSI.MRV"}));
  const ReadBack r = Read(drive_.dos("LIB/ANSI.MRV"));
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].fileName, "0001.PAS");
  EXPECT_EQ(r.contents[0], "the snippet\x1A");
}

// The release in no particular order: snippets for three volumes
// interleaved, one volume created, a duplicate crc32, a name still taken.
std::vector<Snip> InterleavedRelease() {
  std::vector<Snip> r;
  const char* volumes[] = {"DOS.MRV", "ANSI.MRV", "MISC.MRV", "DOS.MRV", "MISC.MRV", "ANSI.MRV", "DOS.MRV"};
  int i = 0;
  for (const char* v : volumes) {
    ++i;
    char name[16];
    std::snprintf(name, sizeof name, "R%04d.PAS", i);
    r.push_back({name, std::string(200 + 37 * i, static_cast<char>('a' + i)) + "\r\n", v, "SNIPPET " + std::to_string(i)});
  }
  r.push_back({"R0008.PAS", r[1].content, "ANSI.MRV"});  // the same snippet again
  return r;
}

TEST_F(SnippetMergeTest, EachVolumeIsRebuiltOnceAndEndsAsAfterOneAddPerSnippet) {
  std::vector<Snip> misc = Numbered(4, "MISC.MRV");
  misc.erase(misc.begin() + 1);  // 0001, 0003, 0004 with count 2: the next name is taken
  const std::string dos = VolumeBytes(Numbered(37, "DOS.MRV"), 37, "DOS TITLE");
  const std::string miscBytes = VolumeBytes(misc, 2);
  WriteData(InterleavedRelease());

  // Once with a commit after every snippet (one rebuild per snippet), once
  // with the run's own commits; the rebuilds counted by their renames into
  // place.
  std::map<std::string, std::string> oneByOne;
  for (const bool each : {true, false}) {
    drive_.write("LIB/DOS.MRV", dos);
    drive_.write("LIB/MISC.MRV", miscBytes);
    std::filesystem::remove(drive_.host("LIB/ANSI.MRV"));
    dos::SetFaultPlan({});
    merge_ = std::make_unique<SnippetMerge>();
    merge_->libraryDirectory = drive_.dos("LIB");
    if (each) merge_->pendingTextLimit = 0;
    LoadDataList(*merge_, drive_.dos("MORV9505.DDD"));
    std::vector<std::string> seen;
    MergeCallbacks callbacks;
    callbacks.entryDone = [&](const MergeEntryReport& r) {
      seen.push_back(std::to_string(r.number) + (r.outcome == MergeOutcome::kAdded ? " " + r.storedName.str() : " -"));
    };
    ASSERT_EQ(RunMerge(*merge_, callbacks), kMsgOk);
    int swaps = 0;
    for (const std::string& point : dos::FaultPointLog())
      if (point.starts_with("rename") && point.find(".)2(") != std::string::npos) ++swaps;
    dos::ClearFaultPlan();
    EXPECT_EQ(swaps, each ? 7 : 3);
    // Reported in data-file order, each under the name it carries.
    EXPECT_EQ(seen, (std::vector<std::string>{"1 0038.PAS", "2 0001.PAS", "3 0005.PAS", "4 0039.PAS",
                                              "5 0006.PAS", "6 0002.PAS", "7 0040.PAS", "8 -"}));
    EXPECT_EQ(merge_->summary.added, 7);
    EXPECT_EQ(merge_->summary.present, 1);
    EXPECT_EQ(merge_->summary.volumesCreated, 1);
    std::map<std::string, std::string> library;
    for (const char* v : {"DOS.MRV", "ANSI.MRV", "MISC.MRV"}) library[v] = drive_.read(std::string("LIB/") + v);
    if (each) oneByOne = library;
    else EXPECT_EQ(library, oneByOne);  // byte for byte
  }
  const ReadBack d = Read(drive_.dos("LIB/DOS.MRV"));
  EXPECT_EQ(d.trailer.entryCount, 40);
  ASSERT_EQ(d.headers.size(), 40u);
  EXPECT_EQ(d.headers[39].title, "SNIPPET 7");
  EXPECT_EQ(Read(drive_.dos("LIB/MISC.MRV")).trailer.entryCount, 4);
  EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"ANSI.MRV", "DOS.MRV", "MISC.MRV"}));
}

// A snippet that cannot be loaded stops the merge at its entry: what the walk
// decided before it goes in, nothing after it.
TEST_F(SnippetMergeTest, ADamagedSnippetKeepsTheEntriesBeforeItAndNoneAfter) {
  std::vector<Snip> release = InterleavedRelease();
  release.erase(release.begin() + 5, release.end());
  std::string data = VolumeBytes(release, release.size());
  // Damage the packed data of the third entry (MISC.MRV): its CRC-16 fails.
  std::size_t at = 0;
  for (int i = 0; i < 2; ++i) at += SnipBytes(release[static_cast<std::size_t>(i)]).size();
  at += SnipBytes(release[2]).size() - 10;
  data[at] = static_cast<char>(data[at] ^ 0x5A);
  drive_.write("MORV9505.DDD", data);
  drive_.write("LIB/DOS.MRV", VolumeBytes(Numbered(37, "DOS.MRV"), 37));
  const std::string misc = VolumeBytes(Numbered(2, "MISC.MRV"), 2);
  drive_.write("LIB/MISC.MRV", misc);
  EXPECT_EQ(Run(), kMsgBadCrc);
  EXPECT_EQ(merge_->errorVolume, drive_.dos("MORV9505.DDD"));
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].stored, "0038.PAS");
  EXPECT_EQ(reports_[1].stored, "0001.PAS");
  EXPECT_EQ(Read(drive_.dos("LIB/DOS.MRV")).headers.size(), 38u);  // the fourth, for DOS.MRV too, never reached
  EXPECT_EQ(Read(drive_.dos("LIB/ANSI.MRV")).headers.size(), 1u);
  EXPECT_EQ(drive_.read("LIB/MISC.MRV"), misc);
}


// The first entry that fails, in data-file order, gives the merge's error,
// as it would when each snippet went in before the next was looked at: a
// snippet that cannot be loaded, or a volume that cannot take its snippet,
// comes before a later entry's failure in the walk.
TEST_F(SnippetMergeTest, TheErrorIsTheOneOfTheFirstFailingEntry) {
  // A damaged header in EXEC.MRV: the walk fails at the second entry.
  std::string exec = VolumeBytes(Numbered(3, "EXEC.MRV"), 3);
  exec[testing::EntryBytes(TestEntry("0001.PAS", "library snippet 1\r\n")).size() + 20] ^= 0x55;
  const std::vector<Snip> release{{"R0001.PAS", std::string(300, 'q') + "\r\n", "ANSI.MRV"},
                                  {"R0002.PAS", "second", "EXEC.MRV"}};
  {
    SCOPED_TRACE("the first snippet cannot be loaded");
    std::string data = VolumeBytes(release, release.size());
    const std::size_t at = SnipBytes(release[0]).size() - 10;
    data[at] = static_cast<char>(data[at] ^ 0x5A);
    drive_.write("MORV9505.DDD", data);
    drive_.write("LIB/EXEC.MRV", exec);
    EXPECT_EQ(Run(), kMsgBadCrc);
    EXPECT_EQ(merge_->errorVolume, drive_.dos("MORV9505.DDD"));
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"EXEC.MRV"});
  }
  {
    SCOPED_TRACE("the first snippet's volume cannot be rebuilt");
    WriteData(release);
    drive_.mkdir("LIB/.ANSI.MRV.)2(");  // the rebuild's temporary name is taken
    EXPECT_NE(Run(), kMsgOk);
    EXPECT_NE(merge_->error, kMsgBadFormat);
    EXPECT_EQ(merge_->errorVolume, "C:\\LIB\\ANSI.MRV");
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(drive_.read("LIB/EXEC.MRV"), exec);
  }
}
TEST_F(SnippetMergeTest, AVolumeNameWithAPathStaysInsideTheLibrary) {
  struct Case {
    std::string volumeName, lands;
  };
  // A volumeName holds at most 12 characters.
  const std::vector<Case> cases = {{"..\\ESC.MRV", "LIB/ESC.MRV"},
                                   {"C:\\X\\AW.MRV", "LIB/AW.MRV"},
                                   {"../U/SL.MRV", "LIB/SL.MRV"},
                                   {"D:DRIVE.MRV", "LIB/DRIVE.MRV"}};
  std::vector<Snip> data;
  for (const auto& c : cases) data.push_back({"R" + std::to_string(1000 + data.size()) + ".PAS", c.volumeName, c.volumeName});
  WriteData(data);
  ASSERT_EQ(Run(), kMsgOk);
  for (const auto& c : cases) {
    const ReadBack r = Read(drive_.dos(c.lands));
    ASSERT_EQ(r.headers.size(), 1u) << c.volumeName;
    EXPECT_EQ(r.headers[0].volumeName.view(), c.lands.substr(4)) << c.volumeName;
  }
  EXPECT_FALSE(drive_.exists("ESC.MRV"));
  EXPECT_FALSE(drive_.exists("X"));
  EXPECT_FALSE(drive_.exists("U"));

  // Refused: no name at all, wildcards, a rebuild's own names (of this build
  // and of older ones) and a name with a blank at its end.
  for (const std::string bad : {"..", "C:\\LIB\\", "", "A*.MRV", "ANSI.)1(", "CRC.)1( ", "CRC.MRV.)2(", "ANSI.MRV "}) {
    WriteData({{"R0001.PAS", "x", bad}});
    EXPECT_EQ(Run(), kMsgBadFormat) << bad;
    EXPECT_EQ(VolumeErrorText(merge_->error), "ERROR : BAD MORV file format");
  }
  PathStr bare;
  EXPECT_TRUE(BareVolumeName("A:\\X\\..\\Y.MRV", bare));
  EXPECT_EQ(bare, "Y.MRV");
}

// A volume whose snippets share the crc32 of one obsolete slot.
Snip Obsolete(std::string name, std::uint32_t crc, std::string volume) {
  Snip s{std::move(name), "obsolete " + volume, std::move(volume)};
  s.crc32 = crc;
  return s;
}

TEST_F(SnippetMergeTest, ObsoleteRemovalTakesOneSnippetPerSlotAndDeletesEmptiedVolumes) {
  std::vector<Snip> crc = Numbered(38, "CRC.MRV");
  crc[20] = Obsolete("0021.PAS", 0xAFACF224, "CRC.MRV");
  drive_.write("LIB/CRC.MRV", VolumeBytes(crc, 38, "CRC TITLE"));
  // Both SORTING.MRV slots hit the same volume.
  drive_.write("LIB/SORTING.MRV",
               VolumeBytes({Obsolete("0001.PAS", 0xB3DBAC99, "SORTING.MRV"), Obsolete("0002.PAS", 0xDEECA55D, "SORTING.MRV")}, 2));
  // Without the maker's mark the count read is 0, and stays 0 after the
  // removal (it never wraps).
  std::vector<Snip> dirs = Numbered(2, "DIRS.MRV");
  dirs[0] = Obsolete("0001.PAS", 0x9492A996, "DIRS.MRV");
  drive_.write("LIB/DIRS.MRV", VolumeBytes(dirs, 2, "X", "NOT OUR BANNER"));
  // No matching crc32: untouched; COMM.MRV and NETWORK.MRV do not exist.
  const std::string misc = VolumeBytes(Numbered(3, "MISC.MRV"), 3);
  drive_.write("LIB/MISC.MRV", misc);
  const std::string comm = VolumeBytes(Numbered(2, "COMM.MRV"), 2);
  drive_.write("LIB/COMM.MRV", comm);
  WriteData({{"R0001.PAS", "after removal", "CRC.MRV"}});
  dos::SetFaultPlan({});
  ASSERT_EQ(Run(), kMsgOk);
  std::map<std::string, int> renames;
  for (const std::string& point : dos::FaultPointLog())
    if (point.starts_with("rename")) ++renames[point.substr(point.rfind('\\') + 1)];
  dos::ClearFaultPlan();
  // CRC.MRV loses its obsolete snippet and takes the new one in one rebuild.
  EXPECT_EQ(renames, (std::map<std::string, int>{{"CRC.MRV", 1}, {"DIRS.MRV", 1}}));

  ASSERT_EQ(removals_.size(), 4u);
  EXPECT_EQ(removals_[0].fileName, "0021.PAS");
  EXPECT_FALSE(removals_[0].volumeDeleted);
  EXPECT_FALSE(removals_[2].volumeDeleted);
  EXPECT_TRUE(removals_.back().volumeDeleted);  // the second SORTING.MRV slot empties it
  EXPECT_FALSE(drive_.exists("LIB/SORTING.MRV"));
  EXPECT_EQ(drive_.read("LIB/MISC.MRV"), misc);
  EXPECT_EQ(drive_.read("LIB/COMM.MRV"), comm);
  EXPECT_FALSE(drive_.exists("LIB/NETWORK.MRV"));

  const ReadBack d = Read(drive_.dos("LIB/DIRS.MRV"));
  ASSERT_EQ(d.headers.size(), 1u);
  EXPECT_EQ(d.trailer.entryCount, 0);
  EXPECT_EQ(d.trailer.volumeTitle, "UNTITLED");

  // Removal to 37; the release's snippet then makes the count 38, but the
  // name 0038.PAS is still taken, so it becomes 0039.PAS.
  const ReadBack c = Read(drive_.dos("LIB/CRC.MRV"));
  ASSERT_EQ(c.headers.size(), 38u);
  EXPECT_EQ(c.Find("0021.PAS"), nullptr);
  ASSERT_NE(c.Find("0038.PAS"), nullptr);
  EXPECT_EQ(c.Find("0038.PAS")->title, "A TITLE");
  EXPECT_EQ(c.contents.back(), "after removal\x1A");
  EXPECT_EQ(c.headers.back().fileName, "0039.PAS");
  EXPECT_EQ(c.trailer.entryCount, 38);
  EXPECT_EQ(c.trailer.volumeTitle, "CRC TITLE");
}

// The removal alone: the trailer counts one fewer; a second run finds
// nothing more to take out, and a release snippet already there is skipped.
TEST_F(SnippetMergeTest, TheRemovalAloneSaysThirtySevenAfterThirtyEight) {
  std::vector<Snip> v = Numbered(38, "NETWORK.MRV");
  v[37].crc32 = 0x89276D8A;
  drive_.write("LIB/NETWORK.MRV", VolumeBytes(v, 38));
  WriteData({v[0]});
  ASSERT_EQ(Run(), kMsgOk);
  ASSERT_EQ(removals_.size(), 1u);
  EXPECT_EQ(removals_[0].fileName, "0038.PAS");
  EXPECT_FALSE(removals_[0].volumeDeleted);
  const ReadBack r = Read(drive_.dos("LIB/NETWORK.MRV"));
  EXPECT_EQ(r.headers.size(), 37u);
  EXPECT_EQ(r.trailer.entryCount, 37);
  const std::string after = drive_.read("LIB/NETWORK.MRV");
  ASSERT_EQ(Run(), kMsgOk);
  EXPECT_TRUE(removals_.empty());
  EXPECT_EQ(merge_->summary.present, 1u);
  EXPECT_EQ(drive_.read("LIB/NETWORK.MRV"), after);
  EXPECT_FALSE(VolumeIsOpen());
}

// A volume whose only entry is obsolete and that receives a snippet is made
// anew, as the removal's deletion and the add's creation would: with the
// library's title, counted from 0001, reported created.
TEST_F(SnippetMergeTest, AVolumeEmptiedByTheRemovalThatReceivesASnippetIsMadeAnew) {
  drive_.write("LIB/COMM.MRV", VolumeBytes({Obsolete("0007.PAS", 0x85719A19, "COMM.MRV")}, 7, "OLD TITLE"));
  WriteData({{"R0001.PAS", "a new comm snippet", "COMM.MRV"}});
  ASSERT_EQ(Run(), kMsgOk);
  ASSERT_EQ(removals_.size(), 1u);
  EXPECT_TRUE(removals_[0].volumeDeleted);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].created);
  EXPECT_EQ(reports_[0].stored, "0001.PAS");
  EXPECT_EQ(merge_->summary.volumesCreated, 1u);
  const ReadBack r = Read(drive_.dos("LIB/COMM.MRV"));
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].fileName, "0001.PAS");
  EXPECT_EQ(r.trailer.entryCount, 1);
  EXPECT_EQ(r.trailer.volumeTitle.view(), VolumeTableTitle("COMM.MRV").view());
}

TEST_F(SnippetMergeTest, AFailingStepStopsWithItsCodeAndLeavesTheVolumeAsItWas) {
  // A damaged header in the target: the presence test's load reports 9964.
  std::string damaged = VolumeBytes(Numbered(3, "EXEC.MRV"), 3);
  damaged[testing::EntryBytes(TestEntry("0001.PAS", "library snippet 1\r\n")).size() + 20] ^= 0x55;
  drive_.write("LIB/EXEC.MRV", damaged);
  WriteData({{"R0001.PAS", "first", "ANSI.MRV"}, {"R0002.PAS", "second", "EXEC.MRV"}, {"R0003.PAS", "third", "DOS.MRV"}});
  EXPECT_EQ(Run(), kMsgBadFormat);
  EXPECT_EQ(VolumeErrorText(merge_->error), "ERROR : BAD MORV file format");
  EXPECT_EQ(merge_->errorVolume, "C:\\LIB\\EXEC.MRV");
  EXPECT_EQ(reports_.size(), 1u);  // the first entry was merged, the third never reached
  EXPECT_EQ(drive_.read("LIB/EXEC.MRV"), damaged);
  EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"ANSI.MRV", "EXEC.MRV"}));

  // A data file that is missing, empty or not a volume.
  drive_.write("MORV9505.DDD", "");
  EXPECT_EQ(Run(), kMsgNotAVolume);
  drive_.write("MORV9505.DDD", std::string(3000, 'x'));
  EXPECT_EQ(Run(), kMsgNotAVolume);
  std::filesystem::remove(drive_.host("MORV9505.DDD"));
  EXPECT_EQ(Run(), dos::kFileNotFound);
  EXPECT_EQ(VolumeErrorText(merge_->error), "ERROR : MORV file. File not found");
}

TEST_F(SnippetMergeTest, AVolumeCreatedForASnippetThatCouldNotBeAddedIsGoneAgain) {
  // The rebuild's temporary name is taken by a directory: the add fails.
  drive_.mkdir("LIB/.ANSI.MRV.)2(");
  WriteData({{"R0001.PAS", "never lands", "ANSI.MRV"}});
  EXPECT_NE(Run(), kMsgOk);
  EXPECT_EQ(merge_->errorVolume, "C:\\LIB\\ANSI.MRV");
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{".ANSI.MRV.)2("});
}

TEST_F(SnippetMergeTest, AFailingVolumeEndsTheMergeAndTheVolumesAfterItAreNeverChanged) {
  const std::string dos = VolumeBytes(Numbered(3, "DOS.MRV"), 3);
  drive_.write("LIB/DOS.MRV", dos);
  WriteData({{"R0001.PAS", "for ansi", "ANSI.MRV"}, {"R0002.PAS", "for dos", "DOS.MRV"}});
  // The disk is full for the first write of the merge: that of ANSI.MRV's rebuild.
  dos::SetFaultPlan({dos::FaultAction::kFail, 1, ENOSPC});
  EXPECT_EQ(Run(), dos::kDiskWriteError);
  dos::ClearFaultPlan();
  EXPECT_EQ(merge_->errorVolume, "C:\\LIB\\ANSI.MRV");
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(merge_->summary.added, 0);
  EXPECT_EQ(drive_.read("LIB/DOS.MRV"), dos);
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"DOS.MRV"});
}

TEST_F(SnippetMergeTest, AReadOnlyLibraryReportsAccessDeniedAndKeepsItsVolumes) {
  drive_.write("LIB/DOS.MRV", VolumeBytes(Numbered(2, "DOS.MRV"), 2));
  const std::string before = drive_.read("LIB/DOS.MRV");
  WriteData({{"R0001.PAS", "library snippet 1\r\n", "DOS.MRV"}, {"R0002.PAS", "new", "DOS.MRV"}});
  testing::RunUnprivileged({drive_.host()}, [&] {
    ASSERT_EQ(chmod(drive_.host("LIB").c_str(), 0555), 0);
    EXPECT_EQ(Run(), dos::kAccessDenied);
    EXPECT_EQ(reports_.size(), 1u);  // the present snippet needed no write
    EXPECT_EQ(drive_.read("LIB/DOS.MRV"), before);
    EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"DOS.MRV"});
  });
}

// A library directory that cannot be opened (written and entered, not
// read) cannot be locked: the merge refuses with the reason, nothing
// changed.
TEST_F(SnippetMergeTest, ALibraryThatCannotBeOpenedIsRefused) {
  drive_.write("LIB/DOS.MRV", VolumeBytes(Numbered(2, "DOS.MRV"), 2));
  const std::string before = drive_.read("LIB/DOS.MRV");
  WriteData({{"R0001.PAS", "new", "DOS.MRV"}});
  testing::RunUnprivileged({drive_.host()}, [&] {
    ASSERT_EQ(chmod(drive_.host("LIB").c_str(), 0333), 0);
    EXPECT_EQ(Run(), dos::kAccessDenied);
    EXPECT_EQ(merge_->errorVolume, drive_.dos("LIB"));
    EXPECT_TRUE(merge_->reports.empty());
    ASSERT_EQ(chmod(drive_.host("LIB").c_str(), 0755), 0);
    EXPECT_EQ(drive_.read("LIB/DOS.MRV"), before);
    EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"DOS.MRV"});
  });
}

TEST_F(SnippetMergeTest, AStopRequestEndsTheWalkBetweenEntries) {
  WriteData({{"R0001.PAS", "1", "ANSI.MRV"}, {"R0002.PAS", "2", "ANSI.MRV"}, {"R0003.PAS", "3", "ANSI.MRV"}});
  MergeCallbacks callbacks;
  int asked = 0;
  callbacks.stopRequested = [&] { return ++asked > 2; };
  EXPECT_EQ(Run(callbacks), kMsgOk);
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_TRUE(merge_->summary.stopped);
  EXPECT_EQ(Read(drive_.dos("LIB/ANSI.MRV")).headers.size(), 2u);
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"ANSI.MRV"});
}

TEST_F(SnippetMergeTest, TheDataListHoldsTheEntriesInDataFileOrder) {
  WriteData({{"R0003.PAS", "c", "B.MRV"}, {"R0001.PAS", "a", "A.MRV"}, {"R0002.PAS", "b", "C.MRV"}});
  std::filesystem::permissions(drive_.host("MORV9505.DDD"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  SnippetMerge merge;
  LoadDataList(merge, drive_.dos("MORV9505.DDD"));  // a read-only data file loads
  ASSERT_EQ(merge.error, kMsgOk);
  ASSERT_EQ(merge.dataList.count, 3);
  std::string order;
  for (const EntryNode* n = merge.dataList.first; n != nullptr; n = n->next) {
    order += n->header.fileName.str() + " ";
  }
  EXPECT_EQ(order, "R0003.PAS R0001.PAS R0002.PAS ");
  EXPECT_FALSE(VolumeIsOpen());
}

// An older build's rebuild killed between putting a volume aside and the
// swap left CRC.)1( and CRC.)2( and no CRC.MRV. The merge recovers the
// library before it decides anything: the obsolete snippet is taken out of
// the volume put back, a snippet already in it is not added twice, and the
// new one is named after its real count.
TEST_F(SnippetMergeTest, TheLibraryIsRecoveredBeforeTheWalk) {
  std::vector<Snip> crc = Numbered(5, "CRC.MRV");
  crc[2] = Obsolete("0003.PAS", 0xAFACF224, "CRC.MRV");
  const std::string volume = VolumeBytes(crc, 5, "CRC TITLE");
  drive_.write("LIB/CRC.)1(", volume);
  drive_.write("LIB/CRC.)2(", volume.substr(0, 150));
  drive_.write("LIB/.ANSI.MRV.)2(", "a rebuild that never took its name");
  WriteData({crc[0], {"R0002.PAS", "new crc snippet", "CRC.MRV"}});
  ASSERT_EQ(Run(), kMsgOk);
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"CRC.MRV"});
  ASSERT_EQ(removals_.size(), 1u);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].outcome, MergeOutcome::kPresent);
  EXPECT_EQ(reports_[1].stored, "0006.PAS");  // count 4 after the removal, and 0005.PAS is still there
  const ReadBack r = Read(drive_.dos("LIB/CRC.MRV"));
  EXPECT_EQ(r.headers.size(), 5u);
  EXPECT_EQ(r.trailer.entryCount, 5);
  EXPECT_EQ(r.trailer.volumeTitle, "CRC TITLE");
}

// One writer at a time: while another holds the library's lock the merge
// waits, telling its caller, and gives up after its time (or when the
// caller stops waiting) with code 32, nothing read or changed. Where the
// file system gives no lock the merge refuses with code 33.
TEST_F(SnippetMergeTest, AnotherWriterOrNoLockChangesNothing) {
  const std::string ansi = VolumeBytes(Numbered(2, "ANSI.MRV"), 2);
  drive_.write("LIB/ANSI.MRV", ansi);
  WriteData({{"R0001.PAS", "new", "ANSI.MRV"}});
  {
    dos::DirectoryLock other;
    ASSERT_EQ(other.Acquire(drive_.dos("LIB"), 0), dos::kOk);
    for (const bool stopAtOnce : {false, true}) {
      int told = 0;
      MergeCallbacks callbacks;
      callbacks.lockWaiting = [&](int) { return ++told < 2 || !stopAtOnce; };
      merge_ = std::make_unique<SnippetMerge>();
      merge_->libraryDirectory = drive_.dos("LIB");
      merge_->lockWaitMilliseconds = 300;
      LoadDataList(*merge_, drive_.dos("MORV9505.DDD"));
      EXPECT_EQ(RunMerge(*merge_, callbacks), dos::kSharingViolation);
      EXPECT_GE(told, stopAtOnce ? 2 : 3);
      EXPECT_TRUE(merge_->reports.empty());
      EXPECT_EQ(drive_.read("LIB/ANSI.MRV"), ansi);
    }
  }
  dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0, ENOLCK});
  EXPECT_EQ(Run(), dos::kLockViolation);
  dos::ClearFaultPlan();
  EXPECT_EQ(VolumeErrorText(merge_->error), "ERROR : MORV file. Directory cannot be locked");
  EXPECT_EQ(drive_.read("LIB/ANSI.MRV"), ansi);
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"ANSI.MRV"});
  // Free again, the merge goes in.
  EXPECT_EQ(Run(), kMsgOk);
  EXPECT_EQ(Read(drive_.dos("LIB/ANSI.MRV")).headers.size(), 3u);
}

// A read that fails anywhere in a merge (the data file, a target's index,
// the volumes rebuilt and their trailers) ends it with the read's code: the
// volumes the commit did not reach are as they were, and a trailer that
// could not be read is never rewritten as none. A run that read through
// ends as a run without the fault.
TEST_F(SnippetMergeTest, AReadThatFailsEndsTheMergeWithItsCode) {
  std::vector<Snip> big;
  for (int i = 1; i <= 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.PAS", i);
    std::string noise;
    unsigned seed = static_cast<unsigned>(i);
    for (int k = 0; k < 4000; ++k) noise.push_back(static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23));
    big.push_back({name, noise, "DOS.MRV"});
  }
  const std::string dos = VolumeBytes(big, 30, "DOS TITLE"), ansi = VolumeBytes(Numbered(2, "ANSI.MRV"), 2, "ANSI TITLE");
  const std::vector<Snip> release{{"R0001.PAS", "for dos", "DOS.MRV"}, {"R0002.PAS", "for ansi", "ANSI.MRV"}};
  const auto reset = [&] {
    drive_.write("LIB/DOS.MRV", dos);
    drive_.write("LIB/ANSI.MRV", ansi);
    WriteData(release);
  };
  reset();
  ASSERT_EQ(Run(), kMsgOk);
  const std::string dosAfter = drive_.read("LIB/DOS.MRV"), ansiAfter = drive_.read("LIB/ANSI.MRV");
  int failures = 0;
  for (std::uint32_t at = 1;; ++at) {
    reset();
    dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0, 0, at, EIO});
    const MessageCode rc = Run();
    const bool reached = dos::FaultReadsPassed() >= at;
    dos::ClearFaultPlan();
    const std::string d = drive_.read("LIB/DOS.MRV"), a = drive_.read("LIB/ANSI.MRV");
    if (rc == kMsgOk) {
      EXPECT_EQ(d, dosAfter) << "read " << at;
      EXPECT_EQ(a, ansiAfter) << "read " << at;
      if (!reached) break;
      continue;
    }
    ++failures;
    EXPECT_EQ(rc, dos::kReadFault) << "read " << at;
    EXPECT_TRUE(d == dos || d == dosAfter) << "read " << at;
    EXPECT_TRUE(a == ansi || a == ansiAfter) << "read " << at;
    EXPECT_EQ(Read(drive_.dos("LIB/DOS.MRV")).trailer.volumeTitle, "DOS TITLE") << "read " << at;
    EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"ANSI.MRV", "DOS.MRV"})) << "read " << at;
  }
  EXPECT_GE(failures, 3);
}

// A volume whose trailer counts 65,535 entries cannot take another: its
// count would wrap. The merge ends with a clear code and changes nothing.
TEST_F(SnippetMergeTest, AVolumeThatCountsTheMostEntriesTakesNoMore) {
  const std::string full = VolumeBytes(Numbered(2, "MISC.MRV"), 65535, "FULL");
  drive_.write("LIB/MISC.MRV", full);
  WriteData({{"R0001.PAS", "one too many", "MISC.MRV"}});
  EXPECT_EQ(Run(), kMsgVolumeFull);
  EXPECT_EQ(VolumeErrorText(merge_->error), "ERROR : MORV file. Too many entries for one MORV file");
  EXPECT_EQ(drive_.read("LIB/MISC.MRV"), full);
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"MISC.MRV"});
}

}  // namespace
}  // namespace morv
