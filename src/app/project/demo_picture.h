#pragma once
// The BSE picture of the built-in demo session, drawn by the program itself:
// a grey matrix with dark hexagonal olivine-like grains and light rhombic
// pyroxene-like grains, placed so that the session's 25 points fall on the
// phases they name.
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarvel {

// The image path under which projects refer to the built-in picture.
inline constexpr std::string_view DEMO_PICTURE_PATH = "demo:image001.png";
inline constexpr int DEMO_PICTURE_WIDTH = 1280;
inline constexpr int DEMO_PICTURE_HEIGHT = 960;

// Grey levels, row by row from the top left, width * height bytes.
std::vector<std::uint8_t> draw_demo_picture();

// The picture as an 8-bit greyscale PNG file; drawn and encoded on first use.
const std::vector<std::uint8_t>& demo_picture_png();

}  // namespace quarvel
