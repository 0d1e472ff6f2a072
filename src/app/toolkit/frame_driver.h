#pragma once
// Runs frames of the window program without a window or a renderer: an ImGui
// context with the program's fonts, driven by scripted input (pointer, keys
// with modifiers, text, time, dropped files, close requests). Tests use it to
// check what was drawn and what a frame changed.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/toolkit/textures.h"
#include "app/toolkit/toolkit.h"

namespace quarvel {

struct Mods {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// Textures made while a driver runs: nothing reaches a GPU; each is recorded.
class RecordingTextures final : public TextureBackend {
 public:
  struct Made {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // kept only for small pictures (tests look at them)
    bool grey = false;               // made by create_grey: `levels` instead of `rgba`
    std::vector<std::uint8_t> levels;
  };
  std::uint32_t max_side_value = 16384;
  bool takes_grey_value = true;
  // Textures asked for once this many were made are refused, as by a full
  // graphics card.
  std::size_t refuse_from = SIZE_MAX;
  std::vector<Made> made;
  int live = 0;
  ImTextureID create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) override;
  bool takes_grey() const override { return takes_grey_value; }
  ImTextureID create_grey(std::uint32_t width, std::uint32_t height, const std::uint8_t* levels) override;
  void destroy(ImTextureID) override { --live; }
  std::uint32_t max_side() const override { return max_side_value; }
  // Pictures put into draw lists through a grey-level table, in order.
  struct DrawnWithLevels {
    ImTextureID id{};
    GreyLevelTable table{};
  };
  std::vector<DrawnWithLevels> drawn_levels;
  ImDrawCallback grey_levels_callback() const override;
  void drawn_with_levels(ImTextureID id, const GreyLevelTable& table) override { drawn_levels.push_back({id, table}); }
};

class FrameDriver {
 public:
  explicit FrameDriver(ImVec2 size = ImVec2(1280, 760));
  ~FrameDriver();
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  // Runs one frame of `dt` seconds with the input queued so far.
  void frame(const std::function<void(FrameIO&)>& ui, double dt = 1.0 / 60.0);
  // Runs `count` frames with no new input.
  void frames(int count, const std::function<void(FrameIO&)>& ui, double dt = 1.0 / 60.0);

  // Input for the next frame.
  void resize(ImVec2 size) { size_ = size; }
  void move_mouse(ImVec2 at) { mouse_ = at; }
  void mouse_down(bool down) { mouse_down_ = down; }
  // Mouse-wheel notches in the next frame (positive: away from the user).
  void scroll(float notches) { wheel_ += notches; }
  // Presses a key with modifiers in the next frame and lets it go the frame after.
  void tap_key(int key, Mods mods = {});
  // Holds modifier keys in every frame from the next one until changed.
  void hold(Mods mods) { held_ = mods; }
  void type_text(const std::string& utf8) { text_ += utf8; }
  void drop(std::vector<DroppedFile> files) { dropped_ = std::move(files); }
  void request_close() { close_ = true; }
  // Whether code between the frames may change the App (every frame then says
  // so, and views kept from one frame to the next are checked anew). On by
  // default, since tests change the App between frames; a driver whose App
  // changes only through its frames' input turns it off, as in the window.
  void set_app_changed_outside(bool changed) { app_changed_outside_ = changed; }
  // A click: pointer to `at`, pressed in one frame, released in the next.
  void click(ImVec2 at, const std::function<void(FrameIO&)>& ui);

  // What the last frame did.
  const FrameIO& last_io() const { return io_; }
  const std::vector<DrawnItem>& drawn() const { return recorded_items(); }
  const DrawnItem* find(std::string_view text) const;
  const DrawnItem* find_containing(std::string_view text) const;
  double time() const { return time_; }
  // The textures made through this driver.
  RecordingTextures& textures() { return *textures_; }
  ImGuiContext* context() const { return context_; }

 private:
  ImGuiContext* context_ = nullptr;
  std::shared_ptr<RecordingTextures> textures_ = std::make_shared<RecordingTextures>();
  ImVec2 size_;
  ImVec2 mouse_{-FLT_MAX, -FLT_MAX};
  bool mouse_down_ = false;
  float wheel_ = 0.0f;
  std::vector<std::pair<int, Mods>> keys_;
  std::vector<int> keys_to_release_;
  Mods held_;
  std::string text_;
  std::vector<DroppedFile> dropped_;
  bool close_ = false;
  bool app_changed_outside_ = true;
  double time_ = 0.0;
  FrameIO io_;
};

}  // namespace quarvel
