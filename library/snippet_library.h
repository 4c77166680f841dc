// The library as a reader sees it: the volumes of one directory with their
// titles and entry counts, a volume's entries in memory in the four sort
// orders, and an entry's content decoded in memory.
//
// A reader is a reader: every volume is opened read-only, without the
// library's writer lock (what stands under a volume's name is always a
// whole volume), nothing is ever written, and no file is left behind. A
// volume or an entry that cannot be read whole is not an end: it carries
// the MessageCode that says why, and everything else goes on.
//
// The records below hold copies of what was read; none of them keeps a
// volume open, so the volume unit (archive/volume_access.h) is free again
// after each call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/entry_list.h"
#include "archive/message_code.h"
#include "archive/volume_format.h"
#include "platform/short_string.h"

namespace morv {

class Mv1Decompressor;

// One volume of the library, as its trailer and its headers tell.
struct LibraryVolume {
  PathStr path;      // the full DOS path
  PathStr fileName;  // the bare name, as the directory shows it (upper case)
  // The trailer, or the default one ("UNTITLED", 0) when the volume has
  // none with the maker's mark.
  VolumeTrailer trailer = DefaultTrailer();
  bool hasTrailer = false;
  std::uint32_t entriesRead = 0;  // the entries the walk of its headers read
  // Why the volume cannot be read whole: the open's code, a bad or cut-off
  // header (the entries before it are read), or a trailer without the
  // maker's mark (9965). 0 for a sound volume.
  MessageCode fault = kMsgOk;

  // The count a list shows: the trailer's, or the entries read when there
  // is no trailer.
  std::uint32_t ShownCount() const { return hasTrailer ? trailer.entryCount : entriesRead; }
};

struct SnippetLibrary {
  PathStr directory;  // full DOS path, with a trailing backslash
  std::vector<LibraryVolume> volumes;  // every *.MRV of the directory, by file name
};

// Finds every *.MRV file of the directory and reads each one's trailer and
// headers. 0, also for a directory without volumes; otherwise the code of
// the directory's search (3 for a directory that is not there), and the
// library is empty.
MessageCode OpenLibrary(std::string_view directory, SnippetLibrary& library);

// One volume read into memory: its entries in volume order and its bytes,
// from which any entry's content is decoded without the volume unit.
struct VolumeInMemory {
  EntryList entries;  // volume order; dataPosition and headerPosition are offsets into `bytes`
  std::vector<std::uint8_t> bytes;  // the whole volume file
  // Why it cannot be read whole (as LibraryVolume::fault, the trailer
  // aside): the entries before a bad header are there.
  MessageCode fault = kMsgOk;
};

// Reads the volume file: every entry its walk reaches, and its bytes. The
// fault in `volume.fault`, also returned.
MessageCode ReadVolumeInMemory(std::string_view path, VolumeInMemory& volume);

// The content of an entry of a volume in memory, decoded with `decoder` (a
// decoder per thread: entries may be decoded on several threads at once).
// 0 when it came out whole; otherwise the code that says why (19962 for a
// bad CRC, 19960 for an unknown method, 100 when the data is cut off), and
// `content` holds what was decoded.
MessageCode DecodeContent(const VolumeInMemory& volume, const EntryNode& entry, Mv1Decompressor& decoder,
                          std::string& content);

// The entries of `from` in the order of `sortMode` (0 volume order, 1
// author, 2 title, 3 date), as LoadEntryListOrdered orders them: ascending,
// equal keys in reverse volume order. `to` is emptied first.
void OrderEntries(const EntryList& from, std::uint8_t sortMode, EntryList& to);

// The sort mode after `sortMode`: volume order, author, title, date, then
// volume order again.
std::uint8_t NextSortMode(std::uint8_t sortMode);

}  // namespace morv
