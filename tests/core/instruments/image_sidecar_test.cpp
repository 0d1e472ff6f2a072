/*
 * Exercises the reading of a picture's calibration from a text sidecar plus an optional second
 * text, and of analysis positions from an XML file. The small lookups come first: a value by key,
 * a list of numbers, an element's text. The picture tests then feed in a fixture and short inline
 * texts, pinning down which source wins, what is computed when a key is absent, and which inputs
 * yield no picture. The last tests cover position entries and the ones passed over.
 */
#include "core/instruments/image_sidecar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarvel {
namespace {

// Binary mode keeps carriage returns as they are in the file. A file that cannot be opened gives
// an empty string, so the failure only shows in the caller's first assertion.
std::string read_fixture(const std::string& relative) {
  std::ifstream in(std::string(QUARVEL_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SidecarValue, MatchingRules) {
  const std::string text =
      "CM_MAGNIFICATION 5\n"
      "$CM_MAG\n"
      "$$CM_MAG  200 \r\n"
      "CM_MAG 300\n"
      "cm_signal COMPO\n";
  // The longer key is no match, the bare key without a following blank is passed over, and the
  // first remaining line wins over the later 300, with its dollar signs and trailing blanks
  // stripped.
  EXPECT_EQ(sidecar_value(text, "CM_MAG"), "200");
  EXPECT_EQ(sidecar_value(text, "CM_SIGNAL"), std::nullopt);  // case must match
  EXPECT_EQ(sidecar_value("$CM_SIGNAL \n", "CM_SIGNAL"), "");
  EXPECT_EQ(sidecar_value("", "CM_MAG"), std::nullopt);
}

TEST(ParseNumberList, SkipsUnreadablePieces) {
  EXPECT_EQ(parse_number_list("10.0 20.0 11.0 0 0 0"), (std::vector<double>{10, 20, 11, 0, 0, 0}));
  // Dropped pieces leave no gap, so later numbers move forward: 10 ends up at index 0.
  EXPECT_EQ(parse_number_list("x 10 20"), (std::vector<double>{10, 20}));
  EXPECT_TRUE(parse_number_list("").empty());
}

TEST(XmlElementText, FirstElementTrimmed) {
  // Entities stay undecoded, and only an opening tag without attributes matches.
  EXPECT_EQ(xml_element_text("<a> x &amp; y </a><a>2</a>", "a"), "x &amp; y");
  EXPECT_EQ(xml_element_text("<a id=\"1\">x</a>", "a"), std::nullopt);
  EXPECT_EQ(xml_element_text("</a><a>x", "a"), std::nullopt);
}

TEST(ReadImageSidecar, DemoSidecar) {
  const auto image = read_image_sidecar(read_fixture("session_demo/image001.txt"), std::nullopt);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->mag, 200.0);
  // Agrees with the magnification formula used below: 120000 / (1280 * 200) = 0.46875.
  EXPECT_EQ(image->pixel_um, 0.46875);
  EXPECT_EQ(image->rotation, 0.0);
  EXPECT_EQ(image->stage, (std::array<double, 2>{10.0, 20.0}));
  EXPECT_EQ(image->full, (std::array<double, 2>{1280.0, 960.0}));
  EXPECT_EQ(image->signal, "COMPO");
  EXPECT_EQ(image->time, "2026/01/15 09:50:00");
  EXPECT_TRUE(image->path.empty() && image->name.empty() && image->links.empty());
  EXPECT_FALSE(image->flip_x || image->flip_y || image->reverse_rotation || image->ignore_rotation);
}

TEST(ReadImageSidecar, FallbacksAndPrecedence) {
  const std::string base = "$CM_MAG 100\n$CM_STAGE_POS 1 2 3\n";
  {
    const auto image = read_image_sidecar(base, std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->full, (std::array<double, 2>{1280.0, 960.0}));
    EXPECT_EQ(image->pixel_um, 120000.0 / (1280.0 * 100.0));
    // Date and time are joined by a blank that stays even when both are absent.
    EXPECT_EQ(image->time, " ");
    EXPECT_EQ(image->signal, "");
  }
  {
    const auto image = read_image_sidecar(base + "$$SM_SCAN_ROTATION 12.5\n",
                                          std::string_view("$XM_VIEW_IMG_SCAN_ROTATION%0 30\n"));
    // The first text's rotation wins and keeps its sign; one taken from the second text is
    // negated, and it also steps in when the first is unreadable.
    EXPECT_EQ(image->rotation, 12.5);
    EXPECT_EQ(read_image_sidecar(base, std::string_view("XM_VIEW_IMG_SCAN_ROTATION%0 30"))->rotation, -30.0);
    EXPECT_EQ(read_image_sidecar(base + "SM_SCAN_ROTATION n/a\n", std::string_view("XM_VIEW_IMG_SCAN_ROTATION%0 30"))
                  ->rotation,
              -30.0);
  }
  {
    const auto image = read_image_sidecar(
        base + "$CM_FULL_SIZE 640 480\n$CM_TIME 11:00:00\n",
        std::string_view("$XM_VIEW_IMG_STAGE_POS%0 7 8\n$XM_VIEW_IMG_PIXEL_SIZE%0 0.25\n"));
    EXPECT_EQ(image->stage, (std::array<double, 2>{7.0, 8.0}));
    EXPECT_EQ(image->pixel_um, 0.25);
    EXPECT_EQ(image->full, (std::array<double, 2>{640.0, 480.0}));
    EXPECT_EQ(image->time, " 11:00:00");
  }
  // An unreadable pixel size falls back to the computed one, 120000 / (640 * 100) = 1.875, whereas
  // an unusable stage position in the second text refuses the picture.
  EXPECT_EQ(read_image_sidecar(base + "$CM_FULL_SIZE 640 480\n", std::string_view("XM_VIEW_IMG_PIXEL_SIZE%0 fine"))
                ->pixel_um,
            120000.0 / (640.0 * 100.0));
}

TEST(ReadImageSidecar, RefusesUncalibratedPictures) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$CM_MAG 100\n", ""},                                       // no stage
      {"$CM_STAGE_POS 1 2\n", ""},                                 // no magnification
      {"$CM_MAG x\n$CM_STAGE_POS 1 2\n", ""},
      {"$CM_MAG 0\n$CM_STAGE_POS 1 2\n", ""},
      {"$CM_MAG -5\n$CM_STAGE_POS 1 2\n", ""},
      {"$CM_MAG nan\n$CM_STAGE_POS 1 2\n", ""},
      {"$CM_MAG 100\n$CM_STAGE_POS 1\n", ""},
      {"$CM_MAG 100\n$CM_STAGE_POS 1 2\n$CM_FULL_SIZE 640\n", ""},
      {"$CM_MAG 100\n$CM_STAGE_POS 1 2\n$CM_FULL_SIZE 640 0\n", ""},
      {"$CM_MAG 100\n$CM_STAGE_POS 1 2\n", "$XM_VIEW_IMG_STAGE_POS%0 5\n"},  // the .ipr key wins even unusable
  };
  for (const auto& [txt, ipr] : cases)
    EXPECT_FALSE(read_image_sidecar(txt, std::string_view(ipr)).has_value()) << txt << ipr;
}

