/*
 * Converts entry headers and trailers between their structs and their disk bytes, at fixed offsets
 * and with the low byte first, without touching a file. EncodeHeader writes the size and checksum
 * as the struct holds them, so SealHeader must run after the last field change and before the
 * header is written. Decoding a header takes two calls, because the fixed part holds the length of
 * the name that follows. The table at the end maps known volume file names to titles.
 */
#include "archive/volume_format.h"

#include <algorithm>
#include <cstring>

#include "text/string_ops.h"

namespace morv {
namespace {

// Writes 0x1234 as 34 12 whatever the byte order of the machine.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted as an int
// would run into the sign bit.
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A string field: length byte, then every byte of the field's capacity.
template <std::size_t Cap>
void PutField(const ShortString<Cap>& s, std::uint8_t* p) {
  // The bytes behind the text go to disk as they stand in the buffer, and the header checksum
  // counts them too.
  p[0] = static_cast<std::uint8_t>(s.size());
  std::memcpy(p + 1, s.data(), Cap);
}
template <std::size_t Cap>
void GetField(const std::uint8_t* p, ShortString<Cap>& s) {
  // Opens the whole capacity for the copy, then cuts to the length byte. That byte is limited to
  // the capacity: 200 in the 12-character volumeName gives 12.
  s.resize(Cap);
  std::memcpy(s.data(), p + 1, Cap);
  s.resize(std::min<std::size_t>(p[0], Cap));
}

}  // namespace

// The caller's buffer must hold the fixed part, the name and two CRC bytes, which is also the
// count returned. A name longer than kMaxStoredName is cut, and the length byte holds the cut
// length.
std::size_t EncodeHeader(const EntryHeader& h, std::uint8_t* out) {
  const std::size_t n = std::min(h.fileName.size(), kMaxStoredName);
  out[0] = h.headerSize;
  out[1] = h.headerChecksum;
  std::memcpy(out + 2, h.method.data(), 5);
  Put32(out + 7, static_cast<std::uint32_t>(h.packedSize));
  Put32(out + 11, static_cast<std::uint32_t>(h.originalSize));
  Put16(out + 15, h.fileTime);
  Put16(out + 17, h.fileDate);
  Put16(out + 19, h.attributes);
  Put32(out + 21, h.crc32);
  // Each field takes its capacity plus a length byte: volumeName fills 25 to 37, title 38 to 78,
  // author 79 to 114 and keywords 115 to 185, which puts the name's length at 186.
  PutField(h.volumeName, out + 25);
  PutField(h.title, out + 38);
  PutField(h.author, out + 79);
  PutField(h.keywords, out + 115);
  out[186] = static_cast<std::uint8_t>(n);
  std::memcpy(out + kHeaderFixedPart, h.fileName.data(), n);
  Put16(out + kHeaderFixedPart + n, h.crc16);
  return kHeaderFixedPart + n + 2;
}

void DecodeFixedPart(const std::uint8_t* p, EntryHeader& h) {
  h.headerSize = p[0];
  h.headerChecksum = p[1];
  std::memcpy(h.method.data(), p + 2, 5);
  // The unsigned value is taken as signed, so FF FF FF FF becomes -1, which ReadHeaderAt refuses
  // as a packed size.
  h.packedSize = static_cast<std::int32_t>(Get32(p + 7));
  h.originalSize = static_cast<std::int32_t>(Get32(p + 11));
  h.fileTime = Get16(p + 15);
  h.fileDate = Get16(p + 17);
  h.attributes = Get16(p + 19);
  h.crc32 = Get32(p + 21);
  GetField(p + 25, h.volumeName);
  GetField(p + 38, h.title);
  GetField(p + 79, h.author);
  GetField(p + 115, h.keywords);
}

// n is the length byte at 186 of the fixed part, and bytes must hold n + 2 bytes, since the CRC-16
// stands right behind the name.
void DecodeNameAndCrc(const std::uint8_t* bytes, std::size_t n, EntryHeader& h) {
  h.fileName.assign(std::string_view(reinterpret_cast<const char*>(bytes), n));
  h.crc16 = Get16(bytes + n);
}

std::uint8_t HeaderChecksum(const std::uint8_t* disk, std::size_t n) {
  // Eight bytes at a time, as four 16-bit lanes of even and of odd bytes; a
  // header has at most 32 such words, far from a lane's overflow. Only the
  // low 8 bits of the sum count.
  const std::size_t end = kHeaderFixedPart + n + 2;
  std::uint64_t lanes = 0;
  // Starts behind the size and checksum bytes, as a checksum cannot cover itself.
  std::size_t i = 2;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, disk + i, sizeof word);
    // Bytes 1 to 8 add 1+2, 3+4, 5+6 and 7+8 to the four lanes, 36 in all. A word adds at most 510
    // to a lane, so even 128 words fit in 16 bits.
    lanes += (word & 0x00FF00FF00FF00FFull) + ((word >> 8) & 0x00FF00FF00FF00FFull);
  }
  unsigned sum = 0;
  // Adds the last bytes, up to seven, that do not fill a word; a total of 300 comes out as 44.
  for (; i < end; ++i) sum += disk[i];
  for (int k = 0; k < 4; ++k) sum += static_cast<unsigned>((lanes >> (16 * k)) & 0xFFFF);
  return static_cast<std::uint8_t>(sum);
}

