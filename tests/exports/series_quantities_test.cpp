/*
 * Checks how runs are turned into columns of values and intervals, and how numbers are read from
 * free-text run details. The helpers assemble evaluations by hand, so each expected number can be
 * traced to a literal here. Five fixed quantities always come first, followed by one column per
 * phase name, and each column has one entry per run even where that entry is empty. Values come
 * from the source fit and intervals from the Monte Carlo result, so either can be present without
 * the other.
 */
#include "exports/series_quantities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/text.h"

namespace quarvel {
namespace {

using Row = std::vector<std::optional<double>>;

// Modes are fractions of one, while the phase columns are in weight percent: 0.5 is expected back
// as 50.
FitRecord fit_of(FitKind kind, std::vector<std::string> names, std::vector<double> modes,
                 std::optional<double> deficit_pct = 12.5) {
  FitRecord fit;
  fit.kind = kind;
  fit.status = "Solved; inspect fit";
  fit.names = std::move(names);
  fit.modes = std::move(modes);
  fit.yields = fit.modes;
  fit.fe_deficit_pct = deficit_pct;
  fit.fe_deficit_fe = 1.25;
  fit.sum_of_yields = 0.98;
  fit.rmse = 0.05;
  return fit;
}

McResult mc_of(std::vector<std::string> names) {
  McResult mc;
  // The order is median, 16, 84, 2.5, 97.5, so this reads back as the interval 6, 8, 12, 14.
  mc.deficit = {10, 8, 12, 6, 14};
  mc.sum_of_yields = {0.98, 0.97, 0.99, 0.96, 1.0};
  for (std::size_t i = 0; i < names.size(); ++i)
    mc.modes.push_back({0.5, 0.4 + 0.01 * static_cast<double>(i), 0.6, 0.3, 0.7});
  // The names are moved only after the loop, which still needs their count.
  mc.phase_names = std::move(names);
  return mc;
}

// A run whose source fit (Dry) is `source_fit`; the Wet fit always solves.
SeriesRun run_of(FitResult source_fit, std::optional<Result<McResult>> mc = std::nullopt,
                 std::optional<Result<Restoration>> restoration = std::nullopt) {
  Evaluation evaluation;
  // The Wet fit is placed first, so code that took the first fit instead of the project's source
  // would produce a "Wet only" column and fail.
  evaluation.fits.emplace_back(FitKind::Wet, fit_of(FitKind::Wet, {"Wet only"}, {1.0}));
  evaluation.fits.emplace_back(FitKind::Dry, std::move(source_fit));
  evaluation.monte_carlo = std::move(mc);
  evaluation.restoration = std::move(restoration);
  Project project = default_project();
  project.source = FitKind::Dry;
  return SeriesRun{project, std::move(evaluation), "run", "run.quarvel"};
}

SeriesRun failed_run() {
  return SeriesRun{default_project(), ProjectEvaluation(Error{"Starting material A: enter the composition"}), "bad",
                   "bad.quarvel"};
}

std::vector<std::string> names_of(const std::vector<SeriesQuantity>& list) {
  std::vector<std::string> names;
  for (const auto& q : list) names.push_back(q.name);
  return names;
}

TEST(SeriesQuantities, FixedQuantitiesThenOneColumnPerPhaseName) {
  std::vector<SeriesRun> runs;
  runs.push_back(run_of(fit_of(FitKind::Dry, {"Melt", "Cpx", "Olivine"}, {0.5, 0.3, 0.2})));
  runs.push_back(failed_run());
  runs.push_back(run_of(fit_of(FitKind::Dry, {"Melt", "Clinopyroxene", "olivine", "Olivine "}, {0.4, 0.3, 0.2, 0.1})));
  const auto list = series_quantities(runs);
  // Phase columns appear in the order the names are first met across the runs. Names are compared
  // exactly, so Olivine, olivine and "Olivine " with a trailing space make three columns, and Cpx
  // is not merged with Clinopyroxene.
  EXPECT_EQ(names_of(list),
            (std::vector<std::string>{"Fe deficit (%)", "Fe deficit (g Fe / 100 g)", "Sum of yields", "RMSE (wt.%)",
                                      "Restored melt FeOT/MgO", "Melt (wt.%)", "Cpx (wt.%)", "Olivine (wt.%)",
                                      "Clinopyroxene (wt.%)", "olivine (wt.%)", "Olivine  (wt.%)"}));
  for (const auto& q : list) {
    ASSERT_EQ(q.values.size(), 3u);
    ASSERT_EQ(q.intervals.size(), 3u);
    EXPECT_FALSE(q.values[1]) << q.name << ": a failed evaluation has no values";
  }
  EXPECT_EQ(list[0].values, (Row{12.5, std::nullopt, 12.5}));
  EXPECT_EQ(list[1].values, (Row{1.25, std::nullopt, 1.25}));
  EXPECT_EQ(list[2].values, (Row{0.98, std::nullopt, 0.98}));
  EXPECT_EQ(list[3].values, (Row{0.05, std::nullopt, 0.05}));
  EXPECT_EQ(list[5].values, (Row{50, std::nullopt, 40}));
  // A phase that a run does not have gives an empty entry and not zero: Cpx occurs in the first
  // run only, Clinopyroxene in the third only.
  EXPECT_EQ(list[6].values, (Row{30, std::nullopt, std::nullopt}));
  EXPECT_EQ(list[8].values, (Row{std::nullopt, std::nullopt, 30}));
}

TEST(SeriesQuantities, ValuesComeFromTheSourceFitAlone) {
  std::vector<SeriesRun> runs;
  runs.push_back(run_of(FitResult(Error{"No feasible non-negative solution"})));
  const auto list = series_quantities(runs);
  // The source fit failed, so only the five fixed columns remain, all of them empty.
  ASSERT_EQ(list.size(), 5u) << "the Wet fit's phases are not columns";
  for (const auto& q : list) EXPECT_FALSE(q.values[0]) << q.name;
}

TEST(SeriesQuantities, IntervalsFromASuccessfulMonteCarloOnly) {
  Restoration restoration;
  restoration.z_bisection = 1.75;
  std::vector<SeriesRun> runs;
  // No percentage deficit, but Monte Carlo succeeded: an interval without a value.
  runs.push_back(run_of(fit_of(FitKind::Dry, {"Melt", "Ol"}, {0.6, 0.4}, std::nullopt), mc_of({"Melt"}), restoration));
  // In this run the fit solves but Monte Carlo and restoration both hold errors, so its values
  // must survive while its intervals and its restored ratio stay empty.
  runs.push_back(run_of(fit_of(FitKind::Dry, {"Melt", "Ol"}, {0.6, 0.4}),
                        Result<McResult>(Error{"Nothing to propagate"}), Result<Restoration>(Error{"no melt"})));
  const auto list = series_quantities(runs);
  ASSERT_EQ(list.size(), 7u);

  EXPECT_FALSE(list[0].values[0]);
  // An interval is listed from low to high, unlike the stored percentiles, which begin with the
  // median.
  EXPECT_EQ(list[0].intervals[0], (SeriesInterval{6, 8, 12, 14}));
  EXPECT_EQ(list[2].intervals[0], (SeriesInterval{0.96, 0.97, 0.99, 1.0}));
  // The deficit in grams, the RMSE and the restored ratio have no interval even when Monte Carlo
  // succeeds.
  for (std::size_t q : {1u, 3u, 4u}) EXPECT_FALSE(list[q].intervals[0]) << list[q].name;
  EXPECT_EQ(list[4].values, (Row{1.75, std::nullopt}));

  const auto& melt = list[5];
  ASSERT_TRUE(melt.intervals[0]);
  // Phase intervals are scaled to percent like the values: the stored 0.3, 0.4 and 0.7 become 30,
  // 40 and 70.
  EXPECT_DOUBLE_EQ(melt.intervals[0]->p2_5, 30);
  EXPECT_DOUBLE_EQ(melt.intervals[0]->p16, 40);
  EXPECT_DOUBLE_EQ(melt.intervals[0]->p97_5, 70);
  // A phase of the fit that the Monte Carlo result does not list.
  EXPECT_EQ(list[6].values[0], 40);
  EXPECT_FALSE(list[6].intervals[0]);
  // A failed Monte Carlo calculation gives no intervals at all.
  for (const auto& q : list) EXPECT_FALSE(q.intervals[1]) << q.name;
}

TEST(RunValue, ConvertsByTheWordAfterTheFirstNumber) {
  struct Case { const char* text; RunDetail detail; std::optional<double> value; };
  const auto T = RunDetail::Temperature, P = RunDetail::Pressure, D = RunDetail::Duration;
  // Results are in °C, GPa and hours. The first number counts and the word right after it picks
  // the conversion, ignoring case: 15 kbar / 10 = 1.5, 90 min / 60 = 1.5, 3 days * 24 = 72. An
  // unlisted word such as kelvin, hPa or secs leaves the number as it is. A comma ends the number,
  // so "1,250" gives 1, and later parts are ignored, so "2 d 4 h" gives 48. Text without a usable
  // number, such as "1.2.3 h", gives no value.
  const Case cases[] = {
      {"1523 K", T, 1523 - 273.15},
      {"1523 \xE2\x84\xAA", T, 1523 - 273.15},  // the Kelvin sign lower-cases to k
      {"1450 \xC2\xB0" "C", T, 1450},
      {"1,250 \xC2\xB0" "C", T, 1},
      {"-5 \xC2\xB0" "C", T, 5},
      {"1250 kelvin", T, 1250},
      {"15 kbar", P, 1.5},
      {"15 KB", P, 1.5},
      {"1.5GPa", P, 1.5},
      {"0.5 GPa (500 MPa)", P, 0.5},
      {"500 MPa", P, 0.5},
      {"5000 bar", P, 0.5},
      {"100 hPa", P, 100},
      {"15 kbar\xC3\xA4", P, 15},              // a letter after the unit makes another word
      {"15 kbar\xC2\xB0", P, 1.5},             // a sign after it ends the word
      {"90 min", D, 1.5},
      {"3 days", D, 72},
      {"7200 s", D, 2},
      {"48h", D, 48},
      {"2 d 4 h", D, 48},
      {"1.5 hours", D, 1.5},
      {"1. min", D, 1.0 / 60},
      {"2 secs", D, 2},
      {"2 minute", D, 2},
      {"2 second", D, 2},
      {"about 12", D, 12},
      {"1.2.3 h", D, std::nullopt},
      {"overnight", D, std::nullopt},
      {"", T, std::nullopt},
  };
  // The comparison is exact, so the conversion has to produce the same double as the expression in
  // the table.
  for (const auto& c : cases) EXPECT_EQ(parse_run_value(c.text, c.detail), c.value) << c.text;
  EXPECT_EQ(fmt_plain(*parse_run_value("1523 K", T)), "1249.85");
}

}  // namespace
}  // namespace quarvel
