// The library reader: the screens of `morv browse`. The volume list (one
// row per volume with its title and entry count, damaged ones marked with
// the message table's reason), a volume's snippet list in the settings'
// sort order (S cycles it), a snippet in the viewer decoded in memory,
// extraction into the settings' extract directory, printing, the search
// across the library with its hits, and the help of the keys. Esc goes
// back a level and leaves at the top.
//
// A reader is a reader: volumes are opened read-only and without the
// library's lock, nothing but the files it is asked to extract is ever
// written, and no temporary file stays. It draws with the settings' colour
// slots; the caller has started the screen, the window stack, the keyboard
// and the settings.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <compare>
#include <utility>
#include <vector>

#include "archive/mv1_codec.h"
#include "library/library_search.h"
#include "library/snippet_library.h"
#include "platform/short_string.h"

namespace morv {

// The history list of the reader's search prompt.
inline constexpr int kReaderSearchHistory = 2;

// A snippet of the library: its volume's index, its header's position and
// its stored name (so that a volume rebuilt meanwhile by another program
// never gives another entry in its place).
struct SnippetRef {
  std::size_t volume = 0;
  std::int32_t headerPosition = -1;
  PathStr name;
  auto operator<=>(const SnippetRef& o) const {
    if (volume != o.volume) return volume <=> o.volume;
    if (headerPosition != o.headerPosition) return headerPosition <=> o.headerPosition;
    return name.view() <=> o.name.view();
  }
  bool operator==(const SnippetRef& o) const { return (*this <=> o) == 0; }
};

// The reader's state, one record for the whole run.
struct ReaderRec {
  SnippetLibrary library;
  int volumeChoice = 1;  // the volume list's bar

  // The volume whose snippets are listed.
  std::size_t volume = 0;
  VolumeInMemory opened;
  EntryList ordered;                       // its entries in the order shown
  std::vector<const EntryNode*> rows;      // the same, by row
  std::vector<MessageCode> rowFaults;      // per row: why its content cannot be read whole
  std::uint8_t sortMode = 0;
  int snippetChoice = 1;

  std::set<SnippetRef> marked;  // marked with Space, in any volume
  Str255 searchText;            // the last text searched for
  LibrarySearch found;          // the hits of the last search

  Mv1Decompressor decoder;  // decodes the snippets shown, extracted or printed
  std::uint32_t seenResizes = 0;  // the screen's resizes the frame was laid out for
};

extern ReaderRec Reader;

// The texts of the rows, `width` cells wide.
Str255 VolumeRow(const LibraryVolume& v, int width);
Str255 SnippetRow(const EntryHeader& h, MessageCode fault, bool marked, int width);
Str255 HitRow(const SnippetLibrary& library, const SearchHit& hit, int width);
// "volume order", "author", "title", "date".
std::string_view SortModeName(std::uint8_t sortMode);

// The lines of the reader's help window.
std::span<const std::string_view> ReaderHelpLines();

// Runs the reader on the library in `directory` (a DOS path) until Esc at
// the volume list: 0. A directory that cannot be read is told in a box
// (its message text) and gives 1.
int RunReader(std::string_view directory);

}  // namespace morv
