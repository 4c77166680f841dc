/*
 * Each function wraps the caller's bytes in a memory source, runs a fresh coder into a vector
 * sink, and hands the sink's bytes back once the code is zero.
 */
#include "support/mv1_bytes.h"

#include <stdexcept>
#include <string>

#include "archive/mv1_codec.h"

namespace morv {
namespace {

void Check(std::uint16_t code, const char* what) {
  // A code of 8 from the compressor throws "Mv1CompressBytes failed with code 8".
  if (code != 0) throw std::runtime_error(std::string(what) + " failed with code " + std::to_string(code));
}

}  // namespace

std::vector<std::uint8_t> Mv1CompressBytes(std::span<const std::uint8_t> content) {
  MemoryByteSource source(content);
  VectorByteSink sink;
  Check(Mv1Compressor().Compress(source, sink).code, "Mv1CompressBytes");
  // A returned member is not moved implicitly; without std::move the vector would be copied.
  return std::move(sink.bytes);
}

std::vector<std::uint8_t> Mv1DecompressBytes(std::span<const std::uint8_t> packed, std::int32_t originalSize) {
  MemoryByteSource source(packed);
  VectorByteSink sink;
  // Only the code is checked here, not the number of bytes produced against originalSize.
  Check(Mv1Decompressor().Decompress(source, originalSize, sink).code, "Mv1DecompressBytes");
  return std::move(sink.bytes);
}

}  // namespace morv
