#pragma once
// Decoding of PNG, JPEG, TIFF and BMP pictures into 8-bit RGBA, and encoding
// RGBA as PNG.
//
// Pictures come from outside (session folders, files named by the user), so
// every reader distrusts its input: the format is recognised by its signature
// and anything else is refused; the size from the header is checked against
// MAX_PICTURE_PIXELS and against what the bytes of the file can hold before
// the picture is allocated; a file cut short is refused rather than shown with
// made-up pixels; and every refusal is a sentence a user can read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace quarvel {

enum class PictureFormat : std::uint8_t { Png, Jpeg, Tiff, Bmp, Unknown };

// The format named by the first bytes of a file.
PictureFormat picture_format(std::span<const std::uint8_t> bytes);

// The picture, or the reason it cannot be read (in lower case, to follow
// "Cannot show {path}: ").
Result<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes);

// The refusal of a picture of width x height pixels when it is empty or larger
// than MAX_PICTURE_PIXELS; nothing when the size can be shown.
std::optional<std::string> picture_size_refusal(std::uint64_t width, std::uint64_t height);

// RGBA pixels as a PNG file (with alpha); an error when encoding failed.
Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image);

}  // namespace quarvel
