/*
 * Builds PNG, JPEG, TIFF and BMP files as byte vectors, without touching the disk. One group of
 * builders takes samples and drives libpng, libjpeg or libtiff, whose output goes to a vector
 * through callbacks or a memory buffer. The other group lays out chunks, directories and headers
 * field by field with the put_* helpers, so a test can state sizes, offsets or counts that a
 * library would refuse to write. The hand-written builders do not check that their arguments agree
 * with each other. Each builder returns a complete, independent vector that the caller may go on
 * to damage.
 */
#pragma once
// Small picture files made in memory by the tests, through the same libraries
// a user's files come from (libpng, libjpeg-turbo, libtiff), and the byte
// helpers for writing broken ones by hand.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarvel::testing {

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits, lowest byte first, and drops the rest: 0x1234 becomes 34 12, and
// 0x11234 gives the same two bytes.
inline void put_le16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
inline void put_le32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
}
inline void put_be16(Bytes& b, std::uint32_t v) {
  b.push_back((v >> 8) & 0xff);
  b.push_back(v & 0xff);
}
// Counts the shift down from 24 to 0, so the highest byte goes first: 0x01020304 becomes 01 02 03
// 04, where put_le32 gives 04 03 02 01.
inline void put_be32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back((v >> (8 * i)) & 0xff);
}

// ---- PNG -------------------------------------------------------------------

// One chunk with its length and CRC.
inline Bytes png_chunk(const std::string& type, const Bytes& data) {
  Bytes b;
  // The length counts the data alone, without the type, the CRC or itself.
  put_be32(b, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so these two are joined in a buffer
  // of their own before it is computed.
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  b.insert(b.end(), body.begin(), body.end());
  put_be32(b, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return b;
}

inline Bytes png_signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}; }

// Width, height, depth and colour type are written unchecked, so a header can claim a size that no
// pixel data backs. The three closing zeros are compression, filter and interlace method, which
// brings the data to the 13 bytes IHDR must have.
inline Bytes png_header_chunk(std::uint32_t w, std::uint32_t h, int depth = 8, int colour_type = 0) {
  Bytes ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour_type), 0, 0, 0});
  return png_chunk("IHDR", ihdr);
}

struct PngSpec {
  std::uint32_t width = 0, height = 0;
  int colour_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  bool interlaced = false;
  Bytes samples;                                  // row by row, big-endian for 16 bits
  std::vector<png_color> palette;                 // for palette pictures
  std::vector<std::uint8_t> palette_alpha;        // tRNS of a palette picture
};

inline PngSpec png_spec(std::uint32_t width, std::uint32_t height, Bytes samples, int colour_type = PNG_COLOR_TYPE_GRAY,
                        int bit_depth = 8) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.samples = std::move(samples);
  spec.colour_type = colour_type;
  spec.bit_depth = bit_depth;
  return spec;
}

inline Bytes png_file(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the file in pieces; the callback finds `out` through the io pointer and
  // appends them in order. `out` must therefore stay in place until png_write_end is done.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency have to be set before png_write_info, which writes them out ahead of
  // the pixel data. The alpha list may be shorter than the palette; PNG treats the remaining
  // entries as opaque.
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.palette_alpha.empty())
    png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()), nullptr);
  png_write_info(png, info);
  // The row length comes from the samples themselves, so it fits any depth and colour type: 24
  // bytes over 2 rows give 12 per row. The height must not be zero, and the samples must divide
  // evenly into rows.
  const std::size_t row = spec.samples.size() / spec.height;
  std::vector<png_bytep> rows;
  // The row pointers libpng takes are not const, hence a copy of the caller's samples. It must not
  // be resized once the pointers are taken.
  Bytes samples = spec.samples;
  for (std::uint32_t y = 0; y < spec.height; ++y) rows.push_back(samples.data() + y * row);
  // Takes the whole picture at once, so libpng can make the seven Adam7 passes itself when the
  // picture is interlaced.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- JPEG ------------------------------------------------------------------

inline Bytes jpeg_file(int width, int height, int components, const Bytes& samples, bool progressive = false,
                       int quality = 95) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates and grows the memory itself. Both
  // variables hold their final values only after jpeg_finish_compress, and the caller frees the
  // buffer.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  // Must be set before jpeg_set_defaults, which derives the file's colour space from it. Any
  // component count other than 1 is declared as RGB.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which serves as both loop counter and row index.
  // For 4 RGB pixels per row, row 2 starts at byte 2 * 4 * 3 = 24.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(samples.data()) + cinfo.next_scanline * width * components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

// ---- TIFF ------------------------------------------------------------------

