#pragma once
// A headless App on a fake platform, driven frame by frame, with a temporary
// folder for the files a test writes and a configuration folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"
#include "support/temp_folder.h"

namespace quarvel::testing {

namespace fs = std::filesystem;

using quarvel::testing::TempFolder;

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What a frame recorded, as comparable values: text, rectangle, colour, kind.
using RecordedItem = std::tuple<std::string, float, float, float, float, std::uint32_t, std::string>;
inline std::vector<RecordedItem> recorded_items_of(const FrameDriver& driver) {
  std::vector<RecordedItem> out;
  for (const DrawnItem& d : driver.drawn())
    out.emplace_back(d.text, d.rect.Min.x, d.rect.Min.y, d.rect.Max.x, d.rect.Max.y, d.colour.u32(), d.kind);
  return out;
}

// Waits (a minute at most) until the series evaluation has handed back every
// job, and puts their runs into App.runs as a frame would.
inline void finish_series_evaluation(App& app) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (app.series_evaluation.busy() && std::chrono::steady_clock::now() < deadline) {
    take_series_results(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  take_series_results(app);
}

// Waits (a minute at most) until the file reading worker has done every job
// given to it; the next frame takes the results.
inline void finish_file_reading(App& app) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (app.file_reading.working() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct AppHarness {
  explicit AppHarness(ImVec2 size = ImVec2(1280, 800)) : driver(size) {
    app.platform = fake;
    // Pictures are read on a worker; the tests' frames wait for them.
    app.picture_wait = std::chrono::seconds(20);
    // And for the tables, folders and projects given to the file reading worker.
    app.file_read_wait = std::chrono::seconds(20);
    fake->environment["XDG_CONFIG_HOME"] = (temp.path / "config").string();
  }
  TempFolder temp;
  std::shared_ptr<FakePlatform> fake = std::make_shared<FakePlatform>();
  App app = default_app();
  FrameDriver driver;
  std::function<void(FrameIO&)> ui = [this](FrameIO& io) { update_frame(app, io); };

  void frames(int n = 2, double dt = 1.0 / 60.0) { driver.frames(n, ui, dt); }
  // Lets more than the checkpoint spacing pass, so the next frame takes one.
  void settle() { driver.frames(3, ui, 0.3); }
  void key(int key, Mods mods = {}) {
    driver.tap_key(key, mods);
    frames(2);
  }
  const DrawnItem* find(std::string_view text, std::string_view kind = "") const {
    const DrawnItem* found = nullptr;
    for (const auto& item : driver.drawn())
      if (item.text == text && (kind.empty() || item.kind == kind)) found = &item;
    return found;
  }
  const DrawnItem* find_containing_kind(std::string_view text, std::string_view kind) const {
    for (const auto& item : driver.drawn())
      if (item.text.find(text) != std::string::npos && item.kind == kind) return &item;
    return nullptr;
  }
  // Clicks the item drawn last frame with this text (and kind, when given).
  void click(std::string_view text, std::string_view kind = "") {
    const DrawnItem* item = find(text, kind);
    ASSERT_NE(item, nullptr) << text;
    driver.click(item->rect.GetCenter(), ui);
    frames(2);
  }
  // Rests the pointer on the item drawn last frame with this text (and kind),
  // so that its hover text shows.
  void hover(std::string_view text, std::string_view kind = "") {
    const DrawnItem* item = find(text, kind);
    ASSERT_NE(item, nullptr) << text;
    driver.move_mouse(item->rect.GetCenter());
    frames(2);
  }
  std::string recent_txt() const { return read_file((temp.path / "config" / "Quarvel" / "recent.txt").string()); }
};

}  // namespace quarvel::testing
