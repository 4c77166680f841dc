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
constexpr int kNearShare = 12;  // see Run

using Word128 = unsigned __int128;

// `yes ? a : b` for a condition that is a coin toss (such as the way down a
// search tree): told so, the compiler makes it a conditional move, where a
// branch would be mispredicted half the time.
inline unsigned Select(bool yes, unsigned a, unsigned b) {
  return __builtin_expect_with_probability(yes, true, 0.5) ? a : b;
}

// The way down from node p, whose head is `other`, for the key with head
// `head` (the heads differ): its right child when the key is greater, else
// its left; `link` is the index of that child's entry (2 * p + side, kLeft
// being 0 and kRight 1, in a flat view of the children). On x86-64 the
// borrow of the 128-bit subtraction other - head picks the child and the
// side itself: three instructions between the loaded head and the next
// node, the shortest the chain of levels can be.
[[gnu::always_inline]] inline void StepDown(Word128 head, Word128 other, unsigned p, unsigned left,
                                           unsigned right, unsigned& next, unsigned& link) {
#if defined(__x86_64__) && defined(__GNUC__)
  auto scratch = static_cast<std::uint64_t>(other >> 64);
  next = left;
  link = 2 * p;
  asm("cmp %[headLow], %[otherLow]\n\t"
      "sbb %[headHigh], %[scratch]\n\t"
      "cmovb %[right], %[next]\n\t"
      "adc $0, %[link]"
      : [scratch] "+r"(scratch), [next] "+r"(next), [link] "+r"(link)
      : [otherLow] "r"(static_cast<std::uint64_t>(other)), [headLow] "r"(static_cast<std::uint64_t>(head)),
        [headHigh] "r"(static_cast<std::uint64_t>(head >> 64)), [right] "r"(right)
      : "cc");
#else
  const bool greater = head > other;
  next = Select(greater, right, left);
  link = 2 * p + static_cast<unsigned>(greater);
#endif
}

// The 60-byte key of one position, for comparing it with the keys of tree
// nodes. Byte 0 is equal by the choice of tree, so bytes 1..59 decide; they
// are compared as big-endian words, in which the larger word belongs to the
// key that sorts later: bytes 1..16 as one 128-bit head, which settles nine
// comparisons in ten without a branch, then eight at a time.
//
// The ring is stored backwards (see Mv1CompressorState::ring), so a key's
// bytes run downwards from its byte 0 at `at`, and a little-endian load of
// eight of them is their big-endian word, with no byte swap. Each key is
// read 64 bytes from its start, so the ring carries 5 bytes of padding.
class MatchKey {
 public:
  explicit MatchKey(const std::uint8_t* at) : key_(at), head_(HeadOf(at)) {}
  // Bytes 1..16.
  Word128 Head() const { return head_; }
  static Word128 HeadOf(const std::uint8_t* other) {
    return static_cast<Word128>(LoadWord(other, 0)) << 64 | LoadWord(other, 1);
  }
  // The number of equal leading bytes (1..16) of keys whose heads differ.
  static unsigned HeadMatch(Word128 a, Word128 b) {
    const Word128 x = a ^ b;
    const auto high = static_cast<std::uint64_t>(x >> 64);
    const auto low = static_cast<std::uint64_t>(x);
    // Both words are counted (the low bit keeps each from zero) and added
    // by arithmetic, not by a branch on whether the first eight bytes are
    // equal, which is no good guess. With a zero high word its count is 63,
    // and 1 + the low word's completes it.
    const auto zerosHigh = static_cast<unsigned>(std::countl_zero(high | 1));
    const auto zerosLow = static_cast<unsigned>(std::countl_zero(low | 1));
    const unsigned highIsZero = 0u - static_cast<unsigned>(high == 0);
    return 1 + ((zerosHigh + ((1 + zerosLow) & highIsZero)) >> 3);
  }

