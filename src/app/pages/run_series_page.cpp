/*
 * Draws the run series page anew each frame from app.runs, the list of calculated projects.
 * show_run_series lays out the button row first, then the progress line, then either an
 * explanatory card when there are no runs or the table. Adding the open project only submits a job
 * to app.series_evaluation, whose progress is polled here while another thread works. The columns
 * of values are derived from app.runs each frame and matched to it by index, so the buttons that
 * reorder or empty the list act before they are derived, and a removal waits until the table is
 * drawn.
 */
#include "app/pages/run_series_page.h"

#include "app/file_dialogs.h"
#include "app/update_frame.h"
#include "app/widgets/widgets.h"
#include "exports/series_chart.h"
#include "exports/series_file.h"
#include "exports/series_table.h"

namespace quarvel {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Places buttons side by side and starts a new line before one that would
// not fit in what is left of the width.
class WrappingRow {
 public:
  // The right edge is measured once, in screen coordinates, so the row must be constructed while
  // the cursor is still at the start of the first line.
  WrappingRow() : right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}
  // Only measures and moves the cursor: call it directly before drawing the button, with the same
  // text and font family, or the break falls in the wrong place. With the right edge at 600, a
  // next position of 520 and a width of 100, 620 is past the edge and the button starts a new
  // line.
  void before(const std::string& text, FontFamily family = FontFamily::Proportional) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = font(family, 14.0f)->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, text.c_str()).x +
                        2.0f * style.FramePadding.x;
    if (!first_) {
      // SameLine has to come first, because only then does the cursor show where the button would
      // land; NewLine takes that back. The first button never wraps, however narrow the page.
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + width > right_) ImGui::NewLine();
    }
    first_ = false;
  }

 private:
  float right_;
  bool first_ = true;
};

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
    // The degree sign's literal ends before the C because a hex escape takes in every hex digit
    // that follows, and C is one.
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
  // Progress comes from another thread: keep frames coming while it runs.
  request_repaint_from_any_thread();
}

}  // namespace

// Run 2 of 3 labelled "A" from "s.quarvel-series" with one file waiting gives "Calculating A, run
// 2 of 3 from s.quarvel-series, Monte Carlo draws included. One more file waits."
std::string series_progress_text(const SeriesProgress& progress) {
  std::string text = "Calculating " + progress.label;
  if (progress.runs > 1) {
    text += ", run " + std::to_string(progress.run) + " of " + std::to_string(progress.runs) + " from " + progress.name;
  } else if (progress.name != progress.label) {
    // A single run names its file only when the label differs, so the same name is not shown
    // twice.
    text += " from " + progress.name;
  }
  text += ", Monte Carlo draws included.";
  if (progress.waiting == 1) text += " One more file waits.";
  if (progress.waiting > 1) text += " " + std::to_string(progress.waiting) + " more files wait.";
  return text;
}

// Takes the project from memory rather than from its file, so unsaved edits count. A project
// without a file goes in under the path "open project".
void add_open_project(App& app) {
  SeriesPickContent content;
  content.kind = SeriesPickContent::Kind::Project;
  const std::string path = app.current_file.value_or("open project");
  content.name = std::string(path_file_name(path));
  content.runs.emplace_back(path, app.doc.project);
  app.series_evaluation.submit(SeriesJob{std::move(content), false});
}

void show_run_series_page(App& app) {
  WrappingRow row;
  row.before("Add project files", FontFamily::Bold);
  const Response add_files = primary_button("Add project files");
  hover_text("Choose one or more saved projects or a saved series (.quarvel-series), or drop them on this page. Each "
             "project is calculated as it was saved.");
  // The chosen files come back through the file channel on the next frame.
  if (add_files.clicked) pick_files(*app.platform, app.files, FileKind::Series);

  row.before("Add the open project");
  const Response add_open = button("Add the open project");
  hover_text("Adds the project you are working on, as it is now.");
  if (add_open.clicked) add_open_project(app);

  // The buttons below act on existing runs, so they are left out while the list is empty.
  if (app.runs.empty()) return;
  row.before("Sort by run name");
  if (button("Sort by run name").clicked) sort_runs_by_label(app.runs);

  row.before("Save table (CSV)");
  // The quantities are worked out here on the click, after a possible sort, so the rows of the CSV
  // follow the present order of the runs.
  if (button("Save table (CSV)").clicked)
    save_text(app, "run_series.csv", series_table_csv(app.runs, series_quantities(app.runs)));

  row.before("Save series");
  const Response save_series = button("Save series");
  hover_text("One file with a copy of every project in the table. Open it again with \"Add project files\" or drop "
             "it on the window.");
  if (save_series.clicked) save_text(app, "runs.quarvel-series", series_file_json(app.runs));

  row.before("Clear");
  ImGui::PushStyleColor(ImGuiCol_Text, palette().red.vec4());
  // The click is kept in a variable so that the red text colour is popped on every path before the
  // list is emptied.
  const bool clear = button("Clear").clicked;
  ImGui::PopStyleColor();
  if (clear) app.runs.clear();
}

