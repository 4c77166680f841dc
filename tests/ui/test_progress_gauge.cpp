// The progress gauge: its percentage and what it draws.
#include <gtest/gtest.h>

#include <string>

#include "headless_screen_fixture.h"
#include "ui/progress_gauge.h"

namespace morv {
namespace {

TEST(GaugePercent, RoundsHalvesToEvenAndClampsItsArguments) {
  struct Case {
    std::int32_t current, total;
    std::int16_t percent;
  };
  // An exact half goes to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and
  // gives 38. With 0 counted as 1, 0 of 50 gives 2. In the last case current * 100 doesn't fit in
  // 32 bits.
  const Case cases[] = {
      {1, 8, 12},     {3, 8, 38},      {5, 8, 62},      {7, 8, 88},  // exact halves
      {0, 282, 0},    {0, 50, 2},      {1, 282, 0},     {2, 282, 1},  // 0 counts as 1
      {141, 282, 50}, {281, 282, 100}, {282, 282, 100},
      {300, 282, 100},                                              // past the total
      {5, 0, 100},    {-4, -9, 100},                                // total 0 or less counts as 1
      {-3, 10, 10},                                                 // a negative current counts as 1
      {5, 200, 2},    {7, 200, 4},                                  // 2.5 and 3.5
      {2147483647, 2147483647, 100},
  };
  for (const auto& c : cases) EXPECT_EQ(GaugePercent(c.current, c.total), c.percent) << c.current << "/" << c.total;
}

using GaugeTest = testing::HeadlessScreenTest;

TEST_F(GaugeTest, ScaleLineAndBarOfTheUpdateRun) {
  // Starting from -1 proves that Gauge stores the percentage even when it is 0.
  std::int16_t percent = -1;
  Gauge(17, 7, 64, 0x31, 0, 282, percent);
  EXPECT_EQ(percent, 0);
  // The scale line fills the width exactly: 2 + 29 + 3 + 26 + 4 = 64.
  EXPECT_EQ(Text(18, 7, 2), "0%");
  EXPECT_EQ(Text(18, 9, 29), std::string(29, '.'));
  EXPECT_EQ(Text(18, 38, 3), "50%");
  EXPECT_EQ(Text(18, 41, 26), std::string(26, '.'));
  EXPECT_EQ(Text(18, 67, 4), "100%");
  EXPECT_EQ(Text(18, 71, 1), " ");
  EXPECT_EQ(Attr(18, 7), 0x31);
  EXPECT_EQ(Text(17, 7, 64), std::string(64, '\xDB'));
  EXPECT_EQ(Attr(17, 7), 0x3F);  // white on the gauge's background

  Gauge(17, 7, 64, 0x31, 1, 4, percent);
  EXPECT_EQ(percent, 25);
  // A quarter of 64 cells is 16, so the done part ends at column 22 and the remainder starts at
  // column 23.
  EXPECT_EQ(Text(17, 7, 16), std::string(16, '\xB1'));
  EXPECT_EQ(Attr(17, 22), 0x31);
  EXPECT_EQ(Text(17, 23, 48), std::string(48, '\xDB'));
  EXPECT_EQ(Attr(17, 23), 0x3F);
  EXPECT_EQ(Text(17, 71, 1), " ");
}

TEST_F(GaugeTest, TheScaleLineIsDrawnOnlyForTheFirstTwoCounts) {
  std::int16_t percent = 0;
  for (std::int32_t current : {0, 1, 2, 5}) {
    // The dashes overwrite the scale line before each call, so a fresh drawing can be told from an
    // old one.
    WriteAt(18, 7, 0x07, std::string(64, '-'));
    Gauge(17, 7, 64, 0x31, current, 10, percent);
    EXPECT_EQ(Text(18, 7, 2), current < 2 ? "0%" : "--") << current;
  }
  WriteAt(18, 7, 0x07, std::string(64, '-'));
  // GaugeBar draws the bar alone and leaves the scale line untouched even for a count of 0.
  GaugeBar(17, 7, 64, 0x31, 0, 10, percent);
  EXPECT_EQ(Text(18, 7, 2), "--");
}

TEST_F(GaugeTest, DoneCellsFollowThePercentage) {
  struct Case {
    std::int32_t current, total;
    int done;
  };
  // 99% of 64 cells is 63.36, which gives 63 done cells; 150 of 100 is held at 64.
  const Case cases[] = {{99, 100, 63}, {100, 100, 64}, {150, 100, 64}, {0, 1000, 0}, {1, 2, 32}};
  for (const auto& c : cases) {
    std::int16_t percent = 0;
    GaugeBar(10, 7, 64, 0x9E, c.current, c.total, percent);  // the blink bit is kept
    EXPECT_EQ(Text(10, 7, c.done), std::string(static_cast<std::size_t>(c.done), '\xB1')) << c.current;
    // A full bar has no undone cell, and the one after it isn't part of the gauge.
    if (c.done < 64) {
      // Only the low half of the colour changes, to white: 0x9E becomes 0x9F.
      EXPECT_EQ(ReadCell(10, 7 + c.done), (Cell{0xDB, 0x9F})) << c.current;
    }
  }
}

}  // namespace
}  // namespace morv
