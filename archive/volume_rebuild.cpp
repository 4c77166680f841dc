#include "archive/volume_rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <vector>

#include "archive/coder_pool.h"
#include "archive/crc.h"
#include "archive/entry_list_loading.h"
#include "archive/library_change.h"
#include "archive/mv1_codec.h"
#include "archive/rebuild_names.h"
#include "archive/volume_access.h"
#include "platform/break_signals.h"
#include "platform/file_handle.h"
#include "text/file_names.h"
#include "text/string_ops.h"

namespace morv {
namespace {

constexpr std::uint32_t kOutBufferSize = 64 * 1024;
constexpr std::uint32_t kCopyBlock = 64 * 1024;

// Appends to the temporary volume through a buffer. Bytes already written
// can be overwritten in place (the reserved header of an entry) and the end
// can be moved back (a compressed entry replaced by its stored form). The
// first failure sticks: every later call reports it.
// The bytes at the start of a new volume that tell the opener where its
// first header stands (its scan for the method's "-m" and "-").
constexpr std::size_t kVolumeHeadBytes = 8;

class TempWriter : public ByteSink {
 public:
  bool Allocate() {
    try {
      buffer_.resize(kOutBufferSize);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  void Attach(dos::Handle h) {
    file_ = h;
    start_ = 0;
    length_ = 0;
    error_ = 0;
    head_ = {};
  }
  std::int64_t Position() const { return start_ + length_; }
  // The first bytes of the file as written so far (zeros where nothing is).
  const std::array<std::uint8_t, kVolumeHeadBytes>& Head() const { return head_; }

  std::uint16_t Write(const std::uint8_t* data, std::uint32_t count) override {
    // A break (SIGINT, SIGTERM, SIGHUP) stops the rebuild: what is written
    // goes, and the volume stays as it was.
    if (error_ == 0 && BreakPending()) error_ = kMsgCancelled;
    if (error_ == 0) KeepHead(Position(), data, count);
    while (error_ == 0 && count > 0) {
      if (length_ == buffer_.size() && Flush() != 0) break;
      const std::uint32_t take = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(buffer_.size()) - length_);
      std::memcpy(buffer_.data() + length_, data, take);
      length_ += take;
      data += take;
      count -= take;
    }
    return error_;
  }
  std::uint16_t WriteZeros(std::uint32_t count) {
    static const std::uint8_t kZeros[256] = {};
    while (error_ == 0 && count > 0) {
      const std::uint32_t take = std::min<std::uint32_t>(count, sizeof kZeros);
      Write(kZeros, take);
      count -= take;
    }
    return error_;
  }
  std::uint16_t Flush() {
    if (error_ != 0 || length_ == 0) return error_;
    std::uint32_t written = 0;
    std::uint16_t rc = dos::Write(file_, buffer_.data(), length_, written);
    if (rc == 0 && written < length_) rc = dos::kDiskWriteError;
    if (rc != 0) return error_ = rc;
    start_ += length_;
    length_ = 0;
    return 0;
  }
  // Moves the end back to pos; what stood after it is overwritten by the
  // next writes or cut off when the file is finished.
  std::uint16_t Rewind(std::int64_t pos) {
    if (error_ != 0) return error_;
    if (pos >= start_) {
      length_ = static_cast<std::uint32_t>(pos - start_);
      return 0;
    }
    if (Flush() != 0) return error_;
    if (const std::uint16_t rc = SeekTo(pos)) return error_ = rc;
    start_ = pos;
    return 0;
  }
  // Overwrites count bytes at pos, which lie before Position().
  std::uint16_t Patch(std::int64_t pos, const std::uint8_t* data, std::uint32_t count) {
    if (error_ != 0) return error_;
    KeepHead(pos, data, count);
    if (pos < start_) {
      const auto head = static_cast<std::uint32_t>(std::min<std::int64_t>(count, start_ - pos));
      std::uint32_t written = 0;
      std::uint16_t rc = SeekTo(pos);
      if (rc == 0) rc = dos::Write(file_, data, head, written);
      if (rc == 0 && written < head) rc = dos::kDiskWriteError;
      if (rc == 0) rc = SeekTo(start_);
      if (rc != 0) return error_ = rc;
      pos += head;
      data += head;
      count -= head;
    }
    if (count > 0) std::memcpy(buffer_.data() + (pos - start_), data, count);
    return 0;
  }

 private:
  std::uint16_t SeekTo(std::int64_t pos) {
    std::int32_t where = 0;
    return dos::Seek(file_, static_cast<std::int32_t>(pos), dos::kSeekStart, where);
  }
  void KeepHead(std::int64_t pos, const std::uint8_t* data, std::uint32_t count) {
    for (std::int64_t i = pos; i < static_cast<std::int64_t>(head_.size()) && i - pos < count; ++i)
      head_[static_cast<std::size_t>(i)] = data[i - pos];
  }

  dos::Handle file_ = dos::kNoHandle;
  std::vector<std::uint8_t> buffer_;
  std::int64_t start_ = 0;     // file position of buffer_[0]
  std::uint32_t length_ = 0;   // bytes waiting in the buffer
  std::uint16_t error_ = 0;
  std::array<std::uint8_t, kVolumeHeadBytes> head_{};
};

// A file read from its start, with the CRC-32 and the count of what was read.
class FileSource : public ByteSource {
 public:
  explicit FileSource(dos::Handle h) : file_(h) {}
  std::uint16_t Read(std::uint8_t* buf, std::uint32_t count, std::uint32_t& got) override {
    const std::uint16_t rc = dos::Read(file_, buf, count, got);
    crc32_ = UpdateCrc32(crc32_, buf, got);
    count_ += got;
    return rc;
  }
  std::uint32_t Crc32() const { return crc32_; }
  std::int64_t Count() const { return count_; }

