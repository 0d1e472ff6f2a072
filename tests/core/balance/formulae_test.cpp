#include "core/balance/formulae.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvel {
namespace {

Composition comp(std::initializer_list<std::pair<std::size_t, double>> values) {
  Composition c{};
  for (const auto& [index, value] : values) c[index] = value;
  return c;
}

// Weight per cent of a mineral given as moles of each formula oxide, using the
// molecular weights of the formula table (so the hand calculation is exact).
Composition from_moles(std::initializer_list<std::pair<std::size_t, double>> moles) {
  Composition c{};
  double mass = 0.0;
  for (const auto& [index, n] : moles) mass += n * FORMULA_OXIDES[index].molecular_weight;
  for (const auto& [index, n] : moles) c[index] = 100.0 * n * FORMULA_OXIDES[index].molecular_weight / mass;
  return c;
}

TEST(Formulae, CationsOnFixedOxygens) {
  // Fo90 olivine: 3 cations on 4 oxygens, Fe and Mg in the ratio 1:9.
  const Composition fo90 = comp({{SIO2, 40.873}, {FEOT, 9.775}, {MGO, 49.352}});
  const auto f = cations_per_formula(fo90, 4.0);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->total, 3.0, 1e-4);
  EXPECT_NEAR(f->cations[0], 1.0, 1e-4);
  EXPECT_NEAR(f->cations[6] / (f->cations[6] + f->cations[4]), 0.9, 1e-4);

  // Na2O and Al2O3 carry two cations per oxide.
  const auto albite = cations_per_formula(from_moles({{NA2O, 0.5}, {AL2O3, 0.5}, {SIO2, 3}}), 8.0);
  ASSERT_TRUE(albite);
  EXPECT_NEAR(albite->cations[8], 1.0, 1e-12);
  EXPECT_NEAR(albite->cations[2], 1.0, 1e-12);
  EXPECT_NEAR(albite->total, 5.0, 1e-12);

  // Negative and NaN values count as nothing; Other, H2O and CO2 take no part.
  Composition odd = comp({{SIO2, 100.0}, {MGO, -5.0}, {OTHER, 50.0}, {H2O, 9.0}});
  odd[CAO] = std::numeric_limits<double>::quiet_NaN();
  const auto quartz_like = cations_per_formula(odd, 2.0);
  ASSERT_TRUE(quartz_like);
  EXPECT_DOUBLE_EQ(quartz_like->total, 1.0);

  EXPECT_FALSE(cations_per_formula(Composition{}, 4.0));
  EXPECT_FALSE(cations_per_formula(comp({{OTHER, 100.0}, {H2O, 3.0}}), 4.0));
}

TEST(Formulae, IdealFormulaTable) {
  EXPECT_EQ(ideal_formula("Garnet"), std::make_pair(12.0, 8.0));
  EXPECT_EQ(ideal_formula("Alkali feldspar"), std::make_pair(8.0, 5.0));
  EXPECT_EQ(ideal_formula("Clinopyroxene"), std::make_pair(6.0, 4.0));
  EXPECT_FALSE(ideal_formula("Magnetite series"));
  EXPECT_FALSE(ideal_formula("Amphibole"));
  EXPECT_FALSE(ideal_formula("olivine"));  // names are case-sensitive
}

