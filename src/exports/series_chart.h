#pragma once
// The run series chart as numbers: the x axis choices, the points and Monte
// Carlo error bars of one quantity over the runs, the note on runs left out,
// the run names under an order axis, and the chart's figure for export.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exports/figure.h"
#include "exports/series_quantities.h"
#include "exports/series_run.h"

namespace quarvel {

// The chart's x axis, by its index in App.series_axis.
enum class SeriesAxis : std::uint8_t { Order = 0, Temperature = 1, Pressure = 2, Duration = 3 };

inline constexpr std::array<std::string_view, 4> SERIES_AXIS_TEXTS = {"Order in the table", "Temperature (°C)",
                                                                      "Pressure (GPa)", "Duration (h)"};

// Keeps the stored choices inside the lists: the axis at most 3, the quantity
// at most the last one, so a choice left from a longer list takes its end.
void clamp_series_choice(std::size_t& axis, std::size_t& quantity, std::size_t quantity_count);

// The x of a run on the axis: its position, or its run detail as a number.
std::optional<double> series_run_x(const SeriesRun& run, std::size_t position, SeriesAxis axis);

struct SeriesPoint {
  double x = 0.0;
  double y = 0.0;
  std::string label;
};

struct SeriesErrorBar {
  double x = 0.0;
  SeriesInterval interval;
};

struct SeriesChartData {
  // Runs with both an x and a value, in table order.
  std::vector<SeriesPoint> points;
  // Runs with an x and an interval, with or without a value.
  std::vector<SeriesErrorBar> error_bars;
  std::size_t runs = 0;
};

SeriesChartData series_chart_data(const std::vector<SeriesRun>& runs, const SeriesQuantity& quantity,
                                  SeriesAxis axis);

// "{} of {} runs are not plotted: {}." when some run has no point; else none.
std::optional<std::string> not_plotted_note(const SeriesChartData& data, SeriesAxis axis);

inline constexpr std::string_view ERROR_BARS_NOTE =
    "Error bars: Monte Carlo intervals of each run, thick 68 %, thin 95 %.";

// The chart as a figure of one panel: the order axis writes the run labels as
// categories; the other axes write numeric ticks and label every point.
Figure series_figure(SeriesAxis axis, const std::string& quantity_name, const std::vector<std::string>& run_labels,
                     Rgb point_colour, const SeriesChartData& data);
std::string series_figure_svg(SeriesAxis axis, const std::string& quantity_name,
                              const std::vector<std::string>& run_labels, Rgb point_colour,
                              const SeriesChartData& data);

}  // namespace quarvel
