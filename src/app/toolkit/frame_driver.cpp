/*
 * Plays scripted input into an ImGui context one frame at a time and keeps what the frame drew for
 * lookup. Input setters only store values; frame() hands them to ImGui, runs the caller's function
 * between NewFrame and Render, and leaves the results in io_ and the recorded items. Pointer
 * position, button state and held modifiers last until changed, while wheel, keys, text, drops and
 * close requests serve one frame.
 */
#include "app/toolkit/frame_driver.h"

namespace quarvel {

ImTextureID RecordingTextures::create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
  if (made.size() >= refuse_from) return ImTextureID{};
  Made m{width, height, {}, false, {}};
  // Keeps pixels up to an area of 4096: 64 x 64 is copied, 65 x 64 is not. The 64-bit product
  // keeps large sides from wrapping to a small area.
  if (std::uint64_t{width} * height <= 4096) m.rgba.assign(rgba, rgba + std::size_t{width} * height * 4);
  made.push_back(std::move(m));
  ++live;
  // The id is the index in made plus one, so the first texture is 1 and none equals the null id of
  // a refusal.
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(made.size()));
}

ImTextureID RecordingTextures::create_grey(std::uint32_t width, std::uint32_t height, const std::uint8_t* levels) {
  if (!takes_grey_value || made.size() >= refuse_from) return ImTextureID{};
  Made m{width, height, {}, true, {}};
  if (std::uint64_t{width} * height <= 4096) m.levels.assign(levels, levels + std::size_t{width} * height);
  made.push_back(std::move(m));
  ++live;
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(made.size()));
}

// Nothing is rendered headless; the callback only has to exist.
ImDrawCallback RecordingTextures::grey_levels_callback() const {
  return [](const ImDrawList*, const ImDrawCmd*) {};
}

FrameDriver::FrameDriver(ImVec2 size) : size_(size) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  configure_context();
  set_recording(true);
  // Stands in for a renderer that draws lists of more than 65,536 vertices
  // (OpenGL 3.2 and later), as the window's does.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  set_texture_backend(textures_);
  // The atlas is built but never uploaded: there is no renderer.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels is what builds the atlas, which ImGui needs before NewFrame; the
  // returned values are not used.
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
}

FrameDriver::~FrameDriver() {
  set_texture_backend(nullptr);
  ImGui::SetCurrentContext(context_);
  ImGui::DestroyContext(context_);
}

void FrameDriver::tap_key(int key, Mods mods) { keys_.emplace_back(key, mods); }

void FrameDriver::frame(const std::function<void(FrameIO&)>& ui, double dt) {
  // Context and backend are global, so both are set again in case another driver ran in between.
  ImGui::SetCurrentContext(context_);
  set_texture_backend(textures_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = size_;
  io.DeltaTime = static_cast<float>(dt);
  time_ += dt;
  io.MousePos = mouse_;
  io.MouseDown[0] = mouse_down_;
  io.MouseWheel = wheel_;
  wheel_ = 0.0f;
  // Releases come before presses, so a key tapped again for this frame ends up down.
  for (int key : keys_to_release_) io.KeysDown[key] = false;
  keys_to_release_.clear();
  Mods mods = held_;
  for (auto& [key, m] : keys_) {
    io.KeysDown[key] = true;
    keys_to_release_.push_back(key);
    // Modifiers are shared by the whole frame: Ctrl+Z and Shift+Y queued together both arrive with
    // Ctrl and Shift.
    mods.ctrl |= m.ctrl;
    mods.shift |= m.shift;
    mods.alt |= m.alt;
  }
  keys_.clear();
  io.KeyCtrl = mods.ctrl;
  io.KeyShift = mods.shift;
  io.KeyAlt = mods.alt;
  io.AddInputCharactersUTF8(text_.c_str());
  text_.clear();

  io_ = FrameIO{};
  io_.time = time_;
  io_.close_requested = close_;
  io_.app_changed_outside = app_changed_outside_;
  io_.dropped = std::move(dropped_);
  close_ = false;
  dropped_.clear();

  // Invalidates item pointers that find returned after earlier frames.
  clear_recorded_items();
  ImGui::NewFrame();
  if (ui) ui(io_);
  ImGui::Render();
}

void FrameDriver::frames(int count, const std::function<void(FrameIO&)>& ui, double dt) {
  for (int i = 0; i < count; ++i) frame(ui, dt);
}

// Takes three frames, the first with only the pointer moved, so the item is hovered before the
// press.
void FrameDriver::click(ImVec2 at, const std::function<void(FrameIO&)>& ui) {
  move_mouse(at);
  frame(ui);
  mouse_down(true);
  frame(ui);
  mouse_down(false);
  frame(ui);
}

const DrawnItem* FrameDriver::find(std::string_view text) const {
  for (const auto& item : drawn())
    if (item.text == text) return &item;
  return nullptr;
}

const DrawnItem* FrameDriver::find_containing(std::string_view text) const {
  for (const auto& item : drawn())
    if (item.text.find(text) != std::string::npos) return &item;
  return nullptr;
}

}  // namespace quarvel
