// quarvel_picture_timing PREFIX [SIDE] [PICTURE.png]
//
// The one timed run of the real window that the headless benchmarks cannot
// give: the graphics card's share of showing a large picture. Opens the
// window on the Images page of one image whose picture is SIDE x SIDE pixels
// (6000 by default; written as PICTURE.png, or PREFIX-picture.png, when the
// file is not there yet), with brightness and contrast away from their start
// values, and times every frame until the picture has been shown for a
// while. Prints the longest frame, the frames over 20 ms, and the time from
// the first frame until the first frame that drew the picture; saves the
// window as PREFIX-dark.png and PREFIX-light.png for comparing grey levels.
// Run it under a virtual X server with Mesa's software renderer, e.g.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1400x900x24" quarvel_picture_timing /tmp/t
// Mesa keeps the shaders it compiled on disk: MESA_SHADER_CACHE_DISABLE=true
// times a first start, when the window's first frames compile them.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/toolkit/window_host.h"
#include "platform/desktop.h"
#include "platform/file_write.h"
#include "platform/image_decode.h"

namespace fs = std::filesystem;
using namespace quarvel;
using Clock = std::chrono::steady_clock;

namespace {

// A grey picture with grains and a little noise, as a BSE picture has.
RgbaImage bse_like(std::uint32_t side) {
  RgbaImage picture{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  std::uint32_t noise = 12345;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const bool grain = ((x / 300) + (y / 250)) % 3 == 0;
      const int level = (grain ? 170 : 90) + static_cast<int>((x + y) % 40) + static_cast<int>(noise >> 28);
      std::uint8_t* p = picture.pixels.data() + (std::size_t{y} * side + x) * 4;
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::min(level, 255));
      p[3] = 255;
    }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quarvel_picture_timing PREFIX [SIDE] [PICTURE.png]\n");
    return 2;
  }
  prepare_desktop();
  const std::string prefix = argv[1];
  const std::uint32_t side = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 6000u;
  const std::string picture_path = argc > 3 ? argv[3] : prefix + "-picture.png";
  if (!fs::exists(picture_path)) {
    auto png = encode_png_rgba(bse_like(side));
    if (!png || !write_file_whole(picture_path, *png).ok()) {
      std::fprintf(stderr, "cannot write %s\n", picture_path.c_str());
      return 1;
    }
  }

  App app = default_app();
  Image image;
  image.path = picture_path;
  image.name = "large.png";
  image.mag = 100;
  image.pixel_um = 1.0;
  app.doc.images = {image};
  app.page = Page::Images;
  app.brightness = -30.0f;
  app.contrast = 1.3f;

  // Frames are drawn back to back in this run: each is padded to 16 ms
  // (outside the time measured), as a display at 60 Hz would pace them.
  constexpr int FRAMES = 400;
  ::setenv("QUARVEL_SCREENSHOT", prefix.c_str(), 1);
  ::setenv("QUARVEL_SCREENSHOT_FRAMES", std::to_string(FRAMES).c_str(), 1);
  std::vector<double> frame_ms;
  Clock::time_point start, last_end;
  int shown_at = -1;
  double shown_after_ms = 0.0;
  WindowSettings settings;
  settings.before_frame = [&](App& app, int frame) {
    const Clock::time_point now = Clock::now();
    if (frame == 0) {
      start = now;
    } else {
      frame_ms.push_back(std::chrono::duration<double, std::milli>(now - last_end).count());
      if (shown_at < 0 && std::holds_alternative<TextureHandle>(app.picture_texture.content)) {
        shown_at = frame - 1;
        shown_after_ms = std::chrono::duration<double, std::milli>(now - start).count();
      }
      const auto padding = std::chrono::milliseconds(16) - (now - last_end);
      if (padding.count() > 0) std::this_thread::sleep_for(padding);
    }
    last_end = Clock::now();
  };
  auto outcome = run_window(app, settings);
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    return 1;
  }
  if (shown_at < 0) {
    std::fprintf(stderr, "the picture was not shown within %d frames\n", FRAMES);
    return 1;
  }
  // The frame that saves the first picture reads the screen back: not timed.
  frame_ms.resize(std::min<std::size_t>(frame_ms.size(), FRAMES - 1));
  const auto until_shown = frame_ms.begin() + shown_at + 1;
  const auto longest = std::max_element(frame_ms.begin(), until_shown);
  std::printf("picture %u x %u: shown by frame %d, %.0f ms after the first frame (frames padded to 16 ms)\n", side,
              side, shown_at, shown_after_ms);
  std::printf("longest frame until then: %.1f ms (frame %d); the frame that showed it: %.1f ms\n", *longest,
              static_cast<int>(longest - frame_ms.begin()), frame_ms[shown_at]);
  std::printf("frames over 20 ms until then:");
  for (auto at = frame_ms.begin(); at != until_shown; ++at)
    if (*at > 20.0) std::printf(" #%d %.1f", static_cast<int>(at - frame_ms.begin()), *at);
  std::printf("\n");
  std::vector<double> after(until_shown, frame_ms.end());
  if (!after.empty()) {
    std::sort(after.begin(), after.end());
    std::printf("frames drawing the picture after it was shown: median %.1f ms, longest %.1f ms over %zu frames\n",
                after[after.size() / 2], after.back(), after.size());
  }
  return 0;
}
