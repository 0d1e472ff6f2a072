/*
 * Pure arithmetic between three spaces: fractions of the calibrated field, picture pixels and
 * screen points. A CanvasPlacement made for the frame carries the first to the screen and, with
 * the zoom, the screen back to picture pixels, where lasso outlines and rulers are kept.
 */
#include "app/pages/images/image_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace quarvel {

std::optional<float> fitting_zoom(float space_width, float space_height, float picture_width, float picture_height) {
  // A 2000 x 1000 picture in an 800 x 600 space gives min(0.4, 0.6) = 0.4.
  const float fit = std::min(space_width / picture_width, space_height / picture_height);
  if (!std::isfinite(fit) || !(fit > 0.0f)) return std::nullopt;
  return std::min(fit, MAX_ZOOM);
}

float least_zoom(std::optional<float> fit) { return fit ? std::min(MIN_ZOOM, *fit) : MIN_ZOOM; }

CanvasPlacement canvas_placement(float left, float top, float width, float height, const Image& image) {
  // For a 1024 x 800 canvas and a full field of 1024 x 768 this is 768, leaving 32 points below
  // for a data bar.
  const float field = width * static_cast<float>(image.full[1]) / static_cast<float>(image.full[0]);
  // A ratio that is not a number leaves the whole picture as the field.
  return CanvasPlacement{left, top, width, height, std::isnan(field) ? height : std::min(field, height)};
}

std::array<float, 2> field_to_screen(const CanvasPlacement& p, double fx, double fy) {
  // fy scales by the field's height, not the picture's, which keeps points off the data bar.
  return {p.left + static_cast<float>(fx) * p.width, p.top + static_cast<float>(fy) * p.field_height};
}

std::array<float, 2> screen_to_picture(const CanvasPlacement& p, float zoom, float x, float y) {
  return {(x - p.left) / zoom, (y - p.top) / zoom};
}

std::optional<std::size_t> hovered_point(const std::vector<std::array<float, 2>>& screen_points, float x, float y) {
  std::optional<std::size_t> hovered;
  for (std::size_t i = 0; i < screen_points.size(); ++i) {
    const float dx = screen_points[i][0] - x, dy = screen_points[i][1] - y;
    // The canvas draws points in list order, so the last match is the one on top.
    if (std::sqrt(dx * dx + dy * dy) < 9.0f) hovered = i;
  }
  return hovered;
}

bool inside_outline(const std::vector<std::pair<float, float>>& outline, float x, float y) {
  bool inside = false;
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto [xi, yi] = outline[i];
    const auto [xj, yj] = outline[(i + 1) % n];
    // Counting only one end of an edge as above y makes a shared corner count once and skips level
    // edges, so yj - yi is never zero below.
    if ((yi > y) != (yj > y)) {
      const float crossing = xi + (y - yi) * (xj - xi) / (yj - yi);
      if (x < crossing) inside = !inside;
    }
  }
  return inside;
}

ScaleBar nice_scale_bar(double target_um) {
  const double p = std::pow(10.0, std::floor(std::log10(std::max(target_um, 1e-9))));
  // A target of 350 has p = 100; 500 is too long, so the bar is 200. The floor of 1e-9 keeps the
  // logarithm finite for zero.
  const double nice = target_um >= 5.0 * p ? 5.0 * p : target_um >= 2.0 * p ? 2.0 * p : p;
  return ScaleBar{nice, nice >= 1000.0 ? fmt_plain(nice / 1000.0) + " mm" : fmt_plain(nice) + " \xC2\xB5m"};
}

std::string length_label(double um) {
  if (!std::isfinite(um)) return "-";
  return um < 1000.0 ? fmt_fixed(um, 1) + " \xC2\xB5m" : fmt_fixed(um / 1000.0, 3) + " mm";
}

float picture_distance(const std::array<float, 2>& a, const std::array<float, 2>& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  return std::sqrt(dx * dx + dy * dy);
}

double ruler_length_um(const std::array<float, 2>& a, const std::array<float, 2>& b, const Image& image,
                       double picture_width) {
  // 200 pixels at pixel_um 0.5, with a field 2048 wide shown in a 1024-pixel picture, give 200 µm.
  return static_cast<double>(picture_distance(a, b)) * image.pixel_um * image.full[0] / picture_width;
}

}  // namespace quarvel
