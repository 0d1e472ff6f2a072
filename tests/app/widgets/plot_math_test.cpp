/*
 * Checks the arithmetic behind a chart with worked values and no window: widening a data range,
 * choosing ticks and their texts, mapping between plot and screen, finding the point near the
 * pointer, panning and zooming. The mapping, nearest-point and pan checks share the transform of
 * sample_transform, so their expected numbers follow from its scale.
 */
#include "app/widgets/plot_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarvel {
namespace {

TEST(PlotMath, WidenRangeHandlesEmptySingleAndSpannedRanges) {
  struct Case {
    std::vector<double> values;
    double fraction, lo, hi;
  };
  // A single value is widened by half its magnitude on both sides, whatever the fraction: 5 gives
  // 2.5 to 7.5. Zero has no magnitude and gets 0.5. A real span grows by the fraction at both
  // ends: 0.12 of 10 is 1.2.
  const Case cases[] = {
      {{}, 0.06, 0.0, 1.0},
      {{NAN, INFINITY}, 0.06, 0.0, 1.0},  // nothing finite counts
      {{5.0}, 0.06, 2.5, 7.5},
      {{0.0, 0.0}, 0.06, -0.5, 0.5},
      {{-20.0}, 0.06, -30.0, -10.0},
      {{0.0, 10.0, NAN}, 0.12, -1.2, 11.2},
  };
  for (const Case& c : cases) {
    DataRange range;
    for (double v : c.values) range.include(v);
    auto [lo, hi] = widen_range(range, c.fraction);
    EXPECT_DOUBLE_EQ(lo, c.lo);
    EXPECT_DOUBLE_EQ(hi, c.hi);
  }
}

TEST(PlotMath, TicksAreWholeMultiplesOfANiceStep) {
  EXPECT_EQ(axis_ticks(0.0, 10.0, 5), (std::vector<double>{0, 2, 4, 6, 8, 10}));
  // 13.22 over 6 is about 2.2, and the step is rounded up to 5, not down to 2. The range's ends
  // are no ticks themselves.
  EXPECT_EQ(axis_ticks(-0.86, 12.36, 6), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(axis_ticks(0.0, 10.0, 10), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Computed from their index, not by repeated addition: zero is exactly 0 and
  // the last tick is not lost to rounding.
  const auto small = axis_ticks(-0.3, 0.3, 6);
  ASSERT_EQ(small.size(), 7u);
  EXPECT_EQ(small[3], 0.0);
  EXPECT_NEAR(small.back(), 0.3, 1e-15);
  EXPECT_DOUBLE_EQ(tick_step(0.0, 1.0, 4), 0.5);
  EXPECT_DOUBLE_EQ(tick_step(0.0, 1000.0, 6), 200.0);
  // An empty, reversed or non-finite range gives no ticks at all.
  EXPECT_TRUE(axis_ticks(1.0, 1.0, 5).empty());
  EXPECT_TRUE(axis_ticks(2.0, 1.0, 5).empty());
  EXPECT_TRUE(axis_ticks(0.0, INFINITY, 5).empty());
  EXPECT_TRUE(axis_ticks(NAN, 1.0, 5).empty());
  EXPECT_LE(axis_ticks(0.0, 1e300, 1000).size(), 200u);
}

TEST(PlotMath, DefaultTickLabelUsesTheDecimalsOfTheStep) {
  EXPECT_EQ(default_tick_label(2.5, 0.5), "2.5");
  EXPECT_EQ(default_tick_label(100.0, 20.0), "100");
  EXPECT_EQ(default_tick_label(0.05, 0.05), "0.05");
  EXPECT_EQ(default_tick_label(0.3, 0.1), "0.3");
  // Rounds to zero at one decimal, and the minus sign must go with it.
  EXPECT_EQ(default_tick_label(-1e-17, 0.1), "0.0");
  EXPECT_EQ(default_tick_label(-2.0, 1.0), "-2");
}

TEST(PlotMath, RunTickLabelNamesOnlyIntegerPositions) {
  const std::vector<std::string> names{"A", "B", "C"};
  struct Case {
    double value;
    const char* text;
  };
  // A position may miss its integer by a rounding error: 5e-7 off still names the run, 1e-5 off
  // does not. 3 is past the last of the three names.
  const Case cases[] = {{0.0, "A"},        {0.9999995, "B"}, {2.0, "C"}, {3.0, ""},  {0.5, ""},
                        {-0.0000001, "A"}, {-0.4, ""},       {-1.0, ""}, {NAN, ""}, {1.00001, ""}};
  for (const Case& c : cases) EXPECT_EQ(run_tick_label(c.value, names), c.text) << c.value;
}

void expect_at(ImVec2 got, float x, float y) {
  EXPECT_FLOAT_EQ(got.x, x);
  EXPECT_FLOAT_EQ(got.y, y);
}

// 200 x 200 points on screen: 20 points per unit of x and 100 per unit of y.
PlotTransform sample_transform() { return PlotTransform{ImRect(100, 50, 300, 250), PlotBounds{0, 10, -1, 1}}; }

TEST(PlotMath, TransformMapsBothWaysWithYGrowingUpwards) {
  const PlotTransform t = sample_transform();
  expect_at(t.to_screen({5, 0}), 200, 150);
  expect_at(t.to_screen({0, 1}), 100, 50);
  expect_at(t.to_screen({10, -1}), 300, 250);
  const PlotPoint back = t.to_plot(ImVec2(150, 200));
  EXPECT_DOUBLE_EQ(back.x, 2.5);
  EXPECT_DOUBLE_EQ(back.y, -0.5);
}

TEST(PlotMath, NearestPointWithinReachEarlierWinsTies) {
  const PlotTransform t = sample_transform();
  // Screen positions: (120,150), (140,150), (160,150), (120,150) again, and one NaN.
  const std::vector<PlotPoint> points{{1, 0}, {2, 0}, {3, 0}, {1, 0}, {NAN, 0}};
  EXPECT_EQ(nearest_point(points, t, ImVec2(121, 150), 12.0f), 0u);  // tie with index 3
  // 9 points from index 1 and 11 from index 0: both are in reach, and the nearer wins although it
  // comes later.
  EXPECT_EQ(nearest_point(points, t, ImVec2(131, 150), 12.0f), 1u);
  EXPECT_EQ(nearest_point(points, t, ImVec2(130, 150), 12.0f), 0u);  // exactly between: the earlier
  EXPECT_EQ(nearest_point(points, t, ImVec2(180, 150), 12.0f), std::nullopt);
  EXPECT_EQ(nearest_point({}, t, ImVec2(120, 150), 12.0f), std::nullopt);
}

TEST(PlotMath, PanFollowsThePointerAndZoomKeepsTheAnchor) {
  const PlotTransform t = sample_transform();
  // 20 points right is 1 unit of x, 20 down is 0.2 of y; the bounds move against the pointer in x
  // and, as y grows upwards, up in y.
  const PlotBounds moved = pan_bounds(t.bounds, t, ImVec2(20, 20));
  EXPECT_DOUBLE_EQ(moved.x_min, -1.0);
  EXPECT_DOUBLE_EQ(moved.x_max, 9.0);
  EXPECT_DOUBLE_EQ(moved.y_min, -0.8);
  EXPECT_DOUBLE_EQ(moved.y_max, 1.2);

  // The distances from the anchor are halved: x runs from 2 - 1 to 2 + 4, y from 1 - 0.5 to 1 +
  // 1.5.
  const PlotBounds zoomed = zoom_bounds(PlotBounds{0, 10, 0, 4}, {2, 1}, 0.5);
  EXPECT_EQ(zoomed, (PlotBounds{1, 6, 0.5, 2.5}));
  // A factor that would collapse the view to nothing leaves the bounds as they were.
  EXPECT_EQ(zoom_bounds(PlotBounds{0, 10, 0, 4}, {2, 1}, 0.0), (PlotBounds{0, 10, 0, 4}));
  EXPECT_EQ(zoom_bounds(PlotBounds{0, 10, 0, 4}, {2, 1}, 1e-300), (PlotBounds{0, 10, 0, 4}));
  EXPECT_LT(wheel_zoom_factor(1.0f), 1.0);
  EXPECT_GT(wheel_zoom_factor(-1.0f), 1.0);
  EXPECT_DOUBLE_EQ(wheel_zoom_factor(0.0f), 1.0);
}

}  // namespace
}  // namespace quarvel