// The size counts the fixed part and the name but not the two CRC bytes behind them. The encoded
// copy still carries the old checksum at byte 1, which does no harm because the sum starts at byte
// 2.
void SealHeader(EntryHeader& h) {
  const std::size_t n = std::min(h.fileName.size(), kMaxStoredName);
  h.headerSize = static_cast<std::uint8_t>(kHeaderFixedPart + n);
  std::uint8_t disk[kMaxHeaderBytes];
  EncodeHeader(h, disk);
  h.headerChecksum = HeaderChecksum(disk, n);
}

void EncodeTrailer(const VolumeTrailer& t, std::uint8_t* out) {
  PutField(t.banner, out);
  PutField(t.volumeTitle, out + 61);
  Put16(out + 127, t.entryCount);
}

// Accepts whatever bytes it is given; HasMakersMark then tells whether they were a trailer.
void DecodeTrailer(const std::uint8_t* in, VolumeTrailer& t) {
  GetField(in, t.banner);
  GetField(in + 61, t.volumeTitle);
  t.entryCount = Get16(in + 127);
}

bool HasMakersMark(const VolumeTrailer& t) { return t.banner.view().find(kMakersMark) != std::string_view::npos; }

VolumeTrailer DefaultTrailer() {
  VolumeTrailer t;
  t.banner = kArchiveBanner;
  t.volumeTitle = "UNTITLED";
  t.entryCount = 0;
  return t;
}

