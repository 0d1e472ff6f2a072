// The Phases page: the phase table and the branch of the page dispatch.
#include "app/pages/phases/phases_page.h"

#include "app/pages/phases/phases_page_logic.h"
#include "app/widgets/grid.h"
#include "app/widgets/widgets.h"
#include "core/balance/formulae.h"
#include "core/phase_id/phase_classes.h"
#include "core/text.h"

namespace quarvel {
namespace {

// Shared by the Name, Type and Domain fields, so that they are equally wide within a phase's
// column.
constexpr float FIELD_WIDTH = 150.0f;

// Components, own rows and Target k share one setting.
Response amount_field(const char* id, double* value) {
  return sized_number_field(id, value, ImVec2(66.0f, 26.0f), 0.0, 1'000'000.0, 0.01f, 4);
}

// Vertical space of `points` beyond the usual gap between items.
void add_space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void row_label(const std::string& text, const std::string& hover = {}) {
  // Lowers the text to the line of the framed fields in the same row.
  ImGui::AlignTextToFramePadding();
  text_coloured(text, palette().text, FontFamily::Bold, 14.0f);
  hover_text(hover);
}

void cell_label(const std::string& text) {
  ImGui::AlignTextToFramePadding();
  label(text);
}

std::string joined(const std::vector<std::string>& texts, const char* separator) {
  std::string out;
  for (const std::string& text : texts) {
    // The separator depends on the text collected so far, not on the position: "a", "b" gives "a,
    // b", but an empty first text leaves no leading separator.
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

// The round selection button of the melt row; true when clicked.
bool melt_button(bool selected) {
  const Palette p = palette();
  const float side = ImGui::GetFrameHeight();
  // Taken before the button moves the cursor; the circles are painted over this square afterwards,
  // since an invisible button draws nothing itself.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##melt", ImVec2(side, side));
  const ImRect rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const float radius = side * 0.5f;
  const ImVec2 centre(pos.x + radius, pos.y + side * 0.5f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  Rgba mark;
  if (selected) {
    mark = p.accent;
    list->AddCircleFilled(centre, radius, mark.u32(), 32);
    // The dot is two thirds of the radius left inside the frame padding: a side of 26 with a
    // padding of 5 gives (26 - 10) / 2 = 8, and a dot of about 5.3.
    const float inner_radius = (side - 2.0f * ImGui::GetStyle().FramePadding.y) * 0.5f;
    list->AddCircleFilled(centre, inner_radius * 2.0f / 3.0f, p.on_accent.u32(), 24);
  } else {
    mark = p.radio_off;
    // Half a point smaller, so that the rim, 1 point thick and centred on this radius, stays
    // inside the square.
    list->AddCircleFilled(centre, radius - 0.5f, mark.u32(), 32);
    list->AddCircle(centre, radius - 0.5f, p.radio_off_rim.u32(), 32, 1.0f);
  }
  record_item(DrawnItem{"##melt", rect, mark, FontFamily::Proportional, 14.0f, "radio"});
  return clicked;
}

void type_box(PhaseEntry& entry) {
  if (!begin_combo("##type", entry.choice.c_str(), FIELD_WIDTH)) return;
  bool chosen = false;
  for (const PhaseClass& phase_class : PHASE_CLASSES) {
    const std::string name(phase_class.name);
    // `|=` does not cut the loop short, so the entries after the clicked one are still drawn in
    // this frame. A choice changes only the type; the composition stays as it is.
    chosen |= check_choice(&entry.choice, name, name).clicked;
  }
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndCombo();
}

void target_k_cell(Phase& phase) {
  bool ticked = phase.k_override.has_value();
  if (accent_checkbox(&ticked, "##k").changed) {
    // A fresh tick always starts from 0.3: an earlier value is not kept.
    phase.k_override = ticked ? std::optional<double>(0.3) : std::nullopt;
  }
  // Tested after the checkbox, because a click may just have created or removed the value. The
  // field edits the number inside the optional, so it may be drawn only while there is one.
  if (phase.k_override) {
    ImGui::SameLine();
    amount_field("##k_value", &*phase.k_override);
  }
}

void component_cell(PhaseEntry& entry, std::size_t j) {
  amount_field("##component", &entry.phase.comp[j]);
  // Without a standard deviation the field has no hover. The deviations use the same component
  // index as the composition.
  if (entry.sd) {
    hover_text("sample SD " + fmt_fixed((*entry.sd)[j], 3) + " (n = " + std::to_string(entry.spots.size()) + ")");
  }
}

void own_row_cell(PhaseEntry& entry, const std::string& name) {
  // The field works on a copy that is written back only after a change, so merely drawing the row
  // stores nothing in the entry.
  double value = own_row_value(entry, name);
  if (amount_field("##own_row", &value).changed) set_own_row_value(entry, name, value);
}

// One grid row: the label, then the cell of every phase.
template <typename Cell>
void phase_row(Grid& grid, std::vector<PhaseEntry>& phases, const std::string& text, const std::string& hover,
               Cell&& cell) {
  grid.next_cell();
  row_label(text, hover);
  for (std::size_t i = 0; i < phases.size(); ++i) {
    grid.next_cell();
    cell(phases[i], i);
  }
  grid.end_row();
}

}  // namespace

// The table is turned on its side: a row is one property and a column one phase. The cells edit
// the entries in place, so a change made in an upper row is already seen by the rows below it.
// Removing a phase is the exception: it is only noted in pending_removal, for the caller to carry
// out.
void show_phase_rows(std::vector<PhaseEntry>& phases, std::optional<std::size_t>& melt, const Spec& spec,
                     std::optional<std::size_t>& pending_removal) {
  Grid grid("##phase_rows", true);
  phase_row(grid, phases, "Name", "",
            [](PhaseEntry& e, std::size_t) { text_field("##name", &e.phase.name, FIELD_WIDTH); });
  phase_row(grid, phases, "Type", "", [](PhaseEntry& e, std::size_t) { type_box(e); });
  phase_row(grid, phases, "Domain / status",
            "Layer, reaction zone, relict or quench. Recorded with the result; the whole-charge balance does not use "
            "it.",
            [](PhaseEntry& e, std::size_t) { text_field("##domain", &e.domain, FIELD_WIDTH); });
  phase_row(grid, phases, "In the balance", "",
            [](PhaseEntry& e, std::size_t) { accent_checkbox(&e.phase.active, "##active"); });
  phase_row(grid, phases, "Melt (Fe/Mg reference)", "", [&](PhaseEntry&, std::size_t i) {
    // An empty `melt` equals no index, so without a reference all the buttons are shown
    // unselected.
    const bool selected = melt == i;
    // The selected button stays selected: the reference moves, it is not cleared here.
    if (melt_button(selected) && !selected) melt = i;
  });
  phase_row(grid, phases, "Restore Fe", "",
            [](PhaseEntry& e, std::size_t) { accent_checkbox(&e.phase.restore, "##restore"); });
  phase_row(grid, phases, "Target k",
            "Optional override of k = (FeOT/MgO) phase / (FeOT/MgO) melt. Needs an independent justification.",
            [](PhaseEntry& e, std::size_t) { target_k_cell(e.phase); });
  phase_row(grid, phases, "Analyses (n)", "", [](PhaseEntry& e, std::size_t) {
    cell_label(analyses_cell(e));
    hover_text(joined(e.spot_ids, ", "));
  });
  for (std::size_t j = 0; j < N_COMPONENTS; ++j) {
    phase_row(grid, phases, std::string(COMPONENTS[j]), "",
              [j](PhaseEntry& e, std::size_t) { component_cell(e, j); });
  }
  // One row for each extra oxide of the settings, found in the entry by its name and not by a
  // position.
  for (const Extra& extra : spec.extra) {
    phase_row(grid, phases, extra.name + " (own row)",
              "A minor oxide balanced on its own row (Charge page). The value is part of Other: Other must include "
              "it. Build phase means fills it from the analyses.",
              [&](PhaseEntry& e, std::size_t) { own_row_cell(e, extra.name); });
  }
  // Summed afresh after the component fields above have been handled, so an edit shows in the
  // total at once.
  phase_row(grid, phases, "Total", "",
            [](PhaseEntry& e, std::size_t) { cell_label(fmt_fixed(composition_total(e.phase.comp), 2)); });
  phase_row(grid, phases, "Formula", "", [](PhaseEntry& e, std::size_t) {
    // Worked out once per phase: the cell shows a form made from the summary, and the hover the
    // summary itself.
    const std::string summary = formula_summary(e.choice, e.phase.comp);
    cell_label(formula_cell(summary));
    hover_text(summary);
  });
  // The row is left out when no phase has such analytes.
  if (any_minor_analytes(phases)) {
    phase_row(grid, phases, "Minor analytes",
              "Analytes without a row of their own, as mean \xC2\xB1 sample SD over the analyses that report them. "
              "They are part of Other in the balance, unless a minor oxide is given a row of its own on the Charge "
              "page.",
              [](PhaseEntry& e, std::size_t) { cell_label(minor_analytes_cell(e)); });
  }
  phase_row(grid, phases, "", "", [&](PhaseEntry&, std::size_t i) {
    // Erasing the phase here would shift the entries while phase_row is still looping over them,
    // so only its index is kept.
    if (link_button("Remove").clicked) pending_removal = i;
  });
}

void show_phases_page(std::vector<PhaseEntry>& phases, std::optional<std::size_t>& melt, const Spec& spec,
                      std::optional<std::size_t>& pending_removal) {
  ImGui::PushID("##phases_page");
  section_card("", palette().card, [&] { show_phase_rows(phases, melt, spec, pending_removal); });
  ImGui::PopID();
}

void show_phases_toolbar(Project& project, Platform& platform, std::string& status) {
  // The right edge is fixed before the first button, while the cursor is still at the left of the
  // toolbar.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  bool first = true;
  // Buttons go on one line and wrap onto the next when the page is narrow.
  auto place = [&](const std::string& text) {
    const float width = ImGui::CalcTextSize(text.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    if (!first) {
      // SameLine moves the cursor to where the button would start, and NewLine takes that back if
      // it would not fit. With the edge at 500, a start at 420 and a width of 100, the button
      // would end at 520 and goes onto the next line.
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    first = false;
  };
  place("Add phase (direct entry)");
  if (button("Add phase (direct entry)").clicked) project.phases.push_back(direct_entry_phase(project.phases.size()));
  // Tested after the add button, so the copy buttons appear in the same frame as the first phase.
  // With no phases there is no table to copy.
  if (project.phases.empty()) return;
  const std::string hover =
      "Phase compositions as mean \xC2\xB1 1 SD with the number of analyses, ready to paste into a manuscript.";
  place("Copy table (Markdown)");
  const bool markdown = button("Copy table (Markdown)").clicked;
  hover_text(hover);
  place("Copy table (LaTeX)");
  const bool latex = button("Copy table (LaTeX)").clicked;
  hover_text(hover);
  // The clicks are kept until both buttons have been drawn, and the table is built only when one
  // of them was pressed.
  if (markdown || latex) {
    const TextTable table = phase_table(project.phases);
    platform.set_clipboard_text(markdown ? table_to_markdown(table) : table_to_latex(table));
    status = "Phase table copied to the clipboard.";
  }
}

void show_phases_tab(App& app) {
  Project& project = app.doc.project;
  show_phases_toolbar(project, *app.platform, app.status);
  {
    // The braces end the small font here, so that the table below is drawn in the normal one.
    FontScope small(FontFamily::Proportional, 13.0f);
    wrapped_label("Compositions in wt.%. Enter FeOT as total iron (FeO + 0.89981 x Fe2O3). Leave H2O and CO2 at zero "
                  "when they were not measured and use the dry basis; a fluid can be entered as its own phase.",
                  palette().text_secondary);
  }
  add_space(4.0f);
  // Lives for one frame: the rows fill it when a Remove link is clicked, and it is used at the end
  // of this function.
  std::optional<std::size_t> pending_removal;
  ImGui::BeginChild("##phases_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  show_phases_page(project.phases, project.melt, project.spec, pending_removal);
  // EndChild must be called whatever BeginChild returned, unlike EndTable or EndCombo.
  ImGui::EndChild();
  // Done once the whole table has been drawn, when no loop or reference into the phases is left.
  // It takes the project and not just the list, because the melt reference is an index into that
  // list.
  if (pending_removal) remove_phase(project, *pending_removal);
}

}  // namespace quarvel
