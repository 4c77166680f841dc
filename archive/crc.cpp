#include "archive/crc.h"

#include <array>
#include <bit>
#include <cstring>

namespace morv {
namespace {

// Eight tables per width: table 0 is the byte-wise table; table t gives the
// effect of a byte followed by t zero bytes, so eight bytes fold in one step.
template <typename Reg, Reg kPoly>
constexpr std::array<std::array<Reg, 256>, 8> MakeTables() {
  std::array<std::array<Reg, 256>, 8> t{};
  for (unsigned i = 0; i < 256; ++i) {
    Reg r = static_cast<Reg>(i);
    for (int bit = 0; bit < 8; ++bit) r = static_cast<Reg>((r & 1) ? (r >> 1) ^ kPoly : r >> 1);
    t[0][i] = r;
  }
  for (unsigned i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s)
      t[s][i] = static_cast<Reg>((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  return t;
}

constexpr auto kCrc16Tables = MakeTables<std::uint16_t, 0xA001>();
constexpr auto kCrc32Tables = MakeTables<std::uint32_t, 0xEDB88320u>();

template <typename Reg>
Reg Update(const std::array<std::array<Reg, 256>, 8>& t, Reg reg, const void* buf,
           std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(buf);
  while (count >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    w ^= reg;  // the register meets the first bytes of the word
    reg = static_cast<Reg>(t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^
                           t[4][(w >> 24) & 0xFF] ^ t[3][(w >> 32) & 0xFF] ^
                           t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56]);
    p += 8;
    count -= 8;
  }
  while (count-- > 0) reg = static_cast<Reg>((reg >> 8) ^ t[0][(reg ^ *p++) & 0xFF]);
  return reg;
}

}  // namespace

std::uint16_t UpdateCrc16(std::uint16_t reg, const void* buf, std::size_t count) {
  return Update(kCrc16Tables, reg, buf, count);
}

std::uint32_t UpdateCrc32(std::uint32_t reg, const void* buf, std::size_t count) {
  return Update(kCrc32Tables, reg, buf, count);
}


}  // namespace morv