// Built once, at the first call, and shared by reference afterwards. kVolumeTableRows must match
// the list: a surplus row does not compile, and a missing one leaves a row without name or title.
const std::array<ShortString<55>, kVolumeTableRows>& VolumeTable() {
  static const auto table = [] {
    static constexpr std::string_view kRows[kVolumeTableRows][2] = {
        {"ANSI.MRV", "ANSI CONTROL & OUTPUT"},
        {"ARCHIVES.MRV", "ARCHIVE HANDLING"},
        {"CHARS.MRV", "CHARACTER HANDLING"},
        {"CMDLINE.MRV", "COMMAND LINE ROUTINES"},
        {"COLOR.MRV", "TEXT/GRAPHICS COLORS"},
        {"COMM.MRV", "COMMUNICATIONS/INT14 ROUTINES"},
        {"COPYMOVE.MRV", "FILE COPY/MOVE ROUTINES"},
        {"CRC.MRV", "16/32 BIT CRC ROUTINES"},
        {"CRT.MRV", "CRT ROUTINES"},
        {"CURSOR.MRV", "CURSOR HANDLING ROUTINES"},
        {"DATATYPE.MRV", "DATA TYPE & COMPARE ROUTINES"},
        {"DATETIME.MRV", "DATE & TIME ROUTINES"},
        {"DESQVIEW.MRV", "DESQVIEW ROUTINES"},
        {"DIRS.MRV", "DIRECTORY HANDLING ROUTINES"},
        {"DOS.MRV", "DOS & ENVIRONMENT ROUTINES"},
        {"DRIVES.MRV", "DISK DRIVE HANDLING ROUTINES"},
        {"EGAVGA.MRV", "EGA/VGA ROUTINES"},
        {"ENCRYPT.MRV", "FILE & ENCRYPTION ROUTINES"},
        {"ENTRY.MRV", "INPUT AND FIELD ENTRY ROUTINES"},
        {"EXEC.MRV", "EXECUTION ROUTINES"},
        {"FAQ.MRV", "FREQUENTLY ASKED QUESTIONS/TUTORIALS"},
        {"FILES.MRV", "FILE HANDLING ROUTINES"},
        {"FINDREPL.MRV", "SEARCH/FIND/REPLACE ROUTINES"},
        {"GRAPHICS.MRV", "GRAPHICS ROUTINES"},
        {"HARDWARE.MRV", "HARDWARE DETECTION"},
        {"INTERRUP.MRV", "INTERRUPT HANDLING ROUTINES"},
        {"ISR.MRV", "ISR HANDLING ROUTINES"},
        {"JOYSTICK.MRV", "JOYSTICK ROUTINES"},
        {"KEYBOARD.MRV", "KEYBOARD I/O ROUTINES"},
        {"MAIL.MRV", "MAIL/QWK/HUDSON FILE ROUTINES"},
        {"MATH.MRV", "MATH ROUTINES"},
        {"MEMORY.MRV", "MEMORY/DPMI MANAGEMENT ROUTINES"},
        {"MENU.MRV", "MENU MANAGEMENT ROUTINES"},
        {"MISC.MRV", "ANYTHING NOT OTHERWISE CLASSIFIED"},
        {"MOUSE.MRV", "RODENT MANAGMENT ROUTINES"},
        {"NETWORK.MRV", "NOVELL/LANTASTIC NETWORK ROUTINES"},
        {"NUMBERS.MRV", "BITWISE TRANSLATIONS ROUTINES"},
        {"OOP.MRV", "OOP/TVISION ROUTINES"},
        {"PARSING.MRV", "PARSING/TOKENIZING ROUTINES"},
        {"POINTERS.MRV", "POINTERS, LINKING, LISTS, TREES"},
        {"PRINTING.MRV", "PRINTING/PRINTER MANAGEMENT ROUTINES"},
        {"RECORDS.MRV", "RECORD RELATED ROUTINES"},
        {"REDIRECT.MRV", "DOS REDIRECTION ROUTINES"},
        {"SAVESCRN.MRV", "SCREEN SAVING ROUTINES"},
        {"SCREEN.MRV", "SCREEN HANDLING ROUTINES"},
        {"SCROLL.MRV", "SCREEN SCROLLING ROUTINES"},
        {"SORTING.MRV", "SORTING ROUTINES"},
        {"SOUND.MRV", "SOUNDBLASTER/ADLIB/SPEAKER ROUTINES"},
        {"STREAMS.MRV", "STREAM HANDLING ROUTINES"},
        {"STRINGS.MRV", "STRING HANDLING ROUTINES"},
        {"TEXTEDIT.MRV", "TEXT EDITING ROUTINES"},
        {"TEXTFILE.MRV", "TEXT FILE MANAGEMENT ROUTINES"},
        {"TEXTWNDW.MRV", "TEXT WINDOWING ROUTINES"},
        {"TIMING.MRV", "TIMER/RESOLUTION ROUTINES"},
        {"TSR.MRV", "TSR UTILITIES AND ROUTINES"},
        {"UNITINFO.MRV", "UNIT INFORMATION ROUTINES"},
        {"WIN-OS2.MRV", "WINDOWS & OS2 STUFF"},
    };
    std::array<ShortString<55>, kVolumeTableRows> rows{};
    for (std::size_t i = 0; i < kVolumeTableRows; ++i) {
      rows[i] = kRows[i][0];
      rows[i] += ',';
      rows[i] += kRows[i][1];
      // The longest row, PRINTING.MRV with its title, is exactly 49 characters; shorter ones are
      // filled up with blanks.
      rows[i] = PadRight(rows[i], 49);
    }
    return rows;
  }();
  return table;
}

// The comparison is exact, so the letter case must match: CRC.MRV gives "16/32 BIT CRC ROUTINES",
// crc.mrv the unknown title.
Str255 VolumeTableTitle(std::string_view fileName) {
  // A row names its volume's whole file name before its comma: T.MRV is not
  // CRT.MRV.
  for (const auto& row : VolumeTable()) {
    // The first comma is the separator; titles such as "POINTERS, LINKING, LISTS, TREES" hold more
    // of them.
    const std::size_t comma = row.find(',');
    if (comma == ShortString<55>::npos || row.view().substr(0, comma) != fileName) continue;
    return Trim(row.view().substr(comma + 1));
  }
  return "UNKNOWN TITLE";
}

}  // namespace morv
