#include "app/toolkit/textures.h"

#include <gtest/gtest.h>

#include "app/toolkit/frame_driver.h"

namespace quarvel {
namespace {

TEST(Textures, ReductionFactor) {
  EXPECT_EQ(reduction_factor(16384, 100, 16384), 1u);
  EXPECT_EQ(reduction_factor(16385, 100, 16384), 2u);
  EXPECT_EQ(reduction_factor(100, 20000, 8192), 3u);
  EXPECT_EQ(reduction_factor(40000, 2500, 16384), 3u);
}

TEST(Textures, ReducedCopyAveragesBlocks) {
  // 3 x 3 grey levels halved: blocks of 2 x 2, 1 x 2, 2 x 1 and 1 x 1.
  const std::uint8_t levels[] = {10, 20, 30, 40, 50, 60, 70, 80, 91};
  std::vector<std::uint8_t> rgba;
  for (std::uint8_t v : levels) rgba.insert(rgba.end(), {v, v, 0, 255});
  const auto reduced = reduced_rgba(rgba, 3, 3, 2);
  ASSERT_EQ(reduced.size(), 2u * 2 * 4);
  EXPECT_EQ(reduced[0], 30);   // (10 + 20 + 40 + 50) / 4
  EXPECT_EQ(reduced[4], 45);   // (30 + 60) / 2
  EXPECT_EQ(reduced[8], 75);   // (70 + 80) / 2
  EXPECT_EQ(reduced[12], 91);
  EXPECT_EQ(reduced[2], 0);
  EXPECT_EQ(reduced[3], 255);
}

TEST(Textures, LargePicturesGoUpReducedAndHandlesFreeThem) {
  FrameDriver driver;  // installs the recording backend
  driver.textures().max_side_value = 64;
  std::vector<std::uint8_t> rgba(std::size_t{150} * 20 * 4, 7);
  {
    TextureHandle texture = make_texture("big", 150, 20, rgba);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 150u);  // drawn over the whole picture's size
    EXPECT_EQ(texture->stored_width, 50u);
    EXPECT_EQ(texture->stored_height, 7u);
    ASSERT_EQ(driver.textures().made.size(), 1u);
    EXPECT_EQ(driver.textures().made[0].width, 50u);
    EXPECT_EQ(driver.textures().live, 1);
  }
  EXPECT_EQ(driver.textures().live, 0);
  EXPECT_FALSE(make_texture("short", 150, 20, std::span(rgba).first(100)));
  TextureHandle small = make_texture("small", 8, 8, std::span(rgba).first(256));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->stored_width, 8u);
}

}  // namespace
}  // namespace quarvel