struct TiffSpec {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples_per_pixel = 1;
  std::uint16_t bits = 8;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint32_t rows_per_strip = 0;  // 0: the whole picture in one strip
  std::uint32_t tile = 0;            // tile side when tiled (a multiple of 16)
  Bytes samples;                     // row by row in the machine's byte order
};

// The file as libtiff sees it: the callbacks below get it as their handle and share its position,
// which reads, writes and seeks all move.
struct TiffMemory {
  Bytes bytes;
  toff_t pos = 0;
};

inline Bytes tiff_file(const TiffSpec& spec) {
  TiffMemory memory;
  auto read = [](thandle_t h, void* buf, tmsize_t n) -> tmsize_t {
    auto* m = static_cast<TiffMemory*>(h);
    // A position at or past the end reads as end of file, which also keeps the subtraction below
    // from wrapping. Otherwise the read is cut short: 10 bytes, position 8 and a request for 4
    // give 2.
    if (m->pos >= m->bytes.size()) return 0;
    tmsize_t take = std::min<tmsize_t>(n, static_cast<tmsize_t>(m->bytes.size() - m->pos));
    std::memcpy(buf, m->bytes.data() + m->pos, take);
    m->pos += take;
    return take;
  };
  auto write = [](thandle_t h, void* buf, tmsize_t n) -> tmsize_t {
    auto* m = static_cast<TiffMemory*>(h);
    // Grows the file only when the write ends beyond it, so going back to patch an earlier offset
    // overwrites in place. Writing 4 bytes at position 20 of an 8-byte file makes it 24 long, with
    // zeros in the gap.
    if (m->bytes.size() < m->pos + n) m->bytes.resize(m->pos + n);
    std::memcpy(m->bytes.data() + m->pos, buf, n);
    m->pos += n;
    return n;
  };
  auto seek = [](thandle_t h, toff_t off, int whence) -> toff_t {
    auto* m = static_cast<TiffMemory*>(h);
    m->pos = (whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0) + off;
    return m->pos;
  };
  auto close = [](thandle_t) { return 0; };
  auto size = [](thandle_t h) -> toff_t { return static_cast<TiffMemory*>(h)->bytes.size(); };
  // Returning 0 says that the file cannot be mapped, so libtiff uses the read callback instead.
  auto map = [](thandle_t, void**, toff_t*) { return 0; };
  auto unmap = [](thandle_t, void*, toff_t) {};
  TIFF* tif = TIFFClientOpen("fixture", "w", &memory, read, write, seek, close, size, map, unmap);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samples_per_pixel);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Bytes in one row of the source samples: 4 pixels of 3 samples at 16 bits give 4 * 3 * 16 / 8 =
  // 24.
  const std::size_t row = std::size_t{spec.width} * spec.samples_per_pixel * spec.bits / 8;
  if (spec.tile) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, spec.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, spec.tile);
    const std::size_t pixel = std::size_t{spec.samples_per_pixel} * spec.bits / 8;
    Bytes tile(std::size_t{spec.tile} * spec.tile * pixel);
    for (std::uint32_t ty = 0; ty < spec.height; ty += spec.tile)
      for (std::uint32_t tx = 0; tx < spec.width; tx += spec.tile) {
        // Tiles are stored at full size even where they hang over the picture's edge. Clearing the
        // buffer keeps the previous tile's pixels out of that margin: at width 20 and tile side
        // 16, the second tile gets 4 columns of picture and 12 of zeros.
        std::fill(tile.begin(), tile.end(), 0);
        for (std::uint32_t y = 0; y < spec.tile && ty + y < spec.height; ++y)
          for (std::uint32_t x = 0; x < spec.tile && tx + x < spec.width; ++x)
            std::memcpy(tile.data() + (y * spec.tile + x) * pixel,
                        spec.samples.data() + (ty + y) * row + (tx + x) * pixel, pixel);
        TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
      }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip ? spec.rows_per_strip : spec.height);
    // TIFFWriteScanline takes a buffer it may change, so it works on a copy.
    Bytes samples = spec.samples;
    for (std::uint32_t y = 0; y < spec.height; ++y) TIFFWriteScanline(tif, samples.data() + y * row, y, 0);
  }
  // Closing writes out what is still pending, including the directory, so the bytes are complete
  // only after this call.
  TIFFClose(tif);
  return memory.bytes;
}

// ---- TIFF written by hand ----------------------------------------------------

// One directory entry; values of more than four bytes go after the directory.
// With `pixel_offsets` the values count from the start of the pixel bytes.
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 3;  // 3 SHORT, 4 LONG
  std::vector<std::uint32_t> values;
  bool pixel_offsets = false;
};

