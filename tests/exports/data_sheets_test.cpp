/*
 * Checks the rows that the data sheets put out: oxide rows, raw data, final phase compositions,
 * mineral formulae and image associations. Each test fills a Doc, a Project or a Composition in
 * memory, calls one row builder and compares the returned text cells, so no workbook is written
 * here. Most positions are fixed column numbers, which makes column order part of what is tested;
 * the raw data test looks its columns up by title instead. Analyses are named by sample and
 * number, as in "A/1", and that name ties spots, decisions and output rows together.
 */
#include "exports/data_sheets.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/balance/formulae.h"
#include "core/text.h"

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The group is fixed, and include defaults to false, so a test that needs the analysis in the
// formula sheet must pass true as the last argument.
SpotRow analysis(std::string sample, std::uint32_t no, std::string phase, double total,
                 std::vector<OxidePair> oxides, bool include = false) {
  SpotRow r;
  r.spot.sample = std::move(sample);
  r.spot.no = no;
  r.spot.group = "G";
  r.spot.total = total;
  r.spot.oxides = std::move(oxides);
  r.phase = std::move(phase);
  r.include = include;
  return r;
}

// Finds a raw data column by its title, so the checks on values hold if a column is inserted. A
// missing title records a failure and returns 0, which lets the test go on with the first column;
// the header must therefore hold at least one cell.
std::size_t column(const TextRow& header, const std::string& title) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == title) return i;
  ADD_FAILURE() << "no column " << title;
  return 0;
}

TEST(OxideRow, FinalOrderAndTotal) {
  Composition c{};
  // Component k gets the value k + 1, so a cell shows which component it came from: component 3
  // gives "4" and stands in column 3, while component 2 gives "3" and stands in column 4.
  for (std::size_t k = 0; k < N_COMPONENTS; ++k) c[k] = static_cast<double>(k + 1);
  c[H2O] = 0.1;
  c[CO2] = 0.2;
  const TextRow row = oxide_row("Mean", c, true);
  // One label, 14 components and the total make 16 cells. With the last argument false the total
  // is dropped, which leaves 15.
  ASSERT_EQ(row.size(), 16u);
  EXPECT_EQ(row[0], "Mean");
  EXPECT_EQ(row[3], "4");  // Cr2O3 before
  EXPECT_EQ(row[4], "3");  // Al2O3
  EXPECT_EQ(row[13], "0.1");
  EXPECT_EQ(row[15], fmt_plain(composition_total(c)));  // H2O and CO2 included
  EXPECT_EQ(oxide_row("SD", c, false).size(), 15u);
}

TEST(RawData, OxideColumnsTotalsAndTotalRule) {
  Doc doc;
  // The totals 101.5 and 101.51 straddle the upper limit for olivine, which itself still counts as
  // in range. "Olivine " with its trailing blank comes with a total that is not a number.
  doc.spots = {
      analysis("A", 1, "Olivine", 101.5, {{"SiO2", 40.1}, {"feo", 9.0}, {"Cl", 0.01}, {"FeOT", 9.1}, {"SiO2", 1.0}}),
      analysis("A", 2, "Olivine", 101.51, {{"CL", 0.02}}, true),
      analysis("B", 3, "Olivine ", NaN, {}),
      analysis("B", 4, "Silicate glass/melt", 95.0, {{"MgO", 0.0000001}}),
  };
  doc.spots[0].spot.comment = "rim";
  doc.spots[1].population = "core";
  doc.spots[1].reason = "checked";
  const auto rows = raw_data_rows(doc);
  ASSERT_EQ(rows.size(), 5u);
  const TextRow& h = rows[0];
  // Eleven oxides have fixed places, and other names follow them. Names match without regard to
  // case: "feo" fills FeO, and "CL" in the second analysis shares the Cl column opened by the
  // first.
  std::vector<std::string> expected = {"Spot", "Sample", "Group", "No", "Phase", "Population", "Included", "Reason",
                                       "Total rule", "SiO2", "TiO2", "Cr2O3", "Al2O3", "FeO", "MnO", "NiO", "MgO",
                                       "CaO", "Na2O", "K2O", "Cl", "FeOT", "Total", "Comment"};
  EXPECT_EQ(h, expected);
  EXPECT_EQ(rows[1][0], "A/1");
  EXPECT_EQ(rows[1][column(h, "SiO2")], "40.1");  // the first entry of a name counts
  EXPECT_EQ(rows[1][column(h, "FeO")], "9");
  EXPECT_EQ(rows[1][column(h, "FeOT")], "9.1");
  EXPECT_EQ(rows[1][column(h, "Cl")], "0.01");
  // An oxide that was not analysed leaves an empty cell, not a zero, so it can be told from a
  // measured 0. A total that is not a number is written out as "NaN" further down.
  EXPECT_EQ(rows[1][column(h, "TiO2")], "");
  EXPECT_EQ(rows[1][column(h, "Total")], "101.5");
  EXPECT_EQ(rows[1][column(h, "Total rule")], "total in lab range");
  EXPECT_EQ(rows[1][column(h, "Included")], "no");
  EXPECT_EQ(rows[1][column(h, "Comment")], "rim");
  EXPECT_EQ(rows[2][column(h, "Cl")], "0.02");
  EXPECT_EQ(rows[2][column(h, "Total rule")], "total outside lab range");
  EXPECT_EQ(rows[2][column(h, "Included")], "yes");
  EXPECT_EQ(rows[2][column(h, "Population")], "core");
  EXPECT_EQ(rows[2][column(h, "Reason")], "checked");
  EXPECT_EQ(rows[3][column(h, "Total")], "NaN");
  EXPECT_EQ(rows[3][column(h, "Total rule")], "assign a phase first");
  EXPECT_EQ(rows[4][column(h, "Total rule")], "no total rule for this class");
  // Small values are written in plain decimals, without an exponent.
  EXPECT_EQ(rows[4][column(h, "MgO")], "0.0000001");
}

