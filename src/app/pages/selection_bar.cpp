/*
 * Draws the bar of actions on the selected analyses, passing app.doc.spots and app.selection to a
 * helper when a control is used. Each item is placed by giving FlowRow its width from
 * selection_bar_widths just before it is drawn, so the drawing order and the order of that array
 * must agree.
 */
#include "app/pages/selection_bar.h"

#include <optional>

#include "app/pages/page_widgets.h"
#include "app/pages/row_selection.h"
#include "core/phase_id/phase_classes.h"

namespace quarvel {
namespace {

// The "Name as..." list: every phase class, none ticked; returns the chosen one.
std::optional<std::string_view> name_as_list() {
  std::optional<std::string_view> chosen;
  limit_next_list_height(18);
  // A closed list returns no choice, so the caller renames nothing, and EndCombo is skipped as
  // ImGui requires.
  if (!recorded_combo("##name_as", "Name as...", 170.0f)) return chosen;
  // check_row lets its rows touch by setting the item spacing; the push brings it back.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImGui::GetStyle().ItemSpacing);
  for (const PhaseClass& phase_class : PHASE_CLASSES) {
    const std::string name(phase_class.name);
    // The loop runs on after a click so that the remaining rows are still drawn in this frame; the
    // first click counts.
    if (check_row(false, name).clicked && !chosen) chosen = phase_class.name;
  }
  ImGui::PopStyleVar();
  // Must come before EndCombo, while the list is still the current popup.
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndCombo();
  return chosen;
}

}  // namespace

void show_selection_bar(App& app, const std::string& hint) {
  const Palette p = palette();
  if (app.selection.empty()) {
    button_high_label(hint, p.text_secondary, 13.0f);
    return;
  }
  std::vector<SpotRow>& rows = app.doc.spots;
  const auto widths = selection_bar_widths(app.selection.size());
  FlowRow row;
  const std::string count = std::to_string(app.selection.size()) + " selected";
  row.next(widths[0]);
  button_high_badge(count, p.accent);
  row.next(widths[1]);
  if (auto name = name_as_list()) name_selected(rows, app.selection, *name);
  row.next(widths[2]);
  if (button("Include").clicked) include_selected(rows, app.selection, true);
  row.next(widths[3]);
  if (button("Exclude").clicked) include_selected(rows, app.selection, false);
  row.next(widths[4]);
  text_field("##population", &app.population_input, 90.0f, "population");
  row.next(widths[5]);
  if (button("Set population").clicked) set_selected_population(rows, app.selection, app.population_input);
  row.next(widths[6]);
  if (button("Clear selection").clicked) app.selection.clear();
}

// The fixed 170 and 90 repeat the widths given to the "Name as..." list and the population field;
// change each pair together.
std::array<float, 7> selection_bar_widths(std::size_t selected) {
  return {badge_width(std::to_string(selected) + " selected"),
          170.0f,
          button_width("Include"),
          button_width("Exclude"),
          90.0f,
          button_width("Set population"),
          button_width("Clear selection")};
}

}  // namespace quarvel
