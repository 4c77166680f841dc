/*
 * Checks the disk form of entry headers and volume trailers byte by byte, and the built-in table
 * of volume titles. The header tests share one sample header, encode it into a buffer of the
 * maximum size and then look at single offsets, damage bytes or decode it again. A header is
 * decoded in two steps, the fixed part first and then the name with its CRC-16, because the name's
 * length byte lies at the end of the fixed part.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "archive/volume_format.h"

namespace morv {
namespace {

EntryHeader SampleHeader() {
  EntryHeader h;
  h.SetMethod(kMethodCompressed);
  // The four bytes all differ, so a wrong byte order or a shifted field shows: 04 must land at
  // offset 7 and 01 at offset 10.
  h.packedSize = 0x01020304;
  h.originalSize = 0x0A0B0C0D;
  h.fileTime = 0x1234;
  h.fileDate = 0x5678;
  h.attributes = 0x20;
  h.crc32 = 0xCAFEBABE;
  h.volumeName = "ANSI.MRV";
  h.title = "A TITLE";
  h.author = "SOMEONE";
  h.keywords = "ONE,TWO";
  h.fileName = "0038.PAS";
  h.crc16 = 0xBEEF;
  SealHeader(h);
  return h;
}

TEST(VolumeFormat, HeaderDiskFormPutsEveryFieldAtItsOffset) {
  const EntryHeader h = SampleHeader();
  std::uint8_t d[kMaxHeaderBytes];
  // 187 fixed bytes, 8 of file name and 2 of CRC-16. The size byte at offset 0 leaves out the CRC:
  // 187 + 8 = 195 = 0xC3.
  ASSERT_EQ(EncodeHeader(h, d), 197u);
  EXPECT_EQ(d[0], 0xC3);  // 187 + 8
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 2), 5), "-mv1-");
  EXPECT_EQ(d[7], 0x04);
  EXPECT_EQ(d[10], 0x01);
  EXPECT_EQ(d[11], 0x0D);
  EXPECT_EQ(d[15], 0x34);
  EXPECT_EQ(d[16], 0x12);
  EXPECT_EQ(d[17], 0x78);
  EXPECT_EQ(d[19], 0x20);
  EXPECT_EQ(d[21], 0xBE);
  EXPECT_EQ(d[24], 0xCA);
  EXPECT_EQ(d[25], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 26), 8), "ANSI.MRV");
  EXPECT_EQ(d[38], 7);
  EXPECT_EQ(d[79], 7);
  EXPECT_EQ(d[115], 7);
  EXPECT_EQ(d[186], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d + 187), 8), "0038.PAS");
  EXPECT_EQ(d[195], 0xEF);
  EXPECT_EQ(d[196], 0xBE);
  const unsigned sum = std::accumulate(d + 2, d + 197, 0u);
  EXPECT_EQ(d[1], static_cast<std::uint8_t>(sum));
  EXPECT_EQ(HeaderChecksum(d, 8), d[1]);
}

TEST(VolumeFormat, DecodingAndEncodingKeepsTheBytesAfterEachText) {
  std::uint8_t d[kMaxHeaderBytes];
  const std::size_t n = EncodeHeader(SampleHeader(), d);
  // Leftovers of longer earlier texts inside the string fields.
  std::memset(d + 26 + 8, 'X', 4);
  // The title's text starts at 39 and the next length byte is at 79, so the field has 40 bytes: 7
  // used and 33 left over. The keywords likewise have 70, 7 used and 63 left over.
  std::memset(d + 39 + 7, 'Y', 33);
  std::memset(d + 116 + 7, 'Z', 63);
  EntryHeader h;
  DecodeFixedPart(d, h);
  DecodeNameAndCrc(d + kHeaderFixedPart, d[186], h);
  EXPECT_EQ(h.title, "A TITLE");
  EXPECT_EQ(h.fileName, "0038.PAS");
  EXPECT_EQ(h.crc16, 0xBEEF);
  std::uint8_t again[kMaxHeaderBytes];
  ASSERT_EQ(EncodeHeader(h, again), n);
  EXPECT_EQ(std::memcmp(d, again, n), 0);
  // Assigning a shorter text leaves the old bytes behind it, as the record held them.
  h.title = "AB";
  EncodeHeader(h, again);
  EXPECT_EQ(again[38], 2);
  // Offset 41 is the third character of the title field, still the T of "A TITLE" behind the new
  // "AB".
  EXPECT_EQ(again[41], 'T');
}

TEST(VolumeFormat, ChecksumCoversEveryByteFromOffsetTwoOn) {
  std::uint8_t d[kMaxHeaderBytes];
  const std::size_t n = EncodeHeader(SampleHeader(), d);
  for (std::size_t i = 2; i < n; ++i) {
    std::uint8_t copy[kMaxHeaderBytes];
    std::memcpy(copy, d, n);
    // Flipping the lowest bit changes the byte sum by exactly one, so its low eight bits must
    // differ.
    copy[i] ^= 0x01;
    EXPECT_NE(HeaderChecksum(copy, 8), d[1]) << "offset " << i;
  }
}

TEST(VolumeFormat, TrailerRoundTripAndMakersMark) {
  VolumeTrailer t = DefaultTrailer();
  EXPECT_EQ(t.banner.size(), 57u);
  EXPECT_EQ(t.volumeTitle, "UNTITLED");
  EXPECT_TRUE(HasMakersMark(t));
  t.volumeTitle = "MORV FILES AFTER : 02/28/95";
  t.entryCount = 282;
  std::uint8_t b[kTrailerSize];
  EncodeTrailer(t, b);
  // 282 is 0x011A, stored low byte first.
  EXPECT_EQ(b[127], 0x1A);
  EXPECT_EQ(b[128], 0x01);
  VolumeTrailer back;
  DecodeTrailer(b, back);
  EXPECT_EQ(back.volumeTitle, t.volumeTitle);
  EXPECT_EQ(back.entryCount, 282);

  back.banner = "other words ";
  back.banner += kMakersMark;
  back.banner += " here";
  EXPECT_TRUE(HasMakersMark(back));
  back.banner = "a banner without the mark";
  EXPECT_FALSE(HasMakersMark(back));
  // The mark beyond the text length does not count.
  back.banner = kArchiveBanner;
  // Shortening changes the length, while the mark's bytes may remain behind it in the field.
  back.banner.resize(3);
  EXPECT_FALSE(HasMakersMark(back));
}

TEST(VolumeFormat, VolumeTableRowsArePaddedTo49) {
  const auto& rows = VolumeTable();
  EXPECT_EQ(rows.front().view().substr(0, 31), "ANSI.MRV,ANSI CONTROL & OUTPUT ");
  EXPECT_EQ(rows.back().view().substr(0, 31), "WIN-OS2.MRV,WINDOWS & OS2 STUFF");
  for (const auto& row : rows) {
    EXPECT_EQ(row.size(), 49u) << row.str();
    for (std::size_t i = 49; i < 55; ++i) EXPECT_EQ(row.data()[i], 0);
  }
  EXPECT_EQ(VolumeTableTitle("PRINTING.MRV"), "PRINTING/PRINTER MANAGEMENT ROUTINES");
  EXPECT_EQ(VolumeTableTitle("MOUSE.MRV"), "RODENT MANAGMENT ROUTINES");
  // A name that is not in the table gives this fixed text; the lookup is case-sensitive, as the
  // next line shows.
  EXPECT_EQ(VolumeTableTitle("NOPE.MRV"), "UNKNOWN TITLE");
  EXPECT_EQ(VolumeTableTitle("ansi.mrv"), "UNKNOWN TITLE");
}

}  // namespace
}  // namespace morv
