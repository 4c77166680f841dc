#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/library_change.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "platform/break_signals.h"
#include "platform/critical_section.h"
#include "platform/fault_injection.h"
#include "support/temp_drive.h"
#include "test_volume_builder.h"

namespace morv {
namespace {

using testing::BuildVolume;
using testing::EntryBytes;

class RebuildTest : public ::testing::Test {
 protected:
  // Every test changes the library in the drive's root, as its one writer.
  void SetUp() override {
    Volume().namesWithoutDirectory = false;
    dos::ChangeDirectory("C:\\");
    ASSERT_EQ(BeginLibraryChange("C:\\"), kMsgOk);
  }
  void TearDown() override {
    CloseVolume();
    ClearHooks();
    EndLibraryChange();
    dos::ClearFaultPlan();
    Volume().namesWithoutDirectory = false;
  }
  struct Entry {
    std::string name;
    std::string content;
    EntryHeader header;
  };
  // Every entry of a volume with its extracted content.
  std::vector<Entry> Read(std::string_view volume) {
    std::vector<Entry> out;
    EntryList list;
    LoadVolumeIntoList(list, volume);
    EXPECT_EQ(VolumeError(), kMsgOk);
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
      std::string content;
      SetExtractSink([&](const std::uint8_t* b, std::uint32_t c) { content.append(reinterpret_cast<const char*>(b), c); });
      Extract(*n);
      EXPECT_EQ(VolumeError(), kMsgOk) << n->header.fileName.str();
      out.push_back({n->header.fileName.str(), content, n->header});
    }
    FreeListNodes(list);
    return out;
  }
  std::vector<std::string> Names(std::string_view volume) {
    std::vector<std::string> names;
    for (const auto& e : Read(volume)) names.push_back(e.name);
    return names;
  }
  // The files of the drive's root besides the ones given.
  std::vector<std::string> Leftovers(std::initializer_list<std::string> expected) {
    std::vector<std::string> extra;
    for (const auto& f : std::filesystem::directory_iterator(drive_.host())) {
      const std::string name = f.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
    }
    return extra;
  }
  // One rebuild with the one pattern, staged; 8 when the list cannot be built.
  static void AddOne(std::string_view pattern, const std::optional<VolumeTrailer>& trailer = std::nullopt,
                     std::optional<std::uint16_t> count = std::nullopt) {
    NameList patterns;
    ASSERT_TRUE(AddPattern(pattern, patterns));
    AddFiles(patterns, trailer, count);
  }
  // The rebuild's outcome, committed when it succeeded: the code of the
  // rebuild, or else of the commit.
  // Drops what a trial staged: ends the change and begins it again.
  static void DropStagesForTest() {
    EndLibraryChange();
    ASSERT_EQ(BeginLibraryChange("C:\\"), kMsgOk);
  }
  static MessageCode Committed() {
    if (VolumeError() != kMsgOk) return VolumeError();
    return CommitLibraryChange();
  }
  // Opens LIB.MRV of the drive's root and deletes the entries that match
  // the pattern, staged.
  static void DeleteFromLib(std::string_view pattern) {
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    NameList patterns;
    AddPattern(pattern, patterns);
    DeleteEntries(patterns);
  }
  // Adds the file to the volume (started when missing) and commits.
  void Add(std::string_view volume, std::string_view file) {
    OpenVolume(volume, VolumeAccess::kReadWrite);
    if (VolumeError() == dos::kFileNotFound) StartNewVolume(volume);
    ASSERT_EQ(VolumeError(), kMsgOk);
    AddOne(file);
    Committed();
  }
  testing::TempDrive drive_;
};

std::string Text(std::size_t n, unsigned seed) { return testing::WordText(n, seed); }
// Bytes that do not pack smaller.
std::string Noise(std::size_t n, unsigned seed) {
  std::string noise;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(seed >> 23));
  }
  return noise;
}

// The new volume carries its trailer when it takes the volume's name: a
// created volume the default title, with the count of its entries.
TEST_F(RebuildTest, AddToANewVolumeWritesTheEntryTheEndMarkerAndTheTrailer) {
  drive_.write("0001.PAS", Text(5000, 1));
  Add("C:\\LIB.MRV", "0001.PAS");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(VolumeIsOpen());
  const std::string bytes = drive_.read("LIB.MRV");
  ASSERT_GT(bytes.size(), kTrailerSize);
  EXPECT_TRUE(testing::SameBytes(bytes.substr(bytes.size() - kTrailerSize), testing::TrailerBytes("UNTITLED", 1)));
  EXPECT_EQ(bytes[bytes.size() - kTrailerSize - 1], '\0');  // the end marker
  const auto entries = Read("C:\\LIB.MRV");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "0001.PAS");
  EXPECT_EQ(entries[0].content, Text(5000, 1));
  EXPECT_EQ(entries[0].header.MethodKind(), kMethodCompressed);
  EXPECT_EQ(entries[0].header.crc16, UpdateCrc16(0, entries[0].content.data(), entries[0].content.size()));
  EXPECT_EQ(bytes.size(), EntryBytes({"0001.PAS", Text(5000, 1)}).size() + 1 + kTrailerSize);
  EXPECT_EQ(Leftovers({"LIB.MRV", "0001.PAS"}), std::vector<std::string>{});
}