// A TIFF file of one directory (entries in the given order) followed by the
// out-of-line values and then the pixel bytes.
inline Bytes hand_tiff(const std::vector<TiffEntry>& entries, const Bytes& pixels, bool big_endian = false) {
  auto u16 = [&](Bytes& b, std::uint32_t v) { big_endian ? put_be16(b, v) : put_le16(b, v); };
  auto u32 = [&](Bytes& b, std::uint32_t v) { big_endian ? put_be32(b, v) : put_le32(b, v); };
  auto size_of = [](const TiffEntry& e) { return e.values.size() * (e.type == 3 ? 2 : 4); };
  // Where the directory ends: 8 bytes of header, 2 for the entry count, 12 per entry and 4 for the
  // next directory's offset. Five entries give 74.
  const std::uint32_t ifd_end = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  // The out-of-line values are measured before anything is written, because offsets into the
  // pixels depend on their total size. With five entries of which one holds two LONGs, `extra` is
  // 8 and the pixels start at 82.
  std::uint32_t extra = 0;
  for (const TiffEntry& e : entries)
    if (size_of(e) > 4) extra += static_cast<std::uint32_t>(size_of(e));
  const std::uint32_t pixels_at = ifd_end + extra;
  Bytes b = big_endian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  u32(b, 8);
  u16(b, static_cast<std::uint32_t>(entries.size()));
  Bytes data;
  for (const TiffEntry& e : entries) {
    Bytes values;
    for (std::uint32_t v : e.values) {
      const std::uint32_t value = e.pixel_offsets ? v + pixels_at : v;
      e.type == 3 ? u16(values, value) : u32(values, value);
    }
    u16(b, e.tag);
    u16(b, e.type);
    // The count field is the number of values, not of bytes.
    u32(b, static_cast<std::uint32_t>(e.values.size()));
    // Two SHORTs fit in the entry's four bytes; two LONGs do not and are replaced by their offset
    // in the file. `data` is appended right after the directory, so its current size gives that
    // offset.
    if (values.size() > 4) {
      u32(b, ifd_end + static_cast<std::uint32_t>(data.size()));
      data.insert(data.end(), values.begin(), values.end());
    } else {
      // Short values sit at the start of the field in either byte order, with zeros after them: a
      // big-endian SHORT 1 is stored as 00 01 00 00.
      values.resize(4, 0);
      b.insert(b.end(), values.begin(), values.end());
    }
  }
  // A next-directory offset of zero ends the chain.
  u32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// The entries of a plain 8-bit grey picture in one strip: width, height,
// bits per sample, strip offsets and strip byte counts.
inline std::vector<TiffEntry> plain_grey_entries(std::uint32_t width, std::uint32_t height) {
  // Compression and samples per pixel are left out, so a reader has to apply their TIFF defaults.
  // The strip offset 0 is relative to the pixels, and hand_tiff turns it into a file offset.
  return {{256, 3, {width}},
          {257, 3, {height}},
          {258, 3, {8}},
          {273, 4, {0}, true},
          {279, 4, {width * height}}};
}

// ---- BMP -------------------------------------------------------------------

// A BMP with a 40-byte header: `pixels` are the stored rows (already padded),
// `table` the colour table as stored (blue, green, red, 0 per entry), `masks`
// the three bit masks written after the header when given.
inline Bytes bmp_file(std::int32_t width, std::int32_t height, int bits, const Bytes& table, const Bytes& pixels,
                      std::uint32_t compression = 0, const std::vector<std::uint32_t>& masks = {}) {
  Bytes b = {'B', 'M'};
  // The pixels follow the 14-byte file header, the 40-byte info header, the masks and the table:
  // 54 with neither, 1078 with a table of 256 entries.
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(masks.size() * 4 + table.size());
  put_le32(b, offset + static_cast<std::uint32_t>(pixels.size()));
  put_le32(b, 0);
  put_le32(b, offset);
  put_le32(b, 40);
  put_le32(b, static_cast<std::uint32_t>(width));
  // A negative height, which marks rows stored from the top down, keeps its two's complement bits:
  // -2 is written as fe ff ff ff.
  put_le32(b, static_cast<std::uint32_t>(height));
  put_le16(b, 1);
  put_le16(b, bits);
  put_le32(b, compression);
  put_le32(b, static_cast<std::uint32_t>(pixels.size()));
  put_le32(b, 2835);
  put_le32(b, 2835);
  // Number of colours at four bytes each; zero for an empty table, which BMP reads as the default
  // for the bit depth.
  put_le32(b, static_cast<std::uint32_t>(table.size() / 4));
  put_le32(b, 0);
  for (std::uint32_t m : masks) put_le32(b, m);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace quarvel::testing
