#pragma once
// The two interface faces carried in the program (Liberation Sans 1.07.4,
// Regular and Bold). The window installs them, and figures rendered to PNG
// use the same data, so text looks alike on screen and in files.
#include <cstdint>
#include <span>

namespace quarvel {

std::span<const std::uint8_t> ui_regular_font();
std::span<const std::uint8_t> ui_bold_font();

}  // namespace quarvel
