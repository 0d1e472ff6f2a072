/*
 * Turns an uncompressed 8-bit, single-channel TIFF into RGBA by looking up tags in its first
 * directory and joining its strips. read_plain_tiff first fills a TiffSource with the byte order
 * and directory offset, which every tag lookup depends on; each lookup then walks the directory
 * afresh, with nothing cached between calls. Sizes and strip ranges are checked before pixel
 * memory is reserved, and the joined bytes are finally expanded through the colour map or as grey.
 */
#include "platform/plain_tiff.h"

#include <algorithm>

#include "platform/image_decode.h"

namespace quarvel {
namespace {

constexpr std::uint16_t IMAGE_WIDTH = 256, IMAGE_LENGTH = 257, BITS_PER_SAMPLE = 258, COMPRESSION = 259,
                        STRIP_OFFSETS = 273, SAMPLES_PER_PIXEL = 277, STRIP_BYTE_COUNTS = 279, COLOR_MAP = 320;
constexpr std::uint16_t TYPE_SHORT = 3;

// A number of `size` bytes at `at` in the file's byte order; the caller has
// checked that it lies inside the file.
std::uint32_t number_at(const TiffSource& tiff, std::size_t at, int size) {
  // Byte i moves up by 8 * i bits in little-endian order and by the mirrored amount otherwise: the
  // bytes 01 00 give 1 in the first case and 256 in the second.
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) {
    const std::uint32_t byte = tiff.bytes[at + i];
    value |= tiff.little_endian ? byte << (8 * i) : byte << (8 * (size - 1 - i));
  }
  return value;
}

// Compares by subtraction because at + length could wrap around; the first test keeps the
// subtraction from going below zero.
bool inside(const TiffSource& tiff, std::uint64_t at, std::uint64_t length) {
  return at <= tiff.bytes.size() && length <= tiff.bytes.size() - at;
}

// Keeps a missing tag (nothing) apart from a tag with no values (when_empty), so callers can
// refuse the one and default the other.
std::optional<std::uint64_t> first_or(const std::optional<std::vector<std::uint64_t>>& values,
                                      std::uint64_t when_empty) {
  if (!values) return std::nullopt;
  return values->empty() ? when_empty : values->front();
}

Error refused() { return Error{std::string()}; }

}  // namespace

std::optional<std::vector<std::uint64_t>> tiff_tag_values(const TiffSource& tiff, std::uint16_t tag) {
  const std::uint64_t ifd = tiff.ifd_offset;
  if (!inside(tiff, ifd, 2)) return std::nullopt;
  const std::uint32_t entries = number_at(tiff, ifd, 2);
  for (std::uint32_t j = 0; j < entries; ++j) {
    // Entries are 12 bytes each after the 2-byte count, so with the directory at 8 entry 2 starts
    // at 34. The sum is done in 64 bits so that an offset near the 32-bit limit cannot wrap.
    const std::uint64_t e = ifd + 2 + 12 * std::uint64_t{j};
    if (!inside(tiff, e, 2)) return std::nullopt;
    if (number_at(tiff, e, 2) != tag) continue;
    if (!inside(tiff, e, 8)) return std::nullopt;
    const std::uint32_t type = number_at(tiff, e + 2, 2);
    const std::uint64_t count = number_at(tiff, e + 4, 4);
    const int size = type == TYPE_SHORT ? 2 : 4;
    std::uint64_t start = e + 8;
    // Values of up to four bytes in total sit in the entry itself; longer ones are stored
    // elsewhere and the entry holds their offset. Two SHORTs (4 bytes) are read in place, three (6
    // bytes) through the offset.
    if (count * size > 4) {
      if (!inside(tiff, e + 8, 4)) return std::nullopt;
      start = number_at(tiff, e + 8, 4);
    }
    // All the values must lie in the file before any is kept: a count of
    // billions must not reserve memory for them.
    if (!inside(tiff, start, count * size)) return std::nullopt;
    std::vector<std::uint64_t> values;
    values.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) values.push_back(number_at(tiff, start + i * size, size));
    return values;
  }
  return std::nullopt;
}

