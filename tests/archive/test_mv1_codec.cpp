#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/crc.h"
#include "archive/mv1_codec.h"
#include "archive/mv1_huffman.h"
#include "archive/mv1_reference.h"
#include "support/mv1_bytes.h"

namespace morv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReferenceEncodeTokens;
using testing::ReferenceMv1Compress;
using testing::ReferenceMv1Decompress;
using testing::ReferenceToken;

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (auto x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  return s;
}

// --- contents --------------------------------------------------------------

enum class Kind { kBinary, kText, kRepetitive, kEqual, kSmallAlphabet, kMixed };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kBinary: return "binary";
    case Kind::kText: return "text";
    case Kind::kRepetitive: return "repetitive";
    case Kind::kEqual: return "equal";
    case Kind::kSmallAlphabet: return "small-alphabet";
    case Kind::kMixed: return "mixed";
  }
  return "?";
}

// Program-like text: words of a small vocabulary, punctuation, indented
// lines, ending with the 0x1A every snippet ends with.
Bytes MakeText(std::mt19937& rng, std::size_t size) {
  static const char* const kWords[] = {
      "begin", "end;",  "procedure", "function", "var",    "integer", "string",  "if",
      "then",  "else",  "while",     "do",       "repeat", "until",   "for",     "to",
      ":=",    "(",     ")",         "Result",   "Count",  "Index",   "Buffer",  "WriteLn",
      "Exit;", "nil",   "Byte",      "Word",     "{ fix }", "0",      "1",       "$FF"};
  Bytes out;
  int indent = 0;
  while (out.size() + 1 < size) {
    const unsigned r = rng() % 100;
    if (r < 12) {
      out.push_back('\r');
      out.push_back('\n');
      indent = static_cast<int>(rng() % 4) * 2;
      out.insert(out.end(), static_cast<std::size_t>(indent), ' ');
    } else if (r < 20) {  // an identifier made up here
      const int n = 3 + static_cast<int>(rng() % 8);
      for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
      out.push_back(' ');
    } else {
      const char* w = kWords[rng() % std::size(kWords)];
      out.insert(out.end(), w, w + std::char_traits<char>::length(w));
      out.push_back(' ');
    }
  }
  out.resize(size > 0 ? size - 1 : 0);
  if (size > 0) out.push_back(0x1A);
  return out;
}

Bytes MakeContent(Kind kind, std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  switch (kind) {
    case Kind::kBinary:
      for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
      break;
    case Kind::kText:
      out = MakeText(rng, size);
      break;
    case Kind::kRepetitive: {  // a short pattern again and again, now and then altered
      Bytes pattern(1 + rng() % 300);
      for (auto& b : pattern) b = static_cast<std::uint8_t>(rng() % 8);
      for (std::size_t i = 0; i < size; ++i)
        out.push_back(rng() % 500 == 0 ? static_cast<std::uint8_t>(rng())
                                       : pattern[i % pattern.size()]);
      break;
    }
    case Kind::kEqual: {
      static const std::uint8_t kValues[] = {0x00, 0x20, 0xFF, 'A'};
      out.assign(size, kValues[seed % std::size(kValues)]);
      break;
    }
    case Kind::kSmallAlphabet: {  // spaces and zeros meet the ring's initial bytes
      static const std::uint8_t kAlphabet[] = {0x20, 0x00, 'a'};
      const unsigned letters = 2 + seed % 2;
      for (std::size_t i = 0; i < size; ++i) out.push_back(kAlphabet[rng() % letters]);
      break;
    }
    case Kind::kMixed:
      while (out.size() < size) {
        const auto piece = static_cast<Kind>(rng() % 5);
        const Bytes b = MakeContent(piece, 1 + rng() % 9000, static_cast<std::uint32_t>(rng()));
        out.insert(out.end(), b.begin(), b.end());
      }
      out.resize(size);
      break;
  }
  return out;
}

