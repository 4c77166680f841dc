// The buffered text reader: lines ended by LF, CR or CR LF through a small
// block buffer and held whole, the line index, whether a file is UTF-8, and
// every status with its text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/temp_drive.h"
#include "viewer/block_file.h"
#include "viewer/line_file.h"
#include "viewer/line_scan.h"

namespace morv {
namespace {

using testing::TempDrive;

// Every line of the file by ReadLine, in order, until a status other than 0.
std::vector<std::string> ReadAll(BlockFile& f, std::int16_t& endStatus) {
  std::vector<std::string> lines;
  std::string line;
  while (f.ReadLine(line) == 0) lines.push_back(line);
  // The loop ends on any status, an error as well as the end of the file, so the caller has to
  // check this value before trusting the lines to be complete.
  endStatus = f.status;
  return lines;
}

struct ReadCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;
};

TEST(BlockFileReadLine, LfCrAndCrLfEachEndALineAndLinesAreWhole) {
  // Bytes 0 to 254 are text and byte 255 is the CR, so the reader must remember the CR while it
  // loads the next block, or the LF there would give an extra empty line.
  std::string crLfSplit(255, 'a');  // CR is the last byte of block 1, LF the first of block 2
  crLfSplit += "\r\nnext\r\n";
  // Here that memory must be dropped after one LF: the second LF ends an empty line of its own.
  std::string crLfSplitEmpty(255, 'a');  // the same with an empty line behind the pair
  crLfSplitEmpty += "\r\n\nlast";
  const std::string longLine(300, 'x');
  const std::string manyBlocks(5000, 'y');
  // The NUL case gives its lengths, 5 bytes of content and 3 of text, because a string made from a
  // plain literal stops at the first NUL.
  const ReadCase cases[] = {
      {"CR LF lines, no extra empty line at the end", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF lines", "a\nb\nc\n", {"a", "b", "c"}},
      {"CR lines", "a\rb\r\rc", {"a", "b", "", "c"}},
      {"the three mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"empty LF lines", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"CR CR LF: a line, an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR: two line ends", "a\n\rb", {"a", "", "b"}},
      {"LF LF after CR LF", "a\r\n\nb\r", {"a", "", "b"}},
      {"one LF alone", "\n", {""}},
      {"one CR LF alone", "\r\n", {""}},
      {"a last line without a line end", "one\r\ntwo", {"one", "two"}},
      {"a final Ctrl-Z is no text", "one\ntwo\x1A", {"one", "two"}},
      {"a Ctrl-Z alone after the last line end", "one\n\x1A", {"one"}},
      {"a line of 300 characters is held whole", longLine + "\r\nafter\r\n", {longLine, "after"}},
      {"a line over many blocks", manyBlocks + "\nend", {manyBlocks, "end"}},
      {"CR LF split across two blocks", crLfSplit, {std::string(255, 'a'), "next"}},
      {"an LF after a split CR LF is a line end", crLfSplitEmpty, {std::string(255, 'a'), "", "last"}},
      {"NUL bytes are text", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    TempDrive drive;
    drive.write("T.TXT", c.content);
    // The block buffer belongs to the caller and has to outlive the open file. With 256 bytes, the
    // smallest size used here, the long cases cross many block borders.
    std::vector<std::uint8_t> buffer(256);
    BlockFile f;
    ASSERT_EQ(f.Open(buffer.data(), 256, drive.dos("T.TXT")), 0) << c.what;
    std::int16_t end = 0;
    EXPECT_EQ(ReadAll(f, end), c.lines) << c.what;
    EXPECT_EQ(end, kBlockEndOfFile) << c.what;
    f.Close();
  }
}

TEST(BlockFileReadLine, SkipLinePassesOverWhatReadLineWouldDeliver) {
  TempDrive drive;
  // The first line covers bytes 0 to 699, so skipping it passes through three blocks before the CR
  // LF is met. The lines behind it are an empty one, b, c and d, ended in different ways.
  drive.write("T.TXT", std::string(700, 'a') + "\r\n\nb\rc\r\nd");
  std::uint8_t buffer[256];
  BlockFile f;
  ASSERT_EQ(f.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  std::string line = "kept";
  ASSERT_EQ(f.SkipLine(), 0);
  ASSERT_EQ(f.SkipLine(), 0);  // the empty line after CR LF
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(line, "b");
  ASSERT_EQ(f.SkipLine(), 0);
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(line, "d");
  EXPECT_EQ(f.SkipLine(), kBlockEndOfFile);
}

TEST(BlockFileReadLine, AFailedReadLeavesTheCallersLineAlone) {
  TempDrive drive;
  drive.write("T.TXT", "only\r\n");
  std::uint8_t buffer[256];
  BlockFile f;
  ASSERT_EQ(f.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  std::string line;
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(f.ReadLine(line), kBlockEndOfFile);
  // The loop in ReadAll and similar callers can reuse one string: a failed read neither clears nor
  // changes it.
  EXPECT_EQ(line, "only");
}

TEST(BlockFileReadLine, ACtrlZThatOnlyEndsABlockInsideTheFileStays) {
  TempDrive drive;
  // The Ctrl-Z lies at offset 255 of 258 bytes. Dropping it at the end of every block, and not
  // just at the end of the file, would lose a character of text.
  std::string content(255, 'a');
  content += '\x1A';  // the last byte of block 1, not of the file
  content += "b\r";
  drive.write("T.TXT", content);
  std::uint8_t buffer[256];
  BlockFile f;
  ASSERT_EQ(f.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  std::string line;
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(line, std::string(255, 'a') + "\x1A" "b");
  // Seeking straight to the Ctrl-Z loads the block by another path, and the byte must count as
  // text there too.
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
  // The positions take both sides of the first block border, 255 and 256, then the last byte, and
  // then go back, so blocks are also loaded in reverse order.
  for (std::int64_t pos : {0, 255, 256, 599, 300, 1}) {
    ASSERT_EQ(f.Seek(pos), 0) << pos;
    EXPECT_EQ(f.Position(), pos);
    std::string line;  // no line end in the file: the line runs from pos to the end
    ASSERT_EQ(f.ReadLine(line), 0);
    EXPECT_EQ(line, content.substr(static_cast<std::size_t>(pos))) << pos;
  }
  // Blocks begin at 0, 256 and 512, and the last holds 88 bytes. Position 800 would need a block
  // starting at 768, which does not exist; 700 falls into the last block but behind its data,
  // hence the different status.
  EXPECT_EQ(f.Seek(800), kBlockEndOfFile);  // a block that is not there
  EXPECT_EQ(f.Seek(700), kBlockPastEnd);    // past the data of the last block
  EXPECT_EQ(f.Seek(599), 0);
  // Asking for the size must not disturb reading: the position set here has to be the same
  // afterwards.
  f.Seek(300);
  EXPECT_EQ(f.FileSize(), 600);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.Position(), 300);
  f.Close();
  EXPECT_EQ(f.Seek(0), kBlockZeroBufferSeek);
}

TEST(BlockFileSeek, PositionsPastFourGigabytesAreReached) {
  // A sparse file: its hole takes no disk and is never read.
  TempDrive drive;
  // The 5 is made 64 bits wide before the shift, since the result does not fit in 32 bits. The
  // added 17 puts the position inside a block and not at its start.
  const std::int64_t far = (std::int64_t{5} << 30) + 17;
  const std::string path = drive.host("BIG.TXT").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Writing at an offset far behind the end of a new file leaves the hole and makes the size far +
  // 6.
  ASSERT_EQ(::pwrite(fd, "tail\r\n", 6, far), 6);
  ::close(fd);
  std::uint8_t buffer[256];
  BlockFile f;
  ASSERT_EQ(f.Open(buffer, sizeof buffer, drive.dos("BIG.TXT")), 0);
  EXPECT_EQ(f.FileSize(), far + 6);
  ASSERT_EQ(f.Seek(far), 0);
  EXPECT_EQ(f.Position(), far);
  std::string line;
  ASSERT_EQ(f.ReadLine(line), 0);
  EXPECT_EQ(line, "tail");
  EXPECT_EQ(f.ReadLine(line), kBlockEndOfFile);
}

TEST(BlockFileOpen, StatusesAndTheirTexts) {
  TempDrive drive;
  std::uint8_t buffer[256];
  BlockFile f;
  EXPECT_EQ(f.Open(buffer, 0, drive.dos("T.TXT")), kBlockNoBuffer);
  EXPECT_EQ(f.ErrorText(), "IOerror 12");
  // A missing file gives 2 and a missing directory gives 3, so a caller can tell the two apart.
  EXPECT_EQ(f.Open(buffer, sizeof buffer, drive.dos("MISSING.TXT")), 2);
  EXPECT_EQ(f.ErrorText(), "File not found.");
  EXPECT_EQ(f.Open(buffer, sizeof buffer, drive.dos("NODIR\\X.TXT")), 3);
  EXPECT_EQ(f.ErrorText(), "Path not found.");

  // A status without a text of its own is shown as a number, taken as 16 bits without a sign: -2
  // becomes 65536 - 2 = 65534. The -1 has its own text and does not get that far.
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

// ---- The scans ----

// The line ends by the rule, one byte at a time.
std::size_t PlainLineEnds(const std::string& s, bool afterCr) {
  // A CR LF pair is counted at its CR, and the LF behind it adds nothing. So "\r\n\n" gives 1 + 0
  // + 1 = 2. The flag passed in stands for a CR just before the first byte, as when the data is
  // scanned in pieces.
  std::size_t n = 0;
  for (char c : s) {
    n += c == '\r' || (c == '\n' && !afterCr);
    // Set after the test above, which needs to know about the byte before this one.
    afterCr = c == '\r';
  }
  return n;
}

TEST(LineScan, CountAndFindAgreeWithTheRuleAtEveryOffset) {
  // Dense CR and LF around the 32-byte steps of the vector loops.
  std::mt19937 rng(3);
  // Half of the choices are line ends, so pairs fall on every kind of border; E9h is there to set
  // the flag for bytes above 7Fh.
  const char bytes[] = {'\r', '\n', 'a', '\xE9'};
  for (int round = 0; round < 400; ++round) {
    // Lengths run from 0 to 129, which covers empty input, inputs shorter than one vector step,
    // and up to four steps with a rest.
    std::string s(rng() % 130, ' ');
    for (auto& c : s) c = bytes[rng() % 4];
    const bool afterCr = rng() % 2 == 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    bool high = false;
    EXPECT_EQ(CountLineEnds(p, s.size(), afterCr, high), PlainLineEnds(s, afterCr)) << round;
    EXPECT_EQ(high, s.find('\xE9') != std::string::npos) << round;
    // The expected place is the first prefix that contains a counted line end, or the length when
    // there is none. With a CR before it, "\n\r" gives 1, because the LF at 0 belongs to the
    // earlier CR.
    std::size_t first = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (PlainLineEnds(s.substr(0, i + 1), afterCr) > 0) {
        first = i;
        break;
      }
    }
    EXPECT_EQ(FindLineEnd(p, s.size(), afterCr, high), first) << round;
    // FindCrOrLf knows nothing of an earlier CR and reports a leading LF too. The minimum turns
    // npos into the length, its answer when nothing is found.
    EXPECT_EQ(FindCrOrLf(p, s.size()), std::min(s.find_first_of("\r\n"), s.size())) << round;
  }
}

// ---- LineFile ----

std::string NumberedLines(int count, int seed) {
  std::mt19937 rng(seed);
  const char* ends[] = {"\r\n", "\n", "\r", "\r\n", "\n"};
  std::string s;
  for (int i = 1; i <= count; ++i) {
    // Every 97th line gets 700 more characters and so spans several blocks of 256, leaving blocks
    // in which no line begins.
    const int len = static_cast<int>(rng() % 40) + (i % 97 == 0 ? 700 : 0);  // now and then longer than a block
    s += "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(len), static_cast<char>('a' + i % 26));
    s += ends[i % 5];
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
  EXPECT_GT(file->indexUsed, 100u);  // the index really is used

  std::vector<std::string> sequential;
  for (std::int64_t n = 1; n <= file->lineCount; ++n) {
    ASSERT_EQ(file->GotoLine(n), 0);
    sequential.push_back(file->currentText);
  }
  std::vector<std::int64_t> order(static_cast<std::size_t>(file->lineCount));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int64_t>(i + 1);
  // In this order each GotoLine has to find its way from the index, backwards as often as
  // forwards, and cannot just read on from the line before.
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  for (std::int64_t n : order) {
    ASSERT_EQ(file->GotoLine(n), 0) << n;
    EXPECT_EQ(file->currentLine, n);
    EXPECT_EQ(file->currentText, sequential[static_cast<std::size_t>(n - 1)]) << n;
  }
  // The sequence itself matches plain reading from the start.
  BlockFile plain;
  // A block of 300 bytes puts the borders in other places than the 256 used above, so a mistake
  // tied to a border would show up as a difference.
  std::uint8_t buffer[300];
  ASSERT_EQ(plain.Open(buffer, sizeof buffer, drive.dos("T.TXT")), 0);
  std::int16_t end = 0;
  EXPECT_EQ(ReadAll(plain, end), sequential);
  plain.Close();
}

// The counting of Init against ReadLine line after line: the same line
// count, and as index entries the first line that begins in each block, on
// random mixes of CR, LF, Ctrl-Z, text and lines longer than a block, of
// sizes around multiples of the block.
TEST(LineFile, CountingInLargePiecesGivesWhatReadingLineByLineGives) {
  TempDrive drive;
  std::mt19937 rng(5);
  const std::string endings[] = {"", "\r", "\r\n", "\n", "x", "\x1A", "\r\x1A", "\n\x1A"};
  int cases = 0;
  for (int round = 0; round < 300; ++round) {
    std::string content;
    // Every third round has a size of 0 to 5 whole blocks plus 0 to 2 bytes, where an off-by-one
    // at a block border would show; the others take any size below 3000.
    const std::size_t size = round % 3 == 0 ? 256 * (rng() % 6) + rng() % 3 : rng() % 3000;
    const unsigned longLines = rng() % 4;
    while (content.size() < size) {
      // Out of 100 draws, 8 give a CR, 6 an LF, one a Ctrl-Z and up to three a long run. The
      // remaining draws give a letter.
      const unsigned r = rng() % 100;
      if (r < 8) content += '\r';
      else if (r < 14) content += '\n';
      else if (r < 15) content += '\x1A';
      else if (r < 15 + longLines) content += std::string(rng() % 700, 'L');
      else content += static_cast<char>('a' + r % 26);
    }
    // A long run may have overshot the size, so the content is cut back before the ending is
    // added.
    content.resize(size);
    content += endings[rng() % 8];
    drive.write("T.TXT", content);

    auto file = InitLineFile(drive.dos("T.TXT"), 256);
    ASSERT_TRUE(file);
    // The reference: ReadLine after ReadLine; the line after each one
    // begins where the read position stands.
    std::vector<std::uint8_t> buffer(256);
    BlockFile ref;
    ASSERT_EQ(ref.Open(buffer.data(), 256, drive.dos("T.TXT")), 0);
    ref.FileSize();
    // When the reference ends up with a status, as for an empty file, there is nothing to index:
    // the same status and no lines are expected, and the round does not count as a case.
    if (ref.status != 0) {
      EXPECT_EQ(file->status, ref.status);
      EXPECT_EQ(file->lineCount, 0);
      ref.Close();
      continue;
    }
    std::vector<LineIndexEntry> starts{{1, 0, false}};
    std::string line;
    while (ref.ReadLine(line) == 0) starts.push_back({static_cast<std::int64_t>(starts.size()) + 1, ref.Position(), ref.afterCr});
    ref.Close();
    // A start was noted behind every line read, the last one included, so one is too many: a file
    // of one line has two starts before this and one after.
    starts.pop_back();  // after the last line no line begins
    std::vector<LineIndexEntry> entries;
    // An entry is kept when its line begins in a later block than the previous entry. Starts at 0,
    // 40, 300 and 900 leave 0, 300 and 900, in blocks 0, 1 and 3; block 2 lies inside a line and
    // has no entry.
    for (const auto& s : starts)
      if (entries.empty() || s.position / 256 > entries.back().position / 256) entries.push_back(s);
    ++cases;
    ASSERT_EQ(file->status, 0) << round;
    ASSERT_EQ(file->lineCount, static_cast<std::int64_t>(starts.size())) << round;
    ASSERT_EQ(file->indexUsed, entries.size()) << round;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(file->index[i].line, entries[i].line) << round << " entry " << i;
      EXPECT_EQ(file->index[i].position, entries[i].position) << round << " entry " << i;
      EXPECT_EQ(file->index[i].afterCr, entries[i].afterCr) << round << " entry " << i;
    }
  }
  // Guards the comparison itself: if most rounds took the early way out, the test would pass
  // without having checked much.
  EXPECT_GT(cases, 250);
}

TEST(LineFile, AFileOfAnExactMultipleOfTheBlockSize) {
  TempDrive drive;
  std::string content;
  while (content.size() < 512) content += "0123456\r\n";  // 9 bytes a line
  // The loop stops at 57 lines, 513 bytes. Cutting to 510 leaves 56 whole lines of 504 bytes and
  // "012345", and the new CR LF fills exactly two blocks. Reaching the end on a border must not
  // add a 58th line.
  content.resize(512 - 2);
  content += "\r\n";
  drive.write("T.TXT", content);
  auto file = InitLineFile(drive.dos("T.TXT"), 256);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 0);
  ASSERT_EQ(file->lineCount, 57);
  ASSERT_EQ(file->GotoLine(57), 0);
  EXPECT_EQ(file->currentText, "012345");
  ASSERT_EQ(file->GotoLine(1), 0);
  EXPECT_EQ(file->currentText, "0123456");
}

TEST(LineFile, AnEmptyFileHasNoLines) {
  TempDrive drive;
  for (const char* content : {"", "\x1A"}) {
    drive.write("EMPTY.TXT", content);
    auto file = InitLineFile(drive.dos("EMPTY.TXT"), 8192);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, kBlockEndOfFile);
    EXPECT_EQ(file->lineCount, 0);
    // Cleared by hand so that the result checked next comes from GotoLine and not from the failed
    // opening.
    file->status = 0;
    EXPECT_EQ(file->GotoLine(1), kBlockPastEnd);
  }
}

TEST(LineFile, BeyondTheLastLineNothingChanges) {
  TempDrive drive;
  drive.write("T.TXT", "a\nb\n");
  auto file = InitLineFile(drive.dos("T.TXT"), 256);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->GotoLine(2), 0);
  EXPECT_EQ(file->GotoLine(3), kBlockPastEnd);
  // A refused line leaves the current line number and text as they were, so what is on display
  // stays valid.
  EXPECT_EQ(file->currentLine, 2);
  EXPECT_EQ(file->currentText, "b");
  file->status = 0;
  ASSERT_EQ(file->GotoLine(1), 0);
  EXPECT_EQ(file->currentText, "a");
}

TEST(LineFile, OnlyTheLineAskedForIsHeld) {
  // Reaching the line after a long one passes over the long one without
  // holding it.
  TempDrive drive;
  drive.write("T.TXT", "first\n" + std::string(100000, 'L') + "\nlast\n");
  auto file = InitLineFile(drive.dos("T.TXT"), 256);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->GotoLine(1), 0);
  ASSERT_EQ(file->GotoLine(3), 0);
  EXPECT_EQ(file->currentText, "last");
  // A string normally keeps its capacity when a shorter text is put in, so a small capacity shows
  // that the long line was not read into it on the way.
  EXPECT_LT(file->currentText.capacity(), 1000u);
  ASSERT_EQ(file->GotoLine(2), 0);
  EXPECT_EQ(file->currentText.size(), 100000u);
}

TEST(LineFile, AMissingFileKeepsItsStatusAndTheFullName) {
  TempDrive drive;
  auto file = InitLineFile("missing.txt", 8192);
  // A file that cannot be opened still gives an object. It carries the status and the full name in
  // capitals, which a message to the user can then show.
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 2);
  EXPECT_EQ(file->lineCount, 0);
  EXPECT_EQ(file->fileName, "C:\\MISSING.TXT");
}

TEST(LineFile, TheIndexGrowsWithTheFile) {
  // More blocks than an index of a fixed size would hold: every line is
  // still reached.
  TempDrive drive;
  std::string content;
  // Each line holds its own number, so any line can be checked without a second copy. Lines are at
  // most 7 bytes long, so one begins in every block and the index needs at least 9000 entries.
  for (int i = 1; content.size() < 256 * 9000; ++i) content += std::to_string(i) + "\n";
  drive.write("BIG.TXT", content);
  auto file = InitLineFile(drive.dos("BIG.TXT"), 256);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->status, 0);
  EXPECT_GE(file->indexUsed, 9000u);
  ASSERT_EQ(file->GotoLine(file->lineCount), 0);
  EXPECT_EQ(file->currentText, std::to_string(file->lineCount));
  ASSERT_EQ(file->GotoLine(12345), 0);
  EXPECT_EQ(file->currentText, "12345");
}

