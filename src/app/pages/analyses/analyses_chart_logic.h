#pragma once
// The scatter chart of the Analyses page apart from its drawing: the values of
// an analysis on an axis, the axis choice, one colour per phase, the points of
// each phase, the point under a click, and the chart's two exports (an SVG
// figure and a CSV table of the plotted values).
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/widgets/plot_math.h"
#include "app/widgets/theme.h"
#include "document/doc.h"

namespace quarvel {

// A click picks a point closer than this many screen points.
inline constexpr float CHART_PICK_DISTANCE = 12.0f;
inline constexpr std::string_view UNIDENTIFIED_PHASE = "Unidentified";

// The value of an analysis on an axis: "Mg#" from its composition (nothing
// when it has neither MgO nor FeOT), "Total" as reported (always, perhaps not
// a number), otherwise the first oxide of exactly that name as reported.
std::optional<double> chart_value(const SpotRow& row, std::string_view axis);

// "Total", "Mg#", then the oxide names of the analyses.
std::vector<std::string> chart_axis_options(const std::vector<std::string>& oxides);
// An axis name that is not offered becomes `preferred` when that is offered,
// else the first option (x prefers "SiO2", y "MgO").
void settle_chart_axis(std::string& axis, std::string_view preferred, const std::vector<std::string>& options);

// One colour per phase name: the names other than "Unidentified" in byte
// order, coloured in turn from an 8-colour palette, then "Unidentified" in grey.
struct PhaseGroup {
  std::string name;
  Rgba colour;
};
std::vector<PhaseGroup> phase_groups(const std::vector<SpotRow>& rows, bool dark);

// The points of each group (same order as `groups`): the shown rows of that
// phase with both axis values present, in the order they are shown.
struct GroupPoints {
  std::vector<std::size_t> rows;
  std::vector<PlotPoint> points;
};
std::vector<GroupPoints> group_points(const std::vector<PhaseGroup>& groups, std::span<const std::size_t> visible,
                                      const std::vector<SpotRow>& rows, std::string_view x, std::string_view y);

// The selected rows with both axis values, in ascending row order, shown or not.
std::vector<PlotPoint> selection_points(const std::set<std::size_t>& selection, const std::vector<SpotRow>& rows,
                                        std::string_view x, std::string_view y);

// The screen distance from the pointer to a row's point on the plot, or
// nothing when the row has no value on an axis.
std::optional<std::pair<std::size_t, float>> chart_point_distance(const std::vector<SpotRow>& rows, std::size_t row,
                                                                  std::string_view x, std::string_view y,
                                                                  const PlotTransform& transform, ImVec2 pointer);
// The shown row whose point is nearest to the pointer among those closer than
// CHART_PICK_DISTANCE; on equal distances the row shown first.
std::optional<std::size_t> pick_chart_row(std::span<const std::size_t> visible, const std::vector<SpotRow>& rows,
                                          std::string_view x, std::string_view y, const PlotTransform& transform,
                                          ImVec2 pointer);

// The chart as a figure: one series of circles per phase with points, in the
// order of `groups`; no title, axis titles "{name} (wt.%)".
std::string analyses_figure_svg(const std::vector<PhaseGroup>& groups, std::span<const std::size_t> visible,
                                const std::vector<SpotRow>& rows, std::string_view x, std::string_view y);
// The plotted values, one line per shown row with both values, in the order shown.
std::string analyses_chart_csv(std::string_view x, std::string_view y, std::span<const std::size_t> visible,
                               const std::vector<SpotRow>& rows);

}  // namespace quarvel
