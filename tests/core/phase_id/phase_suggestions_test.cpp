/*
 * Checks how an analysis in wt.% is matched against reference minerals to give ranked phase
 * suggestions. Small libraries built by the helpers isolate one rule at a time: oxides are
 * compared with their bands, the closest mineral stands for its class, a formula misfit and an
 * unusual total worsen the score, the three best classes stay, and a silicate glass candidate may
 * join them in first or second place. Tests that pass no library run on the built-in reference, so
 * their expected values depend on its data as well as on the scoring.
 */
#include "core/phase_id/phase_suggestions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/phase_id/phase_classes.h"

namespace quarvel {
namespace {

using Band = std::pair<std::string, orvane::Stats>;

// Builds one reference mineral. The three numbers of a band are p10, p50 and p90 in wt.%, and n is
// the number of analyses quoted in the evidence. The name decides which class the mineral stands
// for, or that it takes no part.
orvane::Entry mineral(std::string name, std::uint64_t n, std::initializer_list<Band> bands) {
  orvane::Entry e;
  e.name = std::move(name);
  e.n = n;
  for (const auto& [oxide, stats] : bands) e.oxides.emplace(oxide, stats);
  return e;
}

// Components that are not listed stay 0 rather than unknown, and a band for such an oxide is still
// compared with that 0. If an index is listed twice, the last value stays.
Composition composition(std::initializer_list<std::pair<std::size_t, double>> values) {
  Composition c{};
  for (const auto& [i, v] : values) c[i] = v;
  return c;
}

// Fo90 olivine: exactly 3 cations per 4 O, total 100.
const Composition FO90 = composition({{SIO2, 40.873}, {FEOT, 9.775}, {MGO, 49.352}});

// The same bands under a chosen name, so that two entries can differ in name or n alone.
orvane::Entry olivine_bands(std::string name = "OLIVINE", std::uint64_t n = 100) {
  return mineral(std::move(name), n,
                 {{"SiO2", {39, 40, 41}}, {"FeOT", {8, 10, 12}}, {"MgO", {47, 49, 51}}});
}

TEST(SuggestPhases, ScoresAMineralAgainstItsBandsAndFormula) {
  const ReferenceLibrary lib{{olivine_bands()}};
  const auto s = suggest_phases(lib, FO90);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].class_name, "Olivine");
  EXPECT_EQ(s[0].mineral, "OLIVINE");
  EXPECT_EQ(s[0].n, 100u);
  ASSERT_TRUE(s[0].formula_misfit);
  EXPECT_NEAR(*s[0].formula_misfit, 0.0, 1e-4);
  // z: SiO2 0.873 / 1.1 (the floor 0.02 * 40 + 0.3 beats the half-width 1),
  // FeOT -0.225 / 2, MgO 0.352 / 2.
  const double z1 = 0.873 / 1.1, z2 = -0.225 / 2, z3 = 0.352 / 2;
  // The distance is the root mean square of the departures z over the compared oxides, here about
  // 0.474. Each z is the value minus p50, divided by the larger of the half-width and the floor:
  // for FeOT the floor 0.02 * 10 + 0.3 = 0.5 is below the half-width 2, so the half-width counts.
  EXPECT_NEAR(s[0].distance, std::sqrt((z1 * z1 + z2 * z2 + z3 * z3) / 3), 1e-9);
  EXPECT_TRUE(s[0].total_plausible);
  EXPECT_EQ(s[0].evidence,
            "3 of 3 oxides inside the p10-p90 band of 100 Orvane ID OLIVINE analyses; "
            "largest departure SiO2 (+0.8 half-widths)");
}

TEST(SuggestPhases, OxideWithoutBandCountsOnlyAboveHalfAPercent) {
  const ReferenceLibrary lib{{olivine_bands()}};
  Composition c = FO90;
  // Exactly 0.5 is still ignored, so the count stays at 3 oxides. Above that, an oxide without a
  // band joins the comparison as a departure from 0 and counts as outside.
  c[K2O] = 0.5;
  EXPECT_EQ(suggest_phases(lib, c)[0].evidence.substr(0, 6), "3 of 3");
  c[K2O] = 0.6;  // z = 2 * 0.6
  const auto s = suggest_phases(lib, c);
  EXPECT_EQ(s[0].evidence,
            "3 of 4 oxides inside the p10-p90 band of 100 Orvane ID OLIVINE analyses; "
            "largest departure K2O (+1.2 half-widths)");
}