// Compresses with the real coder and checks it against the reference coder
// and both decoders.
void ExpectCodesLikeReference(const Bytes& content, const std::string& what) {
  SCOPED_TRACE(what);
  const Bytes packed = Mv1CompressBytes(content);
  const Bytes expected = ReferenceMv1Compress(content);
  ASSERT_EQ(packed.size(), expected.size());
  if (packed != expected) {
    const auto at = std::mismatch(packed.begin(), packed.end(), expected.begin()).first;
    FAIL() << "packed streams differ at byte " << (at - packed.begin());
  }
  const auto size = static_cast<std::int32_t>(content.size());
  EXPECT_TRUE(Mv1DecompressBytes(packed, size) == content) << "fast decoder";
  EXPECT_TRUE(ReferenceMv1Decompress(packed, size) == content) << "reference decoder";
}

// --- fixed examples --------------------------------------------------------

TEST(Mv1Codec, SmallExamplesCodeToTheirKnownBytes) {
  EXPECT_EQ(Hex(Mv1CompressBytes(ToBytes("A"))), "E6 80 ");
  EXPECT_EQ(Hex(Mv1CompressBytes(Bytes(60, ' '))), "C5 1D 80 ");
  // How the coder parses: one literal; the farthest of 60 equal candidates;
  // overlapping copies of the previous byte.
  EXPECT_EQ(Mv1CompressBytes(ToBytes("A")), ReferenceEncodeTokens({{'A'}}));
  EXPECT_EQ(Mv1CompressBytes(Bytes(60, ' ')), ReferenceEncodeTokens({{313, 59}}));
  EXPECT_EQ(Mv1CompressBytes(Bytes(100, 0)),
            ReferenceEncodeTokens({{0}, {mv1::MatchSymbol(60), 0}, {mv1::MatchSymbol(39), 0}}));
  EXPECT_EQ(Mv1DecompressBytes(std::vector<std::uint8_t>{0xC5, 0x1D, 0x80}, 60), Bytes(60, ' '));
}

TEST(Mv1Codec, PositionCodeIsTheCanonicalTable) {
  const std::uint8_t kFirstOfEachLength[][3] = {
      // u, code, length
      {0, 0x00, 3}, {1, 0x20, 4}, {3, 0x40, 4}, {4, 0x50, 5}, {5, 0x58, 5}, {11, 0x88, 5},
      {12, 0x90, 6}, {13, 0x94, 6}, {23, 0xBC, 6}, {24, 0xC0, 7}, {25, 0xC2, 7}, {47, 0xEE, 7},
      {48, 0xF0, 8}, {49, 0xF1, 8}, {63, 0xFF, 8}};
  for (const auto& row : kFirstOfEachLength) {
    EXPECT_EQ(mv1::kPositionCode.code[row[0]], row[1]) << int(row[0]);
    EXPECT_EQ(mv1::kPositionCode.length[row[0]], row[2]) << int(row[0]);
  }
  for (unsigned b = 0; b < 256; ++b) {  // the decoding side agrees with the code
    const unsigned u = mv1::kPositionCode.upper[b];
    const unsigned len = mv1::kPositionCode.codeLength[b];
    EXPECT_EQ(len, mv1::kPositionCode.length[u]);
    EXPECT_EQ(b >> (8 - len), unsigned(mv1::kPositionCode.code[u]) >> (8 - len)) << b;
  }
}

// --- agreement with the reference coder ------------------------------------

TEST(Mv1Codec, MatchesReferenceOnVariedContents) {
  const std::size_t kSizes[] = {0,    1,    2,    3,    59,   60,   61,    118,   119,
                                120,  500,  4095, 4096, 4097, 4155, 8191,  8192,  12345,
                                65536, 100000, 200000};
  const Kind kKinds[] = {Kind::kBinary, Kind::kText, Kind::kRepetitive,
                         Kind::kEqual,  Kind::kSmallAlphabet, Kind::kMixed};
  std::uint32_t seed = 1;
  for (Kind kind : kKinds) {
    for (std::size_t size : kSizes) {
      if (size >= 65536 && (kind == Kind::kEqual || kind == Kind::kSmallAlphabet)) continue;
      ExpectCodesLikeReference(MakeContent(kind, size, seed),
                               std::string(KindName(kind)) + " " + std::to_string(size));
      ++seed;
    }
  }
}

TEST(Mv1Codec, MatchesReferenceOnRandomSizes) {
  std::mt19937 rng(20240501);
  for (int i = 0; i < 40; ++i) {
    const auto kind = static_cast<Kind>(rng() % 6);
    const std::size_t size = rng() % 3 == 0 ? rng() % 200001 : rng() % 9000;
    ExpectCodesLikeReference(MakeContent(kind, size, static_cast<std::uint32_t>(rng())),
                             std::string(KindName(kind)) + " " + std::to_string(size));
  }
}

