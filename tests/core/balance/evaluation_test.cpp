/*
 * Runs whole projects through evaluate_project and checks how its stages depend on one another.
 * The bulk comes first, from the weighed loads or from a joint solve when the loads are unknown;
 * then come the fits of each kind, the restoration and, on request, the Monte Carlo draws. A
 * failure before the bulk exists fails the whole evaluation, while a later one is kept in the
 * result of its own stage and the rest stands. An optional without a value means the stage did not
 * run, which differs from a stage that ran and holds an error, so many checks test has_value()
 * before ok().
 */
#include "core/balance/evaluation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "core/text.h"
#include "core/balance/mass_balance_fixtures.h"

namespace quarvel {
namespace {

using testing_fixtures::comp_of;
using testing_fixtures::example_project;
using testing_fixtures::phase_entry;
using ::testing::ElementsAre;

const std::string NOT_AVAILABLE(FIT_NOT_AVAILABLE_ON_BASIS);

// Keeps the order of the fits, so comparing two of these lists checks the sequence as well as the
// set.
std::vector<FitKind> kinds_of(const Evaluation& evaluation) {
  std::vector<FitKind> kinds;
  for (const auto& [kind, fit] : evaluation.fits) kinds.push_back(kind);
  return kinds;
}

// The bilayer of the load-fraction tests, with the loads left unweighed.
Project unweighed_bilayer(bool selected_dry) {
  const Composition melt =
      comp_of({{SIO2, 50.0}, {AL2O3, 15.0}, {MGO, 10.0}, {CAO, 12.0}, {FEOT, 10.0}, {NA2O, 3.0}});
  const Composition cpx = comp_of({{SIO2, 52.0}, {AL2O3, 4.0}, {MGO, 17.0}, {CAO, 22.0}, {FEOT, 5.0}});
  const Composition a = comp_of({{SIO2, 45.0}, {AL2O3, 20.0}, {MGO, 5.0}, {CAO, 20.0}, {FEOT, 9.0}, {NA2O, 2.0}});
  Composition b{};
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) b[c] = (0.6 * melt[c] + 0.4 * cpx[c] - 0.3 * a[c]) / 0.7;
  Project project = default_project();
  project.charge.geometry = Geometry::Bilayer;
  // Together with a geometry of more than one material, this sends the evaluation to the joint
  // solve; the masses are then not used.
  project.charge.loads_known = false;
  project.charge.materials[0].comp = a;
  project.charge.materials[1].comp = b;
  project.phases = {phase_entry("Melt", melt), phase_entry("Clinopyroxene", cpx)};
  project.melt = 0;
  // Decides the basis of the joint solve, and through it which kinds of fit can be made
  // afterwards.
  project.spec.selected_dry = selected_dry;
  return project;
}

TEST(EvaluateProject, TwoPhaseExample) {
  const Project project = example_project();
  // The second argument asks for the Monte Carlo draws; with false the field stays empty, as
  // checked at the end.
  auto result = evaluate_project(project, false);
  ASSERT_TRUE(result.ok()) << result.error();
  const Evaluation& evaluation = *result;
  // With a single material the bulk is that material's composition unchanged, so exact equality
  // can be asked for.
  EXPECT_EQ(evaluation.bulk, project.charge.materials[0].comp);
  EXPECT_EQ(evaluation.load_fractions, std::vector<double>{1.0});
  EXPECT_FALSE(evaluation.joint.has_value());
  EXPECT_THAT(kinds_of(evaluation), ElementsAre(FitKind::Wet, FitKind::Dry, FitKind::SelectedRaw,
                                                FitKind::SelectedNorm, FitKind::ClosedFe));
  for (FitKind kind : {FitKind::Wet, FitKind::Dry}) {
    const FitResult* fit = find_fit(evaluation, kind);
    ASSERT_TRUE(fit && fit->ok());
    // Yields are compared as text with six decimals, which absorbs the solver's last-digit noise.
    // They add up to 0.96, not 1: these two fits do not force the sum.
    EXPECT_EQ(fmt_fixed(fit->value().yields[0], 6), "0.600000");
    EXPECT_EQ(fmt_fixed(fit->value().yields[1], 6), "0.360000");
    EXPECT_EQ(fmt_fixed(*fit->value().fe_deficit_pct, 6), "23.255814");
  }
  ASSERT_TRUE(evaluation.restoration.has_value());
  ASSERT_TRUE(evaluation.restoration->ok()) << evaluation.restoration->error();
  EXPECT_EQ(evaluation.restoration->value().title, "Conditional restoration");
  EXPECT_FALSE(evaluation.monte_carlo.has_value());
}

// These cases share one trait: no bulk can be found, so there is nothing to fit and the evaluation
// itself is the error. Zero mass leaves the load fractions undefined.
TEST(EvaluateProject, WholeFailures) {
  auto fresh = evaluate_project(default_project(), true);
  ASSERT_FALSE(fresh.ok());
  EXPECT_EQ(fresh.error(), "Starting material A: enter the composition");

  Project massless = example_project();
  massless.charge.masses[0] = 0.0;
  auto no_mass = evaluate_project(massless, false);
  ASSERT_FALSE(no_mass.ok());
  EXPECT_EQ(no_mass.error(), "Loaded masses must be non-negative and sum to more than zero");

  // With unknown loads the bulk comes out of the solve over the active phases, so having none is
  // fatal here. With weighed loads the same lack only fails the single fits.
  Project joint_fails = unweighed_bilayer(true);
  for (PhaseEntry& entry : joint_fails.phases) entry.phase.active = false;
  auto no_phase = evaluate_project(joint_fails, false);
  ASSERT_FALSE(no_phase.ok());
  EXPECT_EQ(no_phase.error(), "No active phase");
}

TEST(EvaluateProject, HandEditedProjectWithTooFewMaterials) {
  // Both ways of finding the bulk read the materials the geometry calls for, so both must check
  // the length of the list first.
  for (bool loads_known : {true, false}) {
    Project project = example_project();
    project.charge.geometry = Geometry::SandwichABC;
    project.charge.loads_known = loads_known;
    // Leaves one material where the sandwich needs three.
    project.charge.materials.resize(1);
    auto result = evaluate_project(project, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "Sandwich (A | B | C) uses 3 starting materials, but the project lists 1: add the missing starting "
              "material on the Charge page");
  }
}

// The bulk is still known from the weighed load, so the evaluation succeeds and each of the five
// fits carries the reason. Restoration and draws build on a made fit and are left empty, even
// though the draws were asked for.
TEST(EvaluateProject, NoActivePhase) {
  Project project = example_project();
  for (PhaseEntry& entry : project.phases) entry.phase.active = false;
  auto result = evaluate_project(project, true);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->fits.size(), 5u);
  for (const auto& [kind, fit] : result->fits) {
    ASSERT_FALSE(fit.ok());
    EXPECT_EQ(fit.error(), "No active phase");
  }
  EXPECT_FALSE(result->restoration.has_value());
  EXPECT_FALSE(result->monte_carlo.has_value());
}

