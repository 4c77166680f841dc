// -mv1- compression: LZSS over a 4096-byte ring with one binary search tree
// of positions per first byte, symbols coded with the adaptive Huffman tree.

#include <bit>
#include <cstring>
#include <new>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "archive/mv1_huffman.h"

namespace morv {

using namespace mv1;

namespace {

constexpr std::uint16_t kNil = kRingSize;  // "no position" in the tree arrays
constexpr unsigned kLeft = 0, kRight = 1;  // children in the match-finder trees

// The 60-byte key of one position, for comparing it with the keys of tree
// nodes. Byte 0 is equal by the choice of tree, so bytes 1..59 decide; they
// are compared eight at a time as big-endian words, in which the larger word
// belongs to the key that sorts later. Each key is read 64 bytes from its
// start, so the ring carries 5 bytes of padding.
class MatchKey {
 public:
  explicit MatchKey(const std::uint8_t* key) {
    for (unsigned j = 0; j < 8; ++j) words_[j] = LoadWord(key + 1 + 8 * j) & Mask(j);
  }
  // Bytes 1..8.
  std::uint64_t Head() const { return words_[0]; }
  static std::uint64_t HeadOf(const std::uint8_t* other) { return LoadWord(other + 1); }

  // For keys with equal bytes 1..8: the number of equal leading bytes
  // (9..59, or 60 for equal keys); when they differ, `greater` tells whether
  // this key sorts after `other`.
  unsigned CompareTail(const std::uint8_t* other, bool& greater) const {
    for (unsigned j = 1; j < 8; ++j) {
      const std::uint64_t w = LoadWord(other + 1 + 8 * j) & Mask(j);
      if (words_[j] != w) {
        greater = words_[j] > w;
        return 1 + 8 * j + static_cast<unsigned>(std::countl_zero(words_[j] ^ w) >> 3);
      }
    }
    return kLookAhead;
  }

 private:
  static std::uint64_t LoadWord(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }
  // The last word holds bytes 57..59 of the key and 5 bytes past it.
  static constexpr std::uint64_t Mask(unsigned j) { return j < 7 ? ~0ull : 0xFFFFFFull << 40; }

  std::uint64_t words_[8];
};

}  // namespace

struct Mv1CompressorState {
  AdaptiveHuffman tree;

  // Ring with the first 59 positions mirrored behind it, so that a key never
  // wraps, and 5 bytes of padding for whole-word reads. Positions past the
  // first 4036 start as zero bytes in every entry.
  std::uint8_t ring[kRingSize + kLookAhead - 1 + 5];
  // Match-finder trees, one per first byte: left and right child and parent
  // of the 4096 positions (kNil included, which takes stray writes); the
  // roots, at kRingSize + 1 + first byte, use only their right child.
  std::uint16_t child[kRingSize + 257][2];
  std::uint16_t dad[kRingSize + 1];
  int matchLength;
  int matchPosition;

  // Source side.
  ByteSource* source;
  std::uint8_t in[kBlockSize];
  std::uint32_t inPos, inLen;
  bool inEnded;
  std::uint16_t crc;

  // Sink side: bits gather at the low end of `bits` (`bitCount` of them,
  // fewer than 32 between calls), whole words go to `out`.
  ByteSink* sink;
  std::uint64_t bits;
  unsigned bitCount;
  std::uint8_t out[kBlockSize + 4];
  std::uint32_t outLen;
  std::int32_t packed;

  std::uint16_t code;  // first failure of the source or the sink

  void Reset(ByteSource& src, ByteSink& dst);
  void Run();

  // --- match finder ---
  void InsertNode(int r);
  void ReplaceNode(unsigned p, unsigned r);
  void DeleteNode(int p);

  // --- source ---
  int NextByte() {
    if (inPos == inLen && !Refill()) return -1;
    return in[inPos++];
  }
  bool Refill();

  // --- bit output ---
  void PutBits(unsigned count, std::uint32_t value) {  // count <= 32
    bits = (bits << count) | value;
    bitCount += count;
    if (bitCount >= 32) {
      bitCount -= 32;
      const auto word = static_cast<std::uint32_t>(bits >> bitCount);
      out[outLen] = static_cast<std::uint8_t>(word >> 24);
      out[outLen + 1] = static_cast<std::uint8_t>(word >> 16);
      out[outLen + 2] = static_cast<std::uint8_t>(word >> 8);
      out[outLen + 3] = static_cast<std::uint8_t>(word);
      outLen += 4;
      if (outLen >= kBlockSize) WriteBlock();
    }
  }
  void WriteBlock();
  void Finish();

