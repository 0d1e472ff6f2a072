/*
 * Checks that picture files in PNG, JPEG, TIFF and BMP form decode to the expected RGBA pixels,
 * and that damaged or oversized ones are refused with a readable reason. Files are built in memory
 * by fixture helpers or by hand, passed to the decoder as bytes, and the pixels are compared as
 * packed words. Signature and size checks are also tested on their own. The later tests falsify
 * headers, cut data short or repeat scans, so that a file's claims no longer match what it holds.
 */
#include "platform/image_decode.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/plain_tiff.h"
#include "platform/picture_fixtures.h"

namespace quarvel {
namespace {

using testing::Bytes;

// The RGBA words of a picture, 0xRRGGBBAA each, for compact expectations.
std::vector<std::uint32_t> words(const RgbaImage& image) {
  // Each byte is widened before the shift, since a promoted byte of 128 or more shifted by 24
  // would not fit a signed int. Bytes left over after the last whole pixel are ignored, so tests
  // that care about the amount of data check sizes separately.
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
    out.push_back((std::uint32_t{image.pixels[i]} << 24) | (std::uint32_t{image.pixels[i + 1]} << 16) |
                  (std::uint32_t{image.pixels[i + 2]} << 8) | image.pixels[i + 3]);
  return out;
}

// Builds the expected words for opaque grey: level 128 gives 0x808080ff.
std::vector<std::uint32_t> greys(std::initializer_list<std::uint8_t> levels) {
  std::vector<std::uint32_t> out;
  for (std::uint8_t v : levels) out.push_back((std::uint32_t{v} << 24) | (std::uint32_t{v} << 16) | (v << 8) | 0xff);
  return out;
}

// The TIFF cases cover both byte orders, "II" with 42 low byte first and "MM" with 42 high byte
// first, and the 43 of BigTIFF. Two bytes are enough to name a BMP, so recognition says nothing
// about whether the rest can be decoded.
TEST(PictureFormat, RecognisedBySignatureOnly) {
  EXPECT_EQ(picture_format(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}), PictureFormat::Png);
  EXPECT_EQ(picture_format(Bytes{0xff, 0xd8, 0xff, 0xe0}), PictureFormat::Jpeg);
  EXPECT_EQ(picture_format(Bytes{'I', 'I', 42, 0}), PictureFormat::Tiff);
  EXPECT_EQ(picture_format(Bytes{'M', 'M', 0, 42}), PictureFormat::Tiff);
  EXPECT_EQ(picture_format(Bytes{'I', 'I', 43, 0}), PictureFormat::Tiff);
  EXPECT_EQ(picture_format(Bytes{'B', 'M'}), PictureFormat::Bmp);
  // PNG without its line-ending bytes, "IM", GIF, PNM, TGA: not pictures here.
  for (Bytes other : {Bytes{0x89, 'P', 'N', 'G'}, Bytes{'I', 'M', 42, 0}, Bytes{'G', 'I', 'F', '8', '9', 'a'},
                      Bytes{'P', '5', '\n'}, Bytes{0, 0, 2, 0, 0, 0, 0, 0}})
    EXPECT_EQ(picture_format(other), PictureFormat::Unknown);
}

TEST(PictureSize, CapAndEmptyNamed) {
  EXPECT_EQ(picture_size_refusal(10000, 10000), std::nullopt);  // exactly the cap
  EXPECT_EQ(picture_size_refusal(10000, 10001).value_or(""),
            "the picture is 10000 x 10001 pixels, more than the 100,000,000 pixels a picture may have");
  // The product has to be formed in 64 bits: in 32 bits these two sides would multiply to 1 and
  // pass the cap. Position 15 is the length of "the picture is ", so both sides must also be
  // printed as unsigned numbers.
  EXPECT_EQ(picture_size_refusal(0xffffffffu, 0xffffffffu).value_or("").find("4294967295 x 4294967295"), 15u);
  EXPECT_EQ(picture_size_refusal(0, 5).value_or(""), "the picture has no pixels (0 x 5)");
}

TEST(ImageDecode, PngKinds) {
  // 8-bit grey, 16-bit grey (the high byte counts), 1-bit grey (scaled to 0
  // and 255), a palette with transparency, interlaced RGB: all become RGBA.
  auto grey = testing::png_spec(3, 1, {0, 128, 255});
  EXPECT_EQ(words(*decode_image_bytes(testing::png_file(grey))), greys({0, 128, 255}));

  // PNG stores 16-bit samples high byte first, so the two samples are 0x1234 and 0xfedc, and 0x12
  // and 0xfe remain.
  auto deep = testing::png_spec(2, 1, {0x12, 0x34, 0xfe, 0xdc}, PNG_COLOR_TYPE_GRAY, 16);
  EXPECT_EQ(words(*decode_image_bytes(testing::png_file(deep))), greys({0x12, 0xfe}));

  // The leftmost pixel is the highest bit, so 10100000 lights pixels 0 and 2.
  auto bits = testing::png_spec(8, 1, {0b10100000}, PNG_COLOR_TYPE_GRAY, 1);
  EXPECT_EQ(words(*decode_image_bytes(testing::png_file(bits))), greys({255, 0, 255, 0, 0, 0, 0, 0}));

  auto indexed = testing::png_spec(3, 1, {0, 1, 1}, PNG_COLOR_TYPE_PALETTE);
  indexed.palette = {{255, 0, 0}, {0, 0, 255}};
  // Only colour 0 is given an alpha. Colour 1 has no entry and must come out opaque, which is why
  // its words end in ff.
  indexed.palette_alpha = {128};
  EXPECT_EQ(words(*decode_image_bytes(testing::png_file(indexed))),
            (std::vector<std::uint32_t>{0xff000080, 0x0000ffff, 0x0000ffff}));

  // Pixel i holds (i, 2i, 7), so a pixel put in the wrong place shows. Pixel 80 is (80, 160, 7),
  // or 0x50a007 before its alpha. At row 8, column 8 it belongs to the first interlace pass, while
  // pixel 10, at row 1, column 1, comes in the last.
  auto laced = testing::png_spec(9, 9, {}, PNG_COLOR_TYPE_RGB);
  laced.interlaced = true;
  for (int i = 0; i < 81; ++i) laced.samples.insert(laced.samples.end(), {std::uint8_t(i), std::uint8_t(2 * i), 7});
  auto image = decode_image_bytes(testing::png_file(laced));
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(words(*image)[80], 0x50a007ffu);
  EXPECT_EQ(words(*image)[10], 0x0a1407ffu);
}

TEST(ImageDecode, PngRoundTripKeepsEveryChannel) {
  // The 24 bytes run from 0 to 230 in steps of 10, so the alphas differ from pixel to pixel (30,
  // 70, 110 and on). Multiplying colour by alpha on the way would change the bytes and fail the
  // comparison.
  RgbaImage image{3, 2, {}};
  for (int i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 10));
  auto png = encode_png_rgba(image);
  ASSERT_TRUE(png.ok()) << png.error();
  auto back = decode_image_bytes(*png);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(back->pixels, image.pixels);
}

