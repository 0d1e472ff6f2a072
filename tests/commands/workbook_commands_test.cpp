/*
 * Takes the demo session folder through import, document building and workbook writing, then
 * parses the written bytes to check the result. Import fills the spot and image lists, which both
 * the document and the workbook are built from, so counts in one can be checked against the other.
 * An empty session goes through the same writer to pin down what remains without data.
 */
#include "commands/workbook_commands.h"

#include <gtest/gtest.h>

#include "../exports/xlsx_read.h"
#include "platform/session_folder.h"

namespace quarvel {
namespace {

using testing::read_workbook;

const std::string DEMO = std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo";

std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SessionWorkbook, FirstSuggestionsAcceptedAndMeansBuilt) {
  std::vector<Spot> spots;
  std::vector<Image> images;
  import_session_folder(DEMO, spots, images);
  ASSERT_FALSE(spots.empty());
  ASSERT_EQ(images.size(), 1u);
  // The same analyses twice: the second copy is taken for the first.
  std::vector<Spot> twice = spots;
  twice.insert(twice.end(), spots.begin(), spots.end());
  const Doc doc = imported_session_document(twice, images);
  ASSERT_EQ(doc.spots.size(), spots.size());
  EXPECT_EQ(doc.images.size(), 1u);
  for (const auto& row : doc.spots) {
    ASSERT_FALSE(row.candidates.empty());
    EXPECT_EQ(row.phase, row.candidates.front().phase);
  }
  ASSERT_FALSE(doc.project.phases.empty());
  // A spot listed under two phases, or an included row left out of the means, would upset this
  // sum.
  std::size_t in_means = 0;
  for (const auto& phase : doc.project.phases) in_means += phase.spot_ids.size();
  std::size_t included = 0;
  for (const auto& row : doc.spots) included += row.include;
  EXPECT_EQ(in_means, included);

  auto bytes = session_workbook_bytes(spots, images);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const auto book = read_workbook(as_bytes(*bytes));
  const auto names = book.names();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "Raw data");
  EXPECT_EQ(names[1], "Final");
  EXPECT_EQ(names.back(), "Manifest");
  EXPECT_NE(book.sheet("Images"), nullptr);
  // One header row comes on top of one row per spot.
  EXPECT_EQ(book.sheet("Raw data")->row_count(), spots.size() + 1);
  EXPECT_EQ(book.sheet("Final")->str(0, 0), doc.project.phases[0].phase.name);
  EXPECT_EQ(book.sheet("Manifest")->str(7, 1), std::to_string(spots.size()));
}

// With no spots there is no raw data sheet ahead of Final, so Final moves to the front, while
// Manifest still closes the book.
TEST(SessionWorkbook, AnEmptySessionStillGivesAWorkbook) {
  auto bytes = session_workbook_bytes({}, {});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const auto names = read_workbook(as_bytes(*bytes)).names();
  EXPECT_EQ(names.front(), "Final");
  EXPECT_EQ(names.back(), "Manifest");
}

}  // namespace
}  // namespace quarvel