TEST_F(RebuildTest, NewFilesMergeInNameOrderAndOldEntriesStayByteForByte) {
  const std::string e3 = EntryBytes({"0003.PAS", Text(700, 3)});
  const std::string e7 = EntryBytes({"0007.PAS", Text(900, 7)});
  drive_.write("LIB.MRV", e3 + e7 + std::string(1, '\0') + testing::TrailerBytes("T", 2));
  drive_.write("0005.PAS", Text(800, 5));
  Add("C:\\LIB.MRV", "0005.PAS");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"0003.PAS", "0005.PAS", "0007.PAS"}));
  const std::string bytes = drive_.read("LIB.MRV");
  EXPECT_TRUE(testing::SameBytes(bytes.substr(0, e3.size()), e3));
  EXPECT_TRUE(testing::SameBytes(bytes.substr(bytes.size() - 1 - kTrailerSize - e7.size(), e7.size()), e7));
  // The volume's own title stays, with the new count.
  EXPECT_TRUE(testing::SameBytes(bytes.substr(bytes.size() - kTrailerSize), testing::TrailerBytes("T", 3)));

  // The same name again replaces that entry at its place.
  drive_.write("0005.PAS", "new content");
  Add("C:\\LIB.MRV", "0005.PAS");
  const auto entries = Read("C:\\LIB.MRV");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "0005.PAS");
  EXPECT_EQ(entries[1].content, "new content");
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV").substr(0, e3.size()), e3));
}

TEST_F(RebuildTest, EmptyAndIncompressibleFilesAreStored) {
  const std::string noise = Noise(3000, 99);
  drive_.write("EMPTY.TXT", "");
  drive_.write("NOISE.BIN", noise);
  Add("C:\\LIB.MRV", "EMPTY.TXT");
  Add("C:\\LIB.MRV", "NOISE.BIN");
  const auto entries = Read("C:\\LIB.MRV");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "EMPTY.TXT");
  EXPECT_EQ(entries[0].header.MethodKind(), kMethodStored);
  EXPECT_EQ(entries[0].header.packedSize, 0);
  EXPECT_EQ(entries[0].header.originalSize, 0);
  EXPECT_EQ(entries[0].header.crc16, 0);
  EXPECT_EQ(entries[1].header.MethodKind(), kMethodStored);
  EXPECT_EQ(entries[1].header.packedSize, 3000);
  EXPECT_EQ(entries[1].content, noise);
  // Nothing of the longer compressed form is left behind the end marker.
  EXPECT_EQ(drive_.read("LIB.MRV").size(), 198u + 198 + 3000 + 1 + kTrailerSize);
}

TEST_F(RebuildTest, HeaderFillHookAndNamesWithoutDirectory) {
  drive_.write("LIB.MRV", BuildVolume({{"0001.PAS", "one"}, {"0009.PAS", "nine"}}));
  drive_.write("WORK/0005.PAS", "five");
  Volume().namesWithoutDirectory = true;
  SetHeaderFillHook([](EntryHeader& h) {
    h.title = "FIVE";
    h.author = "ME";
    h.crc32 = 0x12345678;
    h.volumeName = "LIB.MRV";
  });
  Add("C:\\LIB.MRV", "C:\\WORK\\0005.PAS");
  ASSERT_EQ(VolumeError(), kMsgOk);
  auto entries = Read("C:\\LIB.MRV");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "0005.PAS");
  EXPECT_EQ(entries[1].header.title, "FIVE");
  EXPECT_EQ(entries[1].header.crc32, 0x12345678u);
  EXPECT_EQ(entries[1].content, "five");
  // Stored under its bare name, a file from another directory replaces its entry.
  drive_.write("WORK/0009.PAS", "NINE");
  Add("C:\\LIB.MRV", "C:\\WORK\\0009.PAS");
  entries = Read("C:\\LIB.MRV");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].content, "NINE");
}

TEST_F(RebuildTest, RebuildFilesAreNeverAdded) {
  drive_.write("A.PAS", "a");
  Add("C:\\LIB.MRV", "A.PAS");
  // While the rebuild runs, the directory holds .LIB.MRV.)2( and the volume;
  // an older build's names stand beside them.
  drive_.write("OLD.)1(", "x");
  drive_.write("OLD.)2(", "x");
  Add("C:\\LIB.MRV", "*.*");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS"}));
}

