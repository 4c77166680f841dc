// The bytes of a volume: entry headers, the end marker, the trailer, the
// header checksum, and the built-in table of the library's volumes.
//
// A volume is a run of entries (an `EntryHeader` of 189 + n bytes, n the
// length of the stored file name, followed by `packedSize` data bytes), the
// end marker (one 0 byte where the next `headerSize` would stand) and a
// 129-byte `VolumeTrailer`. Integers are little-endian. A string field of
// capacity c is a length byte and c character bytes; the bytes after the
// text are kept as they were read or left in the record, because the header
// checksum covers them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace morv {

constexpr std::size_t kHeaderFixedPart = 187;  // offsets 0..186, through the name's length byte
constexpr std::size_t kMaxStoredName = 68;     // longest name that keeps `headerSize` in a byte
constexpr std::size_t kMaxHeaderBytes = kHeaderFixedPart + 255 + 2;
constexpr std::size_t kTrailerSize = 129;

// "-mv1-": compressed; "-mv0-": stored. Only the character at offset 5 of a
// header (index 3 here) decides how the data is read.
constexpr char kMethodCompressed = '1';
constexpr char kMethodStored = '0';

// An entry header in memory: every field of the disk form, the file name at
// its full capacity, `crc16` in its own field. Copying a header copies the
// bytes after each text too.
struct EntryHeader {
  std::uint8_t headerSize = 0;
  std::uint8_t headerChecksum = 0;
  std::array<char, 5> method{};
  std::int32_t packedSize = 0;
  std::int32_t originalSize = 0;
  std::uint16_t fileTime = 0;
  std::uint16_t fileDate = 0;
  std::uint16_t attributes = 0;
  std::uint32_t crc32 = 0;
  ShortString<12> volumeName;
  ShortString<40> title;
  ShortString<35> author;
  ShortString<70> keywords;
  PathStr fileName;
  std::uint16_t crc16 = 0;

  char MethodKind() const { return method[3]; }
  void SetMethod(char kind) { method = {'-', 'm', 'v', kind, '-'}; }
};

// Writes the disk form (189 + n bytes, n = fileName length, at most
// kMaxStoredName) and returns its size. `headerSize` and `headerChecksum` are
// written as the record holds them.
std::size_t EncodeHeader(const EntryHeader& h, std::uint8_t* out);
// The fixed part (187 bytes) into h; the name characters and `crc16` come
// with DecodeNameAndCrc from the n + 2 bytes after it (n = fixed[186]).
void DecodeFixedPart(const std::uint8_t* fixed, EntryHeader& h);
void DecodeNameAndCrc(const std::uint8_t* bytes, std::size_t n, EntryHeader& h);
// Low 8 bits of the sum of the disk-form bytes from offset 2 through the
// last byte of `crc16` (n = the name's length).
std::uint8_t HeaderChecksum(const std::uint8_t* disk, std::size_t n);
// Sets headerSize = 187 + n and the checksum over the record's disk form.
void SealHeader(EntryHeader& h);

// The maker's mark and the archive banner every trailer written here carries.
constexpr std::string_view kMakersMark = "MORVOL";
constexpr std::string_view kArchiveBanner = "MORVOL snippet library volume, written by the MORV tools.";

struct VolumeTrailer {
  ShortString<60> banner;
  ShortString<65> volumeTitle;
  std::uint16_t entryCount = 0;
};
void EncodeTrailer(const VolumeTrailer& t, std::uint8_t* out);  // kTrailerSize bytes
void DecodeTrailer(const std::uint8_t* in, VolumeTrailer& t);
bool HasMakersMark(const VolumeTrailer& t);
// Banner, "UNTITLED", count 0.
VolumeTrailer DefaultTrailer();

// The 57 volumes of the library: "NAME.MRV,DESCRIPTION" padded with spaces to
// 49 characters, the rest of each field 0.
constexpr std::size_t kVolumeTableRows = 57;
const std::array<ShortString<55>, kVolumeTableRows>& VolumeTable();
// The description of the row of the volume whose whole file name is
// fileName (case matters), trimmed; "UNKNOWN TITLE" when no row names it.
Str255 VolumeTableTitle(std::string_view fileName);

}  // namespace morv
