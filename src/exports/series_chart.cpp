/*
 * Builds the run series chart in two steps: series_chart_data pairs each run's x with its value
 * and interval, and series_figure turns those numbers into a Figure that can be rendered as SVG.
 * The quantity's values and intervals are matched to the runs by index, so they must be in the
 * same order. The note on runs left out is derived from the same chart data.
 */
#include "exports/series_chart.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

void clamp_series_choice(std::size_t& axis, std::size_t& quantity, std::size_t quantity_count) {
  axis = std::min<std::size_t>(axis, SERIES_AXIS_TEXTS.size() - 1);
  // The separate case for an empty list is needed because 0 - 1 would wrap round to the largest
  // std::size_t and let any choice through.
  quantity = quantity_count == 0 ? 0 : std::min(quantity, quantity_count - 1);
}

std::optional<double> series_run_x(const SeriesRun& run, std::size_t position, SeriesAxis axis) {
  const Meta& meta = run.project.meta;
  switch (axis) {
    case SeriesAxis::Order: return static_cast<double>(position);
    case SeriesAxis::Temperature: return parse_run_value(meta.temperature, RunDetail::Temperature);
    case SeriesAxis::Pressure: return parse_run_value(meta.pressure, RunDetail::Pressure);
    case SeriesAxis::Duration: return parse_run_value(meta.duration, RunDetail::Duration);
  }
  return std::nullopt;
}

SeriesChartData series_chart_data(const std::vector<SeriesRun>& runs, const SeriesQuantity& quantity,
                                  SeriesAxis axis) {
  SeriesChartData data;
  data.runs = runs.size();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::optional<double> x = series_run_x(runs[i], i, axis);
    // Without an x, neither the point nor the error bar can be placed; with one, each is added
    // independently of the other.
    if (!x) continue;
    if (i < quantity.values.size() && quantity.values[i]) data.points.push_back({*x, *quantity.values[i], runs[i].label});
    if (i < quantity.intervals.size() && quantity.intervals[i]) data.error_bars.push_back({*x, *quantity.intervals[i]});
  }
  return data;
}

std::optional<std::string> not_plotted_note(const SeriesChartData& data, SeriesAxis axis) {
  // Error bars do not count as plotted: with 5 runs, 3 points and 4 error bars, the note says 2 of
  // 5.
  if (data.points.size() >= data.runs) return std::nullopt;
  const std::string reason =
      axis == SeriesAxis::Order ? "no value" : "no number in that run detail, or no value";
  return std::to_string(data.runs - data.points.size()) + " of " + std::to_string(data.runs) +
         " runs are not plotted: " + reason + ".";
}

Figure series_figure(SeriesAxis axis, const std::string& quantity_name, const std::vector<std::string>& run_labels,
                     Rgb point_colour, const SeriesChartData& data) {
  const bool order = axis == SeriesAxis::Order;
  Figure figure;
  if (!order) figure.x_label = std::string(SERIES_AXIS_TEXTS[static_cast<std::size_t>(axis)]);
  figure.y_label = quantity_name;
  // Points keep their table position as x, so a run without a value leaves a gap above its own
  // name and the later names do not shift.
  if (order) figure.x_categories = run_labels;
  FigureSeries points{SeriesKind::Points, 5.0, "", {}, point_colour};
  for (const SeriesPoint& p : data.points) points.points.emplace_back(p.x, p.y);
  figure.series.push_back(std::move(points));
  for (const SeriesErrorBar& bar : data.error_bars) {
    // Two segments share one x: the wide 95 % interval is 1 unit thick, the narrower 68 % interval
    // 3 units, so the inner one stands out on the same line.
    figure.error_bars.push_back({bar.x, bar.interval.p2_5, bar.interval.p97_5, 1.0});
    figure.error_bars.push_back({bar.x, bar.interval.p16, bar.interval.p84, 3.0});
  }
  // On the order axis the categories already name the runs; on a numeric axis the labels beside
  // the points do.
  if (!order)
    for (const SeriesPoint& p : data.points) figure.labels.push_back({p.x, p.y, p.label});
  return figure;
}

std::string series_figure_svg(SeriesAxis axis, const std::string& quantity_name,
                              const std::vector<std::string>& run_labels, Rgb point_colour,
                              const SeriesChartData& data) {
  return render_figure_svg({series_figure(axis, quantity_name, run_labels, point_colour, data)});
}

}  // namespace quarvel