TEST_F(RebuildTest, DeleteEntries) {
  const std::string a = EntryBytes({"A.PAS", "a"}), b = EntryBytes({"B.TXT", "b"}), c = EntryBytes({"C.PAS", "c"});
  drive_.write("LIB.MRV", a + b + c + std::string(1, '\0') + testing::TrailerBytes("T", 3));
  DeleteFromLib("X.*");
  EXPECT_EQ(Committed(), kMsgOk);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), a + b + c + std::string(1, '\0') + testing::TrailerBytes("T", 3)));
  DeleteFromLib("*.PAS");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(VolumeIsOpen());
  EXPECT_EQ(Committed(), kMsgOk);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), b + std::string(1, '\0') + testing::TrailerBytes("T", 1)));
  EXPECT_EQ(Leftovers({"LIB.MRV"}), std::vector<std::string>{});

  // The last entry's removal leaves no volume without entries: the volume
  // is erased at the commit, in one step, and until then stands whole.
  const std::string before = drive_.read("LIB.MRV");
  DeleteFromLib("*.*");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_TRUE(IsStaged("C:\\LIB.MRV"));
  EXPECT_EQ(drive_.read("LIB.MRV"), before);
  EXPECT_EQ(Leftovers({"LIB.MRV"}), std::vector<std::string>{});
  EXPECT_EQ(CommitLibraryChange(), kMsgOk);
  EXPECT_EQ(Leftovers({}), std::vector<std::string>{});
}

// Each failing rebuild leaves the old volume under its name, unchanged, and
// no backup or temporary file.
TEST_F(RebuildTest, FailuresLeaveTheOldVolume) {
  const std::string good = BuildVolume({{"A.PAS", "first"}, {"B.PAS", "second"}});
  std::string bad = good;
  bad[EntryBytes({"A.PAS", "first"}).size() + 50] ^= 1;
  struct Case {
    const char* what;
    std::string volume;
    std::string pattern;
    MessageCode code;
  };
  const Case cases[] = {
      {"pattern finds nothing", good, "NONE.*", dos::kFileNotFound},
      {"directory not there", good, "C:\\NODIR\\*.*", dos::kPathNotFound},
      {"bad header in the old volume", bad, "NEW.PAS", kMsgBadFormat},
      {"cut off in a name", good.substr(0, EntryBytes({"A.PAS", "first"}).size() + 189), "NEW.PAS", kMsgBadFormat},
  };
  drive_.write("NEW.PAS", "new");
  for (const auto& c : cases) {
    drive_.write("LIB.MRV", c.volume);
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    ASSERT_EQ(VolumeError(), kMsgOk) << c.what;
    AddOne(c.pattern);
    EXPECT_EQ(VolumeError(), c.code) << c.what;
    EXPECT_FALSE(VolumeIsOpen());
    EXPECT_FALSE(IsStaged("C:\\LIB.MRV")) << c.what;
    EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), c.volume)) << c.what;
    EXPECT_EQ(Leftovers({"LIB.MRV", "NEW.PAS"}), std::vector<std::string>{}) << c.what;
  }
  drive_.write("LIB.MRV", bad);
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  NameList all;
  AddPattern("A.PAS", all);
  DeleteEntries(all);
  EXPECT_EQ(VolumeError(), kMsgBadFormat);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), bad));
  EXPECT_EQ(Leftovers({"LIB.MRV", "NEW.PAS"}), std::vector<std::string>{});
}

// The walk passes a header whose method lacks the "m" in the middle of a
// volume, but the opener looks for it to find the first entry: a rebuild
// that would put such a header first would hide that entry and all after
// it, so it fails and the volume stays; one that keeps it in the middle goes
// in.
TEST_F(RebuildTest, ARebuildNeverPutsFirstAHeaderTheOpenerPassesOver) {
  const std::string a = EntryBytes({"A.PAS", "first"});
  std::string b = EntryBytes({"B.PAS", "second"});
  b[3] = '-';
  b[1] = static_cast<char>(HeaderChecksum(reinterpret_cast<const std::uint8_t*>(b.data()),
                                          static_cast<std::uint8_t>(b[186])));
  const std::string volume = a + b + std::string(1, '\0') + testing::TrailerBytes("T", 2);
  drive_.write("LIB.MRV", volume);
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS", "B.PAS"}));

  DeleteFromLib("A.PAS");
  EXPECT_EQ(VolumeError(), kMsgBadFormat);
  EXPECT_FALSE(IsStaged("C:\\LIB.MRV"));
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), volume));
  EXPECT_EQ(Leftovers({"LIB.MRV"}), std::vector<std::string>{});

  DeleteFromLib("B.PAS");
  EXPECT_EQ(Committed(), kMsgOk);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), a + std::string(1, '\0') + testing::TrailerBytes("T", 1)));
}

TEST_F(RebuildTest, ReadOnlyVolumeIsNotOpenedForARebuild) {
  const std::string good = BuildVolume({{"A.PAS", "first"}});
  drive_.write("LIB.MRV", good);
  std::filesystem::permissions(drive_.host("LIB.MRV"),
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  EXPECT_EQ(VolumeError(), dos::kAccessDenied);
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadOnly);
  EXPECT_EQ(VolumeError(), kMsgOk);
  CloseVolume();
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), good));
}