std::uint64_t tiff_samples_per_pixel(const TiffSource& tiff) {
  return first_or(tiff_tag_values(tiff, SAMPLES_PER_PIXEL), 1).value_or(1);
}

Result<RgbaImage> read_plain_tiff(std::span<const std::uint8_t> bytes) {
  // Both letters must agree, and eight bytes are needed because the directory offset occupies
  // bytes 4 to 7.
  if (bytes.size() < 2 || (bytes[0] != 'I' && bytes[0] != 'M') || bytes[1] != bytes[0] || bytes.size() < 8)
    return refused();
  TiffSource tiff{bytes, bytes[0] == 'I', 0};
  tiff.ifd_offset = number_at(tiff, 4, 4);

  const std::uint64_t width = first_or(tiff_tag_values(tiff, IMAGE_WIDTH), 0).value_or(0);
  const auto height_tag = first_or(tiff_tag_values(tiff, IMAGE_LENGTH), 0);
  if (!height_tag) return refused();
  const std::uint64_t height = *height_tag;
  if (width == 0 || height == 0) return refused();
  // A missing tag compares unequal to 8 and is refused here, whereas a missing compression tag
  // below counts as 1, uncompressed.
  if (first_or(tiff_tag_values(tiff, BITS_PER_SAMPLE), 1) != 8) return refused();
  if (first_or(tiff_tag_values(tiff, COMPRESSION), 1).value_or(1) != 1) return refused();
  if (tiff_samples_per_pixel(tiff) != 1) return refused();
  if (auto refusal = picture_size_refusal(width, height)) return Error{*refusal};
  // Both sides were read as at most 32-bit numbers, so the product fits in 64 bits.
  const std::uint64_t count = width * height;

  const auto offsets = tiff_tag_values(tiff, STRIP_OFFSETS);
  const auto lengths = tiff_tag_values(tiff, STRIP_BYTE_COUNTS);
  if (!offsets || !lengths) return refused();
  // Offsets and lengths are used in pairs; surplus entries of the longer list are ignored.
  const std::size_t strips = std::min(offsets->size(), lengths->size());
  // Every strip must lie in the file, and together they must hold the
  // picture, before anything is allocated.
  std::uint64_t held = 0;
  for (std::size_t i = 0; i < strips; ++i) {
    if (!inside(tiff, (*offsets)[i], (*lengths)[i])) return refused();
    // Capping at count keeps the sum from overflowing however many strips are listed: for 100
    // pixels and two strips of 60 it goes 60, then 100.
    held = std::min(held + (*lengths)[i], count);
  }
  if (held < count) return refused();

  // Only the first width x height bytes are copied, however many strips name
  // the same range.
  std::vector<std::uint8_t> levels;
  levels.reserve(count);
  for (std::size_t i = 0; i < strips && levels.size() < count; ++i) {
    const std::uint64_t take = std::min<std::uint64_t>((*lengths)[i], count - levels.size());
    const auto* start = bytes.data() + (*offsets)[i];
    levels.insert(levels.end(), start, start + take);
  }

  const auto map = tiff_tag_values(tiff, COLOR_MAP);
  // A map is three runs of 256 entries, red, then green, then blue, so level 5 uses entries 5, 261
  // and 517. With a map of another length the picture is shown in grey.
  const bool coloured = map && map->size() == 768;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(count * 4);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t v = levels[i];
    std::uint8_t* out = image.pixels.data() + 4 * i;
    if (coloured) {
      // The high byte of each 16-bit entry of the map.
      out[0] = static_cast<std::uint8_t>((*map)[v] >> 8);
      out[1] = static_cast<std::uint8_t>((*map)[256 + v] >> 8);
      out[2] = static_cast<std::uint8_t>((*map)[512 + v] >> 8);
    } else {
      out[0] = out[1] = out[2] = v;
    }
    out[3] = 255;
  }
  return image;
}

}  // namespace quarvel
