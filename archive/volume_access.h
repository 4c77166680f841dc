// The volume unit: one volume open at a time, its headers walked, loaded
// into entry lists, its entries extracted into a sink, its trailer read.
//
// Every operation reports through the volume unit's last error code
// (`VolumeError`, archive/volume_error.h), a MessageCode, 0 for success;
// callers test it after each step. OpenVolume and StartNewVolume close the
// volume that was open before anything else; the other operations leave the
// volume open or closed as it was, also when they fail. The unit owns the
// volume file between OpenVolume and CloseVolume (or the end of a rebuild,
// which leaves it closed).
//
// Readers open a volume read-only, without any lock and without changing
// anything: what stands under a volume's name is always a whole volume
// (volume_rebuild.h). A volume is opened read-write, or started, only for a
// rebuild, and only inside a library change that holds the writer lock of
// its directory (library_change.h): otherwise the open is refused with
// dos::kLockViolation (33).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/entry_list.h"
#include "archive/message_code.h"
#include "archive/volume_error.h"
#include "archive/volume_format.h"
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
  PathStr name;                  // as given to the last open or start
  std::int32_t firstHeader = 0;  // file position of the first header
  std::int32_t cursor = 0;       // file position of the next header to read
  std::int32_t position = 0;     // where the last read of a header or data ended
  std::int32_t size = 0;         // of the open file
  bool justCreated = false;  // started by StartNewVolume: no file stands under the name yet
  ExtractSink extractSink;
  HeaderFillHook headerFill;
  // Rebuilds store a file under its name without drive and directory.
  bool namesWithoutDirectory = false;
  // Worker threads, beside the caller's, that pack the files of an add and
  // decode the entries of an extraction ahead of their turn (coder_pool.h):
  // every core by default. 0: each file and entry is packed or decoded in
  // its turn on the caller's thread, as it is read.
  unsigned workers;
  // An extraction's entries decode on the workers only when their packed
  // data comes to this many bytes: less (a handful of entries) decodes in
  // about the time the threads take to start and end.
  std::int64_t workersFromBytes = 16 << 10;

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

// The extension a volume name without one is given: ".LZH".
PathStr WithVolumeExtension(std::string_view name);

// Where a volume's first header stands in its first bytes: two bytes before
// the first "-m??-" method field within `count` bytes (false when there is
// none; a field at offset 0 or 1 gives a position the walk refuses). The
// one rule by which a file is a volume.
bool FirstHeaderIn(const std::uint8_t* bytes, std::uint32_t count, std::int32_t& position);
// A volume without entries: the end marker and a trailer, nothing else.
bool IsEmptyVolumeImage(const std::uint8_t* bytes, std::uint32_t count, std::int32_t fileSize);

// Closes the open volume, then opens an existing volume and finds its first
// header within its first 2048 bytes (FirstHeaderIn), or takes it as a
// volume without entries (the end marker first, then its trailer, and
// nothing else). When the file cannot be opened, no volume is open
// afterwards; when its size or first bytes cannot be read (the I/O code), or
// it holds no header there (9965), the file stays open until CloseVolume.
// Read-write access (a rebuild follows) refuses a read-only volume (5) and
// needs the library change's lock (33 without it). A reader may open a
// volume that begins at `start` behind other bytes (the release a packed
// update program carries): its first header is looked for from there, and
// positions stay those of the file.
void OpenVolume(std::string_view name, VolumeAccess access = VolumeAccess::kReadOnly, std::int32_t start = 0);
// Puts no file under the name, for a rebuild that makes the volume: it
// writes the new volume beside it and gives it the name when it is whole, so
// that until then there is no volume at all. A name without extension gets
// ".LZH" (WithVolumeExtension); an existing file of that name is left alone:
// 9963. Needs the library change's lock (33 without it). No volume is open
// afterwards (VolumeIsOpen is false); justCreated is set.
void StartNewVolume(std::string_view name);
// Closes the volume file if it is open; sets no code.
void CloseVolume();
bool VolumeIsOpen();

// For a rebuild that adds entries: opens the volume at `path` read-write
// and gives its trailer (the default one when it has none), or, when no file
// stands under the name, starts it (StartNewVolume) and gives the default
// trailer titled after the library's volume table ("UNKNOWN TITLE" for a
// volume it does not name); `created` tells which. Volume().name holds the
// volume's name afterwards (with ".LZH" for a new one given without
// extension). The code of the open, the start or the trailer's read; on a
// failure no volume is open.
MessageCode OpenForAdding(std::string_view path, VolumeTrailer& trailer, bool& created);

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
// volume is empty, cannot be read (I/O code, 100 when the file is shorter
// than a trailer) or lacks the maker's mark (9965).
VolumeTrailer ReadTrailer();
// The volume's trailer for a rebuild that keeps it: the default one, with
// code 0, when the volume has none (shorter than a trailer, or without the
// maker's mark); an I/O error is the error it is, never "no trailer".
MessageCode ReadTrailerOrDefault(VolumeTrailer& trailer);

// Decodes the node's entry of the open volume into the extraction sink and
// checks its CRC-16 (19962); 19960 for an unknown method, 100 for stored
// data cut off by the end of the file.
void Extract(const EntryNode& node);
// Extract with `sink` instead of the extraction sink installed.
void Extract(const EntryNode& node, const ExtractSink& sink);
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
