// The parts of the -mv1- method that the compressor and the decompressor
// share: its parameters, the adaptive Huffman tree of the 314 symbols and the
// fixed prefix code of the upper six bits of a match position.
#pragma once

#include <array>
#include <cstdint>

namespace morv::mv1 {

constexpr int kRingSize = 4096;
constexpr int kRingMask = kRingSize - 1;
constexpr int kLookAhead = 60;                       // longest match
constexpr int kThreshold = 2;                        // longer matches than this are used
constexpr int kLiterals = 256;
constexpr int kSymbols = kLiterals + kLookAhead - kThreshold;  // 314
constexpr int kNodes = 2 * kSymbols - 1;             // 627; leaves are kNodes + symbol
constexpr int kRoot = kNodes - 1;                    // 626
constexpr unsigned kMaxFreq = 0x8000;                // the tree is rebuilt at this root count
constexpr int kStartPosition = kRingSize - kLookAhead;  // 4036: where the first byte goes
constexpr std::uint8_t kInitialFill = 0x20;          // ring positions 0..4035 at the start

// Symbol of a match of `length` bytes (3..60), and back.
constexpr int MatchSymbol(int length) { return kLiterals - 1 - kThreshold + length; }
constexpr int MatchLength(int symbol) { return symbol - (kLiterals - 1 - kThreshold); }

// Adaptive Huffman tree. Node slots 0..626 are kept in non-decreasing order
// of frequency, the two children of an internal node in adjacent slots.
//   freq[slot]  frequency; freq[627] is a sentinel above every count
//   son[slot]   first child's slot, or kNodes + symbol for a leaf
//   prnt[slot]  parent slot; prnt[kNodes + symbol] is the slot of the leaf;
//               prnt[kSpare] takes idle writes
//   last[f]     the last slot whose frequency is f, for every f that a node
//               other than the root has (other entries are stale; every
//               count is at least 1, and last[0] takes idle writes): where a
//               node whose count grows past its neighbour's moves to, found
//               without a scan along the run of equal counts
//
// A path is the list of slots from a child of the root down to a leaf, as
// a walk from the root meets them; bit d of the symbol's code is
// path[d] & 1. The coders walk the path anyway (the decoder down, reading
// bits; the coder up, making them), and hand it to UpdateAlong, which then
// needs no walk of its own.
struct AdaptiveHuffman {
  static constexpr unsigned kSpare = kNodes + kSymbols;
  std::uint16_t freq[kNodes + 1];
  std::uint16_t son[kNodes];
  std::uint16_t prnt[kNodes + kSymbols + 1];
  std::uint16_t last[kMaxFreq + 1];

  // The code of a symbol is its path from the root: at each level 1 when
  // the node is the second of its pair. `bits` holds it with the first bit
  // to send in the most significant of its `length` positions. Codes are
  // never cut: one longer than 16 bits is sent in full, as a decoder that
  // walks the tree bit by bit reads it. Length 0: deeper than 64 levels
  // (which counts below 32768 never produce).
  struct Code {
    std::uint64_t bits;
    unsigned length;
  };
  Code CodeOf(int symbol) const {
    Code code{0, 0};
    for (unsigned k = prnt[symbol + kNodes]; k != kRoot; k = prnt[k]) {
      if (code.length == 64) return Code{0, 0};
      code.bits |= static_cast<std::uint64_t>(k & 1) << code.length;  // found leaf first
      ++code.length;
    }
    return code;
  }

  // The initial tree of every entry: all symbols with frequency 1.
  void Reset();

  // Counts one more occurrence of `symbol` and restores the order.
  void Update(int symbol) {
    if (freq[kRoot] == kMaxFreq) Rebuild();
    Climb(prnt[symbol + kNodes]);
  }

  // The same for the symbol whose path (`depth` slots, from the root down)
  // was just walked in the unchanged tree. Counting up a path is cheap as
  // long as no node has to move: the slots are known in advance, so the
  // counts need not wait for one another.
  void UpdateAlong(const std::uint16_t* path, unsigned depth, int symbol) {
    if (freq[kRoot] == kMaxFreq) [[unlikely]] {
      Update(symbol);  // the path dies with the old tree
      return;
    }
    for (unsigned d = depth; d-- > 0;) {
      const unsigned c = path[d];
      const unsigned f = freq[c];
      if (f == freq[c + 1]) [[unlikely]] {
        // From the first node that moves on, the path is another.
        Climb(prnt[MoveUp(c, f)]);
        return;
      }
      Count(c, f);
    }
    ++freq[kRoot];
  }

 private:
  // Counts up from slot c to the root.
  void Climb(unsigned c) {
    while (c != kRoot) {
      const unsigned f = freq[c];
      if (f == freq[c + 1]) {
        c = MoveUp(c, f);
      } else {
        Count(c, f);
      }
      c = prnt[c];
    }
    ++freq[kRoot];  // the root's count is above all others: no run to keep
  }

  // The node in slot c, the last of the run of count f, counts one more
  // and leaves that run for the start of the next.
  void Count(unsigned c, unsigned f) {
    const unsigned k = f + 1;
    freq[c] = static_cast<std::uint16_t>(k);
    last[f] = static_cast<std::uint16_t>(c - 1);
    // When the next slot has count k already, that run keeps its last
    // slot: the write goes to count 0, which no node has.
    last[freq[c + 1] == k ? 0 : k] = static_cast<std::uint16_t>(c);
  }

  // The node in slot c has count f, like the next slot's, and counts one
  // more: it swaps places with the last node of count f, and that slot,
  // where it now stands, is returned.
  unsigned MoveUp(unsigned c, unsigned f) {
    const unsigned l = last[f];
    freq[c] = static_cast<std::uint16_t>(f);  // the count of the node that comes down
    // The children of both nodes get their new parent; a leaf has one
    // entry, and its second write goes to the spare entry.
    const unsigned i = son[c];
    const unsigned j = son[l];
    prnt[i] = static_cast<std::uint16_t>(l);
    prnt[i < kNodes ? i + 1 : kSpare] = static_cast<std::uint16_t>(l);
    prnt[j] = static_cast<std::uint16_t>(c);
    prnt[j < kNodes ? j + 1 : kSpare] = static_cast<std::uint16_t>(c);
    son[l] = static_cast<std::uint16_t>(i);
    son[c] = static_cast<std::uint16_t>(j);
    Count(l, f);
    return l;
  }

  // Halves every leaf count (rounding up) and builds the tree afresh.
  void Rebuild();
};

// Prefix code of the upper six bits of a match position, left-aligned in a
// byte, and its length in bits (3..8).
struct PositionCode {
  std::array<std::uint8_t, 64> code;
  std::array<std::uint8_t, 64> length;
  // By the first eight bits of a position: its upper six bits, and the
  // length of their code.
  std::array<std::uint8_t, 256> upper;
  std::array<std::uint8_t, 256> codeLength;
};
extern const PositionCode kPositionCode;

}  // namespace morv::mv1
