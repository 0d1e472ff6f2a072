#pragma once
// The quantities that the run series table, its CSV table and its chart show
// for every run, and the conversion of free-text run details into numbers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exports/series_run.h"

namespace quarvel {

// Percentiles over a run's feasible Monte Carlo draws (the median is not kept).
struct SeriesInterval {
  double p2_5 = 0.0;
  double p16 = 0.0;
  double p84 = 0.0;
  double p97_5 = 0.0;
  bool operator==(const SeriesInterval&) const = default;
};

struct SeriesQuantity {
  std::string name;
  // One entry per run, in the order of the runs.
  std::vector<std::optional<double>> values;
  std::vector<std::optional<SeriesInterval>> intervals;
};

// Five fixed quantities read from each run's source fit, then one mode column
// per phase name met in the runs (names compared byte for byte).
std::vector<SeriesQuantity> series_quantities(const std::vector<SeriesRun>& runs);

enum class RunDetail { Temperature, Pressure, Duration };

// The first number in a run detail, converted by the unit word after it to
// degrees Celsius, GPa or hours; nothing when the text holds no readable number.
std::optional<double> parse_run_value(std::string_view text, RunDetail detail);

}  // namespace quarvel
