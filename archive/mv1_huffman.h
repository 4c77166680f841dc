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
//   prnt[slot]  parent slot; prnt[kNodes + symbol] is the slot of the leaf
struct AdaptiveHuffman {
  std::uint16_t freq[kNodes + 1];
  std::uint16_t son[kNodes];
  std::uint16_t prnt[kNodes + kSymbols];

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
    unsigned c = prnt[symbol + kNodes];
    do {
      const unsigned k = ++freq[c];
      if (k > freq[c + 1]) {
        // Swap c with the last slot whose count is still below k.
        unsigned l = c + 2;
        while (k > freq[l]) ++l;
        --l;
        freq[c] = freq[l];
        freq[l] = static_cast<std::uint16_t>(k);
        const unsigned i = son[c];
        prnt[i] = static_cast<std::uint16_t>(l);
        if (i < kNodes) prnt[i + 1] = static_cast<std::uint16_t>(l);
        const unsigned j = son[l];
        son[l] = static_cast<std::uint16_t>(i);
        prnt[j] = static_cast<std::uint16_t>(c);
        if (j < kNodes) prnt[j + 1] = static_cast<std::uint16_t>(c);
        son[c] = static_cast<std::uint16_t>(j);
        c = l;
      }
      c = prnt[c];
    } while (c != 0);  // only the root has slot 0 as its parent
  }

 private:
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
