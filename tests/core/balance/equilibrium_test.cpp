/*
 * Checks the equilibrium tests applied to a finished balance: iron-magnesium K_D verdicts for
 * mineral classes, plagioclase-melt Ca-Na lines, and the volatile content the melt would have if
 * it held all the bulk's H2O and CO2. The first needs only a class name and a value, the second a
 * project with a chosen melt, and the third also an evaluation whose source fit contains that
 * melt. A missing precondition gives an absent or empty result, not an error, and much of the code
 * here goes through those cases one by one.
 */
#include "core/balance/equilibrium.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(KdCheck, VerdictAgainstTheRange) {
  struct Case {
    const char* class_name;
    double kd;
    const char* verdict;
  };
  // A verdict compares the value with centre plus or minus half-width. For olivine that is 0.27 to
  // 0.33, so 0.331 is above and 0.269 below. NaN compares false with both limits and comes out as
  // "above", never as "within".
  const Case cases[] = {
      {"Olivine", 0.32, "within"}, {"Olivine", 0.331, "above"}, {"Olivine", 0.269, "below"},
      {"Olivine", 0.30, "within"}, {"Olivine", NaN, "above"},   {"Orthopyroxene", 0.36, "above"},
      {"Clinopyroxene", 0.21, "within"}, {"Garnet", 0.38, "below"}, {"Garnet", 0.54, "within"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.class_name << " " << c.kd);
    const auto check = kd_check(c.class_name, c.kd);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->verdict, c.verdict);
  }
  const auto ol = kd_check("Olivine", 0.3).value();
  EXPECT_EQ(ol.centre, 0.30);
  EXPECT_EQ(ol.half_width, 0.03);
  EXPECT_EQ(ol.source, "Roeder & Emslie 1970; Putirka 2008");
  EXPECT_EQ(kd_check("Garnet", 0.5)->source, "Walter 1998; Grove et al. 2013");
  EXPECT_EQ(kd_check("Clinopyroxene", 0.5)->half_width, 0.08);

  // Class names must match exactly: another letter case or a trailing blank finds no range.
  for (const char* none : {"olivine", "Pigeonite", "Plagioclase", "", "Olivine "})
    EXPECT_FALSE(kd_check(none, 0.3)) << none;
}

PhaseEntry phase(std::string name, std::string choice, double cao, double na2o) {
  PhaseEntry e;
  e.phase.name = std::move(name);
  e.choice = std::move(choice);
  e.phase.comp[CAO] = cao;
  e.phase.comp[NA2O] = na2o;
  e.phase.comp[SIO2] = 50.0;
  return e;
}

TEST(PlagioclaseKd, OneLinePerPlagioclaseWithCaAndNa) {
  Project project;
  // "No Na" is left out because its Ca/Na ratio would divide by zero, and "Cpx" because lines are
  // made by the phase's choice, not by its having CaO and Na2O.
  project.phases = {phase("Melt", "Silicate glass/melt", 10.0, 3.0), phase("Plag 1", "Plagioclase", 15.0, 2.0),
                    phase("No Na", "Plagioclase", 15.0, 0.0), phase("Cpx", "Clinopyroxene", 20.0, 0.5),
                    phase("Plag 2", "Plagioclase", 12.0, 4.0)};
  project.phases[1].phase.active = false;  // out of the balance, still judged
  EXPECT_TRUE(plagioclase_kd_lines(project).empty());  // no melt chosen

  project.melt = 0;
  const auto lines = plagioclase_kd_lines(project);
  ASSERT_EQ(lines.size(), 2u);
  // (15/2) / (10/3) = 2.25 and (12/4) / (10/3) = 0.90: molar Ca/Na ratios share their factors.
  const std::string tail =
      ". Equilibrium values: mostly below 2 in dry melts (rising with pressure, all below 2.5 up to 20 kbar), "
      "about 1.7 at 2 wt.%, 3.4 at 4 wt.% and 5.5 at 6 wt.% H2O in the melt (Sisson & Grove 1993).";
  EXPECT_EQ(lines[0], "Plag 1: plagioclase-melt K_D(Ca-Na) = 2.25" + tail);
  EXPECT_EQ(lines[1], "Plag 2: plagioclase-melt K_D(Ca-Na) = 0.90" + tail);

  project.phases[0].phase.comp[NA2O] = 0.0;  // melt without Na2O
  EXPECT_TRUE(plagioclase_kd_lines(project).empty());
  project.melt = 9;  // points outside the list
  EXPECT_TRUE(plagioclase_kd_lines(project).empty());
}

// An evaluation whose source fit holds the melt at fit position 1.
struct BudgetFixture {
  Project project;
  // Holds an error only until the constructor body has built the real evaluation.
  ProjectEvaluation evaluation{Error{"unset"}};

