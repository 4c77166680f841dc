#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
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
  void SetUp() override {
    Volume().namesWithoutDirectory = false;
    dos::ChangeDirectory("C:\\");
  }
  void TearDown() override {
    CloseVolume();
    ClearHooks();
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
  void Add(std::string_view volume, std::string_view file) {
    OpenVolume(volume);
    if (VolumeError() == dos::kFileNotFound) CreateVolume(volume);
    ASSERT_EQ(VolumeError(), kMsgOk);
    AddFile(file);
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

TEST_F(RebuildTest, OwnBackupAndTemporaryFilesAreNeverAdded) {
  drive_.write("A.PAS", "a");
  Add("C:\\LIB.MRV", "A.PAS");
  // While the rebuild runs, the directory holds A.PAS, LIB.)1( and LIB.)2(.
  Add("C:\\LIB.MRV", "*.*");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS"}));
}

TEST_F(RebuildTest, DeleteEntries) {
  const std::string a = EntryBytes({"A.PAS", "a"}), b = EntryBytes({"B.TXT", "b"}), c = EntryBytes({"C.PAS", "c"});
  drive_.write("LIB.MRV", a + b + c + std::string(1, '\0') + testing::TrailerBytes("T", 3));
  OpenVolume("C:\\LIB.MRV");
  NameList none;
  AddPattern("X.*", none);
  DeleteEntries(none);
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), a + b + c + std::string(1, '\0') + testing::TrailerBytes("T", 3)));
  OpenVolume("C:\\LIB.MRV");
  NameList pas;
  AddPattern("*.PAS", pas);
  DeleteEntries(pas);
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(VolumeIsOpen());
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), b + std::string(1, '\0') + testing::TrailerBytes("T", 1)));
  EXPECT_EQ(Leftovers({"LIB.MRV"}), std::vector<std::string>{});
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
    OpenVolume("C:\\LIB.MRV");
    ASSERT_EQ(VolumeError(), kMsgOk) << c.what;
    AddFile(c.pattern);
    EXPECT_EQ(VolumeError(), c.code) << c.what;
    EXPECT_FALSE(VolumeIsOpen());
    EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), c.volume)) << c.what;
    EXPECT_EQ(Leftovers({"LIB.MRV", "NEW.PAS"}), std::vector<std::string>{}) << c.what;
  }
  drive_.write("LIB.MRV", bad);
  OpenVolume("C:\\LIB.MRV");
  NameList all;
  AddPattern("A.PAS", all);
  DeleteEntries(all);
  EXPECT_EQ(VolumeError(), kMsgBadFormat);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), bad));
  EXPECT_EQ(Leftovers({"LIB.MRV", "NEW.PAS"}), std::vector<std::string>{});
}

TEST_F(RebuildTest, ReadOnlyVolumeIsNotOpenedForARebuild) {
  const std::string good = BuildVolume({{"A.PAS", "first"}});
  drive_.write("LIB.MRV", good);
  std::filesystem::permissions(drive_.host("LIB.MRV"),
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  OpenVolume("C:\\LIB.MRV");
  EXPECT_EQ(VolumeError(), dos::kAccessDenied);
  OpenVolume("C:\\LIB.MRV", VolumeAccess::kReadOnly);
  EXPECT_EQ(VolumeError(), kMsgOk);
  CloseVolume();
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), good));
}

TEST_F(RebuildTest, InterruptedRebuildIsRecoveredBeforeTheNextOne) {
  const std::string good = BuildVolume({{"A.PAS", "first"}, {"C.PAS", "third"}});
  // A rebuild killed between putting the volume aside and renaming the new one.
  drive_.write("LIB.)1(", good);
  drive_.write("LIB.)2(", good.substr(0, 100));
  drive_.write("B.PAS", "second");
  Add("C:\\LIB.MRV", "B.PAS");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS", "B.PAS", "C.PAS"}));
  EXPECT_EQ(Leftovers({"LIB.MRV", "B.PAS"}), std::vector<std::string>{});

  // A stale backup beside a complete volume goes at the next rebuild.
  drive_.write("LIB.)1(", "stale");
  Add("C:\\LIB.MRV", "B.PAS");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Leftovers({"LIB.MRV", "B.PAS"}), std::vector<std::string>{});
}

// A disk that fills in the middle of a rebuild: a small file system of its own.
TEST_F(RebuildTest, FullDiskLeavesTheOldVolume) {
  const std::string dir = drive_.host("SMALL").string();
  drive_.mkdir("SMALL");
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};
  std::vector<testing::TestEntry> entries;
  for (int i = 0; i < 6; ++i) entries.push_back({"E" + std::to_string(i) + ".PAS", Text(8000, i)});
  const std::string volume = BuildVolume(entries);
  ASSERT_LT(volume.size(), 40000u);
  drive_.write("SMALL/LIB.MRV", volume);
  const std::string noise = Noise(100000, 42);
  drive_.write("BIG.PAS", noise);
  OpenVolume("C:\\SMALL\\LIB.MRV");
  ASSERT_EQ(VolumeError(), kMsgOk);
  AddFile("C:\\BIG.PAS");
  EXPECT_EQ(VolumeError(), dos::kDiskWriteError);
  EXPECT_TRUE(testing::SameBytes(drive_.read("SMALL/LIB.MRV"), volume));
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(dir)) files.push_back(f.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"LIB.MRV"});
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
    OpenVolume("C:\\LIB.MRV");
    ASSERT_EQ(VolumeError(), kMsgOk);
    AddFile("C:\\IN\\" + name, trailer, ++count);
    ASSERT_EQ(VolumeError(), kMsgOk) << name;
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
  OpenVolume("C:\\LIB.MRV");
  ASSERT_EQ(VolumeError(), kMsgOk);
  AddPackedEntries(entries, trailer, count);
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), oneByOne));
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"0001.PAS", "0003.PAS", "0004.PAS", "0005.PAS", "0007.PAS", "0009.PAS"}));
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

