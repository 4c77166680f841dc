// Arbitrary bytes as content for the -mv1- coder, whose packed stream must
// be the plain reference coder's to the byte and must decode to the content
// again. The first byte chooses the content: with its low bit clear the rest
// of the input as it is; with it set, the rest repeated (and cut) to a
// length given by the next two bytes (up to 16383), which reaches the ends
// of the ring and of the coder's 4096-byte blocks, long matches and runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "archive/mv1_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::vector<std::uint8_t> content;
  if ((data[0] & 1) == 0) {
    content.assign(data + 1, data + size);
  } else {
    if (size < 4) return 0;
    const std::size_t length = (data[1] | data[2] << 8) & 0x3FFF;
    const std::uint8_t* piece = data + 3;
    const std::size_t pieceSize = size - 3;
    content.resize(length);
    for (std::size_t i = 0; i < length; ++i) content[i] = piece[i % pieceSize];
  }
  // Reused coders, as the library uses them: every entry starts afresh.
  static morv::Mv1Compressor compressor;
  static morv::Mv1Decompressor decompressor;
  morv::MemoryByteSource source(content);
  morv::VectorByteSink packed;
  const morv::Mv1CompressResult c = compressor.Compress(source, packed);
  if (c.code != 0 || c.packedSize != static_cast<std::int32_t>(packed.bytes.size())) std::abort();
  if (c.crc16 != morv::UpdateCrc16(morv::kCrc16Start, content.data(), content.size())) std::abort();
  if (packed.bytes != morv::testing::ReferenceMv1Compress(content)) std::abort();

  morv::MemoryByteSource packedSource(packed.bytes);
  morv::VectorByteSink restored;
  const morv::Mv1DecompressResult d =
      decompressor.Decompress(packedSource, static_cast<std::int32_t>(content.size()), restored);
  if (d.code != 0 || d.crc16 != c.crc16 || restored.bytes != content) std::abort();
  return 0;
}