 private:
  dos::Handle file_;
  std::uint32_t crc32_ = kCrc32Start;
  std::int64_t count_ = 0;
};

// What a new entry takes from its file besides the content.
struct FileFacts {
  std::int32_t size = 0;  // the bytes read, which the entry holds
  std::uint16_t fileTime = 0, fileDate = 0;
  std::uint16_t attributes = 0;  // read only without a header-fill hook
  std::uint32_t crc32 = kCrc32Start;
};

// Completes the header of a new entry from its file, as packed: method
// -mv1-, the sizes, the time stamp and the stored name; then the
// header-fill hook's fields (the hook sees crc32 holding the content's
// CRC-32), or without a hook the file's attributes and empty descriptive
// fields; last the CRC-16.
void FillFromFile(EntryHeader& record, std::string_view storedName, const FileFacts& file, std::int32_t packed,
                  std::uint16_t crc16) {
  VolumeUnit& v = Volume();
  record.SetMethod(kMethodCompressed);
  record.packedSize = packed;
  record.originalSize = file.size;
  record.fileTime = file.fileTime;
  record.fileDate = file.fileDate;
  record.fileName = storedName;
  if (v.headerFill) {
    record.crc32 = file.crc32;
    v.headerFill(record);
    record.fileName = storedName;
  } else {
    record.attributes = file.attributes;
    record.volumeName.clear();
    record.title.clear();
    record.author.clear();
    record.keywords.clear();
    record.crc32 = 0;
  }
  record.crc16 = crc16;
}

// One rebuild of the current volume, from Begin to Finish or Abandon: the
// new volume is written under the volume's temporary name while the old one
// stays where it is, open for reading. Destroyed while still running, it
// abandons: the temporary file goes, the volume was never touched. The new
// volume gets its trailer (the given one, or the old volume's) with the count
// of the entries written to it; Finish stages it for the library change's
// commit, which gives it the volume's name in one step.
class Rebuild {
 public:
  ~Rebuild() {
    if (active_) Abandon();
  }

  bool Begin(const std::optional<VolumeTrailer>& trailer, std::optional<std::uint16_t> entryCount);
  void Finish();
  void Abandon();
  // Appends the file `source` (open at its start, `size` bytes by its size
  // when it was opened) as a new entry, packed as it is read; its
  // attributes are taken by its name, `fullName`.
  void PackFile(dos::File& source, std::int32_t size, std::string_view fullName, std::string_view storedName,
                EntryHeader& record);
  // Appends a file packed ahead (content) as PackFile would have appended
  // it.
  void WriteFile(const FileFacts& file, const PackedContent& content, std::string_view storedName,
                 EntryHeader& record);
  // Writes a new entry made ready in memory: its header with method, sizes
  // and crc16 from the content, then the content.
  void WritePacked(EntryHeader record, const PackedContent& content);
  // Copies the bytes [from, to) of the volume unchanged: a run of entries
  // whose headers the walk before has read and checked.
  void CopyRange(std::int32_t from, std::int32_t to);

