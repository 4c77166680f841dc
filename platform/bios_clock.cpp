/*
 * Reads the system clocks two ways: local time of day as ticks since midnight, and steady
 * milliseconds for measuring intervals.
 */
#include "platform/bios_clock.h"

#include <chrono>
#include <ctime>

namespace morv {

std::int32_t BiosTicks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  time_t secs = now.tv_sec;
  localtime_r(&secs, &local);
  // Noon gives 43,200 seconds, hence tick 786,520.
  const double sinceMidnight =
      local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
  // 1,573,040 ticks in 86,400 seconds.
  auto ticks = static_cast<std::int32_t>(sinceMidnight * kTicksPerDay / 86400.0);
  // A leap second, 23:59:60, would otherwise yield kTicksPerDay itself.
  if (ticks >= kTicksPerDay) ticks = kTicksPerDay - 1;
  return ticks;
}

std::int64_t MonotonicMillis() {
  using namespace std::chrono;
  // The starting point is arbitrary, so only differences between two readings mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace morv
