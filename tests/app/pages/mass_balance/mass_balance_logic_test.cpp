/*
 * Pins the texts, colours and table rows that the Mass balance page shows, by calling its logic
 * functions directly without a window. Some tests calculate a small project whose answer can be
 * worked out by hand; others fill in fit and Monte Carlo records themselves to reach failed fits,
 * missing percentages and lists of unequal length. An evaluation is often copied and then altered
 * step by step, so later checks in such a test rely on the changes made before them. Strings are
 * compared exactly, so a change in rounding or wording fails here.
 */
#include "app/pages/mass_balance/mass_balance_logic.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace quarvel {
namespace {

// A two-phase project whose fits all succeed: melt and olivine from a bulk
// that lost some of its iron.
Project two_phase_project() {
  Project p = default_project();
  // The bulk is 0.60 melt plus 0.36 olivine, except for iron. SiO2 is 0.6 * 60 + 0.36 * 40 = 50.4
  // and MgO is 18 + 14.4 = 32.4, but FeOT would be 6 + 7.2 = 13.2 against the 17.2 entered. The
  // missing 4.0 is 23.26 % of the initial iron oxide. Expected values in several tests below rest
  // on these numbers, so changing a composition changes them too.
  p.charge.materials[0].comp = composition_from_pairs({{"SiO2", 50.4}, {"FeOT", 17.2}, {"MgO", 32.4}});
  PhaseEntry melt;
  melt.phase.name = "Melt";
  melt.phase.comp = composition_from_pairs({{"SiO2", 60.0}, {"FeOT", 10.0}, {"MgO", 30.0}});
  melt.phase.restore = true;
  melt.choice = "Silicate glass/melt";
  PhaseEntry olivine;
  olivine.phase.name = "Olivine";
  olivine.phase.comp = composition_from_pairs({{"SiO2", 40.0}, {"FeOT", 20.0}, {"MgO", 40.0}});
  olivine.phase.restore = true;
  olivine.choice = "Olivine";
  p.phases = {melt, olivine};
  // An index into the phases list, so it has to follow the order in which the phases are stored.
  p.melt = 0;
  p.source = FitKind::Wet;
  return p;
}

// Builds a solved fit without running the solver. Modes are the yields divided by their sum, so
// 0.6 and 0.36 give 0.625 and 0.375. The yields must not add up to zero, or the modes become NaN;
// names and yields are expected to have the same length.
FitRecord record_with(std::vector<std::string> names, std::vector<double> yields) {
  FitRecord f;
  f.names = std::move(names);
  f.yields = yields;
  double sum = 0.0;
  for (double y : yields) sum += y;
  for (double y : yields) f.modes.push_back(y / sum);
  f.sum_of_yields = sum;
  f.status = std::string(STATUS_SOLVED);
  return f;
}

TEST(MassBalanceLogic, NothingToFitNamesTheStepThatIsMissing) {
  Project project = two_phase_project();
  EXPECT_FALSE(nothing_to_fit(project, evaluate_project(project, false)));

  // Each case alters its own copy, so the complete project stays available for the later ones.
  Project inactive = project;
  for (PhaseEntry& e : inactive.phases) e.phase.active = false;
  auto card = nothing_to_fit(inactive, evaluate_project(inactive, false));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->button, "Go to Analyses");
  EXPECT_EQ(card->target, Page::Analyses);
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix. The same idiom is used further down.
  EXPECT_EQ(card->message.rfind("There are no active phases to fit.", 0), 0u);

  // No active phase wins over a starting composition that is missing too.
  inactive.charge.materials[0].comp = Composition{};
  EXPECT_EQ(nothing_to_fit(inactive, evaluate_project(inactive, false))->button, "Go to Analyses");

  Project no_bulk = project;
  no_bulk.charge.materials[0].comp = Composition{};
  card = nothing_to_fit(no_bulk, evaluate_project(no_bulk, false));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->button, "Go to Charge");
  EXPECT_EQ(card->target, Page::Charge);
  // When the evaluation as a whole fails, the card repeats its error word for word.
  EXPECT_EQ(card->message, evaluate_project(no_bulk, false).error());

  // An evaluation whose fits all failed: the Wet fit's reason.
  Evaluation failed;
  // Here the evaluation itself succeeds and each fit inside it holds an error, a different level
  // of failure from the missing composition above. Each reason carries its own fit's label, so the
  // check can tell whose reason the card took.
  for (FitKind kind : ALL_FIT_KINDS) failed.fits.emplace_back(kind, FitResult(Error{"reason of " + std::string(fit_kind_label(kind))}));
  card = nothing_to_fit(project, ProjectEvaluation(failed));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->message, "reason of Wet_MB");
  EXPECT_EQ(card->button, "Go to Phases");
  EXPECT_EQ(card->target, Page::Phases);
}