  void EncodeSymbol(int symbol);
  void EncodePosition(unsigned position) {
    const unsigned upper = position >> 6;
    const unsigned length = kPositionCode.length[upper];
    PutBits(length + 6,
            ((kPositionCode.code[upper] >> (8 - length)) << 6) | (position & 0x3F));
  }
};

void Mv1CompressorState::Reset(ByteSource& src, ByteSink& dst) {
  tree.Reset();
  std::memset(ring, kInitialFill, kStartPosition);
  std::memset(ring + kStartPosition, 0, sizeof(ring) - kStartPosition);
  for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) child[i][kRight] = kNil;
  for (int i = 0; i < kRingSize; ++i) dad[i] = kNil;
  matchLength = matchPosition = 0;
  source = &src;
  inPos = inLen = 0;
  inEnded = false;
  crc = kCrc16Start;
  sink = &dst;
  bits = 0;
  bitCount = 0;
  outLen = 0;
  packed = 0;
  code = 0;
}

bool Mv1CompressorState::Refill() {
  if (inEnded || code != 0) return false;
  std::uint32_t got = 0;
  const std::uint16_t rc = source->Read(in, kBlockSize, got);
  if (rc != 0) {
    code = rc;
    inEnded = true;
    return false;
  }
  if (got > kBlockSize) got = kBlockSize;
  if (got < kBlockSize) inEnded = true;
  crc = UpdateCrc16(crc, in, got);
  inPos = 0;
  inLen = got;
  return got > 0;
}

void Mv1CompressorState::WriteBlock() {
  if (code == 0) {
    const std::uint16_t rc = sink->Write(out, kBlockSize);
    if (rc != 0) code = rc;
  }
  packed += kBlockSize;
  outLen -= kBlockSize;
  std::memcpy(out, out + kBlockSize, outLen);
}

void Mv1CompressorState::Finish() {
  while (bitCount >= 8) {
    bitCount -= 8;
    out[outLen++] = static_cast<std::uint8_t>(bits >> bitCount);
  }
  if (bitCount > 0) {  // the last byte's unused low bits stay 0
    out[outLen++] = static_cast<std::uint8_t>(bits << (8 - bitCount));
    bitCount = 0;
  }
  if (outLen > 0 && code == 0) {
    const std::uint16_t rc = sink->Write(out, outLen);
    if (rc != 0) code = rc;
  }
  packed += static_cast<std::int32_t>(outLen);
  outLen = 0;
}

void Mv1CompressorState::EncodeSymbol(int symbol) {
  AdaptiveHuffman::Code code = tree.CodeOf(symbol);
  if (code.length == 0) {
    // Deeper than a word holds: send the path bit by bit, root first.
    std::uint8_t path[kNodes];
    unsigned depth = 0;
    for (unsigned k = tree.prnt[symbol + kNodes]; k != kRoot; k = tree.prnt[k])
      path[depth++] = static_cast<std::uint8_t>(k & 1);
    while (depth > 0) PutBits(1, path[--depth]);
  } else {
    if (code.length > 32) {
      PutBits(code.length - 32, static_cast<std::uint32_t>(code.bits >> 32));
      code.length = 32;
    }
    PutBits(code.length, static_cast<std::uint32_t>(code.bits));
  }
  tree.Update(symbol);
}

// Walks the tree of the byte at r down to where r belongs, noting the
// longest match on the way (the nearest of equally long ones), and links r
// in there; a node with r's whole key is replaced by r.
void Mv1CompressorState::InsertNode(int r) {
  const MatchKey key(&ring[r]);
  const std::uint64_t head = key.Head();
  const auto self = static_cast<unsigned>(r);
  unsigned p = kRingSize + 1 + ring[r];
  child[r][kLeft] = child[r][kRight] = kNil;
  // Best candidate so far as length * 4096 + (4095 - position): the larger
  // value is the longer match, or the nearer of two equally long ones.
  // Lengths up to 2 may enter; the caller codes those as a literal anyway.
  unsigned best = 0;
  unsigned dir = kRight;
  unsigned next = child[p][kRight];
  // The way down is a select, not a branch, and both children are fetched
  // while the keys are compared: a level costs little more than one load
  // and compare instead of a mispredicted jump.
  while (next != kNil) {
    p = next;
    const unsigned left = child[p][kLeft], right = child[p][kRight];
    const std::uint64_t other = MatchKey::HeadOf(&ring[p]);
    unsigned i;
    if (head != other) [[likely]] {
      dir = head > other ? kRight : kLeft;
      next = head > other ? right : left;
      i = 1 + static_cast<unsigned>(std::countl_zero(head ^ other) >> 3);
    } else {
      bool greater = false;
      i = key.CompareTail(&ring[p], greater);
      dir = greater ? kRight : kLeft;
      next = greater ? right : left;
    }
    const unsigned position = ((self - p) & kRingMask) - 1;
    const unsigned candidate = (i << 12) | (kRingMask - position);
    best = candidate > best ? candidate : best;
    if (i == kLookAhead) [[unlikely]] {
      ReplaceNode(p, self);
      p = kNil;
      break;
    }
  }
  if (p != kNil) {
    child[p][dir] = static_cast<std::uint16_t>(r);
    dad[r] = static_cast<std::uint16_t>(p);
  }
  matchLength = static_cast<int>(best >> 12);
  matchPosition = static_cast<int>(kRingMask - (best & kRingMask));
}