TEST(SuggestPhases, ZeroWidthBandUsesTheFloorAndZeroDeparturesNameNoOxide) {
  const ReferenceLibrary lib{{mineral("QUARTZ", 7, {{"SiO2", {100, 100, 100}}, {"TiO2", {0, 0, 0}}})}};
  // Scale of TiO2 is the floor 0.3: 0.3 wt.% above a p50 of 0 is z = +1.
  auto s = suggest_phases(lib, composition({{SIO2, 100.0}, {TIO2, 0.3}}));
  ASSERT_GE(s.size(), 1u);
  EXPECT_NE(s[0].evidence.find("largest departure TiO2 (+1.0 half-widths)"), std::string::npos)
      << s[0].evidence;
  // Being inside is judged by the band itself, not by the floor: TiO2 0.3 lies outside 0-0
  // although it departs by just one scale unit. SiO2 100 equals both ends of its band and is
  // inside.
  EXPECT_EQ(s[0].evidence.substr(0, 6), "1 of 2");
  s = suggest_phases(lib, composition({{SIO2, 100.0}}));
  // TiO2 is absent but has a band, so its 0 is compared and both oxides are inside. No departure
  // is larger than 0, so the oxide name stays empty and the expected text has two spaces in a row.
  EXPECT_EQ(s[0].evidence,
            "2 of 2 oxides inside the p10-p90 band of 7 Orvane ID QUARTZ analyses; "
            "largest departure  (+0.0 half-widths)");
  EXPECT_EQ(s[0].distance, 0.0);
}

TEST(SuggestPhases, MineralsWithNoClassOrNothingComparedTakeNoPart) {
  const ReferenceLibrary lib{{olivine_bands("PYROXENE"), olivine_bands("olivine"),
                              mineral("CALCITE", 5, {{"CaO", {50, 55, 56}}})}};
  // CALCITE is compared on SiO2, FeOT and MgO (no bands, above 0.5) and CaO;
  // so far off that glass goes first.
  const auto s = suggest_phases(lib, FO90);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].class_name, GLASS_CLASS);
  EXPECT_EQ(s[1].mineral, "CALCITE");
  // The all-zero analysis has no silica, so no glass candidate joins and CALCITE stands alone.
  EXPECT_EQ(suggest_phases(lib, Composition{}).size(), 1u);  // the CaO band compares a zero
  // TiO2 0.4 has no band and is not above 0.5, so nothing is compared and RUTILE drops out instead
  // of scoring a perfect 0.
  const ReferenceLibrary traces{{mineral("RUTILE", 5, {})}};
  EXPECT_TRUE(suggest_phases(traces, composition({{TIO2, 0.4}})).empty());
}

TEST(SuggestPhases, KeepsTheClosestMineralOfEachClassEarlierOnATie) {
  // Both names map to the class Olivine and have the same bands, so they tie and the entry that
  // comes first in the library stays.
  const ReferenceLibrary tie{{olivine_bands("FORSTERITE"), olivine_bands("OLIVINE")}};
  auto s = suggest_phases(tie, FO90);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].mineral, "FORSTERITE");

  auto closer = olivine_bands("OLIVINE", 5);
  // Moving p50 onto the analysed SiO2 brings that departure to 0, so the later entry wins. Its n
  // of 5 against 100 shows that the number of analyses does not weigh in the choice.
  closer.oxides["SiO2"] = {40, 40.873, 42};
  const ReferenceLibrary better{{olivine_bands("FORSTERITE"), closer}};
  s = suggest_phases(better, FO90);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].mineral, "OLIVINE");
  EXPECT_EQ(s[0].n, 5u);
}

