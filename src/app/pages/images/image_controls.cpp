/*
 * Draws the controls for the grey levels a picture is shown with, and the key to the point
 * symbols. A slider works straight on the caller's float: it brings the value into range, lets the
 * toolkit's hidden slider and then a number field change it, and returns one response for both.
 * The controls hand it app.brightness and app.contrast, which the canvas turns into a level table
 * as it draws, so no pixel is rewritten. The legend takes its symbol colours from the same palette
 * entries as the canvas.
 */
#include "app/pages/images/image_controls.h"

#include <cmath>
#include <cstdio>

#include "app/pages/images/grey_levels.h"
#include "app/pages/page_widgets.h"
#include "app/widgets/widgets.h"

namespace quarvel {

Response themed_slider(const char* id, float* value, float min, float max, bool logarithmic,
                       std::optional<int> decimals, float width) {
  const Palette p = palette();
  // Held to the range even when something else set it outside (or to no number).
  *value = std::isnan(*value) ? min : std::clamp(*value, min, max);
  // Taken after the value is brought into range, so that correction alone is not reported as a
  // change.
  const float before = *value;

  // The inner ids "##slider" and "##number" are the same for each slider; the pushed id keeps
  // brightness and contrast apart.
  ImGui::PushID(id);
  // The toolkit's slider senses the pointer; its own frame and grab are hidden
  // under the rail and knob drawn here.
  for (ImGuiCol slot : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_SliderGrab,
                        ImGuiCol_SliderGrabActive, ImGuiCol_Border})
    ImGui::PushStyleColor(slot, ImVec4(0, 0, 0, 0));
  ImGui::SetNextItemWidth(width);
  ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput;
  if (logarithmic) flags |= ImGuiSliderFlags_Logarithmic;
  ImGui::SliderFloat("##slider", value, min, max, "", flags);
  // The count must match the six colour slots pushed above.
  ImGui::PopStyleColor(6);
  Response slider = item_response(false, *value != before);

  ImDrawList* list = ImGui::GetWindowDrawList();
  const float left = slider.min.x, right = slider.max.x, top = slider.min.y, bottom = slider.max.y;
  // The rail is inset by r at both ends to leave room for the knob: a slider 20 high gives r = 8
  // and a knob of radius 9.
  const float r = (bottom - top) / 2.5f;
  // The knob's place as a share of the rail. The logarithmic form needs min above zero: contrast 1
  // on the range 0.2 to 8 gives log 5 / log 40, about 0.44.
  float c = logarithmic ? std::log(*value / min) / std::log(max / min) : (*value - min) / (max - min);
  // A range of no width divides zero by zero; the knob then rests at the left end.
  c = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f);
  const float x = (1 - c) * (left + r) + c * (right - r);
  const float y = (top + bottom) / 2;
  list->AddRectFilled(ImVec2(left + r, y - 2), ImVec2(right - r, y + 2), p.slider_rail.u32(), 2.0f);
  list->AddRectFilled(ImVec2(left + r, y - 2), ImVec2(x, y + 2), p.accent.u32(), 2.0f);
  list->AddCircleFilled(ImVec2(x, y + 0.5f), r + 1.5f, p.slider_knob_shadow.u32(), 24);
  list->AddCircleFilled(ImVec2(x, y), r + 1, p.slider_knob.u32(), 24);
  list->AddCircle(ImVec2(x, y), r + 1, p.slider_knob_rim.u32(), 24, 0.5f);
  record_item(DrawnItem{id, ImRect(slider.min, slider.max), p.accent, FontFamily::Proportional, 14.0f, "slider"});

  ImGui::SameLine();
  char format[16];
  // The doubled percent sign leaves one in the result, so 2 decimals build "%.2f", which serves
  // both the field and the recorded text.
  if (decimals) {
    std::snprintf(format, sizeof format, "%%.%df", *decimals);
  } else {
    std::snprintf(format, sizeof format, "%%.3g");
  }
  const float speed = logarithmic ? 0.01f : (max - min) / 200.0f;
  const float field_before = *value;
  Response field = outlined([&] {
    ImGui::SetNextItemWidth(62.0f);
    drag_value("##number", ImGuiDataType_Float, value, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
    return false;
  });
  // Clamping lets a NaN through, so one from the field is first replaced by the value the slider
  // left.
  if (std::isnan(*value)) *value = field_before;
  *value = std::clamp(*value, min, max);
  char shown[32];
  std::snprintf(shown, sizeof shown, format, static_cast<double>(*value));
  record_item(DrawnItem{shown, ImRect(field.min, field.max), p.text, FontFamily::Proportional, 14.0f, "number"});
  ImGui::PopID();

  // Callers see one control: the area runs from the slider's corner to the field's, and a change
  // by either part counts, since the value is compared with the one at the start.
  Response joined = slider;
  joined.max = field.max;
  joined.hovered = slider.hovered || field.hovered;
  joined.active = slider.active || field.active;
  joined.changed = *value != before;
  return joined;
}

