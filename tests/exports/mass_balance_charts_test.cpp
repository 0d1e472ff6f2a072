/*
 * Checks the charts and the CSV text made from mass balance results: oxide residuals as bars, and
 * Monte Carlo draws as a histogram, a scatter of phase modes and a table. Small inputs pin the
 * bins and series directly, and rendered charts are checked by counting fragments of the SVG. The
 * draws come from a formula rather than a random generator, so counts are the same on every run.
 * Colours are recognised in the output by their hexadecimal form.
 */
#include "exports/mass_balance_charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace quarvel {
namespace {

// In the SVG these appear as #5856d6, #e07800 and #30b0c7, the forms the counts below look for.
constexpr Rgb INDIGO{88, 86, 214};
constexpr Rgb ORANGE{224, 120, 0};
constexpr Rgb TEAL{48, 176, 199};

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

std::vector<ResidualRow> twelve_rows() {
  const char* oxides[] = {"SiO2", "TiO2", "Al2O3", "Cr2O3", "FeOT", "MnO", "MgO", "CaO", "Na2O", "K2O", "P2O5", "Other"};
  std::vector<ResidualRow> rows;
  // The factor i % 3 - 1 runs through -1, 0 and 1, so the bars point both ways and every third one
  // has no height. Rows 4 (FeOT) and 11 (Other) are not fitted. Row 4 has the value 0 and still
  // counts as a bar in the golden test.
  for (int i = 0; i < 12; ++i)
    rows.push_back({oxides[i], (i % 3 - 1) * 0.125 * (i + 1), i != 4 && i != 11});
  return rows;
}

// Samples are stored by phase first and by draw second. Deficits run from 5.0 to 14.6 in steps of
// 0.1 and then repeat, which gives the histogram a spread once there are two draws or more.
McResult draws(std::size_t n, std::size_t phases) {
  McResult mc;
  mc.deficit = {10.0, 8.0, 12.0, 6.5, 13.5};
  for (std::size_t p = 0; p < phases; ++p) {
    mc.phase_names.push_back("Phase " + std::to_string(p));
    mc.mode_samples.emplace_back();
  }
  for (std::size_t k = 0; k < n; ++k) {
    mc.deficit_samples.push_back(5.0 + static_cast<double>(k % 97) * 0.1);
    for (std::size_t p = 0; p < phases; ++p)
      mc.mode_samples[p].push_back(0.1 * static_cast<double>(p + 1) + static_cast<double>(k % 13) * 0.001);
  }
  return mc;
}

TEST(Histogram, ThirtyBinsWithTheLargestValueInTheLast) {
  // The bin width is (4 - 1) / 30 = 0.1. The value 2 falls into bin (2 - 1) / 0.1 = 10, while 4
  // works out at 30, one past the end, and is counted in bin 29.
  const auto bars = histogram_bars({1, 2, 4}, ORANGE);
  ASSERT_EQ(bars.size(), 30u);
  double total = 0;
  for (std::size_t j = 0; j < bars.size(); ++j) {
    const double expected = (j == 0 || j == 10 || j == 29) ? 1.0 : 0.0;
    EXPECT_EQ(bars[j].count, expected) << j;
    EXPECT_DOUBLE_EQ(bars[j].width, 0.1);
    EXPECT_EQ(bars[j].colour, ORANGE);
    total += bars[j].count;
  }
  EXPECT_EQ(total, 3.0);
  EXPECT_DOUBLE_EQ(bars.front().centre, 1.05);
  EXPECT_DOUBLE_EQ(bars.back().centre, 3.95);
}

TEST(Histogram, NoBarsWithoutASpread) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  // Equal values would give bins of zero width, so no bars are returned, and the same holds when
  // no number is left.
  EXPECT_TRUE(histogram_bars({}, ORANGE).empty());
  EXPECT_TRUE(histogram_bars({2.5}, ORANGE).empty());
  EXPECT_TRUE(histogram_bars({2.5, 2.5, 2.5}, ORANGE).empty());
  EXPECT_TRUE(histogram_bars({NaN, NaN}, ORANGE).empty());
  // A value that is not a number is not counted and does not stretch the bins.
  const auto bars = histogram_bars({NaN, 1, 4}, ORANGE);
  ASSERT_EQ(bars.size(), 30u);
  EXPECT_EQ(bars[0].count + bars[29].count, 2.0);
  EXPECT_DOUBLE_EQ(bars[0].centre, 1.05);
}

TEST(ResidualChart, SeriesKeepTheRowPositions) {
  const std::vector<ResidualRow> rows = {{"SiO2", 0.1, true}, {"TiO2", -0.2, false}, {"Al2O3", 0.3, true}};
  // The flag selects the rows whose fitted mark equals it. Points keep the index in the full list,
  // here 0 and 2, so that both series line up with one set of category labels.
  const FigureSeries fitted = residual_series(rows, true, INDIGO);
  EXPECT_EQ(fitted.kind, SeriesKind::Bars);
  EXPECT_EQ(fitted.size, 0.6);
  EXPECT_EQ(fitted.name, "fitted");
  EXPECT_EQ(fitted.points, (std::vector<std::pair<double, double>>{{0, 0.1}, {2, 0.3}}));
  const FigureSeries other = residual_series(rows, false, ORANGE);
  EXPECT_EQ(other.name, "not fitted");
  EXPECT_EQ(other.points, (std::vector<std::pair<double, double>>{{1, -0.2}}));
}

