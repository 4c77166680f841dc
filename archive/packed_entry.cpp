#include "archive/packed_entry.h"

#include <new>

#include "platform/dos_errors.h"

namespace morv {

// Computes the CRC-32 first, then compresses into memory and keeps whichever form is chosen by
// size. Empty content never reaches the coder.
PackedContent PackContent(Mv1Compressor& coder, std::span<const std::uint8_t> content) {
  PackedContent p;
  p.originalSize = static_cast<std::int32_t>(content.size());
  p.crc32 = UpdateCrc32(kCrc32Start, content.data(), content.size());
  if (content.empty()) {
    p.method = kMethodStored;
    return p;
  }
  try {
    VectorByteSink sink;
    sink.bytes.reserve(content.size() / 2 + 64);
    MemoryByteSource source(content);
    const Mv1CompressResult r = coder.Compress(source, sink);
    if (r.code != 0) {
      p.code = r.code;
      return p;
    }
    p.crc16 = r.crc16;
    // A tie stays compressed: 100 bytes packed to 100 are kept packed, to 101 stored. Either way
    // crc16 is already set.
    if (sink.bytes.size() > content.size()) {
      p.method = kMethodStored;
      p.bytes.assign(content.begin(), content.end());
    } else {
      p.bytes = std::move(sink.bytes);
    }
  } catch (const std::bad_alloc&) {
    // Clears half-filled fields, leaving just the code.
    p = PackedContent{};
    p.code = dos::kNotEnoughMemory;
  }
  return p;
}

}  // namespace morv
