/*
 * Lays out rows of widgets that wrap, and draws widgets of button height for them. The width
 * functions measure a widget before it exists, and FlowRow uses that width to decide whether it
 * still fits on the line. FlowRow fixes the right edge when it is constructed and then looks at
 * the item drawn last, so next() must come directly before its widget. The label and the combo
 * also record what they drew.
 */
#include "app/pages/page_widgets.h"

namespace quarvel {

FlowRow::FlowRow() : right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}

void FlowRow::next(float width) {
  if (!first_ && ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= right_) ImGui::SameLine();
  first_ = false;
}

int flow_rows(std::span<const float> widths, float available) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  int rows = 0;
  float right = 0.0f;
  for (const float width : widths) {
    // With a spacing of 8 and 100 available, widths 40, 40 and 30 take two rows: 40 + 8 + 40 = 88
    // fits, 88 + 8 + 30 = 126 does not. An item wider than the area gets a row to itself.
    if (rows > 0 && right + spacing + width <= available) {
      right += spacing + width;
    } else {
      ++rows;
      right = width;
    }
  }
  return rows;
}

float button_width(const std::string& text) {
  return ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

float text_width(const std::string& text, FontFamily family, float size) {
  return font(family, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size()).x;
}

Response button_high_label(const std::string& text, Rgba colour, float size) {
  const float height = ImGui::GetFrameHeight();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImFont* face = font(FontFamily::Proportional, size);
  const ImVec2 text_size = face->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
  // Reserves the full height as an item, which item_response then reads; text added to the draw
  // list is not an item.
  ImGui::Dummy(ImVec2(text_size.x, height));
  Response r = item_response(false);
  ImGui::GetWindowDrawList()->AddText(face, size, ImVec2(pos.x, pos.y + (height - text_size.y) * 0.5f), colour.u32(),
                                      text.c_str(), text.c_str() + text.size());
  record_item(DrawnItem{text, ImRect(r.min, r.max), colour, FontFamily::Proportional, size, "label"});
  return r;
}


float badge_width(const std::string& text) { return text_width(text, FontFamily::Proportional, 13.0f) + 20.0f; }

Response button_high_badge(const std::string& text, Rgba colour) {
  const float height = ImGui::GetFrameHeight();
  const float badge_height = font(FontFamily::Proportional, 13.0f)->FontSize + 6.0f;
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + std::max(0.0f, (height - badge_height) * 0.5f)));
  Response r = badge(text, colour);
  // Goes back to the start so that the group spans the full button height, not just the badge.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(r.width(), height));
  ImGui::EndGroup();
  return r;
}

bool recorded_combo(const char* id, const std::string& preview, float width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool open = begin_combo(id, preview.c_str(), width);
  // The rectangle is built from the position taken beforehand, because an open combo makes its
  // popup the current window.
  record_item(DrawnItem{preview, ImRect(pos, ImVec2(pos.x + width, pos.y + ImGui::GetFrameHeight())), palette().text,
                        FontFamily::Proportional, 14.0f, "combo"});
  return open;
}

void limit_next_list_height(int rows) {
  const float row = ImGui::GetFontSize() + 7.0f;
  // Applies to the next window that is opened, so this must be called just before the list.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                      ImVec2(FLT_MAX, row * static_cast<float>(rows) + 2.0f * ImGui::GetStyle().WindowPadding.y));
}

}  // namespace quarvel