TEST(MassBalanceLogic, HeadlineTilesFollowTheSourceFitAndItsOwnMonteCarlo) {
  const Palette p = palette_for(true);
  const Project project = two_phase_project();
  const ProjectEvaluation evaluation = evaluate_project(project, false);
  // The dereference is unchecked and relies on the Wet fit of this project succeeding.
  const FitRecord& fit = *successful_fit(evaluation, FitKind::Wet);
  auto tiles = headline_tiles(evaluation, project, fit, p);
  // The tile gives 4.0 / 17.2 = 23.3 %. The line under it counts iron rather than its oxide: 4.0 g
  // of FeO holds 3.109 g of Fe.
  EXPECT_EQ(tiles[0].title, "Apparent Fe deficit");
  EXPECT_EQ(tiles[0].value, "23.3 %");
  EXPECT_EQ(tiles[0].sub, "3.109 g Fe per 100 g initial");
  EXPECT_EQ(tiles[0].colour, p.orange);
  EXPECT_EQ(tiles[1].value, "0.960");
  EXPECT_EQ(tiles[1].sub, "1.000 is full recovery");
  EXPECT_EQ(tiles[2].sub, "wt.% over 11 fitted oxides");
  EXPECT_EQ(tiles[3].title, "Fit (Wet_MB)");
  EXPECT_EQ(tiles[3].value, "Solved");
  EXPECT_EQ(tiles[3].sub, "check the residuals below");
  EXPECT_EQ(tiles[3].colour, p.green);

  FitRecord odd = fit;
  // Without a percentage the first tile shows "n/a" instead of a number. A status other than
  // solved turns the last tile to "Check", with the status text under it and the warning colour.
  odd.fe_deficit_pct.reset();
  odd.status = std::string(STATUS_TOO_FEW_OXIDES);
  tiles = headline_tiles(evaluation, project, odd, p);
  EXPECT_EQ(tiles[0].value, "n/a");
  EXPECT_EQ(tiles[3].value, "Check");
  EXPECT_EQ(tiles[3].sub, "Too few oxides");
  EXPECT_EQ(tiles[3].colour, p.warning);

  // A Monte Carlo result gives the interval only for the fit it was drawn on.
  Evaluation with_mc = *evaluation;
  McResult mc;
  mc.kind = FitKind::Wet;
  // The deficit percentiles are already percentages, unlike the modes, which are stored as
  // fractions.
  mc.deficit.p2_5 = 20.04;
  mc.deficit.p97_5 = 26.55;
  with_mc.monte_carlo = Result<McResult>(mc);
  tiles = headline_tiles(ProjectEvaluation(with_mc), project, fit, p);
  EXPECT_EQ(tiles[0].sub, "95 %: 20.0 to 26.6 % (scatter of the analyses)");
  // The project still uses the Wet fit, so an interval drawn on the Dry fit must not appear beside
  // its value. The tile falls back to the grams of iron, as it also does when the Monte Carlo
  // calculation failed.
  with_mc.monte_carlo->value().kind = FitKind::Dry;
  tiles = headline_tiles(ProjectEvaluation(with_mc), project, fit, p);
  EXPECT_EQ(tiles[0].sub, "3.109 g Fe per 100 g initial");
  with_mc.monte_carlo = Result<McResult>(Error{"Nothing to propagate"});
  tiles = headline_tiles(ProjectEvaluation(with_mc), project, fit, p);
  EXPECT_EQ(tiles[0].sub, "3.109 g Fe per 100 g initial");

  // The bar colours repeat after six phases, so the seventh phase has the colour of the first.
  EXPECT_EQ(mode_bar_colour(6, p), mode_bar_colour(0, p));
  EXPECT_EQ(mode_bar_colour(5, p), p.warning);
}

