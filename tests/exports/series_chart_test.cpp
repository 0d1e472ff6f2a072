/*
 * Checks the path from a list of runs to a finished SVG figure. A quantity taken from
 * series_quantities goes through series_chart_data, which turns it into points and error bars for
 * a chosen axis, and series_figure_svg draws the result. Points and bars are handled separately: a
 * point needs an x and a value, while a bar needs an x and an interval. The figure tests compare
 * the whole SVG text, so a change in coordinates, rounding or element order makes them fail.
 */
#include "exports/series_chart.h"

#include <gtest/gtest.h>

#include "exports/series_fixtures.h"

namespace quarvel {
namespace {

using series_fixtures::failed_run;
using series_fixtures::hand_run;

// Both choices are changed in place and pulled back to the last valid index. The axis limit is
// fixed at 3, while the quantity limit follows the count passed in: with 6 quantities, 9 becomes
// 5. A count of zero has to give quantity 0, since count - 1 on an unsigned type would wrap to a
// huge index.
TEST(SeriesChart, ChoicesClampToTheLists) {
  struct Case { std::size_t axis, quantity, count, want_axis, want_quantity; };
  const Case cases[] = {{0, 0, 5, 0, 0}, {3, 4, 5, 3, 4}, {7, 9, 6, 3, 5}, {2, 7, 7, 2, 6}, {1, 3, 0, 1, 0}};
  for (const auto& c : cases) {
    std::size_t axis = c.axis, quantity = c.quantity;
    clamp_series_choice(axis, quantity, c.count);
    EXPECT_EQ(axis, c.want_axis);
    EXPECT_EQ(quantity, c.want_quantity);
  }
}

// A is complete, B has an interval but no value, and C has a value but no interval and no readable
// temperature. The tests below depend on this order and on these numbers, so a change here also
// shifts the expected coordinates in both figures.
std::vector<SeriesRun> three_runs() {
  std::vector<SeriesRun> runs;
  // The percentiles are given from low to high: 2.5, 16, 84, 97.5. On the temperature axis 1523 K
  // becomes 1523 - 273.15 = 1249.85 °C.
  runs.push_back(hand_run({.label = "A", .temperature = "1523 K", .phases = {"Melt"}, .modes = {1.0},
                           .deficit_pct = 10.0, .mc_deficit = std::vector<double>{6, 8, 12, 14}}));
  // An interval without a value: a bar but no point.
  runs.push_back(hand_run({.label = "B", .temperature = "1300 \xC2\xB0" "C", .phases = {"Melt"}, .modes = {1.0},
                           .deficit_pct = std::nullopt, .mc_deficit = std::vector<double>{1, 2, 3, 4}}));
  // The text "hot" holds no number, so this run has no x on the temperature axis. The order axis
  // does not read the text and still plots the run at index 2.
  runs.push_back(hand_run({.label = "C", .temperature = "hot", .phases = {"Melt"}, .modes = {1.0}, .deficit_pct = 5.0}));
  return runs;
}

TEST(SeriesChart, PointsBarsAndTheNoteOnRunsLeftOut) {
  const std::vector<SeriesRun> runs = three_runs();
  // Index 0 is the Fe deficit in percent. A quantity holds one entry per run, matched by position,
  // so it must be used with the same list of runs it was built from.
  const SeriesQuantity deficit = series_quantities(runs)[0];

  const SeriesChartData order = series_chart_data(runs, deficit, SeriesAxis::Order);
  // The x of a point is the index of its run in the full list, not its place among the points: B
  // is skipped, yet C stays at 2.
  ASSERT_EQ(order.points.size(), 2u);
  EXPECT_EQ(order.points[0].x, 0.0);
  EXPECT_EQ(order.points[1].x, 2.0);
  EXPECT_EQ(order.points[1].y, 5.0);
  EXPECT_EQ(order.points[1].label, "C");
  // The bars belong to A and B. C has no Monte Carlo result and adds none, so the second bar is
  // B's, at x = 1, although B has no point.
  ASSERT_EQ(order.error_bars.size(), 2u);
  EXPECT_EQ(order.error_bars[1].x, 1.0);
  EXPECT_EQ(order.error_bars[1].interval, (SeriesInterval{1, 2, 3, 4}));
  // The note counts runs without a point, so B is reported as left out even though its bar is
  // drawn. On the order axis each run has an x, and a missing value is the one reason given.
  EXPECT_EQ(not_plotted_note(order, SeriesAxis::Order), "1 of 3 runs are not plotted: no value.");

  const SeriesChartData temperature = series_chart_data(runs, deficit, SeriesAxis::Temperature);
  // Only A has both a temperature and a value. B lacks the value and C the temperature, which
  // makes 2 of 3 left out, and the note for this axis gives both reasons. B still gets a bar,
  // because 1300 °C and an interval are enough for one.
  ASSERT_EQ(temperature.points.size(), 1u);
  EXPECT_DOUBLE_EQ(temperature.points[0].x, 1249.85);
  EXPECT_EQ(temperature.error_bars.size(), 2u);
  EXPECT_EQ(not_plotted_note(temperature, SeriesAxis::Temperature),
            "2 of 3 runs are not plotted: no number in that run detail, or no value.");

  // RMSE never has intervals; every run with a value plotted leaves no note.
  std::vector<SeriesRun> solved = {runs[0], runs[2]};
  // Index 3 is the RMSE, which hand_run sets to 0.05 for each run. A has a Monte Carlo result
  // here, so the empty bar list shows that its deficit interval does not leak into another
  // quantity.
  const SeriesChartData rmse = series_chart_data(solved, series_quantities(solved)[3], SeriesAxis::Order);
  EXPECT_EQ(rmse.points.size(), 2u);
  EXPECT_TRUE(rmse.error_bars.empty());
  EXPECT_EQ(not_plotted_note(rmse, SeriesAxis::Order), std::nullopt);

  // A failed run still takes its place on the order axis.
  std::vector<SeriesRun> with_failed = {failed_run("X", ""), runs[2]};
  // The failed run has no value and no interval but occupies index 0, so the solved run after it
  // lands at x = 1.
  const SeriesChartData shifted = series_chart_data(with_failed, series_quantities(with_failed)[0], SeriesAxis::Order);
  ASSERT_EQ(shifted.points.size(), 1u);
  EXPECT_EQ(shifted.points[0].x, 1.0);
}

// Gives the labels of all runs in list order, including runs without a point. The order axis
// writes one name under each position, so this list has to line up with the run indices.
std::vector<std::string> labels_of(const std::vector<SeriesRun>& runs) {
  std::vector<std::string> labels;
  for (const auto& run : runs) labels.push_back(run.label);
  return labels;
}

// The error bars set the y range (1 to 14, widened by 6 %); runs sit at 0, 1
// and 2 under their names; B has a bar but no point; no title, no legend.
TEST(SeriesChart, FigureOnTheOrderAxis) {
  const std::vector<SeriesRun> runs = three_runs();
  const SeriesChartData data = series_chart_data(runs, series_quantities(runs)[0], SeriesAxis::Order);
  // The colour is written as hexadecimal in the SVG: 224, 120, 0 becomes #e07800.
  const std::string svg = series_figure_svg(SeriesAxis::Order, "Fe deficit (%)", labels_of(runs), Rgb{224, 120, 0}, data);
  // The y range is 1 - 0.78 to 14 + 0.78, a span of 14.56 over the 312 pixels that end at y = 346.
  // A's value of 10 thus sits at 346 - 9.78 / 14.56 * 312 = 136.43. In x the range runs from -0.68
  // to 2.68, which puts run 0 at 72 + 0.68 / 3.36 * 470 = 167.12. Each bar is a thin line from the
  // 2.5 to the 97.5 percentile with a thick one from 16 to 84 on top, drawn after the circles.
  EXPECT_EQ(svg,
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="560" height="400" viewBox="0 0 560 400">)svg"
      R"svg(<rect width="560" height="400" fill="#ffffff"/><text x="72.0" y="20" font-family="Arial, Helvetica, sans-serif" font-size="13" font-weight="bold">)svg"
      R"svg(</text><line x1="72.0" x2="542.0" y1="243.6" y2="243.6" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="247.6" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">)svg"
      R"svg(5</text><line x1="72.0" x2="542.0" y1="136.4" y2="136.4" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="140.4" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">)svg"
      R"svg(10</text><text x="167.1" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(A</text><text x="307.0" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(B</text><text x="446.9" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(C</text><circle cx="167.12" cy="136.43" r="5" fill="#e07800" fill-opacity="0.85"/>)svg"
      R"svg(<circle cx="446.88" cy="243.57" r="5" fill="#e07800" fill-opacity="0.85"/>)svg"
      R"svg(<line x1="167.12" x2="167.12" y1="222.14" y2="50.71" stroke="#222" stroke-width="1"/>)svg"
      R"svg(<line x1="167.12" x2="167.12" y1="179.29" y2="93.57" stroke="#222" stroke-width="3"/>)svg"
      R"svg(<line x1="307.00" x2="307.00" y1="329.29" y2="265.00" stroke="#222" stroke-width="1"/>)svg"
      R"svg(<line x1="307.00" x2="307.00" y1="307.86" y2="286.43" stroke="#222" stroke-width="3"/>)svg"
      R"svg(<rect x="72.0" y="34.0" width="470.0" height="312.0" fill="none" stroke="#222"/>)svg"
      R"svg(<text x="307.0" y="392.0" font-family="Arial, Helvetica, sans-serif" font-size="12" text-anchor="middle">)svg"
      R"svg(</text><text font-family="Arial, Helvetica, sans-serif" font-size="12" text-anchor="middle" transform="translate(16.0 190.0) rotate(-90)">)svg"
      R"svg(Fe deficit (%)</text></svg>)svg");
}

