/*
 * Draws the standards section anew each frame and works out the text and colour of its cells. For
 * each standard name the panel gathers the measured compositions, finds or appends the entry in
 * the document, computes the rows and hands them to the grid. The grid writes edits straight into
 * that entry's reference, while its rows were computed beforehand, so an edit reaches the recovery
 * column in the next frame. The copy button comes after the grids and builds its table from the
 * document as it then stands.
 */
#include "app/pages/analyses/standards_panel.h"

#include <cmath>

#include "app/pages/page_widgets.h"
#include "app/widgets/grid.h"
#include "app/widgets/widgets.h"
#include "core/text.h"

namespace quarvel {
namespace {

constexpr float REFERENCE_FIELD_WIDTH = 80.0f;

}  // namespace

// Filled by position, so the order must follow the fields of StandardColours: the warning colour
// serves as orange and the secondary text colour as the explanation.
StandardColours standard_colours(bool dark) {
  const Palette p = palette_for(dark);
  return StandardColours{p.text, p.green, p.warning, p.red, p.text_secondary};
}

StandardTone standard_tone(double reference, double deviation) {
  if (reference < 1.0) return StandardTone::Plain;
  // The sign is dropped, so a loss and a gain of the same size get the same colour: recoveries of
  // 97 and 103 both give 3 and come out orange.
  const double d = std::fabs(deviation);
  if (d <= 2.0) return StandardTone::Green;
  if (d <= 5.0) return StandardTone::Orange;
  return StandardTone::Red;  // also a deviation that is not a number
}

Rgba tone_colour(StandardTone tone, const StandardColours& colours) {
  switch (tone) {
    case StandardTone::Plain: return colours.plain;
    case StandardTone::Green: return colours.green;
    case StandardTone::Orange: return colours.orange;
    case StandardTone::Red: return colours.red;
  }
  // Reached only by a value outside the four enumerators.
  return colours.plain;
}

// The reference points into the document's vector, and a later call that appends may move the
// entries. Take it afresh for each name and don't keep it across calls.
Standard& standard_entry(Doc& doc, std::string_view name) {
  for (Standard& s : doc.standards)
    if (s.name == name) return s;
  doc.standards.push_back(Standard{std::string(name), Composition{}});
  return doc.standards.back();
}

StandardCells standard_cells(const StandardRow& row) {
  return StandardCells{std::string(COMPONENTS[row.component]), fmt_fixed(row.measured, 3),
                       row.sd ? fmt_fixed(*row.sd, 3) : std::string(),
                       row.recovery ? fmt_fixed(*row.recovery, 1) : std::string(),
                       row.first_to_last ? fmt_signed_fixed(*row.first_to_last, 1) : std::string()};
}

void show_standard_grid(const std::vector<StandardRow>& rows, Composition& reference, const StandardColours& colours) {
  Grid grid("##grid", false, ImVec2(18.0f, 4.0f));
  // Captions of the number columns stand over the numbers' right edge.
  for (const char* caption : {"Component", "Reference", "Measured", "SD", "Recovery (%)", "First to last (%)"}) {
    grid.next_cell();
    const std::string text(caption);
    if (text != "Component" && text != "Reference") grid.align_right(text_width(text, FontFamily::Bold, 12.0f));
    caption_label(text);
  }
  grid.end_row();
  const float field_height = ImGui::GetFrameHeight();
  for (const StandardRow& row : rows) {
    const StandardCells cells = standard_cells(row);
    // A row opens six cells, matching the six captions, even where a value is absent; skipping one
    // would shift the later values under the wrong caption.
    grid.next_cell();
    ImGui::AlignTextToFramePadding();
    text_coloured(cells.component, colours.plain);
    grid.next_cell();
    // The row's own component index picks the slot to edit, not its position in the list, so rows
    // may leave components out.
    const std::string field_id = "##reference " + cells.component;
    sized_number_field(field_id.c_str(), &reference[row.component], ImVec2(REFERENCE_FIELD_WIDTH, field_height), 0.0,
                       100.0, 0.01f, 3);
    grid.next_cell();
    right_aligned_cell_label(grid, cells.measured, colours.plain);
    grid.next_cell();
    right_aligned_cell_label(grid, cells.sd, colours.plain);
    grid.next_cell();
    if (row.recovery) {
      // Recovery is centred on 100 and must be shifted first: 103.4 becomes 3.4, which is orange.
      // The first-to-last change below is already centred on zero and goes in as it is.
      const Rgba colour = tone_colour(standard_tone(row.reference, *row.recovery - 100.0), colours);
      right_aligned_cell_label(grid, cells.recovery, colour);
    }
    grid.next_cell();
    if (row.first_to_last) {
      const Rgba colour = tone_colour(standard_tone(row.reference, *row.first_to_last), colours);
      right_aligned_cell_label(grid, cells.first_to_last, colour);
    }
    grid.end_row();
  }
}

void show_standards_panel(const StandardColours& colours, const std::vector<std::string>& names, Doc& doc,
                          std::string& status, Platform& platform) {
  {
    FontScope face(FontFamily::Proportional, 13.0f);
    wrapped_label("Analyses named Standard never enter a phase mean. Their population is the name of the standard. "
                  "Enter the accepted composition to see the recovery (100 x measured / reference) and the change "
                  "from the first to the last analysis.",
                  colours.explanation);
  }
  for (const std::string& name : names) {
    const std::vector<Composition> measured = standard_compositions(doc, name);
    Standard& entry = standard_entry(doc, name);
    const std::vector<StandardRow> rows = standard_rows(entry.reference, measured);
    space(4.0f);
    text_coloured(name + " (n = " + std::to_string(measured.size()) + ")", colours.plain);
    // The grid and its fields use the same ids for each standard; the name in the id stack keeps
    // their widgets apart.
    ImGui::PushID(("standard" + name).c_str());
    show_standard_grid(rows, entry.reference, colours);
    ImGui::PopID();
  }
  space(4.0f);
  if (button("Copy standards table (Markdown)").clicked) {
    platform.set_clipboard_text(table_to_markdown(standards_table(doc)));
    status = "Standards table copied to the clipboard.";
  }
}

}  // namespace quarvel
