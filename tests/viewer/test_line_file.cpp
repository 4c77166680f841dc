// The buffered text reader: lines ended by CR through a small block buffer,
// the line index, and every status with its text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_drive.h"
#include "viewer/block_file.h"
#include "viewer/line_file.h"

namespace morv {
namespace {

using testing::TempDrive;

// Every line of the file by ReadLine, in order, until a status other than 0.
std::vector<std::string> ReadAll(BlockFile& f, std::int16_t& endStatus) {
  std::vector<std::string> lines;
  Str255 line;
  while (f.ReadLine(line) == 0) lines.push_back(line.str());
  endStatus = f.status;
  return lines;
}

struct ReadCase {
  const char* what;
  std::string content;
  std::uint16_t bufferSize;
  std::vector<std::string> lines;
};

TEST(BlockFileReadLine, LinesEndAtCrOnlyAndFollowTheAppendingRules) {
  const std::string longLine(300, 'x');
  std::string crLfSplit(255, 'a');  // CR is the last byte of block 1, LF the first of block 2
  crLfSplit += "\r\nnext\r\n";
  const ReadCase cases[] = {
      {"CR LF lines, no extra empty line at the end", "one\r\ntwo\r\n", 256, {"one", "two"}},
      {"a last line without CR", "one\r\ntwo", 256, {"one", "two"}},
      {"CR-only line ends", "a\rb\r\rc", 256, {"a", "b", "", "c"}},
      {"LF-only: one line holding the LFs", "a\nb\nc\n", 256, {"a\nb\nc\n"}},
      {"only the first LF of a line is dropped", "a\r\n\nb\r", 256, {"a", "\nb"}},
      {"a final Ctrl-Z is no text", "one\r\ntwo\x1A", 256, {"one", "two"}},
      {"a Ctrl-Z alone after the last CR", "one\r\n\x1A", 256, {"one"}},
      {"300 characters give the first 255; the next line follows its CR", longLine + "\r\nafter\r\n", 256,
       {std::string(255, 'x'), "after"}},
      {"CR LF split across two blocks", crLfSplit, 256, {std::string(255, 'a'), "next"}},
      {"NUL bytes are text", std::string("a\0b\r\n", 5), 256, {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    TempDrive drive;
    drive.write("T.TXT", c.content);
    std::vector<std::uint8_t> buffer(c.bufferSize);
    BlockFile f;
    ASSERT_EQ(f.Open(buffer.data(), c.bufferSize, drive.dos("T.TXT")), 0) << c.what;
    std::int16_t end = 0;
    EXPECT_EQ(ReadAll(f, end), c.lines) << c.what;
    EXPECT_EQ(end, kBlockEndOfFile) << c.what;
    f.Close();
  }
}

TEST(BlockFileReadLine, AFailedReadLeavesTheCallersLineAlone) {
  TempDrive drive;
  drive.write("T.TXT", "only\r\n");
  std::uint8_t buffer[256];
  BlockFile f;
  ASSERT_EQ(f.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  Str255 line;
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(f.ReadLine(line), kBlockEndOfFile);
  EXPECT_EQ(line, "only");
}

TEST(BlockFileReadLine, ACtrlZThatOnlyEndsABlockInsideTheFileStays) {
  TempDrive drive;
  std::string content(255, 'a');
  content += '\x1A';  // the last byte of block 1, not of the file
  content += "b\r";
  drive.write("T.TXT", content);
  std::uint8_t buffer[256];
  BlockFile f;
  ASSERT_EQ(f.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  Str255 line;
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(line.str(), std::string(255, 'a'));  // cut at 255: the 1Ah and "b" are consumed
  f.Seek(255);
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(line, "\x1A" "b");
}

TEST(BlockFileSeek, PositionsBytesAcrossBlocksAndRefusesWhatIsNotThere) {
  TempDrive drive;
  std::string content;
  for (int i = 0; i < 600; ++i) content += static_cast<char>('A' + i % 26);
  drive.write("T.TXT", content);
  std::uint8_t buffer[256];
  BlockFile f;
  ASSERT_EQ(f.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  for (std::int32_t pos : {0, 255, 256, 599, 300, 1}) {
    ASSERT_EQ(f.Seek(pos), 0) << pos;
    EXPECT_EQ(f.Position(), pos);
    Str255 line;  // no CR in the file: the line runs from pos to the end
    ASSERT_EQ(f.ReadLine(line), 0);
    EXPECT_EQ(line.view(), std::string_view(content).substr(static_cast<std::size_t>(pos), 255)) << pos;
  }
  EXPECT_EQ(f.Seek(800), kBlockEndOfFile);  // a block that is not there
  EXPECT_EQ(f.Seek(700), kBlockPastEnd);    // past the data of the last block
  EXPECT_EQ(f.Seek(599), 0);
  f.Seek(300);
  EXPECT_EQ(f.FileSize(), 600);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.Position(), 300);
  f.Close();
  EXPECT_EQ(f.Seek(0), kBlockZeroBufferSeek);
}

TEST(BlockFileOpen, StatusesAndTheirTexts) {
  TempDrive drive;
  std::uint8_t buffer[256];
  BlockFile f;
  EXPECT_EQ(f.Open(buffer, 0, drive.dos("T.TXT")), kBlockNoBuffer);
  EXPECT_EQ(f.ErrorText(), "IOerror 12");
  EXPECT_EQ(f.Open(buffer, sizeof buffer, drive.dos("MISSING.TXT")), 2);
  EXPECT_EQ(f.ErrorText(), "File not found.");
  EXPECT_EQ(f.Open(buffer, sizeof buffer, drive.dos("NODIR\\X.TXT")), 3);
  EXPECT_EQ(f.ErrorText(), "Path not found.");

  const std::pair<std::int16_t, const char*> texts[] = {
      {0, "Success"},
      {4, "Too many files opened."},
      {5, "File access denied."},
      {6, "Invalid file handle."},
      {100, "Attempted to read past End Of File."},
      {101, "Disk write error."},
      {102, "File not assigned."},
      {103, "File not opened."},
      {104, "File not open for input."},
      {200, "Divide by zero.  Buffersize = 0?"},
      {-1, "End Of File."},
      {31, "IOerror 31"},
      {-2, "IOerror 65534"},
  };
  for (const auto& [status, text] : texts) EXPECT_EQ(BlockFileErrorText(status), text) << status;
}

// ---- LineFile ----

std::string NumberedLines(int count, int seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (int i = 1; i <= count; ++i) {
    const int len = static_cast<int>(rng() % 40) + (i % 97 == 0 ? 400 : 0);  // now and then longer than a block
    s += "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(len), static_cast<char>('a' + i % 26));
    s += (i % 5 == 0) ? "\r" : "\r\n";
  }
  return s;
}

TEST(LineFile, EveryLineByGotoLineInRandomOrderEqualsSequentialReading) {
  TempDrive drive;
  drive.write("T.TXT", NumberedLines(2000, 7));
  auto file = InitLineFile(drive.dos("T.TXT"), 256);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->status, 0);
  ASSERT_EQ(file->lineCount, 2000);
  EXPECT_GT(file->indexUsed, 100);  // the index really is used

  std::vector<std::string> sequential;
  for (std::int32_t n = 1; n <= file->lineCount; ++n) {
    ASSERT_EQ(file->GotoLine(n), 0);
    sequential.push_back(file->currentText.str());
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(file->lineCount));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i + 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  for (std::int32_t n : order) {
    ASSERT_EQ(file->GotoLine(n), 0) << n;
    EXPECT_EQ(file->currentLine, n);
    EXPECT_EQ(file->currentText.str(), sequential[static_cast<std::size_t>(n - 1)]) << n;
  }
  // The sequence itself matches plain reading from the start.
  BlockFile plain;
  std::uint8_t buffer[300];
  ASSERT_EQ(plain.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  std::int16_t end = 0;
  EXPECT_EQ(ReadAll(plain, end), sequential);
  plain.Close();
}

// The counting of Init against ReadLine line after line: the same line
// count and the same index entries, on random mixes of CR, LF, Ctrl-Z, text
// and lines longer than a block, of sizes around multiples of the block.
TEST(LineFile, CountingABlockAtOnceGivesWhatReadingLineByLineGives) {
  TempDrive drive;
  std::mt19937 rng(5);
  const std::string endings[] = {"", "\r", "\r\n", "\n", "x", "\x1A", "\r\x1A", "\n\x1A"};
  int cases = 0;
  for (int round = 0; round < 300; ++round) {
    std::string content;
    const std::size_t size = round % 3 == 0 ? 256 * (rng() % 6) + rng() % 3 : rng() % 3000;
    const unsigned longLines = rng() % 4;
    while (content.size() < size) {
      const unsigned r = rng() % 100;
      if (r < 8) content += '\r';
      else if (r < 12) content += '\n';
      else if (r < 13) content += '\x1A';
      else if (r < 13 + longLines) content += std::string(rng() % 700, 'L');
      else content += static_cast<char>('a' + r % 26);
    }
    content.resize(size);
    content += endings[rng() % 8];
    drive.write("T.TXT", content);

    auto file = InitLineFile(drive.dos("T.TXT"), 256);
    ASSERT_TRUE(file);
    // The reference: ReadLine after ReadLine with the index rule of Init.
    std::vector<std::uint8_t> buffer(256);
    BlockFile ref;
    ASSERT_EQ(ref.Open(buffer.data(), 256, drive.dos("T.TXT")), 0);
    const std::int32_t total = ref.FileSize();
    if (ref.status != 0) {
      EXPECT_EQ(file->status, ref.status);
      EXPECT_EQ(file->lineCount, 0);
      ref.Close();
      continue;
    }
    const std::int32_t capacity = total / 256 + 1;
    std::vector<LineIndexEntry> entries{{1, 0}};
    std::int32_t count = 0;
    Str255 line;
    while (ref.ReadLine(line) == 0) {
      ++count;
      if (ref.block > entries.size() && static_cast<std::int32_t>(entries.size()) < capacity)
        entries.push_back({count + 1, ref.Position()});
    }
    ref.Close();
    ++cases;
    ASSERT_EQ(file->status, 0) << round;
    ASSERT_EQ(file->lineCount, count) << round;
    ASSERT_EQ(file->indexUsed, static_cast<std::int16_t>(entries.size())) << round;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(file->index[i].line, entries[i].line) << round << " entry " << i;
      EXPECT_EQ(file->index[i].position, entries[i].position) << round << " entry " << i;
    }
  }
  EXPECT_GT(cases, 250);
}

TEST(LineFile, AFileOfAnExactMultipleOfTheBlockSize) {
  TempDrive drive;
  std::string content;
  while (content.size() < 512) content += "0123456\r\n";  // 9 bytes a line
  content.resize(512 - 2);
  content += "\r\n";
  drive.write("T.TXT", content);
  auto file = InitLineFile(drive.dos("T.TXT"), 256);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 0);
  EXPECT_EQ(file->indexCapacity, 3);
  ASSERT_EQ(file->lineCount, 57);
  ASSERT_EQ(file->GotoLine(57), 0);
  EXPECT_EQ(file->currentText, "012345");
  ASSERT_EQ(file->GotoLine(1), 0);
  EXPECT_EQ(file->currentText, "0123456");
}

TEST(LineFile, AnEmptyFileHasNoLines) {
  TempDrive drive;
  drive.write("EMPTY.TXT", "");
  auto file = InitLineFile(drive.dos("EMPTY.TXT"), 8192);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, kBlockEndOfFile);
  EXPECT_EQ(file->lineCount, 0);
  file->status = 0;
  EXPECT_EQ(file->GotoLine(1), kBlockPastEnd);
}

TEST(LineFile, BeyondTheLastLineNothingChanges) {
  TempDrive drive;
  drive.write("T.TXT", "a\r\nb\r\n");
  auto file = InitLineFile(drive.dos("T.TXT"), 256);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->GotoLine(2), 0);
  EXPECT_EQ(file->GotoLine(3), kBlockPastEnd);
  EXPECT_EQ(file->currentLine, 2);
  EXPECT_EQ(file->currentText, "b");
  file->status = 0;
  ASSERT_EQ(file->GotoLine(1), 0);
  EXPECT_EQ(file->currentText, "a");
}

TEST(LineFile, AMissingFileKeepsItsStatusAndTheFullName) {
  TempDrive drive;
  auto file = InitLineFile("missing.txt", 8192);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 2);
  EXPECT_EQ(file->lineCount, 0);
  EXPECT_EQ(file->fileName, "C:\\MISSING.TXT");
}

TEST(LineFile, NoObjectWhenMemoryIsShort) {
  TempDrive drive;
  drive.write("T.TXT", "a\r\n");
  EXPECT_FALSE(InitLineFile(drive.dos("T.TXT"), 255));  // a buffer below 256 bytes
  EXPECT_TRUE(InitLineFile(drive.dos("T.TXT"), 256));

  // An index of more than 8191 entries.
  drive.write("BIG.TXT", std::string(256 * 8191, 'x'));
  EXPECT_FALSE(InitLineFile(drive.dos("BIG.TXT"), 256));
  EXPECT_TRUE(InitLineFile(drive.dos("BIG.TXT"), 512));

  SetReaderAllocator([](std::size_t) -> void* { return nullptr; });
  EXPECT_FALSE(InitLineFile(drive.dos("T.TXT"), 8192));
  SetReaderAllocator(nullptr);
}

}  // namespace
}  // namespace morv