TEST(ImageDecode, JpegGreyColourAndProgressive) {
  // JPEG is lossy, so even a flat picture is compared with a tolerance. The equality of red and
  // blue is exact, because a single grey channel is copied into the colours.
  Bytes flat(16 * 16, 100);
  auto grey = decode_image_bytes(testing::jpeg_file(16, 16, 1, flat));
  ASSERT_TRUE(grey.ok()) << grey.error();
  ASSERT_EQ(grey->pixels.size(), 16u * 16 * 4);
  for (std::size_t i = 0; i < grey->pixels.size(); i += 4) {
    EXPECT_NEAR(grey->pixels[i], 100, 1);
    EXPECT_EQ(grey->pixels[i], grey->pixels[i + 2]);
    EXPECT_EQ(grey->pixels[i + 3], 255);
  }
  Bytes red(16 * 8 * 3);
  for (std::size_t i = 0; i < red.size(); i += 3) red[i] = 220;
  for (bool progressive : {false, true}) {
    auto colour = decode_image_bytes(testing::jpeg_file(16, 8, 3, red, progressive));
    ASSERT_TRUE(colour.ok()) << colour.error();
    EXPECT_EQ(colour->width, 16u);
    // Pixel 37 lies at row 2, column 5 of the 16-pixel-wide picture. The wider tolerance leaves
    // room for rounding in the conversion to and from JPEG's colour space.
    EXPECT_NEAR(colour->pixels[4 * 37], 220, 3);
    EXPECT_NEAR(colour->pixels[4 * 37 + 1], 0, 3);
  }
}