  // Counts entries written to the new volume; past the 65,535 a trailer can
  // count, the rebuild fails (kMsgVolumeFull).
  bool CountEntries(std::uint32_t n);

 private:
  bool active_ = false;
  bool tempCreated_ = false;
  bool newVolume_ = false;  // no old volume: StartNewVolume
  VolumeTrailer trailer_;
  bool countAsGiven_ = false;  // trailer_.entryCount stays: the caller gave it
  std::uint32_t entries_ = 0;
  PathStr temporary_;
  dos::File temp_;
  TempWriter out_;
  Mv1Compressor compressor_;
  std::vector<std::uint8_t> io_;
};

bool Rebuild::Begin(const std::optional<VolumeTrailer>& trailer, std::optional<std::uint16_t> entryCount) {
  VolumeUnit& v = Volume();
  newVolume_ = v.justCreated && !v.file.IsOpen();
  // A volume is changed only by the writer that holds its library's lock,
  // and only after a read-write open (which refuses a read-only volume) or a
  // start.
  if (!ChangeCovers(v.name)) {
    SetVolumeError(dos::kLockViolation);
    CloseVolume();
    return false;
  }
  if (!newVolume_ && !v.file.IsOpen()) {
    SetVolumeError(kMsgFileNotOpen);
    return false;
  }
  countAsGiven_ = entryCount.has_value() && trailer.has_value();
  if (trailer) {
    trailer_ = *trailer;
    if (countAsGiven_) trailer_.entryCount = *entryCount;
  } else if (newVolume_) {
    trailer_ = DefaultTrailer();
  } else if (ReadTrailerOrDefault(trailer_) != kMsgOk) {
    // An I/O error is not "no trailer": nothing is rewritten on a guess.
    CloseVolume();
    return false;
  }
  if (!newVolume_) PreloadVolume();
  temporary_ = TemporaryNameOf(v.name);
  active_ = true;
  if (const std::uint16_t rc = temp_.Create(temporary_, 0)) {
    SetVolumeError(rc);
    Abandon();
    return false;
  }
  tempCreated_ = true;
  out_.Attach(temp_.get());
  bool allocated = out_.Allocate() && compressor_.Prepare() == 0;
  if (allocated) {
    try {
      io_.resize(kCopyBlock);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) {
    SetVolumeError(dos::kNotEnoughMemory);
    Abandon();
    return false;
  }
  SetVolumeError(kMsgOk);
  return true;
}

void Rebuild::Abandon() {
  temp_.Reset();
  if (tempCreated_) dos::Erase(temporary_);
  tempCreated_ = false;
  active_ = false;
  CloseVolume();
}

void Rebuild::Finish() {
  VolumeUnit& v = Volume();
  if (entries_ == 0) {
    // Nothing is left: the volume goes at the commit, in one step; no
    // volume without entries is ever written.
    const PathStr volume = v.name;
    const bool existed = !newVolume_;
    const dos::Handle old = v.file.Release();
    Abandon();
    if (existed) StageErase(volume, old);
    SetVolumeError(kMsgOk);
    return;
  }
  // The volume must open at its first entry: a header whose method the
  // opener's scan does not take (a damaged one, which the walk passes in
  // the middle of a volume) would hide it and every entry after it, so a
  // rebuild that would put one first fails and the volume stays as it was.
  std::int32_t first = -1;
  if (!FirstHeaderIn(out_.Head().data(), static_cast<std::uint32_t>(out_.Head().size()), first) || first != 0) {
    SetVolumeError(kMsgBadFormat);
    Abandon();
    return;
  }
  const std::uint8_t endMarker = 0;
  std::uint16_t rc = out_.Write(&endMarker, 1);
  trailer_.banner = kArchiveBanner;
  if (!countAsGiven_) trailer_.entryCount = static_cast<std::uint16_t>(entries_);
  std::uint8_t trailerBytes[kTrailerSize];
  EncodeTrailer(trailer_, trailerBytes);
  if (rc == 0) rc = out_.Write(trailerBytes, kTrailerSize);
  if (rc == 0) rc = out_.Flush();
  if (rc == 0) rc = dos::TruncateHere(temp_.get());
  if (rc != 0) {
    SetVolumeError(rc);
    Abandon();
    return;
  }
  // Whole, with its trailer: its data goes to the disk from now on, and the
  // commit gives it the name.
  StageReplacement(v.name, temporary_, temp_.Release(), v.file.Release());
  tempCreated_ = false;
  active_ = false;
  CloseVolume();
  SetVolumeError(kMsgOk);
}

bool Rebuild::CountEntries(std::uint32_t n) {
  entries_ += n;
  if (entries_ <= kMostEntries) return true;
  SetVolumeError(kMsgVolumeFull);
  return false;
}

void Rebuild::PackFile(dos::File& source, std::int32_t size, std::string_view fullName, std::string_view storedName,
                       EntryHeader& record) {
  VolumeUnit& v = Volume();
  const auto n = static_cast<std::uint32_t>(storedName.size());
  const std::int64_t headerPos = out_.Position();
  const std::uint32_t headerBytes = static_cast<std::uint32_t>(kHeaderFixedPart) + n + 2;
  if (const std::uint16_t rc = out_.WriteZeros(headerBytes)) {
    SetVolumeError(rc);
    return;
  }
  std::int32_t packed = 0;
  std::uint16_t crc = 0;
  FileFacts file;
  if (size > 0) {
    FileSource content(source.get());
    const Mv1CompressResult r = compressor_.Compress(content, out_);
    if (r.code != 0) {
      SetVolumeError(r.code);
      return;
    }
    packed = r.packedSize;
    crc = r.crc16;
    file.crc32 = content.Crc32();
    // What was read, should the file have changed since its size was taken.
    size = static_cast<std::int32_t>(std::min<std::int64_t>(content.Count(), INT32_MAX));
  }
  file.size = size;
  dos::GetFileTime(source.get(), file.fileTime, file.fileDate);
  if (!v.headerFill) dos::GetAttributes(fullName, file.attributes);
  FillFromFile(record, storedName, file, packed, crc);
  if (packed > size) {
    std::int32_t where = 0;
    std::uint16_t rc = out_.Rewind(headerPos + headerBytes);
    if (rc == 0) rc = dos::Seek(source.get(), 0, dos::kSeekStart, where);
    std::int64_t remaining = size;
    while (rc == 0 && remaining > 0) {
      std::uint32_t got = 0;
      const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, kBlockSize));
      rc = dos::Read(source.get(), io_.data(), want, got);
      if (rc == 0 && got < want) rc = kMsgReadPastEnd;
      if (rc == 0) rc = out_.Write(io_.data(), got);
      remaining -= got;
    }
    if (rc != 0) {
      SetVolumeError(rc);
      return;
    }
    record.packedSize = size;
    record.method[3] = kMethodStored;
  }
  if (size == 0) record.method[3] = kMethodStored;
  SealHeader(record);
  std::uint8_t disk[kMaxHeaderBytes];
  EncodeHeader(record, disk);
  if (const std::uint16_t rc = out_.Patch(headerPos, disk, headerBytes)) {
    SetVolumeError(rc);
    return;
  }
  CountEntries(1);
}

void Rebuild::WriteFile(const FileFacts& file, const PackedContent& content, std::string_view storedName,
                        EntryHeader& record) {
  if (content.code != 0) {
    SetVolumeError(content.code);
    return;
  }
  FileFacts packedFile = file;
  packedFile.crc32 = content.crc32;
  FillFromFile(record, storedName, packedFile, static_cast<std::int32_t>(content.bytes.size()), content.crc16);
  WritePacked(record, content);
}

void Rebuild::WritePacked(EntryHeader record, const PackedContent& content) {
  if (content.code != 0) {
    SetVolumeError(content.code);
    return;
  }
  if (record.fileName.size() > kMaxStoredName) {
    SetVolumeError(kMsgBadFormat);
    return;
  }
  record.SetMethod(content.method);
  record.packedSize = static_cast<std::int32_t>(content.bytes.size());
  record.originalSize = content.originalSize;
  record.crc16 = content.crc16;
  SealHeader(record);
  std::uint8_t disk[kMaxHeaderBytes];
  const std::size_t n = EncodeHeader(record, disk);
  std::uint16_t rc = out_.Write(disk, static_cast<std::uint32_t>(n));
  if (rc == 0 && !content.bytes.empty())
    rc = out_.Write(content.bytes.data(), static_cast<std::uint32_t>(content.bytes.size()));
  if (rc != 0) {
    SetVolumeError(rc);
    return;
  }
  CountEntries(1);
}

void Rebuild::CopyRange(std::int32_t from, std::int32_t to) {
  VolumeUnit& v = Volume();
  std::int64_t remaining = std::int64_t{to} - from;
  std::int32_t pos = from;
  while (remaining > 0) {
    const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, io_.size()));
    std::uint32_t got = 0;
    std::uint16_t rc = ReadVolumeAt(pos, io_.data(), want, got);
    if (rc == 0 && got < want) rc = kMsgReadPastEnd;
    if (rc == 0) rc = out_.Write(io_.data(), got);
    if (rc != 0) {
      SetVolumeError(rc);
      return;
    }
    pos += static_cast<std::int32_t>(got);
    remaining -= got;
  }
  v.position = pos;
}

