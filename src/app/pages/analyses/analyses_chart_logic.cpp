/*
 * Turns analyses into chart data without drawing anything. chart_value reads one quantity of a row
 * and chart_point pairs two; plot, selection rings, picking, SVG and CSV all rest on that pair, so
 * a row lacking either value is absent from each of them. Rows are passed as positions in the full
 * list, and a position past its end is skipped. phase_groups fixes the order and colours that
 * group_points and the figure then follow by index.
 */
#include "app/pages/analyses/analyses_chart_logic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "exports/figure.h"
#include "exports/series_table.h"

namespace quarvel {
namespace {

// These names are both offered as options and recognised in chart_value, so the two places must
// share the constants.
constexpr std::string_view MG_NUMBER_AXIS = "Mg#";
constexpr std::string_view TOTAL_AXIS = "Total";

std::optional<PlotPoint> chart_point(const SpotRow& row, std::string_view x, std::string_view y) {
  const auto vx = chart_value(row, x);
  if (!vx) return std::nullopt;
  const auto vy = chart_value(row, y);
  if (!vy) return std::nullopt;
  return PlotPoint{*vx, *vy};
}

// An axis name in the CSV header: as it stands, unless it holds a character
// that would break the line into other fields or lines.
std::string csv_header_name(std::string_view name) {
  // "SiO2" goes out bare, while a name such as "FeO, total" is quoted so that it stays one field.
  if (name.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(name);
  return csv_quote(name);
}

}  // namespace

// The two special names are tested first, so an oxide column of the same name would not be
// reached. An oxide the row does not list gives no value rather than 0, which would plot a false
// point.
std::optional<double> chart_value(const SpotRow& row, std::string_view axis) {
  if (axis == MG_NUMBER_AXIS) return mg_number(spot_composition(row.spot));
  if (axis == TOTAL_AXIS) return row.spot.total;
  for (const OxidePair& oxide : row.spot.oxides)
    if (oxide.first == axis) return oxide.second;
  return std::nullopt;
}

std::vector<std::string> chart_axis_options(const std::vector<std::string>& oxides) {
  std::vector<std::string> options = {std::string(TOTAL_AXIS), std::string(MG_NUMBER_AXIS)};
  options.insert(options.end(), oxides.begin(), oxides.end());
  return options;
}

void settle_chart_axis(std::string& axis, std::string_view preferred, const std::vector<std::string>& options) {
  // A current choice that is still offered is kept. If "K2O" is no longer among the options, the
  // axis becomes `preferred` when that is offered, else the first option, which is Total in the
  // list from chart_axis_options. An empty list changes nothing.
  if (options.empty() || std::find(options.begin(), options.end(), axis) != options.end()) return;
  const bool offered = std::find(options.begin(), options.end(), preferred) != options.end();
  axis = offered ? std::string(preferred) : options.front();
}

// Works on all rows, not just those shown, so filtering the table does not recolour the phases.
std::vector<PhaseGroup> phase_groups(const std::vector<SpotRow>& rows, bool dark) {
  // Distinct names first, so that only they are copied and sorted.
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> names;
  for (const SpotRow& row : rows)
    if (row.phase != UNIDENTIFIED_PHASE && seen.insert(row.phase).second) names.push_back(row.phase);
  // Sorting makes the colours independent of row order: Garnet and Olivine get teal and indigo
  // whichever comes first. A new name that sorts earlier shifts those after it.
  std::sort(names.begin(), names.end());
  const Palette p = palette_for(dark);
  const Rgba colours[8] = {p.teal, p.indigo, p.orange, p.green, p.warning, p.red, p.purple, p.pink};
  std::vector<PhaseGroup> groups;
  groups.reserve(names.size() + 1);
  // The ninth name has i = 8, and 8 % 8 = 0 starts again at teal.
  for (std::size_t i = 0; i < names.size(); ++i) groups.push_back(PhaseGroup{std::move(names[i]), colours[i % 8]});
  // Added even when no row is unidentified, so the grey group is the last one in every result.
  groups.push_back(PhaseGroup{std::string(UNIDENTIFIED_PHASE), p.grey});
  return groups;
}

std::vector<GroupPoints> group_points(const std::vector<PhaseGroup>& groups, std::span<const std::size_t> visible,
                                      const std::vector<SpotRow>& rows, std::string_view x, std::string_view y) {
  // The keys are views into the names in `groups`, which stay unchanged while the map is in use.
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (std::size_t g = 0; g < groups.size(); ++g) group_of.try_emplace(groups[g].name, g);
  // One entry per group, empty ones included, so callers can use the same index for both lists.
  // Within an entry, rows[i] is the analysis behind points[i].
  std::vector<GroupPoints> out(groups.size());
  for (std::size_t index : visible) {
    if (index >= rows.size()) continue;
    const auto group = group_of.find(rows[index].phase);
    if (group == group_of.end()) continue;
    const auto point = chart_point(rows[index], x, y);
    if (!point) continue;
    out[group->second].rows.push_back(index);
    out[group->second].points.push_back(*point);
  }
  return out;
}

std::vector<PlotPoint> selection_points(const std::set<std::size_t>& selection, const std::vector<SpotRow>& rows,
                                        std::string_view x, std::string_view y) {
  std::vector<PlotPoint> points;
  for (std::size_t index : selection) {
    if (index >= rows.size()) continue;
    if (auto point = chart_point(rows[index], x, y)) points.push_back(*point);
  }
  return points;
}

std::optional<std::size_t> pick_chart_row(std::span<const std::size_t> visible, const std::vector<SpotRow>& rows,
                                          std::string_view x, std::string_view y, const PlotTransform& transform,
                                          ImVec2 pointer) {
  // One point per shown row, in the order shown; a row without a point stands
  // in as one that is never picked.
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  std::vector<PlotPoint> points;
  points.reserve(visible.size());
  for (std::size_t index : visible) {
    const auto point = index < rows.size() ? chart_point(rows[index], x, y) : std::nullopt;
    // Keeps points and `visible` in step. With rows 4, 7 and 9 shown and no value for 7, the
    // nearest index 2 leads to row 9; had row 7 been dropped, the same point would have index 1
    // and lead to row 7.
    points.push_back(point.value_or(PlotPoint{none, none}));
  }
  const auto nearest = nearest_point(points, transform, pointer, CHART_PICK_DISTANCE);
  // No point within CHART_PICK_DISTANCE of the pointer means that the click picks nothing.
  if (!nearest) return std::nullopt;
  return visible[*nearest];
}

std::string analyses_figure_svg(const std::vector<PhaseGroup>& groups, std::span<const std::size_t> visible,
                                const std::vector<SpotRow>& rows, std::string_view x, std::string_view y) {
  Figure figure;
  figure.x_label = std::string(x) + " (wt.%)";
  figure.y_label = std::string(y) + " (wt.%)";
  const std::vector<GroupPoints> points = group_points(groups, visible, rows, x, y);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (points[g].points.empty()) continue;
    FigureSeries series;
    series.kind = SeriesKind::Points;
    series.size = 3.5;
    series.name = groups[g].name;
    // Only red, green and blue are carried over; the figure's colour has no alpha.
    series.colour = Rgb{groups[g].colour.r, groups[g].colour.g, groups[g].colour.b};
    for (const PlotPoint& p : points[g].points) series.points.emplace_back(p.x, p.y);
    figure.series.push_back(std::move(series));
  }
  return render_figure_svg({figure});
}

std::string analyses_chart_csv(std::string_view x, std::string_view y, std::span<const std::size_t> visible,
                               const std::vector<SpotRow>& rows) {
  // With SiO2 and MgO as axes the header ends in "included,SiO2,MgO". The lines follow the order
  // of `visible`, not the phase groups.
  std::string csv = "analysis,phase,population,included," + csv_header_name(x) + "," + csv_header_name(y) + "\n";
  for (std::size_t index : visible) {
    if (index >= rows.size()) continue;
    const SpotRow& row = rows[index];
    const auto point = chart_point(row, x, y);
    if (!point) continue;
    // The id, phase and population are free text and go through csv_quote, so a comma in a name
    // does not split the field.
    csv += csv_quote(spot_id(row.spot)) + "," + csv_quote(row.phase) + "," + csv_quote(row.population) + "," +
           (row.include ? "yes" : "no") + "," + fmt_plain(point->x) + "," + fmt_plain(point->y) + "\n";
  }
  return csv;
}

}  // namespace quarvel