// A little-endian, uncompressed, 8-bit TIFF of w x h with one strip; when
// `palette` is set it carries a 768-value colour map whose red is v * 257.
Bytes tiny_tiff(std::uint16_t w, std::uint16_t h, bool palette) {
  auto entries = testing::plain_grey_entries(w, h);
  // Tag 259 set to 1 means no compression, 262 selects palette (3) or black-is-zero grey (1), and
  // 278 puts all h rows into one strip.
  entries.push_back({259, 3, {1}});
  entries.push_back({262, 3, {palette ? 3u : 1u}});
  entries.push_back({278, 3, {h}});
  if (palette) {
    // A TIFF colour map holds all reds, then all greens, then all blues, in 16 bits each.
    // Multiplying by 257 repeats the byte: 80 becomes 20560, or 0x5050, whose high byte is 80
    // again.
    testing::TiffEntry map{320, 3, {}};
    for (int channel = 0; channel < 3; ++channel)
      for (std::uint32_t v = 0; v < 256; ++v) map.values.push_back(channel == 0 ? v * 257 : 0);
    entries.push_back(map);
  }
  // TIFF wants directory entries in ascending tag order, and the ones above were appended after
  // those of the base list.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
  Bytes pixels;
  // Six pixels give 0 to 200. From the seventh on the cast wraps, so 7 * 40 = 280 becomes 24; a
  // test of a larger picture must not expect a steady ramp.
  for (std::uint32_t i = 0; i < std::uint32_t{w} * h; ++i) pixels.push_back(static_cast<std::uint8_t>(i * 40));
  return testing::hand_tiff(entries, pixels);
}

TEST(ImageDecode, GreyAndPaletteTiff) {
  auto grey = decode_image_bytes(tiny_tiff(3, 2, false));
  ASSERT_TRUE(grey.ok()) << grey.error();
  EXPECT_EQ(words(*grey), greys({0, 40, 80, 120, 160, 200}));

  auto colour = decode_image_bytes(tiny_tiff(3, 2, true));
  ASSERT_TRUE(colour.ok()) << colour.error();
  EXPECT_EQ(words(*colour)[2], 0x500000ffu);  // red 80 from the map
}

TEST(ImageDecode, TiffThroughLibtiff) {
  // 16-bit grey (shown by its high byte), LZW-compressed RGB in strips of one
  // row, and a deflate-compressed tiled grey picture.
  testing::TiffSpec deep{4, 1, 1, 16, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0, 0, {}};
  // Samples are pushed low byte first, so 0x1234 goes in as 0x34, 0x12. A reader that took the
  // wrong byte would show 0x34.
  for (std::uint16_t v : {0x0000, 0x1234, 0x8000, 0xffff}) {
    deep.samples.push_back(v & 0xff);
    deep.samples.push_back(v >> 8);
  }
  auto image = decode_image_bytes(testing::tiff_file(deep));
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(words(*image), greys({0x00, 0x12, 0x80, 0xff}));

  testing::TiffSpec lzw{5, 3, 3, 8, COMPRESSION_LZW, PHOTOMETRIC_RGB, 1, 0, {}};
  for (int i = 0; i < 15; ++i) lzw.samples.insert(lzw.samples.end(), {std::uint8_t(10 * i), 3, 200});
  image = decode_image_bytes(testing::tiff_file(lzw));
  ASSERT_TRUE(image.ok()) << image.error();
  // The last pixel is (140, 3, 200), or 0x8c, 0x03, 0xc8, and comes from the third strip.
  EXPECT_EQ(words(*image)[14], 0x8c03c8ffu);

  // Neither 40 nor 20 is a multiple of 16, so the tiles at the right and bottom reach past the
  // picture and their surplus must be dropped. Both pixels checked below lie in the corner tile:
  // number 799 is row 19, column 39 with level 46, and number 713 is row 17, column 33 with level
  // 211.
  testing::TiffSpec tiled{40, 20, 1, 8, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 0, 16, {}};
  for (int i = 0; i < 800; ++i) tiled.samples.push_back(static_cast<std::uint8_t>(i % 251));
  image = decode_image_bytes(testing::tiff_file(tiled));
  ASSERT_TRUE(image.ok()) << image.error();
  ASSERT_EQ(image->width, 40u);
  EXPECT_EQ(words(*image)[799], greys({799 % 251})[0]);
  EXPECT_EQ(words(*image)[17 * 40 + 33], greys({(17 * 40 + 33) % 251})[0]);
}