// F sorts before or together with E.
bool FileGoesFirst(const NameNode& f, const NameNode& e) {
  if (f.directory != e.directory) return f.directory < e.directory;
  if (f.name != e.name) return f.name < e.name;
  return f.extension <= e.extension;
}

// The name keys of `count` new entries (nameOf(i) their names) and the order
// in which they go in: by name, equal names in the order given. False (code
// 8) when memory is short.
template <class NameOf>
bool NameOrder(std::size_t count, NameOf nameOf, std::vector<NameNode>& keys, std::vector<std::size_t>& order) {
  try {
    keys.resize(count);
    order.resize(count);
  } catch (const std::bad_alloc&) {
    SetVolumeError(dos::kNotEnoughMemory);
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    SplitNameParts(nameOf(i), keys[i]);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return !FileGoesFirst(keys[b], keys[a]); });
  return true;
}

// The entries of the volume being rebuilt, for the merge with new ones; a
// new volume has none. False (with the code set) when they cannot be read.
bool LoadExisting(EntryList& existing) {
  VolumeUnit& v = Volume();
  if (v.justCreated) {
    v.justCreated = false;
    return true;
  }
  LoadEntryList(existing, NameList{});
  const MessageCode rc = VolumeError();
  // No entries is no fault; a volume cut off inside an entry is a damaged
  // one. Every other code (an I/O error, no memory) stays what it is.
  if (rc == kMsgNoEntries) SetVolumeError(kMsgOk);
  else if (rc == kMsgReadPastEnd) SetVolumeError(kMsgBadFormat);
  return VolumeError() == kMsgOk;
}