TEST(EvaluateProject, SingleMaterialUsesItsMassWhateverTheTick) {
  Project project = example_project();
  // One material always makes up the whole load, so there is no fraction to solve for and the
  // setting is ignored.
  project.charge.loads_known = false;
  auto result = evaluate_project(project, false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->joint.has_value());
  EXPECT_EQ(result->load_fractions, std::vector<double>{1.0});
}

TEST(EvaluateProject, JointSolveOnTheDryBasis) {
  Project project = unweighed_bilayer(true);
  project.source = FitKind::Dry;
  auto result = evaluate_project(project, true);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->joint.has_value());
  // The fractions are empty because nothing was weighed; the bulk is the one the solve produced.
  EXPECT_TRUE(result->load_fractions.empty());
  EXPECT_EQ(result->bulk, result->joint->bulk);
  const FitResult* wet = find_fit(*result, FitKind::Wet);
  ASSERT_FALSE(wet->ok());
  EXPECT_EQ(wet->error(), NOT_AVAILABLE);
  // The selected fits follow the basis of the solve and are available here together with the two
  // dry kinds; only Wet is refused.
  for (FitKind kind : {FitKind::Dry, FitKind::SelectedRaw, FitKind::SelectedNorm, FitKind::ClosedFe}) {
    EXPECT_TRUE(find_fit(*result, kind)->ok()) << fit_kind_name(kind);
  }
  EXPECT_TRUE(result->restoration.has_value());
  // The phases have no analyses and no SDs, and a solved bulk is never perturbed.
  ASSERT_TRUE(result->monte_carlo.has_value());
  ASSERT_FALSE(result->monte_carlo->ok());
  EXPECT_THAT(result->monte_carlo->error(), ::testing::StartsWith("Nothing to propagate"));

  // With Wet as the source there is nothing to restore or propagate.
  project.source = FitKind::Wet;
  auto wet_source = evaluate_project(project, true);
  ASSERT_TRUE(wet_source.ok());
  EXPECT_FALSE(wet_source->restoration.has_value());
  EXPECT_FALSE(wet_source->monte_carlo.has_value());
}

