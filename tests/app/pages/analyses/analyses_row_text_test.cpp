/*
 * Checks the words and numbers shown for one analysis: outlier marks, Mg number, oxide values,
 * total rule, suggestions and hover texts. Rows come from the fixture's analysis_row, and the
 * functions under test get either the whole row or just its spot, so no window is needed. The
 * tests share no state; only the last one changes its row step by step, so the order of its lines
 * matters.
 */
#include "app/pages/analyses/analyses_row_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/pages/analyses/analyses_fixture.h"

namespace quarvel {
namespace {

using testing::analysis_row;
using testing::suggestions;

TEST(AnalysisRowText, OutlierMarkTexts) {
  struct Case {
    double z;
    const char* text;
  };
  // The cut to "far" looks at the unrounded z: 98.96 still prints as +99.0, while 99.0 itself
  // becomes "far high". The sign is kept even when the value rounds to zero.
  const Case cases[] = {
      {12.43, "MgO z +12.4"}, {99.0, "MgO far high"},   {-120.0, "MgO far low"}, {-98.96, "MgO z -99.0"},
      {0.04, "MgO z +0.0"},   {98.96, "MgO z +99.0"}, {-99.0, "MgO far low"},
  };
  for (const Case& c : cases) EXPECT_EQ(outlier_text(OutlierFlag{6, c.z}), c.text) << c.z;
  EXPECT_EQ(outlier_text(OutlierFlag{4, 3.6}), "FeOT z +3.6");
  // The hover drops the sign, and 7.25, an exact tie in binary, rounds to the even digit, 7.2.
  EXPECT_EQ(outlier_hover_text(OutlierFlag{0, -7.25}, "Olivine"),
            "SiO2 is 7.2 robust standard deviations from the median of the other Olivine analyses (modified "
            "z-score; flagged beyond 3.5). Look at the point before deciding.");
}

TEST(AnalysisRowText, MgNumberAndOxideCells) {
  // The ratio is molar: 49.5 / 40.30 = 1.228 Mg and 9.3 / 71.84 = 0.129 Fe give 100 * 1.228 /
  // 1.357 = 90.5.
  EXPECT_EQ(mg_number_cell(analysis_row("s", 1, "Olivine", 99.0, {{"MgO", 49.5}, {"FeOT", 9.3}}).spot), "90.5");
  // Iron under any of its names counts as FeOT.
  EXPECT_EQ(mg_number_cell(analysis_row("s", 1, "Olivine", 99.0, {{"MgO", 49.5}, {"feo", 9.3}}).spot), "90.5");
  EXPECT_EQ(mg_number_cell(analysis_row("s", 1, "Olivine", 99.0, {{"SiO2", 40.0}}).spot), "");
  // A zero sum leaves no ratio, so the cell is empty; with iron alone, as below, missing MgO
  // counts as zero.
  EXPECT_EQ(mg_number_cell(analysis_row("s", 1, "Olivine", 99.0, {{"FeO", 0.0}, {"MgO", 0.0}}).spot), "");
  EXPECT_EQ(mg_number_cell(analysis_row("s", 1, "Olivine", 99.0, {{"FeO", 5.0}}).spot), "0.0");

  const Spot spot = analysis_row("s", 1, "Olivine", 99.0, {{"FeO", 0.0123}, {"MgO", 1.0}, {"FeO", 7.0}}).spot;
  EXPECT_EQ(reported_oxide(spot, "FeO"), 0.0123);  // the first of that name
  // Unlike the Mg number, this lookup takes the name exactly, with no iron aliases and no case
  // folding.
  EXPECT_FALSE(reported_oxide(spot, "FeOT").has_value());
  EXPECT_FALSE(reported_oxide(spot, "feo").has_value());
}

TEST(AnalysisRowText, OxideColumnsInOrderOfFirstAppearance) {
  const std::vector<SpotRow> rows = {
      analysis_row("a", 1, "Olivine", 99.0, {{"SiO2", 1}, {"FeO", 1}, {"MgO", 1}}),
      analysis_row("b", 1, "Olivine", 99.0, {{"SiO2", 1}, {"FeOT", 1}, {"NiO", 1}, {"MgO", 1}}),
      analysis_row("c", 1, "Olivine", 99.0, {{"sio2", 1}, {"FeO", 1}}),
  };
  // FeOT follows MgO although its own row lists it earlier, because the first row has already
  // placed MgO.
  EXPECT_EQ(oxide_column_names(rows), (std::vector<std::string>{"SiO2", "FeO", "MgO", "FeOT", "NiO", "sio2"}));
  EXPECT_TRUE(oxide_column_names({}).empty());
}

TEST(AnalysisRowText, TotalRuleCell) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* phase;
    double total;
    const char* text;
    bool error;
  };
  // Both limits belong to the range, and a not-a-number total counts as outside. Phase names are
  // case-sensitive, so "olivine" is treated as unassigned.
  const Case cases[] = {
      {"Olivine", 98.5, "total in lab range", false},
      {"Olivine", 101.5, "total in lab range", false},
      {"Olivine", 98.49, "total outside lab range", true},
      {"Olivine", nan, "total outside lab range", true},
      {"Unidentified", 99.0, "assign a phase first", false},
      {"olivine", 99.0, "assign a phase first", false},
      {"Amphibole", 80.0, "no total rule for this class", false},
      {"Standard", 80.0, "no total rule for this class", false},
  };
  for (const Case& c : cases) {
    const TotalRuleCell cell = total_rule_cell(analysis_row("s", 1, c.phase, c.total));
    EXPECT_EQ(cell.text, c.text) << c.phase << " " << c.total;
    EXPECT_EQ(cell.error, c.error) << c.phase << " " << c.total;
  }
}

TEST(AnalysisRowText, SuggestionAndSpotHovers) {
  SpotRow row = analysis_row("s", 1, "Olivine", 99.0);
  EXPECT_FALSE(offers_use_link(row));  // no suggestion
  row.candidates = suggestions({"Olivine", "Silicate glass/melt"});
  // A suggestion alone is not enough: the link also needs the phase to be Unidentified.
  EXPECT_FALSE(offers_use_link(row));
  EXPECT_EQ(suggestion_hover_text(row.candidates), "Olivine: evidence\n\nSilicate glass/melt: evidence");
  row.phase = "Unidentified";
  EXPECT_TRUE(offers_use_link(row));
  row.spot.source = "RUN_QNT";
  row.spot.time = "2026/01/15 10:00:00";
  row.spot.comment = "ol core";
  EXPECT_EQ(spot_hover_text(row.spot), "RUN_QNT\n2026/01/15 10:00:00\nol core");
}

}  // namespace
}  // namespace quarvel
