// BMP, read by a small reader of our own: the uncompressed layouts (1, 4 and
// 8 bits with a colour table, 16 and 32 bits with or without bit masks, 24
// bits), with every offset and length checked against the file before use.
// Run-length compressed BMPs are refused.
#include <array>
#include <bit>

#include "platform/image_decode.h"
#include "platform/picture_readers.h"

namespace quarvel::picture_readers {
namespace {

constexpr std::size_t FILE_HEADER = 14;
constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (std::uint32_t{b[at + 1]} << 8); }
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// One colour channel held in a bit mask of a 16- or 32-bit pixel.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  std::uint8_t of(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    return static_cast<std::uint8_t>((std::uint64_t{(pixel & mask) >> shift} * 255 + max / 2) / max);
  }
};

Error cut_short() { return Error{std::string("the BMP file is cut short")}; }
Error unsupported(const std::string& what) { return Error{"this kind of BMP picture cannot be shown (" + what + ")"}; }

}  // namespace

Result<RgbaImage> read_bmp(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < FILE_HEADER + 4) return cut_short();
  const std::uint32_t pixel_offset = le32(bytes, 10);
  const std::uint32_t header_size = le32(bytes, FILE_HEADER);
  const bool core = header_size == 12;  // the old OS/2 header with 16-bit sides
  if (!core && (header_size < 16 || header_size > 124)) return unsupported("a header of " + std::to_string(header_size) + " bytes");
  if (bytes.size() < FILE_HEADER + header_size) return cut_short();

  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = BI_RGB, colours_used = 0;
  if (core) {
    width = le16(bytes, 18);
    height = le16(bytes, 20);
    bits = le16(bytes, 24);
  } else {
    width = static_cast<std::int32_t>(le32(bytes, 18));
    height = static_cast<std::int32_t>(le32(bytes, 22));
    bits = le16(bytes, 28);
    if (header_size >= 20) compression = le32(bytes, 30);
    if (header_size >= 36) colours_used = le32(bytes, 46);
  }
  // A negative height stores the rows from the top down.
  const bool top_down = height < 0;
  if (height < 0) height = -height;
  if (width < 0) return Error{std::string("the BMP file is damaged (its width is negative)")};
  if (auto refusal = picture_size_refusal(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return Error{*refusal};
  if (compression == BI_RLE8 || compression == BI_RLE4) return unsupported("run-length compression");
  const bool masked = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  if (compression != BI_RGB && !masked) return unsupported("compression " + std::to_string(compression));
  if (header_size == 64 && compression != BI_RGB) return unsupported("an OS/2 compression");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return unsupported(std::to_string(bits) + " bits per pixel");
  if (masked && bits != 16 && bits != 32) return unsupported("bit masks with " + std::to_string(bits) + " bits per pixel");

  // Bit masks: in the header from version 3 on, else right after a 40-byte header.
  std::array<std::uint32_t, 3> masks{};
  std::size_t table_at = FILE_HEADER + header_size;
  if (masked) {
    std::size_t masks_at = FILE_HEADER + 40;
    if (header_size == 40) table_at += compression == BI_ALPHABITFIELDS ? 16 : 12;
    if (header_size < 40 || bytes.size() < masks_at + 12) return cut_short();
    for (int i = 0; i < 3; ++i) masks[i] = le32(bytes, masks_at + 4 * i);
  } else if (bits == 16) {
    masks = {0x7c00, 0x03e0, 0x001f};
  } else if (bits == 32) {
    masks = {0x00ff0000, 0x0000ff00, 0x000000ff};
  }

  // The colour table of the pictures with 8 bits or fewer.
  std::array<std::array<std::uint8_t, 3>, 256> table{};
  if (bits <= 8) {
    const std::size_t entry = core ? 3 : 4;
    std::uint64_t count = colours_used == 0 ? (1u << bits) : std::min<std::uint64_t>(colours_used, 1u << bits);
    if (table_at > bytes.size() || count * entry > bytes.size() - table_at) return cut_short();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = table_at + i * entry;
      table[i] = {bytes[at + 2], bytes[at + 1], bytes[at]};  // stored blue, green, red
    }
  }

  // Rows are padded to four bytes; the last row needs only its own pixels.
  const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  const std::uint64_t row_bytes = (w * bits + 7) / 8;
  const std::uint64_t stride = ((w * bits + 31) / 32) * 4;
  if (pixel_offset > bytes.size() || stride * (h - 1) + row_bytes > bytes.size() - pixel_offset)
    return Error{too_small_for(w, h)};

  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(w);
  image.height = static_cast<std::uint32_t>(h);
  image.pixels.resize(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint8_t* src = bytes.data() + pixel_offset + (top_down ? y : h - 1 - y) * stride;
    std::uint8_t* out = image.pixels.data() + y * w * 4;
    for (std::uint64_t x = 0; x < w; ++x, out += 4) {
      out[3] = 255;
      if (bits <= 8) {
        const std::uint64_t bit = x * bits;
        const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        out[0] = table[index][0];
        out[1] = table[index][1];
        out[2] = table[index][2];
      } else if (bits == 24) {
        out[0] = src[3 * x + 2];
        out[1] = src[3 * x + 1];
        out[2] = src[3 * x];
      } else {
        const std::uint32_t pixel = bits == 16 ? le16({src, 2 * w}, 2 * x) : le32({src, 4 * w}, 4 * x);
        out[0] = red.of(pixel);
        out[1] = green.of(pixel);
        out[2] = blue.of(pixel);
      }
    }
  }
  return image;
}

}  // namespace quarvel::picture_readers