TEST(SuggestPhases, TotalOutsideTheUsualRangeCostsTenAndIsSaid) {
  const ReferenceLibrary lib{{olivine_bands()}};
  const auto with_total = [](double total) {
    Composition c = FO90;
    // The oxides of FO90 add up to 100, so this sets the total without touching an oxide that has
    // a band. For totals below 100 the component is negative, for example -4 for 96.
    c[OTHER] = total - 100.0;  // totals count every component
    return c;
  };
  // An unusual total scores 10 and sends glass first: the olivine is last.
  EXPECT_TRUE(suggest_phases(lib, with_total(96.0)).back().total_plausible);
  EXPECT_TRUE(suggest_phases(lib, with_total(104.0)).back().total_plausible);
  const auto plausible = suggest_phases(lib, with_total(96.0)).back();
  // Both ends, 96 and 104, are still usual; 95.9 is the first tenth outside. The clause is
  // appended to evidence that is otherwise unchanged.
  const auto low = suggest_phases(lib, with_total(95.9)).back();
  EXPECT_EQ(low.class_name, "Olivine");
  EXPECT_FALSE(low.total_plausible);
  EXPECT_EQ(low.evidence, plausible.evidence +
                              "; but the total 95.9 wt.% is outside the 96-104 usual for this "
                              "mineral");
  Composition nan_total = FO90;
  // A NaN component makes the total NaN, which counts as plausible here. This differs from
  // total_rule, where a NaN total is out of range for Olivine.
  nan_total[H2O] = std::nan("");
  EXPECT_TRUE(suggest_phases(lib, nan_total).back().total_plausible);
}

TEST(SuggestPhases, UsualTotalsDependOnTheClass) {
  // Equal bands give both minerals the same distance, so the order rests on the total: 99 is usual
  // for White mica but far above the 44-62 of Calcite, which takes the penalty and falls behind.
  const ReferenceLibrary lib{{mineral("CALCITE", 9, {{"CaO", {54, 55, 56}}}),
                              mineral("MUSCOVITE", 9, {{"CaO", {54, 55, 56}}})}};
  const auto s = suggest_phases(lib, composition({{CAO, 55.0}, {CO2, 44.0}}));  // total 99
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].class_name, "White mica");
  EXPECT_TRUE(s[0].total_plausible);
  EXPECT_EQ(s[1].class_name, "Calcite");
  EXPECT_NE(s[1].evidence.find("outside the 44-62 usual"), std::string::npos) << s[1].evidence;
}

// Returns the first candidate of the class, or null if there is none. The pointer refers into the
// vector, so callers must keep the suggestions in a variable for as long as they use it.
const PhaseSuggestion* candidate_of(const std::vector<PhaseSuggestion>& s, std::string_view cls) {
  for (const auto& c : s)
    if (c.class_name == cls) return &c;
  return nullptr;
}

// The total clause at the end of a sentence, or the empty text.
std::string total_clause(const std::string& evidence) {
  const auto at = evidence.find("; but the total");
  return at == std::string::npos ? std::string() : evidence.substr(at);
}

// The classes whose total is judged after the Fe3+ recast; the tests below check each of them.
bool is_spinel_class(std::string_view cls) {
  return cls == "Mg-Al spinel" || cls == "Magnetite series" || cls == "Chromite/Cr-spinel";
}

// Magnetite analysed with all iron as FeO totals 93.09: judged by that raw total
// it scored as a poor analysis and a mica came first.
TEST(SuggestPhases, SpinelTotalIsJudgedWithItsFe3RecastAsFe2O3) {
  // FeOT 93.09 is 0.09 / 3 = 0.03 half-widths from the middle of the MAGNETITE and CLINOPYROXENE
  // bands and 5.09 / 3 = 1.7 from that of MICA. The recast raises the magnetite total to 93.09 x
  // 1.07423 = 100.0, while the pyroxene keeps 93.09, takes the penalty of 10 and falls behind the
  // mica.
  const ReferenceLibrary lib{{mineral("MICA", 5, {{"FeOT", {85, 88, 91}}}),
                              mineral("MAGNETITE", 7, {{"FeOT", {90, 93, 96}}}),
                              mineral("CLINOPYROXENE", 9, {{"FeOT", {90, 93, 96}}})}};
  const auto s = suggest_phases(lib, composition({{FEOT, 93.09}}));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].class_name, "Magnetite series");
  EXPECT_TRUE(s[0].total_plausible);
  EXPECT_EQ(s[0].evidence,
            "1 of 1 oxides inside the p10-p90 band of 7 Orvane ID MAGNETITE analyses; "
            "largest departure FeOT (+0.0 half-widths)");
  EXPECT_EQ(s[1].class_name, "Biotite group");
  // A pyroxene also holds Fe3+, but its total is judged as analysed.
  EXPECT_EQ(s[2].class_name, "Clinopyroxene");
  EXPECT_FALSE(s[2].total_plausible);
  EXPECT_EQ(total_clause(s[2].evidence),
            "; but the total 93.1 wt.% is outside the 96-104 usual for this mineral");
}

