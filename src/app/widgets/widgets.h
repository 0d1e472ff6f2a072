#pragma once
// The themed widgets every page draws with. Each draws at the cursor of the
// current ImGui window and picks its colours from the palette while drawing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/theme.h"

namespace quarvel {

// A toolkit button in the outlined input look (field fill, 1-point border).
// With a size the button fills exactly that rectangle.
Response outlined_button(const char* label, std::optional<ImVec2> size = std::nullopt);
// Any toolkit widget drawn in the outlined input look, e.g. a drag-value
// field; `draw` adds the widget and returns whether it changed its value.
Response outlined(const std::function<bool()>& draw);

// A collapsing section header with the program's chevron; returns whether it
// is open. Its identity (and so its remembered openness) comes from the title.
bool collapsible_section(const char* title, bool default_open);

Response caption_label(const std::string& text);
void section_heading(const std::string& text);
Response link_button(const std::string& text);
Response primary_button(const std::string& text);
Response menu_row(const std::string& text);
void bullet_line(const std::string& text);
Response caption_cell(const std::string& text);
Response label_cell(const std::string& text);
Response badge(const std::string& text, Rgba colour);
Response accent_checkbox(bool* flag, const char* text);

// Rows of drop-down lists: a tick when selected, an accent fill under the pointer.
Response check_row(bool selected, const std::string& text);

// Text in pieces of their own colour and face, drawn on one line.
struct RichPiece {
  std::string text;
  std::optional<Rgba> colour;  // the row's text colour when absent
  FontFamily family = FontFamily::Proportional;
  float size = 14.0f;
};
using RichText = std::vector<RichPiece>;
Response check_row_rich(bool selected, const RichText& text);

template <typename T>
Response check_choice_rich(T* current, const T& value, const RichText& text) {
  Response r = check_row_rich(*current == value, text);
  if (r.clicked && !(*current == value)) {
    *current = value;
    r.changed = true;
  }
  return r;
}

template <typename T>
Response check_choice(T* current, const T& value, const std::string& text) {
  Response r = check_row(*current == value, text);
  if (r.clicked && !(*current == value)) {
    *current = value;
    r.changed = true;
  }
  return r;
}

// A number field: a drag-value field in the outlined look, `width` wide,
// dragged at `speed` per point and shown with `decimals` decimals (always with
// a decimal point, whatever the system's language); typed and dragged values
// are clamped into [min, max]. `changed` is set when the value changed.
Response number_field(const char* id, double* value, float width, double min, double max, float speed,
                      int decimals);

// The number fields of the calculation pages: a drag-value field in the
// outlined look of exactly `size`, updated while typing, with typed and dragged
// values clamped into [min, max]; the value is shown with as few decimals as it
// needs, at most `max_decimals`. Recorded as kind "number" under its id.
Response sized_number_field(const char* id, double* value, ImVec2 size, double min, double max, float speed,
                            int max_decimals);
// A whole-number field in the outlined look of exactly `size`. As with the
// other number fields only the user's edit is clamped into [min, max]; a typed
// negative number clamps to `min`. Recorded as kind "number" under its id.
Response count_field(const char* id, std::uint64_t* value, ImVec2 size, std::uint64_t min, std::uint64_t max,
                     float speed);
// The toolkit's drag-value field as every number field draws it: one click
// without a drag starts typing, and only a drag past the toolkit's usual drag
// threshold changes the value.
bool drag_value(const char* id, ImGuiDataType type, void* value, float speed, const void* min, const void* max,
                const char* format, ImGuiSliderFlags flags);
// The decimals sized_number_field shows for a value (trailing zeros dropped).
int shown_decimals(double value, int max_decimals);

// A single-line text field `width` wide on a string, with a grey hint while
// empty (none when null). `changed` is set on every edit. Recorded as kind
// "text_field" under its id, and its hint while shown as kind "hint".
Response text_field(const char* id, std::string* text, float width, const char* hint = nullptr);
// A multi-line text field of `size`, with a grey hint while empty. Tabs typed
// or pasted stay in the text (columns pasted from a spreadsheet keep them).
Response text_area(const char* id, std::string* text, ImVec2 size, const char* hint = nullptr);

// Hover text for the last item, shown while the pointer is on it; nothing for
// an empty text. Recorded, while shown, as kind "hover" over the item's rectangle.
void hover_text(const std::string& text);
// A hover box beside the pointer holding `text`, wrapped at `wrap_width`
// points (0: not wrapped), with the theme's padding wherever it is opened.
void show_hover_box(const std::string& text, float wrap_width);

// The icons that replace ImGui's own arrows.
void paint_section_chevron(ImDrawList* list, const ImRect& icon, float openness, Rgba colour);
void paint_combo_icon(ImDrawList* list, const ImRect& icon, Rgba colour);
// A combo box with the program's icon; pair with ImGui::EndCombo() when true.
bool begin_combo(const char* id, const char* preview, float width);

// A framed card with an optional heading, in which pages place a section.
void section_card(const std::string& heading, Rgba fill, const std::function<void()>& body);

// The frame of the program's modal dialogs: content 460 points wide, the
// title in bold 16, 4 points of space, then the body. Returns what the body
// returned; `dismissed` is set by a click outside or Escape. Without a
// `dismissed` flag the window has no way out but its own buttons.
template <typename Answer>
std::optional<Answer> modal_frame(const char* title, bool* dismissed,
                                  const std::function<std::optional<Answer>()>& body);

// Plain helpers.
void space(float points);
void label(const std::string& text);
void wrapped_label(const std::string& text, Rgba colour);
Response button(const std::string& text);
void text_coloured(const std::string& text, Rgba colour, FontFamily family = FontFamily::Proportional,
                   float size = 14.0f);
// One line of text cut with an ellipsis to `width`; the whole text as hover text when cut.
Response elided_text(const std::string& text, Rgba colour, float size, float width);

// ---- modal_frame -------------------------------------------------------------
bool begin_modal_frame(const char* title, bool* dismissed);
void end_modal_frame();

template <typename Answer>
std::optional<Answer> modal_frame(const char* title, bool* dismissed,
                                  const std::function<std::optional<Answer>()>& body) {
  std::optional<Answer> answer;
  if (begin_modal_frame(title, dismissed)) {
    answer = body();
    end_modal_frame();
  }
  return answer;
}

}  // namespace quarvel