// Writes `count` new entries, sorted by keyOf(i), merged in name order with
// the existing ones, and finishes the rebuild. writeNew(i, e) writes new
// entry i before the existing entry e (nullptr at the end) and tells whether
// it took e's place. Existing entries that stay stand in one piece in the old
// volume until a new entry goes between them; such a run is copied as it is,
// in one go.
template <class KeyOf, class WriteNew>
void MergeInNameOrder(Rebuild& rebuild, const EntryList& existing, std::size_t count, KeyOf keyOf,
                      WriteNew writeNew) {
  std::size_t fi = 0;
  const EntryNode* e = existing.first;
  std::int32_t runStart = -1, runEnd = -1;
  auto copyRun = [&] {
    if (runStart >= 0) rebuild.CopyRange(runStart, runEnd);
    runStart = runEnd = -1;
  };
  while (fi < count || e != nullptr) {
    bool fileFirst = false;
    if (fi < count) {
      fileFirst = e == nullptr;
      if (!fileFirst) {
        NameNode eKey;
        SplitNameParts(e->header.fileName, eKey);
        fileFirst = FileGoesFirst(keyOf(fi), eKey);
      }
    }
    if (fileFirst) {
      copyRun();
      if (VolumeError() != kMsgOk) return;
      if (writeNew(fi, e)) e = e->next;
      ++fi;
    } else {
      const std::int32_t end = e->dataPosition + e->header.packedSize;
      if (runStart < 0 || runEnd != e->headerPosition) {
        copyRun();
        runStart = e->headerPosition;
      }
      runEnd = end;
      rebuild.CountEntries(1);
      e = e->next;
    }
    if (VolumeError() != kMsgOk) return;
  }
  copyRun();
  if (VolumeError() != kMsgOk) return;
  rebuild.Finish();
}

}  // namespace