  BudgetFixture() {
    project.phases = {phase("Ol", "Olivine", 0.3, 0.0), phase("Melt", "Silicate glass/melt", 10.0, 3.0)};
    project.phases[1].phase.comp[SIO2] = 50.0;
    project.phases[1].phase.comp[MGO] = 30.0;  // total 93: 7 missing
    project.melt = 1;
    project.source = FitKind::Dry;
    Evaluation eval;
    eval.bulk[SIO2] = 47.0;
    eval.bulk[MGO] = 48.0;
    eval.bulk[H2O] = 4.0;
    eval.bulk[CO2] = 1.0;  // dry total 95
    // All kinds share the same yields, so switching project.source changes nothing but the basis
    // of the calculation.
    for (const FitKind kind : ALL_FIT_KINDS) {
      FitRecord fit;
      fit.kind = kind;
      fit.dry_basis = kind != FitKind::Wet;
      // phase_indices and yields run in parallel: position 1 is project phase 1, the melt, with
      // yield 0.4.
      fit.phase_indices = {0, 1};
      fit.yields = {0.6, 0.4};
      eval.fits.emplace_back(kind, FitResult(fit));
    }
    evaluation = ProjectEvaluation(eval);
  }
};

TEST(VolatileBudget, DryAndWetBasis) {
  BudgetFixture f;
  auto budget = melt_volatile_budget(f.project, f.evaluation);
  ASSERT_TRUE(budget);
  // Dry basis: y g = 0.4 x 95 = 38; 100 x 5 / (38 + 5).
  EXPECT_DOUBLE_EQ(budget->volatiles_if_all, 100.0 * 5.0 / 43.0);
  EXPECT_DOUBLE_EQ(budget->missing_total, 7.0);

  // Wet basis: the melt's own dry share (93 of 93 here, so g = 100).
  f.project.source = FitKind::Wet;
  budget = melt_volatile_budget(f.project, f.evaluation);
  ASSERT_TRUE(budget);
  // Here y g = 0.4 x 100 = 40, so the volatiles are 500 / 45, about 11.1 wt.%, against about 11.6
  // on the dry basis.
  EXPECT_DOUBLE_EQ(budget->volatiles_if_all, 100.0 * 5.0 / 45.0);

  // A melt adding up to more than 100 has a negative missing total.
  f.project.phases[1].phase.comp[SIO2] = 60.0;
  EXPECT_DOUBLE_EQ(melt_volatile_budget(f.project, f.evaluation)->missing_total, -3.0);
}

TEST(VolatileBudget, AbsentCases) {
  {
    BudgetFixture f;  // no volatiles in the bulk
    f.evaluation->bulk[H2O] = 0.0;
    f.evaluation->bulk[CO2] = 0.0;
    // The melt now misses 37 of 100, yet a low total alone gives no budget when the bulk has no
    // volatiles to place.
    f.project.phases[1].phase.comp[SIO2] = 20.0;  // far below 100 does not matter
    EXPECT_FALSE(melt_volatile_budget(f.project, f.evaluation));
  }
  {
    BudgetFixture f;  // no melt chosen
    f.project.melt.reset();
    EXPECT_FALSE(melt_volatile_budget(f.project, f.evaluation));
  }
  {
    BudgetFixture f;  // melt not among the fit's phases
    // The source is Dry, and index 1 is its place in the list; these cases depend on the order of
    // ALL_FIT_KINDS. Both lists are shortened together to stay parallel.
    f.evaluation->fits[1].second->phase_indices = {0};
    f.evaluation->fits[1].second->yields = {1.0};
    EXPECT_FALSE(melt_volatile_budget(f.project, f.evaluation));
  }
  {
    BudgetFixture f;  // source fit failed
    f.evaluation->fits[1].second = FitResult(Error{"No active phase"});
    EXPECT_FALSE(melt_volatile_budget(f.project, f.evaluation));
  }
  {
    BudgetFixture f;  // melt at zero yield
    // Without this case a melt of zero yield would come out as 100 x 5 / (0 + 5), pure volatiles.
    f.evaluation->fits[1].second->yields = {1.0, 0.0};
    EXPECT_FALSE(melt_volatile_budget(f.project, f.evaluation));
  }
  {
    BudgetFixture f;  // failed evaluation
    EXPECT_FALSE(melt_volatile_budget(f.project, ProjectEvaluation(Error{"Loaded masses must be non-negative"})));
  }
}

TEST(VolatileBudget, WetBasisMeltWithoutTotalUsesTinyFloor) {
  BudgetFixture f;
  f.project.source = FitKind::Wet;
  f.project.phases[1].phase.comp = Composition{};
  f.project.phases[1].phase.comp[SIO2] = 1.0;
  f.project.phases[1].phase.comp[H2O] = -1.0;  // adds up to 0
  const auto budget = melt_volatile_budget(f.project, f.evaluation);
  ASSERT_TRUE(budget);
  // g = 100 x 1 / 1e-9: the melt's dry mass dwarfs the volatiles.
  EXPECT_NEAR(budget->volatiles_if_all, 100.0 * 5.0 / (0.4 * 1e11 + 5.0), 1e-15);
  EXPECT_DOUBLE_EQ(budget->missing_total, 100.0);
}

}  // namespace
}  // namespace quarvel
