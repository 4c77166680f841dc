// The content of a new entry made ready in memory before its volume is
// rebuilt: packed with -mv1-, or stored as it is when packing would not make
// it smaller. Packing needs nothing but the bytes and a coder of its own, so
// several entries can be packed at once, each with its own coder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "archive/volume_format.h"

namespace morv {

struct PackedContent {
  std::vector<std::uint8_t> bytes;  // what follows the entry's header in the volume
  std::int32_t originalSize = 0;
  std::uint16_t crc16 = 0;
  std::uint32_t crc32 = kCrc32Start;  // of the content
  char method = kMethodCompressed;
  std::uint16_t code = 0;  // 0, or dos::kNotEnoughMemory
};

// Packs `content` as a file of those bytes would be packed when it is added
// to a volume: compressed, stored when the packed form is longer, stored and
// empty with CRC 0 for no bytes. Gives the content's CRC-32 too.
PackedContent PackContent(Mv1Compressor& coder, std::span<const std::uint8_t> content);

// A new entry for AddPackedEntries: its header (file name, date, time,
// attributes and the descriptive fields; method, sizes and crc16 come from
// the content) and its packed content, which must outlive the call.
struct PackedEntry {
  EntryHeader header;
  const PackedContent* content = nullptr;
};

}  // namespace morv