TEST(Final, BlocksOfBuiltAndHandEnteredPhases) {
  Project p;
  // A phase typed in by hand has no spots, ids or SD, so its block is short: heading, column
  // titles, Mean, Analyses and an empty row.
  PhaseEntry hand;
  hand.phase.name = "Typed";
  hand.choice = "Custom phase";
  hand.phase.comp[SIO2] = 50;
  PhaseEntry ol;
  ol.phase.name = "Olivine (core)";
  ol.choice = "Olivine";
  Composition a{}, b{};
  a[SIO2] = 40;
  b[SIO2] = 41;
  // TiO2 is missing in one of the two analyses and Cr2O3 in both, which covers the two ways Min
  // and Max can meet values that are not numbers.
  a[TIO2] = NaN;
  b[TIO2] = 0.02;
  a[CR2O3] = b[CR2O3] = NaN;
  ol.spots = {a, b};
  ol.spot_ids = {"S/1", "S/2"};
  ol.phase.comp[SIO2] = 40.5;
  ol.sd = Composition{};
  ol.minor = {MinorMean{"NiO", 0.35, 0.07071067811865475, 2}, MinorMean{"ZnO", 0.1, std::nullopt, 1}};
  p.phases = {hand, ol};
  const auto rows = final_rows(p);
  // The ten rows of the built phase are heading, column titles, Mean, SD, Min, Max, two minor
  // oxides, Analyses and the empty row, at indices 5 to 14.
  ASSERT_EQ(rows.size(), 5u + 10u);  // the typed phase, then the built one with SD, Min, Max and minors
  EXPECT_EQ(rows[0], (TextRow{"Typed", "Custom phase", "n = 0", formula_summary("Custom phase", hand.phase.comp)}));
  EXPECT_EQ(rows[1][0], "wt.%");
  EXPECT_EQ(rows[1][3], "Cr2O3");
  EXPECT_EQ(rows[1][15], "Total");
  EXPECT_EQ(rows[2][0], "Mean");
  EXPECT_EQ(rows[2][15], "50");
  EXPECT_EQ(rows[3], (TextRow{"Analyses", ""}));
  EXPECT_EQ(rows[4], TextRow{});
  EXPECT_EQ(rows[5][2], "n = 2");
  EXPECT_EQ(rows[7][0], "Mean");
  EXPECT_EQ(rows[8][0], "SD");
  EXPECT_EQ(rows[8].size(), 15u);
  EXPECT_EQ(rows[9][0], "Min");
  EXPECT_EQ(rows[9][1], "40");
  EXPECT_EQ(rows[9][2], "0.02");  // a value that is not a number is passed over
  EXPECT_EQ(rows[9][3], "NaN");   // none is a number
  EXPECT_EQ(rows[10][0], "Max");
  EXPECT_EQ(rows[10][1], "41");
  EXPECT_EQ(rows[11], (TextRow{"NiO mean (wt.%)", "0.35", "SD 0.0707", "n = 2"}));
  // Without an SD the third cell stays empty rather than being left out, so the count keeps its
  // column.
  EXPECT_EQ(rows[12], (TextRow{"ZnO mean (wt.%)", "0.1", "", "n = 1"}));
  EXPECT_EQ(rows[13], (TextRow{"Analyses", "S/1; S/2"}));
  EXPECT_EQ(rows[14], TextRow{});
  EXPECT_TRUE(final_rows(Project{}).empty());
}

