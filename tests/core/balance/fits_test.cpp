/*
 * Checks that the balance solver finds the phase amounts (yields) whose summed compositions
 * reproduce a starting bulk, and that it refuses input it cannot solve. The tests mostly start
 * from one two-phase example, alter a composition, a phase or the spec, and run fit_balance for
 * one or more fit kinds. The resulting record is then compared by yields, fitted components,
 * status and notes, or the error by its full text. The non-finite tests also run fit_yields on the
 * same input, because the two entry points must accept and refuse alike and give equal yields.
 */
#include "core/balance/fits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/text.h"
#include "core/balance/mass_balance_fixtures.h"

namespace quarvel {
namespace {

using testing_fixtures::comp_of;
using testing_fixtures::example_bulk;
using testing_fixtures::example_melt;
using testing_fixtures::example_olivine;
using testing_fixtures::phase_row;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The order matters: tests address Melt as index 0 and Olivine as index 1, and the minor-oxide
// rows list their phase values in the same order.
std::vector<Phase> example_phases() {
  return {phase_row("Melt", example_melt()), phase_row("Olivine", example_olivine())};
}

// The expected notes are compared as whole strings, so a change of wording in the solver has to be
// repeated here.
const char* const WET_NOTE =
    "Wet basis: entered H2O and CO2 are treated as measured. Unknown dissolved volatiles or a free fluid make a wet "
    "balance incomplete; use the dry basis then.";
// Expected where FeOT is left out of the fit; the closed fit, which does fit iron, must not give
// it.
const char* const FE_NOTE =
    "An Fe-dominated phase is present: excluding Fe from the fit removes most of the leverage on its amount.";
const char* const MINOR_NOTE =
    "A minor oxide with its own row exceeds the Other of a composition: Other must include the minor oxides. The "
    "rest of Other was taken as zero there.";

TEST(FitBalance, TwoPhaseExampleOnDryBasis) {
  auto result = fit_balance(example_bulk(), example_phases(), default_spec(), FitKind::Dry);
  ASSERT_TRUE(result.ok()) << result.error();
  const FitRecord& fit = *result;
  EXPECT_EQ(fit.kind, FitKind::Dry);
  EXPECT_TRUE(fit.dry_basis);
  EXPECT_EQ(fit.status, "Solved; inspect fit");
  EXPECT_THAT(fit.phase_indices, ElementsAre(0u, 1u));
  EXPECT_THAT(fit.names, ElementsAre("Melt", "Olivine"));
  // Yields are fractions of the bulk, while modes are shares of the yield sum: 0.6 / 0.96 = 0.625.
  // The missing 0.04 is not spread over the phases, since this fit does not force the yields to
  // sum to 1.
  EXPECT_EQ(fmt_fixed(fit.yields[0], 6), "0.600000");
  EXPECT_EQ(fmt_fixed(fit.yields[1], 6), "0.360000");
  EXPECT_EQ(fmt_fixed(fit.modes[0], 6), "0.625000");
  EXPECT_EQ(fmt_fixed(fit.sum_of_yields, 6), "0.960000");
  // The deficit is target minus calculated FeOT, so it is positive when the phases hold too little
  // iron; the difference array has the opposite sign, hence -4 below. As a percentage it is
  // relative to the iron of the bulk: 4 / 17.2 = 23.255814 %.
  EXPECT_EQ(fmt_fixed(fit.fe_deficit, 6), "4.000000");
  ASSERT_TRUE(fit.fe_deficit_pct.has_value());
  EXPECT_EQ(fmt_fixed(*fit.fe_deficit_pct, 6), "23.255814");
  // The same deficit expressed as elemental Fe instead of FeO: 4 x 55.845 / 71.844 = 3.109237.
  EXPECT_EQ(fmt_fixed(fit.fe_deficit_fe, 6), "3.109237");
  EXPECT_EQ(fmt_fixed(fit.difference[FEOT], 6), "-4.000000");
  EXPECT_EQ(fmt_fixed(fit.calculated[SIO2], 6), "50.400000");
  // Eleven full-fit components: every dry one except FeOT.
  EXPECT_EQ(fit.n_fitted, 11u);
  EXPECT_FALSE(fit.fitted[FEOT]);
  EXPECT_LT(fit.rmse, 1e-12);
  // The streamed front() is evaluated only when the check fails, that is when there is at least
  // one note, so an empty list is never read.
  EXPECT_TRUE(fit.notes.empty()) << fit.notes.front();
}

TEST(FitBalance, EveryKindRecoversTheExampleYields) {
  // ClosedFe is left out because it makes the yields sum to 1, which the example's 0.6 + 0.36 =
  // 0.96 cannot satisfy. The four other kinds agree because the iron-free components balance
  // exactly, so neither the basis nor the choice of oxides moves the solution.
  for (FitKind kind : {FitKind::Wet, FitKind::Dry, FitKind::SelectedRaw, FitKind::SelectedNorm}) {
    auto result = fit_balance(example_bulk(), example_phases(), default_spec(), kind);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(fmt_fixed(result->yields[0], 6), "0.600000") << fit_kind_name(kind);
    EXPECT_EQ(fmt_fixed(result->yields[1], 6), "0.360000") << fit_kind_name(kind);
    EXPECT_EQ(fmt_fixed(*result->fe_deficit_pct, 6), "23.255814") << fit_kind_name(kind);
  }
  auto wet = fit_balance(example_bulk(), example_phases(), default_spec(), FitKind::Wet);
  EXPECT_THAT(wet->notes, ElementsAre(WET_NOTE));
  Spec wet_selected = default_spec();
  // With selected_dry cleared, the selected fit works on the composition as entered, so it has to
  // carry the same warning as the Wet kind.
  wet_selected.selected_dry = false;
  auto raw = fit_balance(example_bulk(), example_phases(), wet_selected, FitKind::SelectedRaw);
  EXPECT_FALSE(raw->dry_basis);
  EXPECT_THAT(raw->notes, ElementsAre(WET_NOTE));
}

TEST(FitBalance, ClosedFeFitsIronAndClosesTheYields) {
  auto result = fit_balance(example_bulk(), example_phases(), default_spec(), FitKind::ClosedFe);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->fitted[FEOT]);
  // The closure holds to rounding, not just approximately as a heavily weighted extra equation
  // would give.
  EXPECT_NEAR(result->sum_of_yields, 1.0, 1e-12);
  // The eleven components of the dry fit plus FeOT.
  EXPECT_EQ(result->n_fitted, 12u);

