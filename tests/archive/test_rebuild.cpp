#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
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

std::string Text(std::size_t n, unsigned seed) {
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += "word" + std::to_string((seed >> 16) % 50) + ((seed & 0x100) ? " " : "\r\n");
  }
  s.resize(n);
  return s;
}

TEST_F(RebuildTest, AddToANewVolumeWritesTheEntryAndTheEndMarker) {
  drive_.write("0001.PAS", Text(5000, 1));
  Add("C:\\LIB.MRV", "0001.PAS");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(VolumeIsOpen());
  const std::string bytes = drive_.read("LIB.MRV");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\0');  // no trailer until WriteTrailer
  const auto entries = Read("C:\\LIB.MRV");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "0001.PAS");
  EXPECT_EQ(entries[0].content, Text(5000, 1));
  EXPECT_EQ(entries[0].header.MethodKind(), kMethodCompressed);
  EXPECT_EQ(entries[0].header.crc16, UpdateCrc16(0, entries[0].content.data(), entries[0].content.size()));
  EXPECT_EQ(bytes.size(), EntryBytes({"0001.PAS", Text(5000, 1)}).size() + 1);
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
  EXPECT_TRUE(testing::SameBytes(bytes.substr(bytes.size() - 1 - e7.size(), e7.size()), e7));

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
  std::string noise;
  unsigned seed = 99;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(seed >> 23));
  }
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
  EXPECT_EQ(drive_.read("LIB.MRV").size(), 198u + 198 + 3000 + 1);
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
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), a + b + c + std::string(1, '\0')));
  OpenVolume("C:\\LIB.MRV");
  NameList pas;
  AddPattern("*.PAS", pas);
  DeleteEntries(pas);
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_FALSE(VolumeIsOpen());
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.MRV"), b + std::string(1, '\0')));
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
  dos::SetAttributes("C:\\LIB.MRV", dos::kAttrReadOnly);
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
  std::string noise;
  unsigned seed = 42;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(seed >> 23));
  }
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

}  // namespace
}  // namespace morv
