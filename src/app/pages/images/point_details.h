#pragma once
// The panel beside the picture: the picked analysis, its phase, Use tick and
// note, the user's verdict on its place on the image shown, its oxides, and
// the images it lies on.
#include <cstddef>
#include <optional>
#include <string>

#include "app/pages/images/image_points.h"
#include "document/doc.h"

namespace quarvel {

// One wrapping row of the verdict buttons; a click writes the verdict asked for.
void verdict_buttons(Verdict current, std::optional<Verdict>& requested);

// Draws the panel for the picked row (none: a hint only). A click on one of
// the analysis's images writes its index to `chosen_image`.
void show_point_details(std::optional<std::size_t> picked, Doc& doc, const std::string& image_name,
                        std::optional<std::size_t>& chosen_image);

}  // namespace quarvel
