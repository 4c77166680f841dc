/*
 * Draws a progress bar from a count and a total. Gauge adds the scale line at the start and leaves
 * the bar to GaugeBar, which gets its percentage from GaugePercent and hands it back to the
 * caller.
 */
#include "ui/progress_gauge.h"

#include <algorithm>
#include <string>

#include "ui/screen_services.h"

namespace morv {

std::int16_t GaugePercent(std::int32_t current, std::int32_t total) {
  if (current > total) current = total;
  const std::int64_t c = std::max<std::int32_t>(1, current);
  const std::int64_t t = std::max<std::int32_t>(1, total);
  // Exact: c * 100 / t, a half rounded to the even neighbour.
  const std::int64_t scaled = c * 100;
  std::int64_t q = scaled / t;
  const std::int64_t twiceRest = (scaled % t) * 2;
  // 1 of 200 is exactly 0.5 and stays 0, while 3 of 200 is 1.5 and becomes 2.
  if (twiceRest > t || (twiceRest == t && q % 2 != 0)) ++q;
  return static_cast<std::int16_t>(q);
}

void Gauge(std::int32_t row, std::int32_t col, std::int32_t width, std::int32_t attr, std::int32_t current,
           std::int32_t total, std::int16_t& percent) {
  if (current < 2 && width >= 6) {
    std::string scale = "0%" + std::string(static_cast<std::size_t>(width - 6), '.') + "100%";
    // Overwrites three characters in place, so the scale keeps its width: at width 20 the "50%"
    // starts at offset 9.
    scale.replace(static_cast<std::size_t>(width / 2 - 1), 3, "50%");
    WriteAt((row & 0xFF) + 1, col & 0xFF, static_cast<std::uint8_t>(attr), scale);
  }
  GaugeBar(row, col, width, attr, current, total, percent);
}

void GaugeBar(std::int32_t row, std::int32_t col, std::int32_t width, std::int32_t attr, std::int32_t current,
              std::int32_t total, std::int16_t& percent) {
  percent = GaugePercent(current, total);
  // Rounded down: 33 percent of 40 cells gives 13.
  const std::int32_t done = std::clamp<std::int32_t>(percent * width / 100, 0, std::max(width, 0));
  const int r = row & 0xFF;
  const int c = col & 0xFF;
  const auto a = static_cast<std::uint8_t>(attr);
  WriteAt(r, c, a, std::string(static_cast<std::size_t>(done), '\xB1'));
  WriteAt(r, c + done, MixAttr(15, a, 0), std::string(static_cast<std::size_t>(std::max(width - done, 0)), '\xDB'));
}

}  // namespace morv
