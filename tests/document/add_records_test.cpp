#include "document/add_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/instruments/jeol_session.h"

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Spot spot(std::string group, std::string sample, std::uint32_t no, double total, std::string source = "a") {
  Spot s;
  s.group = std::move(group);
  s.sample = std::move(sample);
  s.no = no;
  s.total = total;
  s.oxides = {{"SiO2", 40.9}, {"MgO", 49.1}, {"FeO", 9.5}};
  s.source = std::move(source);
  return s;
}

Image image(std::string name, std::string path) {
  Image i;
  i.name = std::move(name);
  i.path = std::move(path);
  i.pixel_um = 0.1;
  i.time = "2024/01/01 10:00";
  i.stage = {1.0, 2.0};
  return i;
}

TEST(AddAnalyses, NewRowsAreUnidentifiedUnusedAndHaveSuggestions) {
  Doc doc;
  EXPECT_EQ(add_analyses(doc, {spot("g", "s", 1, 99.5)}), "Imported 1 analyses; skipped 0 already present.");
  ASSERT_EQ(doc.spots.size(), 1u);
  EXPECT_EQ(doc.spots[0].phase, "Unidentified");
  EXPECT_FALSE(doc.spots[0].include);
  EXPECT_TRUE(doc.spots[0].population.empty());
  EXPECT_TRUE(doc.spots[0].reason.empty());
  EXPECT_FALSE(doc.spots[0].candidates.empty());
  EXPECT_EQ(doc.spots[0].candidates[0].phase, "Olivine");
}

TEST(AddAnalyses, DuplicatesWithinACallAndAcrossImports) {
  Doc doc;
  // Totals closer than 0.001 are one analysis; 0.002 apart are two.
  EXPECT_EQ(add_analyses(doc, {spot("g", "s", 1, 99.1234), spot("g", "s", 1, 99.1240), spot("g", "s", 2, 99.123),
                               spot("g", "s", 2, 99.125), spot("h", "s", 1, 99.1234), spot("g", "t", 1, 99.1234)}),
            "Imported 5 analyses; skipped 1 already present.");
  // The same session read again from another folder adds nothing.
  std::vector<Spot> again;
  for (const auto& r : doc.spots) {
    again.push_back(r.spot);
    again.back().source = "b";
  }
  EXPECT_EQ(add_analyses(doc, again), "Imported 0 analyses; skipped 5 already present.");
  EXPECT_EQ(doc.spots.size(), 5u);
}