  // For keys with equal bytes 1..16: the number of equal leading bytes
  // (17..59, or 60 for equal keys); when they differ, `greater` tells
  // whether this key sorts after `other`.
  unsigned CompareTail(const std::uint8_t* other, bool& greater) const {
    for (unsigned j = 2; j < 8; ++j) {
      const std::uint64_t mine = LoadWord(key_, j) & Mask(j);
      const std::uint64_t theirs = LoadWord(other, j) & Mask(j);
      if (mine != theirs) {
        greater = mine > theirs;
        return 1 + 8 * j + static_cast<unsigned>(std::countl_zero(mine ^ theirs) >> 3);
      }
    }
    return kLookAhead;
  }

 private:
  // Bytes 1 + 8j .. 8 + 8j of the key at `at`.
  static std::uint64_t LoadWord(const std::uint8_t* at, unsigned j) {
    std::uint64_t v;
    std::memcpy(&v, at - 8 - 8 * j, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }
  // The last word holds bytes 57..59 of the key and 5 bytes past it.
  static constexpr std::uint64_t Mask(unsigned j) { return j < 7 ? ~0ull : 0xFFFFFFull << 40; }

  const std::uint8_t* key_;
  Word128 head_;
};

}  // namespace

struct Mv1CompressorState {
  AdaptiveHuffman tree;

  // Ring with the first 59 positions mirrored behind it, so that a key never
  // wraps, and 5 bytes of padding for whole-word reads. Positions past the
  // first 4036 start as zero bytes in every entry. It is stored backwards:
  // position x is ring[kRingEnd - x] (At, Key).
  static constexpr unsigned kRingEnd = kRingSize + kLookAhead - 1 + 5 - 1;
  std::uint8_t ring[kRingEnd + 1];
  std::uint8_t At(unsigned x) const { return ring[kRingEnd - x]; }
  const std::uint8_t* Key(unsigned x) const { return &ring[kRingEnd - x]; }
  void Put(unsigned x, int c) {
    ring[kRingEnd - x] = static_cast<std::uint8_t>(c);
    if (x < kLookAhead - 1) ring[kRingEnd - x - kRingSize] = static_cast<std::uint8_t>(c);
  }
  // Match-finder trees, one per first byte: left and right child of the
  // 4096 positions (kNil included, which takes stray writes); the roots, at
  // kRingSize + 1 + first byte, use only their right child. up[x] is the
  // entry that points to x, as 2 * parent + side (see Link), or kNoLink
  // when x is in no tree: a node is unlinked or replaced without asking its
  // parent which side it hangs on.
  std::uint16_t child[kRingSize + 257][2];
  std::uint16_t up[kRingSize + 1];
  static constexpr unsigned kNoLink = 2 * kNil;  // kNil's left child takes its writes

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
  // A match is given as length * 4096 + (4095 - position): the larger
  // value is the longer match, or the nearer of two equally long ones.
  // Lengths up to 2 may come out; the coder codes those as a literal.
  //
  // One insertion's walk down its tree; `p` is the node last compared (at
  // first the tree's root), `next` its child on the way down and `link`
  // that child's entry (2 * p + side, as the index of a flat view of
  // `child`).
  struct Descent {
    Word128 head;
    const MatchKey* key;
    unsigned self;
    unsigned p;
    unsigned next;
    unsigned link;
    unsigned best;
    unsigned replaced;  // the node r took the place of, or kNil
  };
  std::uint16_t& Link(unsigned index) { return child[index >> 1][index & 1]; }
  // With kMatch false a walk only finds its place: most positions are
  // inserted inside a match that is coded already, and what they match is
  // never asked.
  void Begin(Descent& d, const MatchKey& key, unsigned r);
  template <bool kMatch>
  void Descend(Descent& d);
  unsigned End(const Descent& d);
  template <bool kMatch>
  unsigned InsertNode(unsigned r);
  template <bool kMatchA, bool kMatchB>
  void InsertPair(unsigned a, unsigned b, unsigned& bestA, unsigned& bestB);
  bool Follow(unsigned r, unsigned& match);
  int Compare(const MatchKey& key, unsigned y) const;
  void InsertNear(unsigned r, unsigned x);
  template <bool kMatch>
  unsigned Insert(unsigned r);
  template <bool kMatchA, bool kMatchB>
  void Insert(unsigned a, unsigned b, unsigned& bestA, unsigned& bestB);
  // The node that the latest insertion took the place of, or kNil.
  unsigned replaced;
  void ReplaceNode(unsigned p, unsigned r);
  void DeleteNode(unsigned p);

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
  std::memset(ring + kRingEnd + 1 - kStartPosition, kInitialFill, kStartPosition);
  std::memset(ring, 0, kRingEnd + 1 - kStartPosition);
  for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) child[i][kRight] = kNil;
  for (int i = 0; i < kRingSize; ++i) up[i] = kNoLink;
  replaced = kNil;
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
  // The path from the leaf up, written backwards so that it reads from the
  // root down; its bits gather on the way while they fit a word.
  std::uint16_t buffer[kNodes];  // a path never visits a slot twice
  std::uint16_t* path = buffer + kNodes;
  std::uint64_t bits = 0;
  for (unsigned k = tree.prnt[symbol + kNodes]; k != kRoot; k = tree.prnt[k]) {
    bits |= static_cast<std::uint64_t>(k & 1) << ((buffer + kNodes - path) & 63);
    *--path = static_cast<std::uint16_t>(k);
  }
  const auto depth = static_cast<unsigned>(buffer + kNodes - path);
  if (depth <= 64) [[likely]] {
    if (depth > 32) PutBits(depth - 32, static_cast<std::uint32_t>(bits >> 32));
    PutBits(depth < 32 ? depth : 32, static_cast<std::uint32_t>(bits));
  } else {
    for (unsigned d = 0; d < depth; ++d) PutBits(1, path[d] & 1u);
  }
  tree.UpdateAlong(path, depth, symbol);
}