// The mirror image of the dry case: the kinds tied to a dry bulk are refused, while the selected
// fits follow the solve to the wet basis and remain available.
TEST(EvaluateProject, JointSolveOnTheWetBasis) {
  auto result = evaluate_project(unweighed_bilayer(false), false);
  ASSERT_TRUE(result.ok()) << result.error();
  for (FitKind kind : {FitKind::Dry, FitKind::ClosedFe}) {
    ASSERT_FALSE(find_fit(*result, kind)->ok());
    EXPECT_EQ(find_fit(*result, kind)->error(), NOT_AVAILABLE);
  }
  for (FitKind kind : {FitKind::Wet, FitKind::SelectedRaw, FitKind::SelectedNorm}) {
    EXPECT_TRUE(find_fit(*result, kind)->ok()) << fit_kind_name(kind);
  }
}

TEST(EvaluateProject, MinorOxideRowsAreFilledFromMaterialsAndPhases) {
  Project project = example_project();
  project.charge.geometry = Geometry::Bilayer;
  // Loads of 1 and 3 give fractions 0.25 and 0.75. The third slot has no material in a bilayer.
  project.charge.masses = {1.0, 3.0, 0.0};
  // Equal main compositions keep the bulk as it was, so the two materials differ only in their
  // minor oxides.
  project.charge.materials[1].comp = project.charge.materials[0].comp;
  project.charge.materials[0].minor = {{"NiO", 0.4}};
  // The spelling differs on purpose between materials, phases and the extra row: the names must be
  // matched without regard to letter case.
  project.charge.materials[1].minor = {{"nio", 0.2}};
  project.phases[1].minor = {MinorMean{"NiO", 0.5, 0.1, 6}};
  project.phases[0].minor = {MinorMean{"NIO", 0.05, std::nullopt, 1}};
  project.spec.extra = {testing_fixtures::extra_row("NiO", false), testing_fixtures::extra_row("CoO", false)};
  project.source = FitKind::Dry;
  auto result = evaluate_project(project, false);
  ASSERT_TRUE(result.ok()) << result.error();
  const FitRecord& wet = find_fit(*result, FitKind::Wet)->value();
  ASSERT_EQ(wet.minor_rows.size(), 2u);
  // The target is the load-weighted mean, 0.1 + 0.15 = 0.25.
  EXPECT_DOUBLE_EQ(wet.minor_rows[0].target, 0.4 * 0.25 + 0.2 * 0.75);
  // The calculated value weights each phase by its yield and is not divided by the sum of the
  // yields.
  EXPECT_DOUBLE_EQ(wet.minor_rows[0].calculated, wet.yields[0] * 0.05 + wet.yields[1] * 0.5);
  // An analyte no phase reports: zeros throughout.
  EXPECT_EQ(wet.minor_rows[1].target, 0.0);
  EXPECT_EQ(wet.minor_rows[1].calculated, 0.0);
}

