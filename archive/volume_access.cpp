/*
 * Keeps one open volume in a single static VolumeUnit and serves its headers, trailer and entry
 * contents. OpenVolume finds the first header and sets the cursor, which ReadHeaderAt then moves
 * from entry to entry for WalkHeaders. File bytes reach callers through ReadVolumeAt and the
 * unit's cache, so file, size and cache must change together, as in CloseVolume. Extract joins a
 * VolumeSource over that cache to DecodeEntry, which passes content on block by block. Some
 * operations stop on an error code left from before, so callers must handle it between steps.
 */
#include "archive/volume_access.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "archive/coder_pool.h"
#include "archive/crc.h"
#include "archive/library_change.h"
#include "archive/mv1_codec.h"
#include "text/file_names.h"

namespace morv {
namespace {

constexpr std::uint32_t kCacheWindow = 64 * 1024;
constexpr std::uint32_t kMaxPreload = 4 * 1024 * 1024;
constexpr std::uint32_t kScanSize = 2048;

// A length of zero makes the range test in ReadVolumeAt miss for every position; the buffer stays
// allocated for the next fill.
void InvalidateCache(VolumeUnit& v) { v.cacheLength = 0; }

// Sequential reads of the volume from a position, for the decompressor.
class VolumeSource : public ByteSource {
 public:
  explicit VolumeSource(std::int32_t pos) : pos_(pos) {}
  std::uint16_t Read(std::uint8_t* buf, std::uint32_t count, std::uint32_t& got) override {
    const std::uint16_t rc = ReadVolumeAt(pos_, buf, count, got);
    pos_ += static_cast<std::int32_t>(got);
    return rc;
  }

 private:
  std::int32_t pos_;
};

// Hands decoded blocks to the extraction sink. A damaged stream whose input
// has run out decodes zero bits for as long as its size asks; no valid
// stream produces more than 48 bytes per input byte (a 60-byte match takes
// at least 10 bits), so output beyond that bound over what the file still
// holds means the data is cut off.
class ExtractionSink : public ByteSink {
 public:
  // With 100 bytes available and 4096-byte blocks the limit is 48 * 116 + 8192 = 13760 bytes. A
  // data position past the end of the file gives a negative count, taken as 0. The sink is held by
  // reference and must outlive this object.
  ExtractionSink(const ExtractSink& sink, std::int64_t available)
      : sink_(sink), limit_(48 * (std::max<std::int64_t>(available, 0) + 16) + 2 * kBlockSize) {}
  std::uint16_t Write(const std::uint8_t* buf, std::uint32_t count) override {
    produced_ += count;
    if (produced_ > limit_) return kMsgReadPastEnd;
    if (sink_) sink_(buf, count);
    return 0;
  }

