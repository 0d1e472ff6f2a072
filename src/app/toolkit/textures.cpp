#include "app/toolkit/textures.h"

#include <algorithm>
#include <deque>

namespace quarvel {
namespace {

std::shared_ptr<TextureBackend>& installed() {
  thread_local std::shared_ptr<TextureBackend> backend;
  return backend;
}

// The tables of the pictures drawn in this frame: the renderer reads them
// after the frame is built, so they live until the next frame begins.
const GreyLevelTable* keep_for_this_frame(const GreyLevelTable& table) {
  thread_local std::deque<GreyLevelTable> tables;
  thread_local int frame = -1;
  if (frame != ImGui::GetFrameCount()) {
    tables.clear();
    frame = ImGui::GetFrameCount();
  }
  tables.push_back(table);
  return &tables.back();
}

}  // namespace

void set_texture_backend(std::shared_ptr<TextureBackend> backend) { installed() = std::move(backend); }

Texture::~Texture() {
  if (auto backend = this->backend.lock()) backend->destroy(id);
}

std::uint32_t reduction_factor(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  const std::uint32_t side = std::max(width, height);
  if (max_side == 0 || side <= max_side) return 1;
  return static_cast<std::uint32_t>((std::uint64_t{side} + max_side - 1) / max_side);
}

std::vector<std::uint8_t> reduced_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t factor) {
  if (factor <= 1) return std::vector<std::uint8_t>(rgba.begin(), rgba.end());
  const std::uint32_t w = (width + factor - 1) / factor, h = (height + factor - 1) / factor;
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  std::vector<std::uint32_t> sums(std::size_t{w} * 4);
  for (std::uint32_t ry = 0; ry < h; ++ry) {
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint32_t y0 = ry * factor, y1 = std::min(height, y0 + factor);
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint8_t* row = rgba.data() + std::size_t{y} * width * 4;
      for (std::uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) sums[std::size_t{x / factor} * 4 + c] += row[std::size_t{x} * 4 + c];
    }
    for (std::uint32_t rx = 0; rx < w; ++rx) {
      const std::uint32_t bw = std::min(width, (rx + 1) * factor) - rx * factor;
      const std::uint32_t count = bw * (y1 - y0);
      for (int c = 0; c < 4; ++c)
        out[(std::size_t{ry} * w + rx) * 4 + c] =
            static_cast<std::uint8_t>((sums[std::size_t{rx} * 4 + c] + count / 2) / count);
    }
  }
  return out;
}

void add_image_with_levels(ImDrawList* list, const Texture& texture, ImVec2 min, ImVec2 max,
                           const GreyLevelTable& table) {
  const std::shared_ptr<TextureBackend> backend = texture.backend.lock();
  const ImDrawCallback callback = backend ? backend->grey_levels_callback() : nullptr;
  if (!callback) {
    list->AddImage(texture.id, min, max);
    return;
  }
  list->AddCallback(callback, const_cast<GreyLevelTable*>(keep_for_this_frame(table)));
  list->AddImage(texture.id, min, max);
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  backend->drawn_with_levels(texture.id, table);
}

TextureHandle make_texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba) {
  const std::shared_ptr<TextureBackend>& backend = installed();
  if (!backend || width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4) return nullptr;
  auto texture = std::make_shared<Texture>();
  texture->name = name;
  texture->width = width;
  texture->height = height;
  const std::uint32_t factor = reduction_factor(width, height, backend->max_side());
  if (factor == 1) {
    texture->stored_width = width;
    texture->stored_height = height;
    texture->id = backend->create(width, height, rgba.data());
  } else {
    const std::vector<std::uint8_t> reduced = reduced_rgba(rgba, width, height, factor);
    texture->stored_width = (width + factor - 1) / factor;
    texture->stored_height = (height + factor - 1) / factor;
    texture->id = backend->create(texture->stored_width, texture->stored_height, reduced.data());
  }
  if (!texture->id) return nullptr;  // the GPU refused it
  texture->backend = backend;
  return texture;
}

}  // namespace quarvel
