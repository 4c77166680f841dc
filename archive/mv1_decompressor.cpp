// -mv1- decompression. The ring is kept as a flat window: the 4096 bytes
// before the output block are the ring's history, so a match is a plain
// backward copy; after each hand-on the last 4096 bytes move to the front.

#include <bit>
#include <cstring>
#include <new>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "archive/mv1_huffman.h"

namespace morv {

using namespace mv1;

namespace {

constexpr int kOutputCapacity = kBlockSize + kLookAhead - 1;  // 4155: hand-on blocks
constexpr int kCopySlack = 16;                         // wide copies may overrun a match

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

struct Mv1DecompressorState {
  AdaptiveHuffman tree;

  // [0, 4096): the ring's history; [4096, out): content not yet handed on.
  std::uint8_t window[kRingSize + kOutputCapacity + kCopySlack];

  // Input: `bits` holds `bitCount` unread bits at its top end.
  ByteSource* source;
  std::uint8_t in[kBlockSize + 8];
  std::uint32_t inPos, inLen;
  bool inEnded;
  std::uint64_t bits;
  unsigned bitCount;

  ByteSink* sink;
  std::uint16_t crc;
  std::uint16_t code;  // first failure of the source or the sink

  void Reset(ByteSource& src, ByteSink& dst);
  bool Run(std::int32_t originalSize);

  // Tops `bits` up to at least 56 bits; past the end of the data (or after
  // a read error) zero bits follow.
  void Refill() {
    if (inLen - inPos >= 8) {
      bits |= LoadBigEndian64(in + inPos) >> bitCount;
      const unsigned take = (63 - bitCount) >> 3;
      inPos += take;
      bitCount += take * 8;
    } else {
      RefillSlow();
    }
  }
  void RefillSlow();
  bool ReadBlock();

  bool HandOn(std::uint8_t*& out);
};

void Mv1DecompressorState::Reset(ByteSource& src, ByteSink& dst) {
  tree.Reset();
  // The ring at the start: positions 0..4035 spaces; 4036..4095, which a
  // valid stream writes before it reads them, zero bytes.
  std::memset(window, 0, kLookAhead);
  std::memset(window + kLookAhead, kInitialFill, kStartPosition);
  source = &src;
  inPos = inLen = 0;
  inEnded = false;
  bits = 0;
  bitCount = 0;
  sink = &dst;
  crc = kCrc16Start;
  code = 0;
}

bool Mv1DecompressorState::ReadBlock() {
  if (inEnded) return false;
  std::uint32_t got = 0;
  const std::uint16_t rc = source->Read(in, kBlockSize, got);
  if (rc != 0) {
    if (code == 0) code = rc;
    inEnded = true;
    return false;
  }
  if (got > kBlockSize) got = kBlockSize;
  if (got < kBlockSize) inEnded = true;
  inPos = 0;
  inLen = got;
  return got > 0;
}

void Mv1DecompressorState::RefillSlow() {
  while (bitCount <= 56) {
    if (inPos == inLen && !ReadBlock()) {
      bitCount = 64;  // zero bits from here on; `bits` is already 0 below
      return;
    }
    bits |= static_cast<std::uint64_t>(in[inPos++]) << (56 - bitCount);
    bitCount += 8;
  }
}

// Hands the buffered content on and keeps the last 4096 bytes as history.
bool Mv1DecompressorState::HandOn(std::uint8_t*& out) {
  std::uint8_t* const block = window + kRingSize;
  const auto count = static_cast<std::uint32_t>(out - block);
  if (count == 0) return true;
  crc = UpdateCrc16(crc, block, count);
  const std::uint16_t rc = sink->Write(block, count);
  if (rc != 0) {
    code = rc;
    return false;
  }
  std::memmove(window, out - kRingSize, kRingSize);
  out = block;
  return true;
}

bool Mv1DecompressorState::Run(std::int32_t originalSize) {
  const std::uint16_t* const son = tree.son;
  std::uint8_t* const block = window + kRingSize;
  std::uint8_t* out = block;
  std::int64_t remaining = originalSize;
  while (remaining > 0) {
    if (bitCount < 40) Refill();
    // Walk from the root to a leaf, one bit per level.
    unsigned c = son[kRoot];
    while (c < kNodes) {
      if (bitCount == 0) Refill();
      c = son[c + static_cast<unsigned>(bits >> 63)];
      bits <<= 1;
      --bitCount;
    }
    c -= kNodes;
    tree.Update(static_cast<int>(c));
    if (c < kLiterals) {
      *out++ = static_cast<std::uint8_t>(c);
      --remaining;
    } else {
      if (bitCount < 14) Refill();
      // The first eight bits give the upper six bits of the position and
      // the length of their code; the six bits after the code are the rest.
      const unsigned lead = static_cast<unsigned>(bits >> 56);
      const unsigned taken = kPositionCode.codeLength[lead] + 6u;
      const unsigned low = static_cast<unsigned>(bits >> (64 - taken)) & 0x3F;
      bits <<= taken;
      bitCount -= taken;
      const unsigned distance = ((kPositionCode.upper[lead] << 6) | low) + 1;  // 1..4096
      const int length = MatchLength(static_cast<int>(c));
      const std::uint8_t* from = out - distance;
      if (distance >= 8) {
        // Each word read lies wholly before the bytes it is written to.
        for (int k = 0; k < length; k += 8) std::memcpy(out + k, from + k, 8);
      } else {
        for (int k = 0; k < length; ++k) out[k] = from[k];
      }
      out += length;
      remaining -= length;
    }
    if (out - block >= kBlockSize && !HandOn(out)) return false;
    if (code != 0) return false;
  }
  return HandOn(out) && code == 0;
}

Mv1Decompressor::Mv1Decompressor() = default;
Mv1Decompressor::~Mv1Decompressor() = default;

std::uint16_t Mv1Decompressor::Prepare() {
  if (!state_) state_.reset(new (std::nothrow) Mv1DecompressorState);
  return state_ ? 0 : dos::kNotEnoughMemory;
}

Mv1DecompressResult Mv1Decompressor::Decompress(ByteSource& packed, std::int32_t originalSize,
                                                ByteSink& out) {
  Mv1DecompressResult result;
  if ((result.code = Prepare()) != 0) return result;
  Mv1DecompressorState& st = *state_;
  st.Reset(packed, out);
  // Run reports false exactly when a read or write failed; its code says which.
  const bool complete = st.Run(originalSize);
  result.crc16 = st.crc;
  result.code = complete ? std::uint16_t{0} : st.code;
  return result;
}

}  // namespace morv
