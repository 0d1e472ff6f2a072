// Writes a small seed corpus for the picture fuzzer: one or two valid files
// of each kind the readers know, made with the test fixtures.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/picture_fixtures.h"

using namespace quarvel::testing;

namespace {

// The folder must exist already, because ofstream does not create it. Binary mode keeps the bytes
// unchanged on platforms that translate line ends.
void save(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
}

// Bytes that rise by `step` and wrap at 256: with step 5, index 51 gives 255 and index 52 gives 4.
Bytes ramp(std::size_t n, int step) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * step);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  save(dir, "grey.png", png_file(png_spec(8, 6, ramp(48, 5))));
  // The 16 pixels hold the indexes 0 to 15, so each palette entry is used once.
  PngSpec palette = png_spec(4, 4, ramp(16, 1), PNG_COLOR_TYPE_PALETTE);
  for (int i = 0; i < 16; ++i) palette.palette.push_back({static_cast<png_byte>(i * 16), 0, 255});
  // Only entries 0 and 1 get an alpha; PNG treats the entries after a shorter alpha list as
  // opaque.
  palette.palette_alpha = {0, 128};
  save(dir, "palette.png", png_file(palette));
  // Six bytes a pixel: three channels of 16 bits.
  PngSpec laced = png_spec(9, 7, ramp(9 * 7 * 6, 3), PNG_COLOR_TYPE_RGB, 16);
  laced.interlaced = true;
  save(dir, "interlaced16.png", png_file(laced));
  save(dir, "grey.jpg", jpeg_file(16, 16, 1, ramp(256, 7)));
  save(dir, "colour-progressive.jpg", jpeg_file(24, 16, 3, ramp(24 * 16 * 3, 11), true));
  save(dir, "lzw.tif", tiff_file({12, 5, 3, 8, COMPRESSION_LZW, PHOTOMETRIC_RGB, 2, 0, ramp(180, 9)}));
  save(dir, "tiled16.tif", tiff_file({20, 20, 1, 16, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 0, 16,
                                      ramp(800, 13)}));
  save(dir, "packbits.tif", tiff_file({16, 4, 1, 8, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 0, 0, Bytes(64, 7)}));
  auto entries = plain_grey_entries(4, 2);
  // Tag 320 is the TIFF colour map: 768 values are three runs of 256, one per channel.
  entries.push_back({320, 3, std::vector<std::uint32_t>(768, 0xff00)});
  save(dir, "plain-colour-map.tif", hand_tiff(entries, ramp(8, 30), true));
  save(dir, "eight-bit.bmp", bmp_file(3, 2, 8, {0, 0, 255, 0, 255, 0, 0, 0}, {0, 1, 1, 0, 1, 0, 0, 0}));
  // A negative height stores the top row first. Each row of six bytes is padded to eight, as BMP
  // rows end on a multiple of four.
  save(dir, "top-down24.bmp", bmp_file(2, -2, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  save(dir, "masks16.bmp", bmp_file(2, 1, 16, {}, {0x00, 0xf8, 0x1f, 0x00}, 3, {0xf800, 0x07e0, 0x001f}));
  return 0;
}
