/*
 * Checks the calculations behind the analyses chart without drawing a window: axis values and axis
 * choice, phase groups with their colours, the points to plot, the row under a click, and the CSV
 * and SVG exports. Rows are passed as a full list plus a list of visible indices, and results
 * refer to rows by their index in the full list. The groups from phase_groups feed both
 * group_points and the SVG figure, so order and colour agree between them. A row that lacks one of
 * the two axis values drops out of the plot, of picking and of the exports.
 */
#include "app/pages/analyses/analyses_chart_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/analyses_rows.h"

namespace quarvel {
namespace {

using testing::named_analysis;

// Two olivines, a clinopyroxene, an unnamed analysis and a glass without MgO.
std::vector<SpotRow> chart_rows() {
  // The tests refer to these rows by index: 0 and 3 are the olivines, 1 the clinopyroxene, 2 the
  // unnamed analysis and 4 the glass, which has no point in a plot against MgO.
  std::vector<SpotRow> rows = {
      named_analysis("ol", 7, "Olivine", {{"SiO2", 40.5}, {"MgO", 49.0}}),
      named_analysis("cpx", 1, "Clinopyroxene", {{"SiO2", 52.0}, {"MgO", 17.0}}),
      named_analysis("x", 2, "Unidentified", {{"SiO2", 48.0}, {"MgO", 10.0}}),
      named_analysis("ol", 8, "Olivine", {{"SiO2", 41.0}, {"MgO", 47.5}}),
      named_analysis("gl", 1, "Silicate glass/melt", {{"SiO2", 70.0}}),
  };
  rows[0].population = "core";
  rows[3].population = "rim";
  // Unticked rows are still plotted; the CSV marks them with "no" in its included column.
  rows[1].include = false;
  rows[2].include = false;
  return rows;
}

TEST(ChartValue, MgNumberTotalAndOxidesAsReported) {
  SpotRow row = named_analysis("s", 1, "Olivine", {{"MgO", 49.5}, {"FeO", 9.3}}, 98.25);
  // The ratio is molar: 49.5 / 40.30 = 1.228 of MgO and 9.3 / 71.84 = 0.129 of FeO give 100 *
  // 1.228 / 1.357, about 90.5. With plain weights it would be 84.2.
  EXPECT_NEAR(*chart_value(row, "Mg#"), 90.5, 0.05);
  EXPECT_EQ(chart_value(row, "Total"), 98.25);
  EXPECT_EQ(chart_value(row, "FeO"), 9.3);
  EXPECT_EQ(chart_value(row, "FeOT"), std::nullopt);  // iron is read as the analysis names it
  EXPECT_EQ(chart_value(row, "feo"), std::nullopt);

  // Has neither MgO nor FeO, so Mg# has no value at all, while the total exists but is NaN. The
  // two cases must stay apart: a missing value drops a row, a NaN doesn't.
  SpotRow bare = named_analysis("s", 2, "Olivine", {{"SiO2", 40.0}}, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(chart_value(bare, "Mg#"), std::nullopt);
  ASSERT_TRUE(chart_value(bare, "Total").has_value());  // present, though not a number
  // NaN is not equal to itself, so a comparison of values could never pass here.
  EXPECT_TRUE(std::isnan(*chart_value(bare, "Total")));
}

// The current axis wins if it is offered, then the preferred name, then the first option. In the
// second case neither FeO nor SiO2 is offered, so the axis becomes "Total". Mg# stays valid even
// when SiO2 is the sole oxide, because it is offered regardless of the oxides.
TEST(ChartAxes, AnAxisNotOfferedFallsBackToItsPreferredNameOrTheFirstOption) {
  struct Case {
    std::vector<std::string> oxides;
    std::string axis, preferred, expected;
  };
  const Case cases[] = {
      {{"SiO2", "FeOT", "MgO"}, "FeO", "SiO2", "SiO2"},
      {{"FeOT", "MgO"}, "FeO", "SiO2", "Total"},
      {{"SiO2", "FeOT", "MgO"}, "", "MgO", "MgO"},  // a new project: SiO2 against MgO
      {{"SiO2", "FeOT", "MgO"}, "FeOT", "SiO2", "FeOT"},
      {{"SiO2"}, "Mg#", "MgO", "Mg#"},
  };
  for (const Case& c : cases) {
    // settle_chart_axis changes its argument in place, so it works on a copy of the constant case.
    std::string axis = c.axis;
    settle_chart_axis(axis, c.preferred, chart_axis_options(c.oxides));
    EXPECT_EQ(axis, c.expected) << c.axis;
  }
  EXPECT_EQ(chart_axis_options({"SiO2", "MgO"}), (std::vector<std::string>{"Total", "Mg#", "SiO2", "MgO"}));
}

// Five rows give four groups, as the two rows named Olivine share one. Colours are handed out
// after sorting, so they depend on the set of names and not on the order of the rows, and
// Unidentified uses up no palette colour.
TEST(PhaseGroups, ByteOrderColoursInTurnAndUnidentifiedLastInGrey) {
  std::vector<SpotRow> rows;
  for (const char* phase : {"Olivine", "Unidentified", "Clinopyroxene", "Olivine", "olivine"})
    rows.push_back(named_analysis("s", 1, phase, {}));
  const auto light = phase_groups(rows, false);
  ASSERT_EQ(light.size(), 4u);
  EXPECT_EQ(light[0].name, "Clinopyroxene");
  EXPECT_EQ(light[0].colour, (Rgba{48, 176, 199}));
  EXPECT_EQ(light[1].name, "Olivine");
  EXPECT_EQ(light[1].colour, (Rgba{88, 86, 214}));
  EXPECT_EQ(light[2].name, "olivine");  // lower case after upper case, byte by byte
  EXPECT_EQ(light[2].colour, (Rgba{224, 120, 0}));
  EXPECT_EQ(light[3].name, "Unidentified");
  EXPECT_EQ(light[3].colour, (Rgba{142, 142, 147}));
  // The dark theme has its own shades but the same order, so index 1 is still Olivine.
  EXPECT_EQ(phase_groups(rows, true)[1].colour, (Rgba{94, 92, 230}));

  // The ninth name starts the palette again.
  std::vector<SpotRow> many;
  // Nine one-letter names against a palette of eight: the index wraps, and 8 modulo 8 gives the
  // colour of group 0 again.
  for (char c = 'a'; c <= 'i'; ++c) many.push_back(named_analysis("s", 1, std::string(1, c), {}));
  const auto groups = phase_groups(many, false);
  EXPECT_EQ(groups[8].name, "i");
  EXPECT_EQ(groups[8].colour, groups[0].colour);
  EXPECT_EQ(groups[7].colour, (Rgba{232, 121, 196}));
}

// The result runs parallel to the groups, with an empty slot for a group without points, so one
// index serves both. Within a group the rows follow the visible list: 3 comes before 0. For the
// selection, row 4 lacks MgO and 99 lies past the end, so both are skipped, and the rings come out
// in ascending row order.
TEST(ChartPoints, GroupsFollowTheShownOrderAndSkipRowsWithoutBothValues) {
  const auto rows = chart_rows();
  const auto groups = phase_groups(rows, false);
  const std::vector<std::size_t> visible = {3, 4, 0, 1};  // row 2 filtered out
  const auto points = group_points(groups, visible, rows, "SiO2", "MgO");
  ASSERT_EQ(points.size(), groups.size());
  EXPECT_EQ(points[0].rows, (std::vector<std::size_t>{1}));     // Clinopyroxene
  EXPECT_EQ(points[1].rows, (std::vector<std::size_t>{3, 0}));  // Olivine, in the order shown
  EXPECT_EQ(points[1].points, (std::vector<PlotPoint>{{41.0, 47.5}, {40.5, 49.0}}));
  EXPECT_TRUE(points[2].rows.empty());  // the glass has no MgO
  EXPECT_TRUE(points[3].rows.empty());  // the unnamed analysis is not shown

  // Rings go round every selected row with both values, shown or not.
  EXPECT_EQ(selection_points({2, 4, 0, 99}, rows, "SiO2", "MgO"),
            (std::vector<PlotPoint>{{40.5, 49.0}, {48.0, 10.0}}));
}

// The limit is strict: row 4 is drawn at (20, 20), so a pointer at (20, 32) is 12 away and picks
// nothing, while (20, 31.5) is 11.5 away and picks it. At (55, 50) row 2 is 3 away and rows 0 and
// 1 are 5 away, so row 2 wins.
TEST(ChartClick, PicksTheNearestPointWithinTwelvePointsAndTheEarlierShownRowOnTies) {
  // Plot values 0..100 on a 100 x 100 area: x on the screen = x, y = 100 - y.
  const PlotTransform transform{ImRect(ImVec2(0, 0), ImVec2(100, 100)), PlotBounds{0, 100, 0, 100}};
  std::vector<SpotRow> rows = {
      named_analysis("a", 1, "Olivine", {{"SiO2", 50.0}, {"MgO", 50.0}}),
      named_analysis("b", 2, "Olivine", {{"SiO2", 50.0}, {"MgO", 50.0}}),  // on top of row 0
      named_analysis("c", 3, "Olivine", {{"SiO2", 58.0}, {"MgO", 50.0}}),
      named_analysis("d", 4, "Olivine", {{"SiO2", 20.0}}),  // no MgO: never picked
      named_analysis("e", 5, "Olivine", {{"SiO2", 20.0}, {"MgO", 80.0}}),
  };
  struct Case {
    // The order matters as well as the content, since it breaks ties between points on the same
    // spot.
    std::vector<std::size_t> visible;
    ImVec2 pointer;
    // An index into rows, not a position in visible: with only row 4 shown the answer is 4, not 0.
    std::optional<std::size_t> picked;
  };
  const Case cases[] = {
      {{0, 1, 2}, ImVec2(50, 50), 0},
      {{1, 0, 2}, ImVec2(50, 50), 1},        // the same point: the row shown first wins
      {{0, 1, 2}, ImVec2(55, 50), 2},        // nearer to the third point
      {{2, 3, 4}, ImVec2(20, 50), std::nullopt},
      {{4}, ImVec2(20, 32), std::nullopt},   // exactly 12 points away
      {{4}, ImVec2(20, 31.5f), 4},
      {{}, ImVec2(50, 50), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_chart_row(c.visible, rows, "SiO2", "MgO", transform, c.pointer), c.picked) << c.pointer.x;
}

// Lines come in the order of the visible list, and the glass, row 4, is left out for want of MgO.
// Text fields are quoted even when empty, and numbers are written without trailing zeros, as in 41
// and 49.
TEST(AnalysesChartCsv, OneLinePerPlottedRowInTheShownOrder) {
  const auto rows = chart_rows();
  EXPECT_EQ(analyses_chart_csv("SiO2", "MgO", std::vector<std::size_t>{3, 1, 0, 2, 4}, rows),
            "analysis,phase,population,included,SiO2,MgO\n"
            "\"ol/8\",\"Olivine\",\"rim\",yes,41,47.5\n"
            "\"cpx/1\",\"Clinopyroxene\",\"\",no,52,17\n"
            "\"ol/7\",\"Olivine\",\"core\",yes,40.5,49\n"
            "\"x/2\",\"Unidentified\",\"\",no,48,10\n");
  // With nothing shown the header still appears, so the file stays a valid table.
  EXPECT_EQ(analyses_chart_csv("SiO2", "MgO", {}, rows), "analysis,phase,population,included,SiO2,MgO\n");
}

TEST(AnalysesChartCsv, QuotesInsideFieldsAreDoubledAndLineBreaksStayInside) {
  // Awkward values on purpose: quotes in the sample and phase names, a comma in an oxide name, a
  // NaN total, and 1e-7, which must be written in full as 0.0000001 rather than with an exponent.
  std::vector<SpotRow> rows = {
      named_analysis("run \"7\"", 3, "Plag \"An60\"", {{"SiO2", 0.1}, {"Fe,tot", 1e-7}},
                   std::numeric_limits<double>::quiet_NaN()),
  };
  rows[0].population = "rim\nouter";
  // The NaN total counts as present, so the row is kept and the value is written as NaN.
  EXPECT_EQ(analyses_chart_csv("Total", "SiO2", std::vector<std::size_t>{0}, rows),
            "analysis,phase,population,included,Total,SiO2\n"
            "\"run \"\"7\"\"/3\",\"Plag \"\"An60\"\"\",\"rim\nouter\",yes,NaN,0.1\n");
  // An axis name that holds a comma would split the header: it is quoted.
  EXPECT_EQ(analyses_chart_csv("Fe,tot", "SiO2", std::vector<std::size_t>{0}, rows),
            "analysis,phase,population,included,\"Fe,tot\",SiO2\n"
            "\"run \"\"7\"\"/3\",\"Plag \"\"An60\"\"\",\"rim\nouter\",yes,0.0000001,0.1\n");
}

// The whole text is compared, so any change of layout, font or rounding shows up here. Circles are
// grouped by phase in group order, and the glass gets neither a circle nor a legend entry because
// it has no point.
TEST(AnalysesFigureSvg, OneSeriesPerPhaseWithPointsInTheThemeColours) {
  const auto rows = chart_rows();
  // The circle positions can be checked by hand: each axis covers the data range plus 6 % on both
  // sides. SiO2 runs from 40.5 to 52, so 11.5 becomes 12.88 over a width of 338; the value 52 lies
  // 12.19 from the left end, which is 319.89, and adding the left edge of 72 gives 391.89. MgO
  // works the same way over a height of 312, measured upwards from 346.
  const std::string expected =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="560" height="400" viewBox="0 0 560 400">)svg"
      R"svg(<rect width="560" height="400" fill="#ffffff"/>)svg"
      R"svg(<text x="72.0" y="20" font-family="Arial, Helvetica, sans-serif" font-size="13" font-weight="bold">)svg"
      R"svg(</text><line x1="72.0" x2="410.0" y1="329.3" y2="329.3" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="333.3" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">10</text>)svg"
      R"svg(<line x1="72.0" x2="410.0" y1="257.9" y2="257.9" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="261.9" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">20</text>)svg"
      R"svg(<line x1="72.0" x2="410.0" y1="186.4" y2="186.4" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="190.4" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">30</text>)svg"
      R"svg(<line x1="72.0" x2="410.0" y1="115.0" y2="115.0" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="119.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">40</text>)svg"
      R"svg(<line x1="72.0" x2="410.0" y1="43.6" y2="43.6" stroke="#e2e2e2"/>)svg"
      R"svg(<text x="66.0" y="47.6" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="end">50</text>)svg"
      R"svg(<line x1="77.0" x2="77.0" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="77.0" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">40</text>)svg"
      R"svg(<line x1="208.2" x2="208.2" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="208.2" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">45</text>)svg"
      R"svg(<line x1="339.4" x2="339.4" y1="346.0" y2="351.0" stroke="#222"/>)svg"
      R"svg(<text x="339.4" y="364.0" font-family="Arial, Helvetica, sans-serif" font-size="11" text-anchor="middle">50</text>)svg"
      R"svg(<circle cx="391.89" cy="279.29" r="3.5" fill="#30b0c7" fill-opacity="0.85"/>)svg"
      R"svg(<circle cx="90.11" cy="50.71" r="3.5" fill="#5856d6" fill-opacity="0.85"/>)svg"
      R"svg(<circle cx="103.23" cy="61.43" r="3.5" fill="#5856d6" fill-opacity="0.85"/>)svg"
      R"svg(<circle cx="286.92" cy="329.29" r="3.5" fill="#8e8e93" fill-opacity="0.85"/>)svg"
      R"svg(<rect x="72.0" y="34.0" width="338.0" height="312.0" fill="none" stroke="#222"/>)svg"
      R"svg(<text x="241.0" y="392.0" font-family="Arial, Helvetica, sans-serif" font-size="12" text-anchor="middle">SiO2 (wt.%)</text>)svg"
      R"svg(<text font-family="Arial, Helvetica, sans-serif" font-size="12" text-anchor="middle" transform="translate(16.0 190.0) rotate(-90)">MgO (wt.%)</text>)svg"
      R"svg(<circle cx="424.0" cy="44.0" r="4.5" fill="#30b0c7"/>)svg"
      R"svg(<text x="434.0" y="48.0" font-family="Arial, Helvetica, sans-serif" font-size="11">Clinopyroxene</text>)svg"
      R"svg(<circle cx="424.0" cy="62.0" r="4.5" fill="#5856d6"/>)svg"
      R"svg(<text x="434.0" y="66.0" font-family="Arial, Helvetica, sans-serif" font-size="11">Olivine</text>)svg"
      R"svg(<circle cx="424.0" cy="80.0" r="4.5" fill="#8e8e93"/>)svg"
      R"svg(<text x="434.0" y="84.0" font-family="Arial, Helvetica, sans-serif" font-size="11">Unidentified</text>)svg"
      R"svg(</svg>)svg";
  EXPECT_EQ(analyses_figure_svg(phase_groups(rows, false), std::vector<std::size_t>{0, 1, 2, 3, 4}, rows, "SiO2",
                                "MgO"),
            expected);
}

}  // namespace
}  // namespace quarvel