// Below 119 bytes the first insertions compare keys that reach the bytes
// after the start position, which begin every entry as zero bytes.
TEST(Mv1Codec, MatchesReferenceOnShortContents) {
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const auto kind = i % 3 == 0 ? Kind::kText : Kind::kSmallAlphabet;
    const std::size_t size = 1 + rng() % 118;
    ExpectCodesLikeReference(MakeContent(kind, size, static_cast<std::uint32_t>(i)),
                             std::string(KindName(kind)) + " " + std::to_string(size));
    if (::testing::Test::HasFailure()) return;
  }
}

// The coder takes two positions at a time where their trees allow it, and
// one where not: where the next bytes repeat the first byte (spaces, zeros,
// one letter), at the ends of the 4096-byte blocks it reads, where a match
// runs into the end of the content, and where the ring wraps.
TEST(Mv1Codec, MatchesReferenceAcrossBlockEdgesAndRuns) {
  const std::size_t kSizes[] = {4034, 4035, 4036, 4037, 4094, 4095, 4097, 4098, 4156,
                                8190, 8193, 8194, 12287, 12289};
  const Kind kKinds[] = {Kind::kText, Kind::kSmallAlphabet, Kind::kRepetitive, Kind::kBinary};
  std::uint32_t seed = 500;
  for (Kind kind : kKinds) {
    for (std::size_t size : kSizes) {
      Bytes content = MakeContent(kind, size, seed++);
      ExpectCodesLikeReference(content, std::string(KindName(kind)) + " " + std::to_string(size));
      // The same with runs of one byte laid in, long and short.
      std::mt19937 rng(seed);
      for (std::size_t at = rng() % 300; at < content.size(); at += 200 + rng() % 900) {
        const std::size_t run = 1 + rng() % 90;
        std::fill_n(content.begin() + static_cast<std::ptrdiff_t>(at), std::min(run, content.size() - at),
                    content[at]);
      }
      ExpectCodesLikeReference(content, std::string(KindName(kind)) + " with runs " + std::to_string(size));
    }
  }
}

TEST(Mv1Codec, ReusedCodersStartEveryEntryAfresh) {
  Mv1Compressor compressor;
  Mv1Decompressor decompressor;
  std::mt19937 rng(99);
  for (int i = 0; i < 30; ++i) {
    // Long entries leave the ring full of their bytes; short ones would
    // code differently if any of it stayed.
    const Bytes content = i % 2 == 0 ? MakeContent(Kind::kText, 20000 + rng() % 9000, i)
                                     : MakeContent(Kind::kSmallAlphabet, 1 + rng() % 118, i);
    SCOPED_TRACE(i);
    MemoryByteSource source(content);
    VectorByteSink packed;
    const Mv1CompressResult c = compressor.Compress(source, packed);
    ASSERT_EQ(c.code, 0);
    EXPECT_EQ(packed.bytes, ReferenceMv1Compress(content));
    EXPECT_EQ(c.packedSize, static_cast<std::int32_t>(packed.bytes.size()));
    EXPECT_EQ(c.crc16, UpdateCrc16(0, content.data(), content.size()));

    MemoryByteSource packedSource(packed.bytes);
    VectorByteSink restored;
    const Mv1DecompressResult d = decompressor.Decompress(
        packedSource, static_cast<std::int32_t>(content.size()), restored);
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(restored.bytes, content);
    EXPECT_EQ(d.crc16, c.crc16);
  }
}

// --- framing at the edges ----------------------------------------------------

// Serves `bytes` and records what was asked; fails with `failCode` on the
// read numbered `failAt` (from 1), if any.
class RecordingSource final : public ByteSource {
 public:
  explicit RecordingSource(const Bytes& bytes, int failAt = 0, std::uint16_t failCode = 0)
      : bytes_(bytes), failAt_(failAt), failCode_(failCode) {}
  std::uint16_t Read(std::uint8_t* buf, std::uint32_t count, std::uint32_t& got) override {
    requests.push_back(count);
    if (static_cast<int>(requests.size()) == failAt_) {
      got = 0;
      return failCode_;
    }
    got = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes_.size() - pos_));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), got, buf);
    pos_ += got;
    return 0;
  }
  std::vector<std::uint32_t> requests;

 private:
  const Bytes& bytes_;
  std::size_t pos_ = 0;
  int failAt_;
  std::uint16_t failCode_;
};