  // An Fe-rich phase gives the leverage note everywhere but in the closed fit.
  std::vector<Phase> phases = example_phases();
  phases[1].comp = comp_of({{SIO2, 30.0}, {MGO, 10.0}, {FEOT, 60.0}});
  auto dry = fit_balance(example_bulk(), phases, default_spec(), FitKind::Dry);
  ASSERT_TRUE(dry.ok());
  // The iron note comes after any others, so it is looked for at the end of the list.
  EXPECT_EQ(dry->notes.back(), FE_NOTE);
  auto closed = fit_balance(example_bulk(), phases, default_spec(), FitKind::ClosedFe);
  ASSERT_TRUE(closed.ok());
  EXPECT_THAT(closed->notes, ::testing::Not(::testing::Contains(FE_NOTE)));
}

TEST(FitBalance, BulkWithoutIronHasNoDeficitPercentage) {
  std::vector<Phase> phases = example_phases();
  phases[1].comp = comp_of({{SIO2, 30.0}, {MGO, 10.0}, {FEOT, 60.0}});
  // A percentage of zero bulk iron is undefined, so the optional must stay empty instead of
  // holding an infinity or NaN. The iron note is absent too, although the second phase is 60 %
  // FeOT: it depends on the bulk as well as on the phases.
  auto result = fit_balance(comp_of({{SIO2, 50.0}, {MGO, 50.0}}), phases, default_spec(), FitKind::Dry);
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->fe_deficit_pct.has_value());
  EXPECT_THAT(result->notes, ::testing::Not(::testing::Contains(FE_NOTE)));
}

