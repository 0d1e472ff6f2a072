// The Images page: loading a 4096 x 4096 TIFF (8 and 16 bits) and making its
// texture, and one frame of the canvas with 2,000 points. Textures go to a backend that keeps
// nothing, so the figures leave out the upload to a graphics card.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/pages/images/image_canvas.h"
#include "app/pages/images/image_controls.h"
#include "app/toolkit/frame_driver.h"
#include "app/widgets/theme.h"
#include "platform/image_decode.h"

namespace quarvel {
namespace {

// Gives every texture the same nonzero id, which is enough because nothing is ever drawn from it.
// No pixels are copied, so destroy has nothing to free.
class DiscardingTextures final : public TextureBackend {
 public:
  ImTextureID create(std::uint32_t, std::uint32_t, const std::uint8_t* rgba) override {
    benchmark::DoNotOptimize(rgba);
    return reinterpret_cast<ImTextureID>(std::uintptr_t{1});
  }
  void destroy(ImTextureID) override {}
  std::uint32_t max_side() const override { return 16384; }
  ImDrawCallback grey_levels_callback() const override { return nullptr; }
};

// The value must be below 65536: push_back narrows v >> 8 to one byte, so higher bits would be
// lost.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
}

// An uncompressed grey TIFF in strips of 64 rows, as a microscope writes it:
// a smooth pattern of grains over a matrix.
std::vector<std::uint8_t> grey_tiff(std::uint32_t side, std::uint16_t bits) {
  // Rounds up, so a last strip of fewer than 64 rows still counts: side 100 gives 2 strips, side
  // 4096 gives 64.
  const std::uint32_t rows_per_strip = 64, strips = (side + rows_per_strip - 1) / rows_per_strip;
  const std::uint32_t bytes_per_row = side * bits / 8;
  const std::uint16_t entries = 9;
  const std::uint32_t ifd_end = 8 + 2 + 12 * entries + 4;
  // The strip tables follow the directory, then the pixels. For side 4096 the directory ends at
  // 122, so the offsets start at 122, the byte counts at 378 and the pixels at 634.
  const std::uint32_t offsets_at = ifd_end, counts_at = ifd_end + 4 * strips, pixels_at = ifd_end + 8 * strips;
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0};
  put32(b, 8);
  put16(b, entries);
  // One 12-byte directory entry. Little-endian order puts a 16-bit value in the first two bytes of
  // the value field, where TIFF readers expect it, so put32 serves both types.
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put16(b, tag);
    put16(b, type);
    put32(b, count);
    put32(b, value);
  };
  // TIFF wants entries in ascending tag order, and their number must equal `entries`, since the
  // table offsets are computed from it.
  entry(256, 4, 1, side);
  entry(257, 4, 1, side);
  entry(258, 3, 1, bits);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 1);
  entry(273, 4, strips, offsets_at);
  entry(277, 3, 1, 1);
  entry(278, 4, 1, rows_per_strip);
  entry(279, 4, strips, counts_at);
  put32(b, 0);
  for (std::uint32_t s = 0; s < strips; ++s) put32(b, pixels_at + s * rows_per_strip * bytes_per_row);
  // The last strip may be short: side 100 gives strips of 64 and 36 rows.
  for (std::uint32_t s = 0; s < strips; ++s)
    put32(b, std::min(rows_per_strip, side - s * rows_per_strip) * bytes_per_row);
  b.reserve(b.size() + std::size_t{side} * bytes_per_row);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      // Stays between 68 and 188, so it fits a byte, and times 256 (at most 48128) it fits 16
      // bits.
      const double v = 128 + 60 * std::sin(x * 0.01) * std::cos(y * 0.013);
      if (bits == 8) {
        b.push_back(static_cast<std::uint8_t>(v));
      } else {
        put16(b, static_cast<std::uint32_t>(v * 256));
      }
    }
  return b;
}

