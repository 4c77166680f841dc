/*
 * Packs and unpacks bytes in memory: matches in a 4096-byte ring become length symbols and
 * distances, and literals and lengths share one adaptive Huffman tree. Encoder finds matches with
 * binary search trees over the ring and writes through BitWriter; Decoder reads the bits back.
 * Both sides start from StartHuff and call update after every symbol, so their trees stay in step;
 * a change to one side alone breaks the stream. The stream holds no length, so unpacking needs the
 * original size. Ready-made tokens can also be encoded without the match search.
 */
#include "archive/mv1_reference.h"

#include <cstring>
#include <memory>

namespace morv::testing {
namespace {

constexpr int N = 4096;            // ring size
constexpr int F = 60;              // look-ahead
constexpr int THRESHOLD = 2;
constexpr int NIL = N;
// Symbols 0 to 255 are literals and 256 to 313 are match lengths 3 to 60, so length 3 is symbol
// 256.
constexpr int N_CHAR = 256 - THRESHOLD + F;  // 314
constexpr int T = N_CHAR * 2 - 1;            // 627
constexpr int R = T - 1;                     // 626
constexpr int MAX_FREQ = 0x8000;

const unsigned char p_len[64] = {
    0x03, 0x04, 0x04, 0x04, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x06,
    0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x07, 0x07,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x08, 0x08, 0x08, 0x08,
    0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};

// Codes are aligned to the top of the byte; only the first p_len bits count.
const unsigned char p_code[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90,
    0x94, 0x98, 0x9C, 0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2,
    0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE, 0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC,
    0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE, 0xF0, 0xF1, 0xF2, 0xF3,
    0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

// Nodes stay sorted by rising freq, with siblings side by side at an even and the next odd index
// and the root at R. A son of T or more is a leaf for symbol son - T, and prnt[symbol + T] finds
// that leaf.
struct Huffman {
  unsigned freq[T + 1];
  int prnt[T + N_CHAR];
  int son[T];

  void StartHuff() {
    int i, j;
    for (i = 0; i < N_CHAR; i++) {
      freq[i] = 1;
      son[i] = i + T;
      prnt[i + T] = i;
    }
    i = 0;
    j = N_CHAR;
    while (j <= R) {
      freq[j] = freq[i] + freq[i + 1];
      son[j] = i;
      prnt[i] = prnt[i + 1] = j;
      i += 2;
      j++;
    }
    // The sentinel stops the forward scan in update at the root; the 0 below ends its climb, as
    // node 0 is a leaf and nobody's parent.
    freq[T] = 0xffff;
    prnt[R] = 0;
  }

  // Halves the counts and rebuilds the tree. Leaves are first packed at the bottom in their order,
  // rounding up so that a count of 1 stays 1.
  void reconst() {
    int i, j, k;
    unsigned f, l;
    j = 0;
    for (i = 0; i < T; i++) {
      if (son[i] >= T) {
        freq[j] = (freq[i] + 1) / 2;
        son[j] = son[i];
        j++;
      }
    }
    for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
      k = i + 1;
      f = freq[j] = freq[i] + freq[k];
      // Finds the sorted place for the new parent. The scan stops at its second child at the
      // latest, since f is at least that child's count.
      for (k = j - 1; f < freq[k]; k--) {
      }
      k++;
      l = (j - k);
      std::memmove(&freq[k + 1], &freq[k], l * sizeof(freq[0]));
      freq[k] = f;
      std::memmove(&son[k + 1], &son[k], l * sizeof(son[0]));
      son[k] = i;
    }
    for (i = 0; i < T; i++) {
      if ((k = son[i]) >= T) {
        prnt[k] = i;
      } else {
        prnt[k] = prnt[k + 1] = i;
      }
    }
  }

  void update(int c) {
    int i, j, l;
    unsigned k;
    // Checked before counting, so the root does not pass MAX_FREQ and stays below the sentinel.
    if (freq[R] == MAX_FREQ) reconst();
    c = prnt[c + T];
    do {
      k = ++freq[c];
      if (k > freq[l = c + 1]) {
        // The node must move behind all nodes it now outweighs. In a fresh tree, counting symbol 0
        // gives 2, the scan stops at node 314, and the leaf swaps with node 313.
        while (k > freq[++l]) {
        }
        l--;
        freq[c] = freq[l];
        freq[l] = k;
        i = son[c];
        prnt[i] = l;
        if (i < T) prnt[i + 1] = l;
        j = son[l];
        son[l] = i;
        prnt[j] = c;
        if (j < T) prnt[j + 1] = c;
        son[c] = j;
        c = l;
      }
    } while ((c = prnt[c]) != 0);
  }
};

// Fills bytes from the high bit down. Starting at 8 makes the first bit open a byte; unused bits
// of the last byte stay 0.
struct BitWriter {
  std::vector<std::uint8_t> out;
  int bitsInLast = 8;
  void PutBit(int bit) {
    if (bitsInLast == 8) {
      out.push_back(0);
      bitsInLast = 0;
    }
    if (bit) out.back() |= static_cast<std::uint8_t>(0x80 >> bitsInLast);
    bitsInLast++;
  }
  void Putcode(int l, unsigned c) {  // the top l bits of the 16-bit word c
    for (int i = 0; i < l; i++) PutBit((c >> (15 - i)) & 1);
  }
};

struct Encoder {
  Huffman h;
  BitWriter w;
  // The first F - 1 bytes are repeated behind the ring, so a comparison of F bytes needs no
  // wrapping.
  unsigned char text_buf[N + F - 1];
  // rson[N + 1 + byte] is the root of the tree for strings starting with that byte. Slot NIL of
  // dad takes harmless writes for absent children.
  int match_position, match_length, lson[N + 1], rson[N + 257], dad[N + 1];
  int maxCodeLength = 0;

