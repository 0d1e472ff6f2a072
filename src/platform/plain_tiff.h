#pragma once
// A reader of its own for the simplest TIFF pictures: one uncompressed 8-bit
// channel in strips, grey or with a colour map. The Images page tries it on
// files the picture decoders refuse. Every read stays inside the file.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace quarvel {

// The file, its byte order and where its first image file directory starts.
struct TiffSource {
  std::span<const std::uint8_t> bytes;
  bool little_endian = true;
  std::uint32_t ifd_offset = 0;
};

// The values of a tag of the first directory (SHORT values as 16-bit, every
// other type as 32-bit); nothing when the tag is missing or any byte it needs
// lies outside the file. The first entry with the tag counts.
std::optional<std::vector<std::uint64_t>> tiff_tag_values(const TiffSource& tiff, std::uint16_t tag);

// The first value of SamplesPerPixel; 1 when the tag is missing or empty.
std::uint64_t tiff_samples_per_pixel(const TiffSource& tiff);

// The picture of a plain TIFF file. A refusal carries no message (the caller
// shows the decoders' reason instead), except for a picture larger than
// MAX_PICTURE_PIXELS, whose refusal names its size.
Result<RgbaImage> read_plain_tiff(std::span<const std::uint8_t> bytes);

}  // namespace quarvel