// The walk of an insertion of r starts at the root of the tree of its first
// byte; r becomes a leaf.
inline void Mv1CompressorState::Begin(Descent& d, const MatchKey& key, unsigned r) {
  d.head = key.Head();
  d.key = &key;
  d.self = r;
  d.p = kRingSize + 1 + At(r);
  d.link = 2 * d.p + kRight;
  d.next = child[d.p][kRight];
  d.best = 0;
  d.replaced = kNil;
  child[r][kLeft] = child[r][kRight] = kNil;
}

// One level down: the key meets node `next`, which is noted as a match, and
// the way on is chosen. The way is a select, not a branch, and both
// children are fetched while the keys are compared: a level costs little
// more than one load and compare instead of a mispredicted jump. A node with
// the whole key gives its place to the new position, which ends the walk.
template <bool kMatch>
[[gnu::always_inline]] inline void Mv1CompressorState::Descend(Descent& d) {
  const unsigned p = d.next;
  d.p = p;
  const unsigned left = child[p][kLeft], right = child[p][kRight];
  const Word128 other = MatchKey::HeadOf(Key(p));
  const unsigned position = ((d.self - p) & kRingMask) - 1;
  unsigned i = 0;
  if (d.head != other) [[likely]] {
    if constexpr (kMatch) i = MatchKey::HeadMatch(d.head, other);
    StepDown(d.head, other, p, left, right, d.next, d.link);
  } else {
    bool greater = false;
    i = d.key->CompareTail(Key(p), greater);
    if (i == kLookAhead) [[unlikely]] {
      d.best = (i << 12) | (kRingMask - position);  // no match is longer
      ReplaceNode(p, d.self);
      d.replaced = p;
      d.p = d.next = kNil;
      return;
    }
    d.link = 2 * p + static_cast<unsigned>(greater);  // kLeft is 0, kRight 1
    d.next = greater ? right : left;
  }
  if constexpr (kMatch) {
    const unsigned candidate = (i << 12) | (kRingMask - position);
    d.best = candidate > d.best ? candidate : d.best;
  }
}

