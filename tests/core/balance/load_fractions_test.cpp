/*
 * Checks that joint_load_fractions finds how much of each starting material went into a charge
 * when only the compositions are known. The Bilayer fixture works its second material out
 * backwards from a chosen answer, so the expected fractions are known in advance. The tests then
 * vary geometry, tolerance, basis, extra rows and broken input, and read the fractions, the ranges
 * and the exact messages. One test repeats the range search as a plain grid walk through
 * probe_load_fractions, and the last one checks mix_materials by itself.
 */
#include "core/balance/load_fractions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/balance/starting_bulk.h"
#include "core/balance/mass_balance_fixtures.h"

namespace quarvel {
namespace {

using testing_fixtures::comp_of;
using testing_fixtures::phase_row;
using ::testing::ElementsAre;

// Two starting materials loaded 30:70 that react to 60 % melt and 40 % cpx
// without losing iron; every composition adds up to 100.
struct Bilayer {
  Composition melt = comp_of({{SIO2, 50.0}, {AL2O3, 15.0}, {MGO, 10.0}, {CAO, 12.0}, {FEOT, 10.0}, {NA2O, 3.0}});
  Composition cpx = comp_of({{SIO2, 52.0}, {AL2O3, 4.0}, {MGO, 17.0}, {CAO, 22.0}, {FEOT, 5.0}});
  Composition a = comp_of({{SIO2, 45.0}, {AL2O3, 20.0}, {MGO, 5.0}, {CAO, 20.0}, {FEOT, 8.0}, {NA2O, 2.0}});
  Charge charge = default_charge();
  std::vector<Phase> phases = {phase_row("Melt", melt), phase_row("Clinopyroxene", cpx)};

  // Solves the mass balance for material B: 0.3 a + 0.7 b has to equal 0.6 melt + 0.4 cpx in every
  // component. For Al2O3 that gives (9.0 + 1.6 - 6.0) / 0.7 = 6.57. After a change to melt, cpx or
  // a, check that no component of b turns negative: Na2O is already down to (1.8 - 0.6) / 0.7 =
  // 1.71.
  Bilayer() {
    Composition b{};
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) b[c] = (0.6 * melt[c] + 0.4 * cpx[c] - 0.3 * a[c]) / 0.7;
    charge.geometry = Geometry::Bilayer;
    charge.loads_known = false;
    charge.materials[0].comp = a;
    charge.materials[1].comp = b;
  }
};

TEST(JointLoadFractions, RecoversTheLoadedProportions) {
  Bilayer setup;
  auto result = joint_load_fractions(setup.charge, setup.phases, default_spec(), 0.05);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->fractions.size(), 2u);
  EXPECT_NEAR(result->fractions[0], 0.3, 1e-9);
  EXPECT_NEAR(result->fractions[1], 0.7, 1e-9);
  EXPECT_TRUE(result->dry_basis);
  // The products fix the bulk at 30.0 + 20.8 = 50.8, which is also what a and b give when mixed
  // 30:70.
  EXPECT_NEAR(result->bulk[SIO2], 0.6 * 50.0 + 0.4 * 52.0, 1e-9);
  ASSERT_EQ(result->ranges.size(), 2u);
  // A range has to hold the solved fraction and yet stay narrower than 0.2, so a search that
  // accepted the whole grid would fail here.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_LE(result->ranges[i].first, result->fractions[i]);
    EXPECT_GE(result->ranges[i].second, result->fractions[i]);
    EXPECT_LT(result->ranges[i].second - result->ranges[i].first, 0.2);
  }
  EXPECT_THAT(result->notes,
              ElementsAre("Load fractions solved from chemistry on the dry basis (fit tolerance 0.05 wt.% RMSE). They "
                          "are mass fractions of the dry starting materials."));
}

TEST(JointLoadFractions, LooseToleranceLeavesFractionsPoorlyConstrained) {
  Bilayer setup;
  Spec wet = default_spec();
  wet.selected_dry = false;
  // A tolerance of 1000 wt.% accepts every split, since compositions that add up to 100 cannot
  // miss by that much. The range of A therefore runs from 0 to 1, which is what brings on the two
  // notes about poor constraint.
  auto result = joint_load_fractions(setup.charge, setup.phases, wet, 1000.0);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->dry_basis);
  EXPECT_EQ(result->ranges[0], std::make_pair(0.0, 1.0));
  EXPECT_THAT(result->notes,
              ElementsAre("Load fractions solved from chemistry on the wet basis (fit tolerance 1000 wt.% RMSE). They "
                          "are mass fractions of the wet starting materials.",
                          "Starting material A is poorly constrained by chemistry (0-100 %): weighed layer masses "
                          "would resolve it.",
                          "Starting material B is poorly constrained by chemistry (0-100 %): weighed layer masses "
                          "would resolve it."));
}

