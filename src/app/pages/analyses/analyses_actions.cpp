/*
 * Holds the button strip of the Analyses page and the actions behind it. show_analyses_buttons
 * draws the strip anew on each call and passes clicks on. The bulk naming functions come in pairs:
 * one works on plain rows, the other takes App, calls the first, reports the document change and
 * sets the status line. Clearing, and building with unexplained outliers, only raise a flag here,
 * and the window that asks does the rest.
 */
#include "app/pages/analyses/analyses_actions.h"

#include "app/pages/analyses/analyses_filter.h"
#include "app/pages/page_widgets.h"
#include "app/project/analyses_checks.h"
#include "app/project/document_actions.h"
#include "app/project/file_dialogs.h"
#include "app/project/reading_jobs.h"
#include "document/phase_assignment.h"

namespace quarvel {
namespace {

// Compared with the row's phase letter for letter; any other text counts as a name already given.
constexpr std::string_view UNASSIGNED = "Unidentified";

// A primary button has a bold label, which needs its own measure; with the plain width FlowRow
// would be told too little room.
float primary_button_width(const std::string& text) {
  return text_width(text, FontFamily::Bold, 14.0f) + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// A button greyed out and deaf to clicks while `enabled` is false.
template <typename Draw>
Response maybe_disabled(bool enabled, Draw draw) {
  // `draw` is passed as a callable so that the button is created between BeginDisabled and
  // EndDisabled, which must stay paired. Clearing `clicked` lets callers test it without asking
  // about `enabled` again.
  if (!enabled) ImGui::BeginDisabled();
  Response r = draw();
  if (!enabled) {
    ImGui::EndDisabled();
    r.clicked = false;
  }
  return r;
}

// A button that stays pressed in while `on`.
Response toggle_button(const std::string& text, bool on, const Palette& p) {
  if (!on) return button(text);
  const Rgba pressed = tint(p.accent, dark_theme() ? 0.45f : 0.22f);
  // Hovering keeps the same tint, so the pressed look does not vanish under the pointer. Two
  // colours are pushed, hence the pop of 2 below.
  for (ImGuiCol slot : {ImGuiCol_Button, ImGuiCol_ButtonHovered}) ImGui::PushStyleColor(slot, pressed.vec4());
  Response r = button(text);
  ImGui::PopStyleColor(2);
  return r;
}

}  // namespace

// Take four rows: one already named Olivine, one unassigned and ambiguous, one unassigned without
// candidates, and one unassigned whose first candidate is Garnet. Only the last is changed, to
// Garnet, and the result is 1.
std::size_t accept_suggestions(std::vector<SpotRow>& rows) {
  std::size_t ambiguous = 0;
  for (SpotRow& row : rows) {
    if (row.phase != UNASSIGNED) continue;
    // Tested before the candidates, so an ambiguous row is counted whether or not it has
    // suggestions.
    if (is_ambiguous(row)) {
      ++ambiguous;
      continue;
    }
    if (row.candidates.empty()) continue;
    // A copy: assign_phase writes the row the name belongs to.
    const std::string first = row.candidates.front().phase;
    assign_phase(row, first);
  }
  return ambiguous;
}

std::string accept_suggestions_status(std::size_t ambiguous) {
  return "Suggestions accepted; " + std::to_string(ambiguous) + " ambiguous analyses (mineral or glass) left for review.";
}

bool any_ambiguous(const std::vector<SpotRow>& rows) {
  for (const SpotRow& row : rows)
    if (is_ambiguous(row)) return true;
  return false;
}

void name_ambiguous_as_glass(std::vector<SpotRow>& rows) {
  // Here is_ambiguous alone picks the rows; the phase text is not compared with UNASSIGNED as in
  // accept_suggestions.
  for (SpotRow& row : rows)
    if (is_ambiguous(row)) assign_phase(row, GLASS_PHASE);
}

std::string ambiguous_as_glass_status(bool has_images, std::size_t outliers) {
  return std::string("Ambiguous analyses named Silicate glass/melt. Check them with the Outliers filter") +
         (has_images ? " and on the Images page" : "") + ": " + std::to_string(outliers) + " included outliers.";
}

void accept_suggestions(App& app) {
  app.status = accept_suggestions_status(accept_suggestions(app.doc.spots));
  note_document_changed(app);
}

void name_ambiguous_as_glass(App& app) {
  name_ambiguous_as_glass(app.doc.spots);
  note_document_changed(app);
  // The outliers are counted after the renaming, because the new glass rows are now judged against
  // the other analyses of that phase.
  app.status = ambiguous_as_glass_status(!app.doc.images.empty(), unexplained_outliers(app.doc.spots).size());
}

void request_phase_means(App& app) {
  if (unexplained_outliers(app.doc.spots).empty()) {
    build_phase_means(app);
  } else {
    // Nothing is built yet: show_analyses_windows sees the flag, and its "Build anyway" answer
    // calls build_phase_means.
    app.confirm_outliers = true;
  }
}

void import_session_folder_dialog(App& app) {
  // Closing the folder dialog without a choice leaves everything as it was.
  if (auto folder = app.platform->pick_folder("")) read_folder_later(app, *folder);
}

void show_analyses_buttons(App& app) {
  const Palette p = palette();
  const bool has_analyses = !app.doc.spots.empty();
  FlowRow row;

  // Each width is handed to the row before its button is drawn, so it must be measured with the
  // same label and the same kind of button.
  row.next(primary_button_width("Import JEOL session folder"));
  if (primary_button("Import JEOL session folder").clicked) import_session_folder_dialog(app);
  hover_text("Reads every *_QNT folder below the chosen folder (elem.qnt, wt.qnt, stg.qnt, summary.qnt).");

  row.next(button_width("Open table (CSV, Excel)"));
  if (button("Open table (CSV, Excel)").clicked) pick_files(*app.platform, app.files, FileKind::Table);
  hover_text("JEOL *_mass.csv, a Cameca-style point table, or any CSV, tab-separated or Excel table whose header row "
             "names the oxides. Several files can be chosen; every sheet of a workbook is read. Mean, SD, min and max "
             "rows are left out.");

  row.next(button_width("Accept suggestions for unassigned"));
  if (maybe_disabled(has_analyses, [] { return button("Accept suggestions for unassigned"); }).clicked)
    accept_suggestions(app);

  const bool ambiguous = analyses_overview(app).any_ambiguous;
  row.next(button_width("Name ambiguous as glass"));
  if (maybe_disabled(ambiguous, [] { return button("Name ambiguous as glass"); }).clicked) name_ambiguous_as_glass(app);
  hover_text(ambiguous ? "Assigns Silicate glass/melt to every unassigned analysis whose chemistry fits a hydrous "
                         "mineral or a glass. Some may be mineral grains or mixed spots: check the Outliers filter "
                         "afterwards."
                       : "No unassigned analysis is ambiguous between a mineral and glass.");

  // Without analyses the button is a plain greyed one instead of a primary one, so the width is
  // chosen by the same condition as the button below.
  row.next(has_analyses ? primary_button_width("Build phase means") : button_width("Build phase means"));
  const Response build = has_analyses ? primary_button("Build phase means")
                                      : maybe_disabled(false, [] { return button("Build phase means"); });
  if (build.clicked) request_phase_means(app);

  row.next(button_width("Chart"));
  if (maybe_disabled(has_analyses, [&] { return toggle_button("Chart", app.show_chart, p); }).clicked)
    app.show_chart = !app.show_chart;
  hover_text("Plot any two measured quantities, coloured by phase. Click a point to select its row.");

  row.next(button_width("Clear analyses"));
  ImGui::PushStyleColor(ImGuiCol_Text, p.red.vec4());
  // The click is kept in a variable so that the red text colour is popped first. The flag then
  // only opens the question; apply_clear_answer empties the lists.
  const bool clear = maybe_disabled(has_analyses, [] { return button("Clear analyses"); }).clicked;
  ImGui::PopStyleColor();
  if (clear) app.confirm_clear = true;
}

}  // namespace quarvel
