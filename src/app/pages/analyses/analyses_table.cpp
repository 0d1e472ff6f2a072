#include "app/pages/analyses/analyses_table.h"

#include <algorithm>

#include "app/pages/analyses/analyses_filter.h"
#include "app/pages/analyses/analyses_row_text.h"
#include "app/pages/page_widgets.h"
#include "app/widgets/widgets.h"
#include "core/checks/evidence_text.h"
#include "core/instruments/spot_on_image.h"
#include "core/phase_id/phase_classes.h"
#include "core/phase_id/phase_suggestions.h"
#include "core/text.h"
#include "document/phase_assignment.h"

namespace quarvel {
namespace {

Rgba style_colour(ImGuiCol slot) {
  const ImVec4& c = ImGui::GetStyleColorVec4(slot);
  auto channel = [](float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
  return Rgba{channel(c.x), channel(c.y), channel(c.z), channel(c.w)};
}

// The colour at a fraction of its opacity: the accent washed over the row's
// own fill. (tint() scales all four channels, the form of a colour whose
// channels are premultiplied by its opacity; ImGui blends straight colours,
// so the same wash is the unscaled colour at the scaled opacity.)
Rgba translucent(Rgba colour, float fraction) {
  Rgba washed = colour;
  washed.a = tint(colour, fraction).a;
  return washed;
}

// Colours of one frame of the table.
struct TableLook {
  Rgba text, dimmed, warning, error, stripe, hover, selected;
};

// The row's band on screen: rows are TABLE_ROW_HEIGHT high with the item
// spacing between them, which the band includes so that fills touch.
struct RowBand {
  float top = 0.0f;
  float pitch = 0.0f;
  float body_top = 0.0f;  // rows scrolled under the header are hidden above this
};

// Puts the cursor where a cell's content starts: centred in the row.
void cell_start(const RowBand& band) {
  ImGui::SetCursorScreenPos(
      ImVec2(ImGui::GetCursorScreenPos().x, band.top + (band.pitch - ImGui::GetFrameHeight()) * 0.5f));
}

void next_in_cell() { ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x * 0.5f); }

// One line of text as tall as a button, cut with an ellipsis where the cell
// (less `reserve` points kept for what follows) ends.
Response cell_text(const std::string& text, Rgba colour, float reserve = 0.0f) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  const ImVec2 size = ImGui::CalcTextSize(begin, end);
  const float room = std::max(ImGui::GetContentRegionAvail().x - reserve, 1.0f);
  const float width = std::min(size.x, room);
  ImGui::Dummy(ImVec2(width, height));
  const Response r = item_response(false);
  const ImVec2 at(pos.x, pos.y + (height - size.y) * 0.5f);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(pos.x + width, at.y + size.y), pos.x + width,
                            pos.x + width, begin, end, &size);
  ImGui::PopStyleColor();
  record_item(DrawnItem{text, ImRect(r.min, r.max), colour, FontFamily::Proportional, ImGui::GetFontSize(), "label"});
  return r;
}

// A column title: bold 14, a frameless clickable text unless it does not sort.
bool header_cell(const AnalysesTableInput& in, const AnalysesColumn& column, float top) {
  const std::string text = column.sort ? sort_header_text(column.title, *column.sort, in.sort)
                                       : std::string(column.title);
  bool clicked = false;
  {
    FontScope bold(FontFamily::Bold, 14.0f);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
    const ImVec2 pos(ImGui::GetCursorScreenPos().x, top + (TABLE_HEADER_HEIGHT - size.y) * 0.5f);
    ImGui::SetCursorScreenPos(pos);
    if (!column.sort) {
      text_coloured(text, in.text, FontFamily::Bold, 14.0f);
      return false;
    }
    clicked = ImGui::InvisibleButton("##sort", ImVec2(std::max(size.x, 1.0f), size.y));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::GetWindowDrawList()->AddText(pos, in.text.u32(), text.c_str(), text.c_str() + text.size());
    record_last_item(text, "header", in.text);
  }
  // The hover text in the body face, not the title's.
  hover_text(std::string(column.title == "Outlier" ? OUTLIER_HEADER_HOVER : SORT_HOVER));
  return clicked;
}

