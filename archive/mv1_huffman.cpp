#include "archive/mv1_huffman.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace morv::mv1 {
namespace {

// The initial tree: leaves in slots 0..313 with count 1, then each internal
// node j over the pair (i, i + 1) for i = 0, 2, 4, ...; and the last slot of
// each count in it.
struct InitialTree {
  std::uint16_t freq[kNodes + 1];
  std::uint16_t son[kNodes];
  std::uint16_t prnt[kNodes + kSymbols + 1];
  struct Run {
    std::uint16_t count, last;
  };
  Run runs[32];
  int runCount;
};

constexpr InitialTree MakeInitialTree() {
  InitialTree t{};
  for (int i = 0; i < kSymbols; ++i) {
    t.freq[i] = 1;
    t.son[i] = static_cast<std::uint16_t>(i + kNodes);
    t.prnt[i + kNodes] = static_cast<std::uint16_t>(i);
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    t.freq[j] = static_cast<std::uint16_t>(t.freq[i] + t.freq[i + 1]);
    t.son[j] = static_cast<std::uint16_t>(i);
    t.prnt[i] = t.prnt[i + 1] = static_cast<std::uint16_t>(j);
  }
  t.freq[kNodes] = 0xFFFF;
  t.prnt[kRoot] = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (t.freq[i] == t.freq[i + 1]) continue;
    if (t.runCount == static_cast<int>(std::size(t.runs))) throw "more runs than room";
    t.runs[t.runCount++] = {t.freq[i], static_cast<std::uint16_t>(i)};
  }
  return t;
}

constexpr InitialTree kInitialTree = MakeInitialTree();

// Canonical code for the lengths 3 (u = 0), 4 (1..3), 5 (4..11), 6 (12..23),
// 7 (24..47) and 8 (48..63): each code is the previous one plus 1, extended
// with a 0 bit when the length grows.
constexpr PositionCode MakePositionCode() {
  PositionCode pc{};
  constexpr int kLastOfLength[] = {0, 3, 11, 23, 47, 63};  // lengths 3..8
  unsigned code = 0;
  int length = 3;
  for (int u = 0; u < 64; ++u) {
    while (u > kLastOfLength[length - 3]) {
      ++length;
      code <<= 1;
    }
    pc.code[u] = static_cast<std::uint8_t>(code << (8 - length));
    pc.length[u] = static_cast<std::uint8_t>(length);
    for (unsigned b = 0; b < (1u << (8 - length)); ++b) {
      pc.upper[pc.code[u] | b] = static_cast<std::uint8_t>(u);
      pc.codeLength[pc.code[u] | b] = static_cast<std::uint8_t>(length);
    }
    ++code;
  }
  return pc;
}

}  // namespace

const PositionCode kPositionCode = MakePositionCode();

void AdaptiveHuffman::Reset() {
  std::memcpy(freq, kInitialTree.freq, sizeof(freq));
  std::memcpy(son, kInitialTree.son, sizeof(son));
  std::memcpy(prnt, kInitialTree.prnt, sizeof(prnt));
  for (int r = 0; r < kInitialTree.runCount; ++r) last[kInitialTree.runs[r].count] = kInitialTree.runs[r].last;
}

void AdaptiveHuffman::Rebuild() {
  int j = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (son[i] >= kNodes) {
      freq[j] = static_cast<std::uint16_t>((freq[i] + 1) / 2);
      son[j] = son[i];
      ++j;
    }
  }
  for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
    const unsigned f = static_cast<unsigned>(freq[i]) + freq[i + 1];
    // After the last slot with a count up to f (counts are in order).
    const int k = static_cast<int>(std::upper_bound(freq, freq + n, f) - freq);
    const std::size_t moved = static_cast<std::size_t>(n - k) * sizeof(freq[0]);
    std::memmove(&freq[k + 1], &freq[k], moved);
    freq[k] = static_cast<std::uint16_t>(f);
    std::memmove(&son[k + 1], &son[k], moved);
    son[k] = static_cast<std::uint16_t>(i);
  }
  for (int i = 0; i < kNodes; ++i) {
    const unsigned k = son[i];
    prnt[k] = static_cast<std::uint16_t>(i);
    if (k < kNodes) prnt[k + 1] = static_cast<std::uint16_t>(i);
    last[freq[i]] = static_cast<std::uint16_t>(i);  // the slots are in order of count
  }
}

}  // namespace morv::mv1