// Links the new position below the node the walk ended at; returns the
// match.
inline unsigned Mv1CompressorState::End(const Descent& d) {
  if (d.p != kNil) {
    Link(d.link) = static_cast<std::uint16_t>(d.self);
    up[d.self] = static_cast<std::uint16_t>(d.link);
  }
  return d.best;
}

// Inserts r into the tree of its first byte and returns the longest match
// met on the way (the nearest of equally long ones).
template <bool kMatch>
unsigned Mv1CompressorState::InsertNode(unsigned r) {
  const MatchKey key(Key(r));
  Descent d;
  Begin(d, key, r);
  while (d.next != kNil) Descend<kMatch>(d);
  replaced = d.replaced;
  return End(d);
}

// Inserts a and b, which belong to two different trees, walking both at
// once: each walk is a chain of loads, one level waiting for the last, so
// two of them take little longer than one.
template <bool kMatchA, bool kMatchB>
void Mv1CompressorState::InsertPair(unsigned a, unsigned b, unsigned& bestA, unsigned& bestB) {
  const MatchKey keyA(Key(a)), keyB(Key(b));
  Descent da, db;
  Begin(da, keyA, a);
  Begin(db, keyB, b);
  while (da.next != kNil && db.next != kNil) {
    Descend<kMatchA>(da);
    Descend<kMatchB>(db);
  }
  while (da.next != kNil) Descend<kMatchA>(da);
  while (db.next != kNil) Descend<kMatchB>(db);
  replaced = db.replaced;
  bestA = End(da);
  bestB = End(db);
}

// The insertion of r right after that of r - 1, which took the place of
// node x: r's key is x + 1's but perhaps for their last bytes. When those
// are equal too and x + 1 is in a tree, r takes its place without a walk
// (the walk would end there, and no node on its way matches as long). Runs
// of repeated text go so, position after position.
bool Mv1CompressorState::Follow(unsigned r, unsigned& match) {
  if (replaced == kNil) return false;
  const unsigned y = (replaced + 1) & kRingMask;
  if (At(y + kLookAhead - 1) != At(r + kLookAhead - 1) || up[y] == kNoLink) return false;
  ReplaceNode(y, r);
  replaced = y;
  match = (kLookAhead << 12) | (kRingMask - (((r - y) & kRingMask) - 1));
  return true;
}

// Where the key sorts against node y's: 1 after it, -1 before, 0 equal.
[[gnu::always_inline]] inline int Mv1CompressorState::Compare(const MatchKey& key, unsigned y) const {
  const Word128 other = MatchKey::HeadOf(Key(y));
  if (key.Head() != other) return key.Head() > other ? 1 : -1;
  bool greater = false;
  if (key.CompareTail(Key(y), greater) == kLookAhead) return 0;
  return greater ? 1 : -1;
}

// Inserts r, whose match is not asked, starting from node x of its tree
// instead of the root, x's key sharing a long start with r's: r's place is
// in the subtree of the lowest node at or above x whose range of keys holds
// r's key, and the walk from the root would pass that node too. From x the
// search climbs while r's key lies beyond the bound on its side (the key of
// the nearest ancestor on that side), then walks down as usual. A node
// with r's whole key met on the way is replaced, as the walk from the root
// would meet it. Falls back to that walk when x is not in r's tree.
void Mv1CompressorState::InsertNear(unsigned r, unsigned x) {
  if (x == r || up[x] == kNoLink || At(x) != At(r)) {
    InsertNode<false>(r);
    return;
  }
  const MatchKey key(Key(r));
  child[r][kLeft] = child[r][kRight] = kNil;
  unsigned y = x;
  int order = Compare(key, y);
  unsigned side = kRight;
  while (order != 0) {
    side = order > 0 ? kRight : kLeft;
    // Up to the nearest ancestor that bounds y's subtree on that side.
    unsigned z = y;
    while ((up[z] >> 1) < kRingSize && (up[z] & 1) == side) z = up[z] >> 1;
    const unsigned bound = up[z] >> 1;
    if (bound > kRingSize) break;  // no bound: the top of the tree
    const int beyond = Compare(key, bound);
    if (beyond != 0 && (beyond > 0) != (side == kRight)) break;  // within y's range
    y = bound;
    order = beyond;
  }
  if (order == 0) {
    ReplaceNode(y, r);
    replaced = y;
    return;
  }
  Descent d;
  Begin(d, key, r);
  d.p = y;
  d.link = 2 * y + side;
  d.next = child[y][side];
  while (d.next != kNil) Descend<false>(d);
  replaced = d.replaced;
  End(d);
}