// The "Analyses" row of a phase built from thousands of analyses: a cell
// holds 32,767 characters, so the list goes on in the next cells, broken
// between two ids, and the cells joined by "; " give the whole list.
TEST(Final, AnalysisListLongerThanACellGoesOnInTheNextCells) {
  const auto analyses_row = [](std::vector<std::string> ids) {
    Project p;
    PhaseEntry e;
    e.phase.name = "Olivine";
    e.choice = "Olivine";
    e.spot_ids = std::move(ids);
    p.phases = {e};
    const auto rows = final_rows(p);
    // A phase block ends with an empty row, so the analysis list is the last row but one.
    return rows[rows.size() - 2];
  };
  const std::string e_acute = "\xC3\xA9";  // one character, two bytes
  std::string wide;
  for (int i = 0; i < 20000; ++i) wide += e_acute;
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    std::vector<std::size_t> cell_lengths;  // characters of each cell after the label
  };
  // The separator counts towards the limit: 16382 + 2 + 16383 is exactly 32767. One character more
  // splits the list, and the separator at the break is dropped, leaving 16382 and 16384. The wide
  // id has 20000 characters in 40000 bytes, so 20000 + 2 + 10000 still fits one cell. Three ids
  // "", "a", "" give "; a; ", five characters. With no ids one empty cell remains.
  const std::vector<Case> cases = {
      {"exactly a cell", {std::string(16382, 'a'), std::string(16383, 'b')}, {32767}},
      {"one character over", {std::string(16382, 'a'), std::string(16384, 'b')}, {16382, 16384}},
      {"characters, not bytes", {wide, std::string(10000, 'c')}, {30002}},
      {"empty ids keep their separators", {"", "a", ""}, {5}},
      {"no analyses", {}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TextRow row = analyses_row(c.ids);
    ASSERT_EQ(row.size(), c.cell_lengths.size() + 1);
    EXPECT_EQ(row[0], "Analyses");
    for (std::size_t i = 0; i < c.cell_lengths.size(); ++i) EXPECT_EQ(utf8_length(row[i + 1]), c.cell_lengths[i]);
  }

  std::vector<std::string> ids;
  std::string whole;
  for (int i = 1; i <= 5000; ++i) {
    ids.push_back("RUN_5_QNT/" + std::to_string(i));
    whole += (i > 1 ? "; " : "") + ids.back();
  }
  const TextRow row = analyses_row(ids);
  // The ids take 68,893 characters and their separators 9,998, together 78,891, so at least three
  // cells must follow the label.
  ASSERT_GT(row.size(), 3u);
  std::string joined;
  for (std::size_t i = 1; i < row.size(); ++i) {
    EXPECT_LE(row[i].size(), 32767u);
    EXPECT_NE(row[i].substr(0, 10), "; ");  // broken between ids, never inside one
    joined += (i > 1 ? "; " : "") + row[i];
  }
  // Joining with "; " restores the list only if the breaks fall between ids: a cut inside an id
  // would put an extra separator into it.
  EXPECT_EQ(joined, whole);
}