  void InitTree() {
    int i;
    for (i = N + 1; i <= N + 256; i++) rson[i] = NIL;
    for (i = 0; i < N; i++) dad[i] = NIL;
  }

  // Adds the string at r to its tree and leaves the longest match met on the way in match_position
  // and match_length.
  void InsertNode(int r) {
    int i, p, cmp;
    unsigned char* key;
    unsigned c;
    cmp = 1;
    key = &text_buf[r];
    p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL)
          p = rson[p];
        else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != NIL)
          p = lson[p];
        else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      for (i = 1; i < F; i++)
        if ((cmp = key[i] - text_buf[p + i]) != 0) break;
      if (i > THRESHOLD) {
        if (i > match_length) {
          // The distance is stored less one, modulo the ring: r = 2 and p = 4095 give 2.
          match_position = ((r - p) & (N - 1)) - 1;
          if ((match_length = i) >= F) break;
        }
        // Among equal lengths the nearest wins; its upper bits have no longer a code.
        if (i == match_length) {
          if ((c = ((r - p) & (N - 1)) - 1) < static_cast<unsigned>(match_position)) {
            match_position = c;
          }
        }
      }
    }
    // All F bytes agree, so r takes over the node of p, which would leave the ring sooner.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p)
      rson[dad[p]] = r;
    else
      lson[dad[p]] = r;
    dad[p] = NIL;
  }

  void DeleteNode(int p) {
    int q;
    if (dad[p] == NIL) return;
    if (rson[p] == NIL)
      q = lson[p];
    else if (lson[p] == NIL)
      q = rson[p];
    else {
      // With two children, the largest node of the left subtree takes the place of p, which keeps
      // the order.
      q = lson[p];
      if (rson[q] != NIL) {
        do {
          q = rson[q];
        } while (rson[q] != NIL);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p)
      rson[dad[p]] = q;
    else
      lson[dad[p]] = q;
    dad[p] = NIL;
  }

  // The leaf-to-root walk of the published coder, kept as a list of bits
  // so that no code is cut to 16 bits.
  void EncodeChar(unsigned c) {
    std::vector<int> path;
    int k = h.prnt[c + T];
    do {
      // Siblings sit at even and odd indexes, so the low bit is the branch taken.
      path.push_back(k & 1);
    } while ((k = h.prnt[k]) != R);
    if (static_cast<int>(path.size()) > maxCodeLength) maxCodeLength = static_cast<int>(path.size());
    for (auto it = path.rbegin(); it != path.rend(); ++it) w.PutBit(*it);
    h.update(static_cast<int>(c));
  }

  // Position 100 splits into 1, sent by its table code, and 36, sent as six plain bits.
  void EncodePosition(unsigned c) {
    unsigned i = c >> 6;
    w.Putcode(p_len[i], static_cast<unsigned>(p_code[i]) << 8);
    w.Putcode(6, (c & 0x3f) << 10);
  }
};

struct Decoder {
  Huffman h;
  const std::vector<std::uint8_t>* in;
  std::size_t pos = 0;
  int bitpos = 0;

  // Past the end of the input it supplies zero bits.
  int GetBit() {
    int byte = pos < in->size() ? (*in)[pos] : 0;
    int bit = (byte >> (7 - bitpos)) & 1;
    if (++bitpos == 8) {
      bitpos = 0;
      pos++;
    }
    return bit;
  }
  int GetByte() {
    int b = 0;
    for (int i = 0; i < 8; i++) b = (b << 1) | GetBit();
    return b;
  }
  int DecodeChar() {
    unsigned c = h.son[R];
    while (c < T) {
      c += GetBit();
      c = h.son[c];
    }
    c -= T;
    h.update(static_cast<int>(c));
    return static_cast<int>(c);
  }
  int DecodePosition() {
    // The first byte selects the upper six bits by the code it starts with.
    unsigned i, j = 3, c = 0;
    i = GetByte();
    for (unsigned u = 0; u < 64; u++) {
      unsigned len = p_len[u];
      if ((i >> (8 - len)) == (static_cast<unsigned>(p_code[u]) >> (8 - len))) {
        c = u << 6;
        j = len;
        break;
      }
    }
    // The byte already holds 8 - j of the six low bits, so j - 2 remain to be read; a 3-bit code
    // leaves five there and needs one more.
    j -= 2;
    while (j--) i = (i << 1) + GetBit();
    return static_cast<int>(c | (i & 0x3f));
  }
};

}  // namespace

