#include "app/toolkit/textures.h"

#include <gtest/gtest.h>

#include <cmath>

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

// A picture of `width` x `height` whose every pixel differs from its
// neighbours; grey (r = g = b, opaque) unless `colour` is set.
RgbaImage varied_picture(std::uint32_t width, std::uint32_t height, bool colour) {
  RgbaImage picture{width, height, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto v = static_cast<std::uint8_t>(x * 7 + y * 13);
      if (colour) {
        picture.pixels.insert(picture.pixels.end(), {v, static_cast<std::uint8_t>(v ^ 0x55),
                                                     static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(200 + y % 50)});
      } else {
        picture.pixels.insert(picture.pixels.end(), {v, v, v, 255});
      }
    }
  return picture;
}

// One tile per frame, tiles of at most `tile_side` pixels.
UploadPace tile_per_frame(std::uint32_t tile_side = 64) { return UploadPace{0, std::chrono::microseconds(0), tile_side}; }

// Runs an upload one tile per frame; the number of frames it took.
int upload_tile_by_tile(TextureUpload& upload, std::uint32_t tile_side = 64) {
  int frames = 0;
  TextureUpload::Progress progress;
  do {
    progress = upload.advance(tile_per_frame(tile_side));
    ++frames;
    if (progress == TextureUpload::Progress::Working) {
      EXPECT_FALSE(upload.take_texture()) << "half made, frame " << frames;
    }
  } while (progress == TextureUpload::Progress::Working && frames < 1000);
  EXPECT_EQ(progress, TextureUpload::Progress::Done);
  return frames;
}

// The same, until the upload is refused; the frames it took.
int upload_tile_by_tile_until_refused(TextureUpload& upload) {
  int frames = 0;
  TextureUpload::Progress progress;
  do {
    progress = upload.advance(tile_per_frame());
    ++frames;
  } while (progress == TextureUpload::Progress::Working && frames < 1000);
  EXPECT_EQ(progress, TextureUpload::Progress::Refused);
  return frames;
}

// Every stored pixel is shown by exactly one tile, each tile's texture holds
// the bytes one whole texture would hold at its place (its border pixels
// included), and the tiles' UVs pick their block out of the texture.
TEST(Textures, ATiledUploadHoldsTheBytesOfOneTexture) {
  struct Case {
    const char* what;
    std::uint32_t width, height, max_side, tile_side;
    bool colour;
    int tiles;
  };
  const Case cases[] = {
      {"colour, 3 x 2 tiles", 150, 100, 16384, 64, true, 6},
      {"grey but one pixel, 3 x 2 tiles", 150, 100, 16384, 64, false, 6},
      {"reduced by 3 to 100 x 30, tiles no larger than the card takes", 300, 90, 100, 1024, true, 2},
      {"reduced by 3, 3 x 1 tiles", 300, 90, 100, 40, true, 3},
      {"one tile", 40, 30, 16384, 64, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameDriver driver;
    RecordingTextures& textures = driver.textures();
    textures.max_side_value = c.max_side;
    RgbaImage picture = varied_picture(c.width, c.height, c.colour);
    if (!c.colour) picture.pixels[(std::size_t{c.width} * (c.height - 1) + c.width - 1) * 4 + 1] ^= 1;  // one coloured pixel
    const std::uint32_t factor = reduction_factor(c.width, c.height, c.max_side);
    const std::uint32_t sw = (c.width + factor - 1) / factor, sh = (c.height + factor - 1) / factor;
    const std::vector<std::uint8_t> stored = reduced_rgba(picture.pixels, c.width, c.height, factor);
    const std::vector<std::uint8_t> original = picture.pixels;

    TextureUpload upload("p", std::move(picture));
    EXPECT_EQ(upload_tile_by_tile(upload, c.tile_side), c.tiles);
    EXPECT_EQ(upload.picture().pixels, original);  // handed back unchanged
    const TextureHandle texture = upload.take_texture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, c.width);
    EXPECT_EQ(texture->stored_width, sw);
    ASSERT_EQ(texture->tiles.size(), static_cast<std::size_t>(c.tiles));
    EXPECT_EQ(texture->tiles.back().x1, sw);
    EXPECT_EQ(texture->tiles.back().y1, sh);
    ASSERT_EQ(textures.made.size(), texture->tiles.size());
    EXPECT_EQ(textures.live, c.tiles);

    std::vector<int> shown(std::size_t{sw} * sh, 0);
    for (std::size_t t = 0; t < texture->tiles.size(); ++t) {
      const TextureTile& tile = texture->tiles[t];
      const RecordingTextures::Made& made = textures.made[t];
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tile.id), t + 1);
      // Where the texture starts in the stored picture, from the UVs.
      const auto tx0 = static_cast<std::uint32_t>(std::lround(tile.x0 - tile.uv0.x * made.width));
      const auto ty0 = static_cast<std::uint32_t>(std::lround(tile.y0 - tile.uv0.y * made.height));
      EXPECT_NEAR(tile.uv1.x * made.width, tile.x1 - tx0, 1e-3);
      EXPECT_NEAR(tile.uv1.y * made.height, tile.y1 - ty0, 1e-3);
      EXPECT_LE(std::max(made.width, made.height), std::min(c.max_side, c.tile_side));
      // A pixel of border on each side the picture goes on.
      EXPECT_EQ(tx0, tile.x0 == 0 ? 0 : tile.x0 - 1);
      EXPECT_EQ(tx0 + made.width, std::min(sw, tile.x1 + 1));
      for (std::uint32_t y = tile.y0; y < tile.y1; ++y)
        for (std::uint32_t x = tile.x0; x < tile.x1; ++x) ++shown[std::size_t{y} * sw + x];
      // The texture's bytes are the stored picture's at its place.
      bool all_grey = true;
      std::vector<std::uint8_t> expected;
      for (std::uint32_t y = ty0; y < ty0 + made.height; ++y)
        for (std::uint32_t x = tx0; x < tx0 + made.width; ++x) {
          const std::uint8_t* p = stored.data() + (std::size_t{y} * sw + x) * 4;
          expected.insert(expected.end(), p, p + 4);
          all_grey = all_grey && p[0] == p[1] && p[0] == p[2] && p[3] == 255;
        }
      EXPECT_EQ(made.grey, all_grey) << "tile " << t;
      if (made.grey) {
        std::vector<std::uint8_t> red;
        for (std::size_t i = 0; i < expected.size(); i += 4) red.push_back(expected[i]);
        EXPECT_EQ(made.levels, red) << "tile " << t;
      } else {
        EXPECT_EQ(made.rgba, expected) << "tile " << t;
      }
    }
    EXPECT_EQ(shown, std::vector<int>(shown.size(), 1));
  }
}

