// The two checksums of an entry's content.
//
// CRC-16 (reflected polynomial 0xA001, register starts at 0, no final XOR)
// guards the content of every entry. CRC-32 (reflected polynomial
// 0xEDB88320, register starts at 0xFFFFFFFF, no final XOR: the complement of
// the value zip tools report) identifies a snippet's content.
//
// Both take the register so far and return it updated over `count` bytes;
// a count of 0 returns the register unchanged. Passing the register from
// piece to piece gives the same value as one pass over the whole content.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morv {

constexpr std::uint16_t kCrc16Start = 0;
constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;

std::uint16_t UpdateCrc16(std::uint16_t reg, const void* buf, std::size_t count);
std::uint32_t UpdateCrc32(std::uint32_t reg, const void* buf, std::size_t count);

}  // namespace morv