std::vector<std::uint8_t> ReferenceMv1Compress(const std::vector<std::uint8_t>& content,
                                               int* maxCodeLength) {
  auto e = std::make_unique_for_overwrite<Encoder>();
  // The encoder is allocated uninitialised, and comparisons can read look-ahead bytes beyond a
  // short input.
  std::memset(e->text_buf, 0, sizeof e->text_buf);
  std::size_t next = 0;
  auto getc = [&]() -> int { return next < content.size() ? content[next++] : -1; };
  int i, c, len, r, s, last_match_length;
  if (content.empty()) return {};
  e->h.StartHuff();
  e->InitTree();
  s = 0;
  r = N - F;
  // The decompressor fills its ring with the same spaces, so early matches may point at them.
  for (i = s; i < r; i++) e->text_buf[i] = ' ';
  for (len = 0; len < F && (c = getc()) != -1; len++) e->text_buf[r + len] = static_cast<unsigned char>(c);
  for (i = 1; i <= F; i++) e->InsertNode(r - i);
  e->InsertNode(r);
  do {
    // Bytes past the remaining input may have matched too and must not be counted.
    if (e->match_length > len) e->match_length = len;
    if (e->match_length <= THRESHOLD) {
      e->match_length = 1;
      e->EncodeChar(e->text_buf[r]);
    } else {
      e->EncodeChar(static_cast<unsigned>(255 - THRESHOLD + e->match_length));
      e->EncodePosition(static_cast<unsigned>(e->match_position));
    }
    last_match_length = e->match_length;
    for (i = 0; i < last_match_length && (c = getc()) != -1; i++) {
      // The new byte overwrites the oldest position, so that string must leave its tree first.
      e->DeleteNode(s);
      e->text_buf[s] = static_cast<unsigned char>(c);
      if (s < F - 1) e->text_buf[s + N] = static_cast<unsigned char>(c);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      e->InsertNode(r);
    }
    // Once input runs out the look-ahead shrinks instead: a match of 10 with 4 bytes left to read
    // runs this 6 times.
    while (i++ < last_match_length) {
      e->DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) e->InsertNode(r);
    }
  } while (len > 0);
  if (maxCodeLength != nullptr) *maxCodeLength = e->maxCodeLength;
  return e->w.out;
}

std::vector<std::uint8_t> ReferenceMv1Decompress(const std::vector<std::uint8_t>& packed,
                                                 long originalSize) {
  auto d = std::make_unique<Decoder>();
  std::vector<std::uint8_t> out;
  unsigned char text_buf[N] = {};
  int i, j, k, r, c;
  long count;
  d->in = &packed;
  if (originalSize <= 0) return out;
  d->h.StartHuff();
  for (i = 0; i < N - F; i++) text_buf[i] = ' ';
  r = N - F;
  for (count = 0; count < originalSize;) {
    c = d->DecodeChar();
    if (c < 256) {
      out.push_back(static_cast<std::uint8_t>(c));
      text_buf[r++] = static_cast<unsigned char>(c);
      r &= (N - 1);
      count++;
    } else {
      i = (r - d->DecodePosition() - 1) & (N - 1);
      j = c - 255 + THRESHOLD;
      // Copying byte by byte lets a match overlap its own output: position 0 repeats the last
      // byte.
      for (k = 0; k < j; k++) {
        c = text_buf[(i + k) & (N - 1)];
        out.push_back(static_cast<std::uint8_t>(c));
        text_buf[r++] = static_cast<unsigned char>(c);
        r &= (N - 1);
        count++;
      }
    }
  }
  return out;
}

// Symbols must lie in 0 to 313 and positions in 0 to 4095, as they index the tables unchecked. The
// position of a literal is ignored.
std::vector<std::uint8_t> ReferenceEncodeTokens(const std::vector<ReferenceToken>& tokens,
                                                int* maxCodeLength) {
  auto e = std::make_unique<Encoder>();
  e->h.StartHuff();
  for (const ReferenceToken& t : tokens) {
    e->EncodeChar(static_cast<unsigned>(t.symbol));
    if (t.symbol >= 256) e->EncodePosition(static_cast<unsigned>(t.position));
  }
  if (maxCodeLength != nullptr) *maxCodeLength = e->maxCodeLength;
  return e->w.out;
}

}  // namespace morv::testing
