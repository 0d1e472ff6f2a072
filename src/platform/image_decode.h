#pragma once
// Decoding of PNG, JPEG, BMP and TIFF pictures into 8-bit RGBA.
#include <cstdint>
#include <span>

#include "base/result.h"
#include "platform/platform.h"

namespace quarvel {

// The format is recognised from the content. Errors carry the decoder's reason.
Result<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes);

// RGBA pixels as a PNG file (with alpha); an error when encoding failed.
Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image);

}  // namespace quarvel