TEST(ImageDecode, BmpLayouts) {
  // 3 x 2 pictures, stored bottom-up unless the height is negative; rows are
  // padded to four bytes.
  const Bytes two_colours = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue (stored blue, green, red)
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::uint32_t> expected;
  };
  const std::uint32_t R = 0xff0000ff, B = 0x0000ffff, W = 0xffffffff, K = 0x000000ff;
  // Expected words run from the top row down, while the first stored row is the bottom one. In the
  // 1-bit case the bits 100 are the lower row (blue, red, red) and 011 the upper one (red, blue,
  // blue). In the 5-5-5 case 0x7c00 fills the red field, and 31 of 31 must scale to 255. The
  // fourth byte of a 32-bit pixel is zero here, yet the pixels are expected opaque.
  std::vector<Case> cases = {
      {"1 bit", testing::bmp_file(3, 2, 1, two_colours, {0b10000000, 0, 0, 0, 0b01100000, 0, 0, 0}), {R, B, B, B, R, R}},
      {"4 bits", testing::bmp_file(3, 2, 4, two_colours, {0x10, 0x00, 0, 0, 0x01, 0x10, 0, 0}), {R, B, B, B, R, R}},
      {"8 bits, index beyond the table is black", testing::bmp_file(3, 2, 8, two_colours, {0, 1, 9, 0, 1, 1, 0, 0}),
       {B, B, R, R, B, K}},
      {"24 bits top-down", testing::bmp_file(3, -2, 24, {}, {255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0,  //
                                                              0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0}),
       {W, R, B, K, K, W}},
      {"32 bits", testing::bmp_file(3, 1, 32, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0}), {R, B, W}},
      {"16 bits 5-5-5", testing::bmp_file(3, 1, 16, {}, {0x00, 0x7c, 0x1f, 0x00, 0xff, 0x7f, 0, 0}), {R, B, W}},
      {"16 bits 5-6-5 masks", testing::bmp_file(3, 1, 16, {}, {0x00, 0xf8, 0x1f, 0x00, 0xe0, 0x07, 0, 0}, 3,
                                                {0xf800, 0x07e0, 0x001f}),
       {R, B, 0x00ff00ff}},
  };
  for (const Case& c : cases) {
    auto image = decode_image_bytes(c.file);
    ASSERT_TRUE(image.ok()) << c.name << ": " << image.error();
    EXPECT_EQ(words(*image), c.expected) << c.name;
  }
}

