/*
 * Turns evaluated runs and their quantities into a CSV text, and supplies the cell texts, sort
 * order and solved test used around that table. The CSV builder decides once per quantity whether
 * it gets interval columns, and both the header and each run's line follow that decision, so the
 * columns stay aligned. Quantities refer to runs by position, so sorting the runs means that their
 * quantities must be built again.
 */
#include "exports/series_table.h"

#include <algorithm>
#include <optional>

#include "core/text.h"

namespace quarvel {
namespace {

// Writes the comma even without a value, so a missing number leaves an empty field instead of
// shifting the later ones.
void append_number(std::string& line, const std::optional<double>& value, bool shortest) {
  line += ',';
  if (value) line += shortest ? fmt_plain(*value) : fmt_fixed(*value, 6);
}

}  // namespace

bool has_any_interval(const SeriesQuantity& quantity) {
  return std::any_of(quantity.intervals.begin(), quantity.intervals.end(),
                     [](const auto& interval) { return interval.has_value(); });
}

std::string series_table_csv(const std::vector<SeriesRun>& runs, const std::vector<SeriesQuantity>& quantities) {
  std::vector<bool> with_intervals;
  with_intervals.reserve(quantities.size());
  for (const auto& q : quantities) with_intervals.push_back(has_any_interval(q));

  // Pressure, temperature and duration appear twice: first as the user typed them, then as numbers
  // converted by parse_run_value.
  std::string out = "Run,File,Pressure,Temperature,Duration,Pressure (GPa),Temperature (C),Duration (h),Fit,Status";
  for (std::size_t k = 0; k < quantities.size(); ++k) {
    out += ',' + csv_quote(quantities[k].name);
    if (!with_intervals[k]) continue;
    for (const char* p : {" 2.5 %", " 16 %", " 84 %", " 97.5 %"}) out += ',' + csv_quote(quantities[k].name + p);
  }
  out += '\n';

  for (std::size_t i = 0; i < runs.size(); ++i) {
    const SeriesRun& run = runs[i];
    const Meta& meta = run.project.meta;
    std::string line = csv_quote(run.label);
    for (const std::string* text : {&run.file, &meta.pressure, &meta.temperature, &meta.duration})
      line += ',' + csv_quote(*text);
    append_number(line, parse_run_value(meta.pressure, RunDetail::Pressure), true);
    append_number(line, parse_run_value(meta.temperature, RunDetail::Temperature), true);
    append_number(line, parse_run_value(meta.duration, RunDetail::Duration), true);
    line += ',' + csv_quote(fit_kind_label(run.project.source));
    line += ',' + csv_quote(run_status_text(run));
    for (std::size_t k = 0; k < quantities.size(); ++k) {
      const SeriesQuantity& q = quantities[k];
      append_number(line, i < q.values.size() ? q.values[i] : std::nullopt, false);
      if (!with_intervals[k]) continue;
      const std::optional<SeriesInterval> interval = i < q.intervals.size() ? q.intervals[i] : std::nullopt;
      if (!interval) {
        // Four empty fields stand in for the four percentile columns that the header gave this
        // quantity because another run has an interval.
        line += ",,,,";
        continue;
      }
      for (double v : {interval->p2_5, interval->p16, interval->p84, interval->p97_5}) append_number(line, v, false);
    }
    out += line;
    out += '\n';
  }
  return out;
}

// Byte order puts "run10" before "run2" and "Z" before "a"; runs with equal labels keep their
// order.
void sort_runs_by_label(std::vector<SeriesRun>& runs) {
  // std::string compares as unsigned bytes (char_traits<char>::compare is
  // memcmp), so UTF-8 labels sort by their bytes.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const SeriesRun& a, const SeriesRun& b) { return a.label < b.label; });
}

bool source_fit_solved(const SeriesRun& run) {
  if (!run.evaluation.ok()) return false;
  const FitResult* fit = find_fit(*run.evaluation, run.project.source);
  return fit && fit->ok();
}

std::string series_value_text(double value) { return fmt_fixed(value, 3); }

std::string series_interval_text(const SeriesInterval& interval) {
  // The 68 % range spans the 16th to 84th percentiles, and the 95 % range the 2.5th to 97.5th.
  return "Monte Carlo: 68 % " + fmt_fixed(interval.p16, 3) + " to " + fmt_fixed(interval.p84, 3) + "; 95 % " +
         fmt_fixed(interval.p2_5, 3) + " to " + fmt_fixed(interval.p97_5, 3);
}

}  // namespace quarvel
