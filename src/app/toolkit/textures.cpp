/*
 * Turns RGBA bytes into backend textures and puts them into ImGui draw lists. Both ways of making
 * a texture start from the thread's installed backend and the same reduction factor: make_texture
 * uploads one tile at once, while TextureUpload cuts the stored picture into bordered tiles over
 * repeated advance calls and hands the texture out after the last. Each texture keeps a weak
 * reference to the backend that made it, used later to draw it through a grey-level table and to
 * destroy its tiles. A backend must therefore be installed on the calling thread before either way
 * can succeed.
 */
#include "app/toolkit/textures.h"

#include <algorithm>
#include <deque>

namespace quarvel {
namespace {

// The slot is thread_local, so a backend installed on one thread is not seen by another, where
// making a texture yields nothing.
std::shared_ptr<TextureBackend>& installed() {
  thread_local std::shared_ptr<TextureBackend> backend;
  return backend;
}

// The tables of the pictures drawn in this frame: the renderer reads them
// after the frame is built, so they live until the next frame begins.
const GreyLevelTable* keep_for_this_frame(const GreyLevelTable& table) {
  // A deque, because push_back leaves its existing elements in place: pointers already handed to
  // the draw list stay valid as more tables are added. A vector could move them.
  thread_local std::deque<GreyLevelTable> tables;
  thread_local int frame = -1;
  // The first table kept in a new frame drops those of the earlier one; the -1 start matches no
  // frame count.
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
  // If the backend is already gone, lock gives null and no destroy call is made.
  if (auto backend = this->backend.lock())
    for (const TextureTile& tile : tiles) backend->destroy(tile.id);
}

std::uint32_t reduction_factor(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  const std::uint32_t side = std::max(width, height);
  if (max_side == 0 || side <= max_side) return 1;
  // Rounds the quotient up, in 64 bits so the addition cannot wrap. A side of 6000 with max_side
  // 4096 gives 10095 / 4096 = 2, so 3000 pixels are stored.
  return static_cast<std::uint32_t>((std::uint64_t{side} + max_side - 1) / max_side);
}

// The rectangle is half-open and counted in reduced pixels, not source pixels; x1 and y1 must not
// pass ceil(side / factor), or the block sizes computed below would wrap. The result is packed,
// without padding between rows.
void reduced_block(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                   std::uint32_t factor, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                   std::vector<std::uint8_t>& out) {
  const std::size_t w = x1 - x0;
  out.resize(w * (y1 - y0) * 4);
  if (factor <= 1) {
    for (std::uint32_t y = y0; y < y1; ++y)
      std::copy_n(rgba.data() + (std::size_t{y} * width + x0) * 4, w * 4, out.data() + (y - y0) * w * 4);
    return;
  }
  // One running sum per channel for a single reduced row, so the source is read in memory order
  // and the sums are cleared before the next row.
  std::vector<std::uint32_t> sums(w * 4);
  const std::uint32_t from_x = x0 * factor, to_x = std::min(width, x1 * factor);
  for (std::uint32_t ry = y0; ry < y1; ++ry) {
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint32_t from_y = ry * factor, to_y = std::min(height, from_y + factor);
    for (std::uint32_t y = from_y; y < to_y; ++y) {
      const std::uint8_t* row = rgba.data() + std::size_t{y} * width * 4;
      for (std::uint32_t x = from_x; x < to_x; ++x)
        for (int c = 0; c < 4; ++c) sums[std::size_t{x / factor - x0} * 4 + c] += row[std::size_t{x} * 4 + c];
    }
    for (std::uint32_t rx = x0; rx < x1; ++rx) {
      // The last block may be cut short: width 10 with factor 4 gives blocks of 4, 4 and 2 pixels.
      // Dividing by the true count keeps edge pixels from darkening, and adding count / 2 rounds
      // to the nearest level.
      const std::uint32_t bw = std::min(width, (rx + 1) * factor) - rx * factor;
      const std::uint32_t count = bw * (to_y - from_y);
      for (int c = 0; c < 4; ++c)
        out[((ry - y0) * w + (rx - x0)) * 4 + c] =
            static_cast<std::uint8_t>((sums[std::size_t{rx - x0} * 4 + c] + count / 2) / count);
    }
  }
}

std::vector<std::uint8_t> reduced_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t factor) {
  if (factor <= 1) return std::vector<std::uint8_t>(rgba.begin(), rgba.end());
  std::vector<std::uint8_t> out;
  reduced_block(rgba, width, height, factor, 0, 0, (width + factor - 1) / factor, (height + factor - 1) / factor, out);
  return out;
}

namespace {

// Where stored pixel v of n lies between lo and hi; the ends exactly at lo
// and hi, and the edge two tiles share at the same place for both.
float edge(std::uint32_t v, std::uint32_t n, float lo, float hi) {
  // Returning the ends directly avoids rounding error there, and also keeps n = 0 from reaching
  // the division.
  if (v == 0) return lo;
  if (v >= n) return hi;
  return lo + (hi - lo) * (static_cast<float>(v) / static_cast<float>(n));
}

void add_tiles(ImDrawList* list, const Texture& texture, ImVec2 min, ImVec2 max) {
  for (const TextureTile& tile : texture.tiles)
    list->AddImage(tile.id,
                   ImVec2(edge(tile.x0, texture.stored_width, min.x, max.x),
                          edge(tile.y0, texture.stored_height, min.y, max.y)),
                   ImVec2(edge(tile.x1, texture.stored_width, min.x, max.x),
                          edge(tile.y1, texture.stored_height, min.y, max.y)),
                   tile.uv0, tile.uv1);
}

}  // namespace

void add_image_with_levels(ImDrawList* list, const Texture& texture, ImVec2 min, ImVec2 max,
                           const GreyLevelTable& table) {
  const std::shared_ptr<TextureBackend> backend = texture.backend.lock();
  const ImDrawCallback callback = backend ? backend->grey_levels_callback() : nullptr;
  if (!callback) {
    add_tiles(list, texture, min, max);
    return;
  }
  // The order matters: the callback switches the renderer to the table, the tiles are drawn with
  // it, and the reset restores the normal state for whatever follows in the list. The cast is
  // needed because ImGui takes callback data as a plain void pointer.
  list->AddCallback(callback, const_cast<GreyLevelTable*>(keep_for_this_frame(table)));
  add_tiles(list, texture, min, max);
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  for (const TextureTile& tile : texture.tiles) backend->drawn_with_levels(tile.id, table);
}

TextureHandle make_texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba) {
  const std::shared_ptr<TextureBackend>& backend = installed();
  // More bytes than the picture needs are accepted; too few are refused before anything reads
  // them.
  if (!backend || width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4) return nullptr;
  auto texture = std::make_shared<Texture>();
  texture->name = name;
  texture->width = width;
  texture->height = height;
  const std::uint32_t factor = reduction_factor(width, height, backend->max_side());
  ImTextureID id{};
  if (factor == 1) {
    texture->stored_width = width;
    texture->stored_height = height;
    id = backend->create(width, height, rgba.data());
  } else {
    const std::vector<std::uint8_t> reduced = reduced_rgba(rgba, width, height, factor);
    texture->stored_width = (width + factor - 1) / factor;
    texture->stored_height = (height + factor - 1) / factor;
    id = backend->create(texture->stored_width, texture->stored_height, reduced.data());
  }
  if (!id) return nullptr;  // the GPU refused it
  texture->tiles = {TextureTile{id, 0, 0, texture->stored_width, texture->stored_height}};
  texture->backend = backend;
  return texture;
}