// Hostile files: each is refused quickly, with memory bounded by its own
// size, and with a reason a user can read.
TEST(ImageDecode, HostileFilesRefusedWithReasons) {
  using testing::png_chunk;
  using testing::png_header_chunk;
  using testing::png_signature;
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes good_png = testing::png_file(testing::png_spec(64, 64, Bytes(64 * 64, 90)));
  Bytes flat(64 * 64, 100);
  for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes good_jpeg = testing::jpeg_file(64, 64, 1, flat);
  // A JPEG whose frame header claims 9000 x 9000 pixels in a few hundred bytes.
  Bytes lying_jpeg = good_jpeg;
  // In a baseline frame header the height starts five bytes after the marker's first byte and the
  // width seven, each high byte first. 9000 is 0x2328, so 0x23 and 0x28 are written for both. The
  // search starts at 2 to pass the start-of-image marker.
  for (std::size_t i = 2; i + 8 < lying_jpeg.size(); ++i)
    if (lying_jpeg[i] == 0xff && lying_jpeg[i + 1] == 0xc0) {
      lying_jpeg[i + 5] = 9000 >> 8, lying_jpeg[i + 6] = 9000 & 0xff;
      lying_jpeg[i + 7] = 9000 >> 8, lying_jpeg[i + 8] = 9000 & 0xff;
      break;
    }
  // A Huffman table whose code counts add up to more than 256 codes.
  Bytes bad_huffman = {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x13, 0x00};
  // Sixteen counts of 255 claim 4080 codes.
  for (int i = 0; i < 16; ++i) bad_huffman.push_back(0xff);
  bad_huffman.insert(bad_huffman.end(), {1, 2, 3, 0xff, 0xd9});

  const Bytes plain = tiny_tiff(4, 4, false);
  // The strip length stays at the 16 bytes really present, whatever size is claimed. Only the
  // claimed dimensions and compression therefore decide which refusal is reached.
  auto claim_tiff = [](std::uint32_t w, std::uint32_t h, std::uint32_t compression) {
    return testing::hand_tiff({{256, 4, {w}}, {257, 4, {h}}, {258, 3, {8}}, {259, 3, {compression}},
                               {262, 3, {1}}, {273, 4, {0}, true}, {278, 4, {h}}, {279, 4, {16}}},
                              Bytes(16, 9));
  };
  // An LZW picture whose strip holds only the first half of its data.
  const Bytes lzw = testing::tiff_file({64, 64, 1, 8, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 0, flat});
  // Bytes 4 to 7 of a TIFF header hold the offset of its first directory, put together here low
  // byte first. The tag lookup needs it to find where the strip lies (273) and how long it is
  // (279).
  const TiffSource lzw_source{lzw, true, static_cast<std::uint32_t>(lzw[4] | lzw[5] << 8 | lzw[6] << 16 | lzw[7] << 24)};
  const std::uint64_t strip_at = tiff_tag_values(lzw_source, 273)->at(0);
  const std::uint64_t strip_length = tiff_tag_values(lzw_source, 279)->at(0);
  const Bytes half_strip(lzw.begin() + strip_at, lzw.begin() + strip_at + strip_length / 2);
  // The directory declares the halved length, so the strip lies wholly within the file and a
  // bounds check finds nothing missing. The shortage shows only when the LZW decoder runs out of
  // data.
  const Bytes cut_lzw = testing::hand_tiff({{256, 4, {64}}, {257, 4, {64}}, {258, 3, {8}}, {259, 3, {5}}, {262, 3, {1}},
                                            {273, 4, {0}, true}, {278, 4, {64}},
                                            {279, 4, {static_cast<std::uint32_t>(half_strip.size())}}},
                                           half_strip);

  // The reason is the beginning of the expected message, not all of it, so a case can stop where a
  // decoding library's own words start.
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;
  };
  // The claimed sizes choose the check that answers. 9000 x 9000 is 81,000,000 pixels and 20000 x
  // 4000 is 80,000,000, both under the cap, so the refusal must come from comparing the size with
  // the file's length. 50000 x 50000 and 60000 x 60000 exceed the cap and must be refused for
  // that, though their files are just as small.
  std::vector<Case> cases = {
      {"empty", {}, "the file is empty"},
      {"TGA", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x10, 32, 0, 1, 2, 3, 4, 5},
       "the file is not a PNG, JPEG, TIFF or BMP picture"},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "the file is not a PNG, JPEG, TIFF or BMP picture"},
      {"PNG signature only", png_signature(), "the PNG file is cut short"},
      {"PNG without its end", cat({png_signature(), png_header_chunk(4, 4)}), "the PNG file is cut short"},
      {"PNG chunk longer than the file", Bytes(good_png.begin(), good_png.end() - 30), "the PNG file is cut short"},
      {"PNG claiming 50000 x 50000",
       cat({png_signature(), png_header_chunk(50000, 50000), png_chunk("IDAT", {}), png_chunk("IEND", {})}),
       "the picture is 50000 x 50000 pixels, more than the 100,000,000 pixels a picture may have"},
      {"PNG claiming 9000 x 9000 in a few bytes",
       cat({png_signature(), png_header_chunk(9000, 9000), png_chunk("IDAT", {1, 2, 3}), png_chunk("IEND", {})}),
       "the file is too small for a picture of 9000 x 9000 pixels: it is cut short or its header is wrong"},
      {"PNG with an empty data chunk",
       cat({png_signature(), png_header_chunk(4, 4), png_chunk("IDAT", {}), png_chunk("IEND", {})}),
       "the PNG file is damaged ("},
      {"PNG header damaged", cat({png_signature(), png_chunk("IDAT", {}), png_chunk("IEND", {})}),
       "the PNG file is damaged (it does not start with its header)"},
      {"JPEG of 9 bytes", {0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x02}, "the JPEG file is"},
      {"JPEG cut in half", Bytes(good_jpeg.begin(), good_jpeg.begin() + good_jpeg.size() / 2),
       "the JPEG file is cut short"},
      {"JPEG claiming 9000 x 9000", lying_jpeg,
       "the file is too small for a picture of 9000 x 9000 pixels: it is cut short or its header is wrong"},
      {"JPEG with a bad Huffman table", bad_huffman, "the JPEG file is damaged (Bogus Huffman table definition)"},
      {"TIFF with its strip past the end", Bytes(plain.begin(), plain.end() - 4), "the TIFF file is cut short"},
      {"TIFF claiming 60000 x 60000", claim_tiff(60000, 60000, 1),
       "the picture is 60000 x 60000 pixels, more than the 100,000,000 pixels a picture may have"},
      // libtiff itself stretches the strip of an uncompressed picture to its size.
      {"TIFF claiming 5000 x 5000 in 16 bytes", claim_tiff(5000, 5000, 1), "the TIFF file is cut short"},
      {"LZW TIFF claiming 9000 x 9000 in 16 bytes", claim_tiff(9000, 9000, 5),
       "the file is too small for a picture of 9000 x 9000 pixels: it is cut short or its header is wrong"},
      {"LZW TIFF with half its data", cut_lzw, "the TIFF file is damaged or cut short (LZWDecode: "},
      {"BMP of 20 bytes", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0, 1}, "the BMP file is cut short"},
      {"BMP of 58 bytes claiming 20000 x 4000", Bytes(testing::bmp_file(20000, 4000, 24, {}, {1, 2, 3, 4})),
       "the file is too small for a picture of 20000 x 4000 pixels: it is cut short or its header is wrong"},
      {"BMP claiming 60000 x 60000", Bytes(testing::bmp_file(60000, 60000, 8, {}, {1, 2, 3, 4})),
       "the picture is 60000 x 60000 pixels, more than the 100,000,000 pixels a picture may have"},
      {"BMP with run-length compression", testing::bmp_file(2, 2, 8, {0, 0, 0, 0}, {2, 0, 0, 1}, 1),
       "this kind of BMP picture cannot be shown (run-length compression)"},
      {"BMP of 2 bits per pixel", testing::bmp_file(2, 2, 2, {}, {0, 0, 0, 0, 0, 0, 0, 0}),
       "this kind of BMP picture cannot be shown (2 bits per pixel)"},
  };
  for (const Case& c : cases) {
    auto image = decode_image_bytes(c.file);
    ASSERT_FALSE(image.ok()) << c.name;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(image.error().rfind(c.reason, 0), 0u) << c.name << ": " << image.error();
    // A message that quotes a library's detail in brackets must not be left with empty ones.
    EXPECT_EQ(image.error().find("()"), std::string::npos) << c.name << ": " << image.error();
  }
}

