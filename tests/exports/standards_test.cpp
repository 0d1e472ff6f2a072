/*
 * Checks how repeated measurements of reference materials are named, ordered, summarised and
 * printed. Rows are grouped by population: standard_names lists the groups, standard_compositions
 * collects the analyses of one group, and standard_rows compares them with a reference
 * composition. standards_table gives such figures as text for a whole Doc. The order of the
 * analyses matters, because drift is the last value minus the first.
 */
#include "exports/standards.h"

#include <gtest/gtest.h>

#include "exports/text_table.h"

namespace quarvel {
namespace {

// The phase defaults to "Standard", so a test passes one only to get a row that must be left out.
SpotRow standard_row(std::string population, std::string time, std::string sample, std::uint32_t no,
                     std::vector<OxidePair> oxides, std::string phase = "Standard") {
  SpotRow row;
  row.phase = std::move(phase);
  row.population = std::move(population);
  row.spot.time = std::move(time);
  row.spot.sample = std::move(sample);
  row.spot.no = no;
  row.spot.oxides = std::move(oxides);
  return row;
}

TEST(Standards, NamesComeFromTrimmedPopulationsOfStandardRowsOnly) {
  Doc doc;
  doc.spots = {
      standard_row("", "t", "s", 1, {}),
      standard_row(" San Carlos ol ", "t", "s", 2, {}),
      standard_row("San Carlos ol", "t", "s", 3, {}),
      standard_row("Other", "t", "s", 4, {}, "standard"),  // not exactly "Standard"
      standard_row("VG-2", "t", "s", 5, {}),
  };
  // The empty population falls back to the name "Standard", and the two San Carlos rows become one
  // name after trimming. Names keep the order in which they first appear.
  EXPECT_EQ(standard_names(doc), (std::vector<std::string>{"Standard", "San Carlos ol", "VG-2"}));
  EXPECT_TRUE(standard_names(Doc{}).empty());
}

TEST(Standards, CompositionsAreInTimeThenSampleThenPointOrder) {
  Doc doc;
  // The silica values number the expected places. 1 and 1.5 share time and sample, so point 3 goes
  // before point 9; 2 has the later sample and 3 the later time. The 99 belongs to another
  // standard and must not appear.
  doc.spots = {
      standard_row("A", "2024-01-02 10:00", "s", 1, {{"SiO2", 3}}),
      standard_row("A", "2024-01-01 10:00", "b", 2, {{"SiO2", 2}}),
      standard_row("A", "2024-01-01 10:00", "a", 9, {{"SiO2", 1.5}}),
      standard_row("A", "2024-01-01 10:00", "a", 3, {{"SiO2", 1}}),
      standard_row("B", "2023", "a", 1, {{"SiO2", 99}}),
  };
  std::vector<double> silica;
  for (const auto& c : standard_compositions(doc, "A")) silica.push_back(c[SIO2]);
  EXPECT_EQ(silica, (std::vector<double>{1, 1.5, 2, 3}));
}

TEST(Standards, RowsGiveMeanSdRecoveryAndDrift) {
  Composition reference{};
  reference[SIO2] = 50.0;
  reference[TIO2] = 0.5;
  Composition a{}, b{};
  a[SIO2] = 49.0;
  b[SIO2] = 50.6;
  a[TIO2] = b[TIO2] = 0.6;
  a[MGO] = 0.1;  // measured, no reference
  const auto rows = standard_rows(reference, {a, b});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].component, SIO2);
  // The mean is (49.0 + 50.6) / 2 = 49.8, and the recovery 49.8 / 50 = 99.6 %. Both values lie 0.8
  // from the mean, so the SD with n - 1 is sqrt(2 * 0.64 / 1) = 1.1314.
  EXPECT_DOUBLE_EQ(rows[0].measured, 49.8);
  EXPECT_NEAR(*rows[0].sd, 1.1313708498984762, 1e-12);
  EXPECT_DOUBLE_EQ(*rows[0].recovery, 99.6);
  // The drift is 3.2 % of the reference. The comparison is exact, so doing the arithmetic in
  // another order can break it.
  EXPECT_EQ(*rows[0].first_to_last, (50.6 - 49.0) * 100.0 / 50.0);
  EXPECT_DOUBLE_EQ(*rows[1].recovery, 120.0);
  EXPECT_EQ(rows[2].component, MGO);
  // A reference of zero cannot be divided by, so recovery and drift are absent; the SD needs only
  // the measured values.
  EXPECT_FALSE(rows[2].recovery.has_value());
  EXPECT_FALSE(rows[2].first_to_last.has_value());
  EXPECT_TRUE(rows[2].sd.has_value());

  // One analysis has no spread and no last value to set against the first, but it still gives a
  // recovery of 49 / 50 = 98 %.
  const auto single = standard_rows(reference, {a});
  EXPECT_FALSE(single[0].sd.has_value());
  EXPECT_FALSE(single[0].first_to_last.has_value());
  EXPECT_DOUBLE_EQ(*single[0].recovery, 98.0);
  EXPECT_TRUE(standard_rows(reference, {}).empty());
}

TEST(Standards, TableFormatsEveryCell) {
  Doc doc;
  doc.spots = {
      standard_row("VG-2", "1", "s", 1, {{"SiO2", 51.0}, {"MgO", 7.0}}),
      standard_row("VG-2", "2", "s", 2, {{"SiO2", 50.5}, {"MgO", 7.1}}),
      standard_row("Fresh", "1", "s", 3, {{"SiO2", 40.0}}),
  };
  Composition vg2{};
  vg2[SIO2] = 50.81;
  vg2[MGO] = 6.71;
  doc.standards = {{"VG-2", vg2}};
  const TextTable t = standards_table(doc);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], (TextRow{"Standard", "Component", "Reference (wt.%)", "Measured mean (wt.%)", "SD", "n",
                           "Recovery (%)", "First to last (% of reference)"}));
  // (50.5 - 51.0) * 100 / 50.81 = -0.98...: the sign stays, one decimal.
  EXPECT_EQ(t[1], (TextRow{"VG-2", "SiO2", "50.810", "50.750", "0.354", "2", "99.9", "-1.0"}));
  // The mean 7.05 over 6.71 is 105.07 %, and the drift 0.1 * 100 / 6.71 is 1.49 %, each rounded to
  // one decimal.
  EXPECT_EQ(t[2], (TextRow{"VG-2", "MgO", "6.710", "7.050", "0.071", "2", "105.1", "1.5"}));
  // No entry for the standard: no reference, recovery or drift, and none is made.
  EXPECT_EQ(t[3], (TextRow{"Fresh", "SiO2", "", "40.000", "", "1", "", ""}));
  EXPECT_EQ(doc.standards.size(), 1u);
  // Without standards the header row is still there.
  EXPECT_EQ(standards_table(Doc{}).size(), 1u);
}

}  // namespace
}  // namespace quarvel