TEST(MassBalanceLogic, SummaryTableTakesIntervalsOnlyFromTheSameFit) {
  const Project project = two_phase_project();
  Evaluation evaluation = *evaluate_project(project, false);
  auto table = summary_table(project, ProjectEvaluation(evaluation));
  ASSERT_TRUE(table);
  // The expected table without intervals. Later checks address its rows by position: 1 and 2 are
  // the phases and 5 is the Fe deficit.
  const TextTable plain = {{"Phase", "Yield (g/g)", "Mode (wt.%)"},
                           {"Melt", "0.600", "62.5"},
                           {"Olivine", "0.360", "37.5"},
                           {"Sum of yields", "0.960", ""},
                           {"RMSE (wt.%)", "0.000", ""},
                           {"Fe deficit (% of initial Fe)", "23.3", ""},
                           {"Fit", "Wet_MB", ""}};
  EXPECT_EQ(*table, plain);

  McResult mc;
  mc.kind = FitKind::Wet;
  mc.phase_names = {"Olivine", "Melt "};  // "Melt " is not "Melt": no interval for the melt
  Percentiles olivine;
  // Mode percentiles are fractions and are multiplied by 100 for the table: 0.3512 and 0.3987
  // become "35.1 to 39.9". Olivine comes first here but second in the project, so its interval has
  // to be found by name and not by position.
  olivine.p16 = 0.3512;
  olivine.p84 = 0.3987;
  mc.modes = {olivine, Percentiles{}};
  mc.deficit.p16 = 21.04;
  mc.deficit.p84 = 25.96;
  evaluation.monte_carlo = Result<McResult>(mc);
  table = summary_table(project, ProjectEvaluation(evaluation));
  ASSERT_TRUE(table);
  // The heading announces the intervals as soon as the Monte Carlo result belongs to the source
  // fit, even if one of the phases has none.
  EXPECT_EQ((*table)[0][2], "Mode (wt.%; 68 % interval)");
  EXPECT_EQ((*table)[1][2], "62.5");
  EXPECT_EQ((*table)[2][2], "37.5 (35.1 to 39.9)");
  EXPECT_EQ((*table)[5][1], "23.3 (21.0 to 26.0)");

  // Drawn on another fit: the table leaves the intervals out altogether.
  evaluation.monte_carlo->value().kind = FitKind::Dry;
  EXPECT_EQ(*summary_table(project, ProjectEvaluation(evaluation)), plain);

  // A source fit that failed: nothing to copy, and the status says so.
  Project failing = project;
  failing.source = FitKind::Dry;
  // The fits are addressed by position here: entry 0 is Wet and entry 1 is Dry. The project left
  // on Wet still gets its table from the same evaluation, because the failure of another fit does
  // not matter to it.
  evaluation.fits[1].second = FitResult(Error{"No feasible non-negative solution"});
  EXPECT_FALSE(summary_table(failing, ProjectEvaluation(evaluation)));
  EXPECT_EQ(summary_copy_status(failing, ProjectEvaluation(evaluation)),
            "Nothing copied: the Dry_MB fit has no result, so there is no summary to copy.");
  EXPECT_EQ(summary_copy_status(project, ProjectEvaluation(evaluation)), "Summary table copied to the clipboard.");
  EXPECT_FALSE(summary_table(project, ProjectEvaluation(Error{"Enter the starting composition"})));

  // No deficit percentage: "n/a", also beside a Monte Carlo result.
  evaluation.monte_carlo->value().kind = FitKind::Wet;
  // The Monte Carlo result is set back to Wet first, so an interval is at hand; with no percentage
  // to attach it to, the cell must still be a plain "n/a".
  evaluation.fits[0].second.value().fe_deficit_pct.reset();
  EXPECT_EQ((*summary_table(project, ProjectEvaluation(evaluation)))[5][1], "n/a");
}

TEST(MassBalanceLogic, SavedStatusWarnsWhenTheResultsAreOlderThanTheInputs) {
  EXPECT_EQ(saved_results_status("Report", false), "Report saved.");
  EXPECT_EQ(saved_results_status("Workbook", false), "Workbook saved.");
  const std::string stale = saved_results_status("Workbook", true);
  // The saved message stays at the front and the warning follows it, so the user learns both that
  // the file was written and that its numbers are old.
  EXPECT_EQ(stale.rfind("Workbook saved. ", 0), 0u);
  EXPECT_NE(stale.find("from before the last changes"), std::string::npos);
}

