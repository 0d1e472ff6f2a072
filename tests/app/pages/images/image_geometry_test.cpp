#include "app/pages/images/image_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/pages/images/image_fixtures.h"

namespace quarvel {
namespace {

TEST(CanvasGeometry, FieldAboveADataBar) {
  // A picture of 1280 x 1024 whose calibrated field is 1280 x 960, at zoom 0.5.
  const Image image = testing::field_image("bar.tif", 1280, 960);
  const CanvasPlacement p = canvas_placement(10, 20, 640, 512, image);
  EXPECT_EQ(p.field_height, 480.0f);
  EXPECT_EQ(field_to_screen(p, 1.0, 1.0), (std::array<float, 2>{650, 500}));  // the top edge of the bar
  EXPECT_EQ(field_to_screen(p, 0.0, 0.5), (std::array<float, 2>{10, 260}));
  EXPECT_EQ(screen_to_picture(p, 0.5f, 650, 500), (std::array<float, 2>{1280, 960}));
  EXPECT_EQ(screen_to_picture(p, 0.5f, 0, 0), (std::array<float, 2>{-20, -40}));  // not held to the picture
  // A field taller than the picture ends at the picture; one of no size is the whole picture.
  EXPECT_EQ(canvas_placement(0, 0, 100, 50, testing::field_image("t.tif", 100, 80)).field_height, 50.0f);
  EXPECT_EQ(canvas_placement(0, 0, 100, 50, testing::field_image("z.tif", 0, 0)).field_height, 50.0f);
}

TEST(CanvasGeometry, HoverWithinNinePointsLastWins) {
  const std::vector<std::array<float, 2>> points = {{100, 100}, {200, 100}, {205, 100}};
  EXPECT_EQ(hovered_point(points, 109, 100), std::nullopt);  // exactly 9 points away
  EXPECT_EQ(hovered_point(points, 108.9f, 100), 0u);
  EXPECT_EQ(hovered_point(points, 201, 100), 2u);  // both are near: the later row wins, not the nearer
  EXPECT_EQ(hovered_point({}, 0, 0), std::nullopt);
}

TEST(CanvasGeometry, LassoEvenOdd) {
  const std::vector<std::pair<float, float>> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(inside_outline(square, 5, 5));
  EXPECT_FALSE(inside_outline(square, 15, 5));
  EXPECT_FALSE(inside_outline(square, 5, -1));
  // A five-pointed star drawn in one stroke: its centre is crossed twice, so
  // by the even-odd rule it is outside; a point is inside.
  std::vector<std::pair<float, float>> star;
  for (int k = 0; k < 5; ++k) {
    const double angle = -M_PI / 2 + k * 4 * M_PI / 5;
    star.emplace_back(static_cast<float>(100 * std::cos(angle)), static_cast<float>(100 * std::sin(angle)));
  }
  EXPECT_FALSE(inside_outline(star, 0, 0));
  EXPECT_TRUE(inside_outline(star, 0, -70));
  EXPECT_FALSE(inside_outline({{0, 0}, {10, 10}}, 5, 5));
}

TEST(CanvasGeometry, ScaleBar) {
  struct Case {
    double um_per_point;
    double length_points;
    const char* label;
  };
  const Case cases[] = {{1.0, 100, "100 \xC2\xB5m"}, {8.0, 125, "1 mm"}, {0.004, 125, "0.5 \xC2\xB5m"},
                        {3.0, 200.0 / 3, "200 \xC2\xB5m"}, {20.0, 100, "2 mm"}};
  for (const Case& c : cases) {
    const ScaleBar bar = nice_scale_bar(140 * c.um_per_point);
    EXPECT_EQ(bar.label, c.label) << c.um_per_point;
    EXPECT_NEAR(bar.length_um / c.um_per_point, c.length_points, 1e-9) << c.um_per_point;
  }
}

TEST(CanvasGeometry, LengthLabels) {
  EXPECT_EQ(length_label(12.34), "12.3 \xC2\xB5m");
  EXPECT_EQ(length_label(999.94), "999.9 \xC2\xB5m");
  EXPECT_EQ(length_label(999.96), "1000.0 \xC2\xB5m");  // the unit follows the unrounded length
  EXPECT_EQ(length_label(1500), "1.500 mm");
  EXPECT_EQ(length_label(std::numeric_limits<double>::infinity()), "-");
  EXPECT_EQ(length_label(std::nan("")), "-");
  // A picture whose width is unknown gives no finite length.
  const Image image = testing::field_image("w.tif", 400, 300, 0.5);
  EXPECT_EQ(length_label(ruler_length_um({0, 0}, {30, 40}, image, 0)), "-");
  EXPECT_EQ(length_label(ruler_length_um({0, 0}, {0, 0}, image, 0)), "-");
  // 50 picture pixels on a 200-pixel picture of a 400-pixel field of 0.5 µm.
  EXPECT_EQ(ruler_length_um({0, 0}, {30, 40}, image, 200), 50.0);
}

}  // namespace
}  // namespace quarvel