TextureUpload::TextureUpload(std::string name, RgbaImage picture)
    : name_(std::move(name)), picture_(std::move(picture)) {}

TextureUpload::Progress TextureUpload::advance(const UploadPace& pace) {
  // Done and Refused are final, so further calls do no work, even after the texture has been
  // taken.
  if (progress_ != Progress::Working) return progress_;
  const std::uint32_t width = picture_.width, height = picture_.height;
  if (!texture_) {
    const std::shared_ptr<TextureBackend>& backend = installed();
    if (!backend || width == 0 || height == 0 || picture_.pixels.size() < std::size_t{width} * height * 4)
      return progress_ = Progress::Refused;
    texture_ = std::make_shared<Texture>();
    texture_->name = name_;
    texture_->width = width;
    texture_->height = height;
    texture_->backend = backend;
    factor_ = reduction_factor(width, height, backend->max_side());
    texture_->stored_width = (width + factor_ - 1) / factor_;
    texture_->stored_height = (height + factor_ - 1) / factor_;
    // Two pixels are set aside for the borders, and the floor of 3 leaves at least one for the
    // block. A tile_side of 1024 gives blocks of 1022, so a stored width of 6000 needs 6 columns,
    // the last 890 wide.
    tile_side_ = std::max<std::uint32_t>(std::min(pace.tile_side, backend->max_side()), 3) - 2;
    columns_ = (texture_->stored_width + tile_side_ - 1) / tile_side_;
    rows_ = (texture_->stored_height + tile_side_ - 1) / tile_side_;
  }
  const std::shared_ptr<TextureBackend> backend = texture_->backend.lock();
  const bool whole = std::uint64_t{width} * height <= pace.whole_pixels;
  const auto start = std::chrono::steady_clock::now();
  // The clock is checked after a tile, so each working call makes at least one and may overrun
  // per_frame by the time of the last.
  do {
    if (!backend || !make_tile(*backend, next_)) {
      texture_.reset();  // frees the tiles made so far
      staging_ = {};
      return progress_ = Progress::Refused;
    }
    ++next_;
  } while (next_ < columns_ * rows_ && (whole || std::chrono::steady_clock::now() - start < pace.per_frame));
  if (next_ < columns_ * rows_) return progress_;
  staging_ = {};
  return progress_ = Progress::Done;
}

