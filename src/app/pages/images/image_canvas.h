#pragma once
// The picture canvas of the Images page: the BSE picture at the chosen zoom
// with its analysis points, the scale bar, the rulers and the lasso, and the
// three mouse tools (pick, ruler, lasso).
#include "app/app.h"

namespace quarvel {

// Draws at the cursor of the current window, which scrolls both ways; with
// the pick tool a drag on the picture scrolls it. `image` is a copy of the
// current image for the frame.
void show_image_canvas(App& app, const Texture& texture, const Image& image);

}  // namespace quarvel
