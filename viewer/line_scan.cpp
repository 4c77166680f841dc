/*
 * Counts and finds line ends in raw bytes and checks bytes for UTF-8, piece by piece. Each public
 * scan takes the vector or the plain routine by one flag, and the vector routines leave the last
 * bytes, fewer than 32, to the plain ones, so both must keep the same CR LF rule. A pair split
 * between two pieces is recognised through `afterCr`, which the caller supplies, while Utf8Check
 * keeps its own state between calls.
 */
#include "viewer/line_scan.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// Elsewhere the name stays undefined, which #if reads as 0, and the vector code drops out.
#define MORV_SCAN_AVX2 1
#endif

namespace morv {
namespace {

std::size_t CountPlain(const std::uint8_t* p, std::size_t n, bool afterCr, bool& high) {
  std::size_t count = 0;
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    any |= b;
    // The condition adds 0 or 1 without a branch. CR LF CR CR LF LF gives 4: three CRs and the
    // final LF, which follows another LF.
    count += b == kCr || (b == kLf && !afterCr);
    afterCr = b == kCr;
  }
  if (any & 0x80) high = true;
  return count;
}

std::size_t FindLineEndPlain(const std::uint8_t* p, std::size_t n, bool afterCr, bool& high) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    if (b == kCr || (b == kLf && !afterCr)) return i;
    if (b & 0x80) high = true;
    // A CR would have returned above, so no later byte can follow one: `afterCr` matters for the
    // first byte only.
    afterCr = false;
  }
  return n;
}

std::size_t FindCrOrLfPlain(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == kCr || p[i] == kLf) return i;
  return n;
}

#if MORV_SCAN_AVX2

// The CR and LF bytes of 32 bytes as bit masks, bit i for byte i.
struct Marks {
  std::uint32_t cr, lf;
};

// The loaded bytes are handed back so that the caller can test their high bits without a second
// load. The masks are unsigned, so shifting one right brings in zeros.
__attribute__((target("avx2"))) inline Marks MarksOf(const std::uint8_t* p, __m256i& bytes) {
  bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const auto cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCr))));
  const auto lf = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kLf))));
  return {cr, lf};
}

// A line end is marked in each byte as 0 or -1 and taken away from byte
// counters, which are summed before they can overflow (every 255 rounds);
// the byte before each byte comes from a second load one byte earlier.
__attribute__((target("avx2"))) std::size_t CountAvx2(const std::uint8_t* p, std::size_t n, bool afterCr,
                                                       bool& high) {
  if (n == 0) return 0;
  // The first byte is counted alone. The vector loop then starts at 1, and its load from p + i - 1
  // never reaches before the buffer.
  std::size_t count = CountPlain(p, 1, afterCr, high);
  const __m256i cr = _mm256_set1_epi8(kCr);
  const __m256i lf = _mm256_set1_epi8(kLf);
  const __m256i zero = _mm256_setzero_si256();
  __m256i any = zero;
  std::size_t i = 1;
  while (n - i >= 32) {
    const std::size_t rounds = std::min<std::size_t>((n - i) / 32, 255);
    __m256i counters = zero;
    for (std::size_t r = 0; r < rounds; ++r, i += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 1));
      const __m256i ends = _mm256_or_si256(
          _mm256_cmpeq_epi8(bytes, cr),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(bytes, lf)));
      counters = _mm256_sub_epi8(counters, ends);
      any = _mm256_or_si256(any, bytes);
    }
    // Summing against zero adds up the byte counters in groups of eight, giving four 64-bit sums
    // that are added below.
    const __m256i sums = _mm256_sad_epu8(counters, zero);
    count += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                      _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  if (_mm256_movemask_epi8(any) != 0) high = true;
  return count + CountPlain(p + i, n - i, p[i - 1] == kCr, high);
}