// Rows compared among themselves ahead (on a worker) are added as if added
// one by one: a row the project holds can decide a later row of the batch.
TEST(AddAnalyses, PreparedAheadTheSameAsOneByOne) {
  const auto rows = [](std::vector<Spot> spots) { return new_analysis_rows(std::move(spots)); };
  struct Case {
    const char* what;
    std::vector<Spot> held, incoming;
    std::string status;
    std::size_t spots;
  };
  const std::vector<Case> cases{
      {"empty project, repeats in the batch", {}, {spot("g", "s", 1, 99.1), spot("g", "s", 1, 99.1005)},
       "Imported 1 analyses; skipped 1 already present.", 1},
      // 99.1009 repeats the held row and is skipped; 99.1018 repeats only the
      // skipped row, not the held one, so it is added.
      {"held row turns the batch", {spot("g", "s", 1, 99.1)}, {spot("g", "s", 1, 99.1009), spot("g", "s", 1, 99.1018)},
       "Imported 1 analyses; skipped 1 already present.", 2},
      {"other keys untouched", {spot("g", "s", 1, 99.1)}, {spot("g", "s", 2, 99.1), spot("g", "s", 2, 99.1)},
       "Imported 1 analyses; skipped 1 already present.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc;
    add_analyses(doc, c.held);
    Doc one_by_one = doc;
    EXPECT_EQ(add_prepared_analyses(doc, prepare_analyses(rows(c.incoming))), c.status);
    EXPECT_EQ(doc.spots.size(), c.spots);
    for (const Spot& s : c.incoming) add_analyses(one_by_one, {s});
    EXPECT_EQ(doc.spots, one_by_one.spots);
  }
}

// Room made ahead for the project's rows changes how the list grows, never
// what it holds: the project's rows first, in order, then the batch's kept.
TEST(AddAnalyses, RoomMadeAheadJoinsTheSameRows) {
  const std::vector<Spot> held{spot("g", "s", 1, 99.1), spot("g", "s", 2, 99.2), spot("g", "t", 1, 99.3)};
  const std::vector<Spot> incoming{spot("g", "s", 2, 99.2), spot("g", "u", 1, 98.0), spot("g", "u", 1, 98.0),
                                   spot("g", "s", 1, 99.5)};
  Doc expected;
  add_analyses(expected, held);
  const std::string expected_status = add_analyses(expected, incoming);
  ASSERT_EQ(expected_status, "Imported 2 analyses; skipped 2 already present.");
  // Room for as many rows as the project holds, more, fewer (it grew since),
  // and none; and the project emptied since the room was made.
  for (const std::size_t room_for : {held.size(), held.size() + 10, std::size_t{1}, std::size_t{0}}) {
    SCOPED_TRACE(room_for);
    Doc doc;
    add_analyses(doc, held);
    PreparedAnalyses prepared = prepare_analyses(new_analysis_rows(incoming), room_for);
    EXPECT_EQ(join_prepared_analyses(doc, prepared), expected_status);
    EXPECT_EQ(doc.spots, expected.spots);
  }
  Doc emptied;
  PreparedAnalyses prepared = prepare_analyses(new_analysis_rows(incoming), held.size());
  EXPECT_EQ(join_prepared_analyses(emptied, prepared), "Imported 3 analyses; skipped 1 already present.");
  ASSERT_EQ(emptied.spots.size(), 3u);
  EXPECT_EQ(emptied.spots[2].spot, incoming[3]);
}

TEST(AddAnalyses, AnalysesWithoutATotalAreKnownByTheirOtherFields) {
  Doc doc;
  Spot other = spot("g", "s", 1, NaN);
  other.oxides[0].second = 41.0;
  EXPECT_EQ(add_analyses(doc, {spot("g", "s", 1, NaN), other, spot("g", "s", 1, 99.0)}),
            "Imported 3 analyses; skipped 0 already present.");
  // Importing the same file again must not double them.
  EXPECT_EQ(add_analyses(doc, {spot("g", "s", 1, NaN, "b"), other, spot("g", "s", 1, 99.0)}),
            "Imported 0 analyses; skipped 3 already present.");
  Spot moved = spot("g", "s", 1, NaN);
  moved.stage = std::array<double, 3>{1, 2, 3};
  Spot later = spot("g", "s", 1, NaN);
  later.time = "later";
  EXPECT_EQ(add_analyses(doc, {moved, later}), "Imported 2 analyses; skipped 0 already present.");
}

// A session reader takes "inf" and "1e999" as totals; reading such a folder
// again must not add its analyses a second time.
TEST(AddAnalyses, InfiniteTotalsAreTheSameTotalOnTheSecondImport) {
  const std::string elem = "    1 2 SiO2 MgO \n    2 2 SiO2 MgO \n    3 2 SiO2 MgO \n    4 2 SiO2 MgO \n";
  const std::string wt = "    1 2 40.0 50.0 1e999 \n    2 2 40.0 50.0 -inf \n    3 2 40.0 50.0 inf \n"
                         "    4 2 40.0 50.0 99.5 \n";
  const auto read = [&] { return parse_qnt_session(elem, wt, std::nullopt, std::nullopt, "/runs/R1"); };
  ASSERT_EQ(read().size(), 4u);
  ASSERT_TRUE(std::isinf(read()[0].total));
  Doc doc;
  EXPECT_EQ(add_analyses(doc, read()), "Imported 4 analyses; skipped 0 already present.");
  EXPECT_EQ(add_analyses(doc, read()), "Imported 0 analyses; skipped 4 already present.");

  // Opposite infinities, or an infinite and a finite total, are different analyses.
  constexpr double inf = std::numeric_limits<double>::infinity();
  Doc other;
  EXPECT_EQ(add_analyses(other, {spot("g", "s", 1, inf), spot("g", "s", 1, -inf), spot("g", "s", 1, 1e308)}),
            "Imported 3 analyses; skipped 0 already present.");
}

TEST(AddImages, DuplicatesByPathOrCalibrationAndNameOrder) {
  Doc doc;
  doc.images = {image("c", "/x/c.tif"), image("a", "/x/a.tif"), image("b", "/x/b.tif")};  // unsorted before
  EXPECT_EQ(add_images(doc, {}), " 3 BSE images with calibration.");
  EXPECT_EQ(doc.images[0].name, "a");  // any import sorts the whole list

  Image same_path = image("z", "/x/a.tif");
  same_path.mag = 500;
  Image same_calibration = image("b", "/y/b.tif");
  Image nan_pixel = image("d", "/y/d.tif");
  nan_pixel.pixel_um = NaN;
  Image nan_again = image("d", "/y/d2.tif");
  nan_again.pixel_um = NaN;
  Image b_later = image("b", "/z/b.tif");
  b_later.time = "2024/01/02 10:00";
  EXPECT_EQ(add_images(doc, {same_path, same_calibration, nan_pixel, nan_again, b_later}),
            " 6 BSE images with calibration.");
  std::vector<std::string> paths;
  for (const auto& i : doc.images) paths.push_back(i.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/x/a.tif", "/x/b.tif", "/z/b.tif", "/x/c.tif", "/y/d.tif", "/y/d2.tif"}));
}

TEST(AddImages, NoImagesKeepsTheProjectCount) {
  Doc doc;
  doc.images = {image("a", "1"), image("b", "2"), image("c", "3")};
  std::vector<Spot> five;
  for (std::uint32_t i = 1; i <= 5; ++i) five.push_back(spot("g", "s", i, 100));
  const std::string status = add_analyses(doc, five) + add_images(doc, {});
  EXPECT_EQ(status, "Imported 5 analyses; skipped 0 already present. 3 BSE images with calibration.");
}

}  // namespace
}  // namespace quarvel