// Draws the header row; returns where the body starts on screen.
float header_row(const AnalysesTableInput& in, AnalysesTableOutput& out, std::size_t oxide_columns) {
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, TABLE_HEADER_HEIGHT);
  const float top = ImGui::GetCurrentTable()->RowPosY1;
  int index = 0;
  for (const AnalysesColumn& column : ANALYSES_COLUMNS) {
    ImGui::TableSetColumnIndex(index);
    ImGui::PushID(index++);
    if (header_cell(in, column, top) && !out.sort_clicked) out.sort_clicked = column.sort;
    ImGui::PopID();
  }
  for (std::size_t k = 0; k < oxide_columns; ++k) {
    ImGui::TableSetColumnIndex(index);
    ImGui::PushID(index++);
    const AnalysesColumn column{SortColumn{SortKey::Oxide, in.oxides[k]}, in.oxides[k], OXIDE_COLUMN_WIDTH};
    if (header_cell(in, column, top) && !out.sort_clicked) out.sort_clicked = column.sort;
    ImGui::PopID();
  }
  return top + TABLE_HEADER_HEIGHT;
}

}  // namespace

std::optional<std::string_view> phase_choice_list(const SpotRow& row, float width) {
  std::optional<std::string_view> chosen;
  limit_next_list_height(18);
  if (!recorded_combo("##phase", row.phase, width)) return chosen;
  // check_row lets its rows touch by setting the item spacing; the push brings it back.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImGui::GetStyle().ItemSpacing);
  for (const PhaseClass& phase_class : PHASE_CLASSES) {
    const std::string name(phase_class.name);
    if (check_row(row.phase == phase_class.name, name).clicked && !chosen) chosen = phase_class.name;
  }
  ImGui::PopStyleVar();
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndCombo();
  return chosen;
}

namespace {

void spot_cell(const AnalysesTableInput& in, AnalysesTableOutput& out, std::size_t index, const TableLook& look) {
  const Spot& spot = in.rows[index].spot;
  if (const auto image = best_image_for_spot(in.images, spot)) {
    if (link_button("image").clicked) out.image_request = {{*image, index}};
    hover_text(std::string(evidence_text(locate_spot_on_image(in.images[*image], spot))));
    next_in_cell();
  }
  cell_text(spot_id(spot), look.text);
  hover_text(spot_hover_text(spot));
}

void suggested_cell(SpotRow& row, const TableLook& look) {
  if (row.candidates.empty()) {
    cell_text("no match", look.dimmed);
    return;
  }
  const std::string first = row.candidates.front().phase;
  const bool use = offers_use_link(row);
  const float gap = ImGui::GetStyle().ItemInnerSpacing.x * 0.5f;
  float reserve = use ? ImGui::CalcTextSize("use").x + gap : 0.0f;
  if (is_ambiguous(row)) reserve += ImGui::CalcTextSize("glass").x + gap;
  cell_text(first, look.text, reserve);
  hover_text(suggestion_hover_text(row.candidates));
  if (use) {
    next_in_cell();
    if (link_button("use").clicked) assign_phase(row, first);
  }
  // Read after a click on "use": the row may have been named just now.
  if (is_ambiguous(row)) {
    next_in_cell();
    if (link_button("glass").clicked) assign_phase(row, GLASS_CLASS);
  }
}

void show_analysis_row(const AnalysesTableInput& in, AnalysesTableOutput& out, std::size_t position,
                       const RowBand& band, std::size_t oxide_columns, const TableLook& look) {
  const std::size_t index = in.visible[position];
  SpotRow& row = in.rows[index];
  ImGui::PushID(static_cast<int>(index));

  // Fills: stripes from the first row on; a selected row, or else the row
  // under the pointer, on top.
  const bool selected = in.selection.contains(index);
  if (position % 2 == 0) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, look.stripe.u32());
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const ImGuiTable* table = ImGui::GetCurrentTable();
  const bool pointer_on_row = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && mouse.y >= band.top &&
                              mouse.y < band.top + band.pitch && mouse.y >= band.body_top &&
                              table->InnerClipRect.Contains(mouse);
  if (selected) {
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, look.selected.u32());
  } else if (pointer_on_row) {
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, look.hover.u32());
  }

  // The row itself takes a click that none of its widgets takes.
  ImGui::TableSetColumnIndex(0);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, band.top + spacing * 0.5f));
  if (ImGui::Selectable("##row", false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                        ImVec2(0.0f, band.pitch - spacing))) {
    out.clicked_row = position;
  }

  cell_start(band);
  accent_checkbox(&row.include, "##use");

  ImGui::TableSetColumnIndex(1);
  cell_start(band);
  spot_cell(in, out, index, look);

  ImGui::TableSetColumnIndex(2);
  cell_start(band);
  cell_text(fmt_fixed(row.spot.total, 2), look.text);

  ImGui::TableSetColumnIndex(3);
  cell_start(band);
  const TotalRuleCell rule = total_rule_cell(row);
  cell_text(std::string(rule.text), rule.error ? look.error : look.dimmed);

  ImGui::TableSetColumnIndex(4);
  if (index < in.marks.size() && in.marks[index]) {
    cell_start(band);
    cell_text(outlier_text(*in.marks[index]), look.warning);
    hover_text(outlier_hover_text(*in.marks[index], row.phase));
  }

  ImGui::TableSetColumnIndex(5);
  cell_start(band);
  suggested_cell(row, look);

  ImGui::TableSetColumnIndex(6);
  cell_start(band);
  if (auto chosen = phase_choice_list(row)) assign_phase(row, *chosen);

  ImGui::TableSetColumnIndex(7);
  cell_start(band);
  text_field("##population", &row.population, 70.0f);

  ImGui::TableSetColumnIndex(8);
  cell_start(band);
  text_field("##reason", &row.reason, 140.0f);

  ImGui::TableSetColumnIndex(9);
  cell_start(band);
  cell_text(mg_number_cell(row.spot), look.text);

  for (std::size_t k = 0; k < oxide_columns; ++k) {
    ImGui::TableSetColumnIndex(static_cast<int>(ANALYSES_COLUMNS.size() + k));
    cell_start(band);
    if (const auto value = reported_oxide(row.spot, in.oxides[k])) {
      cell_text(fmt_fixed(*value, 3), look.text);
    } else {
      cell_text("n.a.", look.dimmed);
    }
  }
  ImGui::PopID();
}