namespace {

// A file smaller than this is read whole and packed ahead on a worker; a
// larger one is packed as it is read, in its turn.
constexpr std::int64_t kPackAheadFileLimit = 4 << 20;
// The file bytes read ahead that may wait at once, and the files per
// worker: what an add holds in memory stays bounded whatever the number of
// files.
constexpr std::int64_t kPackAheadBytes = 32 << 20;
constexpr std::size_t kPackAheadFilesPerWorker = 4;
// A file this small packs in less time than a worker takes to be handed it:
// it is packed here, as it is read.
constexpr std::int64_t kPackHereFileLimit = 1024;

// Large files the read ahead holds open for their turn at once: past them
// it waits until a turn has taken one.
constexpr std::size_t kPackAheadOpenFiles = 16;

// A file of an add as the look at it (and with workers the read ahead)
// left it for its turn.
struct FileAhead {
  enum class Kind : std::uint8_t {
    kSkipped,  // never goes in: a rebuild's own name, or the volume itself
    kFailed,   // code tells why
    kStream,   // open at its start in `source`: packed as it is read, in its turn
    kPacked,   // read whole and packed: content, or queued for packing: ticket
  };
  Kind kind = Kind::kStream;
  MessageCode code = kMsgOk;
  dos::File source;  // for kStream
  std::size_t ticket = 0;
  std::optional<PackedContent> content;  // packed as it was read
  FileFacts file;  // size by the open file for kStream; all of it, as read, for kPacked
};

// Looks at a file of an add as every add does, in this order: neither a
// rebuild's own name nor the volume itself goes in; a file that cannot be
// opened or sized, or whose stored name would not fit the header's size
// byte, fails with that code. Otherwise the file is left open at its start,
// to be packed (kStream).
FileAhead OpenToAdd(const FileToAdd& f) {
  FileAhead a;
  const VolumeUnit& v = Volume();
  if (IsRebuildName(JustFileName(f.source))) {
    a.kind = FileAhead::Kind::kSkipped;
    return a;
  }
  MessageCode rc = a.source.Open(f.source, dos::kReadOnly);
  if (rc == kMsgOk && v.file.IsOpen() && dos::SameFile(a.source.get(), v.file.get())) {
    a.source.Reset();
    a.kind = FileAhead::Kind::kSkipped;
    return a;
  }
  if (rc == kMsgOk) rc = dos::FileSize(a.source.get(), a.file.size);
  if (rc == kMsgOk && f.storedName.size() > kMaxStoredName) rc = kMsgBadFormat;
  if (rc != kMsgOk) {
    a.source.Reset();
    a.kind = FileAhead::Kind::kFailed;
    a.code = rc;
  }
  return a;
}

// The files of an add in their merge order, read ahead of their turn while
// workers pack them. Only this thread reads the files; a worker gets the
// bytes. Each file is looked at by OpenToAdd, as without workers, so a file
// that cannot go in fails with the same code; only the moment the file is
// read is earlier. A file too big to hold stays open for its turn, where it
// is packed as it is read.
class PackAhead {
 public:
  PackAhead(std::span<const FileToAdd> files, const std::vector<std::size_t>& order, unsigned workers)
      : files_(files), order_(order), pool_(workers), most_(std::max<std::size_t>(2, kPackAheadFilesPerWorker * workers)) {}

  // The file of merge position i (counting up from 0, each once); the files
  // after it are read meanwhile, as far as the window reaches.
  FileAhead Turn(std::size_t i) {
    while (next_ < order_.size() &&
           (next_ <= i || (next_ - i < most_ && waiting_ < kPackAheadBytes && open_ < kPackAheadOpenFiles)))
      ReadNext();
    FileAhead f = std::move(window_.front());
    window_.pop_front();
    if (f.kind == FileAhead::Kind::kPacked) waiting_ -= f.file.size;
    if (f.kind == FileAhead::Kind::kStream) --open_;
    return f;
  }
  PackedContent Packed(FileAhead& f) { return f.content ? std::move(*f.content) : pool_.Take(f.ticket); }