class RecordingSink final : public ByteSink {
 public:
  explicit RecordingSink(int failAt = 0, std::uint16_t failCode = 0)
      : failAt_(failAt), failCode_(failCode) {}
  std::uint16_t Write(const std::uint8_t* buf, std::uint32_t count) override {
    blocks.push_back(count);
    if (static_cast<int>(blocks.size()) == failAt_) return failCode_;
    bytes.insert(bytes.end(), buf, buf + count);
    return 0;
  }
  std::vector<std::uint32_t> blocks;
  Bytes bytes;

 private:
  int failAt_;
  std::uint16_t failCode_;
};

TEST(Mv1Codec, CompressorReadsAndWritesWholeBlocks) {
  const Bytes content = MakeContent(Kind::kBinary, 3 * 4096 + 100, 5);  // packs to > 3 blocks
  RecordingSource source(content);
  RecordingSink sink;
  const Mv1CompressResult r = Mv1Compressor().Compress(source, sink);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(source.requests, std::vector<std::uint32_t>(4, 4096));  // the last read comes up short
  ASSERT_GE(sink.blocks.size(), 4u);
  for (std::size_t i = 0; i + 1 < sink.blocks.size(); ++i) EXPECT_EQ(sink.blocks[i], 4096u);
  EXPECT_GT(sink.blocks.back(), 0u);
  EXPECT_EQ(r.packedSize, static_cast<std::int32_t>(sink.bytes.size()));
  EXPECT_EQ(sink.bytes, ReferenceMv1Compress(content));
  EXPECT_EQ(r.crc16, UpdateCrc16(0, content.data(), content.size()));
}

TEST(Mv1Codec, DecompressorHandsOnBlocksOf4096To4155Bytes) {
  const Bytes content = MakeContent(Kind::kRepetitive, 50000, 8);  // long matches cross 4096
  const Bytes packed = Mv1CompressBytes(content);
  RecordingSource source(packed);
  RecordingSink sink;
  const Mv1DecompressResult r =
      Mv1Decompressor().Decompress(source, static_cast<std::int32_t>(content.size()), sink);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(sink.bytes, content);
  EXPECT_EQ(r.crc16, UpdateCrc16(0, content.data(), content.size()));
  for (std::uint32_t n : source.requests) EXPECT_EQ(n, 4096u);
  ASSERT_FALSE(sink.blocks.empty());
  bool overlong = false;
  for (std::size_t i = 0; i + 1 < sink.blocks.size(); ++i) {
    EXPECT_GE(sink.blocks[i], 4096u);
    EXPECT_LE(sink.blocks[i], 4155u);
    overlong |= sink.blocks[i] > 4096;
  }
  EXPECT_TRUE(overlong) << "no match ran over a block end";
  EXPECT_LE(sink.blocks.back(), 4155u);
}

TEST(Mv1Codec, EmptyContentProducesNothing) {
  const Bytes empty;
  RecordingSource source(empty);
  RecordingSink sink;
  const Mv1CompressResult c = Mv1Compressor().Compress(source, sink);
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.packedSize, 0);
  EXPECT_EQ(c.crc16, 0);
  EXPECT_TRUE(sink.blocks.empty());

  RecordingSource packed(empty);
  const Mv1DecompressResult d = Mv1Decompressor().Decompress(packed, 0, sink);
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.crc16, 0);
  EXPECT_TRUE(packed.requests.empty());
  EXPECT_TRUE(sink.blocks.empty());
}

// --- failures ----------------------------------------------------------------

TEST(Mv1Codec, CompressorStopsAtTheFirstFailure) {
  const Bytes content = MakeContent(Kind::kBinary, 40000, 3);
  {
    RecordingSource source(content, 3, 30);  // a read fault on the third block
    RecordingSink sink;
    EXPECT_EQ(Mv1Compressor().Compress(source, sink).code, 30);
    EXPECT_EQ(source.requests.size(), 3u);
  }
  {
    RecordingSource source(content);
    RecordingSink sink(2, 101);  // the disk fills on the second block
    EXPECT_EQ(Mv1Compressor().Compress(source, sink).code, 101);
    EXPECT_EQ(sink.blocks.size(), 2u);
    EXPECT_LT(source.requests.size(), 10u);
  }
}