TEST(FitBalance, FailuresInTheirOrder) {
  const std::vector<Phase> phases = example_phases();
  std::vector<Phase> inactive = phases;
  for (Phase& phase : inactive) phase.active = false;
  // One more than the limit of 16. The copies are identical, yet the count is what gets reported,
  // not their being indistinguishable.
  std::vector<Phase> seventeen(17, phase_row("Melt", example_melt()));
  std::vector<Phase> volatile_phase = phases;
  volatile_phase[1].comp = comp_of({{H2O, 100.0}});
  Spec no_scale = default_spec();
  // A component with zero scale is never fitted, so zeroing them all leaves the fit without a
  // single equation.
  no_scale.scale.fill(0.0);
  Spec subset_ti = default_spec();
  // The default ticks are cleared first, so that the one oxide set next is the whole subset.
  subset_ti.subset = {};
  subset_ti.subset[TIO2] = true;
  Spec subset_si = default_spec();
  subset_si.subset = {};
  subset_si.subset[SIO2] = true;
  std::vector<Phase> without_si = phases;
  // The bulk does contain SiO2, so the check on the bulk passes and the one on the phases is
  // reached, which names the offending phase.
  without_si[1].comp = comp_of({{MGO, 60.0}, {FEOT, 40.0}});

  struct Case {
    Composition bulk;
    std::vector<Phase> phases;
    Spec spec;
    FitKind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {example_bulk(), inactive, default_spec(), FitKind::Dry, "No active phase"},
      {example_bulk(), seventeen, default_spec(), FitKind::Wet, "More than 16 active phases"},
      {comp_of({{H2O, 5.0}}), phases, default_spec(), FitKind::Dry, "Starting bulk: dry oxide total is zero"},
      {example_bulk(), volatile_phase, default_spec(), FitKind::ClosedFe, "Olivine: dry oxide total is zero"},
      {example_bulk(), phases, no_scale, FitKind::Wet, "No oxide selected for fitting"},
      {example_bulk(), phases, subset_ti, FitKind::SelectedNorm,
       "Starting bulk contains none of the selected oxides"},
      {example_bulk(), without_si, subset_si, FitKind::SelectedNorm,
       "Olivine contains none of the selected oxides: deactivate it or change the subset"},
  };
  for (const Case& c : cases) {
    auto result = fit_balance(c.bulk, c.phases, c.spec, c.kind);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
  // The wet fit of a volatile-only phase is fine: only the dry basis needs dry oxides.
  EXPECT_TRUE(fit_balance(example_bulk(), volatile_phase, default_spec(), FitKind::Wet).ok());
}

TEST(FitBalance, NonFiniteInputIsNeverASolution) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Composition bulk_nan = example_bulk();
  bulk_nan[MGO] = nan;
  std::vector<Phase> phase_nan = example_phases();
  phase_nan[1].comp[SIO2] = nan;
  std::vector<Phase> phase_inf = example_phases();
  // H2O takes no part in a dry fit, yet an infinity there must be refused for every kind: the
  // check covers the whole composition of an active phase, not just the fitted components.
  phase_inf[0].comp[H2O] = inf;
  Spec row_bulk_nan = default_spec();
  // The fourth argument is the row's value in the starting bulk; the list holds its values in the
  // phases, by position.
  row_bulk_nan.extra.push_back(testing_fixtures::extra_row("NiO", true, 1.0, nan, {0.1, 0.2}));
  Spec row_phase_nan = default_spec();
  row_phase_nan.extra.push_back(testing_fixtures::extra_row("NiO", true, 1.0, 0.1, {0.1, nan}));

  struct Case {
    Composition bulk;
    std::vector<Phase> phases;
    Spec spec;
    std::string message;
  };
  const std::vector<Case> cases = {
      {bulk_nan, example_phases(), default_spec(), "Starting bulk: MgO is not a finite number"},
      {example_bulk(), phase_nan, default_spec(), "Olivine: SiO2 is not a finite number"},
      {example_bulk(), phase_inf, default_spec(), "Melt: H2O is not a finite number"},
      {example_bulk(), example_phases(), row_bulk_nan,
       "Minor-oxide row NiO: the starting bulk value is not a finite number"},
      {example_bulk(), example_phases(), row_phase_nan,
       "Minor-oxide row NiO: the value of Olivine is not a finite number"},
  };
  for (const Case& c : cases) {
    for (FitKind kind : ALL_FIT_KINDS) {
      auto result = fit_balance(c.bulk, c.phases, c.spec, kind);
      ASSERT_FALSE(result.ok()) << c.message << " " << fit_kind_name(kind);
      EXPECT_EQ(result.error(), c.message);
      // The Monte Carlo draws' form of the fit refuses the same inputs.
      FitWorkspace workspace;
      EXPECT_FALSE(fit_yields(c.bulk, c.phases, c.spec, kind, workspace)) << c.message << " " << fit_kind_name(kind);
    }
  }
  // A phase outside the balance may hold anything, in its composition and in
  // a minor-oxide row.
  std::vector<Phase> with_inactive = example_phases();
  with_inactive.push_back(phase_row("Relict", comp_of({{SIO2, nan}}), false));
  Spec inactive_row_inf = default_spec();
  // The third value belongs to Relict, the inactive phase appended last, so the infinity must be
  // ignored.
  inactive_row_inf.extra.push_back(testing_fixtures::extra_row("NiO", true, 1.0, 0.1, {0.1, 0.2, inf}));
  for (const Spec& spec : {default_spec(), inactive_row_inf}) {
    auto result = fit_balance(example_bulk(), with_inactive, spec, FitKind::Dry);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_THAT(result->phase_indices, ElementsAre(0u, 1u));
    FitWorkspace workspace;
    ASSERT_TRUE(fit_yields(example_bulk(), with_inactive, spec, FitKind::Dry, workspace));
    // The comparison is exact, without a tolerance: both entry points have to arrive at the same
    // doubles.
    EXPECT_EQ(workspace.yields(), result->yields);
  }
}

