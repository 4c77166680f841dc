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

// The unread bits: `word` holds `count` of them at its top end. Run keeps
// it in a local, so that it stays in registers.
struct BitBuffer {
  std::uint64_t word = 0;
  unsigned count = 0;
};

struct Mv1DecompressorState {
  AdaptiveHuffman tree;

  // [0, 4096): the ring's history; [4096, out): content not yet handed on.
  std::uint8_t window[kRingSize + kOutputCapacity + kCopySlack];

  ByteSource* source;
  std::uint8_t in[kBlockSize + 8];
  std::uint32_t inPos, inLen;
  bool inEnded;

  ByteSink* sink;
  std::uint16_t crc;
  std::uint16_t code;  // first failure of the source or the sink

  void Reset(ByteSource& src, ByteSink& dst);
  bool Run(std::int32_t originalSize);

  // Tops `b` up to at least 56 bits; past the end of the data (or after a
  // read error) zero bits follow.
  void Refill(BitBuffer& b) {
    if (inLen - inPos >= 8) {
      b.word |= LoadBigEndian64(in + inPos) >> b.count;
      const unsigned take = (63 - b.count) >> 3;
      inPos += take;
      b.count += take * 8;
    } else {
      b = RefillSlow(b);
    }
  }
  BitBuffer RefillSlow(BitBuffer b);
  bool ReadBlock();

  // Hands on the content before `out`; returns where the next goes, or
  // nullptr when the sink failed.
  std::uint8_t* HandOn(std::uint8_t* out);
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

BitBuffer Mv1DecompressorState::RefillSlow(BitBuffer b) {
  while (b.count <= 56) {
    if (inPos == inLen && !ReadBlock()) {
      b.count = 64;  // zero bits from here on; the word is already 0 below
      return b;
    }
    b.word |= static_cast<std::uint64_t>(in[inPos++]) << (56 - b.count);
    b.count += 8;
  }
  return b;
}

// Hands the buffered content on and keeps the last 4096 bytes as history.
std::uint8_t* Mv1DecompressorState::HandOn(std::uint8_t* out) {
  std::uint8_t* const block = window + kRingSize;
  const auto count = static_cast<std::uint32_t>(out - block);
  if (count == 0) return out;
  crc = UpdateCrc16(crc, block, count);
  const std::uint16_t rc = sink->Write(block, count);
  if (rc != 0) {
    code = rc;
    return nullptr;
  }
  std::memmove(window, out - kRingSize, kRingSize);
  return block;
}

bool Mv1DecompressorState::Run(std::int32_t originalSize) {
  const std::uint16_t* const son = tree.son;
  std::uint16_t path[kNodes];  // a path never visits a slot twice
  std::uint8_t* const block = window + kRingSize;
  std::uint8_t* out = block;
  BitBuffer b;
  std::int64_t remaining = originalSize;
  while (remaining > 0) {
    if (b.count < 40) Refill(b);
    // Walk from the root to a leaf, one bit per level, noting the path.
    unsigned c = son[kRoot];
    unsigned depth = 0;
    while (c < kNodes) {
      if (b.count == 0) Refill(b);
      c += static_cast<unsigned>(b.word >> 63);
      path[depth++] = static_cast<std::uint16_t>(c);
      c = son[c];
      b.word <<= 1;
      --b.count;
    }
    c -= kNodes;
    tree.UpdateAlong(path, depth, static_cast<int>(c));
    if (c < kLiterals) {
      *out++ = static_cast<std::uint8_t>(c);
      --remaining;
    } else {
      if (b.count < 14) Refill(b);
      // The first eight bits give the upper six bits of the position and
      // the length of their code; the six bits after the code are the rest.
      const unsigned lead = static_cast<unsigned>(b.word >> 56);
      const unsigned taken = kPositionCode.codeLength[lead] + 6u;
      const unsigned low = static_cast<unsigned>(b.word >> (64 - taken)) & 0x3F;
      b.word <<= taken;
      b.count -= taken;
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
    if (out - block >= kBlockSize && (out = HandOn(out)) == nullptr) return false;
    if (code != 0) return false;
  }
  return HandOn(out) != nullptr && code == 0;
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
