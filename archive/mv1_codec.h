// The -mv1- compression method: an LZSS coder over a 4096-byte ring with
// matches of 3..60 bytes, literals and match lengths coded with an adaptive
// Huffman code (314 symbols), match positions with a fixed prefix code for
// their upper six bits followed by the lower six bits. The stream carries no
// size; the decoder is told how many bytes to produce.
//
// Every entry is coded independently: all coder state is reset at the start
// of each call. A coder object allocates its state once (on first use, or
// through `Prepare`) and reuses it for every later entry.
//
// Symbol codes longer than 16 bits (possible only for extreme symbol
// statistics) are written bit by bit in full, exactly as a bit-by-bit
// decoder walking the tree reads them; all shorter codes are the usual ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "archive/message_code.h"

namespace morv {

// The block of the volume's byte streams: the coder reads its content and
// writes its packed stream in blocks of this size, the decoder reads packed
// data so, and stored entries are copied so.
constexpr int kBlockSize = 4096;

// Pulled by the codec. Returns 0 or a DOS/IO error code; `got` < `count`
// only at the end of the data.
struct ByteSource {
  virtual ~ByteSource() = default;
  virtual std::uint16_t Read(std::uint8_t* buf, std::uint32_t count, std::uint32_t& got) = 0;
};

// Pushed by the codec. Returns 0 or an error code (101 when the disk is full).
struct ByteSink {
  virtual ~ByteSink() = default;
  virtual std::uint16_t Write(const std::uint8_t* buf, std::uint32_t count) = 0;
};

// A source over bytes in memory; the bytes must outlive it. shortRead
// tells whether a read asked for more than was left.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint16_t Read(std::uint8_t* buf, std::uint32_t count, std::uint32_t& got) override {
    got = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes_.size() - pos_));
    std::copy_n(bytes_.data() + pos_, got, buf);
    pos_ += got;
    if (got < count) shortRead = true;
    return 0;
  }
  bool shortRead = false;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A sink that appends to `bytes`.
struct VectorByteSink final : ByteSink {
  std::vector<std::uint8_t> bytes;
  std::uint16_t Write(const std::uint8_t* buf, std::uint32_t count) override {
    bytes.insert(bytes.end(), buf, buf + count);
    return 0;
  }
};

struct Mv1CompressResult {
  std::int32_t packedSize = 0;  // bytes handed to the sink
  std::uint16_t crc16 = 0;      // CRC-16 of the content read
  std::uint16_t code = 0;       // 0, the source's or sink's code, or dos::kNotEnoughMemory
};

struct Mv1DecompressResult {
  std::uint16_t crc16 = 0;  // CRC-16 of the content handed on
  std::uint16_t code = 0;   // 0, the source's or sink's code, or dos::kNotEnoughMemory
};

struct Mv1CompressorState;
struct Mv1DecompressorState;

// Reads the whole content from `content` in 4096-byte blocks and writes the
// packed stream to `out` in 4096-byte blocks (the last one shorter). Stops
// at the first failing read or write and reports its code; the bytes written
// so far are then of no use.
class Mv1Compressor {
 public:
  Mv1Compressor();
  ~Mv1Compressor();

  // Allocates the coder state unless already done: 0, or 8 when memory is short.
  std::uint16_t Prepare();
  Mv1CompressResult Compress(ByteSource& content, ByteSink& out);

 private:
  std::unique_ptr<Mv1CompressorState> state_;
};

// Reads packed data from `packed` through a 4096-byte buffer (it may read
// past the end of the entry's data; what follows never changes the result)
// and hands the content to `out` in blocks of 4096..4155 bytes, the last one
// shorter. Produces `originalSize` bytes, or a little more when the last
// match runs past that count. Damaged data decodes to some content of that
// size; only the CRC-16 reveals it. A failing read or write stops decoding
// after the current symbol or block, with its code.
class Mv1Decompressor {
 public:
  Mv1Decompressor();
  ~Mv1Decompressor();

  // Allocates the decoder state unless already done: 0, or 8 when memory is short.
  std::uint16_t Prepare();
  Mv1DecompressResult Decompress(ByteSource& packed, std::int32_t originalSize, ByteSink& out);

 private:
  std::unique_ptr<Mv1DecompressorState> state_;
};

}  // namespace morv
