// The "Starting compositions" card of the Charge page: the composition table
// with the whole-charge bulk, the paste box, the uncertainties and the strip
// that gives a minor oxide a balance row of its own.
#include <optional>

#include "app/pages/charge/charge_page.h"
#include "app/pages/charge/charge_page_logic.h"
#include "app/widgets/grid.h"
#include "app/widgets/widgets.h"
#include "core/balance/starting_bulk.h"
#include "core/text.h"

namespace quarvel {
namespace {

// Used for amounts, for their uncertainties and for the weighing error, so a change of range or
// precision here reaches all three.
Response amount_field(const char* id, double* value) {
  return sized_number_field(id, value, ImVec2(66.0f, 26.0f), 0.0, 1'000'000.0, 0.01f, 4);
}

// Vertical space of `points` beyond the usual gap between items.
void add_space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void strong_cell(const std::string& text) {
  ImGui::AlignTextToFramePadding();
  text_coloured(text, palette().text, FontFamily::Bold, 14.0f);
}

// Fills the two bulk columns that end each row below the captions, opening both cells even when a
// value is absent so that the columns stay in line.
void value_cells(Grid& grid, std::optional<double> bulk, std::optional<double> dry, int decimals = 3) {
  grid.next_cell();
  right_aligned_cell_label(grid, value_cell(bulk, decimals), palette().text);
  grid.next_cell();
  right_aligned_cell_label(grid, value_cell(dry, decimals), palette().text);
}

// Picks entry j of an optional table and passes absence on, so the callers need no test of their
// own before indexing.
template <typename T>
std::optional<double> component(const std::optional<T>& values, std::size_t j) {
  return values ? std::optional<double>((*values)[j]) : std::nullopt;
}

// Each row opens the same cells: one for the name, one per shown material and two for the bulk, so
// two materials make five. A new kind of row must keep to this count. The material fields edit the
// charge in place.
void show_composition_table(Charge& charge, Spec& spec) {
  const std::size_t shown = shown_material_count(charge);
  // Taken before the fields are drawn, so an amount changed in this frame shows in the component
  // rows of the bulk columns one frame later.
  const std::optional<BulkView> bulk = bulk_view(charge);
  const std::optional<Composition> mixed = bulk ? std::optional<Composition>(bulk->bulk) : std::nullopt;
  // Absent in two cases: when there is no bulk at all, and when there is a bulk without a dry
  // form.
  const std::optional<Composition> dry = bulk ? bulk->dry : std::nullopt;
  Grid grid("##compositions", true);

  grid.next_cell();
  ImGui::AlignTextToFramePadding();
  caption_label("Component");
  for (std::size_t k = 0; k < shown; ++k) {
    grid.next_cell();
    text_field("##material_name", &charge.materials[k].name, 150.0f);
  }
  for (const char* caption : {"Whole-charge bulk", "Bulk, dry basis"}) {
    grid.next_cell();
    ImGui::AlignTextToFramePadding();
    caption_label(caption);
  }
  grid.end_row();

  for (std::size_t j = 0; j < N_COMPONENTS; ++j) {
    grid.next_cell();
    strong_cell(std::string(COMPONENTS[j]));
    for (std::size_t k = 0; k < shown; ++k) {
      grid.next_cell();
      // The slot in the material is edited directly, unlike the minor oxides further down, which
      // go through a local copy.
      amount_field("##component", &charge.materials[k].comp[j]);
    }
    value_cells(grid, component(mixed, j), component(dry, j));
    grid.end_row();
  }

  // Holds the row to remove until the loop is over. Removing it on the spot would shift spec.extra
  // under the loop and leave `name` dangling, though it is still used for the rest of the row.
  std::optional<std::size_t> removed;
  for (std::size_t row = 0; row < spec.extra.size(); ++row) {
    const std::string& name = spec.extra[row].name;
    grid.next_cell();
    strong_cell(name);
    hover_text("Minor oxide with its own balance row. Its amount is part of Other.");
    ImGui::SameLine();
    if (link_button("remove").clicked) removed = row;
    for (std::size_t k = 0; k < shown; ++k) {
      grid.next_cell();
      double amount = material_minor(charge.materials[k], name);
      // Written back only on a change, so drawing the table does not by itself touch the
      // material's minor oxides.
      if (amount_field("##own_row", &amount).changed) set_material_minor(charge.materials[k], name, amount);
    }
    value_cells(grid, own_row_bulk(charge, bulk, name), own_row_dry(charge, bulk, name));
    grid.end_row();
  }
  // Applied once every own row has been drawn: at most one per frame.
  if (removed) remove_own_row(spec, charge, *removed);

  grid.next_cell();
  strong_cell("Total");
  for (std::size_t k = 0; k < shown; ++k) {
    grid.next_cell();
    // Sums the components alone. The own rows are left out because their amounts are already in
    // Other: with Other at 0.5, of which NiO is 0.3, the total takes 0.5 and not 0.8.
    right_aligned_cell_label(grid, fmt_fixed(composition_total(charge.materials[k].comp), 2), palette().text);
  }
  const auto total = [](const std::optional<Composition>& c) {
    return c ? std::optional<double>(composition_total(*c)) : std::nullopt;
  };
  // Two decimals instead of the usual three, to match the material totals in the same row.
  value_cells(grid, total(mixed), total(dry), 2);
  grid.end_row();
}

// Checks each shown material against the own rows. It runs after the table, so it judges the
// amounts as just edited.
void show_own_row_warnings(const Charge& charge, const Spec& spec) {
  for (std::size_t k = 0; k < shown_material_count(charge); ++k) {
    if (auto warning = own_rows_warning(charge.materials[k], spec)) wrapped_label(*warning, warning_text_colour());
  }
}

void show_paste_box(Charge& charge, std::string& paste_text, std::optional<std::string>& page_status) {
  wrapped_label("Copy a starting material from a spreadsheet and paste it here: a column with or without the oxide "
                "names beside it, or a row of names over a row of values. Bare numbers are read in the order of the "
                "table above, SiO2 to CO2.",
                palette().text);
  // Five lines of text and the frame padding above and below.
  const float height = 5.0f * ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().FramePadding.y;
  text_area("##paste", &paste_text, ImVec2(320.0f, height), "SiO2\t49.8\nTiO2\t1.2\nAl2O3\t15.3\n...");
  // Tested after the text area, so text pasted in this frame enables the buttons at once.
  const bool has_text = !trim(paste_text).empty();
  ImGui::BeginDisabled(!has_text);
  for (std::size_t k = 0; k < shown_material_count(charge); ++k) {
    if (k > 0) ImGui::SameLine();
    const std::string name = material_label(charge.materials[k], k + 1);
    // Two materials may carry the same name and so the same button text; the index keeps their ids
    // apart.
    ImGui::PushID(static_cast<int>(k));
    // The outcome goes to the page's status, which the caller copies to the status line at the end
    // of the frame.
    if (button("Fill " + name).clicked) page_status = fill_from_paste(charge.materials[k], name, paste_text);
    ImGui::PopID();
  }
  ImGui::EndDisabled();
}

void show_uncertainties(Charge& charge) {
  wrapped_label("Absolute 1 SD of each starting composition, in wt.%. Zero means the value is taken as exact. Monte "
                "Carlo then also varies the starting bulk.",
                palette().text);
  const std::size_t shown = shown_material_count(charge);
  {
    Grid grid("##uncertainties", true);
    grid.next_cell();
    caption_label("Component");
    for (std::size_t k = 0; k < shown; ++k) {
      grid.next_cell();
      text_coloured("\xC2\xB1 " + charge.materials[k].name, palette().text_secondary, FontFamily::Bold, 12.0f);
    }
    grid.end_row();
    for (std::size_t j = 0; j < N_COMPONENTS; ++j) {
      grid.next_cell();
      ImGui::AlignTextToFramePadding();
      label(std::string(COMPONENTS[j]));
      for (std::size_t k = 0; k < shown; ++k) {
        grid.next_cell();
        // The deviations are indexed like the amounts: entry j belongs to component j of the same
        // material.
        amount_field("##sd", &charge.materials[k].sd[j]);
      }
      grid.end_row();
    }
  }
  // With a single material there are no layer proportions to be uncertain about, so neither the
  // weighing error nor the note on solved fractions applies.
  if (material_count(charge.geometry) <= 1) return;
  if (charge.loads_known) {
    ImGui::AlignTextToFramePadding();
    label("Weighing error of each layer mass (1 SD, in the unit of the masses)");
    ImGui::SameLine();
    amount_field("##weigh_sd", &charge.weigh_sd);
  } else {
    label("Load fractions solved from the chemistry: Monte Carlo keeps the starting bulk fixed.");
  }
}

// Collects at most one request per frame, from the typed name or from a candidate link, and
// applies it at the end.
void show_minor_oxide_strip(const std::vector<PhaseEntry>& phases, Spec& spec, std::string& status) {
  std::optional<std::string> requested;
  ImGui::AlignTextToFramePadding();
  label("Minor oxide on its own balance row:");
  hover_text("NiO, ZnO, V2O3 and other oxides outside the fourteen components are balanced inside Other. Give one a "
             "row here to balance it separately: enter how much of it each starting material holds. That amount "
             "stays part of Other, so Other must include it.");
  ImGui::SameLine();
  const ImGuiID name_id = ImGui::GetID("##minor_oxide_name");
  // Kept as a reference because the field edits this text and the button clears it. The draft
  // stays outside the project until a row is added.
  std::string& name = remembered_text(name_id);
  text_field("##minor_oxide_name", &name, 70.0f, "e.g. NiO");
  ImGui::SameLine();
  if (button("Add row").clicked) {
    const std::string trimmed(trim(name));
    // A blank name makes no request. The field is cleared in either case, also when the row is
    // refused later.
    if (!trimmed.empty()) requested = trimmed;
    name.clear();
  }
  // Each link offers a name from the phases and asks for the same thing as the button, without
  // going through the text field.
  for (const std::string& candidate : own_row_candidates(phases, spec)) {
    ImGui::SameLine();
    if (link_button("+ " + candidate).clicked) requested = candidate;
    hover_text("Measured in the phases");
  }
  if (requested) {
    // The status changes only on a refusal; a row that is accepted leaves the previous message in
    // place.
    if (auto refusal = add_own_row(spec, *requested)) status = std::move(*refusal);
  }
}

}  // namespace

// The order matters: the warnings follow the table whose edits they judge, and the strip comes
// last, so a row added there first appears in the next frame's table. The paste box and the
// uncertainties are drawn only while their sections are open.
void show_starting_compositions(Charge& charge, const std::vector<PhaseEntry>& phases, Spec& spec,
                                std::string& paste_text, std::optional<std::string>& page_status,
                                std::string& status) {
  wrapped_label("Include H2O and CO2 of volatile-bearing starting materials here: wet loads are converted to dry "
                "inventories before mixing.",
                palette().text);
  show_composition_table(charge, spec);
  show_own_row_warnings(charge, spec);
  add_space(6.0f);
  if (collapsible_section("Paste a composition", false)) show_paste_box(charge, paste_text, page_status);
  if (collapsible_section("Uncertainties for Monte Carlo (1 SD)", false)) show_uncertainties(charge);
  add_space(6.0f);
  show_minor_oxide_strip(phases, spec, status);
}

}  // namespace quarvel