void BM_LoadAndShowTiff4096(benchmark::State& state) {
  const auto bits = static_cast<std::uint16_t>(state.range(0));
  const std::vector<std::uint8_t> file = grey_tiff(4096, bits);
  // Must be in place before the loop, where make_texture needs a backend. Building the file also
  // stays outside the timed part.
  set_texture_backend(std::make_shared<DiscardingTextures>());
  for (auto _ : state) {
    auto picture = decode_image_bytes(file);
    if (!picture) state.SkipWithError(picture.error().c_str());
    TextureHandle texture = make_texture("scan.tif", picture->width, picture->height, picture->pixels);
    benchmark::DoNotOptimize(texture);
  }
  set_texture_backend(nullptr);
  state.SetLabel(std::to_string(bits) + "-bit grey, " + std::to_string(file.size() / 1024 / 1024) + " MiB");
}
BENCHMARK(BM_LoadAndShowTiff4096)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// 2,000 analyses on a 2048 x 1536 picture: half named by the position file,
// the rest inside the field, some confirmed or removed; three rulers.
void BM_CanvasFrame2000Points(benchmark::State& state) {
  FrameDriver driver(ImVec2(1600, 1000));
  App app = default_app();
  Image image;
  image.name = "run/scan.tif";
  image.path = "/pictures/scan.tif";
  image.mag = 500;
  image.pixel_um = 0.25;
  image.full = {2048, 1536};
  image.time = "2024/03/01 09:00:00";
  for (std::uint32_t i = 0; i < 2000; ++i) {
    SpotRow row;
    row.phase = "Olivine";
    row.spot.sample = "R1";
    row.spot.no = i + 1;
    row.spot.total = 99.8;
    row.spot.time = "2024/03/01 10:00:00";
    // Multiples of irrational fractions spread the points evenly without a random generator, the
    // same in every run. Both values stay within 0.02 to 0.98, clear of the picture's edges.
    const double fx = 0.02 + 0.96 * std::fmod(i * 0.6180339887, 1.0), fy = 0.02 + 0.96 * std::fmod(i * 0.41421356, 1.0);
    // Pixels times micrometres over 1000 gives millimetres from the picture's centre, with x
    // mirrored. The field is 0.512 by 0.384, so point 0 (fx = fy = 0.02) lands at x 0.24576, y
    // -0.18432.
    row.spot.stage = std::array<double, 3>{-(fx - 0.5) * 0.25 * 2048 / 1000, (fy - 0.5) * 0.25 * 1536 / 1000, 10};
    if (i % 2 == 0) image.links.push_back(Link{"", "R1", i + 1, {}});
    // Picks i = 1, 51, 101 and so on, 40 decisions with the flag alternating. These are all odd,
    // so they never fall on a linked point; i = 1 gives the id "R1/2".
    if (i % 50 == 1) app.doc.decisions.push_back(Decision{"R1/" + std::to_string(i + 1), image.name, i % 100 == 1, ""});
    app.doc.spots.push_back(row);
  }
  // Copies the image, so its links must be complete by now.
  app.doc.images = {image};
  for (int k = 0; k < 3; ++k) app.doc.rulers.push_back(Ruler{image.name, {100.0f * k, 200}, {900, 300.0f + k}});
  app.selection = {10, 11, 12};
  app.picked_spot = 40;
  app.zoom = 0.5f;
  std::vector<std::uint8_t> pixels(std::size_t{2048} * 1536 * 4, 90);
  TextureHandle texture = make_texture(image.path, 2048, 1536, pixels);
  auto ui = [&](FrameIO&) {
    install_theme(true);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1600, 1000));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::BeginChild("##picture", ImVec2(1200, 900), false, ImGuiWindowFlags_HorizontalScrollbar);
    show_image_canvas(app, *texture, app.doc.images[0]);
    ImGui::EndChild();
    ImGui::End();
  };
  driver.move_mouse(ImVec2(400, 300));
  // Untimed frames let the window layout and first-use work settle before the timing starts.
  driver.frames(3, ui);
  for (auto _ : state) driver.frame(ui);
}
BENCHMARK(BM_CanvasFrame2000Points)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel
