/*
 * Carries out the actions of the image page on the app state: the rotation choice, the rulers,
 * stepping through outliers, the lasso and the choice of analyses to delete. The selection, the
 * picked spot and the focused spot are row numbers in the project's list of spots, and a step or a
 * lasso that catches something sets all three. Rulers of all images share one list, told apart by
 * image name, with the newest last.
 */
#include "app/pages/images/image_actions.h"

#include <algorithm>
#include <cmath>

#include "app/pages/images/image_geometry.h"
#include "app/project/analyses_checks.h"
#include "core/instruments/spot_on_image.h"
#include "core/text.h"

namespace quarvel {

bool rotation_matters(const Image& image) {
  // Whole turns drop out: 720 and -360 leave nothing, 450 leaves 90. An infinite or NaN rotation
  // leaves NaN and counts as mattering.
  const double rest = std::fmod(image.rotation, 360.0);
  return std::isnan(rest) || rest != 0.0;
}

std::uint8_t rotation_choice(const Image& image) {
  // Ignoring wins if both flags are set. set_rotation_choice writes both flags each time, so
  // choice 0 clears them.
  if (image.ignore_rotation) return 2;
  return image.reverse_rotation ? 1 : 0;
}

std::string day_key(const std::string& time) {
  // The eleventh byte must start a character, so that the cut never splits one.
  const bool whole = time.size() == 10 || (time.size() > 10 && (static_cast<unsigned char>(time[10]) & 0xc0) != 0x80);
  return whole ? time.substr(0, 10) : std::string();
}

void set_rotation_choice(std::vector<Image>& images, std::size_t current, std::uint8_t choice) {
  if (current >= images.size()) return;
  const double rotation = images[current].rotation;
  const std::string day = day_key(images[current].time);
  for (Image& image : images) {
    // The choice spreads to images with exactly the same rotation and the same day key. Times too
    // short for a key all share the empty one, so those images go together when their rotations
    // agree.
    if (image.rotation != rotation || day_key(image.time) != day) continue;
    image.reverse_rotation = choice == 1;
    image.ignore_rotation = choice == 2;
  }
}

void start_ruler(std::vector<Ruler>& rulers, const std::string& image, std::array<float, 2> a, std::array<float, 2> b) {
  // An image keeps at most three rulers. New ones are appended, so the first match is the oldest,
  // and it makes room for the fourth.
  const auto own = std::count_if(rulers.begin(), rulers.end(), [&](const Ruler& r) { return r.image == image; });
  if (own >= 3) rulers.erase(std::find_if(rulers.begin(), rulers.end(), [&](const Ruler& r) { return r.image == image; }));
  rulers.push_back(Ruler{image, a, b});
}

void move_ruler_end(std::vector<Ruler>& rulers, const std::string& image, std::array<float, 2> b) {
  // Searching from the back finds the image's newest ruler, the one start_ruler appended last.
  for (auto it = rulers.rbegin(); it != rulers.rend(); ++it)
    if (it->image == image) {
      it->b = b;
      return;
    }
}

const ImageViews& image_views_of(App& app, std::size_t image) {
  std::optional<std::size_t> picked;
  if (app.picked_spot && *app.picked_spot < app.doc.spots.size()) picked = app.picked_spot;
  return cached_image_views(app.image_views, app.doc, app.doc_revision, image, app.linked_only, picked);
}

void clear_rulers(std::vector<Ruler>& rulers, const std::string& image) {
  std::erase_if(rulers, [&](const Ruler& r) { return r.image == image; });
}

void step_outlier(App& app, bool forward) {
  const auto marks = outlier_marks(app.doc.spots);
  std::vector<std::size_t> outliers;
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i]) outliers.push_back(i);
  const std::size_t n = outliers.size();
  if (n == 0) return;
  // Where to begin when no outlier is picked: at the first going forward, at the last going back.
  std::size_t target = forward ? 0 : n - 1;
  if (app.picked_spot) {
    auto at = std::find(outliers.begin(), outliers.end(), *app.picked_spot);
    if (at != outliers.end()) {
      const std::size_t p = static_cast<std::size_t>(at - outliers.begin());
      // Wraps at both ends. Adding n before taking 1 away keeps the unsigned value from going
      // below zero: with n = 4, a step back from 0 gives 3.
      target = forward ? (p + 1) % n : (p + n - 1) % n;
    }
  }
  const std::size_t row = outliers[target];
  app.selection = {row};
  app.picked_spot = row;
  app.focus_spot = row;
  const Spot& spot = app.doc.spots[row].spot;
  std::string suffix;
  // A spot found on no image leaves the current image in place, and the status says so.
  if (auto best = best_image_for_spot(app.doc.images, spot)) {
    app.current_image = *best;
  } else {
    suffix = " It is on none of the images.";
  }
  const OutlierFlag& mark = *marks[row];
  app.status = "Outlier " + std::to_string(target + 1) + " of " + std::to_string(n) + ": " + spot_id(spot) + " (" +
               std::string(COMPONENTS[mark.component]) + " " + fmt_signed_fixed(mark.z, 1) + " modified z)." + suffix;
}

void finish_lasso(App& app, const std::vector<std::pair<std::size_t, std::array<float, 2>>>& points, bool adding) {
  const std::vector<std::pair<float, float>> outline = std::move(app.lasso_path);
  // A moved-from vector has no guaranteed content, so it is cleared. This comes before the length
  // test, so that a path too short to enclose anything is dropped too, with the selection kept.
  app.lasso_path.clear();
  if (outline.size() < 3) return;
  std::set<std::size_t> inside;
  for (const auto& [row, place] : points)
    if (inside_outline(outline, place[0], place[1])) inside.insert(row);
  // Without adding, a lasso round nothing empties the selection, yet the picked spot stays.
  if (!adding) app.selection.clear();
  app.selection.insert(inside.begin(), inside.end());
  if (!inside.empty()) {
    // The set is ordered, so this is the lowest row inside, whatever order the points came in.
    app.picked_spot = *inside.begin();
    app.focus_spot = *inside.begin();
  }
  app.status = std::to_string(inside.size()) + " analyses inside the lasso; " + std::to_string(app.selection.size()) +
               " selected.";
}

std::vector<std::string> ids_of_rows(const Doc& doc, const std::set<std::size_t>& rows) {
  std::vector<std::string> ids;
  for (std::size_t row : rows)
    if (row < doc.spots.size()) ids.push_back(spot_id(doc.spots[row].spot));
  return ids;
}

std::vector<std::string> delete_key_ids(const App& app) {
  // The selection takes precedence, and the picked spot counts only when nothing is selected. A
  // selection whose rows are all beyond the list gives no ids and does not fall back to the picked
  // spot.
  if (!app.selection.empty()) return ids_of_rows(app.doc, app.selection);
  if (app.picked_spot && *app.picked_spot < app.doc.spots.size()) return {spot_id(app.doc.spots[*app.picked_spot].spot)};
  return {};
}

}  // namespace quarvel
