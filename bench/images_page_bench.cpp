// Whole-window frames of the Images page with large data, drawn by the
// headless frame driver: the image list held open over the generated session
// (5,000 analyses, 200 pictures), and a picture carrying 10,000 points with
// 10,000 decisions. Each frame is timed on its own; the counters give the
// median and the slowest frame, since an occasional undo checkpoint falls
// among the timed ones.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/app.h"
#include "app/project/demo_picture.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"
#include "session_generator.h"

namespace quarvel {
namespace {

// Times each frame apart; the benchmark's own time is the median frame.
// `before` sets the input of each timed frame.
void time_each_frame(benchmark::State& state, FrameDriver& driver, const std::function<void(FrameIO&)>& ui,
                     const std::function<void(int)>& before = {}) {
  set_recording(false);  // the window records nothing
  // As in the window, the App changes only through the frames' own input.
  driver.set_app_changed_outside(false);
  driver.frames(60, ui);
  std::vector<double> ms;
  int frame = 0;
  for (auto _ : state) {
    if (before) before(frame++);
    const auto start = std::chrono::steady_clock::now();
    driver.frame(ui);
    const auto end = std::chrono::steady_clock::now();
    const double took = std::chrono::duration<double, std::milli>(end - start).count();
    ms.push_back(took);
    state.SetIterationTime(took / 1000.0);
  }
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  state.counters["max_ms"] = ms.back();
}

App generated_session_app() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-bench-XXXXXX").string();
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  if (::mkdtemp(pattern.data()) == nullptr) return app;
  quarvel::bench::write_session_tree(pattern);
  import_folder(app, pattern);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return app;
}

// The image list's drop-down: closed (0) or held open (1) over the generated
// session, whose 200 list entries each count their analyses.
void BM_ImagesPageImageList(benchmark::State& state) {
  App app = generated_session_app();
  app.page = Page::Images;
  FrameDriver driver(ImVec2(1280, 760));
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(5, ui);
  if (state.range(0) == 1) {
    set_recording(true);
    driver.frames(1, ui);
    const DrawnItem* combo = nullptr;
    for (const DrawnItem& item : driver.drawn())
      if (item.kind == "combo" && item.text.find("linked") != std::string::npos) combo = &item;
    if (!combo) {
      state.SkipWithError("no image list");
      return;
    }
    driver.click(combo->rect.GetCenter(), ui);
    // The pointer rests over the list, as a user's does while reading it.
    driver.move_mouse(ImVec2(combo->rect.Min.x + 40, combo->rect.Max.y + 60));
  }
  time_each_frame(state, driver, ui);
  state.counters["analyses"] = static_cast<double>(app.doc.spots.size());
  state.counters["images"] = static_cast<double>(app.doc.images.size());
}
BENCHMARK(BM_ImagesPageImageList)->Arg(0)->Arg(1)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// The built-in demo picture (1280 x 960, a field of 1280 x 960 pixels) with
// 10,000 analyses spread over its field, one in ten named by its position
// file, the rest inside the field only; 10,000 decisions, a third of them on
// this picture (confirmed or removed), the rest on others.
App ten_thousand_points() {
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  Image image;
  image.name = "bench/image001.png";
  image.path = std::string(DEMO_PICTURE_PATH);
  image.mag = 200;
  image.pixel_um = 0.25;
  image.full = {1280, 960};
  image.time = "2026/01/15 09:00:00";
  for (std::uint32_t i = 0; i < 10000; ++i) {
    SpotRow row;
    row.phase = "Olivine";
    row.spot.sample = "R" + std::to_string(i / 250);
    row.spot.no = i % 250 + 1;
    row.spot.total = 99.8;
    row.spot.time = "2026/01/15 10:00:00";
    row.spot.oxides = {{"SiO2", 40.0 + std::sin(i * 1.3)}, {"MgO", 45.0 + std::cos(i * 0.7)}, {"FeO", 14.0}};
    const double fx = 0.02 + 0.96 * std::fmod(i * 0.6180339887, 1.0), fy = 0.02 + 0.96 * std::fmod(i * 0.41421356, 1.0);
    row.spot.stage = std::array<double, 3>{-(fx - 0.5) * 0.25 * 1280 / 1000, (fy - 0.5) * 0.25 * 960 / 1000, 10};
    if (i % 10 == 0) image.links.push_back(Link{"", row.spot.sample, row.spot.no, {}});
    app.doc.spots.push_back(std::move(row));
  }
  for (std::uint32_t i = 0; i < 10000; ++i) {
    const std::uint32_t spot = (i * 7919) % 10000;
    const std::string id = "R" + std::to_string(spot / 250) + "/" + std::to_string(spot % 250 + 1);
    const bool here = i % 3 == 0;
    app.doc.decisions.push_back(Decision{id, here ? image.name : "bench/other" + std::to_string(i % 40) + ".png",
                                         i % 2 == 0, ""});
  }
  app.doc.images = {image};
  for (int k = 0; k < 3; ++k) app.doc.rulers.push_back(Ruler{image.name, {100.0f * k, 200}, {900, 300.0f + k}});
  app.page = Page::Images;
  app.picked_spot = 40;
  return app;
}

// What a timed frame of BM_ImagesPageTenThousandPoints does.
enum class TenThousandFrame {
  Fitted,
  Zoomed,
  // Drags, the pointer going to and fro in every timed frame.
  BrightnessDrag,
  ContrastDrag,
  ZoomDrag,
  Pan,
  Ruler,
  Lasso,
};

// The picture fitted whole (0), at a zoom of 3 (1), where most points lie off
// screen, or one of the page's drags (2 to 7): the brightness, contrast and
// zoom sliders, the picture panned at a zoom of 3, a ruler drawn and a lasso
// drawn. Every drag frame is input that may edit.
void BM_ImagesPageTenThousandPoints(benchmark::State& state) {
  const auto kind = static_cast<TenThousandFrame>(state.range(0));
  App app = ten_thousand_points();
  FrameDriver driver(ImVec2(1280, 760));
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  // The picture arrives (on a busy machine, frames later) and is fitted.
  set_recording(true);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto canvas_shown = [&] {
    return std::any_of(driver.drawn().begin(), driver.drawn().end(),
                       [](const DrawnItem& item) { return item.kind == "canvas"; });
  };
  do {
    driver.frames(5, ui);
  } while (!canvas_shown() && std::chrono::steady_clock::now() < give_up);
  if (kind == TenThousandFrame::Zoomed || kind == TenThousandFrame::Pan) {
    app.zoom = 3.0f;
    app.fitted_zoom.reset();
  }
  if (kind == TenThousandFrame::Ruler) app.image_tool = ImageTool::Ruler;
  if (kind == TenThousandFrame::Lasso) app.image_tool = ImageTool::Lasso;
  if (kind == TenThousandFrame::Fitted || kind == TenThousandFrame::Zoomed) {
    driver.move_mouse(ImVec2(600, 500));
    time_each_frame(state, driver, ui);
    return;
  }
  // Where the drag starts: a slider's rail, or the middle of the picture.
  set_recording(true);
  driver.frames(2, ui);
  const char* slider_name = kind == TenThousandFrame::BrightnessDrag ? "brightness"
                            : kind == TenThousandFrame::ContrastDrag ? "contrast"
                            : kind == TenThousandFrame::ZoomDrag     ? "zoom"
                                                                     : nullptr;
  const DrawnItem* start = nullptr;
  for (const DrawnItem& item : driver.drawn())
    if (slider_name ? item.kind == "slider" && item.text == slider_name : item.kind == "canvas") start = &item;
  if (!start) {
    state.SkipWithError("nothing to drag");
    return;
  }
  ImVec2 at = start->rect.GetCenter();
  if (!slider_name) at = ImVec2(std::clamp(at.x, 150.0f, 500.0f), std::clamp(at.y, 350.0f, 600.0f));
  driver.move_mouse(at);
  driver.frames(1, ui);
  driver.mouse_down(true);
  driver.frames(1, ui);
  // Past the toolkit's drag threshold before the timed frames.
  driver.move_mouse(ImVec2(at.x + 20, at.y + (slider_name ? 0 : 20)));
  driver.frames(1, ui);
  const std::uint64_t revision = app.doc_revision;
  time_each_frame(state, driver, ui, [&](int frame) {
    const float step = static_cast<float>(frame % 20 < 10 ? frame % 10 : 10 - frame % 10) * 3;
    if (slider_name) {
      driver.move_mouse(ImVec2(at.x + step, at.y));
    } else {
      // Round and round, as a lasso or a ruler's end goes.
      const float turn = static_cast<float>(frame) * 0.3f;
      driver.move_mouse(ImVec2(at.x + 60 * std::cos(turn) + step, at.y + 60 * std::sin(turn)));
    }
  });
  // How many of the drag's frames made the views again, and what it did.
  state.counters["remade"] = static_cast<double>(app.doc_revision - revision);
  driver.mouse_down(false);
  driver.frames(1, ui);
  state.counters["brightness"] = app.brightness;
  state.counters["contrast"] = app.contrast;
  state.counters["zoom"] = app.zoom;
  state.counters["rulers_b_x"] = app.doc.rulers.empty() ? 0.0 : app.doc.rulers.back().b[0];
  state.counters["selected"] = static_cast<double>(app.selection.size());
}
BENCHMARK(BM_ImagesPageTenThousandPoints)->DenseRange(0, 7)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// A 6000 x 6000 picture shown whole while the brightness slider is dragged
// to and fro: every timed frame changes the brightness.
void BM_ImagesPageBrightnessDrag6000(benchmark::State& state) {
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  Image image;
  image.name = "bench/large.png";
  image.path = "/pictures/large.png";
  image.mag = 100;
  image.pixel_um = 0.2;
  image.full = {6000, 6000};
  image.time = "2026/01/15 09:00:00";
  app.doc.images = {image};
  app.page = Page::Images;
  FrameDriver driver(ImVec2(1280, 760));
  RgbaImage picture{6000, 6000, std::vector<std::uint8_t>(std::size_t{6000} * 6000 * 4)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = (i & 3) == 3 ? 255 : static_cast<std::uint8_t>((i / 4) * 7 / 6000);
  // As the page leaves it after reading the picture.
  app.picture_texture.path = image.path;
  app.picture_texture.content = make_texture(image.path, 6000, 6000, picture.pixels);
  app.picture = std::move(picture);
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  set_recording(true);
  driver.frames(3, ui);
  const DrawnItem* slider = driver.find("brightness");
  for (const DrawnItem& item : driver.drawn())
    if (item.kind == "slider" && item.text == "brightness") slider = &item;
  if (!slider || slider->kind != "slider") {
    state.SkipWithError("no brightness slider");
    return;
  }
  const ImVec2 at = slider->rect.GetCenter();
  driver.move_mouse(at);
  driver.frames(1, ui);
  driver.mouse_down(true);
  driver.frames(1, ui);
  time_each_frame(state, driver, ui, [&](int frame) {
    driver.move_mouse(ImVec2(at.x + static_cast<float>(frame % 20 < 10 ? frame % 10 : 10 - frame % 10) * 3, at.y));
  });
  driver.mouse_down(false);
  state.counters["brightness"] = app.brightness;
}
BENCHMARK(BM_ImagesPageBrightnessDrag6000)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel
