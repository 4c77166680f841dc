/*
 * Builds small archive volumes byte by byte on a temporary drive and checks how they are opened,
 * listed, sorted, extracted and searched for a trailer, whether sound or damaged. Most tests take
 * the same path: builder bytes are written and opened, LoadEntryList walks the headers into a
 * linked list, and Extract pushes a node's content in blocks to a sink. The open volume, its
 * cursor, its error code and the sink are shared state outside the fixture, so VolumeError is read
 * right after the call it belongs to. A list has to be loaded while its volume is open, and its
 * nodes are extracted from that same volume.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <map>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/extract_ahead.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "platform/fault_injection.h"
#include "support/temp_drive.h"
#include "test_volume_builder.h"

namespace morv {
namespace {

using testing::BuildVolume;
using testing::EntryBytes;
using testing::TestEntry;

// Fixture that owns the temporary drive and the shortcuts for opening bytes, listing names and
// collecting extracted content.
class VolumeAccessTest : public ::testing::Test {
 protected:
  // Runs before drive_ is destroyed, so the volume is closed while its file still exists, and the
  // next test starts without this one's open volume.
  void TearDown() override {
    CloseVolume();
    ClearHooks();
  }
  // Writes the bytes as TEST.MRV and opens it.
  void OpenBytes(const std::string& bytes) {
    drive_.write("TEST.MRV", bytes);
    OpenVolume("C:\\TEST.MRV");
  }
  std::vector<std::string> Names(const EntryList& list) {
    std::vector<std::string> names;
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) names.push_back(n->header.fileName.str());
    return names;
  }
  // Extracts every byte of the node, recording the block sizes.
  std::string ExtractAll(const EntryNode& node, std::vector<std::uint32_t>* blocks = nullptr) {
    std::string out;
    // The sink holds references to the local out and blocks, so it must not be called once this
    // method has returned. Each call therefore installs its own sink before extracting.
    SetExtractSink([&](const std::uint8_t* b, std::uint32_t n) {
      out.append(reinterpret_cast<const char*>(b), n);
      if (blocks) blocks->push_back(n);
    });
    Extract(node);
    return out;
  }
  testing::TempDrive drive_;
};

// Makes repeatable, compressible text from a linear congruential generator, so a test can call it
// again with the same arguments instead of keeping the content. Unsigned wraparound is defined and
// intended. With seed 1 the first step gives 1103527590, whose upper half is 16838, and 16838 % 7
// = 3 picks "var ".
std::string Text(std::size_t n, unsigned seed = 1) {
  std::string s;
  const char* words[] = {"begin ", "end; ", "procedure ", "var ", "x := x + 1; ", "\r\n", "writeln('hi'); "};
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += words[(seed >> 16) % 7];
  }
  // The loop stops at or beyond n, so the last word may be cut to give exactly n bytes.
  s.resize(n);
  return s;
}

TEST_F(VolumeAccessTest, FirstHeaderScanReachesIntoTheFirst2048Bytes) {
  const std::string volume = BuildVolume({{"A.PAS", "hello"}});
  // Leading bytes that belong to no entry are skipped: 2040 is the last start the scan accepts,
  // and 2041 below is the first it refuses. Loading and extracting then show that positions count
  // from the file's start, junk included.
  OpenBytes(std::string(2040, 'x') + volume);
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Volume().firstHeader, 2040);
  EntryList list;
  InitEntryList(list);
  LoadEntryList(list, {});
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(ExtractAll(*list.first), "hello");

  OpenBytes(std::string(2041, 'x') + volume);
  EXPECT_EQ(VolumeError(), kMsgNotAVolume);
  // A file without a header still counts as open, unlike a missing file, so the caller has to look
  // at VolumeError and not only at VolumeIsOpen.
  EXPECT_TRUE(VolumeIsOpen());
}

TEST_F(VolumeAccessTest, FilesThatHoldNoHeader) {
  // Tries each prefix of the method mark, from an empty file to all five bytes, so the scan must
  // cope with files shorter than what it looks for.
  for (std::size_t n = 0; n <= 5; ++n) {
    OpenBytes(std::string("-mv1-").substr(0, n));
    EXPECT_EQ(VolumeError(), kMsgNotAVolume) << n << " bytes";
  }
  OpenVolume("C:\\MISSING.MRV");
  EXPECT_EQ(VolumeError(), dos::kFileNotFound);
  EXPECT_FALSE(VolumeIsOpen());
}

TEST_F(VolumeAccessTest, LoadInVolumeOrderWithFilter) {
  OpenBytes(BuildVolume({{"0003.PAS", "c"}, {"0001.PAS", "a"}, {"NOTE.TXT", "n"}}));
  EntryList list;
  InitEntryList(list);
  // An empty name list filters nothing out; a list whose patterns match no entry ends in
  // kMsgNoEntries instead, as the last load here shows.
  LoadEntryList(list, {});
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"0003.PAS", "0001.PAS", "NOTE.TXT"}));
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.last->header.fileName, "NOTE.TXT");
  EXPECT_EQ(list.last->previous->previous, list.first);
  // A header takes 189 bytes plus the file name, so the 8 characters of "0003.PAS" put the data at
  // 189 + 8 = 197.
  EXPECT_EQ(list.first->dataPosition, 197);
  EXPECT_EQ(list.first->headerPosition, 0);

  NameList pas;
  AddPattern("*.PAS", pas);
  InitEntryList(list);
  LoadEntryList(list, pas);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"0003.PAS", "0001.PAS"}));
  NameList none;
  AddPattern("*.XYZ", none);
  InitEntryList(list);
  LoadEntryList(list, none);
  EXPECT_EQ(VolumeError(), kMsgNoEntries);
  EXPECT_EQ(list.count, 0);
}

// Equal keys come out in reverse reading order, in each sorted case. For order 3 the numbers are
// 3, 1, 2, 2, so entry 2 comes first, then 4 before 3, then 1. Order 9 gives 4, 3, 2, 1, which
// here is both the result of order 1 and the volume order reversed.
TEST_F(VolumeAccessTest, OrderedLoads) {
  std::vector<TestEntry> entries = {
      TestEntry("1", "x").Described("B", "Z", 3),
      TestEntry("2", "x").Described("A", "Y", 1),
      TestEntry("3", "x").Described("B", "X", 2),
      TestEntry("4", "x").Described("AB", "X", 2),
  };
  OpenBytes(BuildVolume(entries));
  const struct {
    std::uint8_t order;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"1", "2", "3", "4"}},
      {1, {"4", "3", "2", "1"}},  // equal authors: the one read later first
      {2, {"2", "4", "3", "1"}},  // "A" < "AB" < "B"; equal titles reversed
      {3, {"2", "4", "3", "1"}},
      {9, {"4", "3", "2", "1"}},
  };
  for (const auto& c : cases) {
    EntryList list;
    InitEntryList(list);
    LoadEntryListOrdered(list, {}, c.order);
    EXPECT_EQ(Names(list), c.names) << "order " << int(c.order);
    EXPECT_EQ(list.last->next, nullptr);
    EXPECT_EQ(list.first->previous, nullptr);
    std::vector<std::string> backwards;
    // Walking from the end and inserting at the front gives the names in forward order again, so a
    // wrong previous link shows up as a difference from c.names.
    for (const EntryNode* n = list.last; n != nullptr; n = n->previous) backwards.insert(backwards.begin(), n->header.fileName.str());
    EXPECT_EQ(backwards, c.names);
  }
}

// Loading by name opens the volume itself and leaves it open; FreeListNodes empties the list and
// also closes the volume. The same list object can then take another volume without a separate
// InitEntryList.
TEST_F(VolumeAccessTest, ListLoadByNameTagsAndFrees) {
  drive_.write("TEST.MRV", BuildVolume({{"A", "1"}, {"B", "2"}}));
  EntryList list;
  list.sortMode = kSortTitle;
  LoadVolumeIntoList(list, "C:\\TEST.MRV");
  EXPECT_EQ(VolumeError(), kMsgOk);
  ASSERT_EQ(list.count, 2);
  EXPECT_TRUE(VolumeIsOpen());
  FreeListNodes(list);
  EXPECT_FALSE(VolumeIsOpen());
  EXPECT_EQ(list.count, 0);
  drive_.write("OTHER.MRV", BuildVolume({{"C", "3"}}));
  LoadVolumeIntoList(list, "C:\\OTHER.MRV");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"C"}));
  FreeListNodes(list);
  LoadVolumeIntoList(list, "C:\\NONE.MRV");
  EXPECT_EQ(VolumeError(), dos::kFileNotFound);
}

// Removes a middle node, the head and the tail, which each touch different links, until one node
// is both first and last.
TEST_F(VolumeAccessTest, RemoveEntryNodeKeepsTheLinks) {
  OpenBytes(BuildVolume({{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}));
  EntryList list;
  InitEntryList(list);
  LoadEntryList(list, {});
  RemoveEntryNode(list, list.first->next);  // B
  RemoveEntryNode(list, list.first);        // A
  RemoveEntryNode(list, list.last);         // D
  // This node is in no list and lives on the stack, so RemoveEntryNode must neither change the
  // count nor free it.
  EntryNode stranger;
  RemoveEntryNode(list, &stranger);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"C"}));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.first, list.last);
  EXPECT_EQ(list.first->previous, nullptr);
  EXPECT_EQ(list.first->next, nullptr);
}

// Damaged volumes: each load ends with its code and keeps the entries read
// before the damage.
TEST_F(VolumeAccessTest, DamagedHeaders) {
  const std::string first = EntryBytes({"A.PAS", "first entry"});
  const std::string second = EntryBytes({"B.PAS", "second entry"});
  const std::string good = first + second + std::string(1, '\0') + testing::TrailerBytes("T", 2);
  // Turns an offset within the second entry into one within the whole volume; the first entry
  // stays intact so that there is something to keep.
  auto at = [&](std::size_t offsetInSecond) { return first.size() + offsetInSecond; };
  struct Case {
    const char* what;
    std::string bytes;
    MessageCode code;
    std::vector<std::string> loaded;
  };
  const std::vector<std::string> one = {"A.PAS"}, both = {"A.PAS", "B.PAS"};
  auto flip = [&](std::size_t pos) {
    std::string b = good;
    // Flipping one bit changes the byte whatever its value was, so the header no longer agrees
    // with its checksum.
    b[pos] = static_cast<char>(b[pos] ^ 0x40);
    return b;
  };
  // Sets the second header's packed size and seals it again.
  auto withPackedSize = [&](std::uint32_t size) {
    std::string b = good;
    // The packed size is stored low byte first at offsets 7 to 10 of the header. The checksum at
    // offset 1 is then recomputed with the name length 5 of "B.PAS", so the load fails because of
    // the size and not because of the checksum.
    for (int i = 0; i < 4; ++i) b[at(7 + i)] = static_cast<char>(size >> (8 * i));
    b[at(1)] = static_cast<char>(HeaderChecksum(reinterpret_cast<const std::uint8_t*>(b.data() + at(0)), 5));
    return b;
  };
  // The two huge sizes differ in whether the next position still fits a signed 32-bit number.
  // 0x70000000 plus a few hundred bytes fits, so the entry is kept and the walk fails at the
  // following header. 0x7FFFFFF0 leaves room for only 15 more, less than the data position, so the
  // entry itself is refused. With -194 the data size cancels the 189 + 5 header bytes exactly.
  const std::vector<Case> cases = {
      {"byte after a title's text", flip(at(38 + 1 + 5)), kMsgBadFormat, one},
      {"method dash", flip(at(6)), kMsgBadFormat, one},
      {"crc16 byte", flip(at(187 + 5)), kMsgBadFormat, one},
      {"cut in the fixed part", good.substr(0, at(100)), kMsgBadFormat, one},
      {"cut in the name", good.substr(0, at(189)), kMsgReadPastEnd, one},
      {"no end marker", first + second, kMsgBadFormat, both},
      // A size that would lead the walk back to the header itself.
      {"negative packed size", withPackedSize(static_cast<std::uint32_t>(-194)), kMsgBadFormat, one},
      {"packed size past the end", withPackedSize(0x70000000), kMsgBadFormat, both},
      {"packed size past 2 GB", withPackedSize(0x7FFFFFF0), kMsgBadFormat, one},
  };
  for (const auto& c : cases) {
    OpenBytes(c.bytes);
    // Opening succeeds in every case because the first header is sound; the damage comes to light
    // only when the load walks on to the second.
    ASSERT_EQ(VolumeError(), kMsgOk) << c.what;
    EntryList list;
    InitEntryList(list);
    LoadEntryList(list, {});
    EXPECT_EQ(VolumeError(), c.code) << c.what;
    EXPECT_EQ(Names(list), c.loaded) << c.what;
  }
}

TEST_F(VolumeAccessTest, WalkingFromTheEndMarkerEndsAtOnce) {
  OpenBytes(BuildVolume({{"A", "abc"}}));
  const std::int32_t end = FindEndOfEntries();
  EXPECT_EQ(VolumeError(), kMsgOk);
  // The returned position lies just behind the one-byte end marker, hence the + 1; end - 1 below
  // puts the cursor on the marker itself.
  EXPECT_EQ(end, static_cast<std::int32_t>(EntryBytes({"A", "abc"}).size()) + 1);
  Volume().cursor = end - 1;
  EntryHeader h;
  std::int32_t pos = 0;
  // False together with kMsgOk means a regular end of entries; callers need the code to tell it
  // from a damaged header.
  EXPECT_FALSE(ReadHeaderAt(h, pos));
  EXPECT_EQ(VolumeError(), kMsgOk);
}

TEST_F(VolumeAccessTest, ExtractStoredAndCompressed) {
  const std::string big = Text(10000);
  OpenBytes(BuildVolume({TestEntry("S", big, kMethodStored),
                         {"C", Text(50000, 7)},
                         {"E", ""},
                         {"ONE", "A"}}));
  EntryList list;
  InitEntryList(list);
  LoadEntryList(list, {});
  ASSERT_EQ(list.count, 4);
  std::vector<std::uint32_t> blocks;
  EXPECT_EQ(ExtractAll(*list.first, &blocks), big);
  EXPECT_EQ(VolumeError(), kMsgOk);
  // Stored data goes out in blocks of 4096 with the rest last: 10000 = 4096 + 4096 + 1808.
  EXPECT_EQ(blocks, (std::vector<std::uint32_t>{4096, 4096, 1808}));
  blocks.clear();
  EXPECT_EQ(ExtractAll(*list.first->next, &blocks), Text(50000, 7));
  EXPECT_EQ(VolumeError(), kMsgOk);
  // A decoded block is handed on once it holds at least 4096 bytes, and the last decoding step may
  // run up to 59 bytes over, giving 4155. The final block may be shorter, so it is left out;
  // writing i + 1 keeps the bound from wrapping when blocks is empty.
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    EXPECT_GE(blocks[i], 4096u);
    EXPECT_LE(blocks[i], 4155u);
  }
  const EntryNode& empty = *list.first->next->next;
  // The builder stores empty content even though no method was asked for, so there is no packed
  // data at all and the checksum stays 0.
  EXPECT_EQ(empty.header.MethodKind(), kMethodStored);
  EXPECT_EQ(empty.header.packedSize, 0);
  EXPECT_EQ(empty.header.crc16, 0);
  EXPECT_EQ(ExtractAll(empty), "");
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(ExtractAll(*list.last), "A");
  // A single byte packs into two, so the packed size can exceed the original one.
  EXPECT_EQ(list.last->header.packedSize, 2);
}

TEST_F(VolumeAccessTest, ExtractFailures) {
  const std::string content = Text(3000, 3);
  std::string stored = EntryBytes(TestEntry("S", content, kMethodStored));
  std::string packed = EntryBytes({"P", content});
  std::string odd = EntryBytes(TestEntry("U", "abc", '5'));
  std::string damaged = packed;
  // The header of "P" is 190 bytes long, so offset 200 lies in the packed data. The header
  // checksum still holds, the entry loads, and only extraction notices the damage.
  damaged[200] = static_cast<char>(damaged[200] ^ 0x55);
  OpenBytes(odd + damaged + std::string(1, '\0') + testing::TrailerBytes("T", 2));
  EntryList list;
  InitEntryList(list);
  LoadEntryList(list, {});
  ASSERT_EQ(list.count, 2);
  ExtractAll(*list.first);
  EXPECT_EQ(VolumeError(), kMsgUnknownMethod);
  const std::string out = ExtractAll(*list.last);
  EXPECT_EQ(VolumeError(), kMsgBadCrc);
  // The sink gets the content before the checksum is judged, so a caller has to discard it on
  // kMsgBadCrc. Damaged codes may also make the last step overshoot the size by up to 59 bytes.
  EXPECT_GE(out.size(), content.size());
  EXPECT_LE(out.size(), content.size() + 59);

  // Data cut off by the end of the file.
  OpenBytes(stored.substr(0, 1000));
  InitEntryList(list);
  LoadEntryList(list, {});
  ASSERT_EQ(list.count, 1);  // the walk then meets no end marker
  ExtractAll(*list.first);
  EXPECT_EQ(VolumeError(), kMsgReadPastEnd);

  EntryNode node;
  EntryHeader h;
  std::int32_t pos = 0;
  // A compressed entry whose size lies: decoding stops near the end of the file.
  std::string liar = packed;
  // The original size sits low byte first at offsets 11 to 14, so this sets its top byte: 3000 is
  // 0x0BB8, and the header now claims 0x7F000BB8.
  liar[14] = '\x7F';  // originalSize about 2 GB
  liar[1] = static_cast<char>(HeaderChecksum(reinterpret_cast<const std::uint8_t*>(liar.data()), 1));
  OpenBytes(liar + std::string(1, '\0'));
  Volume().cursor = 0;
  SetVolumeError(kMsgOk);
  // Reads the header directly and fills the node by hand, without a list; pos comes back as the
  // position of the entry's data.
  ASSERT_TRUE(ReadHeaderAt(h, pos));
  node.header = h;
  node.dataPosition = pos;
  std::size_t produced = 0;
  SetExtractSink([&](const std::uint8_t*, std::uint32_t n) { produced += n; });
  Extract(node);
  EXPECT_EQ(VolumeError(), kMsgReadPastEnd);
  // Output has to be bounded by the data present, not by the claimed size. The sink only counts,
  // so a runaway decoder would not fill memory here.
  EXPECT_LT(produced, 1u << 20);
}

// Entries decoded ahead on workers reach the sink as Extract hands them on:
// the same content and the same code for every kind of entry a volume may
// hold, the damaged ones too, whether an entry is taken or passed over,
// and from one list to the next with the same workers.
TEST_F(VolumeAccessTest, EntriesDecodedAheadComeOutAsExtractGivesThem) {
  const std::string content = Text(3000, 3);
  std::string damaged = EntryBytes({"BADCRC", content});
  damaged[200] = static_cast<char>(damaged[200] ^ 0x55);
  // Claims far more content than its data holds: decoding reads past what
  // was read ahead for it.
  std::string liar = EntryBytes({"LIAR", content});
  // Sets the third size byte, so 3000 (0x0BB8) becomes 0x100BB8, or 1051576 bytes. The checksum is
  // renewed for the 4-letter name so that the header still loads.
  liar[13] = '\x10';  // originalSize about 1 MB
  liar[1] = static_cast<char>(HeaderChecksum(reinterpret_cast<const std::uint8_t*>(liar.data()), 4));
  std::string many;
  // Sizes grow from 100 to 23523 bytes, from less than one block to almost six, so that the work
  // per entry is uneven.
  for (int i = 0; i < 60; ++i) many += EntryBytes({"E" + std::to_string(i), Text(100 + 397 * i, 10 + i)});
  const std::string bigStored = EntryBytes(TestEntry("BIG", Text(9 << 20, 5), kMethodStored));  // beyond the window
  const std::string head = EntryBytes(TestEntry("S", Text(10000), kMethodStored)) + EntryBytes({"EMPTY", ""}) +
                           EntryBytes(TestEntry("ODD", "abc", '5')) + damaged + liar;
  // The last one is cut off by the end of the file.
  const std::string cut = EntryBytes(TestEntry("CUT", Text(5000, 9), kMethodStored)).substr(0, 3000);
  const struct {
    const char* what;
    std::string bytes;
  } volumes[] = {
      {"every kind", head + many + bigStored + std::string(1, '\0') + testing::TrailerBytes("T", 66)},
      {"cut off at its end", many + cut},
  };
  struct Outcome {
    std::string name, content;
    MessageCode code;
    bool operator==(const Outcome&) const = default;
  };
  // Extracts both volumes through one ExtractAhead and returns what the sink received with the
  // code for each entry. With 0 workers the result serves as the reference for the run with 3. The
  // worker settings belong to the shared volume state, so they are put back before returning.
  auto run = [&](unsigned workers, std::vector<std::uint32_t>* blocks) {
    const unsigned saved = Volume().workers;
    const std::int64_t savedFrom = Volume().workersFromBytes;
    Volume().workers = workers;
    Volume().workersFromBytes = 0;  // this small volume too
    std::vector<Outcome> out;
    ExtractAhead ahead;
    for (const auto& v : volumes) {
      OpenBytes(v.bytes);
      EntryList list;
      InitEntryList(list);
      LoadEntryList(list, {});
      // Begin is called anew for each list, after its volume has been opened and loaded, while the
      // ExtractAhead object itself is kept.
      ahead.Begin(list);
      int i = 0;
      for (const EntryNode* n = list.first; n != nullptr; n = n->next) {
        // Leaves out entries 7, 14 and so on, so results that were decoded ahead but never asked
        // for must not be given to the next entry. The special entries stand at places 1 to 5, 66
        // and 61, so none of them is skipped.
        if (++i % 7 == 0) continue;  // passed over
        std::string got;
        std::vector<std::uint32_t> sizes;
        ahead.Extract(*n, [&](const std::uint8_t* b, std::uint32_t c) {
          got.append(reinterpret_cast<const char*>(b), c);
          sizes.push_back(c);
        });
        for (std::size_t k = 0; k + 1 < sizes.size(); ++k) blocks->push_back(sizes[k]);
        out.push_back({n->header.fileName.str(), got, VolumeError()});
      }
    }
    Volume().workers = saved;
    Volume().workersFromBytes = savedFrom;
    return out;
  };
  std::vector<std::uint32_t> inTurn, decodedAhead;
  const std::vector<Outcome> expected = run(0, &inTurn), got = run(3, &decodedAhead);
  // Has to stop the test on a mismatch, because the loop below indexes both vectors with the same
  // i.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_TRUE(testing::SameBytes(got[i].content, expected[i].content)) << expected[i].name;
    EXPECT_EQ(got[i].code, expected[i].code) << expected[i].name;
  }
  // Every kind came out as it should, in its turn or ahead.
  std::map<std::string, MessageCode> codes;
  for (const Outcome& o : expected) codes[o.name] = o.code;
  EXPECT_EQ(codes["S"], kMsgOk);
  EXPECT_EQ(codes["ODD"], kMsgUnknownMethod);
  EXPECT_EQ(codes["BADCRC"], kMsgBadCrc);
  EXPECT_NE(codes["LIAR"], kMsgOk);
  EXPECT_EQ(codes["BIG"], kMsgOk);
  EXPECT_EQ(codes["CUT"], kMsgReadPastEnd);
  // The count restarts with each volume. The first has 5 + 60 + 1 = 66 entries and loses 9, the
  // second 60 + 1 = 61 and loses 8, which leaves 57 + 53 = 110.
  EXPECT_EQ(expected.size(), 66u - 9 + 61 - 8);  // every 7th passed over
  // Every block but an entry's last is a whole one, as the sink is promised.
  for (const std::uint32_t b : decodedAhead) EXPECT_TRUE(b >= 4096 && b <= 4155) << b;
}

TEST_F(VolumeAccessTest, TrailerRead) {
  const std::string entries = EntryBytes({"A", "abc"});
  OpenBytes(entries + std::string(1, '\0') + testing::TrailerBytes("MY TITLE", 7));
  VolumeTrailer t = ReadTrailer();
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(t.volumeTitle, "MY TITLE");
  EXPECT_EQ(t.entryCount, 7);
  EXPECT_EQ(t.banner, kArchiveBanner);

  // Without the maker's mark there is no trailer; a rebuild keeps the
  // default one then.
  OpenBytes(entries + std::string(1, '\0') + "leftover bytes of a longer entry");
  t = ReadTrailer();
  EXPECT_EQ(VolumeError(), kMsgNotAVolume);
  EXPECT_EQ(t.volumeTitle, "UNTITLED");
  // Puts in a different title first, so the check below proves that ReadTrailerOrDefault really
  // writes the default over what was there.
  t.volumeTitle = "X";
  EXPECT_EQ(ReadTrailerOrDefault(t), kMsgOk);
  EXPECT_EQ(t.volumeTitle, "UNTITLED");

  // Another banner text that still holds the mark is accepted.
  OpenBytes(entries + std::string(1, '\0') +
            testing::TrailerBytes("X", 1, std::string("made by ") + std::string(kMakersMark)));
  t = ReadTrailer();
  EXPECT_EQ(VolumeError(), kMsgOk);
  EXPECT_EQ(t.volumeTitle, "X");
  // A trailer cut short is not read.
  OpenBytes(EntryBytes({"A", "abc"}).substr(0, 100));
  ReadTrailer();
  EXPECT_EQ(VolumeError(), kMsgReadPastEnd);
  EXPECT_EQ(ReadTrailerOrDefault(t), kMsgOk);
  EXPECT_EQ(t.volumeTitle, "UNTITLED");

  // A trailer that cannot be read is an error, never "no trailer".
  std::string big, noise;
  unsigned seed = 5;
  // Noise hardly compresses, so the 40 entries of 3000 bytes keep the file large. The shift takes
  // higher bits of the generator because its low bits repeat after short periods.
  for (int i = 0; i < 120000; ++i) noise.push_back(static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23));
  for (int i = 0; i < 40; ++i) big += EntryBytes({"E" + std::to_string(i), noise.substr(3000 * i, 3000)});
  OpenBytes(big + std::string(1, '\0') + testing::TrailerBytes("KEEP", 40));
  // Set only after the volume has been opened, so the fault strikes the trailer read; EIO has to
  // come back as dos::kReadFault and not as a default trailer.
  dos::SetFaultPlan({dos::FaultAction::kCount, 0, 0, 0, 1, EIO});
  EXPECT_EQ(ReadTrailerOrDefault(t), dos::kReadFault);
  // The check above is an EXPECT, which does not leave the test, so the plan is cleared even when
  // the check fails.
  dos::ClearFaultPlan();
}

// A volume without entries (its end marker and trailer, nothing else) is a
// volume that lists empty; an end marker alone, or bytes without any header,
// are no volume.
TEST_F(VolumeAccessTest, AVolumeWithoutEntriesOpensAndListsEmpty) {
  OpenBytes(std::string(1, '\0') + testing::TrailerBytes("EMPTY", 0));
  EXPECT_EQ(VolumeError(), kMsgOk);
  EntryList list;
  LoadEntryList(list, {});
  EXPECT_EQ(VolumeError(), kMsgNoEntries);
  EXPECT_EQ(list.count, 0u);
  // The load left kMsgNoEntries behind; the code is reset before the trailer is read from the same
  // open volume.
  SetVolumeError(kMsgOk);
  EXPECT_EQ(ReadTrailer().volumeTitle, "EMPTY");
  OpenBytes(std::string(1, '\0'));
  EXPECT_EQ(VolumeError(), kMsgNotAVolume);
  // With no entry to identify the file, the trailer has to end exactly at the end of the file; a
  // single extra byte makes it no volume.
  OpenBytes(std::string(1, '\0') + testing::TrailerBytes("EMPTY", 0) + "x");
  EXPECT_EQ(VolumeError(), kMsgNotAVolume);
}

// Readers never recover: what an interrupted rebuild of an older build left
// stays for the next writer, and the reader finds no volume.
TEST_F(VolumeAccessTest, ReadersChangeNothing) {
  const std::string volume = BuildVolume({{"A", "abc"}});
  drive_.write("LIB.)1(", volume);
  drive_.write("LIB.)2(", "half a vol");
  OpenVolume("C:\\LIB.MRV");
  EXPECT_EQ(VolumeError(), dos::kFileNotFound);
  EXPECT_FALSE(drive_.exists("LIB.MRV"));
  // Compares the complete leftover byte for byte, since a reader that renamed or rewrote it would
  // take away what the next writer needs.
  EXPECT_TRUE(testing::SameBytes(drive_.read("LIB.)1("), volume));
  EXPECT_TRUE(drive_.exists("LIB.)2("));
}

}  // namespace
}  // namespace morv