// A trailer given to the rebuild goes into the new volume with the new count;
// WriteTrailer of the same trailer afterwards only confirms it and touches
// nothing, and a different one still takes its place.
TEST_F(RebuildTest, TheGivenTrailerGoesInWithTheRebuild) {
  drive_.write("LIB.MRV", BuildVolume({{"A.PAS", "a"}, {"C.PAS", "c"}}, true, "OLD TITLE"));
  drive_.write("B.PAS", "b");
  OpenVolume("C:\\LIB.MRV");
  VolumeTrailer given = DefaultTrailer();
  given.volumeTitle = "NEW TITLE";
  given.entryCount = 99;  // the rebuild counts for itself
  AddFile("B.PAS", given);
  ASSERT_EQ(VolumeError(), kMsgOk);
  std::string bytes = drive_.read("LIB.MRV");
  EXPECT_TRUE(testing::SameBytes(bytes.substr(bytes.size() - kTrailerSize), testing::TrailerBytes("NEW TITLE", 3)));

  OpenVolume("C:\\LIB.MRV");
  given.entryCount = 3;
  dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0});
  WriteTrailer(given, 3);
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(dos::FaultPointsPassed(), 0u);  // nothing written
  dos::ClearFaultPlan();
  EXPECT_EQ(drive_.read("LIB.MRV"), bytes);
  given.volumeTitle = "OTHER";
  WriteTrailer(given, 3);
  EXPECT_EQ(VolumeError(), kMsgOk);
  CloseVolume();
  bytes = drive_.read("LIB.MRV");
  EXPECT_EQ(TrailerOf(bytes), "OTHER/3");
}

// A volume started with StartNewVolume has no file until its first rebuild
// gives it one, whole; a rebuild that fails leaves no volume at all.
TEST_F(RebuildTest, AStartedVolumeAppearsOnlyWhole) {
  drive_.write("A.PAS", "a");
  StartNewVolume("C:\\NEW.MRV");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(VolumeIsOpen());
  EXPECT_FALSE(drive_.exists("NEW.MRV"));
  AddFile("NOSUCH.PAS");
  EXPECT_EQ(VolumeError(), dos::kFileNotFound);
  EXPECT_EQ(Leftovers({"A.PAS"}), std::vector<std::string>{});
  StartNewVolume("C:\\NEW.MRV");
  VolumeTrailer t = DefaultTrailer();
  t.volumeTitle = "FRESH";
  AddFile("A.PAS", t);
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Names("C:\\NEW.MRV"), std::vector<std::string>{"A.PAS"});
  EXPECT_EQ(TrailerOf(drive_.read("NEW.MRV")), "FRESH/1");
  EXPECT_EQ(Leftovers({"A.PAS", "NEW.MRV"}), std::vector<std::string>{});
  // A name that is taken is refused.
  StartNewVolume("C:\\NEW.MRV");
  EXPECT_EQ(VolumeError(), kMsgCannotCreate);
}

// A break waits while a rebuild runs between the backup and the swap: the
// header of a file is completed there.
TEST_F(RebuildTest, ARebuildHoldsACriticalSectionUntilTheSwap) {
  drive_.write("LIB.MRV", BuildVolume({{"A.PAS", "a"}}));
  drive_.write("B.PAS", "b");
  bool inside = false;
  SetHeaderFillHook([&](EntryHeader&) { inside = InCriticalSection() && !drive_.exists("LIB.MRV"); });
  OpenVolume("C:\\LIB.MRV");
  EXPECT_FALSE(InCriticalSection());
  AddFile("B.PAS");
  ASSERT_EQ(VolumeError(), kMsgOk);
  EXPECT_TRUE(inside);
  EXPECT_FALSE(InCriticalSection());
  // A failing rebuild gives the section up too.
  OpenVolume("C:\\LIB.MRV");
  AddFile("NOSUCH.PAS");
  EXPECT_EQ(VolumeError(), dos::kFileNotFound);
  EXPECT_FALSE(InCriticalSection());
}

// Files of two directories go into one rebuild, in the order of the names
// they are stored under.
TEST_F(RebuildTest, FilesOfTwoDirectoriesGoInOneRebuildByStoredName) {
  drive_.write("LIB.MRV", BuildVolume({{"B.PAS", "b"}, {"D.PAS", "d"}}));
  drive_.write("ONE/C.PAS", "c");
  drive_.write("TWO/A.PAS", "a");
  drive_.write("TWO/E.PAS", "e");
  Volume().namesWithoutDirectory = true;
  OpenVolume("C:\\LIB.MRV");
  NameList patterns;
  AddPattern("C:\\TWO\\A.PAS", patterns);
  AddPattern("C:\\ONE\\C.PAS", patterns);
  AddPattern("C:\\TWO\\E.PAS", patterns);
  dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0});
  AddFiles(patterns);
  ASSERT_EQ(VolumeError(), kMsgOk);
  const auto& log = dos::FaultPointLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& p) { return p.rfind("rename", 0) == 0; }), 2)
      << "one rebuild: the volume to its backup, the new one to the name";
  dos::ClearFaultPlan();
  EXPECT_EQ(Names("C:\\LIB.MRV"), (std::vector<std::string>{"A.PAS", "B.PAS", "C.PAS", "D.PAS", "E.PAS"}));
}

}  // namespace
}  // namespace morv
