// Arbitrary bytes as a raw -mv1- stream: the first three bytes give the
// original size to produce (little-endian), the rest is the packed data. No
// valid stream yields more than 48 bytes per packed byte, so the size is cut
// to that bound over the packed length (plus a block): larger sizes only
// decode zero bits for longer. The decoder may not crash or hang, and must hand on at least
// the size asked for and at most one match more, in blocks of at most 4155
// bytes; a stream that ends early reads as zero bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "archive/mv1_codec.h"

namespace {

class CountingSink final : public morv::ByteSink {
 public:
  std::uint16_t Write(const std::uint8_t* buf, std::uint32_t count) override {
    if (count == 0 || count > 4155) std::abort();
    // Touch every byte so that the sanitizers see a read of what was written.
    for (std::uint32_t i = 0; i < count; ++i) sum_ += buf[i];
    produced += count;
    return 0;
  }
  std::uint64_t produced = 0;

 private:
  std::uint32_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t stated = data[0] | data[1] << 8 | data[2] << 16;
  const std::uint32_t bound = 48 * static_cast<std::uint32_t>(size - 3) + 4096;
  const auto originalSize = static_cast<std::int32_t>(stated < bound ? stated : stated % (bound + 1));
  static morv::Mv1Decompressor decoder;
  morv::MemoryByteSource source(std::span<const std::uint8_t>(data + 3, size - 3));
  CountingSink sink;
  const morv::Mv1DecompressResult r = decoder.Decompress(source, originalSize, sink);
  if (r.code != 0) std::abort();  // memory sources and this sink never fail
  if (sink.produced < static_cast<std::uint64_t>(originalSize) ||
      sink.produced > static_cast<std::uint64_t>(originalSize) + 60)
    std::abort();
  return 0;
}
