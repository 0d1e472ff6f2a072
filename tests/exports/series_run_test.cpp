/*
 * Checks how a path and a project become a run: the file name is cut from the path, the label is
 * chosen, and the project is evaluated with Monte Carlo. The run keeps the summary of that
 * calculation but not its samples, which the tests compare with a direct call of evaluate_project.
 * The status text is then read from the evaluation, or from the fit that the project names as its
 * source.
 */
#include "exports/series_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "core/balance/mass_balance_fixtures.h"
#include "exports/series_quantities.h"

namespace quarvel {
namespace {

using testing_fixtures::comp_of;
using testing_fixtures::example_project;

// The two-phase example with SDs on its phases, so Monte Carlo has something to vary.
Project uncertain_example(std::uint64_t draws) {
  Project project = example_project();
  project.phases[0].sd = comp_of({{SIO2, 0.5}, {MGO, 0.3}, {FEOT, 0.2}});
  project.phases[1].sd = comp_of({{SIO2, 0.4}, {MGO, 0.4}, {FEOT, 0.3}});
  project.draws = draws;
  return project;
}

TEST(SeriesRun, FileNameAfterEitherSeparator) {
  struct Case { const char* path; const char* file; };
  // Whichever separator comes last counts, even when a path mixes both kinds. A path that ends in
  // a separator gives an empty name, and one without any is returned whole.
  const Case cases[] = {{"data/runs/A.json", "A.json"}, {"data\\runs\\A.json", "A.json"}, {"C:\\x/y\\T1450.quarvel", "T1450.quarvel"},
                        {"T1450.quarvel", "T1450.quarvel"}, {"runs/", ""}, {"open project", "open project"}};
  for (const auto& c : cases) EXPECT_EQ(path_file_name(c.path), c.file) << c.path;
}

TEST(SeriesRun, LabelFromTheRunIdOrTheFileName) {
  struct Case { const char* run_id; const char* file; const char* label; };
  // The run id wins once white space is trimmed from both ends, and an id of spaces counts as
  // blank. Otherwise the file name is used without its last extension only, so "run.1.quarvel"
  // gives "run.1" and ".quarvel" gives an empty label.
  const Case cases[] = {
      {"", "T1450.quarvel", "T1450"},  {"   ", "A.json", "A"},      {"  T-1 ", "A.json", "T-1"},
      {"", "run.1.quarvel", "run.1"},  {"", ".quarvel", ""},        {"", "scan", "scan"},
      {"", "open project", "open project"},
      {"\xC2\xA0" "B-7\xE2\x80\x83", "x.json", "B-7"},  // Unicode white space on both sides
  };
  for (const auto& c : cases) {
    Project project = default_project();
    project.meta.run_id = c.run_id;
    EXPECT_EQ(series_run_label(project, c.file), c.label) << c.run_id << " / " << c.file;
  }
}

TEST(SeriesRun, EvaluatedWithMonteCarloWhateverTheProject) {
  const SeriesRun run = make_series_run("runs\\example.quarvel", uncertain_example(200));
  EXPECT_EQ(run.file, "example.quarvel");
  // The label differs from the file name, so it comes from the run id of the example project.
  EXPECT_EQ(run.label, "Synthetic example");
  ASSERT_TRUE(run.evaluation.ok()) << run.evaluation.error();
  ASSERT_TRUE(run.evaluation->monte_carlo.has_value());
  ASSERT_TRUE(run.evaluation->monte_carlo->ok()) << run.evaluation->monte_carlo->error();
  EXPECT_GT(run.evaluation->monte_carlo->value().feasible, 100u);
  EXPECT_EQ(run_status_text(run), "Solved; inspect fit");

  const auto quantities = series_quantities({run});
  // Five fixed quantities and the two phases of the example make seven, which puts the first phase
  // at index 5.
  ASSERT_EQ(quantities.size(), 7u);
  EXPECT_EQ(quantities[5].name, "Melt (wt.%)");
  EXPECT_TRUE(quantities[0].intervals[0].has_value());
  EXPECT_TRUE(quantities[5].intervals[0].has_value());
}

// Compares the stored bits and not the values, so 0.0 and -0.0 count as different, while a NaN
// equals another NaN with the same bits.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_percentiles(const Percentiles& a, const Percentiles& b) {
  return same_bits(a.median, b.median) && same_bits(a.p16, b.p16) && same_bits(a.p84, b.p84) &&
         same_bits(a.p2_5, b.p2_5) && same_bits(a.p97_5, b.p97_5);
}

TEST(SeriesRun, KeepsTheSummaryOfItsDrawsNotTheDraws) {
  // A run must not grow with its draw count: the series reads the intervals
  // only, and they stay those of the full calculation, bit for bit.
  const Project project = uncertain_example(20'000);
  const SeriesRun run = make_series_run("many.quarvel", project);
  // The reference is calculated from the same project, seed included. Bit-for-bit equality below
  // holds only while the draws are repeatable for a given project.
  const ProjectEvaluation full = evaluate_project(project, true);
  ASSERT_TRUE(run.evaluation.ok() && full.ok());
  ASSERT_TRUE(run.evaluation->monte_carlo && run.evaluation->monte_carlo->ok());
  ASSERT_TRUE(full->monte_carlo && full->monte_carlo->ok());
  const McResult& kept = run.evaluation->monte_carlo->value();
  const McResult& reference = full->monte_carlo->value();
  // The reference has one sample per feasible draw, which proves that there was something for the
  // run to drop.
  ASSERT_EQ(reference.deficit_samples.size(), reference.feasible);

  // Capacity is checked and not size, because a cleared vector has size 0 but may still hold its
  // memory.
  EXPECT_EQ(kept.deficit_samples.capacity(), 0u);
  EXPECT_EQ(kept.mode_samples.capacity(), 0u);
  EXPECT_EQ(kept.attempted, reference.attempted);
  EXPECT_EQ(kept.feasible, reference.feasible);
  EXPECT_TRUE(same_bits(kept.boundary_fraction, reference.boundary_fraction));
  EXPECT_EQ(kept.verdict, reference.verdict);
  EXPECT_EQ(kept.notes, reference.notes);
  EXPECT_EQ(kept.phase_names, reference.phase_names);
  EXPECT_TRUE(same_percentiles(kept.deficit, reference.deficit));
  EXPECT_TRUE(same_percentiles(kept.sum_of_yields, reference.sum_of_yields));
  ASSERT_EQ(kept.modes.size(), reference.modes.size());
  for (std::size_t j = 0; j < kept.modes.size(); ++j) EXPECT_TRUE(same_percentiles(kept.modes[j], reference.modes[j]));
}

TEST(SeriesRun, ADrawCountBeyondTheCapIsRefusedNotRun) {
  const SeriesRun run = make_series_run("huge.quarvel", uncertain_example(1'000'000'000'000));
  // Only the Monte Carlo part reports the refusal. The evaluation itself succeeds, so the run
  // keeps its fit and merely lacks intervals.
  ASSERT_TRUE(run.evaluation.ok());
  ASSERT_TRUE(run.evaluation->monte_carlo.has_value());
  ASSERT_FALSE(run.evaluation->monte_carlo->ok());
  EXPECT_NE(run.evaluation->monte_carlo->error().find("Too many Monte Carlo draws"), std::string::npos);
  EXPECT_FALSE(series_quantities({run})[0].intervals[0].has_value());
}

TEST(SeriesRun, StatusText) {
  const SeriesRun fresh = make_series_run("new.quarvel", default_project());
  // A default project has no composition, so the whole evaluation fails and its error becomes the
  // status.
  EXPECT_EQ(run_status_text(fresh), "Starting material A: enter the composition");
  EXPECT_EQ(fresh.label, "new");

  Evaluation failed_fit;
  failed_fit.fits.emplace_back(FitKind::Dry, FitResult(Error{"No feasible non-negative solution"}));
  // Here the evaluation succeeds but the source fit holds an error, and that error is shown.
  SeriesRun run{default_project(), failed_fit, "r", "r.json"};
  EXPECT_EQ(run_status_text(run), "No feasible non-negative solution");
  // No fit of this kind is in the evaluation, which is a different case from a fit that was tried
  // and failed.
  run.project.source = FitKind::ClosedFe;
  EXPECT_EQ(run_status_text(run), "not calculated");
}

}  // namespace
}  // namespace quarvel