TEST(LineFile, NoObjectWhenMemoryIsShort) {
  TempDrive drive;
  drive.write("T.TXT", "a\r\n");
  EXPECT_FALSE(InitLineFile(drive.dos("T.TXT"), 255));  // a buffer below 256 bytes
  EXPECT_TRUE(InitLineFile(drive.dos("T.TXT"), 256));

  // No memory at all, or none once the index wants to grow.
  static int allowed = 0;
  // Every LF is a line of its own, so a line begins in each of the 79 blocks and the index has
  // that many entries to hold.
  const std::string many(20000, '\n');
  drive.write("MANY.TXT", many);
  for (int grants : {0, 1, 2, 3}) {
    allowed = grants;
    // Each call uses up one grant: with 2, the first two calls succeed and the third gets null.
    // The counter is static so that the lambda can use it without a capture.
    SetReaderAllocator([](std::size_t) -> void* { return allowed-- > 0 ? &allowed : nullptr; });
    EXPECT_FALSE(InitLineFile(drive.dos("MANY.TXT"), 256)) << grants;
  }
  // Back to the normal allocator: the same file now opens, so the failures above came from the
  // refused memory and not from its content.
  SetReaderAllocator(nullptr);
  EXPECT_TRUE(InitLineFile(drive.dos("MANY.TXT"), 256));
}