void show_image_controls(App& app) {
  const Rgba text = palette().text;
  button_high_label("brightness", text, 14.0f);
  ImGui::SameLine();
  // The display levels are the window's own, not the project's.
  ImGui::BeginGroup();
  // The group makes the slider and its number field the toolkit's last item together, so
  // drag_keeps_views must come after EndGroup.
  themed_slider("brightness", &app.brightness, -255.0f, 255.0f, false, 0);
  ImGui::EndGroup();
  drag_keeps_views();
  ImGui::SameLine();
  button_high_label("contrast", text, 14.0f);
  ImGui::SameLine();
  ImGui::BeginGroup();
  themed_slider("contrast", &app.contrast, 0.2f, 8.0f, true, 2);
  ImGui::EndGroup();
  drag_keeps_views();
  ImGui::SameLine();
  // The button is drawn even with no picture loaded, but a click then does nothing. Levels outside
  // the sliders' ranges are brought in when the sliders are next drawn.
  if (button("auto").clicked && app.picture) {
    const DisplayLevels levels = auto_stretch(app.picture->pixels);
    app.brightness = levels.brightness;
    app.contrast = levels.contrast;
  }
  hover_text("Stretch the grey levels of this image over the full range. Display only: the file is not changed.");
  ImGui::SameLine();
  if (button("reset").clicked) {
    app.brightness = 0.0f;
    app.contrast = 1.0f;
  }
  // Beside the controls when it fits there, else on a line of its own that
  // wraps in a narrow window.
  const std::string note = "display only; the file is not changed";
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // The last item here is "reset", so this asks whether a gap and the note still fit to its right.
  // Another item drawn in between would change the answer.
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + text_width(note, FontFamily::Proportional, 14.0f) <=
      right) {
    ImGui::SameLine();
    button_high_label(note, palette().text_secondary, 14.0f);
  } else {
    wrapped_label(note, palette().text_secondary);
  }
}

void show_point_legend() {
  // symbol_colour marks the colours meant for the picture, which need a chip on the light page;
  // the ring's entry uses the page's own text colour and never does.
  struct Entry {
    const char* text;
    Rgba colour;
    bool symbol_colour;
  };
  const Palette p = palette();
  const Entry entries[] = {
      {"green circle: named by this image's position file and inside the field", p.picture.point_linked, true},
      {"yellow triangle: inside the calibrated field only (no acquisition link)", p.picture.point_in_field, true},
      {"grey square: in the field by coordinates but analysed more than 12 h from the image",
       p.picture.point_other_session, true},
      {"white ring: confirmed by you", p.text, false},
  };
  // The symbol colours are made to show on a BSE picture; on the light page
  // they stand on a dark chip of their own, or the yellow could not be read.
  const bool chips = !dark_theme();
  const float pad = chips ? 6.0f : 0.0f;
  FlowRow row;
  for (const Entry& e : entries) {
    const bool chip = chips && e.symbol_colour;
    // The width includes the chip's padding, or a chip could run past the edge before the row
    // wraps.
    row.next(text_width(e.text, FontFamily::Proportional, 14.0f) + (chip ? 2 * pad : 0.0f));
    if (!chip) {
      text_coloured(e.text, e.colour);
      continue;
    }
    const ImVec2 size = ImGui::CalcTextSize(e.text);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Drawing through the list takes no room in the layout, so the dummy reserves it. The chip
    // reaches 2 points above and below that room.
    ImGui::Dummy(ImVec2(size.x + 2 * pad, size.y));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(pos.x, pos.y - 2), ImVec2(pos.x + size.x + 2 * pad, pos.y + size.y + 2),
                        p.picture.point_chip.u32(), 6.0f);
    list->AddText(ImVec2(pos.x + pad, pos.y), e.colour.u32(), e.text);
    record_item(DrawnItem{e.text, ImRect(pos, ImVec2(pos.x + size.x + 2 * pad, pos.y + size.y)), e.colour,
                          FontFamily::Proportional, 14.0f, "label"});
  }
}

}  // namespace quarvel