TEST(JointLoadFractions, SandwichGeometries) {
  Bilayer setup;
  setup.charge.geometry = Geometry::SandwichABA;
  auto aba = joint_load_fractions(setup.charge, setup.phases, default_spec(), 0.05);
  ASSERT_TRUE(aba.ok()) << aba.error();
  // Three layers but two unknowns: both outer layers are A and share one fraction.
  EXPECT_EQ(aba->fractions.size(), 2u);
  EXPECT_EQ(aba->notes.back(),
            "A | B | A: only the total mass of A enters the whole-charge balance. Chemistry cannot split it between the "
            "two outer layers.");

  // A third material that is pure melt: the three fractions still close to 1.
  setup.charge.geometry = Geometry::SandwichABC;
  setup.charge.materials[2].comp = setup.melt;
  auto abc = joint_load_fractions(setup.charge, setup.phases, default_spec(), 0.05);
  ASSERT_TRUE(abc.ok()) << abc.error();
  ASSERT_EQ(abc->fractions.size(), 3u);
  EXPECT_NEAR(abc->fractions[0] + abc->fractions[1] + abc->fractions[2], 1.0, 1e-12);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(abc->ranges[i].first));
    EXPECT_LE(abc->ranges[i].first, abc->fractions[i]);
    EXPECT_GE(abc->ranges[i].second, abc->fractions[i]);
  }

  // The ranges are those of a plain walk over all 5,151 grid points.
  std::vector<Composition> materials;
  for (const Material& material : setup.charge.materials) materials.push_back(*material_on_basis(material, true));
  // The limit is relative to the best fit: the RMSE at the solved fractions plus the same 0.05
  // that was passed to the solver.
  const double limit =
      probe_load_fractions(materials, abc->fractions, setup.phases, default_spec(), FitKind::Dry)->rmse + 0.05;
  // Both ends start outside 0 to 1 on the wrong side, so the first accepted point replaces them.
  std::vector<std::pair<double, double>> expected(3, {2.0, -1.0});
  int probes = 0;
  // k and l count hundredths of A and B, which gives 101 + 100 + ... + 1 = 5,151 points.
  for (int k = 0; k <= 100; ++k) {
    for (int l = 0; l <= 100 - k; ++l) {
      const double a = k / 100.0;
      // C takes the remainder. Rounding can push it just below zero, as in (1.0 - 0.9) - 0.1 =
      // -2.8e-17, and max turns that into 0. Keep the order of the subtractions, because the
      // ranges are compared exactly at the end.
      const std::vector<double> fractions = {a, l / 100.0, std::max((1.0 - a) - l / 100.0, 0.0)};
      ++probes;
      auto fit = probe_load_fractions(materials, fractions, setup.phases, default_spec(), FitKind::Dry);
      // The negated <= also rejects a misfit that is NaN, which a plain > would let through.
      if (!fit || !(fit->rmse <= limit)) continue;
      for (std::size_t i = 0; i < 3; ++i) {
        expected[i].first = std::min(expected[i].first, fractions[i]);
        expected[i].second = std::max(expected[i].second, fractions[i]);
      }
    }
  }
  EXPECT_EQ(probes, 5151);
  // The solved fractions need not lie on the grid, so each range is widened where needed to
  // include them.
  for (std::size_t i = 0; i < 3; ++i) {
    expected[i].first = std::min(expected[i].first, abc->fractions[i]);
    expected[i].second = std::max(expected[i].second, abc->fractions[i]);
  }
  EXPECT_EQ(abc->ranges, expected);
}

TEST(JointLoadFractions, MinorOxideRowsDoNotSteerTheFractions) {
  Bilayer setup;
  Spec with_row = default_spec();
  // The row asks for 5.0 in the bulk, while 60 % melt with 0.0 and 40 % cpx with 9.0 supply only
  // 3.6. A solver that counted it would be pulled off the major-oxide answer, hence the exact
  // comparisons below.
  with_row.extra.push_back(testing_fixtures::extra_row("NiO", true, 0.01, 5.0, {0.0, 9.0}));
  auto plain = joint_load_fractions(setup.charge, setup.phases, default_spec(), 0.05);
  auto with_extra = joint_load_fractions(setup.charge, setup.phases, with_row, 0.05);
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(with_extra.ok());
  EXPECT_EQ(plain->fractions, with_extra->fractions);
  EXPECT_EQ(plain->ranges, with_extra->ranges);
}

TEST(JointLoadFractions, Failures) {
  Bilayer setup;
  // Each bad input starts as a copy of the working setup and breaks one precondition, so a message
  // can be tied to its cause.
  Charge single = setup.charge;
  single.geometry = Geometry::Single;
  Charge empty_b = setup.charge;
  empty_b.materials[1].comp = Composition{};
  Charge too_few = setup.charge;
  too_few.geometry = Geometry::SandwichABC;
  too_few.materials.resize(2);
  std::vector<Phase> fifteen(15, phase_row("Melt", setup.melt));
  std::vector<Phase> inactive = setup.phases;
  for (Phase& phase : inactive) phase.active = false;

  struct Case {
    Charge charge;
    std::vector<Phase> phases;
    std::string message;
  };
  const std::vector<Case> cases = {
      {single, setup.phases, "A single starting material has no load fraction to solve"},
      {too_few, setup.phases,
       "Sandwich (A | B | C) uses 3 starting materials, but the project lists 2: add the missing starting material "
       "on the Charge page"},
      {empty_b, setup.phases, "Starting material B: enter the composition"},
      {setup.charge, inactive, "No active phase"},
      {setup.charge, fifteen, "Too many unknowns for the joint solve"},
  };
  for (const Case& c : cases) {
    auto result = joint_load_fractions(c.charge, c.phases, default_spec(), 0.05);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(JointLoadFractions, MixMaterials) {
  const std::vector<Composition> materials = {comp_of({{SIO2, 40.0}}), comp_of({{SIO2, 60.0}, {MGO, 10.0}})};
  // The weights 0.25 and 0.75 are exact in binary, so exact equality is fair: SiO2 is 10 + 45 =
  // 55. MgO is zero in the first material, which leaves 0.75 * 10 = 7.5.
  const Composition bulk = mix_materials(materials, {0.25, 0.75});
  EXPECT_EQ(bulk[SIO2], 0.25 * 40.0 + 0.75 * 60.0);
  EXPECT_EQ(bulk[MGO], 7.5);
}

}  // namespace
}  // namespace quarvel