// Scrolls the body (from the next frame) just far enough that the row at this
// position stands whole between the header and the foot of the view.
void scroll_row_into_view(std::size_t position, float body_top, float pitch) {
  const float scroll = ImGui::GetScrollY();
  const float row_top = static_cast<float>(position) * pitch;  // below the first row
  const float view_height = ImGui::GetCurrentTable()->InnerClipRect.Max.y - body_top;
  if (row_top < scroll) {
    ImGui::SetScrollY(row_top);
  } else if (row_top + pitch > scroll + view_height) {
    ImGui::SetScrollY(row_top + pitch - view_height);
  }
}

}  // namespace

void show_analyses_table(const AnalysesTableInput& in, AnalysesTableOutput& out) {
  const Palette p = palette();
  const ImGuiStyle& style = ImGui::GetStyle();
  const TableLook look{in.text,
                       style_colour(ImGuiCol_TextDisabled),
                       p.warning,
                       p.red,
                       style_colour(ImGuiCol_TableRowBgAlt),
                       style_colour(ImGuiCol_HeaderHovered),
                       translucent(in.accent, 0.22f)};
  const std::size_t oxide_columns = std::min(in.oxides.size(), MAX_OXIDE_COLUMNS);
  const int column_count = static_cast<int>(ANALYSES_COLUMNS.size() + oxide_columns);
  const float pitch = TABLE_ROW_HEIGHT + style.ItemSpacing.y;

  // At most what is left of the page less the space below the table (and the
  // item spacing before it), at least 120 points; only as tall as the rows
  // when they need less.
  const float limit = std::max(ImGui::GetContentRegionAvail().y - 14.0f - style.ItemSpacing.y, 120.0f);
  const float rows_height = TABLE_HEADER_HEIGHT + static_cast<float>(in.visible.size()) * pitch + style.ScrollbarSize;
  const float height = std::min(rows_height, limit);

  // The row's own click fill is the table's: the toolkit's is turned off. The
  // column dividers show only under the pointer or while dragged.
  for (ImGuiCol slot : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive, ImGuiCol_TableBorderLight,
                        ImGuiCol_TableBorderStrong})
    ImGui::PushStyleColor(slot, ImVec4(0, 0, 0, 0));
  constexpr ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                    ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings;
  if (ImGui::BeginTable("##analyses", column_count, flags, ImVec2(0.0f, height))) {
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const AnalysesColumn& column : ANALYSES_COLUMNS)
      ImGui::TableSetupColumn(std::string(column.title).c_str(), ImGuiTableColumnFlags_WidthFixed, column.width);
    for (std::size_t k = 0; k < oxide_columns; ++k)
      ImGui::TableSetupColumn(in.oxides[k].c_str(), ImGuiTableColumnFlags_WidthFixed, OXIDE_COLUMN_WIDTH);
    const float body_top = header_row(in, out, oxide_columns);
    if (in.scroll_to) scroll_row_into_view(*in.scroll_to, body_top, pitch);

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(in.visible.size()), pitch);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, pitch);
        const RowBand band{ImGui::GetCurrentTable()->RowPosY1, pitch, body_top};
        show_analysis_row(in, out, static_cast<std::size_t>(i), band, oxide_columns, look);
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleColor(5);
  space(14.0f);
}

}  // namespace quarvel