// Inserts the position after the last one inserted.
template <bool kMatch>
unsigned Mv1CompressorState::Insert(unsigned r) {
  unsigned match;
  return Follow(r, match) ? match : InsertNode<kMatch>(r);
}

// Inserts the two positions after the last one inserted, which belong to
// different trees.
template <bool kMatchA, bool kMatchB>
void Mv1CompressorState::Insert(unsigned a, unsigned b, unsigned& bestA, unsigned& bestB) {
  if (Follow(a, bestA)) {
    bestB = Insert<kMatchB>(b);
  } else {
    InsertPair<kMatchA, kMatchB>(a, b, bestA, bestB);
  }
}

// r takes p's place in the tree (children and parent); p leaves it.
void Mv1CompressorState::ReplaceNode(unsigned p, unsigned r) {
  up[r] = up[p];
  child[r][kLeft] = child[p][kLeft];
  child[r][kRight] = child[p][kRight];
  up[child[p][kLeft]] = static_cast<std::uint16_t>(2 * r + kLeft);
  up[child[p][kRight]] = static_cast<std::uint16_t>(2 * r + kRight);
  Link(up[p]) = static_cast<std::uint16_t>(r);
  up[p] = kNoLink;
}

// Unlinks p; a node with two children gives its place to the rightmost node
// of its left subtree. Which of the cases a node is in is no good guess, so
// the cases share their writes, chosen by arithmetic (a write that a case
// does not make goes to kNil's entries, which take stray writes); only the
// search for that rightmost node branches.
void Mv1CompressorState::DeleteNode(unsigned p) {
  if (up[p] == kNoLink) return;  // not in a tree
  const unsigned left = child[p][kLeft], right = child[p][kRight];
  // With one child or none, that child (or kNil) takes p's place.
  unsigned q = Select(left == kNil, right, left);
  const bool both = left != kNil && right != kNil;
  if (both && child[left][kRight] != kNil) {
    do q = child[q][kRight];
    while (child[q][kRight] != kNil);
    const unsigned below = child[q][kLeft];
    Link(up[q]) = static_cast<std::uint16_t>(below);
    up[below] = up[q];
    child[q][kLeft] = static_cast<std::uint16_t>(left);
    up[left] = static_cast<std::uint16_t>(2 * q + kLeft);
  }
  // With two children, q takes on p's right subtree too.
  child[Select(both, q, kNil)][kRight] = static_cast<std::uint16_t>(right);
  up[Select(both, right, kNil)] = static_cast<std::uint16_t>(2 * q + kRight);
  up[q] = up[p];
  Link(up[p]) = static_cast<std::uint16_t>(q);
  up[p] = kNoLink;
}