 private:
  void ReadNext() {
    const FileToAdd& f = files_[order_[next_++]];
    FileAhead& a = window_.emplace_back();
    Read(f, a);
  }
  void Read(const FileToAdd& f, FileAhead& a) {
    a = OpenToAdd(f);
    if (a.kind != FileAhead::Kind::kStream) return;
    if (a.file.size > kPackAheadFileLimit || !ReadWhole(f, a)) ++open_;  // packed as it is read, in its turn
  }
  // Reads the open file to its end, as packing it in its turn would, and
  // packs it or queues its packing; false when it stays kStream, open at its
  // start (it grew past the limit, or memory is short).
  bool ReadWhole(const FileToAdd& f, FileAhead& a) {
    std::vector<std::uint8_t> bytes;
    std::int64_t have = 0;
    try {
      std::int64_t room = std::int64_t{a.file.size} + 1;
      for (;;) {
        bytes.resize(static_cast<std::size_t>(room));
        std::uint32_t got = 0;
        const auto want = static_cast<std::uint32_t>(room - have);
        if (const std::uint16_t rc = dos::Read(a.source.get(), bytes.data() + have, want, got)) return Fail(a, rc);
        have += got;
        if (got < want) break;
        if (have > kPackAheadFileLimit) return Rewind(a);
        room = std::min<std::int64_t>(2 * room, kPackAheadFileLimit + 1);
      }
      bytes.resize(static_cast<std::size_t>(have));
    } catch (const std::bad_alloc&) {
      return Rewind(a);
    }
    a.file.size = static_cast<std::int32_t>(have);
    dos::GetFileTime(a.source.get(), a.file.fileTime, a.file.fileDate);
    if (!Volume().headerFill) dos::GetAttributes(f.source, a.file.attributes);
    try {
      if (have < kPackHereFileLimit)
        a.content = PackContent(packer_, bytes);
      else
        a.ticket = pool_.Submit([bytes = std::move(bytes)](PoolCoders& coders) { return PackContent(coders.packer, bytes); });
    } catch (const std::bad_alloc&) {
      return Rewind(a);
    }
    a.source.Reset();
    a.kind = FileAhead::Kind::kPacked;
    waiting_ += have;
    return true;
  }
  // The file read in part goes back to its start for its turn; a seek that
  // fails fails the file.
  static bool Rewind(FileAhead& a) {
    std::int32_t where = 0;
    if (const std::uint16_t rc = dos::Seek(a.source.get(), 0, dos::kSeekStart, where)) return Fail(a, rc);
    return false;
  }
  // True: the file has its verdict and holds no handle.
  static bool Fail(FileAhead& a, MessageCode code) {
    a.source.Reset();
    a.kind = FileAhead::Kind::kFailed;
    a.code = code;
    return true;
  }

  std::span<const FileToAdd> files_;
  const std::vector<std::size_t>& order_;
  CoderPool<PackedContent> pool_;
  Mv1Compressor packer_;      // for the files packed here
  std::size_t most_;          // files read ahead at most
  std::size_t next_ = 0;      // merge position of the next file to read
  std::deque<FileAhead> window_;  // the files read, from the one whose turn is next
  std::int64_t waiting_ = 0;  // bytes of the files waiting in the window
  std::size_t open_ = 0;      // files of the window held open for their turn (kStream)
};

// The rebuild of AddFiles and AddNamedFiles, begun: every file under its
// stored name, merged in name order (files of equal names in the order
// given). With workers, the files are read and packed ahead of their turn;
// the volume comes out the same byte for byte.
void AddSources(Rebuild& rebuild, std::span<const FileToAdd> files) {
  std::vector<NameNode> keys;
  std::vector<std::size_t> order;
  if (!NameOrder(
          files.size(), [&](std::size_t i) { return files[i].storedName.view(); }, keys, order))
    return;
  EntryList existing;
  if (!LoadExisting(existing)) return;
  std::optional<PackAhead> ahead;
  if (Volume().workers > 0 && files.size() > 1) ahead.emplace(files, order, Volume().workers);
  EntryHeader record;
  // Adds file i in its turn; false when it does not go in (or failed).
  auto add = [&](std::size_t i) {
    const FileToAdd& f = files[order[i]];
    FileAhead a = ahead ? ahead->Turn(i) : OpenToAdd(f);
    switch (a.kind) {
      case FileAhead::Kind::kSkipped: return false;
      case FileAhead::Kind::kFailed: SetVolumeError(a.code); return true;
      case FileAhead::Kind::kStream: rebuild.PackFile(a.source, a.file.size, f.source, f.storedName, record); return true;
      case FileAhead::Kind::kPacked: rebuild.WriteFile(a.file, ahead->Packed(a), f.storedName, record); return true;
    }
    return false;
  };
  MergeInNameOrder(
      rebuild, existing, files.size(), [&](std::size_t i) { return keys[order[i]]; },
      [&](std::size_t i, const EntryNode* e) {
        if (e != nullptr) record = e->header;
        return add(i) && e != nullptr && files[order[i]].storedName == e->header.fileName.view();
      });
}

}  // namespace