TEST(MassBalanceLogic, ComparisonRowsFormatEveryQuantity) {
  FitRecord f = record_with({"Melt", "Olivine"}, {0.6, 0.36});
  f.dry_basis = true;
  f.fe_deficit_pct = 23.255814;
  f.fe_deficit = 4.0;
  f.fe_deficit_fe = 3.1092371;
  f.weighted_ss = 0.0;
  // Small enough to vanish at five decimals, so the RMSE row shows 0.00000.
  f.rmse = 1.23456e-6;
  f.n_fitted = 11;
  f.gram_det = 0.000012;
  // Each row pairs a label with a function that formats one quantity of whatever fit it is given.
  // The cells are therefore worked out at the call, and the changes made to the record below show
  // up without building the rows again.
  const auto rows = comparison_rows(f);
  // Ten fixed rows, then one mode row per phase and one yield row per phase: 10 + 2 + 2 = 14. That
  // puts the Olivine mode at index 11 and its yield at index 13.
  ASSERT_EQ(rows.size(), 14u);
  std::vector<std::pair<std::string, std::string>> got;
  for (const FitRow& row : rows) got.emplace_back(row.label, row.cell(f));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Status", "Solved; inspect fit"},
      {"Basis", "dry"},
      {"Fe deficit (% of initial Fe)", "23.256"},
      {"Fe deficit (g FeO eq. / 100 g)", "4.0000"},
      {"Fe deficit (g Fe / 100 g)", "3.1092"},
      {"Sum of yields", "0.96000"},
      {"Weighted SS", "0.00000"},
      {"RMSE (wt.%)", "0.00000"},
      {"Fitted oxides / phases", "11 / 2"},
      {"Gram determinant", "1.200e-5"},
      {"Melt mode (wt.%)", "62.500"},
      {"Olivine mode (wt.%)", "37.500"},
      {"Melt yield", "0.60000"},
      {"Olivine yield", "0.36000"},
  };
  EXPECT_EQ(got, want);
  f.fe_deficit_pct.reset();
  f.gram_det = 0.0;
  // A missing percentage reads "undefined" in this table, where the tiles and the summary say
  // "n/a". The Gram determinant is written with an exponent, and zero has to work there too.
  EXPECT_EQ(rows[2].cell(f), "undefined");
  EXPECT_EQ(rows[9].cell(f), "0.000e0");
  f.gram_det = 1500.0;
  EXPECT_EQ(rows[9].cell(f), "1.500e3");
  // A fit with fewer phases than the row list shows an empty cell, not a fault.
  const FitRecord shorter = record_with({"Melt"}, {1.0});
  EXPECT_EQ(rows[11].cell(shorter), "");
  EXPECT_EQ(rows[13].cell(shorter), "");
}

TEST(MassBalanceLogic, FitNotesListFailuresAndTheWetBasisNoteOnce) {
  Evaluation ev;
  FitRecord wet = record_with({"A"}, {1.0});
  // Both fits carry the same two notes. The one on the wet basis is listed under Wet_MB alone,
  // while the other is repeated for each fit, which makes three lines; the error of the third fit
  // adds the fourth.
  wet.notes = {"Wet basis: entered H2O and CO2 are treated as measured.", "Other note"};
  FitRecord dry = wet;
  ev.fits = {{FitKind::Wet, FitResult(wet)},
             {FitKind::Dry, FitResult(dry)},
             {FitKind::SelectedRaw, FitResult(Error{"Too few oxides to fit"})}};
  const auto lines = fit_note_lines(ev);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "Wet_MB: Wet basis: entered H2O and CO2 are treated as measured.");
  EXPECT_EQ(lines[1].text, "Wet_MB: Other note");
  EXPECT_EQ(lines[2].text, "Dry_MB: Other note");
  EXPECT_EQ(lines[3].text, "Selected_raw: Too few oxides to fit");
  EXPECT_TRUE(lines[3].error);
  EXPECT_FALSE(lines[0].error);
}

