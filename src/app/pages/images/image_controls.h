#pragma once
// The display controls of the Images page (brightness, contrast, "auto",
// "reset"), the slider they and the zoom use, the legend of the point
// symbols.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/app.h"
#include "app/toolkit/toolkit.h"

namespace quarvel {

// A slider with a 4-point rail filled in the accent colour up to the knob,
// the program's own round knob, and a number field beside it. The value is
// held to the range whenever it is drawn. `decimals` fixes the number field's
// decimals; without it the field shows what the value needs.
Response themed_slider(const char* id, float* value, float min, float max, bool logarithmic,
                       std::optional<int> decimals, float width = 120.0f);

// brightness, contrast, "auto", "reset"; the canvas draws the picture at the
// levels they set.
void show_image_controls(App& app);

// The four labels that explain the point symbols, in a row that wraps.
void show_point_legend();

}  // namespace quarvel