// The rows' values of the active phases are read side by side when those are
// the first phases, and one by one otherwise: both ways find the same values.
TEST(FitBalance, NonFiniteRowValueIsFoundWhereverTheActivePhasesLie) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Putting the inactive phase first moves Melt to position 1 and Olivine to position 2, so the
  // active phases no longer start the list.
  std::vector<Phase> inactive_first = {phase_row("Relict", comp_of({{SIO2, nan}}), false)};
  for (const Phase& phase : example_phases()) inactive_first.push_back(phase);
  struct Case {
    std::vector<Phase> phases;
    // Indexed by position in the full phase list, inactive phases included. A list shorter than
    // that is allowed, and the missing values count as 0.
    std::vector<double> row_values;
    std::string message;  // empty: the fit is made
  };
  // In the first case the infinity at position 0 is Relict's and is skipped, while the NaN at
  // position 2 is Olivine's and is reported. In the fourth, {inf, 0.1} gives Melt 0.1 and leaves
  // Olivine without a value, so the fit is made.
  const std::vector<Case> cases = {
      {inactive_first, {inf, 0.1, nan}, "Minor-oxide row NiO: the value of Olivine is not a finite number"},
      {inactive_first, {0.1, inf, 0.2}, "Minor-oxide row NiO: the value of Melt is not a finite number"},
      {inactive_first, {inf, 0.1, 0.2}, ""},
      {inactive_first, {inf, 0.1}, ""},
      {example_phases(), {nan}, "Minor-oxide row NiO: the value of Melt is not a finite number"},
      {example_phases(), {0.1}, ""},
  };
  for (const Case& c : cases) {
    Spec spec = default_spec();
    spec.extra.push_back(testing_fixtures::extra_row("NiO", true, 1.0, 0.1, c.row_values));
    for (FitKind kind : ALL_FIT_KINDS) {
      auto result = fit_balance(example_bulk(), c.phases, spec, kind);
      FitWorkspace workspace;
      const bool made = fit_yields(example_bulk(), c.phases, spec, kind, workspace);
      if (c.message.empty()) {
        ASSERT_TRUE(result.ok()) << result.error() << " " << fit_kind_name(kind);
        ASSERT_TRUE(made) << fit_kind_name(kind);
        EXPECT_EQ(workspace.yields(), result->yields);
      } else {
        ASSERT_FALSE(result.ok()) << c.message << " " << fit_kind_name(kind);
        EXPECT_EQ(result.error(), c.message);
        EXPECT_FALSE(made) << c.message << " " << fit_kind_name(kind);
      }
    }
  }
}

