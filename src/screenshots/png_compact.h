#pragma once
// The manual's pictures are kept small: opaque RGB, compressed as hard as
// libpng can, and, for a picture that is still too large (the noise of a BSE
// image compresses badly), with fewer bits per channel.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarvel {

// The picture as an 8-bit RGB PNG (alpha dropped) at zlib level 9, each
// channel kept to its `bits` highest bits (8: unchanged).
std::optional<std::vector<std::uint8_t>> compact_png(const RgbaImage& image, int bits = 8);

// The bytes of the first of compact_png with 8, 7, 6 and 5 bits that fits
// within `budget` bytes (the 5-bit one when none does).
std::optional<std::vector<std::uint8_t>> compact_png_within(const RgbaImage& image, std::size_t budget);

}  // namespace quarvel