// A progressive JPEG walks the whole picture once per scan. Scans that add
// nothing can be repeated in a small file (libjpeg only warns), so the work
// they ask for, scans x pixels, is bounded before any of them is decoded; a
// real picture's handful of scans stays far inside.
TEST(ImageDecode, JpegScanWorkIsBounded) {
  const Bytes flat(2048 * 2048, 128);
  const Bytes progressive = testing::jpeg_file(2048, 2048, 1, flat, true);
  // The last scan, from its marker to the end of image, repeated.
  std::size_t last_scan = 0;
  // Each later match overwrites the earlier one, so the final start-of-scan marker remains.
  // Compressed data cannot imitate it, because JPEG puts a zero byte after an 0xff that belongs to
  // the data.
  for (std::size_t i = 2; i + 1 < progressive.size(); ++i)
    if (progressive[i] == 0xff && progressive[i + 1] == 0xda) last_scan = i;
  ASSERT_GT(last_scan, 0u);
  // The last two bytes are the end-of-image marker. It is left off here and put back once after
  // the copies, since a decoder would stop at an earlier one.
  const std::size_t end = progressive.size() - 2;
  auto with_scans = [&](int extra) {
    Bytes out(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(end));
    for (int k = 0; k < extra; ++k)
      out.insert(out.end(), progressive.begin() + static_cast<std::ptrdiff_t>(last_scan),
                 progressive.begin() + static_cast<std::ptrdiff_t>(end));
    out.insert(out.end(), {0xff, 0xd9});
    return out;
  };
  // The encoder's own file has 6 scans, as the 246 reported below for 240 extra ones shows. Ten
  // more make 16 scans, about 67 million pixels of work, far below the limit.
  const auto few = decode_image_bytes(with_scans(10));
  ASSERT_TRUE(few.ok()) << few.error();
  EXPECT_EQ(few->width, 2048u);
  // 4,194,304 pixels x 246 scans passes 1,000,000,000.
  const auto many = decode_image_bytes(with_scans(240));
  ASSERT_FALSE(many.ok());
  // The limit falls between 238 and 239 scans at this size; 246 scans make 1,031,798,784 pixels.
  // The picture itself is well within the size cap, so only the number of scans can cause this
  // refusal.
  EXPECT_EQ(many.error(),
            "the JPEG file has 246 scans of 2048 x 2048 pixels, more decoding than the 1,000,000,000 pixels over all "
            "scans a picture may take");
}

}  // namespace
}  // namespace quarvel