void AddFiles(const NameList& patterns, const std::optional<VolumeTrailer>& trailer,
              std::optional<std::uint16_t> entryCount) {
  VolumeUnit& v = Volume();
  SetVolumeError(kMsgOk);
  Rebuild rebuild;
  if (!rebuild.Begin(trailer, entryCount)) return;
  NameList found;
  if (const MessageCode rc = ExpandNameList(patterns, found)) {
    SetVolumeError(rc);
    return;
  }
  // Stored without directory, files from several directories go in by the
  // names they will carry; otherwise directories sort first.
  std::vector<FileToAdd> files;
  try {
    files.reserve(found.nodes.size());
    for (const NameNode& n : found.nodes) {
      const PathStr full = JoinNameParts(n);
      files.push_back({full, v.namesWithoutDirectory ? JustFileName(full) : full});
    }
  } catch (const std::bad_alloc&) {
    SetVolumeError(dos::kNotEnoughMemory);
    return;
  }
  if (v.namesWithoutDirectory) {
    std::stable_sort(files.begin(), files.end(),
                     [](const FileToAdd& a, const FileToAdd& b) { return a.source < b.source; });
  }
  AddSources(rebuild, files);
}

void AddNamedFiles(std::span<const FileToAdd> files, const std::optional<VolumeTrailer>& trailer,
                   std::optional<std::uint16_t> entryCount) {
  SetVolumeError(kMsgOk);
  Rebuild rebuild;
  if (!rebuild.Begin(trailer, entryCount)) return;
  AddSources(rebuild, files);
}

void AddPackedEntries(std::span<const PackedEntry> entries, const std::optional<VolumeTrailer>& trailer,
                      std::optional<std::uint16_t> entryCount, const NameList& remove) {
  SetVolumeError(kMsgOk);
  Rebuild rebuild;
  if (!rebuild.Begin(trailer, entryCount)) return;
  std::vector<NameNode> keys;
  std::vector<std::size_t> order;
  if (!NameOrder(
          entries.size(), [&](std::size_t i) { return entries[i].header.fileName.view(); }, keys, order))
    return;
  EntryList existing;
  if (!LoadExisting(existing)) return;
  if (!remove.nodes.empty()) {
    for (EntryNode* n = existing.first; n != nullptr;) {
      EntryNode* next = n->next;
      if (MatchNameList(n->header.fileName, remove)) RemoveEntryNode(existing, n);
      n = next;
    }
  }
  MergeInNameOrder(
      rebuild, existing, entries.size(), [&](std::size_t i) { return keys[order[i]]; },
      [&](std::size_t i, const EntryNode* e) {
        const PackedEntry& p = entries[order[i]];
        rebuild.WritePacked(p.header, *p.content);
        return e != nullptr && p.header.fileName == e->header.fileName;
      });
}

void DeleteEntries(const NameList& patterns, const std::optional<VolumeTrailer>& trailer,
                   std::optional<std::uint16_t> entryCount) {
  VolumeUnit& v = Volume();
  EntryList doomed;
  InitEntryList(doomed);
  LoadEntryList(doomed, patterns);
  // A volume with no match is rebuilt with all its entries; any other code
  // ends the delete before it begins.
  if (VolumeError() == kMsgNoEntries) SetVolumeError(kMsgOk);
  if (VolumeError() != kMsgOk) {
    CloseVolume();
    return;
  }
  Rebuild rebuild;
  if (!rebuild.Begin(trailer, entryCount)) return;
  const EntryNode* next = doomed.first;
  // The entries that stay between two deleted ones are copied in one piece,
  // their headers read and checked by this walk.
  std::int32_t runStart = v.firstHeader;
  WalkHeaders([&](const EntryHeader& header, std::int32_t headerPos, std::int32_t) {
    if (next != nullptr && next->header.fileName == header.fileName) {
      next = next->next;
      rebuild.CopyRange(runStart, headerPos);
      runStart = v.cursor;
    } else {
      rebuild.CountEntries(1);
    }
    return true;
  });
  if (VolumeError() == kMsgOk) rebuild.CopyRange(runStart, v.cursor);
  if (VolumeError() == kMsgOk) rebuild.Finish();
}

}  // namespace morv
