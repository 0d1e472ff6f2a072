/*
 * Checks restore_fe, which looks for the melt FeOT/MgO ratio z at which the iron of all phases
 * adds up to that of the bulk. A restored phase gets FeOT = k z MgO and a fixed one keeps its own,
 * so the balance reads G + H z = E: G is the iron in fixed phases, H the sum of yield x MgO x k,
 * and E the bulk FeOT. The tests hold the bisection result against the closed form (E - G) / H.
 * The first takes its fit from fit_balance; the others build one with record_of, so that yields
 * can be chosen to reach an edge.
 */
#include "core/balance/restoration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/balance/mass_balance_fixtures.h"

namespace quarvel {
namespace {

using testing_fixtures::comp_of;
using testing_fixtures::example_bulk;
using testing_fixtures::example_melt;
using testing_fixtures::example_olivine;
using testing_fixtures::phase_row;

// Shared by two cases: no melt chosen, and a chosen melt that the fit does not contain.
const char* const NO_MELT =
    "Restoration needs an active melt as the Fe/Mg reference. A melt-free run needs a separate reference pair or an "
    "independent allocation.";

// A fit record made by hand: phases at indices 0..n-1, bulk FeOT as the target.
FitRecord record_of(const std::vector<Phase>& phases, std::vector<double> yields, double bulk_feot) {
  FitRecord fit;
  for (std::size_t i = 0; i < phases.size(); ++i) {
    fit.phase_indices.push_back(i);
    fit.names.push_back(phases[i].name);
    fit.compositions.push_back(phases[i].comp);
  }
  fit.yields = std::move(yields);
  fit.target[FEOT] = bulk_feot;
  return fit;
}

std::vector<Phase> example_phases() {
  return {phase_row("Melt", example_melt()), phase_row("Olivine", example_olivine())};
}

TEST(RestoreFe, TwoPhaseExample) {
  const std::vector<Phase> phases = example_phases();
  auto fit = fit_balance(example_bulk(), phases, default_spec(), FitKind::Dry);
  ASSERT_TRUE(fit.ok());
  auto result = restore_fe(*fit, phases, 0);
  ASSERT_TRUE(result.ok()) << result.error();
  const Restoration& r = *result;
  EXPECT_EQ(r.title, "Conditional restoration");
  ASSERT_EQ(r.k.size(), 2u);
  EXPECT_EQ(r.k[0], 1.0);
  // k compares a phase with the melt: (20 / 40) / (10 / 30) = 1.5. The melt is its own reference,
  // hence exactly 1.
  EXPECT_DOUBLE_EQ(r.k[1], 1.5);
  // H = 0.6 * 30 + 0.36 * 40 * 1.5 = 39.6 takes up all 17.2 of the bulk iron.
  const double z = 17.2 / 39.6;
  EXPECT_NEAR(r.z_analytic, z, 1e-14);
  // Allows for bisection from [0, 1]: the midpoint after 60 halvings is at most 2^-61 from the
  // root, plus a little rounding.
  EXPECT_LE(std::fabs(r.z_bisection - r.z_analytic), std::ldexp(1.0, -61) + 1e-15);
  EXPECT_NEAR(r.restored_feot[0], 30.0 * z, 1e-12);
  EXPECT_NEAR(r.restored_feot[1], 1.5 * z * 40.0, 1e-12);
  EXPECT_NEAR(r.fe_addition[0], 30.0 * z - 10.0, 1e-12);
  // Added iron changes the mass of the phase. With z = 0.4343 the olivine goes from 20 to 26.06
  // FeOT, so 100 g become 106.06 g and the factor is 1.0606. The yield grows by it, to 0.3818, and
  // every other oxide is diluted by it, SiO2 from 40 to 37.71.
  const double factor = (1.5 * z * 40.0 - 20.0) / 100.0 + 1.0;
  EXPECT_NEAR(r.restored_yield[1], 0.36 * factor, 1e-12);
  EXPECT_NEAR(r.restored_mode[0] + r.restored_mode[1], 1.0, 1e-15);
  EXPECT_NEAR(r.restored_comp[1][SIO2], 40.0 / factor, 1e-12);
  EXPECT_NEAR(r.restored_comp[1][FEOT], 1.5 * z * 40.0 / factor, 1e-12);
  EXPECT_LT(std::fabs(r.fe_closure), 1e-12);
}

TEST(RestoreFe, FixedPhasesKeepTheirIron) {
  std::vector<Phase> phases = example_phases();
  phases[1].restore = false;
  phases.push_back(phase_row("Plagioclase", comp_of({{SIO2, 50.0}, {AL2O3, 30.0}, {CAO, 15.0}, {FEOT, 0.5}})));
  auto result = restore_fe(record_of(phases, {0.6, 0.3, 0.1}, 17.2), phases, 0);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_DOUBLE_EQ(result->k[1], 1.5);
  // No MgO and no target k: k is 0 and the phase is not restored, whatever its tick.
  EXPECT_EQ(result->k[2], 0.0);
  // Exact comparisons are meant here: a fixed phase must come through unchanged, not merely close
  // after scaling.
  EXPECT_EQ(result->restored_feot[1], 20.0);
  EXPECT_EQ(result->fe_addition[1], 0.0);
  EXPECT_EQ(result->restored_yield[1], 0.3);
  EXPECT_EQ(result->restored_comp[1], phases[1].comp);
  EXPECT_EQ(result->restored_feot[2], 0.5);
  // G = 0.3 * 20 + 0.1 * 0.5 = 6.05, H = 0.6 * 30 = 18.
  EXPECT_NEAR(result->z_analytic, (17.2 - 6.05) / 18.0, 1e-14);

  // A target k replaces the measured ratio; the melt's own target is ignored.
  phases[0].k_override = 3.0;
  phases[1].k_override = 0.25;
  auto overridden = restore_fe(record_of(phases, {0.6, 0.3, 0.1}, 17.2), phases, 0);
  ASSERT_TRUE(overridden.ok());
  EXPECT_EQ(overridden->k[0], 1.0);
  EXPECT_EQ(overridden->k[1], 0.25);
}

TEST(RestoreFe, BracketGrowsWhenTheBulkHoldsMuchIron) {
  const std::vector<Phase> phases = example_phases();
  auto result = restore_fe(record_of(phases, {0.1, 0.05}, 17.2), phases, 0);
  ASSERT_TRUE(result.ok());
  // H = 3 + 3 = 6: z = 2.8667, found inside [2, 4].
  EXPECT_NEAR(result->z_analytic, 17.2 / 6.0, 1e-14);
  // The root lies above 1, so the bracket has to grow first; the tolerance grows with it, by a
  // factor of four.
  EXPECT_LE(std::fabs(result->z_bisection - result->z_analytic), 4.0 * std::ldexp(1.0, -61) + 1e-15);
  EXPECT_EQ(result->title, "Conditional restoration");
}

TEST(RestoreFe, FixedPhasesHoldingAllTheIronRedistribute) {
  std::vector<Phase> phases = example_phases();
  phases[1].restore = false;
  // The olivine alone holds exactly the bulk iron (G = E).
  auto result = restore_fe(record_of(phases, {0.5, 0.5}, 10.0), phases, 0);
  ASSERT_TRUE(result.ok()) << result.error();
  // The fixed olivine holds 0.5 x 20 = 10, all of the bulk iron, so the exact root is z = 0.
  // Bisection returns the midpoint of its last interval, [0, 2^-60], and not zero itself.
  EXPECT_EQ(result->z_bisection, std::ldexp(1.0, -61));
  EXPECT_EQ(result->title, "Redistribution, not addition");
  // With z near 0 the melt loses practically all of its 10 FeOT and no phase gains any, which is
  // why the title changes.
  EXPECT_LT(result->fe_addition[0], -9.99);
}

TEST(RestoreFe, FailuresInTheirOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Phase> phases = example_phases();
  std::vector<Phase> with_relict = phases;
  with_relict.push_back(phase_row("Relict", example_olivine(), false));
  std::vector<Phase> melt_without_mg = phases;
  melt_without_mg[0].comp[MGO] = 0.0;
  std::vector<Phase> negative_k = phases;
  negative_k[1].k_override = -0.5;
  std::vector<Phase> nan_k = phases;
  // NaN has to be refused along with negative values, yet a plain k < 0 test is false for it.
  nan_k[1].k_override = nan;
  std::vector<Phase> fixed_olivine = phases;
  fixed_olivine[1].restore = false;
  std::vector<Phase> iron_rich = phases;
  // FeOT of 150 with a target k of 0 takes out more than the phase weighs: the factor is (0 - 150)
  // / 100 + 1 = -0.5. Unlike a k of 0 for want of MgO, a target of 0 does count as restoring.
  iron_rich[1].comp = comp_of({{FEOT, 150.0}, {MGO, 10.0}});
  iron_rich[1].k_override = 0.0;

  struct Case {
    FitRecord fit;
    std::vector<Phase> phases;
    std::optional<std::size_t> melt;
    std::string message;
  };
  // Each record is built from the altered phases it is run with, except the relict case, whose fit
  // must lack index 2. With a melt yield of 0 and a fixed olivine, H is 0 and there is nothing to
  // solve for; with an olivine yield of 1.0, G = 20 exceeds the bulk's 17.2.
  const std::vector<Case> cases = {
      {record_of(phases, {0.6, 0.36}, 17.2), phases, std::nullopt, NO_MELT},
      // The chosen melt is outside the balance, so not among the fit's phases.
      {record_of(phases, {0.6, 0.36}, 17.2), with_relict, 2, NO_MELT},
      {record_of(melt_without_mg, {0.6, 0.36}, 17.2), melt_without_mg, 0, "Melt FeOT and MgO must both be above zero"},
      {record_of(negative_k, {0.6, 0.36}, 17.2), negative_k, 0, "Olivine: k must not be negative"},
      {record_of(nan_k, {0.6, 0.36}, 17.2), nan_k, 0, "Olivine: k must not be negative"},
      {record_of(fixed_olivine, {0.0, 0.36}, 17.2), fixed_olivine, 0,
       "No restorable Fe: every selected phase has zero yield, Mg or k"},
      {record_of(fixed_olivine, {0.6, 1.0}, 17.2), fixed_olivine, 0,
       "Unbracketed root: the fixed phases alone hold more Fe than the bulk"},
      {record_of(iron_rich, {0.5, 0.1}, 10.0), iron_rich, 0, "Olivine: restoration removes the whole phase mass"},
  };
  for (const Case& c : cases) {
    auto result = restore_fe(c.fit, c.phases, c.melt);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
}

}  // namespace
}  // namespace quarvel
