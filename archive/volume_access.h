// The volume unit: one volume open at a time, its headers walked, loaded
// into entry lists, its entries extracted into a sink, its trailer read and
// written.
//
// Every operation reports through the unit's last error code (`VolumeError`),
// a MessageCode, 0 for success; callers test it after each step. OpenVolume
// and CreateVolume close the volume that was open before anything else; the
// other operations leave the volume open or closed as it was, also when they
// fail. The unit owns the volume file between OpenVolume/CreateVolume and
// CloseVolume (or the end of a rebuild, which leaves it closed).
//
// One program at a time changes a volume: from OpenVolume, CreateVolume or
// StartNewVolume to CloseVolume (or the end of a rebuild) the unit holds the
// lock of the volume's directory, exclusive for read-write access, shared
// for read-only access. A writer that finds the lock taken waits up to
// `lockWaitMilliseconds`, then gives up with dos::kSharingViolation (32,
// "the volume is in use"); a reader waits the same way for a writer. Putting
// back an interrupted rebuild happens only under the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/entry_list.h"
#include "archive/message_code.h"
#include "archive/volume_format.h"
#include "platform/directory_lock.h"
#include "platform/file_handle.h"
#include "platform/short_string.h"

namespace morv {

class Mv1Decompressor;
struct ByteSource;

// Receives extracted content block by block, in content order; each block
// is kBlockSize (4096) to 4155 bytes except the last.
using ExtractSink = std::function<void(const std::uint8_t* block, std::uint32_t count)>;
// Completes the header of an entry being added (descriptive fields, crc32).
using HeaderFillHook = std::function<void(EntryHeader& header)>;

enum class VolumeAccess : std::uint8_t { kReadWrite, kReadOnly };

struct VolumeUnit {
  dos::File file;
  dos::DirectoryLock lock;
  int lockWaitMilliseconds = 5000;
  PathStr name;                  // as given to the last open or create
  std::int32_t firstHeader = 0;  // file position of the first header
  std::int32_t cursor = 0;       // file position of the next header to read
  std::int32_t position = 0;     // where the last read of a header or data ended
  std::int32_t size = 0;         // of the open file
  bool justCreated = false;
  MessageCode lastError = kMsgOk;
  ExtractSink extractSink;
  HeaderFillHook headerFill;
  // Rebuilds store a file under its name without drive and directory.
  bool namesWithoutDirectory = false;
  // Rebuilds and trailer writes leave to the caller the flushes that only
  // make a finished change durable (the directory after a swap, a trailer
  // written in place); the caller flushes each changed volume and the
  // directory once after a run of changes. A rebuilt volume's data is on the
  // disk before it takes the volume's name either way.
  bool deferFlushes = false;

  // Read cache over the open file.
  std::vector<std::uint8_t> cache;
  std::int32_t cacheStart = 0;
  std::uint32_t cacheLength = 0;
  std::unique_ptr<Mv1Decompressor> decompressor;

  VolumeUnit();
  ~VolumeUnit();
};

// The one volume unit of the program.
VolumeUnit& Volume();
inline MessageCode VolumeError() { return Volume().lastError; }
inline void SetVolumeError(MessageCode code) { Volume().lastError = code; }

// Closes the open volume, puts back a volume whose rebuild was cut short,
// then opens an existing volume and finds its first header within the first
// 2048 bytes. When the file cannot be opened, no volume is open afterwards;
// when its size or first bytes cannot be read, or no header is found there
// (code 9965), the file stays open until CloseVolume. Read-only access is
// for callers that only read: a rebuild must follow a read-write open, which
// is what refuses a read-only volume (code 5).
void OpenVolume(std::string_view name, VolumeAccess access = VolumeAccess::kReadWrite);
// Closes the open volume, then creates a new, empty volume; a name without
// extension gets ".LZH". An existing file of that name is left alone: code
// 9963, no volume open.
void CreateVolume(std::string_view name);
// Like CreateVolume, but puts no file under the name: the first rebuild
// writes the new volume beside it and gives it the name when it is whole, so
// that until then there is no volume at all. No volume is open afterwards
// (VolumeIsOpen is false); the lock is held and justCreated is set.
void StartNewVolume(std::string_view name);
// Closes the volume file if it is open and releases the lock; sets no code.
void CloseVolume();
// Closes the volume file but keeps the lock: for a rebuild, which renames the
// volume while it holds the lock.
void CloseVolumeFile();
bool VolumeIsOpen();

// The disk form of a header as read, for copying an entry byte for byte.
struct HeaderBytes {
  std::uint8_t bytes[kMaxHeaderBytes];
  std::size_t size = 0;
};
// Reads the header at the cursor and moves the cursor past its entry. True
// when an entry was read; false at the end marker (code unchanged) and on
// every failure (9964 bad header, 100 cut off, or the I/O code).
bool ReadHeaderAt(EntryHeader& header, std::int32_t& dataPosition, HeaderBytes* raw = nullptr);
// The one walk over a volume's headers: from the first header, reads each
// (ReadHeaderAt) and calls visit(header, headerPosition, dataPosition) while
// the last error is 0, until the end marker, a failure, or visit returning
// false. The cursor is left after the last entry read (on the end marker
// when the walk reached it).
using HeaderVisit = std::function<bool(const EntryHeader& header, std::int32_t headerPosition,
                                       std::int32_t dataPosition)>;
void WalkHeaders(const HeaderVisit& visit);
// Walks every header from the first; the position after the end marker.
// Meaningful only when the walk ended at the end marker with code 0.
std::int32_t FindEndOfEntries();

// The volume's trailer, or the default one (banner, "UNTITLED", 0) when the
// volume is empty, cannot be read (I/O code) or lacks the maker's mark (9965).
VolumeTrailer ReadTrailer();
// Makes the trailer after the end marker the given one, with the archive
// banner and `count`, cuts the file there and flushes it (unless
// deferFlushes); nothing when the volume is empty or its walk fails. Every
// rebuild already writes its trailer into the new volume (see
// volume_rebuild.h), so after a rebuild given the same trailer this only
// confirms it and writes nothing.
void WriteTrailer(VolumeTrailer trailer, std::uint16_t count);

// Decodes the node's entry of the open volume into the extraction sink and
// checks its CRC-16 (19962); 19960 for an unknown method, 100 for stored
// data cut off by the end of the file.
void Extract(const EntryNode& node);
// Extract's decoding, from any source of the entry's packed data (read from
// its data position on; `available` is how many bytes the volume holds from
// there): the content goes to `sink`, and the code tells whether it came
// out whole (kMsgBadCrc when its CRC-16 differs). Touches no state but the
// decoder's, so entries can be decoded on several threads, each with its own.
MessageCode DecodeEntry(const EntryHeader& h, ByteSource& packed, std::int64_t available, Mv1Decompressor& decoder,
                        const ExtractSink& sink);

void SetExtractSink(ExtractSink sink);
void SetHeaderFillHook(HeaderFillHook hook);
void ClearHooks();

// Reads the whole open volume (up to 4 MB) into the unit's cache, for a
// rebuild that walks it and then copies it.
void PreloadVolume();
// Reads up to count bytes of the open volume at pos through the unit's cache.
std::uint16_t ReadVolumeAt(std::int32_t pos, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got);

}  // namespace morv