// A writer's change begins with the recovery of its library: what an
// interrupted rebuild left is put back or removed, and only the names a
// rebuild gives its own files are touched.
TEST_F(RebuildTest, TheChangeRecoversTheLibraryFirst) {
  EndLibraryChange();
  const std::string good = BuildVolume({{"A.PAS", "first"}, {"C.PAS", "third"}});
  const std::string other = BuildVolume({{"X.PAS", "other"}});
  // An older build's rebuild killed between putting LIB.MRV aside and
  // renaming the new one.
  drive_.write("LIB.)1(", good);
  drive_.write("LIB.)2(", good.substr(0, 100));
  // A rebuild killed before its commit.
  drive_.write("CRC.MRV", other);
  drive_.write(".CRC.MRV.)2(", good.substr(0, 100));
  // A backup beside a volume of that base name: whose it was cannot be
  // told, so it stays; and one whose .MRV is missing goes back there, never
  // to a volume of another extension.
  drive_.write("DIRS.MRV", other);
  drive_.write("DIRS.)1(", good);
  drive_.write("ANSI.LZH", other);
  drive_.write("ANSI.)1(", good);
  ASSERT_EQ(BeginLibraryChange("C:\\"), kMsgOk);
  EXPECT_EQ(drive_.read("LIB.MRV"), good);
  EXPECT_EQ(drive_.read("CRC.MRV"), other);
  EXPECT_EQ(drive_.read("DIRS.MRV"), other);
  EXPECT_EQ(drive_.read("DIRS.)1("), good);
  EXPECT_EQ(drive_.read("ANSI.LZH"), other);
  EXPECT_EQ(drive_.read("ANSI.MRV"), good);
  auto left = Leftovers({});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ANSI.LZH", "ANSI.MRV", "CRC.MRV", "DIRS.)1(", "DIRS.MRV", "LIB.MRV"}));
  drive_.write("B.PAS", "second");
  Add("C:\\LIB.MRV", "B.PAS");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS", "B.PAS", "C.PAS"}));
}

// Without the writer lock of its library no volume is opened for a
// rebuild, started or rebuilt: the refusal is code 33, and nothing changes.
TEST_F(RebuildTest, RebuildsNeedTheLibrarysLock) {
  const std::string good = BuildVolume({{"A.PAS", "first"}});
  drive_.write("LIB.MRV", good);
  drive_.write("B.PAS", "b");
  drive_.mkdir("OTHER");
  for (const bool otherDirectory : {false, true}) {
    EndLibraryChange();
    if (otherDirectory) {
      ASSERT_EQ(BeginLibraryChange("C:\\OTHER"), kMsgOk);
    }
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    EXPECT_EQ(VolumeError(), dos::kLockViolation);
    StartNewVolume("C:\\NEW.MRV");
    EXPECT_EQ(VolumeError(), dos::kLockViolation);
    OpenVolume("C:\\LIB.MRV");  // a reader needs no lock
    EXPECT_EQ(VolumeError(), kMsgOk);
    AddOne("B.PAS");
    EXPECT_EQ(VolumeError(), dos::kLockViolation);
    EXPECT_FALSE(VolumeIsOpen());
  }
  EXPECT_EQ(drive_.read("LIB.MRV"), good);
  EXPECT_EQ(Leftovers({"LIB.MRV", "B.PAS", "OTHER"}), std::vector<std::string>{});
}

// A disk that fills in the middle of a rebuild, or while its new volume is
// flushed at the commit, leaves the old volume and nothing else.
TEST_F(RebuildTest, FullDiskLeavesTheOldVolume) {
  std::vector<testing::TestEntry> entries;
  for (int i = 0; i < 6; ++i) entries.push_back({"E" + std::to_string(i) + ".PAS", Text(8000, i)});
  const std::string volume = BuildVolume(entries);
  drive_.write("LIB.MRV", volume);
  drive_.write("BIG.PAS", Noise(100000, 42));
  for (const char* point : {"write", "commit"}) {
    // The first point of that kind fails with a full disk.
    dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0});
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    AddOne("C:\\BIG.PAS");
    ASSERT_EQ(Committed(), kMsgOk);
    drive_.write("LIB.MRV", volume);
    const auto& log = dos::FaultPointLog();
    const auto at = std::find_if(log.begin(), log.end(), [&](const std::string& p) { return p.rfind(point, 0) == 0; });
    ASSERT_NE(at, log.end()) << point;
    const auto n = static_cast<std::uint32_t>(at - log.begin() + 1);
    dos::SetFaultPlan({dos::FaultAction::kFail, n, ENOSPC});
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    AddOne("C:\\BIG.PAS");
    EXPECT_EQ(Committed(), dos::kDiskWriteError) << point;
    dos::ClearFaultPlan();
    EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), volume)) << point;
    EXPECT_EQ(Leftovers({"LIB.MRV", "BIG.PAS"}), std::vector<std::string>{}) << point;
  }
}

