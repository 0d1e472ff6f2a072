/*
 * Prepares what the window starts with: the recent list, whatever the first argument names, and an
 * icon computed pixel by pixel. The argument is tried as a project whatever its name; the series
 * suffix and the directory test then add their own steps, so a later step can replace the status
 * an earlier one wrote. A project that cannot be read or parsed leaves the App untouched.
 */
#include "app/shell/start.h"

#include <cmath>
#include <filesystem>

#include "app/project/project_files.h"
#include "app/project/recent_files.h"
#include "core/text.h"
#include "document/doc_json.h"
#include "document/project_json.h"
#include "platform/file_read.h"

namespace quarvel {
namespace {

void open_start_project(App& app, const std::string& argument) {
  auto text = read_regular_file(argument);
  if (!text) return;
  // The same reading as Open, Open recent and a drop: bytes that are not
  // UTF-8 never enter the document (a save would write them on).
  auto doc = doc_from_json_bytes(*text);
  if (!doc) return;
  refresh_after_load(*doc);
  app.result = evaluate_project(doc->project, false);
  // Everything read from doc has to come before the move into app.doc below. An empty calc_json
  // after the write leaves calc_source unset.
  app.calc_json.clear();
  write_project_compact(doc->project, app.calc_json);
  app.calc_source = app.calc_json.empty() ? std::nullopt : std::optional<FitKind>(doc->project.source);
  app.doc = std::move(*doc);
  app.saved_json = doc_to_json(app.doc);
  app.page = Page::MassBalance;
  app.status = "Opened " + argument + ".";
  std::error_code ec;
  auto canonical = std::filesystem::canonical(argument, ec);
  set_current_file(app, ec ? argument : canonical.string());
}

bool ends_with(const std::string& text, std::string_view suffix) {
  // The size test must come first: for a shorter text the unsigned subtraction would wrap and
  // compare would throw.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void read_start_recent(App& app) {
  Platform& platform = *app.platform;
  auto path = recent_file_path([&platform](const std::string& name) { return platform.environment_variable(name); });
  if (path) app.recent = read_recent_list(*path);
}

void open_start_argument(App& app, const std::vector<std::string>& args) {
  if (args.size() < 2) return;
  const std::string& argument = args[1];
  open_start_project(app, argument);
  if (ends_with(ascii_lowercase(argument), ".quarvel-series")) {
    auto bytes = read_regular_file(argument);
    if (!bytes) {
      app.status = "Cannot read " + argument + ": " + bytes.error();
    } else {
      load_series_pick(app, argument,
                       std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    }
  }
  std::error_code ec;
  if (std::filesystem::is_directory(argument, ec)) {
    import_folder(app, argument);
    // The flag counts only with a folder, at any position, and is applied after the import so that
    // its page stands.
    for (const std::string& a : args)
      if (a == "--images") app.page = Page::Images;
  }
}

RgbaImage app_icon() {
  constexpr int size = 256;
  RgbaImage icon{size, size, std::vector<std::uint8_t>(size * size * 4, 0)};
  const float radius = 56.0f;  // corner radius of the tile
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // Distance outside the rounded tile (negative inside).
      const float qx = std::max(std::fabs(px - 128.0f) - (128.0f - radius), 0.0f);
      const float qy = std::max(std::fabs(py - 128.0f) - (128.0f - radius), 0.0f);
      const float outside = std::sqrt(qx * qx + qy * qy) - radius;
      // Turns the distance into edge coverage: -0.5 or less is opaque, 0 is half, 0.5 or more is
      // clear. At pixel (0, 0) qx and qy are 55.5, so outside is about 22.5 and tile is 0.
      const float tile = std::clamp(0.5f - outside, 0.0f, 1.0f);
      // A white ring with a short tail: a Q for Quarvel.
      const float r = std::hypot(px - 122.0f, py - 122.0f);
      float ring = std::clamp(14.0f - std::fabs(r - 62.0f), 0.0f, 1.0f);
      const float t = (px - py) * 0.70710678f;
      // Distance down the diagonal from the ring's centre (122, 122), with t the distance across
      // it. The ring spans radii 48 to 76, so a tail from 50 to 120 starts within its band and
      // sticks out.
      const float along = (px + py) * 0.70710678f - 244.0f * 0.70710678f;
      if (along > 50.0f && along < 120.0f) ring = std::max(ring, std::clamp(13.0f - std::fabs(t), 0.0f, 1.0f));
      std::uint8_t* p = &icon.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      const float white = ring * tile;
      p[0] = static_cast<std::uint8_t>(std::lround(10 + (255 - 10) * white));
      p[1] = static_cast<std::uint8_t>(std::lround(132 + (255 - 132) * white));
      p[2] = 255;
      p[3] = static_cast<std::uint8_t>(std::lround(255 * tile));
    }
  }
  return icon;
}

}  // namespace quarvel
