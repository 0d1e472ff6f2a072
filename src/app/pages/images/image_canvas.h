#pragma once
// The picture canvas of the Images page: the BSE picture at the chosen zoom
// with its analysis points, the scale bar, the rulers and the lasso, and the
// three mouse tools (pick, ruler, lasso).
#include <imgui_internal.h>

#include <string>

#include "app/app.h"
#include "app/pages/images/image_points.h"

namespace quarvel {

// One analysis point centred on `c`: its ring when confirmed, its symbol
// (larger when selected) and its number with a shadow, in 13-point type.
void draw_image_point(ImDrawList* list, ImVec2 c, const ImagePoint& point, bool selected, const std::string& number);
// The part of the screen a point drawn at `c` can cover, whose number is
// `number_width` wide: a point outside the visible canvas is left out.
ImRect image_point_extent(ImVec2 c, float number_width);

// Draws at the cursor of the current window, which scrolls both ways; with
// the pick tool a drag on the picture scrolls it. `image` is a copy of the
// current image for the frame.
void show_image_canvas(App& app, const Texture& texture, const Image& image);

}  // namespace quarvel