TEST(SuggestPhases, SpinelTotalClauseNamesTheRecastTotal) {
  // The FeOT band is wide so that all iron-only cases stay inside it and differ in their totals.
  // SPINEL serves the case without iron.
  const ReferenceLibrary lib{{mineral("MAGNETITE", 7, {{"FeOT", {80, 90, 100}}}),
                              mineral("SPINEL", 3, {{"MgO", {20, 28, 30}}, {"Al2O3", {60, 70, 75}}})}};
  // Pure FeO as magnetite: Fe3+/Fe 2/3, so the recast total is FeOT x 1.07423.
  const struct {
    const char* cls;
    Composition c;
    const char* clause;
  } cases[] = {
      {"Magnetite series", composition({{FEOT, 85.0}}),
       "; but the total 91.3 wt.% (with Fe3+ from stoichiometry) is outside the 96-104 usual for "
       "this mineral"},
      {"Magnetite series", composition({{FEOT, 89.3}}),
       "; but the total 95.9 wt.% (with Fe3+ from stoichiometry) is outside the 96-104 usual for "
       "this mineral"},
      {"Magnetite series", composition({{FEOT, 89.4}}), ""},  // 96.04
      {"Magnetite series", composition({{FEOT, 96.8}}), ""},  // 103.99
      {"Magnetite series", composition({{FEOT, 96.9}}),
       "; but the total 104.1 wt.% (with Fe3+ from stoichiometry) is outside the 96-104 usual for "
       "this mineral"},
      // No iron, so nothing to recast: the total as analysed decides.
      {"Mg-Al spinel", composition({{MGO, 26.8}, {AL2O3, 68.2}}),
       "; but the total 95.0 wt.% (with Fe3+ from stoichiometry) is outside the 96-104 usual for "
       "this mineral"},
  };
  for (const auto& k : cases) {
    const auto s = suggest_phases(lib, k.c);
    const PhaseSuggestion* found = candidate_of(s, k.cls);
    ASSERT_TRUE(found) << k.cls << " " << k.c[FEOT];
    // The clause and the flag must agree: a total named as unusual goes with total_plausible
    // false, and an empty clause with true.
    EXPECT_EQ(total_clause(found->evidence), k.clause) << found->evidence;
    EXPECT_EQ(found->total_plausible, std::string(k.clause).empty()) << found->evidence;
  }
}

TEST(SuggestPhases, BuiltInReferenceTakesSpinelsWithLowRawTotalsForSpinels) {
  // The raw totals are 93.09, 95.0 and 95.0, all below 96, so these spinels pass as plausible only
  // through the recast. A null first accepts any of the spinel classes in first place.
  const struct {
    const char* name;
    Composition c;
    const char* first;  // the class expected first
  } cases[] = {
      // The reference's magnetite bands are all titanomagnetite (TiO2 8-11 wt.%), so
      // Ti-free magnetite lies closer to the broad Fe-chromite bands; both are spinels.
      {"magnetite", composition({{FEOT, 93.09}}), nullptr},
      {"titanomagnetite", composition({{FEOT, 84.0}, {TIO2, 8.0}, {AL2O3, 1.5}, {MGO, 1.5}}),
       "Magnetite series"},
      {"Cr-spinel",
       composition({{FEOT, 33.0}, {CR2O3, 38.0}, {AL2O3, 15.0}, {MGO, 8.5}, {TIO2, 0.5}}),
       "Chromite/Cr-spinel"},
  };
  for (const auto& k : cases) {
    const auto s = suggest_phases(k.c);
    ASSERT_FALSE(s.empty()) << k.name;
    EXPECT_TRUE(is_spinel_class(s[0].class_name)) << k.name << ": " << s[0].class_name;
    if (k.first) {
      EXPECT_EQ(s[0].class_name, k.first) << k.name;
    }
    int spinels = 0;
    for (const auto& c : s) {
      if (!is_spinel_class(c.class_name)) continue;
      ++spinels;
      EXPECT_TRUE(c.total_plausible) << k.name << ": " << c.evidence;
      EXPECT_EQ(c.evidence.find("total"), std::string::npos) << k.name << ": " << c.evidence;
    }
    // Without this count the checks in the loop above could pass by finding no spinel at all.
    EXPECT_GE(spinels, 2) << k.name;
  }
  const auto magnetite = suggest_phases(composition({{FEOT, 93.09}}));
  // The first place may go to another spinel class for this analysis, so the magnetite class is
  // looked up wherever it stands.
  const PhaseSuggestion* series = candidate_of(magnetite, "Magnetite series");
  ASSERT_TRUE(series);
  EXPECT_TRUE(series->total_plausible);
}

