#pragma once
// The faces carried in the program: the two interface faces (Liberation Sans
// 1.07.4, Regular and Bold) and a fallback face of wide coverage (DejaVu Sans)
// for the characters they lack. The window installs them, and figures
// rendered to PNG use the same data, so text looks alike on screen and in
// files.
#include <cstdint>
#include <span>

namespace quarvel {

std::span<const std::uint8_t> ui_regular_font();
std::span<const std::uint8_t> ui_bold_font();
std::span<const std::uint8_t> ui_fallback_font();

}  // namespace quarvel
