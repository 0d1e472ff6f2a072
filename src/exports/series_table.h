#pragma once
// The run series as a table: the texts of its cells on screen, its CSV form
// ("run_series.csv") and the order of "Sort by run name".
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "exports/series_quantities.h"
#include "exports/series_run.h"

namespace quarvel {

// True when some run has a Monte Carlo interval for the quantity: only then
// does the CSV table give it interval columns.
bool has_any_interval(const SeriesQuantity& quantity);

// The CSV table of the runs and their quantities, one line per run, every line
// ended by a line feed.
std::string series_table_csv(const std::vector<SeriesRun>& runs, const std::vector<SeriesQuantity>& quantities);

// Stable sort by label, comparing the labels' bytes (a prefix first).
void sort_runs_by_label(std::vector<SeriesRun>& runs);

// True when the evaluation holds the fit of the run's source kind and it solved.
bool source_fit_solved(const SeriesRun& run);

// A value cell of the on-screen table: three decimals.
std::string series_value_text(double value);

// The hover text of a value that has a Monte Carlo interval.
std::string series_interval_text(const SeriesInterval& interval);

}  // namespace quarvel