void Mv1CompressorState::Run() {
  unsigned s = 0;  // the oldest position, next to leave
  unsigned r = kStartPosition;  // the newest position in the trees
  int len = 0;  // bytes from r on that are content
  for (int c; len < kLookAhead && (c = NextByte()) >= 0; ++len)
    Put(r + len, c);
  if (code != 0 || len == 0) return;
  // These go in from the last to the first; from r on, each position goes
  // in after the one before it.
  for (unsigned i = 1; i <= kLookAhead; ++i) InsertNode<false>(r - i);
  unsigned match = InsertNode<true>(r);

  // One step: s leaves its tree, the next byte (if any) takes its place at
  // the end of the look-ahead, and the next position goes in. Returns that
  // position's match when asked.
  const auto step = [&](bool wanted) -> unsigned {
    DeleteNode(s);
    const int c = NextByte();
    if (c >= 0) Put(s, c);
    s = (s + 1) & kRingMask;
    r = (r + 1) & kRingMask;
    if (c < 0 && --len == 0) return 0;
    return wanted ? Insert<true>(r) : Insert<false>(r);
  };
  // Two steps at once, when both bytes are at hand and the order of the
  // tree changes between them does not matter: the two new positions go
  // to different trees, and the second step's leaving position is not in
  // the first one's tree. Then both deletions can come first (the bytes
  // they make way for lie outside every key in the first one's tree) and
  // both insertions walk their trees together. `wanted` tells which
  // matches are asked: 0 none, 1 the second's, 2 both. False when not.
  const auto twoSteps = [&](int wanted, unsigned& first, unsigned& second) -> bool {
    if (inLen - inPos < 2) return false;
    const unsigned a = (r + 1) & kRingMask, b = (r + 2) & kRingMask, t = (s + 1) & kRingMask;
    if (At(a) == At(b) || At(a) == At(t)) return false;
    DeleteNode(s);
    Put(s, in[inPos]);
    DeleteNode(t);
    Put(t, in[inPos + 1]);
    inPos += 2;
    s = (t + 1) & kRingMask;
    r = b;
    if (wanted == 0) {
      Insert<false, false>(a, b, first, second);
    } else if (wanted == 1) {
      Insert<false, true>(a, b, first, second);
    } else {
      Insert<true, true>(a, b, first, second);
    }
    return true;
  };

  // The steps of one coded match (or literal) may end with one step of the
  // next done already, paired with the last: `ahead` then holds its match.
  bool hasAhead = false;
  unsigned ahead = 0;
  do {
    const unsigned at = hasAhead ? (r - 1) & kRingMask : r;  // where this symbol starts
    int matchLength = static_cast<int>(match >> 12);
    if (matchLength > len) matchLength = len;
    if (matchLength <= kThreshold) {
      matchLength = 1;
      EncodeSymbol(At(at));
    } else {
      EncodeSymbol(MatchSymbol(matchLength));
      EncodePosition(kRingMask - (match & kRingMask));
    }
    int steps = matchLength;
    // The positions inside a match start their search near the matching
    // position the same distance on, while they still share a long start
    // (12 bytes or more, where that is quicker than a walk from the root).
    const unsigned source = (at - (kRingMask - (match & kRingMask)) - 1) & kRingMask;
    const int shared = matchLength > kThreshold ? matchLength : 0;
    if (hasAhead) {
      hasAhead = false;
      match = ahead;
      --steps;
    }
    // Only the last step's match is asked, and the one done ahead.
    while (steps > 0) {
      unsigned first, second;
      const unsigned k = (r + 1 - at) & kRingMask;  // the next position's offset in the match
      if (steps >= 2 && shared - static_cast<int>(k) >= kNearShare && inPos < inLen) {
        DeleteNode(s);
        Put(s, in[inPos++]);
        s = (s + 1) & kRingMask;
        r = (r + 1) & kRingMask;
        if (!Follow(r, first)) InsertNear(r, (source + k) & kRingMask);
        --steps;
        continue;
      }
      if (!twoSteps(steps >= 3 ? 0 : steps == 2 ? 1 : 2, first, second)) {
        match = step(steps == 1);
        --steps;
      } else if (steps >= 2) {
        match = second;
        steps -= 2;
      } else {
        match = first;
        ahead = second;
        hasAhead = true;
        steps = 0;
      }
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