TEST(ReadPosinfoLinks, DemoPositionFile) {
  const auto links = read_posinfo_links(read_fixture("session_demo/image001_PosInfo.xml"));
  // Must stop the test on a mismatch, since entries 0 and 24 are indexed next.
  ASSERT_EQ(links.size(), 25u);
  EXPECT_EQ(links[0], (Link{"DEMO", "DEMO_0001_QNT", 1, {0.0, 0.0}}));
  EXPECT_EQ(links[24].no, 25u);
}

TEST(ReadPosinfoLinks, EntriesItCannotUseAreSkipped) {
  const std::string text =
      "<AnalysisPositions>"
      "<AnalysisPositionData><DataString>a;b;c;DEMO</DataString></AnalysisPositionData>"
      "<AnalysisPositionData><DataString>a;b;c;S1; 7 ;x</DataString></AnalysisPositionData>"
      "<AnalysisPositionData><ImageOffset>1 2</ImageOffset></AnalysisPositionData>"
      "<AnalysisPositionData><DataString>;;;G/sub\\S2;x</DataString><ImageOffset>3.5</ImageOffset>"
      "</AnalysisPositionData>"
      "<AnalysisPositionData><DataString>;;;G\\;2</DataString><ImageOffset>1 2 3</ImageOffset>"
      "</AnalysisPositionData>";
  const auto links = read_posinfo_links(text);
  ASSERT_EQ(links.size(), 3u);
  // The fourth field is split at its last slash or backslash and only the nearest folder is kept,
  // so G/sub\S2 gives sub and S2. An unreadable fifth field gives 0, but an absent one drops the
  // entry. Missing offsets become 0 and a third number is ignored.
  EXPECT_EQ(links[0], (Link{"", "S1", 7, {0.0, 0.0}}));
  EXPECT_EQ(links[1], (Link{"sub", "S2", 0, {3.5, 0.0}}));
  EXPECT_EQ(links[2], (Link{"G", "", 2, {1.0, 2.0}}));
  EXPECT_TRUE(read_posinfo_links("no entries here").empty());
}

}  // namespace
}  // namespace quarvel