TEST(EvaluateProject, RestorationFailureStillRunsMonteCarlo) {
  Project project = example_project();
  // Only the restoration depends on the melt; the fits and draws do not, and so they must outlive
  // its failure.
  project.melt.reset();
  // Some uncertainty is needed, or the draws would end with "Nothing to propagate" and hide what
  // is tested here.
  project.phases[0].sd = comp_of({{SIO2, 0.5}, {MGO, 0.4}, {FEOT, 0.3}});
  project.draws = 50;
  auto result = evaluate_project(project, true);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->restoration.has_value());
  ASSERT_FALSE(result->restoration->ok());
  EXPECT_EQ(result->restoration->error(),
            "Restoration needs an active melt as the Fe/Mg reference. A melt-free run needs a separate reference pair "
            "or an independent allocation.");
  ASSERT_TRUE(result->monte_carlo.has_value());
  ASSERT_TRUE(result->monte_carlo->ok()) << result->monte_carlo->error();
  EXPECT_EQ(result->monte_carlo->value().attempted, 50u);
  EXPECT_EQ(result->monte_carlo->value().kind, FitKind::Wet);
}

// With the Monte Carlo draws the fits other than the source fit run beside
// them: every fit, made or refused, is the one the evaluation without draws
// gives, in its place.
TEST(EvaluateProject, FitsBesideTheDrawsAreTheFitsWithout) {
  Project weighed = example_project();
  weighed.phases[0].sd = comp_of({{SIO2, 0.5}, {MGO, 0.4}, {FEOT, 0.3}});
  weighed.draws = 200;
  Project joint = unweighed_bilayer(true);
  joint.phases[0].sd = comp_of({{SIO2, 0.5}});
  joint.draws = 50;
  // The weighed project covers fits that are made; the joint one adds a refused Wet fit, so errors
  // are compared too. Its source has to be a kind the dry solve allows, or there would be no draws
  // at all.
  for (const Project& project : {weighed, joint}) {
    auto with_draws = evaluate_project(project, true);
    auto without = evaluate_project(project, false);
    ASSERT_TRUE(with_draws.ok() && without.ok());
    ASSERT_TRUE(with_draws->monte_carlo.has_value() && with_draws->monte_carlo->ok());
    // The same kinds in the same order must be settled first, since the loop pairs the fits by
    // position.
    ASSERT_EQ(kinds_of(*with_draws), kinds_of(*without));
    for (std::size_t i = 0; i < without->fits.size(); ++i) {
      const FitResult& beside = with_draws->fits[i].second;
      const FitResult& alone = without->fits[i].second;
      ASSERT_EQ(beside.ok(), alone.ok()) << i;
      // A refused fit has no record to look into, so its error is compared and the field checks
      // below are passed over.
      if (!alone.ok()) {
        EXPECT_EQ(beside.error(), alone.error()) << i;
        continue;
      }
      EXPECT_EQ(beside->status, alone->status) << i;
      // Equality is exact: running beside the draws may change when a fit is made, but not a
      // single bit of its result.
      EXPECT_EQ(beside->yields, alone->yields) << i;
      EXPECT_EQ(beside->weighted_ss, alone->weighted_ss) << i;
    }
    ASSERT_EQ(with_draws->restoration.has_value(), without->restoration.has_value());
  }
}

TEST(EvaluateProject, StoppedMonteCarloKeepsTheFits) {
  Project project = example_project();
  project.phases[0].sd = comp_of({{SIO2, 0.5}, {MGO, 0.4}, {FEOT, 0.3}});
  // Already set before the call, so the draws are stopped from the start and the test does not
  // depend on timing. The fits do not heed the flag and are still returned.
  const std::atomic<bool> stop{true};
  auto result = evaluate_project(project, true, &stop);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(find_fit(*result, project.source)->ok());
  ASSERT_TRUE(result->monte_carlo.has_value());
  ASSERT_FALSE(result->monte_carlo->ok());
  EXPECT_EQ(result->monte_carlo->error(), CALCULATION_STOPPED);
}

