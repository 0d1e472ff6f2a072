#include "app/pages/images/grey_levels.h"

#include <algorithm>

#include "core/workers.h"

namespace quarvel {

std::array<std::uint8_t, 256> grey_level_table(float brightness, float contrast) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const float v = (static_cast<float>(i) - 128.0f) * contrast + 128.0f + brightness;
    // A value that is not a number (from a setting that is not one) shows black.
    const float held = v >= 0.0f ? std::min(v, 255.0f) : 0.0f;
    table[i] = static_cast<std::uint8_t>(held);
  }
  return table;
}

void adjust_grey_levels_into(std::span<const std::uint8_t> rgba, std::uint8_t* out, float brightness, float contrast) {
  const auto table = grey_level_table(brightness, contrast);
  const std::size_t pixels = rgba.size() / 4;
  // Dragging a slider rebuilds the texture every frame: a picture of millions
  // of pixels is cut into runs of at least a million for the CPUs.
  run_in_chunks(pixels, worker_count(pixels, 1 << 20), [&](std::size_t, std::size_t begin, std::size_t end) {
    const std::uint8_t* in = rgba.data() + 4 * begin;
    std::uint8_t* to = out + 4 * begin;
    for (std::size_t i = begin; i < end; ++i, in += 4, to += 4) {
      to[0] = table[in[0]];
      to[1] = table[in[1]];
      to[2] = table[in[2]];
      to[3] = in[3];
    }
  });
}

std::vector<std::uint8_t> adjust_grey_levels(std::span<const std::uint8_t> rgba, float brightness, float contrast) {
  std::vector<std::uint8_t> out(rgba.size() / 4 * 4);
  adjust_grey_levels_into(rgba, out.data(), brightness, contrast);
  return out;
}

DisplayLevels auto_stretch(std::span<const std::uint8_t> rgba) {
  std::array<std::uint64_t, 256> histogram{};
  const std::size_t n = rgba.size() / 4;
  for (std::size_t i = 0; i < n; ++i) ++histogram[rgba[4 * i]];
  auto level_reaching = [&](double share) {
    std::uint64_t running = 0;
    for (int v = 0; v < 256; ++v) {
      running += histogram[v];
      if (static_cast<double>(running) >= share * static_cast<double>(n)) return v;
    }
    return 255;
  };
  const int lo = level_reaching(0.01);
  const int hi = level_reaching(0.99);
  DisplayLevels levels;
  levels.contrast = std::clamp(255.0f / static_cast<float>(std::max(hi - lo, 1)), 0.2f, 8.0f);
  levels.brightness = -128.0f - (static_cast<float>(lo) - 128.0f) * levels.contrast;
  return levels;
}

}  // namespace quarvel
