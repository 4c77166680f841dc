#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "archive/crc.h"

namespace morv {
namespace {

// The checksums computed one bit at a time straight from the polynomials.
std::uint32_t BitwiseCrc(std::uint32_t reg, std::uint32_t poly, const std::vector<std::uint8_t>& b) {
  for (std::uint8_t byte : b) {
    reg ^= byte;
    for (int i = 0; i < 8; ++i) reg = (reg & 1) ? (reg >> 1) ^ poly : reg >> 1;
  }
  return reg;
}

TEST(Crc, KnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t crc32;
    std::uint16_t crc16;
  };
  const Case kCases[] = {
      {"123456789", 0x340BC6D9u, 0xBB3D},
      {"abc", 0xCADBBE3Du, 0x9738},
      {"", 0xFFFFFFFFu, 0x0000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UpdateCrc32(kCrc32Start, c.text.data(), c.text.size()), c.crc32);
    EXPECT_EQ(UpdateCrc16(kCrc16Start, c.text.data(), c.text.size()), c.crc16);
  }
  // The stored CRC-32 is the complement of the one zip tools show.
  EXPECT_EQ(UpdateCrc32(kCrc32Start, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
}

// From a register of 0 one byte gives its table entry: the tables start and
// end with the known entries.
TEST(Crc, TablesStartWithTheKnownEntries) {
  const std::uint32_t k32[] = {0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu};
  const std::uint16_t k16[] = {0x0000, 0xC0C1, 0xC181, 0x0140};
  for (std::uint8_t i = 0; i < 4; ++i) {
    EXPECT_EQ(UpdateCrc32(0, &i, 1), k32[i]);
    EXPECT_EQ(UpdateCrc16(0, &i, 1), k16[i]);
  }
  const std::uint8_t last = 255;
  EXPECT_EQ(UpdateCrc32(0, &last, 1), 0x2D02EF8Du);
  EXPECT_EQ(UpdateCrc16(0, &last, 1), 0x4040);
}

// Any split of a content, the register handed from piece to piece, gives the
// value of one pass; both agree with the bit-at-a-time definition.
TEST(Crc, PiecesChainToTheValueOfOnePass) {
  std::mt19937 rng(42);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::uint8_t> data(rng() % 20000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    const std::uint32_t whole32 = UpdateCrc32(kCrc32Start, data.data(), data.size());
    const std::uint16_t whole16 = UpdateCrc16(kCrc16Start, data.data(), data.size());
    EXPECT_EQ(whole32, BitwiseCrc(0xFFFFFFFFu, 0xEDB88320u, data));
    EXPECT_EQ(whole16, BitwiseCrc(0, 0xA001, data));

    std::uint32_t reg32 = kCrc32Start;
    std::uint16_t reg16 = kCrc16Start;
    for (std::size_t pos = 0; pos < data.size();) {
      const std::size_t piece = std::min<std::size_t>(rng() % 37, data.size() - pos);  // 0 too
      reg32 = UpdateCrc32(reg32, data.data() + pos, piece);
      reg16 = UpdateCrc16(reg16, data.data() + pos, piece);
      pos += piece;
    }
    EXPECT_EQ(reg32, whole32);
    EXPECT_EQ(reg16, whole16);
  }
}

}  // namespace
}  // namespace morv