TEST(ResidualChart, GoldenTwelveOxides) {
  const auto rows = twelve_rows();
  std::vector<std::string> categories;
  for (const auto& r : rows) categories.push_back(r.oxide);
  Project project = default_project();
  project.source = FitKind::SelectedNorm;
  // The colour of the unfitted bars comes before that of the fitted ones. Both have the same type,
  // so swapping them would compile.
  const std::string svg = residuals_figure_svg(rows, project, categories, ORANGE, INDIGO);

  std::ifstream in(std::string(QUARVEL_TEST_DATA_DIR) + "/figures/residuals_twelve.svg", std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  // A golden file that is missing reads as empty text and therefore also ends up here. The failure
  // does not stop the checks that follow.
  if (svg != golden.str()) {
    std::ofstream(std::string(QUARVEL_BINARY_DIR) + "/residuals_twelve.svg.actual", std::ios::binary) << svg;
    ADD_FAILURE() << "residuals_twelve.svg differs; actual text written beside the build";
  }
  EXPECT_NE(svg.find(">Oxide residuals (Selected_norm)</text>"), std::string::npos);
  EXPECT_EQ(count(svg, "rotate(-40)"), 12u);
  EXPECT_EQ(count(svg, "fill=\"#e07800\"/>"), 3u) << "two unfitted bars and the legend dot";
}

TEST(ResidualChart, EveryRowFittedKeepsBothLegendEntries) {
  std::vector<ResidualRow> rows = {{"SiO2", 0.1, true}, {"MgO", -0.1, true}};
  // No row is unfitted, yet that series is still passed on without points, because its name is
  // what brings the legend entry.
  const std::string svg = residuals_figure_svg(rows, default_project(), {"SiO2", "MgO"}, ORANGE, INDIGO);
  EXPECT_NE(svg.find(">Oxide residuals (Dry_MB)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">fitted</text>"), std::string::npos);
  EXPECT_NE(svg.find(">not fitted</text>"), std::string::npos);
  EXPECT_EQ(count(svg, "fill=\"#e07800\""), 1u) << "only the legend dot";
}

TEST(MonteCarloChart, OnePanelForOnePhaseTwoForMore) {
  const std::string one = monte_carlo_figure_svg(draws(200, 1), ORANGE, TEAL, 1, 0, 0);
  EXPECT_NE(one.find("width=\"560\""), std::string::npos);
  EXPECT_NE(one.find(">Fe deficit over the Monte Carlo draws</text>"), std::string::npos);
  EXPECT_NE(one.find(">Fe deficit (% of initial Fe); lines: 2.5 %, median, 97.5 %</text>"), std::string::npos);
  // One dashed line each for 2.5 %, the median and 97.5 %.
  EXPECT_EQ(count(one, "stroke-dasharray"), 3u);
  EXPECT_EQ(count(one, "fill=\"#e07800\"/>"), 30u);

  // The last two arguments choose the phases for the x and y axes: phase 2 labels the horizontal
  // axis and phase 0 the turned, vertical one.
  const std::string two = monte_carlo_figure_svg(draws(5000, 3), ORANGE, TEAL, 3, 2, 0);
  EXPECT_NE(two.find("width=\"1120\""), std::string::npos);
  EXPECT_NE(two.find(">Phase modes against each other</text>"), std::string::npos);
  EXPECT_NE(two.find(">Phase 2 (wt.%)</text>"), std::string::npos);
  EXPECT_NE(two.find("rotate(-90)\">Phase 0 (wt.%)</text>"), std::string::npos);
  // The scatter draws no more than 3000 points here, although there are 5000 draws; this keeps the
  // file small.
  EXPECT_EQ(count(two, "r=\"1.6\" fill=\"#30b0c7\""), 3000u);
}

TEST(MonteCarloChart, EqualDeficitsKeepTheEmptyHistogram) {
  McResult mc = draws(10, 1);
  mc.deficit_samples.assign(10, 4.0);
  const std::string svg = monte_carlo_figure_svg(mc, ORANGE, TEAL, 1, 0, 0);
  // Without a spread there are no bars, but the axes, labels and the three percentile lines are
  // still drawn.
  EXPECT_EQ(count(svg, "<rect"), 2u) << "background and frame, no bars";
  EXPECT_EQ(count(svg, "stroke-dasharray"), 3u);
  EXPECT_NE(svg.find(">Draws</text>"), std::string::npos);
}

TEST(MonteCarloCsv, OneLinePerDrawWithQuotedPhaseNames) {
  McResult mc;
  mc.phase_names = {"Plag \"An60\"", "Ol"};
  mc.deficit_samples = {12.5, -3.25, 0.1234567};
  // Modes are stored as fractions and written in percent, so 0.25 becomes 25.000000. The second
  // phase has one sample for three draws: its missing cells stay empty, but the comma is kept so
  // that each line has the same number of columns.
  mc.mode_samples = {{0.25, 0.5, 0.125}, {0.75}};
  EXPECT_EQ(monte_carlo_draws_csv(mc),
            "draw,Fe deficit (%),\"Plag 'An60' mode (wt.%)\",\"Ol mode (wt.%)\"\n"
            "1,12.500000,25.000000,75.000000\n"
            "2,-3.250000,50.000000,\n"
            "3,0.123457,12.500000,\n");

  const std::string many = monte_carlo_draws_csv(draws(5000, 2));
  // 5000 draws and the heading line.
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 5001);
}

}  // namespace
}  // namespace quarvel