// A picture of up to the pace's whole size goes up in one frame; a larger
// one a tile per frame when the frame's time is spent. An upload dropped
// half made, or refused by the card, frees every tile it made.
TEST(Textures, UploadsArePacedAndFreeWhatTheyMadeWhenDroppedOrRefused) {
  FrameDriver driver;
  RecordingTextures& textures = driver.textures();
  {
    TextureUpload upload("p", varied_picture(150, 100, false));
    EXPECT_EQ(upload.advance(UploadPace{150 * 100, std::chrono::microseconds(0), 64}), TextureUpload::Progress::Done);
    EXPECT_EQ(textures.live, 6);
  }
  EXPECT_EQ(textures.live, 0);  // never taken: freed with the upload
  {
    TextureUpload upload("p", varied_picture(150, 100, false));
    const UploadPace pace{150 * 100 - 1, std::chrono::microseconds(0), 64};
    EXPECT_EQ(upload.advance(pace), TextureUpload::Progress::Working);
    EXPECT_EQ(upload.advance(pace), TextureUpload::Progress::Working);
    EXPECT_EQ(textures.live, 2);
    EXPECT_FALSE(upload.take_texture());
  }
  EXPECT_EQ(textures.live, 0);
  // Refused at the fourth tile: the three made are freed, and it stays refused.
  textures.made.clear();
  textures.refuse_from = 3;
  TextureUpload refused("p", varied_picture(150, 100, true));
  EXPECT_EQ(upload_tile_by_tile_until_refused(refused), 4);
  EXPECT_EQ(textures.live, 0);
  EXPECT_EQ(refused.advance(UploadPace{}), TextureUpload::Progress::Refused);
  EXPECT_FALSE(refused.take_texture());
  // Bytes short of the picture, or no backend: refused at once.
  textures.refuse_from = SIZE_MAX;
  RgbaImage short_picture = varied_picture(8, 8, false);
  short_picture.pixels.pop_back();
  EXPECT_EQ(TextureUpload("p", short_picture).advance(UploadPace{}), TextureUpload::Progress::Refused);
  set_texture_backend(nullptr);
  EXPECT_EQ(TextureUpload("p", varied_picture(8, 8, false)).advance(UploadPace{}), TextureUpload::Progress::Refused);
}

// Without one-channel textures a grey picture goes up as RGBA.
TEST(Textures, GreyPicturesGoUpAsRgbaWhereTheCardCannotShowOneChannelAsGrey) {
  FrameDriver driver;
  driver.textures().takes_grey_value = false;
  const RgbaImage picture = varied_picture(20, 10, false);
  TextureUpload upload("p", picture);
  EXPECT_EQ(upload.advance(UploadPace{}), TextureUpload::Progress::Done);
  ASSERT_EQ(driver.textures().made.size(), 1u);
  EXPECT_FALSE(driver.textures().made[0].grey);
  EXPECT_EQ(driver.textures().made[0].rgba, picture.pixels);
}

}  // namespace
}  // namespace quarvel
