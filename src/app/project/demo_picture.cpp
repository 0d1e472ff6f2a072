#include "app/project/demo_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace quarvel {
namespace {

constexpr double MATRIX_GREY = 117.0;
constexpr double DARK_GREY = 84.0;
constexpr double LIGHT_GREY = 162.0;

// A hexagon with flat top and bottom: vertices to the left and right at
// `radius` from the centre (so it is 2 * radius wide).
struct Hexagon {
  double cx, cy, radius;
};

// A rhombus with its diagonals along the axes, `half_width` and `half_height`
// from the centre to its corners.
struct Rhombus {
  double cx, cy, half_width, half_height;
};

constexpr std::array<Hexagon, 6> DARK_GRAINS{{
    {208, 188, 95},
    {978, 206, 90},
    {558, 328, 100},
    {1118, 558, 85},
    {328, 638, 100},
    {818, 698, 108},  // its right corner reaches past point 25, which sits on the rim
}};

constexpr std::array<Rhombus, 6> LIGHT_GRAINS{{
    {758, 118, 60, 78},
    {1178, 326, 52, 70},
    {138, 428, 60, 78},
    {598, 618, 70, 88},
    {1058, 818, 48, 64},
    {418, 878, 56, 72},
}};

bool inside(const Hexagon& h, double x, double y) {
  const double dx = std::fabs(x - h.cx), dy = std::fabs(y - h.cy);
  const double apothem = h.radius * std::sqrt(3.0) / 2.0;
  return dy <= apothem && dx <= h.radius - dy / std::sqrt(3.0);
}

bool inside(const Rhombus& r, double x, double y) {
  return std::fabs(x - r.cx) / r.half_width + std::fabs(y - r.cy) / r.half_height <= 1.0;
}

// The phase at a point: its mean grey level.
double grey_at(double x, double y) {
  for (const auto& grain : DARK_GRAINS)
    if (inside(grain, x, y)) return DARK_GREY;
  for (const auto& grain : LIGHT_GRAINS)
    if (inside(grain, x, y)) return LIGHT_GREY;
  return MATRIX_GREY;
}

// Detector noise: a fixed pseudo-random value per pixel, so every run draws
// the same picture.
double noise(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // Sum of two uniform values: a softer, roughly triangular spread of +-7 levels.
  const double a = static_cast<double>(h & 0xFFFFu) / 65535.0;
  const double b = static_cast<double>(h >> 16) / 65535.0;
  return (a + b - 1.0) * 7.0;
}

void write_to_vector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> draw_demo_picture() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(DEMO_PICTURE_WIDTH) * DEMO_PICTURE_HEIGHT);
  for (int y = 0; y < DEMO_PICTURE_HEIGHT; ++y) {
    for (int x = 0; x < DEMO_PICTURE_WIDTH; ++x) {
      // Four samples per pixel soften the grain edges as a real detector would.
      double level = 0.0;
      for (double sy : {0.25, 0.75})
        for (double sx : {0.25, 0.75}) level += grey_at(x + sx, y + sy);
      level = level / 4.0 + noise(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      pixels[static_cast<std::size_t>(y) * DEMO_PICTURE_WIDTH + x] =
          static_cast<std::uint8_t>(std::clamp(std::lround(level), 0L, 255L));
    }
  }
  return pixels;
}

const std::vector<std::uint8_t>& demo_picture_png() {
  static const std::vector<std::uint8_t> png = [] {
    const std::vector<std::uint8_t> pixels = draw_demo_picture();
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(write_to_vector, &out, DEMO_PICTURE_WIDTH, DEMO_PICTURE_HEIGHT, 1, pixels.data(),
                           DEMO_PICTURE_WIDTH);
    return out;
  }();
  return png;
}

}  // namespace quarvel
