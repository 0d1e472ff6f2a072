// The Charge page: the run card, the charge card and the branch of the page
// dispatch. The starting compositions are in charge_page_compositions.cpp.
#include "app/pages/charge/charge_page.h"

#include <algorithm>

#include "app/pages/charge/charge_page_logic.h"
#include "app/widgets/grid.h"
#include "app/widgets/widgets.h"

namespace quarvel {
namespace {

// Shared by the layer table and the single mass, so both accept the same range and precision.
Response mass_field(const char* id, double* value) {
  return sized_number_field(id, value, ImVec2(66.0f, 26.0f), 0.0, 1'000'000.0, 0.01f, 4);
}

// One line of the run card. The member pointer lets a single loop edit the different text fields
// of Meta; a null hint means the field has none.
struct RunField {
  const char* label;
  std::string Meta::*field;
  const char* hint;
};

// The labels also form the widget ids, so they must differ from each other. The degree sign is
// written as its two UTF-8 bytes, and the literal is split after them because the "C" that follows
// is a hex digit and would be read as part of the escape.
constexpr RunField RUN_FIELDS[] = {
    {"Run ID", &Meta::run_id, nullptr},
    {"Pressure", &Meta::pressure, "e.g. 1.5 GPa or 15 kbar"},
    {"Temperature", &Meta::temperature, "e.g. 1250 \xC2\xB0" "C or 1523 K"},
    {"Duration", &Meta::duration, "e.g. 48 h or 90 min"},
    {"Capsule alloy", &Meta::capsule, nullptr},
    {"Inner liner", &Meta::liner, nullptr},
    {"Sample-metal contact", &Meta::sample_metal_contact, nullptr},
    {"Notes", &Meta::notes, nullptr},
};

void show_run_card(Meta& meta) {
  {
    // The inner block ends the grid before the note below is drawn.
    Grid grid("##run", false);
    for (const RunField& row : RUN_FIELDS) {
      grid.next_cell();
      right_aligned_cell_label(grid, std::string(row.label) + ":", palette().text);
      grid.next_cell();
      // The member access binds first, so this reads as meta.*(row.field) and gives the text
      // inside the project itself.
      text_field((std::string("##") + row.label).c_str(), &(meta.*row.field), 420.0f, row.hint);
      grid.end_row();
    }
  }
  FontScope small(FontFamily::Proportional, 13.0f);
  wrapped_label("Capsule material alone does not establish Fe transfer; a capsule assay is the independent test of "
                "where a deficit went.",
                palette().text_secondary);
}

// Wide enough for the longest geometry name, so the box keeps its width when the choice changes.
// To the text it adds the padding on both sides and a square of frame height for the arrow: 120 +
// 2 x 4 + 22 = 150 points.
float geometry_box_width() {
  float widest = 0.0f;
  for (Geometry g : ALL_GEOMETRIES) {
    const std::string_view text = geometry_label(g);
    widest = std::max(widest, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
  }
  return widest + 2.0f * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
}

void show_layer_table(Charge& charge) {
  {
    Grid grid("##layers", false);
    grid.next_cell();
    caption_label("Position (top to bottom)");
    grid.next_cell();
    caption_label("Material");
    grid.next_cell();
    caption_label("Loaded mass");
    grid.end_row();
    // The geometry sets the number of rows, and masses must hold at least that many entries. The
    // layers are counted from 0 here and from 1 on screen.
    for (std::size_t layer = 0; layer < layer_count(charge.geometry); ++layer) {
      grid.next_cell();
      ImGui::AlignTextToFramePadding();
      label("Layer " + std::to_string(layer + 1));
      grid.next_cell();
      ImGui::AlignTextToFramePadding();
      label(layer_material_name(charge, layer));
      grid.next_cell();
      mass_field("##mass", &charge.masses[layer]);
      grid.end_row();
    }
  }
  label("Use weighed masses in one unit. Equal layer thickness does not mean equal mass.");
}

// A single charge hides its mass; one that cannot mix a bulk is shown so
// that it can be mended here.
void show_single_mass(Charge& charge) {
  if (!single_mass_needs_entry(charge)) return;
  ImGui::AlignTextToFramePadding();
  label("Loaded mass:");
  ImGui::SameLine();
  mass_field("##single_mass", &charge.masses[0]);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  text_coloured("It must be above zero: the bulk is mixed from it.", warning_text_colour());
}

// The card branches on the geometry and then on the weighed flag: one material leads to the single
// mass, several unweighed ones to a note, several weighed ones to the layer table.
void show_charge_card(Charge& charge) {
  ImGui::AlignTextToFramePadding();
  label("Geometry:");
  ImGui::SameLine();
  const std::string current(geometry_label(charge.geometry));
  if (begin_combo("##geometry", current.c_str(), geometry_box_width())) {
    // Only the geometry changes: materials, masses and the weighed flag stay.
    bool chosen = false;
    for (Geometry g : ALL_GEOMETRIES) {
      // The |= keeps every choice drawn after a click; a short-circuiting || with the call on its
      // right would drop the rest of the list for that frame.
      chosen |= check_choice(&charge.geometry, g, std::string(geometry_label(g))).clicked;
    }
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }
  // Read after the drop-down, so a geometry picked in this frame already decides what follows.
  if (material_count(charge.geometry) == 1) {
    show_single_mass(charge);
    return;
  }
  accent_checkbox(&charge.loads_known, "Loaded masses were weighed");
  if (!charge.loads_known) {
    wrapped_label("Load fractions will be solved from the chemistry together with the phase yields, with the range "
                  "the data allow.",
                  palette().text);
    return;
  }
  show_layer_table(charge);
}

}  // namespace

// The Charge card comes before the compositions, so a change of geometry is already in the charge
// when their table counts its columns. The card bodies capture the arguments by reference and must
// run within this call.
void show_charge_page(Meta& meta, Charge& charge, const std::vector<PhaseEntry>& phases, Spec& spec,
                      std::string& paste_text, std::optional<std::string>& page_status, std::string& status) {
  const Rgba fill = palette().card;
  section_card("Run", fill, [&] { show_run_card(meta); });
  section_card("Charge", fill, [&] { show_charge_card(charge); });
  section_card("Starting compositions (as loaded, wt.%)", fill,
               [&] { show_starting_compositions(charge, phases, spec, paste_text, page_status, status); });
}

void show_charge_tab(App& app) {
  Project& project = app.doc.project;
  std::optional<std::string> page_status;
  ImGui::BeginChild("##charge_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  show_charge_page(project.meta, project.charge, project.phases, project.spec, app.paste_text, page_status,
                   app.status);
  // Dear ImGui wants EndChild after each BeginChild, whatever BeginChild returned.
  ImGui::EndChild();
  // Applied last: if a paste message and a refused oxide row fall in the same frame, the paste
  // message is what stays.
  if (page_status) app.status = std::move(*page_status);
}

}  // namespace quarvel