TEST(FitBalance, ScaleAndTicksDecideTheFittedComponents) {
  // The dry oxides sum to 90 and the water brings the total to 100. Normalised to dry, SiO2
  // becomes 45.36 x 100 / 90 = 50.4, the value of the two-phase example. Despite the 10 % H2O in
  // the bulk, the wet fit leaves water out until it is ticked.
  const Composition bulk = comp_of({{SIO2, 45.36}, {MGO, 29.16}, {FEOT, 15.48}, {H2O, 10.0}});
  Spec spec = default_spec();
  auto wet = fit_balance(bulk, example_phases(), spec, FitKind::Wet);
  ASSERT_TRUE(wet.ok());
  EXPECT_FALSE(wet->fitted[H2O]);
  EXPECT_FALSE(wet->fitted[CO2]);

  spec.full[H2O] = spec.full[CO2] = true;
  spec.full[FEOT] = true;  // ignored: iron is only fitted by the closed fit
  EXPECT_TRUE(fit_balance(bulk, example_phases(), spec, FitKind::Wet)->fitted[H2O]);
  EXPECT_FALSE(fit_balance(bulk, example_phases(), spec, FitKind::Wet)->fitted[FEOT]);
  // The tick for H2O has an effect on the wet basis only; the dry and closed fits drop the
  // volatiles whatever the spec says.
  EXPECT_FALSE(fit_balance(bulk, example_phases(), spec, FitKind::Dry)->fitted[H2O]);
  EXPECT_FALSE(fit_balance(bulk, example_phases(), spec, FitKind::ClosedFe)->fitted[H2O]);

  // Only a positive scale can serve as a divisor. Zero, negative and NaN scales all drop the
  // component without an error, leaving 10 of the 11.
  for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    Spec scaled = default_spec();
    scaled.scale[MGO] = scale;
    auto result = fit_balance(example_bulk(), example_phases(), scaled, FitKind::Dry);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->fitted[MGO]) << scale;
    EXPECT_EQ(result->n_fitted, 10u);
  }
  Spec closed_no_fe = default_spec();
  // The closed fit does not override the scale: iron too is fitted only with a usable one.
  closed_no_fe.scale[FEOT] = 0.0;
  EXPECT_FALSE(fit_balance(example_bulk(), example_phases(), closed_no_fe, FitKind::ClosedFe)->fitted[FEOT]);
}

TEST(FitBalance, WeightingDividesMisfitByScale) {
  // An inconsistent bulk: the weights decide which oxide is honoured.
  const Composition bulk = comp_of({{SIO2, 50.0}, {MGO, 35.0}, {FEOT, 15.0}});
  Spec spec = default_spec();
  // The misfit is divided by the scale, so SiO2 weighs 1 / 0.01^2 = 10000 times as much as MgO.
  // The yield then lands near 50 / 60 = 0.8333; with equal weights it would be (3000 + 1050) /
  // 4500 = 0.9.
  spec.scale[SIO2] = 0.01;
  auto result = fit_balance(bulk, {phase_row("Melt", example_melt())}, spec, FitKind::Dry);
  ASSERT_TRUE(result.ok());
  // One unknown: y = sum(a b / s^2) / sum(a^2 / s^2).
  const double expected = (60.0 * 50.0 / 0.0001 + 30.0 * 35.0) / (3600.0 / 0.0001 + 900.0);
  EXPECT_NEAR(result->yields[0], expected, 1e-12);
  // The rmse is taken from the unscaled misfits, in weight per cent, and divided by all 11 fitted
  // components, including those that are zero in both bulk and phase. FeOT is not fitted and so
  // does not enter the sum.
  const double ss = std::pow(60.0 * result->yields[0] - 50.0, 2) + std::pow(30.0 * result->yields[0] - 35.0, 2);
  EXPECT_NEAR(result->rmse, std::sqrt(ss / 11.0), 1e-12);
}

TEST(FitBalance, StatusTooFewOxidesAndUnresolvedPhases) {
  Spec one_oxide = default_spec();
  one_oxide.full = {};
  one_oxide.full[SIO2] = true;
  // One equation cannot fix two unknowns. That is a status, not an error: the record still comes
  // back with a yield for each phase.
  auto few = fit_balance(example_bulk(), example_phases(), one_oxide, FitKind::Dry);
  ASSERT_TRUE(few.ok());
  EXPECT_EQ(few->status, "Too few oxides");
  EXPECT_EQ(few->yields.size(), 2u);

  // Equal compositions under different names give two equal columns, so any split of the total
  // between them fits equally well and only the sum is determined.
  std::vector<Phase> twins = {phase_row("Melt", example_melt()), phase_row("Glass", example_melt())};
  auto twin = fit_balance(example_bulk(), twins, default_spec(), FitKind::Dry);
  ASSERT_TRUE(twin.ok());
  EXPECT_EQ(twin->status, "Phases not resolved");
  EXPECT_EQ(twin->notes.front(),
            "Melt and Glass are indistinguishable on the fitted oxides: their combined amount (" +
                fmt_fixed(twin->yields[0] + twin->yields[1], 4) + ") is constrained, the individual amounts are not.");
  // The solver keeps the lower-index phase and sets its twin exactly to zero.
  EXPECT_EQ(twin->yields[1], 0.0);
  EXPECT_THAT(twin->notes, ::testing::Contains("Glass is fitted at zero (boundary solution)."));
}

