/*
 * Checks where an analysis spot falls on an image and which image suits it best. A spot's stage
 * position is turned into a fraction of the frame, with 0 to 1 inside on both axes. The verdict
 * combines that fraction with the links stored in the image and, for spots without a link, with
 * the time between picture and analysis. Choosing an image builds on these verdicts. A link index
 * must give the same answers as a scan of all links.
 */
#include "core/instruments/spot_on_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvel {
namespace {

using E = SpotImageEvidence;

// The field is 1000 by 800 pixels of 1 um, so 1.0 by 0.8 mm, centred on stage 0, 0. Stage
// positions are in mm: an x of 0.1 shifts the spot by a tenth of the width.
Image frame(double rotation = 0.0) {
  Image image;
  image.mag = 100;
  image.pixel_um = 1.0;
  image.rotation = rotation;
  image.stage = {0.0, 0.0};
  image.full = {1000.0, 800.0};
  image.time = "2026/01/15 09:50:00";
  return image;
}

// The default time is 11 minutes after the one in frame(), so a spot counts as the same session
// unless a test passes another time.
Spot at(double x, double y, std::string time = "2026/01/15 10:01:00") {
  Spot spot;
  spot.group = "G";
  spot.sample = "S";
  spot.no = 4;
  spot.stage = std::array<double, 3>{x, y, 11.0};
  spot.time = std::move(time);
  return spot;
}

TEST(SpotFramePosition, RotationAndMirrorChoices) {
  struct Case {
    bool reverse, flip_x, flip_y, ignore;
    double fx, fy;
  };
  // The spot lies 0.1 mm, or 100 pixels, from the centre. Unrotated, that gives fx = 0.5 -
  // 100/1000 = 0.4. Turned by 90 degrees, the offset falls on the shorter axis: fy = 0.5 + 100/800
  // = 0.625, or 0.375 when the rotation is reversed or y is mirrored.
  const std::vector<Case> cases = {
      {false, false, false, false, 0.5, 0.625}, {true, false, false, false, 0.5, 0.375},
      {false, false, true, false, 0.5, 0.375},  {false, false, false, true, 0.4, 0.5},
      {false, true, false, true, 0.6, 0.5},
  };
  for (const Case& c : cases) {
    Image image = frame(90);
    image.reverse_rotation = c.reverse;
    image.flip_x = c.flip_x;
    image.flip_y = c.flip_y;
    image.ignore_rotation = c.ignore;
    const auto f = spot_frame_position(image, at(0.1, 0));
    ASSERT_TRUE(f);
    // The sine and cosine of 90 degrees are not exact in floating point, hence a tolerance here
    // and exact equality for the unrotated frame below.
    EXPECT_NEAR((*f)[0], c.fx, 1e-12);
    EXPECT_NEAR((*f)[1], c.fy, 1e-12);
  }
  // Growing stage x moves the spot left and growing y moves it down: 0.5 - 0.1/1.0 = 0.4 and 0.5 +
  // 0.05/0.8 = 0.5625.
  EXPECT_EQ(*spot_frame_position(frame(), at(0.1, 0.05)), (std::array<double, 2>{0.4, 0.5625}));
  Spot no_stage = at(0, 0);
  no_stage.stage.reset();
  EXPECT_FALSE(spot_frame_position(frame(), no_stage));
}

TEST(LocateSpotOnImage, Verdicts) {
  Image linked = frame();
  // The empty group in the link matches the spot's group G; sample and number must still agree.
  linked.links.push_back({"", "S", 4, {0, 0}});
  Spot no_stage = at(0, 0);
  no_stage.stage.reset();

  EXPECT_EQ(locate_spot_on_image(linked, at(0.1, 0)), E::LinkedInside);
  EXPECT_EQ(locate_spot_on_image(linked, at(0.6, 0)), E::LinkedOutside);
  // A link counts even when no position can be worked out, but the spot is then not reported as
  // inside.
  EXPECT_EQ(locate_spot_on_image(linked, no_stage), E::LinkedOutside);
  EXPECT_EQ(locate_spot_on_image(frame(), no_stage), E::NoMetadata);
  EXPECT_EQ(locate_spot_on_image(frame(), at(0.5, 0)), E::Inside);  // fx = 0 is on the edge
  EXPECT_EQ(locate_spot_on_image(frame(), at(0.6, 0)), E::Outside);

  // A field of zero width makes the fraction 0/0. NaN fails every ordered comparison, so the test
  // has to ask whether the fraction lies within 0 to 1; asking whether it lies beyond the limits
  // would let NaN through as inside.
  Image zero_pixels = frame();
  zero_pixels.pixel_um = 0.0;
  EXPECT_EQ(locate_spot_on_image(zero_pixels, at(0.0, 0.0)), E::Outside);  // NaN fraction

  // Two named groups that differ break the link, and the verdict falls back to position. An empty
  // group on the spot's side matches a link of any group.
  Image other_group = frame();
  other_group.links.push_back({"A", "S", 4, {0, 0}});
  Spot in_b = at(0.1, 0);
  in_b.group = "B";
  EXPECT_EQ(locate_spot_on_image(other_group, in_b), E::Inside);
  in_b.group = "";
  EXPECT_EQ(locate_spot_on_image(other_group, in_b), E::LinkedInside);
}

// The indexed lookup must answer as the plain scan does, whatever the links.
TEST(ImageLinkIndex, AnswersAsTheScanOfAllLinks) {
  const std::vector<std::vector<Link>> link_lists = {
      {},
      {{"", "S", 4, {}}},
      {{"A", "S", 4, {}}},
      {{"A", "S", 4, {}}, {"B", "S", 4, {}}},
      {{"A", "S", 4, {}}, {"", "S", 4, {}}},  // an empty group after a named one
      {{"A", "S", 4, {}}, {"A", "S", 4, {}}},  // the same link twice
      {{"", "S", 4, {}}, {"", "S", 4, {}}},
      {{"A", "S", 5, {}}, {"A", "T", 4, {}}, {"", "T", 5, {}}},  // near misses only
      {{"A", "", 4, {}}, {"", "S", 0, {}}},
  };
  // 27 combinations of group, sample and number, including empty texts and number 0, plus two
  // spots that differ in position. An empty key must be looked up like any other, and an empty
  // group must also act as a wildcard on either side.
  std::vector<Spot> spots;
  for (const char* group : {"", "A", "B"})
    for (const char* sample : {"", "S", "T"})
      for (std::uint32_t no : {0u, 4u, 5u}) {
        Spot spot = at(0.1, 0);
        spot.group = group;
        spot.sample = sample;
        spot.no = no;
        spots.push_back(spot);
      }
  Spot outside = at(0.6, 0), no_stage = at(0, 0);
  no_stage.stage.reset();
  spots.push_back(outside);
  spots.push_back(no_stage);

  std::size_t linked = 0;
  for (const std::vector<Link>& links : link_lists) {
    Image image = frame();
    image.links = links;
    // The links are set before the index is built from the image.
    const ImageLinkIndex index(image);
    for (const Spot& spot : spots) {
      const std::string where = "links " + std::to_string(links.size()) + ", spot " + spot.group + "/" +
                                spot.sample + "/" + std::to_string(spot.no);
      EXPECT_EQ(index.links(spot), spot_linked_to_image(image, spot)) << where;
      EXPECT_EQ(locate_spot_on_image(image, index, spot), locate_spot_on_image(image, spot)) << where;
      // Counts the linked pairs, because the comparisons above would also pass if both lookups
      // always answered no.
      linked += spot_linked_to_image(image, spot);
    }
  }
  EXPECT_GT(linked, 0u);  // the table holds linked and unlinked pairs
}

TEST(LocateSpotOnImage, SessionTimes) {
  struct Case {
    std::string spot_time, image_time;
    E verdict;
  };
  // Up to and including 720 minutes apart counts as one session. If either time cannot be read,
  // the date parts are compared as text instead, and a blank picture time raises no doubt.
  const std::vector<Case> cases = {
      {"2026/01/15 23:00:00", "2026/01/16 11:00:00", E::Inside},              // 720 minutes
      {"2026/01/15 23:00:00", "2026/01/16 11:01:00", E::InsideOtherSession},  // 721 minutes
      {"2026/02/28 23:00", "2026/03/01 01:00", E::Inside},                    // across a month end
      {"2024/12/31 23:00", "2025/01/01 01:00", E::Inside},
      {"15.01.2026 10:01", "2026/01/15 09:50:00", E::InsideOtherSession},     // year 15: first bytes differ
      {"2026/01/15 late", "2026/01/15 early", E::Inside},                     // same date part
      {"2026/01/15 10:01:00", " ", E::Inside},                                // picture without time
      {"2026/01/15 10:01:00", "99999999999999999999/01/15 10:00", E::InsideOtherSession},
      // Fields that overflow minute arithmetic do not read: the date texts decide.
      {"9223372036854775807/01/01 00:00", "9223372036854775807/01/01 00:00", E::Inside},
      {"2026/01/15 9223372036854775807:00", "2026/01/15 00:00", E::Inside},
      {"2026/01/15 00:9223372036854775807", "2026/01/16 00:00", E::InsideOtherSession},
  };
  for (const Case& c : cases) {
    Image image = frame();
    image.time = c.image_time;
    // The spot is inside the frame and the image has no links, so only the times can change the
    // verdict.
    EXPECT_EQ(locate_spot_on_image(image, at(0.1, 0, c.spot_time)), c.verdict) << c.spot_time << " / " << c.image_time;
  }
}

TEST(ParseMinutes, ReadsAndRefuses) {
  // Only differences between two results are checked, so the starting point of the minute count
  // stays free.
  EXPECT_EQ(*parse_minutes("2026/01/16 11:00:00") - *parse_minutes("2026/01/15 23:00:00"), 720);
  EXPECT_EQ(*parse_minutes("2026/02/01 00:00") - *parse_minutes("2026/01/31 00:00"), 1440);
  // February 2026 has 28 days, so day 31 runs three days into March.
  EXPECT_EQ(*parse_minutes("2026/02/31 00:00"), *parse_minutes("2026/03/03 00:00"));  // day counts on
  EXPECT_EQ(*parse_minutes("2026/01/15 25:00"), *parse_minutes("2026/01/16 01:00"));  // hour not checked
  EXPECT_EQ(*parse_minutes("2024/03/01 00:00") - *parse_minutes("2024/02/28 00:00"), 2 * 1440);  // leap year
  // 2100 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_EQ(*parse_minutes("2100/03/01 00:00") - *parse_minutes("2100/02/28 00:00"), 1440);
  EXPECT_EQ(*parse_minutes("2026/01/15 10:00:59.5 7"), *parse_minutes("2026/01/15 10:00"));  // later numbers unused
  // Month must be 1 to 12 and day 1 to 31, and a time of day is required. A seconds field too
  // large to read refuses the whole text, although seconds do not enter the result.
  for (const char* text : {"2026/01/15", "2026/13/01 00:00", "2026/00/01 00:00", "2026/01/00 00:00", "2026/01/32 00:00",
                           "1899/12/31 23:59", "99999999999999999999/01/01 00:00",
                           "9223372036854775807/01/01 00:00", "2026/01/15 9223372036854775807:00",
                           "2026/01/15 00:9223372036854775807", "2026/01/15 10:00:99999999999999999999", "",
                           "no digits"})
    EXPECT_FALSE(parse_minutes(text).has_value()) << text;
}

TEST(BestImageForSpot, LinkedThenMagnificationLaterWinsTie) {
  // The result is an index into the list passed in, so the same image can be expected at 0 or at 1
  // depending on the order.
  Image low = frame(), high = frame(), far = frame();
  low.mag = 200;
  high.mag = 500;
  far.stage = {50.0, 50.0};
  EXPECT_EQ(best_image_for_spot({low, high}, at(0.1, 0)), 1u);
  EXPECT_EQ(best_image_for_spot({high, low}, at(0.1, 0)), 0u);
  EXPECT_EQ(best_image_for_spot({low, low}, at(0.1, 0)), 1u);
  Image linked_far = far;
  // Lowest magnification of the three and 50 mm away from the spot: only the link can make it win.
  linked_far.mag = 10;
  linked_far.links.push_back({"G", "S", 4, {0, 0}});
  EXPECT_EQ(best_image_for_spot({high, linked_far, low}, at(0.1, 0)), 1u);
  EXPECT_EQ(best_image_for_spot({far, far}, at(0.1, 0)), std::nullopt);
  EXPECT_EQ(best_image_for_spot({}, at(0.1, 0)), std::nullopt);
}

TEST(LocateSpotOnImage, DemoAnalysisOneIsLinkedInside) {
  Image demo;
  demo.mag = 200;
  // 1280 pixels of 0.46875 um make 0.6 mm and 960 make 0.45 mm. The spot is 0.2123 mm right of and
  // 0.1359 mm below the centre in stage terms, so fx = 0.5 - 0.2123/0.6 = 0.146 and fy = 0.5 -
  // 0.1359/0.45 = 0.198.
  demo.pixel_um = 0.46875;
  demo.stage = {10.0, 20.0};
  demo.full = {1280.0, 960.0};
  demo.links.push_back({"DEMO", "DEMO_0001_QNT", 1, {0, 0}});
  Spot spot = at(10.2123, 19.8641);
  spot.group = "DEMO";
  spot.sample = "DEMO_0001_QNT";
  spot.no = 1;
  const auto f = spot_frame_position(demo, spot);
  EXPECT_NEAR((*f)[0], 0.146, 0.0005);
  EXPECT_NEAR((*f)[1], 0.198, 0.0005);
  EXPECT_EQ(locate_spot_on_image(demo, spot), E::LinkedInside);
}

}  // namespace
}  // namespace quarvel