TEST(MassBalanceLogic, LoadFractionRangesHaveNoDecimals) {
  Project project = default_project();
  JointLoadSolve joint;
  // Three fractions but two ranges. Fractions are shown in per cent with one decimal, 0.2731 as
  // 27.3, and the range limits as whole numbers, 0.214 to 0.336 as "21 - 34".
  joint.fractions = {0.2731, 0.7269, 0.5};
  joint.ranges = {{0.214, 0.336}, {0.664, 0.786}};
  const auto rows = load_fraction_rows(joint, project);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::array<std::string, 3>{"Starting material A", "27.3", "21 - 34"}));
  EXPECT_EQ(rows[1], (std::array<std::string, 3>{"Starting material B", "72.7", "66 - 79"}));
  EXPECT_EQ(rows[2][2], "");  // no range given: an empty cell
}

TEST(MassBalanceLogic, ResidualBarsAndTheBarUnderAClick) {
  FitRecord f;
  f.difference[SIO2] = 0.0;
  f.fitted[SIO2] = true;                     // fitted: a bar even at zero
  f.difference[TIO2] = 5e-10;                // neither: no bar
  f.difference[FEOT] = -4.0;                 // not fitted, but off
  f.difference[H2O] = 2.0;                   // never a bar
  // Minor oxides follow the same rule as the others: SO3 is off by 0.25 and gets a bar, while NiO
  // is neither fitted nor off and gets none.
  f.minor_rows = {{"SO3", 0, 0, 0.25, false}, {"NiO", 0, 0, 0.0, false}};
  const auto bars = residual_bars(f);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].oxide, "SiO2");
  EXPECT_EQ(bars[1].oxide, "FeOT");
  EXPECT_FALSE(bars[1].fitted);
  EXPECT_EQ(bars[2].oxide, "SO3");

  struct Case {
    double x;
    std::optional<std::size_t> bar;
  };
  // Bar i is centred on i and the position is rounded to the nearest whole number. With four bars,
  // 2.4 gives bar 2 and 2.5 gives bar 3; -0.6 rounds to -1 and 3.6 to 4, both outside. NaN has to
  // be turned away before it becomes an index.
  const Case cases[] = {{-0.4, 0}, {2.4, 2}, {2.5, 3}, {-0.6, std::nullopt}, {3.6, std::nullopt},
                        {0.49, 0}, {NAN, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(residual_bar_at(c.x, 4), c.bar) << c.x;
}

TEST(MassBalanceLogic, ResidualTableAndContributions) {
  const Project project = two_phase_project();
  const ProjectEvaluation evaluation = evaluate_project(project, false);
  const FitRecord& fit = *successful_fit(evaluation, FitKind::Wet);
  const auto rows = residual_table_rows(fit);
  ASSERT_EQ(rows.size(), 14u);
  // The oxide constants serve as row indices, so the row order has to match them.
  EXPECT_EQ(rows[H2O].label, "H2O");
  EXPECT_EQ(rows[FEOT].cell(fit), "-4.0000");
  // The star marks an oxide that took part in the fit. FeOT has none: its 4.0 is missing from the
  // balance although the RMSE is zero.
  EXPECT_EQ(rows[SIO2].cell(fit), "+0.0000 *");

  const ContributionRows feot = contribution_rows(fit, FEOT);
  ASSERT_EQ(feot.phases.size(), 2u);
  // The columns multiply across: 10.000 wt.% times a yield of 0.6000 gives 6.000, which is 6.0 /
  // 13.2 = 45.5 % of the calculated FeOT.
  EXPECT_EQ(feot.phases[0], (std::array<std::string, 5>{"Melt", "10.000", "0.6000", "6.000", "45.5"}));
  EXPECT_EQ(feot.phases[1], (std::array<std::string, 5>{"Olivine", "20.000", "0.3600", "7.200", "54.5"}));
  EXPECT_EQ(feot.summary[0], (std::pair<std::string, std::string>{"Calculated", "+13.200"}));
  EXPECT_EQ(feot.summary[1], (std::pair<std::string, std::string>{"Loaded (target)", "+17.200"}));
  EXPECT_EQ(feot.summary[2], (std::pair<std::string, std::string>{"Calculated - loaded", "-4.000"}));
  // Nothing calculated for the component: the share is "-" rather than a division by zero.
  EXPECT_EQ(contribution_rows(fit, CAO).phases[0][4], "-");
}

TEST(MassBalanceLogic, RestorationRowsMarkTheMeltAndJudgeKd) {
  const Palette p = palette_for(false);
  // Unlike the palette colours, so the check below shows that the colour handed in is the one used
  // for a verdict outside the range.
  const Rgba warning{1, 2, 3};
  Project project = two_phase_project();
  project.melt.reset();  // the class, not the melt reference, makes the melt row
  project.phases.push_back(project.phases[1]);
  project.phases[2].phase.name = "Olivine 2";
  // The fourth name has no entry in the project. Its row is still made, but without a verdict,
  // since no mineral class is known for it.
  const FitRecord fit = record_with({"Melt", "Olivine", "Olivine 2", "Unknown"}, {0.5, 0.3, 0.1, 0.1});
  Restoration r;
  // The lists of the restoration run parallel to the names in the fit, not to the phases of the
  // project.
  r.k = {1.0, 0.31, 0.40, 0.2};
  r.fe_addition = {0.5, -0.25, 0.0, 0.0};
  r.restored_mode = {0.5, 0.3, 0.1, 0.1};
  r.restored_comp = {Composition{}, Composition{}, Composition{}};  // one short: the cell stays empty-ish, no fault

  auto rows = restoration_rows(fit, project, r, p, warning);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].melt);
  EXPECT_EQ(rows[0].k, "melt");
  EXPECT_EQ(rows[0].kd, "-");
  EXPECT_EQ(rows[0].kd_hover, "");
  EXPECT_FALSE(rows[0].verdict);
  ASSERT_TRUE(rows[1].verdict);
  // The accepted range runs from 0.27 to 0.33, so 0.31 lies within it and the 0.40 of the second
  // olivine lies above.
  EXPECT_EQ(rows[1].verdict->text, "within 0.30 \xC2\xB1 0.03");
  EXPECT_EQ(rows[1].verdict->colour, p.green);
  EXPECT_EQ(rows[1].verdict->hover.rfind("Fe-Mg exchange between this mineral and the melt at equilibrium: K_D = 0.30 "
                                         "\xC2\xB1 0.03 (",
                                         0),
            0u);
  EXPECT_EQ(rows[2].verdict->text, "above 0.30 \xC2\xB1 0.03");
  EXPECT_EQ(rows[2].verdict->colour, warning);
  EXPECT_FALSE(rows[3].verdict);  // no entry of that name
  EXPECT_EQ(rows[1].k, rows[1].kd);  // Fe3+ ratio 0
  EXPECT_EQ(rows[1].kd_hover,
            "k / (1 - melt Fe3+/total Fe), with melt Fe3+/total Fe = 0 (Fit settings). Fe3+ in the mineral is neglected.");
  EXPECT_EQ(rows[1].fe_added, "-0.250");
  EXPECT_EQ(rows[2].fe_added, "+0.000");
  // The list of restored compositions ends before this phase, so the cell reads "NaN" instead of
  // the list being read past its end.
  EXPECT_EQ(rows[3].restored_feot, "NaN");

  project.cipw_fe3 = 0.15;
  rows = restoration_rows(fit, project, r, p, warning);
  // 0.31 / (1 - 0.15) = 0.3647.
  EXPECT_EQ(rows[1].kd, "0.3647");
  EXPECT_NE(rows[1].kd_hover.find("= 0.15 (Fit settings)"), std::string::npos);
  project.cipw_fe3 = 1.0;  // guarded: divides by 1e-9
  rows = restoration_rows(fit, project, r, p, warning);
  EXPECT_EQ(rows[1].kd, fmt_fixed(0.31 / 1e-9, 4));
}

