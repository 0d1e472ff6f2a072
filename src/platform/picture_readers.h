#pragma once
// The four picture readers behind decode_image_bytes, one file each. Each
// assumes its signature has been recognised and checks everything else.
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace quarvel::picture_readers {

Result<RgbaImage> read_png(std::span<const std::uint8_t> bytes);
Result<RgbaImage> read_jpeg(std::span<const std::uint8_t> bytes);
Result<RgbaImage> read_tiff(std::span<const std::uint8_t> bytes);
Result<RgbaImage> read_bmp(std::span<const std::uint8_t> bytes);

// "the file is too small for a picture of {w} x {h} pixels": the header claims
// more pixels than the file's bytes can hold.
std::string too_small_for(std::uint64_t width, std::uint64_t height);

// A reader's own message made readable: trimmed, without a trailing full stop,
// and never empty.
std::string readable(std::string message, const char* fallback);

}  // namespace quarvel::picture_readers
