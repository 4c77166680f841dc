// The -mv1- coder over bytes in memory, for tests and benchmarks. A coder
// that reports a failure (it can fail only when its state cannot be
// allocated) throws std::runtime_error with the code, so no test goes on
// with a half-made stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace morv {

// The packed stream of `content`.
std::vector<std::uint8_t> Mv1CompressBytes(std::span<const std::uint8_t> content);
// Everything the decoder produces from `packed` (`originalSize` bytes, or a
// few more when the last match runs past them); a stream that ends early
// reads as zero bits.
std::vector<std::uint8_t> Mv1DecompressBytes(std::span<const std::uint8_t> packed, std::int32_t originalSize);

}  // namespace morv