TEST(FitBalance, ZeroColumnDoesNotMakeTheGramDeterminantSmall) {
  std::vector<Phase> phases = example_phases();
  // A phase of pure FeOT has nothing left once iron is excluded, so its column in the fit is all
  // zeros. Taken as it stands, that column would make the determinant 0 and suggest unresolved
  // phases, though Melt and Olivine are still well separated.
  phases.push_back(phase_row("Metal", comp_of({{FEOT, 100.0}})));
  auto result = fit_balance(example_bulk(), phases, default_spec(), FitKind::Dry);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->status, "Solved; inspect fit");
  EXPECT_GT(std::fabs(result->gram_det), 1e-12);
  EXPECT_EQ(result->yields[2], 0.0);
  // Notes: zero yield, then the Fe-dominated phase.
  EXPECT_THAT(result->notes, ElementsAre("Metal is fitted at zero (boundary solution).", FE_NOTE));
}

TEST(FitBalance, MinorOxideRows) {
  Spec spec = default_spec();
  spec.extra.push_back(testing_fixtures::extra_row("NiO", true, 1.0, 0.3, {0.1, 0.6}));
  spec.extra.push_back(testing_fixtures::extra_row("CoO", false, 1.0, 0.05, {0.0}));
  Composition bulk = example_bulk();
  // Less than the 0.3 of NiO in the bulk, which is what triggers the note. The phases hold exactly
  // as much Other as NiO, 0.1 and 0.6, and so do not exceed it.
  bulk[OTHER] = 0.2;
  std::vector<Phase> phases = example_phases();
  phases[0].comp[OTHER] = 0.1;
  phases[1].comp[OTHER] = 0.6;
  auto wet = fit_balance(bulk, phases, spec, FitKind::Wet);
  ASSERT_TRUE(wet.ok()) << wet.error();
  EXPECT_EQ(wet->notes.front(), MINOR_NOTE);
  // Eleven components plus the ticked NiO row; the unticked CoO row is still reported below but
  // does not count.
  EXPECT_EQ(wet->n_fitted, 12u);
  ASSERT_EQ(wet->minor_rows.size(), 2u);
  EXPECT_EQ(wet->minor_rows[0].name, "NiO");
  EXPECT_TRUE(wet->minor_rows[0].fitted);
  EXPECT_DOUBLE_EQ(wet->minor_rows[0].target, 0.3);
  EXPECT_DOUBLE_EQ(wet->minor_rows[0].calculated, wet->yields[0] * 0.1 + wet->yields[1] * 0.6);
  EXPECT_EQ(wet->minor_rows[1].name, "CoO");
  EXPECT_FALSE(wet->minor_rows[1].fitted);
  // A phase value missing from the list counts as 0.
  EXPECT_EQ(wet->minor_rows[1].calculated, 0.0);
  // The row list reports the unreduced Other.
  EXPECT_DOUBLE_EQ(wet->target[OTHER], 0.2);

  // The selected fits never fit a minor row.
  auto selected = fit_balance(bulk, phases, spec, FitKind::SelectedRaw);
  ASSERT_TRUE(selected.ok());
  EXPECT_FALSE(selected->minor_rows[0].fitted);
  // The five oxides of the default subset, with no minor row added.
  EXPECT_EQ(selected->n_fitted, 5u);

  // On a dry fit the row follows the dry normalisation of its composition.
  Composition wet_bulk = bulk;
  // Water lowers the share of the dry oxides, so the dry fit rescales the bulk by 100 / dry_total.
  // The row has to take the same factor, or it would no longer be comparable with the Other it
  // belongs to.
  wet_bulk[H2O] = 5.0;
  auto dry = fit_balance(wet_bulk, phases, spec, FitKind::Dry);
  ASSERT_TRUE(dry.ok());
  EXPECT_DOUBLE_EQ(dry->minor_rows[0].target, 0.3 * (100.0 / dry_total(wet_bulk)));
}

}  // namespace
}  // namespace quarvel
