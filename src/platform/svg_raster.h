#pragma once
// SVG documents rendered to PNG pictures (librsvg and cairo). Text is set only
// in the faces carried in the program (the two Liberation Sans faces, and the
// window's fallback face for characters they lack), whatever fonts the system
// has or lacks, so a figure comes out the same on every machine.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/input_limits.h"
#include "base/result.h"

namespace quarvel {

// Pictures above this many pixels are refused.
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = limits::PICTURE_PIXELS;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// A drawing of `width` x `height` units enlarged by `scale`: each side rounded
// to the nearest whole pixel (halves away from zero), a negative or undefined
// side counted as 0 and a side beyond 4294967295 as that.
PixelSize scaled_picture_size(double width, double height, float scale);

// Renders an SVG document at `scale` (1 = one pixel per unit) onto a
// transparent picture and encodes it as PNG with alpha. Errors: the SVG
// reader's description, "Picture of {} x {} pixels cannot be drawn" for a side
// of 0 or too many pixels, or the encoder's description.
Result<std::vector<std::uint8_t>> render_svg_png(std::string_view svg, float scale);

}  // namespace quarvel