TEST(MassBalanceLogic, MonteCarloLineRowsPairAndPoints) {
  McResult mc;
  mc.kind = FitKind::Dry;
  mc.seed = 20261202;
  mc.attempted = 2000;
  mc.feasible = 1998;
  mc.boundary_fraction = 0.126;
  mc.verdict = "Fe deficit (95 % interval above zero)";
  mc.phase_names = {"Melt", "Olivine"};
  // The values stand in the order middle, 68 % interval, 95 % interval, which is also the order of
  // the table columns.
  Percentiles melt{0.6, 0.58, 0.62, 0.55, 0.65};
  mc.modes = {melt, melt};
  mc.sum_of_yields = Percentiles{0.96, 0.95, 0.97, 0.94, 0.98};
  mc.deficit = Percentiles{23.3, 21.0, 25.5, 19.0, 27.25};
  EXPECT_EQ(monte_carlo_line(mc),
            "Dry_MB: seed 20261202, 1998 of 2000 draws feasible, 13 % boundary solutions. Fe deficit (95 % interval "
            "above zero).");
  const auto rows = monte_carlo_rows(mc);
  // One row per phase, then the sum of yields and the deficit. Modes are multiplied by 100, but
  // the deficit is printed as it stands because it is already in per cent.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::array<std::string, 4>{"Melt mode (wt.%)", "60.000", "58.000 to 62.000", "55.000 to 65.000"}));
  EXPECT_EQ(rows[3], (std::array<std::string, 4>{"Fe deficit (%)", "23.300", "21.000 to 25.500", "19.000 to 27.250"}));
  mc.modes.pop_back();  // a shorter list drops the row rather than failing
  EXPECT_EQ(monte_carlo_rows(mc).size(), 3u);

  using Pair = std::pair<std::size_t, std::size_t>;
  // Each index is first limited to the last phase; if the two are then equal, the pair goes back
  // to the first two phases. With 3 phases {4, 1} becomes {2, 1}. With 2 phases {3, 2} becomes {1,
  // 1} and so {0, 1}. With one phase or none there is no second choice, and both end at 0.
  EXPECT_EQ(corrected_mode_pair({3, 2}, 2), (Pair{0, 1}));
  EXPECT_EQ(corrected_mode_pair({2, 2}, 5), (Pair{0, 1}));
  EXPECT_EQ(corrected_mode_pair({4, 1}, 5), (Pair{4, 1}));
  EXPECT_EQ(corrected_mode_pair({4, 1}, 3), (Pair{2, 1}));
  EXPECT_EQ(corrected_mode_pair({0, 1}, 1), (Pair{0, 0}));
  EXPECT_EQ(corrected_mode_pair({0, 1}, 0), (Pair{0, 0}));

  // 5000 draws are reduced to 3000 points, and the fractions become per cent. If one phase has
  // fewer samples the shorter list sets the count, and an index without samples gives no points at
  // all.
  mc.mode_samples = {std::vector<double>(5000, 0.5), std::vector<double>(5000, 0.25)};
  const auto points = mode_pair_points(mc, {0, 1});
  ASSERT_EQ(points.size(), 3000u);
  EXPECT_EQ(points[0], (PlotPoint{50.0, 25.0}));
  mc.mode_samples[1].resize(7);
  EXPECT_EQ(mode_pair_points(mc, {0, 1}).size(), 7u);
  EXPECT_TRUE(mode_pair_points(mc, {0, 4}).empty());
}