// Numeric x ticks from 1249.85 (1523 K) to 1300 °C, each point labelled
// with its escaped run name, the axis text under the plot.
TEST(SeriesChart, FigureOnTheTemperatureAxis) {
  std::vector<SeriesRun> runs = three_runs();
  // With a readable temperature C now gets a point at 1250, very close to A's 1249.85, so the
  // figure has two points and two bars.
  runs[2].project.meta.temperature = "1250 \xC2\xB0" "C";
  // The ampersand and angle brackets would break the SVG if written as they are; the expected text
  // holds them as entities.
  runs[2].label = "C & <D>";
  const SeriesChartData data = series_chart_data(runs, series_quantities(runs)[0], SeriesAxis::Temperature);
  const std::string svg =
      series_figure_svg(SeriesAxis::Temperature, "Fe deficit (%)", labels_of(runs), Rgb{255, 159, 10}, data);
  // The x range is 1249.85 to 1300, widened by 6 % of 50.15 on each side, so A lands at 72 + 3.009
  // / 56.168 * 470 = 97.18. The upper end comes from B's bar alone, since the highest point is at
  // 1250. A point label starts 7 pixels right of its point and 6 above it: 97.18 and 136.43 give
  // 104.2 and 130.4. B has no point and therefore no label.
  EXPECT_EQ(svg,
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="560" height="400" viewBox="0 0 560 400">)svg"
      R"svg(<rect width="560" height="400" fill="#ffffff"/><text x="72.0" y="20" font-family="Arial, Helvetica, sans-serif" font-size="13" font-weight="bold">)svg"
      R"svg(</text><line x1="72.0" x2="542.0" y1="243.6" y2="243.6" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="247.6" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">)svg"
      R"svg(5</text><line x1="72.0" x2="542.0" y1="136.4" y2="136.4" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="140.4" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">)svg"
      R"svg(10</text><line x1="98.4" x2="98.4" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="98.4" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(1250</text><line x1="182.1" x2="182.1" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="182.1" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(1260</text><line x1="265.8" x2="265.8" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="265.8" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(1270</text><line x1="349.5" x2="349.5" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="349.5" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(1280</text><line x1="433.1" x2="433.1" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="433.1" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(1290</text><line x1="516.8" x2="516.8" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="516.8" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">)svg"
      R"svg(1300</text><circle cx="97.18" cy="136.43" r="5" fill="#ff9f0a" fill-opacity="0.85"/>)svg"
      R"svg(<circle cx="98.43" cy="243.57" r="5" fill="#ff9f0a" fill-opacity="0.85"/>)svg"
      R"svg(<line x1="97.18" x2="97.18" y1="222.14" y2="50.71" stroke="#222" stroke-width="1"/>)svg"
      R"svg(<line x1="97.18" x2="97.18" y1="179.29" y2="93.57" stroke="#222" stroke-width="3"/>)svg"
      R"svg(<line x1="516.82" x2="516.82" y1="329.29" y2="265.00" stroke="#222" stroke-width="1"/>)svg"
      R"svg(<line x1="516.82" x2="516.82" y1="307.86" y2="286.43" stroke="#222" stroke-width="3"/>)svg"
      R"svg(<text x="104.2" y="130.4" font-family="Arial, Helvetica, sans-serif" font-size="11">)svg"
      R"svg(A</text><text x="105.4" y="237.6" font-family="Arial, Helvetica, sans-serif" font-size="11">)svg"
      R"svg(C &amp; &lt;D&gt;</text><rect x="72.0" y="34.0" width="470.0" height="312.0" fill="none" stroke="#222"/>)svg"
      R"svg(<text x="307.0" y="392.0" font-family="Arial, Helvetica, sans-serif" font-size="12" text-anchor="middle">)svg"
      R"svg(Temperature (°C)</text><text font-family="Arial, Helvetica, sans-serif" font-size="12" text-anchor="middle" transform="translate(16.0 190.0) rotate(-90)">)svg"
      R"svg(Fe deficit (%)</text></svg>)svg");
}

}  // namespace
}  // namespace quarvel
