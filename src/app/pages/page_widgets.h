#pragma once
// Small drawing helpers of the Analyses and Images pages: rows of widgets that
// wrap when the window is narrow, labels and badges as tall as a button, and
// drop-down lists.
#include <span>
#include <string>

#include "app/widgets/widgets.h"

namespace quarvel {

// Lays out widgets left to right, starting a new line before a widget that
// would pass the right edge of the area. Call next() with the widget's width
// before drawing each widget.
class FlowRow {
 public:
  FlowRow();
  void next(float width);

 private:
  float right_ = 0.0f;
  bool first_ = true;
};

// The rows a FlowRow starting at the left edge takes for items of these
// widths in `available` width (0 for no items).
int flow_rows(std::span<const float> widths, float available);

// Widths of widgets before they are drawn, for FlowRow.
float button_width(const std::string& text);
float text_width(const std::string& text, FontFamily family, float size);

// A label vertically centred in a row as tall as a button.
Response button_high_label(const std::string& text, Rgba colour, float size);
// A badge vertically centred in a row as tall as a button.
Response button_high_badge(const std::string& text, Rgba colour);
float badge_width(const std::string& text);

// begin_combo that also records its closed face (kind "combo") for tests;
// pair with ImGui::EndCombo() when true.
bool recorded_combo(const char* id, const std::string& preview, float width);

// A drop-down list is as tall as this many of its rows before it scrolls.
void limit_next_list_height(int rows);

}  // namespace quarvel
