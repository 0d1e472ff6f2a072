#pragma once
// The toolbar of the Images page: the image list, zoom and fit, mirrors and
// the rotation choice, linked-only, stray points, the mouse tools, rulers,
// outlier stepping and the two save buttons, in one row that wraps.
#include <array>
#include <cstdint>
#include <string>

#include "app/app.h"

namespace quarvel {

struct SegmentOption {
  std::string label;
  std::uint8_t value = 0;
  std::string tooltip;  // empty: none
};

// Three segments side by side in one rounded frame; a click on one sets the
// value to the segment's.
void segmented_choice(const char* id, std::uint8_t* value, const std::array<SegmentOption, 3>& options);

void show_image_viewer(App& app);

}  // namespace quarvel
