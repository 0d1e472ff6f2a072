#pragma once
// The Images page: every analysis placed on the BSE picture of its run, the
// user's verdicts on them, rulers, lasso, display levels and the annotated
// image.
#include "app/app.h"

namespace quarvel {

// The page body under its header.
void show_images_page(App& app);

// "{signal} {time}; {pixel_um} um/pixel; scan rotation {rotation} deg; centre
// X {x} Y {y} mm; position file names {links} points."
std::string image_facts(const Image& image);

}  // namespace quarvel
