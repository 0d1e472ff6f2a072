/*
 * Draws the scatter chart block for one frame and returns the row picked by a click. The axis
 * names live in App, so they outlast the frame; they are settled against the options on offer,
 * then may be changed by the drop-downs, and only then are points computed. Grouping, picking and
 * export come from the chart logic, which gets the same rows and axes for each, so plot, click and
 * exported files agree.
 */
#include "app/pages/analyses/analyses_chart.h"

#include <algorithm>

#include "app/pages/analyses/analyses_chart_logic.h"
#include "app/pages/chart_export.h"
#include "app/pages/page_widgets.h"
#include "app/widgets/plot.h"

namespace quarvel {
namespace {

constexpr float PLOT_HEIGHT = 250.0f;
constexpr float AXIS_BOX_MAX_WIDTH = 160.0f;
constexpr const char* CHART_HINT =
    "Rows shown in the table are plotted. Click a point to select its row; drag to pan, Ctrl + scroll to zoom, "
    "double-click to reset.";

// One axis drop-down: every option, the current one ticked.
void axis_box(const char* id, std::string& axis, const std::vector<std::string>& options, float width) {
  limit_next_list_height(16);
  // EndCombo belongs to an open list only, so a closed one returns here.
  if (!recorded_combo(id, axis, width)) return;
  // `|=` still evaluates its right side after a hit, so every option is drawn in the frame of the
  // choice; a short-circuiting `||` would drop the rest of the list.
  bool chosen = false;
  for (const std::string& option : options)
    chosen |= check_choice_rich(&axis, option, RichText{RichPiece{option, std::nullopt}}).changed;
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndCombo();
}

void show_axis_choice(App& app, const std::vector<std::string>& options, const Palette& p) {
  // Both boxes share one width: widest option, plus a square for the arrow, plus padding on both
  // sides. A text of 40 with frame height 22 and padding 4 gives 70; a text of 150 would give 180
  // and is held at 160.
  float width = 0.0f;
  for (const std::string& option : options)
    width = std::max(width, text_width(option, FontFamily::Proportional, 14.0f));
  width = std::min(width + ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x, AXIS_BOX_MAX_WIDTH);
  FlowRow row;
  row.next(text_width("X", FontFamily::Proportional, 14.0f));
  button_high_label("X", p.text, 14.0f);
  row.next(width);
  axis_box("##chart axis X", app.chart_x, options, width);
  row.next(text_width("Y", FontFamily::Proportional, 14.0f));
  button_high_label("Y", p.text, 14.0f);
  row.next(width);
  axis_box("##chart axis Y", app.chart_y, options, width);
  row.next(text_width(CHART_HINT, FontFamily::Proportional, 13.0f));
  button_high_label(CHART_HINT, p.text_secondary, 13.0f);
}

}  // namespace

std::optional<std::size_t> show_analyses_chart(App& app, std::span<const std::size_t> visible,
                                               const std::vector<std::string>& oxides) {
  const Palette p = palette();
  const std::vector<SpotRow>& rows = app.doc.spots;
  const std::vector<std::string> options = chart_axis_options(oxides);
  settle_chart_axis(app.chart_x, "SiO2", options);
  settle_chart_axis(app.chart_y, "MgO", options);
  show_axis_choice(app, options, p);
  const std::string& x = app.chart_x;
  const std::string& y = app.chart_y;

  const std::vector<PhaseGroup> groups = phase_groups(rows, app.dark_mode);
  // Parallel to `groups`: points[g] belongs to groups[g], and a group with nothing to show adds no
  // series.
  std::vector<GroupPoints> points = group_points(groups, visible, rows, x, y);
  PlotItems items;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (points[g].points.empty()) continue;
    items.add(PlotPointSeries{groups[g].name, std::move(points[g].points), {groups[g].colour}, 3.5f});
  }
  // Added after the phases and at twice their radius, so that a ring encircles its point.
  std::vector<PlotPoint> rings = selection_points(app.selection, rows, x, y);
  if (!rings.empty()) items.add(PlotPointSeries{"selected", std::move(rings), {p.text}, 7.0f, false});

  PlotOptions options_of_plot;
  options_of_plot.height = PLOT_HEIGHT;
  options_of_plot.x.title = x;
  options_of_plot.y.title = y;
  options_of_plot.axis_text = p.text_secondary;
  const PlotResponse response = show_plot(ANALYSES_CHART_ID, options_of_plot, items);
  std::optional<std::size_t> picked;
  // Uses the transform of the plot just drawn, so the pointer is matched with the points as they
  // are on screen.
  if (response.clicked)
    picked = pick_chart_row(visible, rows, x, y, response.transform, ImGui::GetIO().MousePos);

  // The callbacks hold references to locals of this function, so they are valid only until it
  // returns. They group the rows afresh, since the plot has taken over the contents of `points`.
  chart_export_buttons(
      "analyses_chart", [&] { return analyses_figure_svg(groups, visible, rows, x, y); },
      [&] { return analyses_chart_csv(x, y, visible, rows); }, app.export_request);
  space(4.0f);
  return picked;
}

}  // namespace quarvel