TEST(LineFile, AFileIsUtf8WhenItIsValidUtf8AndNotOnlyAscii) {
  // A character cut by the counting's pieces of 256 KiB still counts.
  std::string split(256 * 1024 - 1, 'a');
  // C3h is byte 262143, the last of the first piece, and A9h opens the second. A check that began
  // afresh with each piece would reject both halves.
  split += "\xC3\xA9\n";
  std::string brokenLate(300 * 1024, 'a');
  // The valid character at the start is not enough: the lone 82h at the end, in the second piece,
  // has to turn the answer back to false.
  brokenLate = "\xC3\xA9" + brokenLate + "\x82";
  // Plain ASCII gives false although it is valid UTF-8, since it reads the same either way. Among
  // the refused forms, ED A0 80 would be D800h, a surrogate, and F4 90 80 80 would be 110000h, one
  // past the highest code point.
  const struct {
    const char* what;
    std::string content;
    bool utf8;
  } cases[] = {
      {"ASCII only", "plain text\r\n", false},
      {"UTF-8 letters", "caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 \xF0\x9F\x98\x80\n", true},
      {"code page 437 letters", "caf\x82 na\x8Bve\r\n", false},
      {"a character cut by the end of the file", "caf\xC3", false},
      {"an overlong form", "\xC0\x80", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond 10FFFFh", "\xF4\x90\x80\x80", false},
      {"a character split between two pieces", split, true},
      {"a byte that is no UTF-8 far into the file", brokenLate, false},
  };
  for (const auto& c : cases) {
    TempDrive drive;
    drive.write("T.TXT", c.content);
    auto file = InitLineFile(drive.dos("T.TXT"), 8192);
    ASSERT_TRUE(file) << c.what;
    EXPECT_EQ(file->utf8, c.utf8) << c.what;
  }
}

}  // namespace
}  // namespace morv