// Entries packed in memory and added in one rebuild give the volume that
// adding each as a file, one rebuild after the other, gives: compressed or
// stored, merged in name order among the old entries, with the trailer.
TEST_F(RebuildTest, PackedEntriesInOneRebuildEqualOneAddFilePerFile) {
  const std::string noise = Noise(3000, 7);
  const std::vector<std::pair<std::string, std::string>> added{
      {"0005.PAS", Text(800, 5)}, {"0001.PAS", noise}, {"0009.PAS", Text(20000, 9)}, {"0004.PAS", "x"}};
  const std::string old = BuildVolume({{"0003.PAS", Text(700, 3)}, {"0007.PAS", Text(900, 7)}}, true, "OLD");
  EntryHeader fields;
  fields.fileDate = 0x1E5C;
  fields.fileTime = 0x6000;
  fields.attributes = 0x21;
  fields.author = "AN AUTHOR";
  fields.title = "A TITLE";
  fields.keywords = "KEY";
  fields.crc32 = 0x12345678;
  fields.volumeName = "LIB.MRV";
  VolumeTrailer trailer = DefaultTrailer();
  trailer.volumeTitle = "OLD";

  drive_.write("LIB.MRV", old);
  drive_.mkdir("IN");
  SetHeaderFillHook([&](EntryHeader& h) {
    h.fileDate = fields.fileDate;
    h.fileTime = fields.fileTime;
    h.attributes = fields.attributes;
    h.author = fields.author;
    h.title = fields.title;
    h.keywords = fields.keywords;
    h.crc32 = fields.crc32;
    h.volumeName = fields.volumeName;
  });
  Volume().namesWithoutDirectory = true;
  std::uint16_t count = 2;
  for (const auto& [name, content] : added) {
    drive_.write("IN/" + name, content);
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    ASSERT_EQ(VolumeError(), kMsgOk);
    AddOne("C:\\IN\\" + name, trailer, ++count);
    ASSERT_EQ(Committed(), kMsgOk) << name;
  }
  ClearHooks();
  Volume().namesWithoutDirectory = false;
  const std::string oneByOne = drive_.read("LIB.MRV");

  drive_.write("LIB.MRV", old);
  Mv1Compressor coder;
  std::vector<PackedContent> contents;
  for (const auto& a : added) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(a.second.data());
    contents.push_back(PackContent(coder, std::span<const std::uint8_t>(b, a.second.size())));
  }
  EXPECT_EQ(contents[1].method, kMethodStored);
  std::vector<PackedEntry> entries;
  for (std::size_t i = 0; i < added.size(); ++i) {
    PackedEntry e;
    e.header = fields;
    e.header.fileName = added[i].first;
    e.content = &contents[i];
    entries.push_back(e);
  }
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  ASSERT_EQ(VolumeError(), kMsgOk);
  AddPackedEntries(entries, trailer, count);
  ASSERT_EQ(Committed(), kMsgOk);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), oneByOne));
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"0001.PAS", "0003.PAS", "0004.PAS", "0005.PAS", "0007.PAS", "0009.PAS"}));
}

// The files of one add, written to C:\IN, each under its stored name.
class AddedFiles {
 public:
  explicit AddedFiles(const testing::TempDrive& drive) : drive_(drive) {}
  void File(const std::string& name, const std::string& content, const std::string& stored = "") {
    drive_.write("IN/" + name, content);
    list.push_back({PathStr("C:\\IN\\" + name), PathStr(stored.empty() ? name : stored)});
  }
  std::vector<FileToAdd> list;

 private:
  const testing::TempDrive& drive_;
};

// A text larger than the files an add reads ahead whole.
std::string TooBigToReadAhead() {
  std::string big;
  while (big.size() <= (4u << 20)) big += "begin writeln('" + std::to_string(big.size() % 7) + "') end;\r\n";
  return big;
}

