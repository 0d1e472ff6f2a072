#pragma once
// Pictures held by the GPU for drawing: made from RGBA bytes and freed when
// the last handle goes. The window installs the OpenGL backend; the headless
// frame driver installs one that only records what was made.
//
// A picture wider or taller than the GPU's largest texture is made from a
// reduced copy: callers keep drawing it over the full picture's size, so every
// coordinate stays in the full picture's pixels.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quarvel {

// Grey levels for red, green and blue: entry i is what a stored level i shows.
using GreyLevelTable = std::array<std::uint8_t, 256>;

class TextureBackend {
 public:
  virtual ~TextureBackend() = default;
  // Uploads width x height RGBA pixels (unmultiplied alpha).
  virtual ImTextureID create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) = 0;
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

struct Texture {
  std::string name;
  ImTextureID id{};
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

}  // namespace quarvel
