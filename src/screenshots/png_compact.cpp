/*
 * Encodes RGBA pixels as PNG into memory through a libpng write callback, and repeats the encoding
 * with coarser channels while the result exceeds a budget.
 */
#include "screenshots/png_compact.h"

#include <png.h>

namespace quarvel {
namespace {

// The io pointer is the vector given to png_set_write_fn; libpng delivers the file in pieces, so
// each is appended.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> compact_png(const RgbaImage& image, int bits) {
  // The exact size check keeps the row loop from reading past the pixels.
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return std::nullopt;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  // Both vectors are constructed before setjmp, so the error return below still destroys them.
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row(std::size_t{image.width} * 3);
  // For 5 bits, 0xFF << 3 is 0x7F8, which the cast cuts to 0xF8: a channel value of 203 becomes
  // 200.
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - bits));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_compression_level(png, 9);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* source = image.pixels.data() + std::size_t{y} * image.width * 4;
    for (std::uint32_t x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) row[std::size_t{x} * 3 + c] = source[std::size_t{x} * 4 + c] & mask;
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::optional<std::vector<std::uint8_t>> compact_png_within(const RgbaImage& image, std::size_t budget) {
  std::optional<std::vector<std::uint8_t>> bytes;
  for (int bits = 8; bits >= 5; --bits) {
    bytes = compact_png(image, bits);
    // A failed encoding also ends the loop, and the caller then gets nullopt.
    if (!bytes || bytes->size() <= budget) break;
  }
  return bytes;
}

}  // namespace quarvel
