// quarvel-screenshots OUT_DIR [--dark] [--empty] [--all] [NAME...]
//
// Opens the real window once per scripted state, lets it draw, and saves
// OUT_DIR/NAME.png: by default the manual's pictures, in the light theme.
// --dark draws the dark theme, --empty adds the picture of the empty start
// page ("00-empty-page.png"), --all adds the states kept for checking pages
// by eye, and names pick states.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/toolkit/toolkit.h"
#include "app/toolkit/window_host.h"
#include "platform/desktop.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/image_decode.h"
#include "screenshots/png_compact.h"
#include "screenshots/screenshot_states.h"

namespace fs = std::filesystem;
using namespace quarvel;

namespace {

constexpr int FRAMES_PER_STEP = 4;
// Where a scrolled item ends up, and where the pointer turns the wheel.
constexpr float SCROLLED_ITEM_TOP = 96.0f;
const ImVec2 PAGE_MIDDLE{760.0f, 400.0f};
// The most a picture of the manual may take, so that 25 of them stay light.
constexpr std::size_t PICTURE_BUDGET = 310 * 1024;

const DrawnItem* find_drawn(const PointerStep& step) {
  const DrawnItem* found = nullptr;
  for (const DrawnItem& item : recorded_items())
    if (item.text == step.text && (step.kind.empty() || item.kind == step.kind)) found = &item;
  return found;
}

// Plays the state's pointer steps, one every few frames, over what the
// previous frame drew: a click presses in one frame and lets go in the next.
class PointerScript {
 public:
  explicit PointerScript(const std::vector<PointerStep>& steps) : steps_(steps) {}
  void before_frame(int frame) {
    if (frame == 0) set_recording(true);
    ImGuiIO& io = ImGui::GetIO();
    const int step = frame / FRAMES_PER_STEP - 1;  // the first frames only draw
    const int phase = frame % FRAMES_PER_STEP;
    if (step >= 0 && step < static_cast<int>(steps_.size())) {
      const PointerStep& s = steps_[step];
      if (phase == 0) {
        if (const DrawnItem* item = find_drawn(s)) {
          at_ = item->rect.GetCenter();
          // The page scrolls by five lines of its 14-point text per notch.
          if (s.action == PointerStep::Action::ScrollTo) {
            scroll_notches_ = (item->rect.Min.y - SCROLLED_ITEM_TOP) / (5.0f * 14.0f);
            at_ = PAGE_MIDDLE;
          }
        } else {
          std::fprintf(stderr, "screenshot step: nothing drawn reads \"%s\"\n", s.text.c_str());
          missed_ = true;
        }
      }
      down_ = s.action == PointerStep::Action::Click && phase == 1;
      if (s.action == PointerStep::Action::ScrollTo && phase == 1) io.MouseWheel -= scroll_notches_;
      // After a click or a scroll the pointer leaves, so nothing stays highlighted.
      if (s.action != PointerStep::Action::Hover && phase == 3) at_ = ImVec2(-FLT_MAX, -FLT_MAX);
    }
    io.MousePos = at_;
    io.MouseDown[0] = down_;
    clear_recorded_items();
  }
  int frames_needed() const { return FRAMES_PER_STEP * (static_cast<int>(steps_.size()) + 2); }
  bool missed() const { return missed_; }

 private:
  const std::vector<PointerStep>& steps_;
  ImVec2 at_{-FLT_MAX, -FLT_MAX};
  float scroll_notches_ = 0.0f;
  bool down_ = false;
  bool missed_ = false;
};

// Draws one state and keeps the picture of the theme asked for.
bool take(const ScreenshotState& state, const fs::path& out, bool dark) {
  App app = default_app();
  app.dark_mode = dark;
  // The picture of the Images page shows in the first frame, as the manual's
  // pictures need, however long the machine takes to read it.
  app.picture_wait = std::chrono::seconds(30);
  app.file_read_wait = std::chrono::seconds(30);
  if (state.prepare) state.prepare(app);
  const fs::path prefix = out / (".shot-" + state.name);
  ::setenv("QUARVEL_SCREENSHOT", prefix.c_str(), 1);
  PointerScript script(state.steps);
  ::setenv("QUARVEL_SCREENSHOT_FRAMES", std::to_string(std::max(8, script.frames_needed())).c_str(), 1);
  WindowSettings settings;
  settings.before_frame = [&script, &state](App& app, int frame) {
    // The first frame takes its undo checkpoint at once rather than after
    // half a second of a clock that runs at the machine's speed, so the
    // "Unsaved changes" badge is in every picture of a changed project.
    if (frame == 0) app.last_checkpoint = -1.0;
    if (frame == 2 && state.later) state.later(app);
    script.before_frame(frame);
  };
  auto outcome = run_window(app, settings);
  // Opening the display can fail for a moment while other virtual servers
  // come and go; one more try settles it.
  if (!outcome) outcome = run_window(app, settings);
  ::unsetenv("QUARVEL_SCREENSHOT");
  if (!outcome) {
    std::fprintf(stderr, "%s: %s\n", state.name.c_str(), outcome.error().c_str());
    return false;
  }
  // The window saves a picture in the theme it was given, switches to the
  // light theme and saves another: the first one is the dark picture.
  const fs::path first = prefix.string() + "-dark.png";
  const fs::path second = prefix.string() + "-light.png";
  const fs::path& kept = dark ? first : second;
  auto bytes = read_regular_file(kept.string());
  std::error_code ignored;
  fs::remove(first, ignored);
  fs::remove(second, ignored);
  auto picture = bytes ? decode_image_bytes(std::span<const std::uint8_t>(
                             reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))
                       : Result<RgbaImage>(Error{bytes.error()});
  const auto png = picture ? compact_png_within(*picture, PICTURE_BUDGET) : std::nullopt;
  if (!png || !write_file_whole((out / (state.name + ".png")).string(), *png).ok()) {
    std::fprintf(stderr, "%s: no picture\n", state.name.c_str());
    return false;
  }
  return !script.missed();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quarvel-screenshots OUT_DIR [--dark] [--empty] [--all] [NAME...]\n");
    return 2;
  }
  prepare_desktop();
  const fs::path out = argv[1];
  bool dark = false, empty = false, all = false;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dark") {
      dark = true;
    } else if (arg == "--empty") {
      empty = true;
    } else if (arg == "--all") {
      all = true;
    } else {
      names.push_back(arg);
    }
  }
  std::error_code ec;
  fs::create_directories(out, ec);

  std::vector<ScreenshotState> states;
  if (empty) states.push_back(ScreenshotState{"00-empty-page", false, {}, {}, {}});
  for (ScreenshotState& state : screenshot_states()) {
    const bool named = std::find(names.begin(), names.end(), state.name) != names.end();
    if (named || (names.empty() && (state.in_manual || all))) states.push_back(std::move(state));
  }
  int failures = 0;
  for (const ScreenshotState& state : states) {
    if (!take(state, out, dark)) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