// The runs are read only: a click on "remove" just stores the row's index in `remove`, and the
// caller erases the run later.
void show_series_table(const std::vector<SeriesQuantity>& quantities, const std::vector<SeriesRun>& runs,
                       std::optional<std::size_t>& remove) {
  const Palette p = palette();
  // The 7 counts the entries of `fixed` below. A new fixed column needs this number, a heading and
  // a cell in each row changed together, in the same order.
  const int columns = 7 + static_cast<int>(quantities.size());
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row_height = ImGui::GetFrameHeight() + 2.0f * style.CellPadding.y;
  // Tall enough for every row and the sideways scroll bar: the page scrolls
  // up and down, the table only sideways.
  const float height = row_height * static_cast<float>(runs.size() + 1) + style.ScrollbarSize + 4.0f;
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit |
                                ImGuiTableFlags_NoHostExtendX;
  // ImGui wants EndTable only after a BeginTable that returned true, hence the plain return.
  if (!ImGui::BeginTable("##series_table", columns, flags, ImVec2(ImGui::GetContentRegionAvail().x, height))) return;
  // Keeps the remove link and run name in view during sideways scrolling, along with the heading
  // row.
  ImGui::TableSetupScrollFreeze(2, 1);
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, row_height);
  const char* fixed[] = {"", "Run", "Pressure", "Temperature", "Duration", "Fit", "Status"};
  for (const char* heading : fixed) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    caption_label(heading);
  }
  for (const SeriesQuantity& q : quantities) {
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    caption_label(q.name);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const SeriesRun& run = runs[i];
    const Meta& meta = run.project.meta;
    // Every row has a link with the same text "remove"; the row index in the ID stack keeps their
    // ImGui IDs apart.
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
    ImGui::TableNextColumn();
    if (link_button("remove").clicked) remove = i;
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    label(run.label);
    hover_text(run.file);
    // These are shown as the text the project holds, without parsing or conversion, in the order
    // of their headings.
    for (const std::string* text : {&meta.pressure, &meta.temperature, &meta.duration}) {
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      label(*text);
    }
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    label(std::string(fit_kind_label(run.project.source)));
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    if (source_fit_solved(run)) {
      label(run_status_text(run));
    } else {
      text_coloured("not solved", p.red);
      hover_text(run_status_text(run));
    }
    for (const SeriesQuantity& q : quantities) {
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      // A quantity may hold fewer values than there are runs; a missing entry and an empty one
      // both show as "-". The `continue` leaves only the column loop, so PopID is still reached.
      const std::optional<double> value = i < q.values.size() ? q.values[i] : std::nullopt;
      if (!value) {
        text_coloured("-", p.text_secondary);
        continue;
      }
      label(series_value_text(*value));
      // Intervals are checked separately from values: a value without one is shown with no hover
      // text.
      if (i < q.intervals.size() && q.intervals[i]) hover_text(series_interval_text(*q.intervals[i]));
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void show_run_series_chart(App& app, const std::vector<SeriesQuantity>& quantities) {
  clamp_series_choice(app.series_axis, app.series_quantity, quantities.size());
}

void show_run_series(App& app) {
  show_run_series_page(app);
  show_progress(app);
  // Tested after the button row, since "Clear" may just have emptied the list; the card then shows
  // in the same frame.
  if (app.runs.empty()) {
    compare_runs_card();
    return;
  }
  const std::vector<SeriesQuantity> quantities = series_quantities(app.runs);
  std::optional<std::size_t> remove;
  ImGui::BeginChild("##series_scroll", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_NoBackground);
  section_card("", palette().card, [&] { show_series_table(quantities, app.runs, remove); });
  // The item spacing is taken off the wanted gap of 10: with a spacing of 4, 6 is asked for.
  space(10.0f - ImGui::GetStyle().ItemSpacing.y);
  show_run_series_chart(app, quantities);
  ImGui::EndChild();
  // Erasing waits until here because the table walks app.runs and pairs it with `quantities` by
  // index; an earlier erase would shift later runs against their values.
  if (remove && *remove < app.runs.size()) app.runs.erase(app.runs.begin() + static_cast<std::ptrdiff_t>(*remove));
}

}  // namespace quarvel
