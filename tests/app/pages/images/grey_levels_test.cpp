/*
 * Checks the brightness and contrast applied to a shown picture and the automatic choice of both.
 * The table maps a level v to (v - 128) * contrast + 128 + brightness, held to 0 to 255 and cut to
 * a whole number; adjust_grey_levels applies the same mapping to RGBA bytes. auto_stretch works
 * backwards from the picture's levels to a contrast and brightness for that formula.
 */
#include "app/pages/images/grey_levels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarvel {
namespace {

std::vector<std::uint8_t> grey_pixels(const std::vector<std::uint8_t>& levels) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t v : levels) out.insert(out.end(), {v, v, v, 255});
  return out;
}

TEST(GreyLevels, Table) {
  const auto identity = grey_level_table(0.0f, 1.0f);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
  const auto steep = grey_level_table(0.0f, 8.0f);
  EXPECT_EQ(steep[0], 0);
  // (112 - 128) * 8 + 128 is exactly 0, and 144 would give 256, which is held to 255.
  EXPECT_EQ(steep[112], 0);
  EXPECT_EQ(steep[113], 8);
  EXPECT_EQ(steep[128], 128);
  EXPECT_EQ(steep[143], 248);
  EXPECT_EQ(steep[144], 255);
  EXPECT_EQ(steep[255], 255);
  EXPECT_EQ(grey_level_table(25.0f, 3.0f)[100], 69);
  EXPECT_EQ(grey_level_table(0.9f, 1.0f)[254], 254);  // 254.9 is cut, not rounded
  EXPECT_EQ(grey_level_table(-0.5f, 1.0f)[0], 0);
  // A brightness that is not a number must give a defined level, here 0.
  EXPECT_EQ(grey_level_table(std::nanf(""), 1.0f)[50], 0);
}

TEST(GreyLevels, AdjustKeepsAlphaAndWholePixelsOnly) {
  const std::vector<std::uint8_t> rgba = {100, 110, 120, 7, 200, 0, 255, 255, 1, 2};
  EXPECT_EQ(adjust_grey_levels(rgba, 0.0f, 1.0f), (std::vector<std::uint8_t>{100, 110, 120, 7, 200, 0, 255, 255}));
  // 100 gives -56 + 138 = 82, 200 gives 282 and is held to 255. Alpha 7 stays, and the two bytes
  // of the unfinished third pixel go.
  EXPECT_EQ(adjust_grey_levels(rgba, 10.0f, 2.0f), (std::vector<std::uint8_t>{82, 102, 122, 7, 255, 0, 255, 255}));
  EXPECT_TRUE(adjust_grey_levels(std::vector<std::uint8_t>{1, 2, 3}, 0.0f, 1.0f).empty());
}

TEST(GreyLevels, AutoStretch) {
  // A flat picture: contrast held to 8, and its level goes to black.
  auto flat = auto_stretch(grey_pixels(std::vector<std::uint8_t>(100, 100)));
  EXPECT_EQ(flat.contrast, 8.0f);
  // The low level maps to 0: (100 - 128) * 8 + 128 + 96 = 0.
  EXPECT_EQ(flat.brightness, 96.0f);
  EXPECT_EQ(grey_level_table(flat.brightness, flat.contrast)[100], 0);

  // 1 % of the pixels at 200 or below, 1 % at 250 or above.
  std::vector<std::uint8_t> levels(1, 200);
  // resize fills just the added places, leaving one pixel at 200, 97 at 225 and two at 250. The
  // contrast is then 255 / (250 - 200) = 5.1.
  levels.resize(98, 225);
  levels.resize(100, 250);
  auto narrow = auto_stretch(grey_pixels(levels));
  EXPECT_FLOAT_EQ(narrow.contrast, 5.1f);
  EXPECT_NEAR(narrow.brightness, -495.2f, 1e-3);

  // Levels running evenly over 0 to 255 (ten pixels each): lo 2, hi 253.
  std::vector<std::uint8_t> ramp;
  // 1 % of 2560 pixels is 25.6: levels 0 and 1 hold 20 pixels and level 2 brings them to 30, so
  // the low end is 2.
  for (int v = 0; v < 256; ++v) ramp.insert(ramp.end(), 10, static_cast<std::uint8_t>(v));
  auto even = auto_stretch(grey_pixels(ramp));
  EXPECT_FLOAT_EQ(even.contrast, 255.0f / 251.0f);
  EXPECT_FLOAT_EQ(even.brightness, -128.0f + 126.0f * 255.0f / 251.0f);

  // Only the red byte counts.
  std::vector<std::uint8_t> red_only;
  for (int i = 0; i < 100; ++i) red_only.insert(red_only.end(), {100, 0, 255, 255});
  EXPECT_EQ(auto_stretch(red_only).brightness, 96.0f);
}

}  // namespace
}  // namespace quarvel