// Classes other than the spinels are judged as before.
TEST(SuggestPhases, BuiltInReferenceKeepsOlivineAndPlagioclaseAsTheyWere) {
  struct Expected {
    const char* cls;
    double distance;
    bool plausible;
    const char* evidence;
  };
  // The expected lists also fix the number and order of candidates, and no glass candidate appears
  // in them. The olivine analysis adds up to 100.01, so it is just above the 91-100 of Biotite
  // group although the message rounds it to 100.0. Ten oxides are compared for Plagioclase
  // although seven are given, because bands of absent oxides are compared with 0.
  const struct {
    Composition c;
    std::vector<Expected> expected;
  } cases[] = {
      {composition({{SIO2, 39.5}, {FEOT, 15.5}, {MGO, 44.5}, {CAO, 0.2}, {MNO, 0.2}, {CR2O3, 0.05},
                    {TIO2, 0.02}, {AL2O3, 0.04}}),
       {{"Olivine", 0.1686088571997959, true,
         "7 of 8 oxides inside the p10-p90 band of 21508 Orvane ID OLIVINE analyses; largest "
         "departure CaO (-0.3 half-widths)"},
        {"Amphibole", 2.379516787094484, true,
         "4 of 10 oxides inside the p10-p90 band of 19 Orvane ID CUMMINGTONITE analyses; largest "
         "departure SiO2 (-5.3 half-widths)"},
        {"Biotite group", 3.4426570417647051, false,
         "3 of 9 oxides inside the p10-p90 band of 4098 Orvane ID MICA analyses; largest departure "
         "K2O (-9.2 half-widths); but the total 100.0 wt.% is outside the 91-100 usual for this "
         "mineral"}}},
      {composition({{SIO2, 52.5}, {AL2O3, 29.8}, {FEOT, 0.6}, {CAO, 12.6}, {NA2O, 4.2}, {K2O, 0.15},
                    {MGO, 0.1}}),
       {{"Plagioclase", 0.25205319993337777, true,
         "10 of 10 oxides inside the p10-p90 band of 1565 Orvane ID LABRADORITE analyses; largest "
         "departure CaO (-0.4 half-widths)"},
        {"Amphibole", 2.2139862106058223, true,
         "2 of 10 oxides inside the p10-p90 band of 11436 Orvane ID AMPHIBOLE analyses; largest "
         "departure Al2O3 (+4.5 half-widths)"},
        {"Alkali feldspar", 5.3723134905808783, true,
         "2 of 9 oxides inside the p10-p90 band of 46 Orvane ID ANORTHOCLASE analyses; largest "
         "departure CaO (+10.2 half-widths)"}}},
  };
  for (const auto& k : cases) {
    // A tolerance of 1e-12 leaves room for rounding and no more: a change to the built-in bands or
    // to the scoring of these minerals shows up here and needs new expected values.
    const auto s = suggest_phases(k.c);
    ASSERT_EQ(s.size(), k.expected.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].class_name, k.expected[i].cls);
      EXPECT_NEAR(s[i].distance, k.expected[i].distance, 1e-12) << s[i].class_name;
      EXPECT_EQ(s[i].total_plausible, k.expected[i].plausible) << s[i].class_name;
      EXPECT_EQ(s[i].evidence, k.expected[i].evidence);
    }
  }
}

TEST(SuggestPhases, RanksByScoreAndKeepsTheThreeBest) {
  // Same bands for every mineral; classes differ in formula and usual total.
  const std::initializer_list<Band> bands = {
      {"SiO2", {39, 40.873, 41}}, {"FeOT", {8, 9.775, 12}}, {"MgO", {47, 49.352, 51}}};
  // The bands are centred on FO90, so all four minerals have distance 0 and the order comes from
  // the formula and the total alone.
  const ReferenceLibrary lib{{mineral("CALCITE", 1, bands),  // total 100 unusual: +10
                              mineral("GARNET", 1, bands),   // formula far off 8 per 12 O
                              mineral("AMPHIBOLE", 1, bands),  // no formula, distance 0
                              mineral("OLIVINE", 1, bands)}};  // formula fits, distance 0
  const auto s = suggest_phases(lib, FO90);
  // The glass candidate does not use up one of the three places, so a result can hold four
  // entries.
  ASSERT_EQ(s.size(), 4u);  // three and the glass candidate
  EXPECT_EQ(s[0].class_name, "Amphibole");  // score 0 before Olivine's tiny misfit
  EXPECT_EQ(s[1].class_name, GLASS_CLASS);
  EXPECT_EQ(s[2].class_name, "Olivine");
  EXPECT_EQ(s[3].class_name, "Calcite");  // Garnet, worst, is cut
}

