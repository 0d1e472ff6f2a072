/*
 * Checks how measured oxide lists become fixed component arrays and what is then computed from
 * those arrays. Names are matched first; a pair that is neither a component nor an iron name lands
 * in Other, and iron given as Fe2O3 is converted before it is added to FeOT. The folded arrays
 * then feed totals, the volatile-free basis and standard deviations, while the minor analytes are
 * collected from the raw lists, where their names still exist. Many comparisons are exact, so the
 * expected values repeat the arithmetic instead of giving rounded results.
 */
#include "core/balance/composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The braces zero the other components, so comparing whole arrays also proves that nothing leaked
// into them.
Composition only(std::size_t index, double value) {
  Composition c{};
  c[index] = value;
  return c;
}

TEST(Components, IndexMatchesWholeNameIgnoringAsciiCase) {
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) EXPECT_EQ(component_index(COMPONENTS[i]), i);
  EXPECT_EQ(component_index("sio2"), SIO2);
  EXPECT_EQ(component_index("FEOT"), FEOT);
  EXPECT_EQ(component_index("other"), OTHER);
  EXPECT_EQ(component_index("co2"), CO2);
  EXPECT_FALSE(component_index(" MgO"));  // callers trim
  EXPECT_FALSE(component_index("MgO2"));
  EXPECT_FALSE(component_index("Mg"));
  EXPECT_FALSE(component_index("FeO"));  // an iron name, not a component
  EXPECT_FALSE(component_index(""));
}

// Unlike component_index, this check trims surrounding blanks itself. A blank inside the name, as
// in "FeO (T)", still makes it a different name.
TEST(Components, IronNames) {
  for (const char* name : {"FeO", "feot", "FeO*", "FeO(T)", "Fe2O3", "FE2O3T", "fe2o3(t)", "  FeO\t"}) {
    EXPECT_TRUE(is_iron_name(name)) << name;
  }
  for (const char* name : {"FeO (T)", "FeOtot", "Fe", "Fe2O3*", ""}) EXPECT_FALSE(is_iron_name(name)) << name;
}

TEST(Folding, Cases) {
  struct Case {
    const char* what;
    std::vector<OxidePair> pairs;
    Composition expected;
  };
  Composition iron_and_other{};
  iron_and_other[FEOT] = 13.9981;
  const Case cases[] = {
      {"plain component", {{"SiO2", 45.5}}, only(SIO2, 45.5)},
      {"case-insensitive component", {{"mgo", 7.0}}, only(MGO, 7.0)},
      {"surrounding blanks trimmed", {{" MgO ", 7.0}}, only(MGO, 7.0)},
      {"Unicode blanks trimmed", {{"\u00a0MgO\u2003", 7.0}}, only(MGO, 7.0)},
      {"inner blank is not a component", {{"Mg O", 7.0}}, only(OTHER, 7.0)},
      {"unknown oxides to Other", {{"NiO", 0.3}, {"ZnO", 0.1}}, only(OTHER, 0.3 + 0.1)},
      {"a pair named Other", {{"NiO", 0.3}, {"Other", 0.2}}, only(OTHER, 0.3 + 0.2)},
      {"FeO(T) is iron", {{"FeO(T)", 8.0}}, only(FEOT, 8.0)},
      {"FeO (T) with a blank is Other", {{"FeO (T)", 8.0}}, only(OTHER, 8.0)},
      {"FeOtot is Other", {{"FeOtot", 8.0}}, only(OTHER, 8.0)},
      {"Fe2O3(t) converted", {{"fe2o3(t)", 10.0}}, only(FEOT, 10.0 * 0.89981)},
      {"FEOT is FeOT", {{"FEOT", 3.0}}, only(FEOT, 3.0)},
      {"NaN skipped", {{"SiO2", NaN}}, Composition{}},
      {"infinity skipped", {{"SiO2", Inf}, {"NiO", -Inf}}, Composition{}},
      {"volatiles kept", {{"H2O", 3.0}, {"co2", 0.5}}, [] {
         Composition c{};
         c[H2O] = 3.0;
         c[CO2] = 0.5;
         return c;
       }()},
      {"negative values kept", {{"K2O", -0.01}}, only(K2O, -0.01)},
  };
  // Composition equality is exact, which is why the table writes sums and products such as 0.3 +
  // 0.1 out in full: a rounded literal could differ in the last bit.
  for (const Case& c : cases) EXPECT_EQ(composition_from_pairs(c.pairs), c.expected) << c.what;
}