__attribute__((target("avx2,bmi"))) std::size_t FindLineEndAvx2(const std::uint8_t* p, std::size_t n,
                                                                  bool afterCr, bool& high) {
  std::uint32_t carry = afterCr ? 1 : 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i bytes;
    const Marks m = MarksOf(p + i, bytes);
    if (_mm256_movemask_epi8(bytes) != 0) high = true;
    // Shifting the CR mask up by one marks the bytes that follow a CR, with the carry filling bit
    // 0. For "a", CR, LF, LF: cr is 0010b, lf is 1100b, the shifted mask is 0100b and ends is
    // 1010b, so the first end is at offset 1.
    const std::uint32_t ends = m.cr | (m.lf & ~((m.cr << 1) | carry));
    if (ends != 0) return i + static_cast<std::size_t>(__builtin_ctz(ends));
    carry = m.cr >> 31;
  }
  return i + FindLineEndPlain(p + i, n - i, carry != 0, high);
}

// There is no `afterCr` here: an LF directly after a CR is a hit like any other.
__attribute__((target("avx2,bmi"))) std::size_t FindCrOrLfAvx2(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i bytes;
    const Marks m = MarksOf(p + i, bytes);
    if ((m.cr | m.lf) != 0) return i + static_cast<std::size_t>(__builtin_ctz(m.cr | m.lf));
  }
  return i + FindCrOrLfPlain(p + i, n - i);
}

// Both features are required, since two of the routines are built for BMI as well as AVX2 and
// would fault on a processor without them.
const bool kAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");

#endif

}  // namespace

std::size_t CountLineEnds(const std::uint8_t* p, std::size_t n, bool afterCr, bool& high) {
#if MORV_SCAN_AVX2
  if (kAvx2) return CountAvx2(p, n, afterCr, high);
#endif
  return CountPlain(p, n, afterCr, high);
}

std::size_t FindLineEnd(const std::uint8_t* p, std::size_t n, bool afterCr, bool& high) {
#if MORV_SCAN_AVX2
  if (kAvx2) return FindLineEndAvx2(p, n, afterCr, high);
#endif
  return FindLineEndPlain(p, n, afterCr, high);
}

std::size_t FindCrOrLf(const std::uint8_t* p, std::size_t n) {
#if MORV_SCAN_AVX2
  if (kAvx2) return FindCrOrLfAvx2(p, n);
#endif
  return FindCrOrLfPlain(p, n);
}

// A broken sequence stops the check for good: later calls read nothing. A character may be split
// between calls, as need_ and the allowed range are kept.
void Utf8Check::Feed(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (valid_ && i < n) {
    if (need_ == 0) {
      // Runs of ASCII eight bytes at a time.
      while (i + 8 <= n) {
        // memcpy reads the word at any alignment; the mask below tests the top bit of all eight
        // bytes, whatever the byte order.
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL) break;
        i += 8;
      }
      if (i >= n) break;
      const std::uint8_t b = p[i++];
      if (b < 0x80) continue;
      nonAscii_ = true;
      low_ = 0x80;
      high_ = 0xBF;
      // C0h and C1h are left out because they could only encode values below 80h: C1 BF would be
      // 7Fh, which has a one-byte form.
      if (b >= 0xC2 && b <= 0xDF) {
        need_ = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        need_ = 2;
        if (b == 0xE0) low_ = 0xA0;   // no overlong forms
        if (b == 0xED) high_ = 0x9F;  // no surrogates
      } else if (b >= 0xF0 && b <= 0xF4) {
        need_ = 3;
        // F0 8F BF BF would be FFFFh, which fits in three bytes, so the second byte must be 90h or
        // more.
        if (b == 0xF0) low_ = 0x90;
        if (b == 0xF4) high_ = 0x8F;  // nothing beyond 10FFFFh
      } else {
        valid_ = false;
      }
    } else {
      const std::uint8_t b = p[i++];
      if (b < low_ || b > high_) {
        valid_ = false;
      } else {
        // Only the first continuation byte can have a narrowed range, so the full one returns
        // here. E2 82 AC takes need_ from 2 to 1 to 0.
        low_ = 0x80;
        high_ = 0xBF;
        --need_;
      }
    }
  }
}

}  // namespace morv
