#pragma once
// Display levels of a BSE picture: brightness shifts the grey levels,
// contrast stretches them about mid-grey. Only what is shown changes; the
// picture's own bytes never do.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quarvel {

// The levels "auto" finds for a picture.
struct DisplayLevels {
  float brightness = 0.0f;
  float contrast = 1.0f;
};

// table[i] = (i - 128) * contrast + 128 + brightness in 32-bit floats, held
// to 0..255 and cut to a whole number (254.9 gives 254).
std::array<std::uint8_t, 256> grey_level_table(float brightness, float contrast);

// RGBA bytes with red, green and blue looked up in the table and alpha kept.
// The output is the input's length rounded down to whole pixels.
std::vector<std::uint8_t> adjust_grey_levels(std::span<const std::uint8_t> rgba, float brightness, float contrast);
// The same into `out`, which holds at least the input's whole pixels. Large
// pictures are shared out over the CPUs.
void adjust_grey_levels_into(std::span<const std::uint8_t> rgba, std::uint8_t* out, float brightness, float contrast);

// The levels that take the darkest and the brightest 1 % of the pixels (by
// their red byte) to black and white; contrast held to 0.2..8. The brightness
// may lie outside -255..255: the slider pulls it back when it is next drawn.
DisplayLevels auto_stretch(std::span<const std::uint8_t> rgba);

}  // namespace quarvel