// Hand-derived cases of the charge-balance method. With all iron counted as FeO
// the oxygens fall short of the ideal by half the Fe3+; normalising to X oxygens
// lifts the cation sum S above T, and Fe3+ = 2X(1 - T/S) on the T-cation basis.
TEST(Formulae, DroopFe3RatioWorkedCases) {
  struct Case {
    const char* what;
    const char* class_name;
    Composition c;
    double ratio;
  };
  const Case cases[] = {
      // Fe2+3 (Al Fe3+) Si3 O12: 11.5 O as FeO, S = 8 x 12/11.5, Fe3+ = 24 x 0.5/12 = 1 of 4 Fe.
      {"garnet, one Fe3+ of four Fe", "Garnet", from_moles({{FEOT, 4}, {AL2O3, 0.5}, {SIO2, 3}}), 0.25},
      // Andradite Ca3 Fe3+2 Si3 O12: 11 O as FeO, Fe3+ = 24 x 1/12 = 2 of 2 Fe.
      {"andradite", "Garnet", from_moles({{CAO, 3}, {FEOT, 2}, {SIO2, 3}}), 1.0},
      // (Na0.5 Ca0.5)(Fe2+0.5 Fe3+0.5) Si2 O6: 5.75 O as FeO, Fe3+ = 12 x 0.25/6 = 0.5 of 1 Fe.
      {"aegirine-hedenbergite", "Clinopyroxene", from_moles({{NA2O, 0.25}, {CAO, 0.5}, {FEOT, 1}, {SIO2, 2}}), 0.5},
      // Mg (Al Fe3+) O4: 3.5 O as FeO, Fe3+ = 8 x 0.5/4 = 1 of 1 Fe.
      {"spinel-magnesioferrite", "Mg-Al spinel", from_moles({{MGO, 1}, {AL2O3, 0.5}, {FEOT, 1}}), 1.0},
      // Fe3O4 analysed as FeOT alone: 2 of 3 Fe are Fe3+, whatever the amount.
      {"magnetite", "Magnetite series", comp({{FEOT, 93.09}}), 2.0 / 3.0},
      {"magnetite, other amount", "Magnetite series", comp({{FEOT, 12.5}}), 2.0 / 3.0},
      // Chromite Fe2+ Cr2 O4 holds no Fe3+.
      {"chromite", "Chromite/Cr-spinel", from_moles({{FEOT, 1}, {CR2O3, 1}}), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ratio = droop_fe3_ratio(c.class_name, c.c);
    ASSERT_TRUE(ratio);
    EXPECT_NEAR(*ratio, c.ratio, 1e-12);
  }
}

TEST(Formulae, DroopFe3RatioLimitsAndAbsence) {
  // Almandine Fe3 Al2 Si3 O12 sums to 8 cations: no Fe3+.
  const Composition almandine = from_moles({{FEOT, 3}, {AL2O3, 1}, {SIO2, 3}});
  EXPECT_NEAR(droop_fe3_ratio("Garnet", almandine).value(), 0.0, 1e-12);
  // A cation sum below 8 clamps to 0, never negative.
  const Composition silica_rich = from_moles({{FEOT, 2}, {AL2O3, 1}, {SIO2, 4}});
  EXPECT_EQ(droop_fe3_ratio("Garnet", silica_rich).value(), 0.0);
  // More Fe3+ than iron clamps to 1: spinel with a large cation excess and little Fe.
  const Composition excess = from_moles({{MGO, 4}, {FEOT, 0.1}});
  EXPECT_EQ(droop_fe3_ratio("Mg-Al spinel", excess).value(), 1.0);

  EXPECT_FALSE(droop_fe3_ratio("Olivine", comp({{SIO2, 40.0}, {FEOT, 10.0}, {MGO, 50.0}})));
  EXPECT_FALSE(droop_fe3_ratio("Garnet", from_moles({{MGO, 3}, {AL2O3, 1}, {SIO2, 3}})));  // no iron
  EXPECT_FALSE(droop_fe3_ratio("Garnet", Composition{}));
  EXPECT_FALSE(droop_fe3_ratio("garnet", almandine));
}

TEST(Formulae, SummaryLines) {
  struct Case {
    const char* class_name;
    Composition c;
    std::string summary;
  };
  const Case cases[] = {
      {"Olivine", comp({{SIO2, 40.873}, {FEOT, 9.775}, {MGO, 49.352}}),
       "Fo 90.0; cations 3.000 per 4 O (ideal 3); all Fe as Fe2+"},
      {"Magnetite series", comp({{FEOT, 93.09}}),
       "Mg# 0.0; Fe3+/total Fe 0.67 from stoichiometry (Droop 1987)"},
      {"Quartz", comp({{SIO2, 100.0}}), "Si 1.000 Al 0.000; cations 1.000 per 2 O (ideal 1); all Fe as Fe2+"},
      {"Plagioclase", from_moles({{CAO, 1}, {AL2O3, 1}, {SIO2, 2}}),
       "An 100.0 Ab 0.0 Or 0.0; cations 5.000 per 8 O (ideal 5); all Fe as Fe2+"},
      {"Garnet", from_moles({{FEOT, 4}, {AL2O3, 0.5}, {SIO2, 3}}),
       "Prp 0.0 Alm 100.0 Grs 0.0 Sps 0.0; cations 8.348 per 12 O (ideal 8); all Fe as Fe2+"
       "; Fe3+/total Fe 0.25 from stoichiometry (Droop 1987)"},
      {"Orthopyroxene", from_moles({{MGO, 1.5}, {FEOT, 0.5}, {SIO2, 2}}),
       "En 75.0 Fs 25.0 Wo 0.0; cations 4.000 per 6 O (ideal 4); all Fe as Fe2+; Fe3+/total Fe 0.00 "
       "from stoichiometry (Droop 1987)"},
      // No ideal formula: the Mg# form with the signed values.
      {"Amphibole", comp({{MGO, 40.304}, {FEOT, 71.844}}), "Mg# 50.0"},
      {"Amphibole", comp({{MGO, -40.304}, {FEOT, 2 * 71.844}}), "Mg# -100.0"},
      {"Amphibole", comp({{SIO2, 50.0}}), ""},
      // Ideal formula but no oxygen, and no ideal formula, no Mg or Fe.
      {"Olivine", Composition{}, ""},
      {"Garnet", Composition{}, ""},
      {"Magnetite series", Composition{}, ""},
      // Empty feldspar denominator.
      {"Alkali feldspar", comp({{SIO2, 100.0}}),
       "An 0.0 Ab 0.0 Or 0.0; cations 4.000 per 8 O (ideal 5); all Fe as Fe2+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    EXPECT_EQ(formula_summary(c.class_name, c.c), c.summary);
  }
}

}  // namespace
}  // namespace quarvel