TEST(Mv1Codec, DecompressorStopsAtTheFirstFailure) {
  const Bytes content = MakeContent(Kind::kBinary, 60000, 4);
  const Bytes packed = Mv1CompressBytes(content);
  const auto size = static_cast<std::int32_t>(content.size());
  {
    RecordingSource source(packed, 4, 30);
    RecordingSink sink;
    EXPECT_EQ(Mv1Decompressor().Decompress(source, size, sink).code, 30);
    EXPECT_EQ(source.requests.size(), 4u);
    EXPECT_LT(sink.bytes.size(), content.size());
  }
  {
    RecordingSource source(packed);
    RecordingSink sink(3, 101);
    EXPECT_EQ(Mv1Decompressor().Decompress(source, size, sink).code, 101);
    EXPECT_EQ(sink.blocks.size(), 3u);
  }
}

// --- sizes that lie and damaged data -------------------------------------------

TEST(Mv1Codec, WrongOriginalSizeDecodesThatManyBytes) {
  const Bytes content = MakeContent(Kind::kText, 30000, 12);
  const Bytes packed = Mv1CompressBytes(content);
  const std::uint16_t crc = UpdateCrc16(0, content.data(), content.size());
  for (std::int32_t size : {1, 100, 4096, 29999, 30001, 45000}) {
    SCOPED_TRACE(size);
    const Bytes out = Mv1DecompressBytes(packed, size);
    EXPECT_EQ(out, ReferenceMv1Decompress(packed, size));
    ASSERT_GE(out.size(), static_cast<std::size_t>(size));
    EXPECT_LT(out.size(), static_cast<std::size_t>(size) + 60);  // the rest of the last match
    const std::size_t common = std::min(out.size(), content.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(common),
                           content.begin()));
    EXPECT_NE(UpdateCrc16(0, out.data(), out.size()), crc);
  }
}

TEST(Mv1Codec, DamagedStreamsDecodeLikeTheReference) {
  std::mt19937 rng(1234);
  const Bytes text = MakeContent(Kind::kText, 20000, 77);
  const Bytes good = Mv1CompressBytes(text);
  for (int i = 0; i < 60; ++i) {
    Bytes packed;
    switch (i % 3) {
      case 0:  // noise
        packed.resize(rng() % 5000);
        for (auto& b : packed) b = static_cast<std::uint8_t>(rng());
        break;
      case 1:  // cut short
        packed.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(rng() % good.size()));
        break;
      case 2:  // bits flipped
        packed = good;
        for (int k = 0; k < 5; ++k) packed[rng() % packed.size()] ^= std::uint8_t(1u << (rng() % 8));
        break;
    }
    const auto size = static_cast<std::int32_t>(rng() % 40000);
    SCOPED_TRACE(i);
    EXPECT_EQ(Mv1DecompressBytes(packed, size), ReferenceMv1Decompress(packed, size));
  }
}

// --- the adaptive tree ----------------------------------------------------------

// Every slot's count lies in its run of equal counts, whose last slot the
// tree keeps.
void ExpectRunsKept(const mv1::AdaptiveHuffman& tree) {
  for (int i = 0; i < mv1::kRoot; ++i) {
    const unsigned f = tree.freq[i];
    ASSERT_GE(f, tree.freq[i > 0 ? i - 1 : 0]) << "slot " << i;
    const unsigned last = tree.last[f];
    ASSERT_GE(last, static_cast<unsigned>(i)) << "count " << f;
    ASSERT_EQ(tree.freq[last], f) << "count " << f;
    ASSERT_NE(tree.freq[last + 1], f) << "count " << f;
  }
}