bool TextureUpload::make_tile(TextureBackend& backend, std::size_t index) {
  const std::uint32_t stored_width = texture_->stored_width, stored_height = texture_->stored_height;
  const auto column = static_cast<std::uint32_t>(index % columns_), row = static_cast<std::uint32_t>(index / columns_);
  const std::uint32_t x0 = column * tile_side_, x1 = std::min(stored_width, x0 + tile_side_);
  const std::uint32_t y0 = row * tile_side_, y1 = std::min(stored_height, y0 + tile_side_);
  // Widens the block by one pixel per side, stopping at the picture's edges. With blocks of 1022,
  // column 1 of a wide picture covers 1022..2044 and uploads 1021..2045, 1024 pixels; its uv then
  // runs from 1/1024 to 1023/1024, leaving the borders undrawn.
  const std::uint32_t tx0 = x0 > 0 ? x0 - 1 : 0, tx1 = std::min(stored_width, x1 + 1);
  const std::uint32_t ty0 = y0 > 0 ? y0 - 1 : 0, ty1 = std::min(stored_height, y1 + 1);
  reduced_block(picture_.pixels, picture_.width, picture_.height, factor_, tx0, ty0, tx1, ty1, staging_);
  // A grey tile (every BSE picture) goes up as one byte a pixel.
  const std::size_t pixels = staging_.size() / 4;
  bool grey = backend.takes_grey();
  // Stops at the first pixel that is coloured or not fully opaque, since a one-byte texture can
  // hold neither.
  for (std::size_t i = 0; grey && i < pixels; ++i) {
    const std::uint8_t* p = staging_.data() + i * 4;
    grey = p[0] == p[1] && p[0] == p[2] && p[3] == 255;
  }
  ImTextureID id{};
  if (grey) {
    // Packs in place: the write index i never passes the read index i * 4, so no level is
    // overwritten before it is read.
    for (std::size_t i = 0; i < pixels; ++i) staging_[i] = staging_[i * 4];
    id = backend.create_grey(tx1 - tx0, ty1 - ty0, staging_.data());
  } else {
    id = backend.create(tx1 - tx0, ty1 - ty0, staging_.data());
  }
  if (!id) return false;
  const auto w = static_cast<float>(tx1 - tx0), h = static_cast<float>(ty1 - ty0);
  texture_->tiles.push_back(TextureTile{id, x0, y0, x1, y1,
                                        ImVec2(static_cast<float>(x0 - tx0) / w, static_cast<float>(y0 - ty0) / h),
                                        ImVec2(static_cast<float>(x1 - tx0) / w, static_cast<float>(y1 - ty0) / h)});
  return true;
}

TextureHandle TextureUpload::take_texture() {
  if (progress_ != Progress::Done) return nullptr;
  // The move empties texture_, so a second call returns null.
  return std::move(texture_);
}

}  // namespace quarvel