// More files than any window of packing ahead holds, with every kind of
// file an add meets, go in with workers exactly as one after the other in
// their turn: byte for byte the same volume, with and without a header-fill
// hook.
TEST_F(RebuildTest, FilesPackedAheadGiveTheVolumeOfPackingEachInItsTurn) {
  const std::string old = BuildVolume({{"0003.PAS", Text(700, 3)}, {"0007.PAS", Text(900, 7)}, {"0300.PAS", "z"}},
                                      true, "OLD");
  AddedFiles in(drive_);
  in.File("0005.PAS", Text(800, 5));
  in.File("0001.PAS", Noise(3000, 7));      // packs larger: stored
  in.File("0000.PAS", "");                  // empty: stored, no data
  in.File("0007.PAS", "the new seventh");   // replaces the entry of its name
  in.File("TWICE1.PAS", "first", "0006.PAS");  // two files of one stored name: both, in the order given
  in.File("TWICE2.PAS", "second", "0006.PAS");
  // Packed as it is read, in its turn, between files packed ahead.
  const std::string big = TooBigToReadAhead();
  in.File("0002.PAS", big);
  for (int i = 0; i < 70; ++i) in.File("0" + std::to_string(200 + i) + ".PAS", Text(50 + 173 * i, 100 + i));
  in.File("OLD.)2(", "a rebuild's own name never goes in");
  in.list.push_back({PathStr("C:\\LIB.MRV"), PathStr("SELF.MRV")});  // nor does the volume itself

  for (const bool hook : {false, true}) {
    SCOPED_TRACE(hook ? "with a header-fill hook" : "without a hook");
    if (hook) {
      SetHeaderFillHook([](EntryHeader& h) {
        h.title = "T " + h.fileName.str();
        h.author = "A";
        h.attributes = 0x20;
      });
    }
    std::vector<std::string> volumes;
    for (const unsigned workers : {0u, 1u, 3u}) {
      drive_.write("LIB.MRV", old);
      const unsigned saved = Volume().workers;
      Volume().workers = workers;
      OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
      AddNamedFiles(in.list);
      Volume().workers = saved;
      ASSERT_EQ(Committed(), kMsgOk) << workers << " workers";
      volumes.push_back(drive_.read("LIB.MRV"));
    }
    EXPECT_TRUE(testing::SameBytes(volumes[1], volumes[0])) << "1 worker";
    EXPECT_TRUE(testing::SameBytes(volumes[2], volumes[0])) << "3 workers";
    const auto entries = Read("C:\\LIB.MRV");
    ASSERT_EQ(entries.size(), 3u + 6 + 70);  // 0007.PAS replaced
    const std::vector<std::string> first{"0000.PAS", "0001.PAS", "0002.PAS", "0003.PAS", "0005.PAS",
                                         "0006.PAS", "0006.PAS", "0007.PAS"};
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(entries[i].name, first[i]);
    EXPECT_EQ(entries[0].header.MethodKind(), kMethodStored);
    EXPECT_EQ(entries[0].header.packedSize, 0);
    EXPECT_EQ(entries[1].header.MethodKind(), kMethodStored);
    EXPECT_EQ(entries[2].content, big);
    EXPECT_EQ(entries[5].content, "first");
    EXPECT_EQ(entries[6].content, "second");
    EXPECT_EQ(entries[7].content, "the new seventh");
    EXPECT_EQ(entries.back().name, "0300.PAS");
    EXPECT_EQ(entries[4].header.title, hook ? "T 0005.PAS" : "");
    ClearHooks();
  }
}

// A file too big to read ahead whole is opened once, when the read ahead
// looks at it, and packed from that handle in its turn: erased from its
// directory in between, it still goes in whole.
TEST_F(RebuildTest, AFileTooBigToReadAheadIsPackedFromItsOneOpening) {
  drive_.write("LIB.MRV", BuildVolume({{"0009.PAS", "old"}}, true, "OLD"));
  AddedFiles in(drive_);
  in.File("0001.PAS", Text(2000, 1));
  const std::string big = TooBigToReadAhead();
  in.File("0002.PAS", big);
  // In the first file's turn, the second one has been looked at.
  SetHeaderFillHook([&](EntryHeader& h) {
    if (h.fileName.view() == "0001.PAS") std::filesystem::remove(drive_.host("IN/0002.PAS"));
  });
  const unsigned saved = Volume().workers;
  Volume().workers = 1;
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  AddNamedFiles(in.list);
  Volume().workers = saved;
  ASSERT_EQ(Committed(), kMsgOk);
  EXPECT_FALSE(drive_.exists("IN/0002.PAS"));
  const auto entries = Read("C:\\LIB.MRV");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "0002.PAS");
  EXPECT_EQ(entries[1].content, big);
}

// A fault in the middle of an add with workers ends it as it ends without
// them: the same code, the old volume under its name, nothing staged and
// no temporary file.
TEST_F(RebuildTest, AFaultEndsAnAddPackedAheadAsItEndsOneInItsTurn) {
  const std::string old = BuildVolume({{"0003.PAS", Text(700, 3)}, {"0050.PAS", Text(900, 7)}}, true, "OLD");
  AddedFiles in(drive_);
  for (int i = 0; i < 40; ++i) in.File("0" + std::to_string(100 + i) + ".PAS", Text(3000 + 811 * i, i));
  const std::vector<FileToAdd> good = in.list;
  std::vector<FileToAdd> missing = good;
  missing.insert(missing.begin() + 25, {PathStr("C:\\IN\\GONE.PAS"), PathStr("0124.PAS")});
  struct Case {
    const char* what;
    const std::vector<FileToAdd>* files;
    dos::FaultPlan plan;
    int breakAt;  // the entry whose header fill posts a break (0: none)
    MessageCode code;
  };
  const Case cases[] = {
      {"a file gone mid-way", &missing, {}, 0, dos::kFileNotFound},
      {"the disk full at the first write", &good, {dos::FaultAction::kFail, 1, ENOSPC}, 0, dos::kDiskWriteError},
      {"the disk full at the third write", &good, {dos::FaultAction::kFail, 3, ENOSPC}, 0, dos::kDiskWriteError},
      {"a file that cannot be read", &good, {dos::FaultAction::kCount, 0, 0, 0, 30, EIO}, 0, dos::kReadFault},
      {"a signal mid-way", &good, {}, 20, kMsgCancelled},
  };
  for (const Case& c : cases) {
    for (const unsigned workers : {0u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(workers) + " workers");
      drive_.write("LIB.MRV", old);
      int filled = 0;
      SetHeaderFillHook([&](EntryHeader&) {
        if (++filled == c.breakAt) PostBreak(SIGINT);
      });
      const unsigned saved = Volume().workers;
      Volume().workers = workers;
      OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
      ASSERT_EQ(VolumeError(), kMsgOk);
      dos::SetFaultPlan(c.plan);
      AddNamedFiles(*c.files);
      dos::ClearFaultPlan();
      Volume().workers = saved;
      TakeBreak();
      ClearHooks();
      EXPECT_EQ(VolumeError(), c.code);
      EXPECT_FALSE(IsStaged("C:\\LIB.MRV"));
      EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), old));
      EXPECT_EQ(Leftovers({"LIB.MRV", "IN"}), std::vector<std::string>{});
    }
  }
}

// The title and count of the trailer that ends the volume's bytes, with the
// archive banner checked.
std::string TrailerOf(const std::string& bytes) {
  if (bytes.size() < kTrailerSize) return "none";
  VolumeTrailer t;
  DecodeTrailer(reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - kTrailerSize, t);
  if (t.banner != kArchiveBanner) return "no banner";
  return t.volumeTitle.str() + "/" + std::to_string(t.entryCount);
}

// A trailer given to the rebuild goes into the new volume with the new count.
TEST_F(RebuildTest, TheGivenTrailerGoesInWithTheRebuild) {
  drive_.write("LIB.MRV", BuildVolume({{"A.PAS", "a"}, {"C.PAS", "c"}}, true, "OLD TITLE"));
  drive_.write("B.PAS", "b");
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  VolumeTrailer given = DefaultTrailer();
  given.volumeTitle = "NEW TITLE";
  given.entryCount = 99;  // the rebuild counts for itself
  AddOne("B.PAS", given);
  ASSERT_EQ(Committed(), kMsgOk);
  EXPECT_EQ(TrailerOf(drive_.read("LIB.MRV")), "NEW TITLE/3");
}

// A volume started with StartNewVolume has no file until the commit of its
// first rebuild gives it one, whole; a rebuild that fails leaves no volume
// at all.
TEST_F(RebuildTest, AStartedVolumeAppearsOnlyWhole) {
  drive_.write("A.PAS", "a");
  StartNewVolume("C:\\NEW.MRV");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(VolumeIsOpen());
  EXPECT_FALSE(drive_.exists("NEW.MRV"));
  AddOne("NOSUCH.PAS");
  EXPECT_EQ(VolumeError(), dos::kFileNotFound);
  EXPECT_EQ(Leftovers({"A.PAS"}), std::vector<std::string>{});
  StartNewVolume("C:\\NEW.MRV");
  VolumeTrailer t = DefaultTrailer();
  t.volumeTitle = "FRESH";
  AddOne("A.PAS", t);
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(drive_.exists("NEW.MRV"));
  ASSERT_EQ(CommitLibraryChange(), kMsgOk);
  EXPECT_EQ(Names("C:\\NEW.MRV"), std::vector<std::string>{"A.PAS"});
  EXPECT_EQ(TrailerOf(drive_.read("NEW.MRV")), "FRESH/1");
  EXPECT_EQ(Leftovers({"A.PAS", "NEW.MRV"}), std::vector<std::string>{});
  // A name that is taken is refused; one without extension gets ".LZH".
  StartNewVolume("C:\\NEW.MRV");
  EXPECT_EQ(VolumeError(), kMsgCannotCreate);
  StartNewVolume("C:\\PLAIN");
  EXPECT_EQ(Volume().name, "C:\\PLAIN.LZH");
}

// While a volume is rebuilt and until the commit, its name holds the whole
// old volume; the commit puts the new one there with one rename over it
// (the name is never empty), and a change that ends without its commit
// leaves the old volume and nothing else.
TEST_F(RebuildTest, TheVolumesNameHoldsTheOldVolumeUntilTheCommitReplacesIt) {
  const std::string old = BuildVolume({{"A.PAS", "a"}});
  drive_.write("LIB.MRV", old);
  drive_.write("B.PAS", "b");
  bool oldWhileWriting = false;
  SetHeaderFillHook([&](EntryHeader&) { oldWhileWriting = drive_.read("LIB.MRV") == old; });
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0});
  AddOne("B.PAS");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_TRUE(oldWhileWriting);
  EXPECT_EQ(drive_.read("LIB.MRV"), old);
  EXPECT_TRUE(drive_.exists(".LIB.MRV.)2("));
  ASSERT_EQ(CommitLibraryChange(), kMsgOk);
  std::vector<std::string> renames;
  for (const std::string& p : dos::FaultPointLog())
    if (p.rfind("rename", 0) == 0) renames.push_back(p);
  EXPECT_EQ(renames, std::vector<std::string>{"rename C:\\.LIB.MRV.)2( => C:\\LIB.MRV"});
  dos::ClearFaultPlan();
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS", "B.PAS"}));
  EXPECT_EQ(Leftovers({"LIB.MRV", "B.PAS"}), std::vector<std::string>{});

  const std::string now = drive_.read("LIB.MRV");
  drive_.write("C.PAS", "c");
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  AddOne("C.PAS");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EndLibraryChange();
  EXPECT_EQ(drive_.read("LIB.MRV"), now);
  EXPECT_EQ(Leftovers({"LIB.MRV", "B.PAS", "C.PAS"}), std::vector<std::string>{});
}

