// The BIOS clock tick count and the millisecond clock.
#pragma once

#include <cstdint>

namespace morv {

constexpr std::int32_t kTicksPerDay = 1573040;  // 1800B0h ticks of 1/18.2 s

// Ticks since local midnight, 0 .. kTicksPerDay - 1.
std::int32_t BiosTicks();

// Monotonic milliseconds since an arbitrary start, for delays and key timing.
std::int64_t MonotonicMillis();

}  // namespace morv
