/*
 * Checks the actions behind the Images page without drawing it: list texts, rotation choices,
 * rulers, stepping through outliers, the lasso and the Delete key. The functions work directly on
 * an App, a document or a plain list, and the tests read the changed state back. Spots are handled
 * by row index, while texts and ids use sample/number, so row 2 of the outlier document is R1/3.
 * Picked row, focus, selection and status are shared state of the App, which is why several tests
 * set them beforehand to see what is left alone.
 */
#include "app/pages/images/image_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <limits>

#include "app/pages/images/image_fixtures.h"

namespace quarvel {
namespace {

using testing::field_image;
using testing::spot_at;

TEST(ImageList, CountsLinkedAndOtherPointsInTheField) {
  Doc doc;
  Image image = field_image("dir/a.tif");
  image.mag = 1234.5;
  // Point 4 lies outside the field at x 2.0, and point 5 lies inside but belongs to another
  // session. Neither is counted, so points 2 and 3 are the two more.
  doc.spots = {spot_at(image, 1, 0.2, 0.2), spot_at(image, 2, 0.3, 0.3), spot_at(image, 3, 0.4, 0.4),
               spot_at(image, 4, 2.0, 0.4), spot_at(image, 5, 0.5, 0.5, testing::OTHER_SESSION)};
  testing::link(image, doc.spots[0]);
  testing::link(image, doc.spots[3]);  // linked but outside: counted nowhere
  EXPECT_EQ(image_list_text(doc, image), "dir/a.tif   x1234.5   1 linked, 2 more in field");
}

// The kept entries are what image_list_text gives for every image, after
// each kind of change the counts or the names depend on (each moves the
// document revision on, as the App does).
TEST(ImageList, KeptEntriesFollowEveryChangeTheyDependOn) {
  Doc doc;
  doc.images = {field_image("a.tif"), field_image("b.tif", 800, 600)};
  // The stage shifts by 0.05 mm, a quarter of the first field's 200 µm width, so the two fields
  // overlap without being the same.
  doc.images[1].stage = {0.05, 0.0};
  for (std::uint32_t no = 1; no <= 6; ++no) doc.spots.push_back(spot_at(doc.images[0], no, 0.15 * no, 0.5));
  testing::link(doc.images[0], doc.spots[0]);
  // One cache lives through the whole loop; a dependency it misses shows as an old text in a later
  // comparison.
  ImageListTexts kept;
  const auto plain = [&] {
    std::vector<std::string> texts;
    for (const Image& image : doc.images) texts.push_back(image_list_text(doc, image));
    return texts;
  };
  // The changes add up and their order matters. The link is renewed after point 1 has become 40,
  // because the link made at the start still names number 1. The first entry changes nothing and
  // fills the cache.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"a phase name", [&] { doc.spots[1].phase = "Olivine"; }},
      {"a stage position", [&] { doc.spots[1].spot.stage = std::array<double, 3>{5.0, 5.0, 11.0}; }},
      {"no stage", [&] { doc.spots[2].spot.stage.reset(); }},
      {"a time", [&] { doc.spots[3].spot.time = testing::OTHER_SESSION; }},
      {"a point number", [&] { doc.spots[0].spot.no = 40; }},
      {"a link", [&] { testing::link(doc.images[0], doc.spots[0]); }},
      {"a sample", [&] { doc.spots[4].spot.sample = "R2"; }},
      {"a mirror", [&] { doc.images[1].flip_x = true; }},
      {"a rotation that is not a number", [&] { doc.images[1].rotation = std::nan(""); }},
      {"a magnification", [&] { doc.images[0].mag = 250; }},
      {"an image more", [&] { doc.images.push_back(field_image("c.tif")); }},
      {"an analysis more", [&] { doc.spots.push_back(spot_at(doc.images[0], 9, 0.5, 0.5)); }},
      {"an image less", [&] { doc.images.erase(doc.images.begin()); }},
      {"no analyses", [&] { doc.spots.clear(); }},
  };
  std::uint64_t revision = 0;
  for (const auto& [name, change] : changes) {
    change();
    ++revision;
    // One entry is asked for before the whole list at the same revision, so a cache with one fresh
    // text must not pass for a complete one. The list keeps at least two images throughout, so
    // size() - 1 is a valid index.
    EXPECT_EQ(image_list_entry(kept, doc, revision, doc.images.size() - 1), plain().back()) << name;
    EXPECT_EQ(image_list_entries(kept, doc, revision), plain()) << name;
  }
}

TEST(RotationChoice, ShownOnlyForARealRotation) {
  Image image;
  // Whole turns in either direction count as no rotation, while a value that is not a number
  // counts as one.
  for (double r : {0.0, 360.0, -720.0}) {
    image.rotation = r;
    EXPECT_FALSE(rotation_matters(image)) << r;
  }
  for (double r : {12.5, 90.0, std::nan("")}) {
    image.rotation = r;
    EXPECT_TRUE(rotation_matters(image)) << r;
  }
}

TEST(RotationChoice, DayKey) {
  EXPECT_EQ(day_key("2024/03/01 09:00:00"), "2024/03/01");
  EXPECT_EQ(day_key("2024/03/01"), "2024/03/01");
  // Eight bytes are too few: the key is the first ten bytes, and a shorter time gives the empty
  // key.
  EXPECT_EQ(day_key("2024/3/1"), "");
  EXPECT_EQ(day_key(""), "");
  // The eleventh byte continues a character: no cut in its middle.
  EXPECT_EQ(day_key("2024/03/0\xC3\xA9 10:00"), "");
}

TEST(RotationChoice, SpreadsOverTheSameDayAndRotation) {
  std::vector<Image> images(6);
  const char* times[] = {"2024/03/01 09:00", "2024/03/01 17:00", "2024/03/02 09:00", "2024/03/01 10:00", "short",
                         "tiny"};
  const double rotations[] = {12.5, 12.5, 12.5, 12.4, 12.5, 12.5};
  for (std::size_t i = 0; i < images.size(); ++i) {
    images[i].time = times[i];
    images[i].rotation = rotations[i];
  }
  // The image at the index sets the pattern: the choice goes to the images that share both its day
  // key and its rotation.
  set_rotation_choice(images, 0, 2);
  EXPECT_EQ(rotation_choice(images[0]), 2);
  EXPECT_EQ(rotation_choice(images[1]), 2);
  EXPECT_EQ(rotation_choice(images[2]), 0);  // another day
  EXPECT_EQ(rotation_choice(images[3]), 0);  // another rotation
  // Times shorter than ten bytes share the empty day key.
  set_rotation_choice(images, 4, 1);
  EXPECT_TRUE(images[5].reverse_rotation);
  EXPECT_FALSE(images[5].ignore_rotation);
  EXPECT_EQ(rotation_choice(images[0]), 2);
  // "as recorded" clears both flags on the same set.
  images[1].reverse_rotation = true;
  set_rotation_choice(images, 1, 0);
  for (std::size_t i : {0, 1}) {
    EXPECT_FALSE(images[i].reverse_rotation);
    EXPECT_FALSE(images[i].ignore_rotation);
  }
}

TEST(Rulers, AFourthReplacesTheOldestOfItsImage) {
  std::vector<Ruler> rulers = {{"a", {0, 0}, {1, 1}}, {"b", {5, 5}, {6, 6}}, {"a", {0, 0}, {2, 2}},
                               {"a", {0, 0}, {3, 3}}};
  // Image a already has three rulers, so its first one goes, b moves up to index 0 and the new
  // ruler lands at the end.
  start_ruler(rulers, "a", {10, 10}, {10, 10});
  ASSERT_EQ(rulers.size(), 4u);
  EXPECT_EQ(rulers[0].image, "b");
  EXPECT_EQ(rulers[1].b, (std::array<float, 2>{2, 2}));
  // The moved ruler is the newest of its image, so a drag calls start_ruler first and then this.
  move_ruler_end(rulers, "a", {40, 50});
  EXPECT_EQ(rulers[3], (Ruler{"a", {10, 10}, {40, 50}}));
  start_ruler(rulers, "b", {1, 1}, {1, 1});  // b has one: nothing goes
  EXPECT_EQ(rulers.size(), 5u);
  clear_rulers(rulers, "a");
  EXPECT_EQ(rulers, (std::vector<Ruler>{{"b", {5, 5}, {6, 6}}, {"b", {1, 1}, {1, 1}}}));
}

// Six olivines: rows 2 (SiO2 45) and 5 (SiO2 35) stand apart; row 6 is
// another phase. Row 2 lies on the second image, row 5 on none.
App outlier_app() {
  App app = default_app();
  Image first = field_image("first.tif");
  Image second = field_image("second.tif");
  // Move the stage before the loop, because spot_at adds it to the position; 5 mm away, row 2
  // cannot fall in the first field.
  second.stage = {5.0, 5.0};
  const double silica[] = {40, 40.1, 45, 39.9, 40.05, 35, 60};
  for (int i = 0; i < 7; ++i) {
    SpotRow row = spot_at(i == 2 ? second : first, static_cast<std::uint32_t>(i + 1), 0.5, 0.5);
    row.phase = i == 6 ? "Silicate glass/melt" : "Olivine";
    row.spot.oxides = {{"SiO2", silica[i]}};
    // Without a stage position the row can be placed on no image, but its SiO2 still counts for
    // the outliers.
    if (i == 5) row.spot.stage.reset();
    app.doc.spots.push_back(row);
  }
  app.doc.images = {first, second};
  return app;
}

TEST(OutlierStepping, WrapsBothWaysAndShowsTheImage) {
  App app = outlier_app();
  step_outlier(app, true);  // nothing picked: the first outlier
  EXPECT_EQ(app.picked_spot, 2u);
  EXPECT_EQ(app.focus_spot, 2u);
  EXPECT_EQ(app.selection, (std::set<std::size_t>{2}));
  EXPECT_EQ(app.current_image, 1u);
  // The median of the six olivines is 40.025, so 45 lies 4.975 above it and 35 lies 5.025 below,
  // which explains the slightly larger score of row 5.
  EXPECT_EQ(app.status, "Outlier 1 of 2: R1/3 (SiO2 +12.4 modified z).");
  step_outlier(app, true);
  EXPECT_EQ(app.picked_spot, 5u);
  EXPECT_EQ(app.current_image, 1u);  // on no image: the image stays
  EXPECT_EQ(app.status, "Outlier 2 of 2: R1/6 (SiO2 -12.6 modified z). It is on none of the images.");
  // Next from the last outlier comes round to the first, and previous from the first goes to the
  // last.
  step_outlier(app, true);
  EXPECT_EQ(app.picked_spot, 2u);
  step_outlier(app, false);
  EXPECT_EQ(app.picked_spot, 5u);
  // A picked row that is no outlier: previous goes to the last one.
  app.picked_spot = 0;
  step_outlier(app, false);
  EXPECT_EQ(app.picked_spot, 5u);
}

TEST(OutlierStepping, OneOutlierBothWaysAndNone) {
  App app = outlier_app();
  // Row 2 is now the sole outlier, so a step in either direction must end on it again.
  app.doc.spots.erase(app.doc.spots.begin() + 5);
  step_outlier(app, false);
  EXPECT_EQ(app.picked_spot, 2u);
  step_outlier(app, true);
  EXPECT_EQ(app.picked_spot, 2u);
  step_outlier(app, false);
  EXPECT_EQ(app.picked_spot, 2u);
  App none = default_app();
  // With no outlier at all a step changes neither the status nor the picked row.
  none.status = "as it was";
  step_outlier(none, true);
  EXPECT_EQ(none.status, "as it was");
  EXPECT_FALSE(none.picked_spot);
}

TEST(Lasso, SelectsThePointsInsideItsOutline) {
  // Each point carries its spot's row, which differs from its place in this list: the selection
  // must hold 1, 4 and 7, not 0, 1 and 2.
  const std::vector<std::pair<std::size_t, std::array<float, 2>>> points = {
      {1, {10, 10}}, {4, {20, 10}}, {7, {100, 100}}};
  App app = default_app();
  app.status = "as it was";
  app.selection = {9};
  app.lasso_path = {{0, 0}, {50, 0}};
  // A path that encloses no area is still cleared, so it cannot run on into the next lasso.
  finish_lasso(app, points, false);  // two points: nothing
  EXPECT_TRUE(app.lasso_path.empty());
  EXPECT_EQ(app.status, "as it was");
  EXPECT_EQ(app.selection, (std::set<std::size_t>{9}));

  app.lasso_path = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
  finish_lasso(app, points, false);
  // The earlier selection of row 9 is replaced, and the first enclosed row becomes the picked one.
  EXPECT_EQ(app.selection, (std::set<std::size_t>{1, 4}));
  EXPECT_EQ(app.picked_spot, 1u);
  EXPECT_EQ(app.focus_spot, 1u);
  EXPECT_EQ(app.status, "2 analyses inside the lasso; 2 selected.");

  app.lasso_path = {{80, 95}, {130, 95}, {100, 130}};
  finish_lasso(app, points, true);  // Shift or Ctrl: the selection grows
  EXPECT_EQ(app.selection, (std::set<std::size_t>{1, 4, 7}));
  EXPECT_EQ(app.picked_spot, 7u);
  // The first number counts this lasso alone, the second the whole selection after it.
  EXPECT_EQ(app.status, "1 analyses inside the lasso; 3 selected.");

  app.lasso_path = {{500, 500}, {600, 500}, {600, 600}};
  finish_lasso(app, points, false);  // around no point: the selection empties
  EXPECT_TRUE(app.selection.empty());
  // Nothing was enclosed, so the picked row stays as it was.
  EXPECT_EQ(app.picked_spot, 7u);
  EXPECT_EQ(app.status, "0 analyses inside the lasso; 0 selected.");
}

TEST(DeleteKey, SelectedRowsElseThePickedOne) {
  App app = default_app();
  Image image = field_image("a.tif");
  for (std::uint32_t no : {4, 5, 6}) app.doc.spots.push_back(spot_at(image, no, 0.5, 0.5));
  EXPECT_TRUE(delete_key_ids(app).empty());
  app.picked_spot = 1;
  EXPECT_EQ(delete_key_ids(app), (std::vector<std::string>{"R1/5"}));
  // The selection wins over the picked row 1, and as a sorted set it gives the ids in row order.
  app.selection = {2, 0, 7};  // a stale index is passed over
  EXPECT_EQ(delete_key_ids(app), (std::vector<std::string>{"R1/4", "R1/6"}));
  app.selection.clear();
  // Row 3 is one past the three spots: an outdated pick gives no id instead of reading beyond the
  // end.
  app.picked_spot = 3;
  EXPECT_TRUE(delete_key_ids(app).empty());
}

}  // namespace
}  // namespace quarvel