// r takes p's place in the tree (children and parent); p leaves it.
void Mv1CompressorState::ReplaceNode(unsigned p, unsigned r) {
  const auto r16 = static_cast<std::uint16_t>(r);
  dad[r] = dad[p];
  child[r][kLeft] = child[p][kLeft];
  child[r][kRight] = child[p][kRight];
  dad[child[p][kLeft]] = r16;
  dad[child[p][kRight]] = r16;
  const unsigned parent = dad[p];
  child[parent][child[parent][kRight] == p ? kRight : kLeft] = r16;
  dad[p] = kNil;
}

// Unlinks p; a node with two children gives its place to the rightmost node
// of its left subtree.
void Mv1CompressorState::DeleteNode(int p) {
  if (dad[p] == kNil) return;  // not in a tree
  unsigned q;
  if (child[p][kRight] == kNil) {
    q = child[p][kLeft];
  } else if (child[p][kLeft] == kNil) {
    q = child[p][kRight];
  } else {
    q = child[p][kLeft];
    if (child[q][kRight] != kNil) {
      do q = child[q][kRight];
      while (child[q][kRight] != kNil);
      child[dad[q]][kRight] = child[q][kLeft];
      dad[child[q][kLeft]] = dad[q];
      child[q][kLeft] = child[p][kLeft];
      dad[child[p][kLeft]] = static_cast<std::uint16_t>(q);
    }
    child[q][kRight] = child[p][kRight];
    dad[child[p][kRight]] = static_cast<std::uint16_t>(q);
  }
  dad[q] = dad[p];
  const unsigned parent = dad[p];
  child[parent][child[parent][kRight] == static_cast<unsigned>(p) ? kRight : kLeft] =
      static_cast<std::uint16_t>(q);
  dad[p] = kNil;
}

void Mv1CompressorState::Run() {
  int s = 0;
  int r = kStartPosition;
  int len = 0;
  for (int c; len < kLookAhead && (c = NextByte()) >= 0; ++len)
    ring[r + len] = static_cast<std::uint8_t>(c);
  if (code != 0 || len == 0) return;
  for (int i = 1; i <= kLookAhead; ++i) InsertNode(r - i);
  InsertNode(r);
  do {
    if (matchLength > len) matchLength = len;
    if (matchLength <= kThreshold) {
      matchLength = 1;
      EncodeSymbol(ring[r]);
    } else {
      EncodeSymbol(MatchSymbol(matchLength));
      EncodePosition(static_cast<unsigned>(matchPosition));
    }
    const int lastMatchLength = matchLength;
    int i = 0;
    for (int c; i < lastMatchLength && (c = NextByte()) >= 0; ++i) {
      DeleteNode(s);
      ring[s] = static_cast<std::uint8_t>(c);
      if (s < kLookAhead - 1) ring[s + kRingSize] = static_cast<std::uint8_t>(c);
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      InsertNode(r);
    }
    for (; i < lastMatchLength; ++i) {
      DeleteNode(s);
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      if (--len != 0) InsertNode(r);
    }
    if (code != 0) return;
  } while (len > 0);
  Finish();
}

Mv1Compressor::Mv1Compressor() = default;
Mv1Compressor::~Mv1Compressor() = default;

std::uint16_t Mv1Compressor::Prepare() {
  if (!state_) state_.reset(new (std::nothrow) Mv1CompressorState);
  return state_ ? 0 : dos::kNotEnoughMemory;
}

Mv1CompressResult Mv1Compressor::Compress(ByteSource& content, ByteSink& out) {
  Mv1CompressResult result;
  if ((result.code = Prepare()) != 0) return result;
  Mv1CompressorState& st = *state_;
  st.Reset(content, out);
  st.Run();
  result.packedSize = st.packed;
  result.crc16 = st.crc;
  result.code = st.code;
  return result;
}

}  // namespace morv
