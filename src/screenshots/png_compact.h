#pragma once
// The manual's pictures are kept small: opaque RGB, compressed as hard as
// libpng can.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarvel {

// Writes the picture to `path` as an 8-bit RGB PNG (alpha dropped) at zlib
// level 9; false when it cannot be written.
bool write_compact_png(const RgbaImage& image, const std::string& path);

}  // namespace quarvel