TEST(SuggestPhases, GlassSecondWhenTheBestClassHasNoFormula) {
  const ReferenceLibrary lib{{mineral("AMPHIBOLE", 11, {{"SiO2", {40, 45, 50}}, {"MgO", {10, 15, 20}}})}};
  // The distance is about 74 / sqrt(3) = 43, since SiO2 and MgO sit exactly on their p50.
  auto s = suggest_phases(lib, composition({{SIO2, 45.0}, {MGO, 15.0}, {AL2O3, 37.0}}));
  // Al2O3 has no band: z = 74, distance far above 2.5, so glass goes first.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].class_name, GLASS_CLASS);

  // The same 37 wt.% as H2O leaves the amphibole in first place: H2O adds to the total but is not
  // scored as an oxide without a band. Glass then comes second because Amphibole has no formula
  // that could rule it out.
  s = suggest_phases(lib, composition({{SIO2, 45.0}, {MGO, 15.0}, {H2O, 37.0}}));  // total 97
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].class_name, "Amphibole");
  const PhaseSuggestion& glass = s[1];
  EXPECT_EQ(glass.class_name, "Silicate glass/melt");
  EXPECT_EQ(glass.mineral, "");
  EXPECT_EQ(glass.n, 0u);
  EXPECT_FALSE(glass.formula_misfit);
  // Glass has no bands to be measured against, so its distance is NaN; code that sorts or compares
  // distances has to allow for that, as NaN equals nothing, not even itself.
  EXPECT_TRUE(std::isnan(glass.distance));
  EXPECT_TRUE(glass.total_plausible);
  EXPECT_EQ(glass.evidence,
            "Amphibole has no fixed formula to test, so chemistry alone cannot separate it from "
            "glass: check the texture");

  // The remark on volatiles starts below 97, so 96.9 has it and the 97 above does not.
  s = suggest_phases(lib, composition({{SIO2, 45.0}, {MGO, 15.0}, {H2O, 36.9}}));  // total 96.9
  EXPECT_EQ(s[1].evidence,
            "Amphibole has no fixed formula to test, so chemistry alone cannot separate it from "
            "glass: check the texture; the total is 96.9 wt.%, which may reflect volatiles, but a "
            "low total alone does not establish that");

  const ReferenceLibrary silica30{{mineral("AMPHIBOLE", 11, {{"SiO2", {25, 30, 35}}})}};
  // The amphibole fits and has no formula, which would bring in glass as second, but 30 wt.% SiO2
  // is too little silica for a glass candidate.
  s = suggest_phases(silica30, composition({{SIO2, 30.0}, {H2O, 70.0}}));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].class_name, "Amphibole");
}

TEST(SuggestPhases, GlassFirstWhenNothingFits) {
  // Four far-off classes: glass first, then the three best.
  const std::initializer_list<Band> far = {{"SiO2", {0, 1, 2}}};
  // SiO2 50 is 49 half-widths from the p50 of 1, so all four classes are far off; one of them is
  // cut and glass takes the lead.
  const ReferenceLibrary lib{{mineral("OLIVINE", 1, far), mineral("QUARTZ", 1, far),
                              mineral("APATITE", 1, far), mineral("RUTILE", 1, far)}};
  const Composition glass_like = composition({{SIO2, 50.0}, {AL2O3, 15.0}, {CAO, 10.0},
                                              {MGO, 8.0}, {FEOT, 10.0}, {NA2O, 3.0}, {H2O, 4.0}});
  auto s = suggest_phases(lib, glass_like);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].class_name, GLASS_CLASS);
  EXPECT_EQ(s[0].evidence, "No mineral in the Orvane ID reference fits both the chemistry and its formula");
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(s[i].class_name == GLASS_CLASS, false);

  Composition low_silica = glass_like;
  // Too little silica removes the glass candidate even though no mineral fits, and the three best
  // classes remain.
  low_silica[SIO2] = 30.0;
  s = suggest_phases(lib, low_silica);
  ASSERT_EQ(s.size(), 3u);
  for (const auto& c : s) EXPECT_NE(c.class_name, GLASS_CLASS);

  Composition volatile_rich = glass_like;
  // The other oxides add up to 96, so H2O 0.9 and 1.0 put the total on either side of the limit of
  // 97.
  volatile_rich[H2O] = 0.9;  // total 96.9
  EXPECT_EQ(suggest_phases(lib, volatile_rich)[0].evidence,
            "No mineral in the Orvane ID reference fits both the chemistry and its formula; the "
            "total is 96.9 wt.%, which may reflect volatiles, but a low total alone does not "
            "establish that");
  volatile_rich[H2O] = 1.0;  // total 97: no remark
  EXPECT_EQ(suggest_phases(lib, volatile_rich)[0].evidence,
            "No mineral in the Orvane ID reference fits both the chemistry and its formula");
}

