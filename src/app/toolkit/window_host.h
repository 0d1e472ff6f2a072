#pragma once
// The real window: GLFW with an OpenGL 3 context, Dear ImGui's GLFW and
// OpenGL 3 backends, and the loop that calls update_frame once per frame.
#include <functional>
#include <optional>
#include <string>

#include "app/app.h"
#include "base/result.h"

namespace quarvel {

struct WindowSettings {
  std::string title{APP_NAME};
  int width = 1280;
  int height = 760;
  int min_width = 980;
  int min_height = 680;
  std::optional<RgbaImage> icon;
  // For scripted screenshots: called before every frame with the number of
  // frames drawn so far, after the window's own input has been read, so that
  // it can set the pointer of the coming frame.
  std::function<void(App&, int)> before_frame;
};

// Opens the window and runs until it closes. An error (with the toolkit's
// description) when the window or its drawing context cannot be created.
//
// Test switch: with QUARVEL_SCREENSHOT=<prefix> in the environment the loop
// draws QUARVEL_SCREENSHOT_FRAMES frames (default 10), saves the picture as
// <prefix>-dark.png, switches to the light theme, does the same for
// <prefix>-light.png and closes. QUARVEL_MAX_TEXTURE_SIZE=<n> makes textures
// no larger than n on a side, as on a smaller graphics card.
Result<int> run_window(App& app, const WindowSettings& settings);

}  // namespace quarvel