// The coders count a symbol up the path they walked (UpdateAlong), the
// tests' trees by the parent links (Update); both must give the reference's
// tree, through many rebuilds, for skewed and flat symbol statistics.
TEST(Mv1Codec, TreeUpdatesLikeTheReference) {
  for (const unsigned spread : {3u, 40u, 314u}) {
    SCOPED_TRACE(spread);
    std::mt19937 rng(spread);
    std::vector<ReferenceToken> tokens;
    for (int i = 0; i < 120000; ++i) {
      // A few symbols often, the rest now and then.
      const unsigned base = rng() % 4 == 0 ? rng() % mv1::kSymbols : (rng() % spread) * 7 % mv1::kSymbols;
      tokens.push_back({static_cast<int>(base), 0});
    }
    mv1::AdaptiveHuffman byParents, byPath;
    byParents.Reset();
    byPath.Reset();
    Bytes bits;  // one byte per bit
    for (std::size_t n = 0; n < tokens.size(); ++n) {
      const int symbol = tokens[n].symbol;
      const mv1::AdaptiveHuffman::Code code = byParents.CodeOf(symbol);
      ASSERT_GT(code.length, 0u);
      for (unsigned i = code.length; i-- > 0;) bits.push_back((code.bits >> i) & 1);
      if (symbol >= 256) bits.insert(bits.end(), 9, 0);  // position 0: code 000, low bits 0
      std::uint16_t path[mv1::kNodes];
      unsigned depth = 0;
      for (unsigned k = byPath.prnt[symbol + mv1::kNodes]; k != mv1::kRoot; k = byPath.prnt[k]) path[depth++] = k;
      std::reverse(path, path + depth);
      byParents.Update(symbol);
      byPath.UpdateAlong(path, depth, symbol);
      if (n % 997 == 0 || n + 1 == tokens.size()) {
        ASSERT_TRUE(std::equal(std::begin(byParents.freq), std::end(byParents.freq), std::begin(byPath.freq)));
        ASSERT_TRUE(std::equal(std::begin(byParents.son), std::end(byParents.son), std::begin(byPath.son)));
        ExpectRunsKept(byParents);
        ExpectRunsKept(byPath);
      }
    }
    Bytes packed((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    EXPECT_EQ(packed, ReferenceEncodeTokens(tokens));
  }
}

// --- symbol codes longer than 16 bits ------------------------------------------

// Counts in a Fibonacci progression above ~300 symbols never seen make a
// tree whose unused leaves lie 17 levels deep; they are then sent once each.
std::vector<ReferenceToken> DeepTreeTokens() {
  constexpr int kChain = 9;
  long below = mv1::kSymbols - kChain;  // weight of the unused leaves together
  long node = below + 155;
  std::vector<long> counts = {155};
  for (int k = 2; k <= kChain; ++k) {
    counts.push_back(below + 5);  // a little above the tie, so ties cannot flatten the tree
    const long next = node + below + 5;
    below = node;
    node = next;
  }
  std::vector<ReferenceToken> tokens;
  for (int s = 0; s < kChain; ++s)
    tokens.insert(tokens.end(), static_cast<std::size_t>(counts[s] - 1), ReferenceToken{'a' + s});
  std::shuffle(tokens.begin(), tokens.end(), std::mt19937(1));
  for (int s = 0; s < 10; ++s) tokens.push_back({0x80 + s});
  return tokens;
}

TEST(Mv1Codec, LongSymbolCodesAreSentInFull) {
  const std::vector<ReferenceToken> tokens = DeepTreeTokens();
  int longest = 0;
  const Bytes stream = ReferenceEncodeTokens(tokens, &longest);
  ASSERT_GT(longest, 16);
  Bytes content;
  for (const auto& t : tokens) content.push_back(static_cast<std::uint8_t>(t.symbol));

  // The decoder walks the tree through them.
  EXPECT_EQ(Mv1DecompressBytes(stream, static_cast<std::int32_t>(content.size())), content);

  // The coder's tree gives the same codes, longest included.
  mv1::AdaptiveHuffman tree;
  tree.Reset();
  Bytes bits;  // one byte per bit
  unsigned longestHere = 0;
  for (const auto& t : tokens) {
    const mv1::AdaptiveHuffman::Code code = tree.CodeOf(t.symbol);
    ASSERT_GT(code.length, 0u);
    longestHere = std::max(longestHere, code.length);
    for (unsigned i = code.length; i-- > 0;) bits.push_back((code.bits >> i) & 1);
    tree.Update(t.symbol);
  }
  EXPECT_EQ(longestHere, static_cast<unsigned>(longest));
  Bytes packed((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  EXPECT_EQ(packed, stream);
}

}  // namespace
}  // namespace morv