TEST(SuggestPhases, EmptyReferenceSuggestsGlassOnlyForSilicaRichAnalyses) {
  const ReferenceLibrary none{};
  // With no minerals to rank, the result is empty or the glass candidate alone, depending on
  // silica.
  EXPECT_TRUE(suggest_phases(none, composition({{SIO2, 30.0}})).empty());
  const auto s = suggest_phases(none, composition({{SIO2, 75.0}, {AL2O3, 25.0}}));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].class_name, GLASS_CLASS);
}

TEST(SuggestPhases, EveryReferenceClassIsAPhaseClass) {
  for (const char* name : {"OLIVINE", "SPINEL", "PIGEONITE", "ULVOSPINEL", "MICA", "SERICITE",
                           "TITAN-AUGITE", "FE-CHROMITE", "DOLOMITE", "ANKERITE"}) {
    // The class name must match a row of the phase class table exactly, since find_phase_class
    // accepts no other spelling. The ASSERT ends the test on a missing class, so the dereferences
    // after the loop are reached only when those names have one.
    const auto cls = reference_class(name);
    ASSERT_TRUE(cls) << name;
    EXPECT_TRUE(find_phase_class(*cls)) << *cls;
  }
  EXPECT_EQ(*reference_class("PIGEONITE"), "Clinopyroxene");
  EXPECT_EQ(*reference_class("SPINEL"), "Mg-Al spinel");
  EXPECT_EQ(*reference_class("ULVOSPINEL"), "Magnetite series");
  EXPECT_EQ(*reference_class("MICA"), "Biotite group");
  // These names yield no class, so their reference entries take no part in the ranking. The lookup
  // is case-sensitive: OLIVINE has a class, Olivine has none.
  for (const char* skipped : {"PYROXENE", "FELDSPAR", "TITANITE", "PEROVSKITE", "LEUCITE",
                              "CARBONATE", "ANALCIME", "MONTICELLITE", "KALSILITE", "MAGNESITE",
                              "FELDSPATHOID", "STRONTIANITE", "NORSETHITE", "Olivine", ""})
    EXPECT_FALSE(reference_class(skipped)) << skipped;
}

// An orthopyroxene with 1-3 wt.% CaO used to fall into the cummingtonite bands of the
// built-in reference (whose CaO reached 4.2 wt.% through Ca-rich amphiboles) and was named
// Amphibole; with the cummingtonite entry limited to true Mg-Fe amphiboles it is a
// low-Ca pyroxene again (pigeonite, a clinopyroxene, once CaO reaches 2 wt.%).
TEST(SuggestPhases, BuiltInReferenceNamesALowCaPyroxeneAPyroxene) {
  // MgO gives up half of what CaO gains, so the totals run from 99.5 to 100.0 and stay within
  // 96-104. CaO 2.0 itself already counts as Clinopyroxene.
  for (const double cao : {1.5, 2.0, 2.5}) {
    const auto s = suggest_phases(composition({{SIO2, 54.6},
                                               {AL2O3, 2.4},
                                               {FEOT, 12.5},
                                               {MNO, 0.25},
                                               {MGO, 29.0 - cao / 2},
                                               {CAO, cao}}));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].class_name, cao < 2.0 ? "Orthopyroxene" : "Clinopyroxene")
        << "CaO " << cao << ": " << s[0].mineral;
  }
}

}  // namespace
}  // namespace quarvel