TEST(Folding, IronNamesAddUp) {
  const Composition c = composition_from_pairs({{"Fe2O3", 10.0}, {"FeO", 5.0}});
  EXPECT_NEAR(c[FEOT], 13.9981, 1e-12);
  EXPECT_EQ(c[FEOT], 10.0 * 0.89981 + 5.0);  // added in list order
  EXPECT_EQ(composition_total(c), c[FEOT]);
}

TEST(Folding, SpotUsesItsOxideList) {
  Spot spot;
  // The Total pair is NaN and so is skipped like other non-finite values; Other stays at the 0.4
  // of NiO. The separate total field of 99.4 plays no part in the folding.
  spot.oxides = {{"SiO2", 40.0}, {"FeO", 10.0}, {"MgO", 49.0}, {"NiO", 0.4}, {"Total", NaN}};
  spot.total = 99.4;
  const Composition c = spot_composition(spot);
  EXPECT_EQ(c[SIO2], 40.0);
  EXPECT_EQ(c[FEOT], 10.0);
  EXPECT_EQ(c[MGO], 49.0);
  EXPECT_EQ(c[OTHER], 0.4);
  EXPECT_EQ(composition_total(c), 40.0 + 10.0 + 49.0 + 0.4);
}

TEST(Folding, FolderGivesSpotCompositionWhateverTheListsBefore) {
  // Lists that repeat, change order, change only in letter case or blanks,
  // grow and shrink: the folder must not reuse a lookup that no longer fits.
  const std::vector<std::vector<OxidePair>> lists = {
      {{"SiO2", 40.0}, {"FeO", 10.0}, {"MgO", 49.0}},
      {{"SiO2", 41.0}, {"FeO", 9.0}, {"MgO", 48.0}},
      {{"SiO2", 41.0}, {"MgO", 9.0}, {"FeO", 48.0}},
      {{"SiO2", 41.0}, {"MgO", 9.0}, {"Fe2O3", 48.0}},
      {{"SiO2", 41.0}, {"MgO", 9.0}, {"Fe2O3 ", 48.0}},
      {{"SiO2", 41.0}, {"MgO", 9.0}, {"NiO", 48.0}},
      {{"SiO2", 41.0}, {"MgO", 9.0}, {"NiO", 48.0}, {"sio2", 1.0}},
      {{"SiO2", NaN}, {"MgO", 9.0}},
      {},
      {{"SiO2", 40.0}, {"FeO", 10.0}, {"MgO", 49.0}},
  };
  // One folder serves all the lists, because the reuse of its name lookup from one call to the
  // next is what is being tested.
  CompositionFolder fold;
  std::vector<bool> changed;
  for (const auto& list : lists) {
    Spot spot;
    spot.oxides = list;
    EXPECT_EQ(fold(spot), spot_composition(spot));
    // Has to be read right after each fold, since it describes the latest call.
    changed.push_back(fold.names_changed());
  }
  // Only the second list repeats the names of the one before, with new values, so it alone reports
  // no change. A trailing blank (fifth list) counts as a change although the folded result is the
  // same kind of iron, and so does going to and from an empty list.
  EXPECT_EQ(changed, (std::vector<bool>{true, false, true, true, true, true, true, true, true, true}));
}

TEST(Totals, DryAndWet) {
  Composition c{};
  // Component i holds i + 1, so the 14 components add up to 105. The dry total leaves out the last
  // two, 13 + 14 = 27, which gives 78.
  for (std::size_t i = 0; i < N_COMPONENTS; ++i) c[i] = static_cast<double>(i + 1);
  EXPECT_EQ(composition_total(c), 105.0);
  EXPECT_EQ(dry_total(c), 78.0);
}

TEST(DryBasis, RescalesDryComponentsAndDropsVolatiles) {
  Composition c{};
  c[SIO2] = 45.0;
  c[MGO] = 30.0;
  c[OTHER] = 15.0;
  c[H2O] = 8.0;
  c[CO2] = 2.0;
  // The dry total is 45 + 30 + 15 = 90, so SiO2 becomes 50 and the 10 of volatiles go to zero
  // instead of being shared out.
  const auto dry = dry_composition(c);
  ASSERT_TRUE(dry);
  EXPECT_EQ((*dry)[SIO2], 45.0 * 100.0 / 90.0);
  EXPECT_EQ((*dry)[MGO], 30.0 * 100.0 / 90.0);
  EXPECT_EQ((*dry)[OTHER], 15.0 * 100.0 / 90.0);
  EXPECT_EQ((*dry)[H2O], 0.0);
  EXPECT_EQ((*dry)[CO2], 0.0);
  EXPECT_NEAR(dry_total(*dry), 100.0, 1e-12);
}

