/*
 * Draws the two modal questions of the Analyses page and carries out their answers. Each call of
 * show_analyses_windows looks at App's confirm_outliers and confirm_clear, builds the matching
 * window from the current rows, draws it through modal_window and hands an answer, if there is
 * one, to its apply function. The flags are what lasts between frames: a button raises one, the
 * apply function lowers it. The window objects live for one call, so their sentences follow the
 * rows as they stand.
 */
#include "app/dialogs/outlier_windows.h"

#include <algorithm>
#include <functional>

#include "app/project/analyses_checks.h"
#include "app/project/document_actions.h"
#include "app/widgets/widgets.h"

namespace quarvel {
namespace {

// Measures the label before the button exists, so the family must be the one the button is drawn
// in: Bold for a primary button, Proportional for a plain one. Otherwise the row would miss the
// right edge.
float text_button_width(const std::string& text, FontFamily family) {
  const ImVec2 extent = font(family, 14.0f)->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
  return extent.x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

// Moves the cursor so that a row of buttons of these widths ends at the right edge.
void align_button_row_right(std::initializer_list<float> widths) {
  // Widths 100, 60 and 90 with a spacing of 8 total 250 + 2 * 8 = 266; with 400 available the
  // cursor moves 134 to the right. In a window narrower than the row it stays where it is.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float total = 0.0f;
  for (float w : widths) total += w;
  total += spacing * static_cast<float>(widths.size() - 1);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
}

// The modal frame with its body; a click outside or Escape gives `on_dismiss`.
template <typename Answer>
std::optional<Answer> modal_window(const char* title, Answer on_dismiss,
                                   const std::function<std::optional<Answer>()>& body) {
  bool dismissed = false;
  std::optional<Answer> answer;
  if (begin_modal_frame(title, &dismissed)) {
    // After a dismissal the body is not run, so no button can answer in the frame that already
    // answers `on_dismiss`.
    if (!dismissed) answer = body();
    // Has to come before end_modal_frame, because ImGui closes the popup that is being drawn at
    // the time of the call.
    if (answer) ImGui::CloseCurrentPopup();
    end_modal_frame();
  }
  if (dismissed) answer = on_dismiss;
  return answer;
}

}  // namespace

std::string outliers_sentence(const std::vector<SpotRow>& rows, const std::vector<std::size_t>& unexplained) {
  // The count is that of the whole list, while the names stop at OUTLIER_IDS_SHOWN. Ten outliers
  // read "10 included analyses stand apart", followed by eight ids and ", ..."; a single one
  // switches every phrase to the singular.
  const std::size_t n = unexplained.size();
  const bool one = n == 1;
  std::string names;
  std::size_t shown = 0;
  for (std::size_t index : unexplained) {
    if (shown == OUTLIER_IDS_SHOWN) break;
    // `unexplained` holds positions in `rows`; one past the end is passed over and takes none of
    // the eight places.
    if (index >= rows.size()) continue;
    if (shown > 0) names += ", ";
    names += spot_id(rows[index].spot);
    ++shown;
  }
  return std::to_string(n) + " included " + (one ? "analysis stands" : "analyses stand") +
         " apart from the other analyses of " + (one ? "its" : "their") + " phase: " + names +
         (n > shown ? ", ..." : "") + ". " + (one ? "It" : "They") + " would go into the phase means as " +
         (one ? "it is" : "they are") + ", and the balance would still report Solved.";
}

std::string clear_sentence(std::size_t row_count) {
  return "Remove all " + std::to_string(row_count) +
         " analyses, the images and their decisions from the project? Undo brings them back.";
}

OutliersWindow OutliersWindow::for_rows(const std::vector<SpotRow>& rows) {
  return OutliersWindow{outliers_sentence(rows, unexplained_outliers(rows))};
}

std::optional<OutliersAnswer> OutliersWindow::draw() const {
  return modal_window<OutliersAnswer>(OUTLIERS_WINDOW_TITLE, OutliersAnswer::Cancel,
                                      [this]() -> std::optional<OutliersAnswer> {
    const Palette p = palette();
    wrapped_label(sentence, p.text);
    wrapped_label("Exclude the ones that are mixed spots or another phase, or write in Reason / note why they stay.",
                  p.text);
    space(6.0f);
    // Laid out from the right edge: Show them, Cancel, Build anyway.
    align_button_row_right({text_button_width("Build anyway", FontFamily::Proportional),
                            text_button_width("Cancel", FontFamily::Proportional),
                            text_button_width("Show them", FontFamily::Bold)});
    std::optional<OutliersAnswer> answer;
    if (button("Build anyway").clicked) answer = OutliersAnswer::BuildAnyway;
    ImGui::SameLine();
    if (button("Cancel").clicked) answer = OutliersAnswer::Cancel;
    ImGui::SameLine();
    if (primary_button("Show them").clicked) answer = OutliersAnswer::ShowThem;
    return answer;
  });
}

ClearWindow ClearWindow::for_rows(const std::vector<SpotRow>& rows) { return ClearWindow{clear_sentence(rows.size())}; }

std::optional<ClearAnswer> ClearWindow::draw() const {
  return modal_window<ClearAnswer>(CLEAR_WINDOW_TITLE, ClearAnswer::Cancel, [this]() -> std::optional<ClearAnswer> {
    const Palette p = palette();
    wrapped_label(sentence, p.text);
    space(6.0f);
    // Laid out from the right edge: Clear analyses, then Cancel.
    align_button_row_right({text_button_width("Cancel", FontFamily::Proportional),
                            text_button_width("Clear analyses", FontFamily::Proportional)});
    std::optional<ClearAnswer> answer;
    if (button("Cancel").clicked) answer = ClearAnswer::Cancel;
    ImGui::SameLine();
    // Red text for this one button; the pop below must match the push, or the colour would spill
    // onto later widgets.
    ImGui::PushStyleColor(ImGuiCol_Text, p.red.vec4());
    if (button("Clear analyses").clicked) answer = ClearAnswer::Clear;
    ImGui::PopStyleColor();
    return answer;
  });
}

void apply_outliers_answer(App& app, OutliersAnswer answer) {
  // Lowered for every answer, Cancel included, or the next frame would ask again.
  app.confirm_outliers = false;
  switch (answer) {
    case OutliersAnswer::ShowThem:
      app.analyses_filter = AnalysesFilter::Outliers;
      // A leftover search text could hide some of the outliers the user asked to see.
      app.filter_text.clear();
      app.page = Page::Analyses;
      break;
    // Calls the build directly: request_phase_means would find the same outliers and raise the
    // question again.
    case OutliersAnswer::BuildAnyway: build_phase_means(app); break;
    case OutliersAnswer::Cancel: break;
  }
}

void apply_clear_answer(App& app, ClearAnswer answer) {
  app.confirm_clear = false;
  if (answer != ClearAnswer::Clear) return;
  app.doc.spots.clear();
  app.doc.images.clear();
  app.doc.decisions.clear();
  // Called once, after all three lists are empty, so the removal is reported as one change.
  note_document_changed(app);
  app.status = "Analyses cleared. Undo (Ctrl+Z) brings them back.";
}

void show_analyses_windows(App& app) {
  // The flags stay raised meanwhile, so a waiting question appears once the queue is empty.
  if (!app.import_queue.empty()) return;
  if (app.confirm_outliers) {
    if (auto answer = OutliersWindow::for_rows(app.doc.spots).draw()) apply_outliers_answer(app, *answer);
  } else if (app.confirm_clear) {
    if (auto answer = ClearWindow::for_rows(app.doc.spots).draw()) apply_clear_answer(app, *answer);
  }
}

}  // namespace quarvel
