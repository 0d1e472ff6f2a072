/*
 * Turns encoded picture bytes into pixels, and pixels back into a PNG. decode_image_bytes lets
 * picture_format choose by the leading bytes, then passes the whole input to the matching reader
 * and returns its result or error unchanged. The size check and the message helpers keep no state
 * between calls.
 */
#include "platform/image_decode.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "platform/picture_readers.h"
#include "platform/svg_raster.h"

namespace quarvel {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  // The length is compared first because std::equal reads as many bytes as the prefix has.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// 100000000 -> "100,000,000"
std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: in 1234567 before i = 1 (6 left) and
    // i = 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// Signatures of different formats differ in their first byte, so the order of the tests does not
// matter.
PictureFormat picture_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return PictureFormat::Png;
  if (starts_with(bytes, {0xff, 0xd8, 0xff})) return PictureFormat::Jpeg;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42}) ||
      starts_with(bytes, {'I', 'I', 43, 0}) || starts_with(bytes, {'M', 'M', 0, 43}))
    return PictureFormat::Tiff;
  if (starts_with(bytes, {'B', 'M'})) return PictureFormat::Bmp;
  return PictureFormat::Unknown;
}

// Returns the reason, or nothing when the size is accepted; exactly MAX_PICTURE_PIXELS still
// passes.
std::optional<std::string> picture_size_refusal(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return "the picture has no pixels (" + std::to_string(width) + " x " +
                                        std::to_string(height) + ")";
  // Both sides fit in 32 bits wherever they come from, so the product cannot overflow;
  // a side beyond that is refused on its own.
  if (width > 0xffffffffu || height > 0xffffffffu || width * height > MAX_PICTURE_PIXELS)
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
           grouped(MAX_PICTURE_PIXELS) + " pixels a picture may have";
  return std::nullopt;
}

Result<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Error{"the file is empty"};
  switch (picture_format(bytes)) {
    case PictureFormat::Png: return picture_readers::read_png(bytes);
    case PictureFormat::Jpeg: return picture_readers::read_jpeg(bytes);
    case PictureFormat::Tiff: return picture_readers::read_tiff(bytes);
    case PictureFormat::Bmp: return picture_readers::read_bmp(bytes);
    case PictureFormat::Unknown: break;
  }
  return Error{"the file is not a PNG, JPEG, TIFF or BMP picture"};
}

namespace picture_readers {

std::string too_small_for(std::uint64_t width, std::uint64_t height) {
  return "the file is too small for a picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels: it is cut short or its header is wrong";
}

// Trims the ends so the text fits into a longer message: " Bad header.\n" becomes "Bad header".
// When nothing remains the fallback is used, so it must not be null.
std::string readable(std::string message, const char* fallback) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  std::size_t start = message.find_first_not_of(" \n");
  message = start == std::string::npos ? std::string() : message.substr(start);
  return message.empty() ? std::string(fallback) : message;
}

}  // namespace picture_readers

Result<std::vector<std::uint8_t>> encode_png_rgba(const RgbaImage& image) {
  // The encoder takes sizes and the row stride as int, so four bytes per pixel allow a width of at
  // most 536870911. It is not told the buffer's length, hence the exact match.
  if (image.width == 0 || image.height == 0 || std::uint64_t{image.width} * 4 > 0x7fffffffu ||
      image.height > 0x7fffffffu || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return Error{"the picture has no valid size"};
  std::vector<std::uint8_t> out;
  // The encoder takes a plain function pointer, so the lambda cannot capture; the output vector
  // arrives through ctx, and each chunk is appended.
  auto sink = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
    auto* p = static_cast<std::uint8_t*>(data);
    v->insert(v->end(), p, p + size);
  };
  int ok = stbi_write_png_to_func(sink, &out, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                                  image.pixels.data(), static_cast<int>(image.width * 4));
  if (!ok) return Error{"the PNG encoder failed"};
  return out;
}

}  // namespace quarvel
