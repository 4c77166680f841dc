/*
 * Lists a directory's volumes, loads one volume's headers and bytes into memory, decodes entries
 * from those bytes and copies entry lists into another order. OpenLibrary and ReadVolumeInMemory
 * share one path: LoadHeaders opens the volume and walks its headers, more is read while it is
 * still open, then CloseVolume releases it. That open volume and its error code are shared state,
 * so one volume is handled at a time. DecodeContent works on what it is passed instead, once
 * ReadVolumeInMemory has filled the volume. The first fault met is the one kept.
 */
#include "library/snippet_library.h"

#include <algorithm>
#include <new>

#include "archive/entry_list_loading.h"
#include "archive/mv1_codec.h"
#include "archive/volume_access.h"
#include "platform/dos_files.h"
#include "platform/program_environment.h"
#include "text/file_names.h"

namespace morv {
namespace {

// Reads the open volume's trailer into `v`; a trailer without the maker's
// mark makes the volume damaged (unless its headers did already).
void ReadVolumeTrailer(LibraryVolume& v) {
  // Clears the code left by the header walk, so that what is read back below comes from the
  // trailer alone.
  SetVolumeError(kMsgOk);
  v.trailer = ReadTrailer();
  const MessageCode code = VolumeError();
  v.hasTrailer = code == kMsgOk;
  if (!v.hasTrailer) {
    v.trailer = DefaultTrailer();
    if (v.fault == kMsgOk) v.fault = code;
  }
}

// Opens the volume read-only and loads its headers in volume order; the
// code of the open or the walk (19906, no entries, is no fault: a volume
// may be empty). The volume stays open when it could be opened.
MessageCode LoadHeaders(std::string_view path, EntryList& list) {
  OpenVolume(path, VolumeAccess::kReadOnly);
  if (VolumeError() != kMsgOk) return VolumeError();
  InitEntryList(list);
  LoadEntryList(list, {});
  const MessageCode code = VolumeError();
  return code == kMsgNoEntries ? kMsgOk : code;
}

}  // namespace

MessageCode OpenLibrary(std::string_view directory, SnippetLibrary& library) {
  library = SnippetLibrary{};
  library.directory = AddBackslash(ExpandPath(directory));
  std::vector<PathStr> names;
  dos::SearchRec rec;
  std::uint16_t rc = dos::FindFirst(library.directory + "*.MRV", 0, rec);
  for (; rc == dos::kOk; rc = dos::FindNext(rec)) names.push_back(rec.name);
  if (rc != dos::kNoMoreFiles && rc != dos::kFileNotFound) {
    library.volumes.clear();
    return rc;
  }
  // Search results refer to volumes by index, so the order must not depend on how the directory
  // returns its names.
  std::sort(names.begin(), names.end(), [](const PathStr& a, const PathStr& b) { return a.view() < b.view(); });
  for (const PathStr& name : names) {
    LibraryVolume v;
    v.fileName = name;
    v.path = library.directory + name.view();
    EntryList list;
    v.fault = LoadHeaders(v.path, list);
    // Counted even after a fault: a walk that breaks at the fourth header still leaves 3 here.
    v.entriesRead = list.count;
    // Must follow LoadHeaders, whose fault takes precedence. A volume that did not open keeps its
    // default trailer and the open's code.
    if (VolumeIsOpen()) ReadVolumeTrailer(v);
    CloseVolume();
    library.volumes.push_back(std::move(v));
  }
  return kMsgOk;
}

MessageCode ReadVolumeInMemory(std::string_view path, VolumeInMemory& volume) {
  FreeEntryList(volume.entries);
  volume.bytes.clear();
  volume.fault = LoadHeaders(path, volume.entries);
  if (VolumeIsOpen()) {
    try {
      // A negative size would turn into a huge unsigned one, so it counts as 0.
      volume.bytes.resize(static_cast<std::size_t>(std::max(Volume().size, 0)));
      std::uint32_t got = 0;
      const std::uint16_t rc =
          ReadVolumeAt(0, volume.bytes.data(), static_cast<std::uint32_t>(volume.bytes.size()), got);
      // After a short read the buffer shrinks to what arrived, so its size is a true bound for
      // DecodeContent.
      volume.bytes.resize(got);
      if (rc != dos::kOk && volume.fault == kMsgOk) volume.fault = rc;
    } catch (const std::bad_alloc&) {
      // The entries stay listed, but without bytes their contents cannot be decoded.
      volume.bytes.clear();
      if (volume.fault == kMsgOk) volume.fault = dos::kNotEnoughMemory;
    }
  }
  CloseVolume();
  return volume.fault;
}

MessageCode DecodeContent(const VolumeInMemory& volume, const EntryNode& entry, Mv1Decompressor& decoder,
                          std::string& content) {
  content.clear();
  const auto at = static_cast<std::size_t>(std::max(entry.dataPosition, 0));
  // A position equal to the size passes and gives the decoder an empty span.
  if (at > volume.bytes.size()) return kMsgReadPastEnd;
  const std::span<const std::uint8_t> packed(volume.bytes.data() + at, volume.bytes.size() - at);
  MemoryByteSource source(packed);
  try {
    content.reserve(static_cast<std::size_t>(std::max(entry.header.originalSize, 0)) + kBlockSize);
    const MessageCode code = DecodeEntry(entry.header, source, static_cast<std::int64_t>(packed.size()), decoder,
                                         [&content](const std::uint8_t* block, std::uint32_t count) {
                                           content.append(reinterpret_cast<const char*>(block), count);
                                         });
    // A last match that runs past the end decodes bytes that are no part
    // of the content.
    if (content.size() > static_cast<std::size_t>(std::max(entry.header.originalSize, 0)))
      content.resize(static_cast<std::size_t>(std::max(entry.header.originalSize, 0)));
    return code;
  } catch (const std::bad_alloc&) {
    return dos::kNotEnoughMemory;
  }
}

// The two lists must be distinct, since emptying the target first would lose the source. Nodes are
// copied without their links, which InsertEntryNode sets for the new order.
void OrderEntries(const EntryList& from, std::uint8_t sortMode, EntryList& to) {
  FreeEntryList(to);
  for (const EntryNode* n = from.first; n != nullptr; n = n->next) {
    auto* copy = new EntryNode;
    copy->header = n->header;
    copy->dataPosition = n->dataPosition;
    copy->headerPosition = n->headerPosition;
    InsertEntryNode(to, copy, sortMode);
  }
  to.sortMode = sortMode;
}

std::uint8_t NextSortMode(std::uint8_t sortMode) {
  // Modes past the last also wrap: 2 gives 3, while 3 and 7 both give 0.
  return static_cast<std::uint8_t>(sortMode >= kSortDate ? kSortVolume : sortMode + 1);
}

}  // namespace morv
