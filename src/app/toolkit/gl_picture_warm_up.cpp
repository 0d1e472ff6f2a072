#include "app/toolkit/gl_picture_warm_up.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/toolkit/textures.h"

namespace quarvel {
namespace {

// The pictures drawn, one a frame after the program is built: the kinds of
// texture a picture's tiles come in. A texture's sides being a power of two
// or not changes the code the software renderer compiles for it.
struct WarmUpPicture {
  bool grey;
  std::uint32_t width, height;
};
constexpr std::array<WarmUpPicture, 8> PICTURES{{
    {true, 4, 4},
    {true, 3, 4},
    {true, 4, 3},
    {true, 3, 3},
    {false, 4, 4},
    {false, 3, 4},
    {false, 4, 3},
    {false, 3, 3},
}};
constexpr int STEPS = 1 + static_cast<int>(PICTURES.size());

// Draws `texture` through the grey-level callback, with the renderer's own
// state, into the back buffer's top-left pixel; without a texture, only runs
// the callback, which builds the program.
void draw_in_one_pixel(TextureBackend& textures, const Texture* texture, int fb_width, int fb_height) {
  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  GreyLevelTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
  if (texture) {
    add_image_with_levels(&list, *texture, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), table);
  } else if (const ImDrawCallback callback = textures.grey_levels_callback()) {
    list.AddCallback(callback, &table);
    list.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  }
  list._PopUnusedDrawCmd();
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list.VtxBuffer.Size;
  data.TotalIdxCount = list.IdxBuffer.Size;
  data.DisplayPos = ImVec2(0.0f, 0.0f);
  data.DisplaySize = ImVec2(static_cast<float>(fb_width), static_cast<float>(fb_height));
  data.FramebufferScale = ImVec2(1.0f, 1.0f);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
}

}  // namespace

bool PictureDrawWarmUp::done() const { return next_ >= STEPS; }

void PictureDrawWarmUp::step(const std::shared_ptr<TextureBackend>& textures, int fb_width, int fb_height) {
  if (done()) return;
  const int step = next_++;
  if (!textures || fb_width <= 0 || fb_height <= 0) return;
  Texture texture;
  texture.backend = textures;
  if (step > 0) {
    const WarmUpPicture& kind = PICTURES[static_cast<std::size_t>(step - 1)];
    // A grey picture where the context keeps one; a colour one stands in
    // otherwise (drawn twice, which costs nothing more).
    std::vector<std::uint8_t> bytes(std::size_t{kind.width} * kind.height * 4, 128);
    ImTextureID id{};
    if (kind.grey && textures->takes_grey()) {
      id = textures->create_grey(kind.width, kind.height, bytes.data());
    } else {
      id = textures->create(kind.width, kind.height, bytes.data());
    }
    if (!id) return;
    texture.width = texture.stored_width = kind.width;
    texture.height = texture.stored_height = kind.height;
    texture.tiles = {TextureTile{id, 0, 0, kind.width, kind.height}};
  }
  draw_in_one_pixel(*textures, step > 0 ? &texture : nullptr, fb_width, fb_height);
}

}  // namespace quarvel
