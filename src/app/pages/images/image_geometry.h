#pragma once
// The arithmetic of the picture canvas: where the calibrated field lies on
// the screen, which point the pointer is over, which points a lasso holds,
// the scale bar and the lengths of measured distances.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/instruments/image.h"

namespace quarvel {

// The zoom control's range in screen points per picture pixel.
inline constexpr float MIN_ZOOM = 0.2f;
inline constexpr float MAX_ZOOM = 4.0f;

// The zoom at which the whole picture fits the space (the smaller of the two
// ratios), at most MAX_ZOOM but as small as a large picture needs; nothing
// when the space or the picture gives no positive finite ratio.
std::optional<float> fitting_zoom(float space_width, float space_height, float picture_width, float picture_height);
// The least zoom the zoom control offers: MIN_ZOOM, or the fitting zoom when
// the picture can be seen whole only below it.
float least_zoom(std::optional<float> fit);

// The painting area of the picture on the screen: top-left corner and size
// (picture size times zoom), and the height of the calibrated field in it.
struct CanvasPlacement {
  float left = 0.0f, top = 0.0f;
  float width = 0.0f, height = 0.0f;
  float field_height = 0.0f;
};

// The field spans the full width and min(width * full height / full width,
// height) from the top; rows below it (a data bar) carry no points.
CanvasPlacement canvas_placement(float left, float top, float width, float height, const Image& image);

// A point of the field (fractions fx, fy) on the screen.
std::array<float, 2> field_to_screen(const CanvasPlacement& placement, double fx, double fy);
// A screen position in picture pixels, not held to the picture.
std::array<float, 2> screen_to_picture(const CanvasPlacement& placement, float zoom, float x, float y);

// The index of the point the pointer is over: closer than 9 screen points,
// the last one in the list winning among several.
std::optional<std::size_t> hovered_point(const std::vector<std::array<float, 2>>& screen_points, float x, float y);

// Whether (x, y) lies inside the closed outline by the even-odd rule.
bool inside_outline(const std::vector<std::pair<float, float>>& outline, float x, float y);

// A scale bar spanning about `target_um`: 1, 2 or 5 times a power of ten,
// with its label ("500 µm", "0.5 µm", "2 mm").
struct ScaleBar {
  double length_um = 0.0;
  std::string label;
};
ScaleBar nice_scale_bar(double target_um);

// "{:.1} µm" below 1000 µm, else "{:.3} mm"; "-" when the length is not a
// finite number (a picture whose width is unknown).
std::string length_label(double um);

// The length of a ruler on the canvas: its length in picture pixels (32-bit)
// times pixel_um times the field's full width over the picture width.
double ruler_length_um(const std::array<float, 2>& a, const std::array<float, 2>& b, const Image& image,
                       double picture_width);
// The distance between two picture points, in 32-bit floats.
float picture_distance(const std::array<float, 2>& a, const std::array<float, 2>& b);

}  // namespace quarvel
