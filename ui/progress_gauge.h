// The progress gauge: a bar of Width cells at Row/Col, done part in medium
// shade (B1h) in attr, the rest full blocks (DBh) in white on attr's
// background; under it a scale line "0%....50%....100%". Every call redraws
// the whole bar from its arguments. Width is at least 6.
#pragma once

#include <cstdint>

namespace morv {

// The percentage of current in total: current is first limited to total,
// both count as at least 1, and a half rounds to the even number.
std::int16_t GaugePercent(std::int32_t current, std::int32_t total);

// The scale line (only while current is 0 or 1), then the bar.
void Gauge(std::int32_t row, std::int32_t col, std::int32_t width, std::int32_t attr, std::int32_t current,
           std::int32_t total, std::int16_t& percent);
void GaugeBar(std::int32_t row, std::int32_t col, std::int32_t width, std::int32_t attr, std::int32_t current,
              std::int32_t total, std::int16_t& percent);

}  // namespace morv
