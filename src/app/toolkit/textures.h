#pragma once
// Pictures held by the GPU for drawing: made from RGBA bytes and freed when
// the last handle goes. The window installs the OpenGL backend; the headless
// frame driver installs one that only records what was made.
//
// A picture wider or taller than the GPU's largest texture is made from a
// reduced copy: callers keep drawing it over the full picture's size, so every
// coordinate stays in the full picture's pixels.
//
// A large picture goes up as tiles, a few per frame (TextureUpload): taking
// the GPU memory for 6000 x 6000 pixels at once holds a frame for seconds
// under a software renderer, which touches every new byte.
#include <imgui.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quarvel {

// Grey levels for red, green and blue: entry i is what a stored level i shows.
using GreyLevelTable = std::array<std::uint8_t, 256>;

class TextureBackend {
 public:
  virtual ~TextureBackend() = default;
  // Uploads width x height RGBA pixels (unmultiplied alpha).
  virtual ImTextureID create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) = 0;
  // Whether create_grey keeps a grey picture as one byte a pixel, drawn as
  // if its red, green and blue were that byte and its alpha opaque.
  virtual bool takes_grey() const { return false; }
  virtual ImTextureID create_grey(std::uint32_t /*width*/, std::uint32_t /*height*/, const std::uint8_t* /*levels*/) {
    return ImTextureID{};
  }
  virtual void destroy(ImTextureID id) = 0;
  // The largest side of a texture (GL_MAX_TEXTURE_SIZE).
  virtual std::uint32_t max_side() const = 0;
  // The draw-list callback after which the next image is drawn with its red,
  // green and blue looked up in the GreyLevelTable the callback's data points
  // to; the renderer's state is reset after that image.
  virtual ImDrawCallback grey_levels_callback() const = 0;
  // A picture was put into a draw list through a table (the headless backend
  // records it: nothing reaches a screen there).
  virtual void drawn_with_levels(ImTextureID, const GreyLevelTable&) {}
};

// Installs the backend of this thread's window (nothing: textures cannot be
// made). Textures of an earlier backend are no longer freed through it.
void set_texture_backend(std::shared_ptr<TextureBackend> backend);

// One texture of a picture: the block of stored pixels x0..x1, y0..y1 it
// shows, at uv0..uv1 of the texture. A tile holds the pixel on each side of
// its block too (where the picture has one), so that filtering across its
// edges reads the same neighbours as one whole texture would.
struct TextureTile {
  ImTextureID id{};
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ImVec2 uv0{0.0f, 0.0f}, uv1{1.0f, 1.0f};
};

struct Texture {
  std::string name;
  // One tile for make_texture; a tiled upload's tiles cover the stored
  // picture row by row.
  std::vector<TextureTile> tiles;
  // The size of the picture it shows, and the size it has on the GPU (smaller
  // when the picture was reduced to fit).
  std::uint32_t width = 0, height = 0;
  std::uint32_t stored_width = 0, stored_height = 0;
  std::weak_ptr<TextureBackend> backend;
  Texture() = default;
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture();
};
using TextureHandle = std::shared_ptr<const Texture>;

// A texture of width x height RGBA bytes, or nothing when no backend is
// installed or the bytes do not hold the picture.
TextureHandle make_texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                           std::span<const std::uint8_t> rgba);

// How a large picture goes to the GPU: tiles are made for about `per_frame`
// of each frame (at least one tile); a picture of at most `whole_pixels`
// pixels goes up in one frame. Tiles are at most `tile_side` pixels a side,
// borders included, and never larger than the GPU takes: a tile's memory is
// taken within a frame, and a software renderer draws many small textures
// far slower than a few large ones.
struct UploadPace {
  std::uint64_t whole_pixels = 2'000'000;
  std::chrono::microseconds per_frame{6000};
  std::uint32_t tile_side = 1024;
};

// A picture's texture made tile by tile over several frames. The texture is
// handed out only when every tile is made; until then, and when the upload is
// dropped unfinished, nothing can draw it, and its tiles are freed with it.
// The picture is reduced to the GPU's largest texture as make_texture does.
class TextureUpload {
 public:
  // Nothing is made yet; the picture is kept for the upload and handed back.
  TextureUpload(std::string name, RgbaImage picture);

  enum class Progress { Working, Done, Refused };
  // Makes the next tiles at `pace` (its tile side is the first call's).
  // Refused (every tile made is freed) when
  // no backend is installed, the bytes do not hold the picture or the GPU
  // does not take a tile.
  Progress advance(const UploadPace& pace);
  // Once done: the texture (taken once), and the picture, unchanged.
  TextureHandle take_texture();
  RgbaImage& picture() { return picture_; }
  const std::string& name() const { return name_; }

 private:
  bool make_tile(TextureBackend& backend, std::size_t index);

  std::string name_;
  RgbaImage picture_;
  std::shared_ptr<Texture> texture_;
  Progress progress_ = Progress::Working;
  std::uint32_t factor_ = 1;
  std::uint32_t tile_side_ = 0;  // stored pixels per tile, its borders left out
  std::size_t columns_ = 0, rows_ = 0, next_ = 0;
  std::vector<std::uint8_t> staging_;  // one tile's bytes, reused
};

// Draws the texture over min..max with its grey levels looked up in the table
// while it is drawn: a change of levels redraws the picture without making
// its texture again. Without a backend the picture is drawn as stored.
void add_image_with_levels(ImDrawList* list, const Texture& texture, ImVec2 min, ImVec2 max,
                           const GreyLevelTable& table);

// The smallest whole factor by which both sides must be divided to fit
// within max_side (1 when they fit already).
std::uint32_t reduction_factor(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);

// The picture shrunk by a whole factor: each pixel the mean of its factor x
// factor block (blocks at the right and bottom edges may be smaller). Sides
// become ceil(side / factor).
std::vector<std::uint8_t> reduced_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t factor);

// The pixels x0..x1, y0..y1 of that shrunk picture, row by row, into `out`.
void reduced_block(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                   std::uint32_t factor, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                   std::vector<std::uint8_t>& out);

}  // namespace quarvel