TEST(MineralFormulae, IncludedMineralsWithAFormulaBasisOnly) {
  Doc doc;
  doc.spots = {
      analysis("A", 1, "Olivine", 100, {{"SiO2", 40.9}, {"MgO", 49.1}, {"FeO", 9.5}}, true),
      analysis("A", 2, "Olivine", 100, {{"SiO2", 40.9}, {"MgO", 49.1}}, false),
      analysis("A", 3, "Magnetite series", 100, {{"FeO", 90}, {"TiO2", 5}}, true),
      analysis("A", 4, "Silicate glass/melt", 100, {{"SiO2", 60}}, true),
      analysis("A", 5, "Olivine", 100, {{"H2O", 10}}, true),  // no oxygen in the formula oxides
  };
  // Two of the five analyses give a row. A/2 is not included, the glass has no formula basis, and
  // A/5 has no oxide from which oxygen could be counted.
  const auto rows = mineral_formula_rows(doc);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 18u);
  EXPECT_EQ(rows[0][16], "Fe3+/total Fe (Droop 1987)");
  EXPECT_EQ(rows[1][0], "A/1");
  EXPECT_EQ(rows[1][2], "4");
  EXPECT_EQ(rows[1][15], "3");
  // The expected cells come from the same formula functions the sheet can draw on, so these lines
  // check placement and the four decimals, not the chemistry.
  const Composition ol = spot_composition(doc.spots[0].spot);
  const auto cations = cations_per_formula(ol, 4);
  EXPECT_EQ(rows[1][3], fmt_fixed(cations->cations[0], 4));
  EXPECT_EQ(rows[1][14], fmt_fixed(cations->total, 4));
  EXPECT_EQ(rows[1][16], "");  // olivine has no Fe3+ by stoichiometry
  EXPECT_EQ(rows[1][17], formula_summary("Olivine", ol));
  EXPECT_EQ(rows[2][0], "A/3");
  EXPECT_EQ(rows[2][2], "4");
  EXPECT_EQ(rows[2][15], "3");
  Doc none;
  none.spots = {doc.spots[1]};
  // With nothing to list, the column titles are still written.
  EXPECT_EQ(mineral_formula_rows(none).size(), 1u);
}

TEST(Images, RowsForRelatedAnalysesWithPositionsAndVerdicts) {
  Image img;
  img.name = "BSE_01";
  img.mag = 500;
  // The field is 1000 x 0.5 = 500 um wide and 800 x 0.5 = 400 um high, so it reaches 250 and 200
  // um from the centre. Stage positions are in millimetres: 10.05 lies 50 um from the centre, 11.0
  // lies 1000 um away.
  img.pixel_um = 0.5;
  img.full = {1000, 800};
  img.stage = {10.0, 20.0};
  img.time = "2024/05/01 10:00:00";
  img.links = {Link{"", "A", 2, {0, 0}}};
  Doc doc;
  doc.images = {img};
  doc.spots = {analysis("A", 1, "Olivine", 100, {}), analysis("A", 2, "Olivine", 100, {}),
               analysis("A", 3, "Olivine", 100, {}), analysis("A", 4, "Olivine", 100, {})};
  doc.spots[0].spot.stage = std::array<double, 3>{10.05, 20.02, 0};  // inside
  doc.spots[0].spot.time = "2024/05/01 11:00:00";
  doc.spots[1].spot.stage.reset();  // linked, no stage position
  doc.spots[2].spot.stage = std::array<double, 3>{11.0, 20.0, 0};  // outside
  doc.spots[3].spot.stage = std::array<double, 3>{10.0, 20.0, 0};  // inside, 13 hours later
  doc.spots[3].spot.time = "2024/05/01 23:00:00";
  // A/1 has two decisions for this image, and the first one counts.
  doc.decisions = {Decision{"A/1", "BSE_01", true, "clear grain"}, Decision{"A/1", "BSE_01", false, "second"},
                   Decision{"A/2", "BSE_01", false, "wrong mount"}};
  const auto rows = image_rows(doc);
  // A/3 is neither linked nor inside the field and gets no row, so rows[3] belongs to A/4. A/2 has
  // no position but keeps its row because of the link.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][3], "Association (metadata)");
  // u = -(50 um), v = 20 um: x = -50 / 500 * 1000 + 500, y = 20 / 400 * 800 + 400.
  EXPECT_EQ(rows[1], (TextRow{"A/1", "BSE_01", "500", "inside calibrated field; no explicit link", "400.0", "440.0",
                              "confirmed", "clear grain"}));
  EXPECT_EQ(rows[2], (TextRow{"A/2", "BSE_01", "500", "conflict: explicit link but outside calibrated field", "NaN",
                              "NaN", "rejected", "wrong mount"}));
  EXPECT_EQ(rows[3][3],
            "inside field by coordinates, but analysed more than 12 hours from the image (likely another mount)");
  EXPECT_EQ(rows[3][6], "");
}

}  // namespace
}  // namespace quarvel