// A volume holds no more entries than its trailer can count: a rebuild that
// would pass 65,535 fails and stages nothing; a volume made elsewhere with
// more is still counted whole.
TEST_F(RebuildTest, AVolumeHoldsAtMost65535Entries) {
  std::string entries;
  const std::string one = EntryBytes({"E.PAS", ""});
  for (std::uint32_t i = 0; i < kMostEntries; ++i) entries += one;
  drive_.write("LIB.MRV", entries + std::string(1, '\0') + testing::TrailerBytes("FULL", 65535));
  drive_.write("B.PAS", "b");
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  AddOne("B.PAS");
  EXPECT_EQ(VolumeError(), kMsgVolumeFull);
  EXPECT_FALSE(IsStaged("C:\\LIB.MRV"));
  EXPECT_EQ(Leftovers({"LIB.MRV", "B.PAS"}), std::vector<std::string>{});

  drive_.write("BIG.MRV", entries + one + one + std::string(1, '\0') + testing::TrailerBytes("BIG", 1));
  EntryList list;
  LoadVolumeIntoList(list, "C:\\BIG.MRV");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(list.count, kMostEntries + 2);
  FreeListNodes(list);
}

// A read that fails anywhere in a rebuild (the old volume, its trailer, the
// file added) fails the rebuild with the read's code: nothing is staged, the
// volume stays as it was. Never is an unreadable trailer taken for none: a
// rebuild that goes on (a read it can do again) ends exactly as without the
// fault.
TEST_F(RebuildTest, AReadThatFailsFailsTheRebuild) {
  std::vector<testing::TestEntry> entries;
  for (int i = 0; i < 12; ++i) entries.push_back({"E" + std::to_string(10 + i) + ".PAS", Noise(9000, i)});
  const std::string volume = BuildVolume(entries, true, "KEEP THIS");
  drive_.write("LIB.MRV", volume);
  drive_.write("B.PAS", Text(150000, 3));
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  AddOne("B.PAS");
  ASSERT_EQ(Committed(), kMsgOk);
  const std::string expected = drive_.read("LIB.MRV");
  int failures = 0;
  for (std::uint32_t at = 1;; ++at) {
    drive_.write("LIB.MRV", volume);
    dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0, 0, at, EIO});
    OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
    if (VolumeError() == kMsgOk) AddOne("B.PAS");
    const MessageCode rc = VolumeError();
    const bool reached = dos::FaultReadsPassed() >= at;
    dos::ClearFaultPlan();
    if (rc == kMsgOk) {
      ASSERT_EQ(CommitLibraryChange(), kMsgOk) << "read " << at;
      EXPECT_EQ(drive_.read("LIB.MRV"), expected) << "read " << at;
      if (!reached) break;
      continue;
    }
    ++failures;
    EXPECT_EQ(rc, dos::kReadFault) << "read " << at;
    EXPECT_FALSE(IsStaged("C:\\LIB.MRV")) << "read " << at;
    EXPECT_EQ(drive_.read("LIB.MRV"), volume) << "read " << at;
    EXPECT_EQ(Leftovers({"LIB.MRV", "B.PAS"}), std::vector<std::string>{}) << "read " << at;
  }
  EXPECT_GE(failures, 3);
}

// Files of two directories go into one rebuild, in the order of the names
// they are stored under.
TEST_F(RebuildTest, FilesOfTwoDirectoriesGoInOneRebuildByStoredName) {
  drive_.write("LIB.MRV", BuildVolume({{"B.PAS", "b"}, {"D.PAS", "d"}}));
  drive_.write("ONE/C.PAS", "c");
  drive_.write("TWO/A.PAS", "a");
  drive_.write("TWO/E.PAS", "e");
  Volume().namesWithoutDirectory = true;
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadWrite);
  NameList patterns;
  AddPattern("C:\\TWO\\A.PAS", patterns);
  AddPattern("C:\\ONE\\C.PAS", patterns);
  AddPattern("C:\\TWO\\E.PAS", patterns);
  dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0});
  AddFiles(patterns);
  ASSERT_EQ(Committed(), kMsgOk);
  const auto& log = dos::FaultPointLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& p) { return p.rfind("rename", 0) == 0; }), 1)
      << "one rebuild: the new volume takes the name";
  dos::ClearFaultPlan();
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS", "B.PAS", "C.PAS", "D.PAS", "E.PAS"}));
}

}  // namespace
}  // namespace morv