// Zero, negative and NaN totals are all refused, since scaling to 100 would divide by them. NaN
// needs the test to be "greater than zero": a check for "zero or less" would let it through.
TEST(DryBasis, NoBasisWithoutPositiveDryTotal) {
  EXPECT_FALSE(dry_composition(only(H2O, 5.0)));
  EXPECT_FALSE(dry_composition(only(SIO2, -1.0)));
  Composition nan_total{};
  nan_total[SIO2] = NaN;
  EXPECT_FALSE(dry_composition(nan_total));
}

TEST(CompositionSd, SampleStandardDeviation) {
  // The sample formula divides by n - 1, so fewer than two compositions have no deviation. Two
  // equal ones do have one, and it is zero.
  EXPECT_FALSE(composition_sd({}));
  EXPECT_FALSE(composition_sd({only(SIO2, 50.0)}));

  const auto same = composition_sd({only(SIO2, 50.0), only(SIO2, 50.0)});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, Composition{});

  // 2, 4, 4, 4, 5, 5, 7, 9: mean 5, squares sum 32, variance 32/7.
  std::vector<Composition> comps;
  for (double v : {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0}) comps.push_back(only(MGO, v));
  const auto sd = composition_sd(comps);
  ASSERT_TRUE(sd);
  EXPECT_NEAR((*sd)[MGO], std::sqrt(32.0 / 7.0), 1e-14);
  EXPECT_EQ((*sd)[SIO2], 0.0);
}

TEST(MinorAnalytes, Recognition) {
  // An analyte is minor when its trimmed name is neither a component, in any letter case, nor an
  // iron name. The empty name therefore counts as minor.
  EXPECT_FALSE(is_minor_analyte("FeO*"));
  EXPECT_FALSE(is_minor_analyte("mgo"));
  EXPECT_FALSE(is_minor_analyte(" Other "));
  EXPECT_TRUE(is_minor_analyte("NiO"));
  EXPECT_TRUE(is_minor_analyte("FeOtot"));
  EXPECT_TRUE(is_minor_analyte(""));
}

TEST(MinorAnalytes, GroupedAcrossAnalysesByName) {
  const std::vector<std::vector<OxidePair>> analyses = {
      {{"SiO2", 40.0}, {"NiO", 0.2}, {"FeO", 9.0}, {"Cl", 0.05}},
      {{"MgO", 49.0}, {" nio ", 0.4}, {"ZnO", NaN}},
      {{"ZnO", 0.1}},
  };
  // Groups ignore letter case and surrounding blanks, keep the first spelling seen and stand in
  // the order of their first finite value. NiO joins 0.2 and 0.4: mean 0.3, deviation the square
  // root of 0.02, about 0.1414.
  const std::vector<MinorMean> minor = collect_minor_analytes(analyses);
  ASSERT_EQ(minor.size(), 3u);

  EXPECT_EQ(minor[0].name, "NiO");
  EXPECT_NEAR(minor[0].mean, 0.3, 1e-15);
  ASSERT_TRUE(minor[0].sd);
  EXPECT_NEAR(*minor[0].sd, 0.1414, 5e-5);
  EXPECT_EQ(minor[0].n, 2u);

  EXPECT_EQ(minor[1].name, "Cl");
  EXPECT_EQ(minor[1].mean, 0.05);
  EXPECT_FALSE(minor[1].sd);
  EXPECT_EQ(minor[1].n, 1u);

  // The NaN ZnO of the second analysis is skipped; the group opens at the third.
  EXPECT_EQ(minor[2].name, "ZnO");
  EXPECT_EQ(minor[2].n, 1u);
}

TEST(MinorAnalytes, AnalyteReportedTwiceInOneAnalysisCountsTwice) {
  // The count n is of values, not of analyses: 1 and 3 give mean 2 and deviation the square root
  // of (1 + 1) / 1.
  const auto minor = collect_minor_analytes({{{"NiO", 1.0}, {"NIO", 3.0}}});
  ASSERT_EQ(minor.size(), 1u);
  EXPECT_EQ(minor[0].name, "NiO");
  EXPECT_EQ(minor[0].n, 2u);
  EXPECT_EQ(minor[0].mean, 2.0);
  EXPECT_EQ(*minor[0].sd, std::sqrt(2.0));
}

}  // namespace
}  // namespace quarvel