TEST(EvaluateProject, MonteCarloBulkVariesOnlyWithEnteredUncertainty) {
  Project project = example_project();
  project.phases[0].sd = comp_of({{SIO2, 0.5}, {MGO, 0.4}, {FEOT, 0.3}});
  project.draws = 30;
  auto fixed = evaluate_project(project, true);
  ASSERT_TRUE(fixed.ok());
  // The remark about the bulk has to be the last note, as the checks here read it with back().
  EXPECT_EQ(fixed->monte_carlo->value().notes.back(),
            "Starting bulk held fixed: weighing and bulk-analysis errors are not in the intervals (enter them on the "
            "Charge page).");

  // One entered deviation on a starting material is enough to let the bulk vary.
  project.charge.materials[0].sd[SIO2] = 0.3;
  auto varied = evaluate_project(project, true);
  ASSERT_TRUE(varied.ok());
  EXPECT_EQ(varied->monte_carlo->value().notes.back(),
            "The starting bulk varies with the entered uncertainties of the starting compositions and the weighed "
            "masses.");

  // After a joint solve the bulk is never perturbed, whatever the SDs.
  Project joint = unweighed_bilayer(true);
  joint.charge.materials[0].sd[SIO2] = 0.3;
  joint.phases[0].sd = comp_of({{SIO2, 0.5}});
  joint.draws = 10;
  auto solved = evaluate_project(joint, true);
  ASSERT_TRUE(solved.ok()) << solved.error();
  ASSERT_TRUE(solved->monte_carlo->ok()) << solved->monte_carlo->error();
  EXPECT_THAT(solved->monte_carlo->value().notes.back(), ::testing::StartsWith("Starting bulk held fixed"));
}

TEST(EvaluateProject, MonteCarloIsReproducibleAndBounded) {
  Project project = example_project();
  // One phase gets its spread from repeated analyses and the other from entered deviations, so
  // both sources of variation are part of the run that must repeat.
  project.phases[0].spots = {comp_of({{SIO2, 59.5}, {MGO, 30.4}, {FEOT, 10.1}}),
                             comp_of({{SIO2, 60.4}, {MGO, 29.7}, {FEOT, 9.9}}),
                             comp_of({{SIO2, 60.1}, {MGO, 29.9}, {FEOT, 10.0}})};
  project.phases[1].sd = comp_of({{SIO2, 0.2}, {MGO, 0.3}, {FEOT, 0.2}});
  project.draws = 100;
  auto first = evaluate_project(project, true);
  auto second = evaluate_project(project, true);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(first->monte_carlo->ok()) << first->monte_carlo->error();
  // The seed is stored in the project's result and is the same for both runs; the samples must
  // then agree value for value and in order, not just in their statistics.
  EXPECT_EQ(first->monte_carlo->value().seed, 20261202u);
  EXPECT_EQ(first->monte_carlo->value().deficit_samples, second->monte_carlo->value().deficit_samples);

  // A file can ask for any number of draws: the calculation refuses, the rest stands.
  project.draws = std::numeric_limits<std::uint64_t>::max();
  auto huge = evaluate_project(project, true);
  ASSERT_TRUE(huge.ok());
  ASSERT_FALSE(huge->monte_carlo->ok());
  EXPECT_EQ(huge->monte_carlo->error(),
            "Too many Monte Carlo draws (18446744073709551615): at most 1000000 are allowed");
  EXPECT_TRUE(huge->restoration->ok());
}

// The bulk does not depend on the phases, so the evaluation succeeds while all its fits fail. The
// reason names the phase and the oxide, which lets the user find the entry; without a source fit
// there is no restoration.
TEST(EvaluateProject, NullInTheProjectFailsTheFitsWithAReason) {
  Project project = example_project();
  project.phases[1].phase.comp[MGO] = std::numeric_limits<double>::quiet_NaN();
  auto result = evaluate_project(project, true);
  ASSERT_TRUE(result.ok());
  for (const auto& [kind, fit] : result->fits) {
    ASSERT_FALSE(fit.ok()) << fit_kind_name(kind);
    EXPECT_EQ(fit.error(), "Olivine: MgO is not a finite number");
  }
  EXPECT_FALSE(result->restoration.has_value());
}

}  // namespace
}  // namespace quarvel
