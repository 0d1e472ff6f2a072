#include "app/pages/images/picture_reading.h"

#include <gtest/gtest.h>

#include <future>

namespace quarvel {
namespace {

using namespace std::chrono_literals;

RgbaImage one_pixel(std::uint8_t level) { return RgbaImage{1, 1, {level, level, level, 255}}; }

// A read that waits until the test lets it finish.
PictureReading::Reader held(std::shared_future<void> release, std::uint8_t level) {
  return [release, level]() -> Result<RgbaImage> {
    release.wait();
    return one_pixel(level);
  };
}

TEST(PictureReading, TheFrameGoesOnWhileAPictureIsReadAndAPathNoLongerWantedIsDropped) {
  PictureReading reading;
  std::promise<void> first_done, second_done;
  reading.want("a.png", held(first_done.get_future().share(), 10));
  EXPECT_FALSE(reading.take("a.png", 0ms).has_value());  // still being read: the frame does not wait
  EXPECT_EQ(reading.wanted(), "a.png");
  // Asked again for the same path: no second read.
  reading.want("a.png", [] { return Result<RgbaImage>(Error{"read twice"}); });
  // Another image chosen before the first arrived.
  reading.want("b.png", held(second_done.get_future().share(), 20));
  first_done.set_value();
  EXPECT_FALSE(reading.take("a.png", 50ms).has_value());
  second_done.set_value();
  auto b = reading.take("b.png", 20s);
  ASSERT_TRUE(b.has_value());
  ASSERT_TRUE(b->ok());
  EXPECT_EQ((*b)->pixels[0], 20);
  // Taken once: then forgotten, and the same path may be read again.
  EXPECT_EQ(reading.wanted(), "");
  EXPECT_FALSE(reading.take("b.png", 0ms).has_value());
  reading.want("b.png", [] { return Result<RgbaImage>(Error{"Cannot show b.png: gone"}); });
  auto again = reading.take("b.png", 20s);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->error(), "Cannot show b.png: gone");
}

// Forgotten while being read, as when the page is left: the read is no
// longer wanted, its picture is dropped when it arrives, and the path, asked
// for again, is read anew rather than given the dropped picture.
TEST(PictureReading, AReadForgottenHalfWayIsDroppedAndReadAnewWhenAskedAgain) {
  PictureReading reading;
  std::promise<void> done;
  reading.want("a.png", held(done.get_future().share(), 10));
  reading.forget();
  EXPECT_EQ(reading.wanted(), "");
  done.set_value();
  EXPECT_FALSE(reading.take("a.png", 100ms).has_value());
  reading.want("a.png", [] { return Result<RgbaImage>(one_pixel(30)); });
  auto again = reading.take("a.png", 20s);
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(again->ok());
  EXPECT_EQ((*again)->pixels[0], 30);
}

}  // namespace
}  // namespace quarvel
