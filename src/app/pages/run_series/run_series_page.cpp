/*
 * Lets the user gather runs of several projects, compare them in a table and plot one quantity.
 * show_run_series draws the buttons first, then the progress line, and stops at an introduction
 * when there are no runs. Otherwise it works out the quantities once and gives them to both table
 * and chart. Values and intervals in a quantity are matched to runs by position, so the runs must
 * not change between that step and the end of drawing. That is why a removal is only noted by the
 * table and carried out last.
 */
#include "app/pages/run_series/run_series_page.h"

#include "app/pages/chart_export.h"
#include "app/pages/page_widgets.h"
#include "app/project/file_dialogs.h"
#include "app/shell/update_frame.h"
#include "app/widgets/grid.h"
#include "app/widgets/plot.h"
#include "app/widgets/widgets.h"
#include "exports/series_chart.h"
#include "exports/series_file.h"
#include "exports/series_table.h"

namespace quarvel {
namespace {

// Copies the characters one to one, so UTF-8 text reaches the saved file unchanged.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

void save_text(App& app, const std::string& name, const std::string& text) {
  const std::vector<std::uint8_t> bytes = bytes_of(text);
  report_save(app, save_bytes_dialog(*app.platform, name, bytes), name);
}

void compare_runs_card() {
  const Palette p = palette();
  section_card("Compare runs", p.card, [&] {
    wrapped_label("Add the saved projects of a set of experiments to see their results in one table: Fe deficit, sum "
                  "of yields, fit quality and the mode of every phase.",
                  p.text);
    // The literal is broken after the degree sign because C is a hexadecimal digit and would
    // otherwise be read as part of the \xB0 escape.
    wrapped_label("A chart then shows any of these against temperature, pressure or duration, read from the run "
                  "details on the Charge page and brought to one unit (\xC2\xB0" "C, GPa, h). Runs with analyses "
                  "behind their phase means get Monte Carlo error bars.",
                  p.text);
    space(4.0f);
    wrapped_label("Each project is calculated as it was saved, with the fit it uses for restoration. The series is not "
                  "stored in the project file.",
                  p.text_secondary);
  });
}

void show_progress(App& app) {
  const std::optional<SeriesProgress> progress = app.series_evaluation.progress();
  // With nothing being calculated the line takes up no room.
  if (!progress) return;
  const Palette p = palette();
  space(2.0f);
  ImGui::AlignTextToFramePadding();
  text_coloured(series_progress_text(*progress), p.text_secondary);
  ImGui::SameLine();
  if (button("Cancel").clicked) {
    app.series_evaluation.cancel();
    app.status = std::string(SERIES_CANCELLED);
  }
}

// Needs at least one quantity and both choices in range, since they are used as indices at once;
// show_run_series_chart sees to that before the call.
void choose_series_axis(App& app, const std::vector<SeriesQuantity>& quantities) {
  const Palette p = palette();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Room for the square arrow button and the padding on both sides. Added to the widest entry, it
  // gives each box a fixed width, so the row does not shift when another entry is chosen.
  const float extra = ImGui::GetFrameHeight() + 2.0f * style.FramePadding.x;
  float quantity_width = 0.0f;
  for (const SeriesQuantity& q : quantities) quantity_width = std::max(quantity_width, ImGui::CalcTextSize(q.name.c_str()).x);
  float axis_width = 0.0f;
  for (std::string_view text : SERIES_AXIS_TEXTS)
    axis_width = std::max(axis_width, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
  quantity_width += extra;
  axis_width += extra;

  FlowRow row;
  row.next(text_width("Chart:", FontFamily::Proportional, 14.0f));
  ImGui::AlignTextToFramePadding();
  text_coloured("Chart:", p.text);
  row.next(quantity_width);
  // Applies to the list opened next, so it has to come right before its begin_combo.
  limit_next_list_height(14);
  if (begin_combo("##series quantity", quantities[app.series_quantity].name.c_str(), quantity_width)) {
    // The |= evaluates its right side even after a hit, so every entry is still drawn in the frame
    // of the click. The popup must be closed before EndCombo, while it is still the current one.
    bool chosen = false;
    for (std::size_t i = 0; i < quantities.size(); ++i)
      chosen |= check_choice_rich(&app.series_quantity, i, RichText{RichPiece{quantities[i].name, std::nullopt}}).clicked;
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }
  row.next(text_width("against", FontFamily::Proportional, 14.0f));
  ImGui::AlignTextToFramePadding();
  text_coloured("against", p.text);
  row.next(axis_width);
  // data() passes no length, so the axis texts have to be zero-terminated, as string literals are.
  if (begin_combo("##series axis", SERIES_AXIS_TEXTS[app.series_axis].data(), axis_width)) {
    bool chosen = false;
    for (std::size_t i = 0; i < SERIES_AXIS_TEXTS.size(); ++i)
      chosen |= check_choice(&app.series_axis, i, std::string(SERIES_AXIS_TEXTS[i])).clicked;
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }
}

}  // namespace

// Run 2 of 5 labelled "A" from "set.quarvel-series" with 3 files waiting reads "Calculating A, run
// 2 of 5 from set.quarvel-series, Monte Carlo draws included. 3 more files wait." For a single run
// the file is named only if it differs from the label, and no waiting files add nothing.
std::string series_progress_text(const SeriesProgress& progress) {
  std::string text = "Calculating " + progress.label;
  if (progress.runs > 1) {
    text += ", run " + std::to_string(progress.run) + " of " + std::to_string(progress.runs) + " from " + progress.name;
  } else if (progress.name != progress.label) {
    text += " from " + progress.name;
  }
  text += ", Monte Carlo draws included.";
  if (progress.waiting == 1) text += " One more file waits.";
  if (progress.waiting > 1) text += " " + std::to_string(progress.waiting) + " more files wait.";
  return text;
}

void add_open_project(App& app) {
  SeriesPickContent content;
  content.kind = SeriesPickContent::Kind::Project;
  // The run is given the whole path, the content only the file name at its end. A project that was
  // never saved uses "open project" for both.
  const std::string path = app.current_file.value_or("open project");
  content.name = std::string(path_file_name(path));
  content.runs.emplace_back(path, app.doc.project);
  app.series_evaluation.submit(SeriesJob{std::move(content), false});
}

void show_run_series_page(App& app) {
  FlowRow row;
  // FlowRow is told each width before the button is drawn, so that it can move to a further line
  // first. This label is measured in bold, with the frame padding added by hand.
  row.next(text_width("Add project files", FontFamily::Bold, 14.0f) + 2.0f * ImGui::GetStyle().FramePadding.x);
  const Response add_files = primary_button("Add project files");
  hover_text("Choose one or more saved projects or a saved series (.quarvel-series), or drop them on this page. Each "
             "project is calculated as it was saved.");
  // The chosen files come back through the file channel on the next frame.
  if (add_files.clicked) pick_files(*app.platform, app.files, FileKind::Series);

  row.next(button_width("Add the open project"));
  const Response add_open = button("Add the open project");
  hover_text("Adds the project you are working on, as it is now.");
  if (add_open.clicked) add_open_project(app);

  // The remaining buttons act on runs already in the series, so an empty series shows just the two
  // above.
  if (app.runs.empty()) return;
  row.next(button_width("Sort by run name"));
  // Sorting here comes before the quantities are worked out for the table, so both follow the new
  // order in the same frame.
  if (button("Sort by run name").clicked) sort_runs_by_label(app.runs);

  row.next(button_width("Save table (CSV)"));
  // The quantities are worked out inside the branch, so this cost falls only on the frame of the
  // click.
  if (button("Save table (CSV)").clicked)
    save_text(app, "run_series.csv", series_table_csv(app.runs, series_quantities(app.runs)));

  row.next(button_width("Save series"));
  const Response save_series = button("Save series");
  hover_text("One file with a copy of every project in the table. Open it again with \"Add project files\" or drop "
             "it on the window.");
  if (save_series.clicked) save_text(app, "runs.quarvel-series", series_file_json(app.runs));

  row.next(button_width("Clear"));
  ImGui::PushStyleColor(ImGuiCol_Text, palette().red.vec4());
  // The click is kept until the red text colour has been popped, so that push and pop stay paired.
  const bool clear = button("Clear").clicked;
  ImGui::PopStyleColor();
  if (clear) app.runs.clear();
}

void show_series_table(const std::vector<SeriesQuantity>& quantities, const std::vector<SeriesRun>& runs,
                       std::optional<std::size_t>& remove) {
  const Palette p = palette();
  // The program's own grid: a series may name any number of phases, each a
  // column, beyond what the toolkit's tables hold.
  const ImVec2 spacing(12.0f, 4.0f);
  // One more than the runs, for the headings. Three runs with a frame height of 20 need 4 x 20 + 3
  // x 4 + 2 + 4 = 98, plus the scroll bar.
  const float rows = static_cast<float>(runs.size() + 1);
  // Tall enough for every row and the sideways scroll bar: the page scrolls
  // up and down, the table only sideways.
  const float height = rows * ImGui::GetFrameHeight() + (rows - 1.0f) * spacing.y + spacing.y * 0.5f +
                       ImGui::GetStyle().ScrollbarSize + 4.0f;
  ImGui::BeginChild("##series_table", ImVec2(ImGui::GetContentRegionAvail().x, height), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  // The first stripe is drawn half a spacing above the grid.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + spacing.y * 0.5f);
  {
    // The surrounding braces end the grid's lifetime before EndChild, while its child window is
    // still the current one.
    Grid grid("##series_grid", true, spacing);
    // Text cells are lowered by the frame padding, to line up across a row of frame height.
    const auto cell = [&grid] {
      grid.next_cell();
      ImGui::AlignTextToFramePadding();
    };
    // The first heading is empty because its column holds the "remove" links. The order must match
    // that of the cells filled for each run below.
    for (const char* heading : {"", "Run", "Pressure", "Temperature", "Duration", "Fit", "Status"}) {
      cell();
      caption_label(heading);
    }
    for (const SeriesQuantity& q : quantities) {
      cell();
      caption_label(q.name);
    }
    grid.end_row();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const SeriesRun& run = runs[i];
      const Meta& meta = run.project.meta;
      grid.next_cell();
      // Erasing here would shift the later runs while this loop and the quantities still count by
      // the old positions.
      if (link_button("remove").clicked) remove = i;
      cell();
      label(run.label);
      hover_text(run.file);
      for (const std::string* text : {&meta.pressure, &meta.temperature, &meta.duration}) {
        cell();
        label(*text);
      }
      cell();
      label(std::string(fit_kind_label(run.project.source)));
      cell();
      if (source_fit_solved(run)) {
        label(run_status_text(run));
      } else {
        text_coloured("not solved", p.red);
        hover_text(run_status_text(run));
      }
      for (const SeriesQuantity& q : quantities) {
        cell();
        // A quantity with fewer values than there are runs is treated as having none for the rest.
        const std::optional<double> value = i < q.values.size() ? q.values[i] : std::nullopt;
        // The dash fills the cell, so that later quantities stay under their own headings.
        if (!value) {
          text_coloured("-", p.text_secondary);
          continue;
        }
        label(series_value_text(*value));
        // The interval can be missing in two ways: the list is too short, or this run has no entry
        // in it.
        if (i < q.intervals.size() && q.intervals[i]) hover_text(series_interval_text(*q.intervals[i]));
      }
      grid.end_row();
    }
  }
  ImGui::EndChild();
}

void show_run_series_chart(App& app, const std::vector<SeriesQuantity>& quantities) {
  const Palette p = palette();
  // The choices outlive the frame, and removing runs can leave fewer quantities than the stored
  // index expects, so they are brought into range before use as indices.
  clamp_series_choice(app.series_axis, app.series_quantity, quantities.size());
  if (quantities.empty()) return;
  choose_series_axis(app, quantities);
  const auto axis = static_cast<SeriesAxis>(app.series_axis);
  const bool order = axis == SeriesAxis::Order;
  const SeriesQuantity& quantity = quantities[app.series_quantity];
  const SeriesChartData data = series_chart_data(app.runs, quantity, axis);

  if (auto note = not_plotted_note(data, axis)) text_coloured(*note, p.text_secondary, FontFamily::Proportional, 13.0f);
  if (!data.error_bars.empty())
    text_coloured(std::string(ERROR_BARS_NOTE), p.text_secondary, FontFamily::Proportional, 13.0f);

  // One label for each run in series order, including runs without a plotted point, so that a
  // run's position finds its own label.
  std::vector<std::string> labels;
  labels.reserve(app.runs.size());
  for (const SeriesRun& run : app.runs) labels.push_back(run.label);

  PlotItems items;
  // Two bars for each run: a thin one from the 2.5th to the 97.5th percentile, 95 % of the draws,
  // and a thick one from the 16th to the 84th, the middle 68 %.
  for (const SeriesErrorBar& bar : data.error_bars) {
    items.add(PlotErrorBar{bar.x, bar.interval.p2_5, bar.interval.p97_5, 1.0f, p.text});
    items.add(PlotErrorBar{bar.x, bar.interval.p16, bar.interval.p84, 3.0f, p.text});
  }
  PlotPointSeries points{.name = "", .points = {}, .colours = {p.orange}, .radius = 5.0f};
  for (const SeriesPoint& point : data.points) points.points.push_back({point.x, point.y});
  items.add(std::move(points));
  // Against the series order the run names stand at the axis ticks, so labels beside the points
  // would repeat them.
  if (!order)
    for (const SeriesPoint& point : data.points) items.add(PlotText{{point.x, point.y}, "  " + point.label, p.text});

  PlotOptions options;
  options.height = 260.0f;
  options.max_width = 820.0f;
  options.margin = 0.12;
  options.axis_text = p.text_secondary;
  options.x.title = std::string(SERIES_AXIS_TEXTS[app.series_axis]);
  options.y.title = quantity.name;
  // The function holds a reference to the labels, which therefore have to live until show_plot has
  // drawn the axis.
  if (order) options.x.label = [&labels](double x) { return run_tick_label(x, labels); };
  show_plot("series chart", options, items);

  // The figure takes the orange of the theme in use when the export is asked for.
  chart_export_buttons(
      "run_series",
      [&] { return series_figure_svg(axis, quantity.name, labels, Rgb{p.orange.r, p.orange.g, p.orange.b}, data); },
      nullptr, app.export_request);
}

void show_run_series(App& app) {
  show_run_series_page(app);
  show_progress(app);
  // Tested after the buttons, since "Clear" may have emptied the series in this very frame.
  if (app.runs.empty()) {
    compare_runs_card();
    return;
  }
  const std::vector<SeriesQuantity> quantities = series_quantities(app.runs);
  std::optional<std::size_t> remove;
  // Table and chart scroll together in this child, while the buttons and the progress line stay in
  // place above it.
  ImGui::BeginChild("##series_scroll", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_NoBackground);
  section_card("", palette().card, [&] { show_series_table(quantities, app.runs, remove); });
  // ImGui puts its own item spacing between items, so it is taken off to leave a gap of 10 in all:
  // a spacing of 4 leaves 6 to add.
  space(10.0f - ImGui::GetStyle().ItemSpacing.y);
  show_run_series_chart(app, quantities);
  ImGui::EndChild();
  // Table and chart are finished with the runs by now, so the positions may shift; the next frame
  // works out new quantities.
  if (remove && *remove < app.runs.size()) app.runs.erase(app.runs.begin() + static_cast<std::ptrdiff_t>(*remove));
}

}  // namespace quarvel
