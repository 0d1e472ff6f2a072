#include "app/pages/images/image_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/pages/images/image_fixtures.h"

namespace quarvel {
namespace {

using testing::field_image;
using testing::spot_at;

// Rows (analysis ids R1/1 to R1/6): 0 linked inside, 1 inside only, 2 inside
// but from another session, 3 outside the field, 4 linked but without a stage
// position, 5 inside only.
Doc points_doc() {
  Doc doc;
  Image image = field_image("a.tif");
  doc.spots = {spot_at(image, 1, 0.25, 0.5),  spot_at(image, 2, 0.75, 0.25),
               spot_at(image, 3, 0.5, 0.75, testing::OTHER_SESSION), spot_at(image, 4, 1.5, 0.5),
               spot_at(image, 5, 0.5, 0.5), spot_at(image, 6, 0.1, 0.9)};
  doc.spots[4].spot.stage.reset();
  testing::link(image, doc.spots[0]);
  testing::link(image, doc.spots[4]);
  doc.images.push_back(image);
  return doc;
}

std::vector<std::size_t> rows_of(const std::vector<ImagePoint>& points) {
  std::vector<std::size_t> rows;
  for (const ImagePoint& p : points) rows.push_back(p.row);
  return rows;
}

TEST(ImagePoints, KindsPlacesAndVerdicts) {
  Doc doc = points_doc();
  auto points = image_points(doc, doc.images[0], false, std::nullopt);
  ASSERT_EQ(rows_of(points), (std::vector<std::size_t>{0, 1, 2, 5}));
  EXPECT_EQ(points[0].evidence, SpotImageEvidence::LinkedInside);
  EXPECT_EQ(points[1].evidence, SpotImageEvidence::Inside);
  EXPECT_EQ(points[2].evidence, SpotImageEvidence::InsideOtherSession);
  EXPECT_NEAR(points[1].fx, 0.75, 1e-12);
  EXPECT_NEAR(points[1].fy, 0.25, 1e-12);
  for (const ImagePoint& p : points) EXPECT_EQ(p.verdict, Verdict::NoVerdict);

  // The first decision of a point counts; decisions of another image do not.
  doc.decisions = {{"R1/2", "a.tif", true, ""}, {"R1/2", "a.tif", false, ""}, {"R1/6", "b.tif", false, ""}};
  points = image_points(doc, doc.images[0], false, std::nullopt);
  EXPECT_EQ(points[1].verdict, Verdict::Confirmed);
  EXPECT_EQ(rows_of(points), (std::vector<std::size_t>{0, 1, 2, 5}));
}

TEST(ImagePoints, RemovedPointsAndLinkedOnly) {
  Doc doc = points_doc();
  doc.decisions = {{"R1/1", "a.tif", false, ""}, {"R1/2", "a.tif", false, ""}, {"R1/3", "a.tif", true, ""}};
  // Removed points are gone, unless picked; the linked one comes back then.
  EXPECT_EQ(rows_of(image_points(doc, doc.images[0], false, std::nullopt)), (std::vector<std::size_t>{2, 5}));
  auto picked = image_points(doc, doc.images[0], false, 0);
  ASSERT_EQ(rows_of(picked), (std::vector<std::size_t>{0, 2, 5}));
  EXPECT_EQ(picked[0].verdict, Verdict::Removed);
  // Linked only: unconfirmed yellow and grey points go; a confirmed grey one
  // stays; a removed yellow one stays hidden even when picked.
  EXPECT_EQ(rows_of(image_points(doc, doc.images[0], true, std::nullopt)), (std::vector<std::size_t>{2}));
  EXPECT_EQ(rows_of(image_points(doc, doc.images[0], true, 1)), (std::vector<std::size_t>{2}));
  EXPECT_EQ(rows_of(image_points(doc, doc.images[0], true, 0)), (std::vector<std::size_t>{0, 2}));
}

TEST(ImagePoints, MirrorsAndRotationMoveThePoints) {
  // An analysis 100 µm along stage X and 50 µm along stage Y from the centre
  // of a field of 1000 x 1000 pixels of 1 µm, the scan rotated by 90°.
  Doc doc;
  Image image = field_image("r.tif", 1000, 1000, 1.0);
  image.rotation = 90;
  SpotRow row = spot_at(image, 1, 0.5, 0.5);
  row.spot.stage = std::array<double, 3>{0.1, 0.05, 0};
  doc.spots = {row};
  struct Case {
    const char* name;
    bool flip_x, flip_y, reverse, ignore;
    double fx, fy;
  };
  const Case cases[] = {
      {"as recorded", false, false, false, false, 0.55, 0.6},
      {"mirror X", true, false, false, false, 0.45, 0.6},
      {"mirror Y", false, true, false, false, 0.55, 0.4},
      {"reversed", false, false, true, false, 0.45, 0.4},
      {"not applied", false, false, false, true, 0.4, 0.55},
      {"not applied wins over reversed", false, false, true, true, 0.4, 0.55},
  };
  for (const Case& c : cases) {
    image.flip_x = c.flip_x;
    image.flip_y = c.flip_y;
    image.reverse_rotation = c.reverse;
    image.ignore_rotation = c.ignore;
    auto points = image_points(doc, image, false, std::nullopt);
    ASSERT_EQ(points.size(), 1u) << c.name;
    EXPECT_NEAR(points[0].fx, c.fx, 1e-12) << c.name;
    EXPECT_NEAR(points[0].fy, c.fy, 1e-12) << c.name;
  }
}

TEST(ImageDecisions, SetRemovedFromImage) {
  std::vector<Decision> decisions = {{"R1/1", "a.tif", true, "on the rim"}, {"R1/2", "a.tif", false, "resin"},
                                     {"R1/2", "b.tif", false, ""}};
  // Removing turns a confirmation into a removal (its reason kept) and adds
  // one decision for a new id, however often it is listed.
  set_removed_from_image(decisions, {"R1/1", "R1/3", "R1/3"}, "a.tif", true);
  EXPECT_EQ(decisions, (std::vector<Decision>{{"R1/1", "a.tif", false, "on the rim"},
                                              {"R1/2", "a.tif", false, "resin"},
                                              {"R1/2", "b.tif", false, ""},
                                              {"R1/3", "a.tif", false, ""}}));
  // Restoring deletes removals only, on this image only; a confirmation stays.
  decisions.push_back({"R1/4", "a.tif", true, ""});
  set_removed_from_image(decisions, {"R1/2", "R1/4", "R1/9"}, "a.tif", false);
  EXPECT_EQ(decisions, (std::vector<Decision>{{"R1/1", "a.tif", false, "on the rim"},
                                              {"R1/2", "b.tif", false, ""},
                                              {"R1/3", "a.tif", false, ""},
                                              {"R1/4", "a.tif", true, ""}}));
}

// The one-by-one search the page used before the decisions were indexed:
// the indexed version must leave the same list in every case.
void set_removed_one_by_one(std::vector<Decision>& decisions, const std::vector<std::string>& spots,
                            const std::string& image, bool removed) {
  for (const std::string& spot : spots) {
    auto found = std::find_if(decisions.begin(), decisions.end(),
                              [&](const Decision& d) { return d.spot == spot && d.image == image; });
    if (found != decisions.end()) {
      if (removed) {
        found->confirmed = false;
      } else if (!found->confirmed) {
        decisions.erase(found);
      }
    } else if (removed) {
      decisions.push_back(Decision{spot, image, false, {}});
    }
  }
}

TEST(ImageDecisions, SetRemovedMatchesTheSearchOneByOne) {
  // A file may hold the same decision twice; restoring every removed id of
  // the image (as "restore removed" does) must delete both.
  const std::vector<Decision> start = {{"R1/1", "a.tif", false, "x"}, {"R1/2", "b.tif", false, ""},
                                       {"R1/1", "a.tif", false, "y"}, {"R1/3", "a.tif", true, ""},
                                       {"R1/3", "a.tif", false, ""},  {"R1/4", "a.tif", false, ""}};
  const std::vector<std::vector<std::string>> lists = {
      {"R1/1", "R1/1"}, {"R1/1"}, {"R1/3", "R1/3", "R1/2"}, {"R1/4", "R1/5", "R1/5", "R1/1"}, {}};
  for (const bool removed : {true, false})
    for (const auto& spots : lists) {
      std::vector<Decision> indexed = start, plain = start;
      set_removed_from_image(indexed, spots, "a.tif", removed);
      set_removed_one_by_one(plain, spots, "a.tif", removed);
      EXPECT_EQ(indexed, plain) << removed << " " << spots.size();
    }
  Doc doc = points_doc();
  doc.decisions = {{"R1/1", "a.tif", false, "x"}, {"R1/1", "a.tif", false, "y"}, {"R1/4", "a.tif", false, ""}};
  set_removed_from_image(doc.decisions, removed_ids(doc, doc.images[0]), "a.tif", false);
  EXPECT_TRUE(removed_ids(doc, doc.images[0]).empty());
}

TEST(ImageDecisions, VerdictButtons) {
  std::vector<Decision> decisions;
  apply_verdict(decisions, "R1/1", "a.tif", Verdict::NoVerdict);  // "clear" with nothing to clear
  EXPECT_TRUE(decisions.empty());
  apply_verdict(decisions, "R1/1", "a.tif", Verdict::Confirmed);  // "Belongs here"
  decisions[0].reason = "core of the grain";
  apply_verdict(decisions, "R1/1", "a.tif", Verdict::Removed);  // "Remove from this image"
  EXPECT_EQ(decisions, (std::vector<Decision>{{"R1/1", "a.tif", false, "core of the grain"}}));
  EXPECT_EQ(verdict_of(decisions, "R1/1", "a.tif"), Verdict::Removed);
  apply_verdict(decisions, "R1/1", "a.tif", Verdict::Confirmed);  // confirmed at once, reason kept
  EXPECT_EQ(decisions, (std::vector<Decision>{{"R1/1", "a.tif", true, "core of the grain"}}));
  apply_verdict(decisions, "R1/1", "a.tif", Verdict::NoVerdict);  // "clear" forgets it, reason too
  EXPECT_TRUE(decisions.empty());
  EXPECT_EQ(verdict_of(decisions, "R1/1", "a.tif"), Verdict::NoVerdict);
}

TEST(ImageDecisions, StrayAndRemovedLists) {
  Doc doc = points_doc();
  const Image& image = doc.images[0];
  // Yellow and grey points without a decision are stray; linked ones never.
  EXPECT_EQ(stray_ids(doc, image), (std::vector<std::string>{"R1/2", "R1/3", "R1/6"}));
  doc.decisions = {{"R1/5", "a.tif", false, ""}, {"R1/2", "a.tif", true, ""}, {"R1/6", "b.tif", false, ""}};
  EXPECT_EQ(stray_ids(doc, image), (std::vector<std::string>{"R1/3", "R1/6"}));
  set_removed_from_image(doc.decisions, stray_ids(doc, image), image.name, true);
  EXPECT_TRUE(stray_ids(doc, image).empty());
  EXPECT_EQ(removed_ids(doc, image), (std::vector<std::string>{"R1/5", "R1/3", "R1/6"}));
  set_removed_from_image(doc.decisions, removed_ids(doc, image), image.name, false);
  EXPECT_TRUE(removed_ids(doc, image).empty());
  EXPECT_EQ(doc.decisions.size(), 2u);  // the confirmation and the other image's removal
}

}  // namespace
}  // namespace quarvel