 private:
  const ExtractSink& sink_;
  std::int64_t limit_;
  std::int64_t produced_ = 0;
};

}  // namespace

VolumeUnit::VolumeUnit() : workers(DefaultWorkerCount()) {}
VolumeUnit::~VolumeUnit() = default;

VolumeUnit& Volume() {
  static VolumeUnit unit;
  return unit;
}

bool VolumeIsOpen() { return Volume().file.IsOpen(); }

void CloseVolume() {
  VolumeUnit& v = Volume();
  v.file.Reset();
  v.size = 0;
  // Otherwise bytes of this file would answer reads at the same positions of the next one.
  InvalidateCache(v);
}

PathStr WithVolumeExtension(std::string_view name) { return DefaultExtension(name, "LZH"); }

// The last offset tried is count - 6, so a field needs one more byte behind it. The size and
// checksum bytes stand before the field: a match at offset 2 gives position 0.
bool FirstHeaderIn(const std::uint8_t* bytes, std::uint32_t count, std::int32_t& position) {
  for (std::uint32_t i = 0; i + 5 < count; ++i) {
    if (bytes[i] == '-' && bytes[i + 1] == 'm' && bytes[i + 4] == '-') {
      position = static_cast<std::int32_t>(i) - 2;
      return true;
    }
  }
  return false;
}

bool IsEmptyVolumeImage(const std::uint8_t* bytes, std::uint32_t count, std::int32_t fileSize) {
  if (fileSize != static_cast<std::int32_t>(1 + kTrailerSize) || count < 1 + kTrailerSize || bytes[0] != 0)
    return false;
  VolumeTrailer trailer;
  DecodeTrailer(bytes + 1, trailer);
  return HasMakersMark(trailer);
}

// Reaching the end of the volume is no error: the code is 0 and got is less than count, so a
// caller that needs all the bytes must compare them. A request may span windows: with bytes 0 to
// 65535 cached, 1000 bytes from 65000 take 536 from the cache, refill it at 65536 and take the
// other 464.
std::uint16_t ReadVolumeAt(std::int32_t pos, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  VolumeUnit& v = Volume();
  got = 0;
  if (!v.file.IsOpen()) return kMsgFileNotOpen;
  if (pos < 0) return dos::kInvalidFunction;
  while (got < count) {
    const std::int64_t at = static_cast<std::int64_t>(pos) + got;
    if (at >= v.size) break;
    if (at < v.cacheStart || at >= static_cast<std::int64_t>(v.cacheStart) + v.cacheLength) {
      if (v.cache.size() < kCacheWindow) {
        try {
          v.cache.resize(kCacheWindow);
        } catch (const std::bad_alloc&) {
          return dos::kNotEnoughMemory;
        }
      }
      std::int32_t where = 0;
      std::uint16_t rc = dos::Seek(v.file.get(), static_cast<std::int32_t>(at), dos::kSeekStart, where);
      std::uint32_t n = 0;
      if (rc == 0) rc = dos::Read(v.file.get(), v.cache.data(), kCacheWindow, n);
      if (rc != 0) {
        // A read that fails may have overwritten part of the buffer, so the old range no longer
        // describes it.
        InvalidateCache(v);
        return rc;
      }
      v.cacheStart = static_cast<std::int32_t>(at);
      v.cacheLength = n;
      // The file gave nothing although v.size promised more; without this exit the loop would
      // repeat the same read forever.
      if (n == 0) break;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(at - v.cacheStart);
    const std::uint32_t take = std::min(count - got, v.cacheLength - offset);
    std::memcpy(buffer + got, v.cache.data() + offset, take);
    got += take;
  }
  return 0;
}

// A failure here sets no code, and ReadVolumeAt goes on in windows. A volume of at most 64 KB is
// skipped because one window read from its start holds all of it.
void PreloadVolume() {
  VolumeUnit& v = Volume();
  if (!v.file.IsOpen() || v.size <= static_cast<std::int32_t>(kCacheWindow) ||
      v.size > static_cast<std::int32_t>(kMaxPreload))
    return;
  try {
    if (v.cache.size() < static_cast<std::size_t>(v.size)) v.cache.resize(static_cast<std::size_t>(v.size));
  } catch (const std::bad_alloc&) {
    return;  // the windows will do
  }
  std::int32_t where = 0;
  std::uint32_t n = 0;
  // Must come before the read, which overwrites the buffer that cacheStart and cacheLength still
  // describe.
  InvalidateCache(v);
  if (dos::Seek(v.file.get(), 0, dos::kSeekStart, where) != 0 ||
      dos::Read(v.file.get(), v.cache.data(), static_cast<std::uint32_t>(v.size), n) != 0)
    return;
  v.cacheStart = 0;
  v.cacheLength = n;
}

void OpenVolume(std::string_view name, VolumeAccess access, std::int32_t start) {
  VolumeUnit& v = Volume();
  CloseVolume();
  v.name = name;
  v.justCreated = false;
  v.firstHeader = v.cursor = v.position = 0;
  if (access == VolumeAccess::kReadWrite && !ChangeCovers(v.name)) {
    SetVolumeError(dos::kLockViolation);
    return;
  }
  const std::uint8_t mode = access == VolumeAccess::kReadOnly ? dos::kReadOnly : dos::kReadWrite;
  if (const std::uint16_t rc = v.file.Open(v.name, mode)) {
    SetVolumeError(rc);
    return;
  }
  // ReadVolumeAt stops at v.size, which CloseVolume set to 0, so the size must be known before the
  // first bytes are read.
  if (const std::uint16_t rc = dos::FileSize(v.file.get(), v.size)) {
    SetVolumeError(rc);
    return;
  }
  // Only a reader opens a volume that stands behind other bytes.
  if (start < 0 || start > v.size || (start > 0 && access != VolumeAccess::kReadOnly)) {
    SetVolumeError(kMsgNotAVolume);
    return;
  }
  std::uint8_t head[kScanSize];
  std::uint32_t count = 0;
  if (const std::uint16_t rc = ReadVolumeAt(start, head, kScanSize, count)) {
    SetVolumeError(rc);
    return;
  }
  std::int32_t first = 0;  // a volume without entries walks from its end marker at once
  // FirstHeaderIn leaves first at 0 when it finds nothing. With start 1000, both a method field at
  // offset 2 and an empty volume put the first header position at 1000.
  if (FirstHeaderIn(head, count, first) || IsEmptyVolumeImage(head, count, v.size - start)) {
    v.firstHeader = v.cursor = start + first;
    SetVolumeError(kMsgOk);
    return;
  }
  SetVolumeError(kMsgNotAVolume);
}

void StartNewVolume(std::string_view name) {
  VolumeUnit& v = Volume();
  CloseVolume();
  const PathStr full = WithVolumeExtension(name);
  // Lock and existing file are tested under the completed name, and v.name is replaced only when
  // both tests pass.
  if (!ChangeCovers(full)) {
    SetVolumeError(dos::kLockViolation);
    return;
  }
  if (dos::File probe; probe.Open(full, dos::kReadOnly) == dos::kOk) {
    SetVolumeError(kMsgCannotCreate);
    return;
  }
  v.name = full;
  v.firstHeader = v.cursor = v.position = 0;
  v.size = 0;
  v.justCreated = true;
  SetVolumeError(kMsgOk);
}

MessageCode OpenForAdding(std::string_view path, VolumeTrailer& trailer, bool& created) {
  created = false;
  trailer = DefaultTrailer();
  OpenVolume(path, VolumeAccess::kReadWrite);
  if (VolumeError() == dos::kFileNotFound) {
    StartNewVolume(path);
    if (VolumeError() != kMsgOk) return VolumeError();
    created = true;
    trailer.volumeTitle = VolumeTableTitle(JustFileName(Volume().name));
    return kMsgOk;
  }
  if (VolumeError() == kMsgOk) ReadTrailerOrDefault(trailer);
  // Covers a failed open and a failed trailer read alike; CloseVolume sets no code, so the reason
  // is still there to return.
  if (VolumeError() != kMsgOk) CloseVolume();
  return VolumeError();
}

// Reads in two steps, since the name's length is known only from byte 186 of the fixed part; name
// and CRC-16 follow it. Go by the return value: a header refused for its packed size or checksum
// has already filled header and dataPosition.
bool ReadHeaderAt(EntryHeader& header, std::int32_t& dataPosition, HeaderBytes* raw) {
  VolumeUnit& v = Volume();
  HeaderBytes local;
  HeaderBytes& disk = raw != nullptr ? *raw : local;
  disk.size = 0;
  if (!v.file.IsOpen()) {
    SetVolumeError(kMsgFileNotOpen);
    return false;
  }
  if (v.cursor < 0) {
    SetVolumeError(kMsgBadFormat);
    return false;
  }
  std::uint32_t got = 0;
  if (const std::uint16_t rc = ReadVolumeAt(v.cursor, disk.bytes, kHeaderFixedPart, got)) {
    SetVolumeError(rc);
    return false;
  }
  // An end marker with just a trailer behind it gives fewer bytes than a fixed part, so this test
  // must precede the length test below.
  if (got >= 1 && disk.bytes[0] == 0) return false;  // the end marker
  // A volume cut off inside a fixed part, or one that ends without its end
  // marker, is malformed.
  if (got < kHeaderFixedPart || disk.bytes[2] != '-' || disk.bytes[6] != '-') {
    SetVolumeError(kMsgBadFormat);
    return false;
  }
  const std::size_t n = disk.bytes[186];
  if (const std::uint16_t rc = ReadVolumeAt(v.cursor + static_cast<std::int32_t>(kHeaderFixedPart),
                                            disk.bytes + kHeaderFixedPart, static_cast<std::uint32_t>(n + 2), got)) {
    SetVolumeError(rc);
    return false;
  }
  if (got < n + 2) {
    SetVolumeError(kMsgReadPastEnd);
    return false;
  }
  disk.size = kHeaderFixedPart + n + 2;
  DecodeFixedPart(disk.bytes, header);
  DecodeNameAndCrc(disk.bytes + kHeaderFixedPart, n, header);
  dataPosition = v.cursor + static_cast<std::int32_t>(disk.size);
  v.position = dataPosition;
  // A negative size, or one that carries the walk past the largest file
  // position, would send the walk backwards or round in a circle.
  const std::int64_t next = static_cast<std::int64_t>(dataPosition) + header.packedSize;
  if (header.packedSize < 0 || next > std::numeric_limits<std::int32_t>::max()) {
    SetVolumeError(kMsgBadFormat);
    return false;
  }
  // Data at 300 with 1000 packed bytes puts the next header at 1300. The move precedes the
  // checksum test, so a header with a wrong checksum still leaves the cursor past its entry.
  v.cursor = static_cast<std::int32_t>(next);
  if (HeaderChecksum(disk.bytes, n) != header.headerChecksum) {
    SetVolumeError(kMsgBadFormat);
    return false;
  }
  return true;
}

// An error left from before ends the walk before the first header. One header object serves the
// whole walk, so a visitor that keeps an entry must copy it, and it must leave v.cursor alone,
// where the next read starts.
void WalkHeaders(const HeaderVisit& visit) {
  VolumeUnit& v = Volume();
  v.cursor = v.firstHeader;
  EntryHeader header;
  std::int32_t dataPos = 0;
  while (VolumeError() == kMsgOk) {
    const std::int32_t headerPos = v.cursor;
    if (!ReadHeaderAt(header, dataPos)) break;
    if (!visit(header, headerPos, dataPos)) break;
  }
}

std::int32_t FindEndOfEntries() {
  WalkHeaders([](const EntryHeader&, std::int32_t, std::int32_t) { return true; });
  // The cursor rests on the one-byte end marker: an empty volume at position 0 gives 1, where its
  // trailer begins.
  return Volume().cursor + 1;
}

// Unlike ReadTrailerOrDefault, this keeps an error left from before and then returns the default
// trailer, and it reports a missing maker's mark as an error.
VolumeTrailer ReadTrailer() {
  VolumeUnit& v = Volume();
  VolumeTrailer result = DefaultTrailer();
  if (!v.file.IsOpen() || v.size == 0) return result;
  std::uint8_t bytes[kTrailerSize];
  std::uint32_t got = 0;
  std::uint16_t rc = kMsgReadPastEnd;
  if (v.size >= static_cast<std::int32_t>(kTrailerSize)) {
    rc = ReadVolumeAt(v.size - static_cast<std::int32_t>(kTrailerSize), bytes, kTrailerSize, got);
    if (rc == 0 && got < kTrailerSize) rc = kMsgReadPastEnd;
  }
  if (rc != 0 && VolumeError() == kMsgOk) SetVolumeError(rc);
  if (VolumeError() != kMsgOk) return result;
  VolumeTrailer read;
  DecodeTrailer(bytes, read);
  if (!HasMakersMark(read)) {
    SetVolumeError(kMsgNotAVolume);
    return result;
  }
  return read;
}

MessageCode ReadTrailerOrDefault(VolumeTrailer& trailer) {
  VolumeUnit& v = Volume();
  trailer = DefaultTrailer();
  SetVolumeError(kMsgOk);
  if (!v.file.IsOpen()) {
    SetVolumeError(kMsgFileNotOpen);
    return VolumeError();
  }
  if (v.size < static_cast<std::int32_t>(kTrailerSize)) return kMsgOk;
  std::uint8_t bytes[kTrailerSize];
  std::uint32_t got = 0;
  if (const std::uint16_t rc = ReadVolumeAt(v.size - static_cast<std::int32_t>(kTrailerSize), bytes, kTrailerSize, got)) {
    SetVolumeError(rc);
    return rc;
  }
  if (got < kTrailerSize) {
    // The size just read says otherwise: the file changed under the reader.
    SetVolumeError(kMsgReadPastEnd);
    return kMsgReadPastEnd;
  }
  VolumeTrailer read;
  DecodeTrailer(bytes, read);
  if (HasMakersMark(read)) trailer = read;
  return kMsgOk;
}

// Blocks reach the sink before the CRC-16 is checked, so the caller must discard them when the
// code is not kMsgOk. With an empty sink the entry is decoded and checked without output.
MessageCode DecodeEntry(const EntryHeader& h, ByteSource& packed, std::int64_t available, Mv1Decompressor& decoder,
                        const ExtractSink& sink) {
  std::uint16_t crc = kCrc16Start;
  switch (h.MethodKind()) {
    case kMethodStored: {
      std::vector<std::uint8_t> block;
      try {
        block.resize(kBlockSize);
      } catch (const std::bad_alloc&) {
        return dos::kNotEnoughMemory;
      }
      // The original size rules the loop: 10000 bytes come as 4096, 4096 and 1808. For size 0 the
      // CRC start value itself is compared with the stored one.
      std::int64_t remaining = h.originalSize;
      while (remaining > 0) {
        const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, kBlockSize));
        std::uint32_t got = 0;
        if (const std::uint16_t rc = packed.Read(block.data(), want, got)) return rc;
        if (got < want) return kMsgReadPastEnd;
        crc = UpdateCrc16(crc, block.data(), got);
        if (sink) sink(block.data(), got);
        remaining -= got;
      }
      break;
    }
    case kMethodCompressed: {
      if (decoder.Prepare() != 0) return dos::kNotEnoughMemory;
      ExtractionSink out(sink, available);
      const Mv1DecompressResult r = decoder.Decompress(packed, h.originalSize, out);
      if (r.code != 0) return r.code;
      crc = r.crc16;
      break;
    }
    default:
      return kMsgUnknownMethod;
  }
  return crc == h.crc16 ? kMsgOk : kMsgBadCrc;
}

