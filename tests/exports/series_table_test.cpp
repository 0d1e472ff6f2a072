/*
 * Pins the exact CSV text, the sort order and the cell wording of a table that sets several runs
 * side by side. The fixtures hand_run and failed_run build the runs in memory, series_quantities
 * derives the columns from the whole set, and series_table_csv writes one line per run under those
 * columns. A phase or an interval found in one run therefore adds fields to the lines of the
 * others.
 */
#include "exports/series_table.h"

#include <gtest/gtest.h>

#include "exports/series_fixtures.h"

namespace quarvel {
namespace {

using series_fixtures::failed_run;
using series_fixtures::hand_run;

TEST(SeriesTable, CsvWithoutIntervals) {
  std::vector<SeriesRun> runs;
  // The quotes in the label come out doubled. The typed units are converted: 15 kbar is 1.5 GPa,
  // 1523 - 273.15 is 1249.85 C and 90 min is 1.5 h. Modes are fractions here and percent in the
  // CSV, so 0.625 becomes 62.5.
  runs.push_back(hand_run({.label = "T \"1\"", .file = "t1.quarvel", .pressure = "15 kbar", .temperature = "1523 K",
                           .duration = "90 min", .phases = {"Melt", "Ol"}, .modes = {0.625, 0.375}}));
  // The comma in this file name would split the field if texts were not quoted. A failed run keeps
  // its label, file and fit, gives its reason as the status and leaves the number fields empty.
  runs.push_back(failed_run("bad", "bad, old.json"));
  // "overnight" does not read as a time, so the text is kept and the hours stay empty. The literal
  // breaks before "C" because C would otherwise count as another digit of the hex escape.
  runs.push_back(hand_run({.label = "T3", .file = "t3.quarvel", .pressure = "1 GPa", .temperature = "1250 \xC2\xB0" "C",
                           .duration = "overnight", .phases = {"Ol", "Cpx"}, .modes = {0.5, 0.5},
                           .deficit_pct = std::nullopt}));
  const std::string csv = series_table_csv(runs, series_quantities(runs));
  EXPECT_EQ(csv,
            "Run,File,Pressure,Temperature,Duration,Pressure (GPa),Temperature (C),Duration (h),Fit,Status,"
            "\"Fe deficit (%)\",\"Fe deficit (g Fe / 100 g)\",\"Sum of yields\",\"RMSE (wt.%)\","
            "\"Restored melt FeOT/MgO\",\"Melt (wt.%)\",\"Ol (wt.%)\",\"Cpx (wt.%)\"\n"
            "\"T \"\"1\"\"\",\"t1.quarvel\",\"15 kbar\",\"1523 K\",\"90 min\",1.5,1249.85,1.5,\"Dry_MB\","
            "\"Solved; inspect fit\",12.500000,1.250000,0.980000,0.050000,,62.500000,37.500000,\n"
            "\"bad\",\"bad, old.json\",\"\",\"\",\"\",,,,\"Dry_MB\",\"Starting material A: enter the composition\","
            ",,,,,,,\n"
            "\"T3\",\"t3.quarvel\",\"1 GPa\",\"1250 \xC2\xB0" "C\",\"overnight\",1,1250,,\"Dry_MB\","
            "\"Solved; inspect fit\",,1.250000,0.980000,0.050000,,,50.000000,50.000000\n");
}

TEST(SeriesTable, CsvWithIntervalsGivesEveryRowTheirFields) {
  std::vector<SeriesRun> runs;
  // The four values are the 2.5, 16, 84 and 97.5 % points, in the order of the added columns.
  runs.push_back(hand_run({.label = "A", .file = "a.quarvel", .phases = {"Melt"}, .modes = {1.0}, .deficit_pct = 10.0,
                           .mc_deficit = std::vector<double>{6, 8, 12, 14}}));
  // This run has no intervals, so four empty fields follow each value that has them in run A. 2 d
  // becomes 48 h, and the negative deficit keeps its sign.
  runs.push_back(hand_run({.label = "B", .file = "b.quarvel", .duration = "2 d", .phases = {"Melt"}, .modes = {1.0},
                           .deficit_pct = -2.0}));
  const std::string csv = series_table_csv(runs, series_quantities(runs));
  EXPECT_EQ(csv,
            "Run,File,Pressure,Temperature,Duration,Pressure (GPa),Temperature (C),Duration (h),Fit,Status,"
            "\"Fe deficit (%)\",\"Fe deficit (%) 2.5 %\",\"Fe deficit (%) 16 %\",\"Fe deficit (%) 84 %\","
            "\"Fe deficit (%) 97.5 %\",\"Fe deficit (g Fe / 100 g)\","
            "\"Sum of yields\",\"Sum of yields 2.5 %\",\"Sum of yields 16 %\",\"Sum of yields 84 %\","
            "\"Sum of yields 97.5 %\",\"RMSE (wt.%)\",\"Restored melt FeOT/MgO\","
            "\"Melt (wt.%)\",\"Melt (wt.%) 2.5 %\",\"Melt (wt.%) 16 %\",\"Melt (wt.%) 84 %\",\"Melt (wt.%) 97.5 %\"\n"
            "\"A\",\"a.quarvel\",\"\",\"\",\"\",,,,\"Dry_MB\",\"Solved; inspect fit\","
            "10.000000,6.000000,8.000000,12.000000,14.000000,1.250000,"
            "0.980000,0.960000,0.970000,0.990000,1.000000,0.050000,,"
            "100.000000,98.000000,99.000000,101.000000,102.000000\n"
            "\"B\",\"b.quarvel\",\"\",\"\",\"2 d\",,,48,\"Dry_MB\",\"Solved; inspect fit\","
            "-2.000000,,,,,1.250000,0.980000,,,,,0.050000,,100.000000,,,,\n");
}

TEST(SeriesTable, SortByLabelComparesBytesAndKeepsTies) {
  std::vector<SeriesRun> runs;
  for (const char* label : {"b", "B", "a10", "\xC3\xA9t\xC3\xA9", "a2", "a", "b"}) runs.push_back(failed_run(label, ""));
  // The two runs labelled "b" differ only in their file, which shows whether the sort kept their
  // order.
  runs[0].file = "first b";
  runs[6].file = "second b";
  sort_runs_by_label(runs);
  std::vector<std::string> order;
  for (const auto& run : runs) order.push_back(run.label);
  // Bytes decide: "B" (0x42) precedes "a" (0x61), "a10" precedes "a2", and the accented label
  // starts with 0xC3, after all ASCII.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "a10", "a2", "b", "b", "\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(runs[4].file, "first b");
  EXPECT_EQ(runs[5].file, "second b");
}

TEST(SeriesTable, CellTexts) {
  EXPECT_EQ(series_value_text(12.3456), "12.346");
  // The inner pair of the four values is the 68 % range and the outer pair the 95 % range.
  EXPECT_EQ(series_interval_text({1, 2.25, 3.5, 4}), "Monte Carlo: 68 % 2.250 to 3.500; 95 % 1.000 to 4.000");
  EXPECT_FALSE(source_fit_solved(failed_run("x", "")));
  EXPECT_TRUE(source_fit_solved(hand_run({.label = "A", .phases = {"Melt"}, .modes = {1.0}})));
  SeriesRun other_fit = hand_run({.label = "A", .phases = {"Melt"}, .modes = {1.0}});
  // The same run no longer counts as solved once its source names another fit, so the check
  // follows the selected fit.
  other_fit.project.source = FitKind::Wet;
  EXPECT_FALSE(source_fit_solved(other_fit));
}

}  // namespace
}  // namespace quarvel