TEST(MassBalanceLogic, CipwRowsLeaveOutZeroMineralsButKeepTheSummary) {
  CipwNorm norm;
  // Weights are stored by position, one per mineral, and the rows take their labels from that
  // position: 0 is Quartz and 3 is Nepheline.
  norm.weights.assign(31, 0.0);
  norm.weights[0] = 12.345;   // Quartz
  norm.weights[3] = NAN;      // Nepheline: not a number is not zero
  norm.total = 100.0;
  const auto rows = cipw_rows(norm);
  // Two minerals that are not zero, then four summary rows from "Total" to "Differentiation
  // index".
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].label, "Quartz");
  EXPECT_EQ(rows[0].value, "12.35");
  EXPECT_EQ(rows[1].label, "Nepheline");
  EXPECT_EQ(rows[1].value, "NaN");
  EXPECT_EQ(rows[2].label, "Total");
  EXPECT_TRUE(rows[2].strong);
  EXPECT_EQ(rows[5].label, "Differentiation index");
}

TEST(MassBalanceLogic, AnalysesChartNameTakesFeOTAsFeO) {
  // The Analyses chart lists this oxide under another name, so a jump from the residual chart has
  // to translate it. Other names pass through unchanged.
  EXPECT_EQ(analyses_chart_name("FeOT"), "FeO");
  EXPECT_EQ(analyses_chart_name("MgO"), "MgO");
}

}  // namespace
}  // namespace quarvel