// The installed sink is passed by reference, so it must not install or clear a sink while it runs.
void Extract(const EntryNode& node) { Extract(node, Volume().extractSink); }

// The node must come from the volume now open, since its data position is used as a position in
// that file. The decompressor is made at the first extraction and kept for later ones.
void Extract(const EntryNode& node, const ExtractSink& sink) {
  VolumeUnit& v = Volume();
  SetVolumeError(kMsgOk);
  if (!v.file.IsOpen()) {
    SetVolumeError(kMsgFileNotOpen);
    return;
  }
  if (!v.decompressor) v.decompressor.reset(new (std::nothrow) Mv1Decompressor);
  if (!v.decompressor) {
    SetVolumeError(dos::kNotEnoughMemory);
    return;
  }
  VolumeSource source(node.dataPosition);
  SetVolumeError(DecodeEntry(node.header, source, static_cast<std::int64_t>(v.size) - node.dataPosition,
                             *v.decompressor, sink));
}

void SetExtractSink(ExtractSink sink) { Volume().extractSink = std::move(sink); }
void SetHeaderFillHook(HeaderFillHook hook) { Volume().headerFill = std::move(hook); }
void ClearHooks() {
  Volume().extractSink = nullptr;
  Volume().headerFill = nullptr;
}

}  // namespace morv
