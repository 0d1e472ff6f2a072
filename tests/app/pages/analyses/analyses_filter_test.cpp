#include "app/pages/analyses/analyses_filter.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/pages/analyses/analyses_fixture.h"

namespace quarvel {
namespace {

using testing::analysis_row;
using testing::suggestions;

const double NAN_TOTAL = std::numeric_limits<double>::quiet_NaN();

// One row per kind the filters tell apart.
std::vector<SpotRow> mixed_rows() {
  std::vector<SpotRow> rows = {
      analysis_row("Ol-run", 3, "Olivine", 98.5),           // 0: anhydrous, inside the range (limit)
      analysis_row("cpx", 12, "Olivine", 98.49),            // 1: anhydrous, below the range
      analysis_row("cpx", 120, "Olivine", NAN_TOTAL),       // 2: no total: outside
      analysis_row("amp", 4, "Amphibole", 95.0),            // 3: hydrous: no total rule
      analysis_row("x", 5, "Unidentified", 99.0),           // 4: ambiguous
      analysis_row("x", 6, "Unidentified", 99.0),           // 5: comment names a phase
      analysis_row("x", 7, "", 99.0),                       // 6: empty phase: not unassigned
      analysis_row("x", 8, "olivine", 50.0),                // 7: no class (case differs)
  };
  rows[4].candidates = suggestions({"Amphibole", "Silicate glass/melt"});
  rows[5].candidates = suggestions({"Amphibole", "Silicate glass/melt"});
  rows[5].spot.comment = "ol rim";
  rows[6].candidates = suggestions({"Silicate glass/melt", "Amphibole"});
  rows[0].include = rows[3].include = true;
  return rows;
}

TEST(AnalysesFilter, EachValueOnAMixedSet) {
  const auto rows = mixed_rows();
  std::vector<std::optional<OutlierFlag>> marks(rows.size());
  marks[2] = OutlierFlag{6, 4.2};
  marks[3] = OutlierFlag{0, -5.0};
  struct Case {
    AnalysesFilter filter;
    std::vector<std::size_t> shown;
  };
  const Case cases[] = {
      {AnalysesFilter::All, {0, 1, 2, 3, 4, 5, 6, 7}},
      {AnalysesFilter::Unassigned, {4, 5}},
      {AnalysesFilter::Ambiguous, {4}},
      {AnalysesFilter::OutsideTotalRule, {1, 2}},
      {AnalysesFilter::Outliers, {2, 3}},
      {AnalysesFilter::Included, {0, 3}},
      {AnalysesFilter::Excluded, {1, 2, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter_analysis_rows(rows, marks, c.filter, ""), c.shown) << analyses_filter_text(c.filter);
  }
}

TEST(AnalysesFilter, AmbiguousNeedsGlassSecondAndNoPhaseInTheComment) {
  SpotRow row = analysis_row("s", 1, "Unidentified", 99.0);
  row.candidates = suggestions({"Amphibole", "Silicate glass/melt"});
  EXPECT_TRUE(is_ambiguous(row));
  row.spot.comment = "amp";
  EXPECT_FALSE(is_ambiguous(row));
  row.spot.comment = "spot near rim";
  EXPECT_TRUE(is_ambiguous(row));
  row.candidates = suggestions({"Silicate glass/melt", "Amphibole"});
  EXPECT_FALSE(is_ambiguous(row));
  row.candidates = suggestions({"Amphibole"});
  EXPECT_FALSE(is_ambiguous(row));
  row.candidates = suggestions({"Biotite group", "Silicate glass/melt", "Amphibole"});
  row.phase = "Biotite group";
  EXPECT_FALSE(is_ambiguous(row));
}

TEST(AnalysesFilter, TextSearchesEveryRowTextInAnyCase) {
  auto rows = mixed_rows();
  rows[3].population = "Rim zone";
  rows[7].reason = "kept: ZONED";
  rows[1].spot.comment = "near crack";
  const std::vector<std::optional<OutlierFlag>> marks(rows.size());
  struct Case {
    const char* typed;
    std::vector<std::size_t> shown;
  };
  const Case cases[] = {
      {"  OL \t", {0, 1, 2, 3, 4, 5, 7}},  // Ol-run, Olivine, olivine, Amphibole, "ol rim"; trimmed
      {"/12", {1, 2}},                  // an id whose point number begins with 12
      {"cpx/120", {2}},                 // the id is one text
      {"rim", {3, 5}},                  // population, comment
      {"zoned", {7}},                   // note
      {"glass", {6}},                   // first suggestion only
      {"CRACK", {1}},                   // comment
      {"", {0, 1, 2, 3, 4, 5, 6, 7}},   // empty: every row
      {"   ", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"nothing like it", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter_analysis_rows(rows, marks, AnalysesFilter::All, prepare_filter_needle(c.typed)), c.shown)
        << c.typed;
  }
  // Both tests must pass.
  EXPECT_EQ(filter_analysis_rows(rows, marks, AnalysesFilter::OutsideTotalRule, prepare_filter_needle("/120")),
            (std::vector<std::size_t>{2}));
}

TEST(AnalysesFilter, LowerCaseByTheFullUnicodeMapping) {
  // Capital I with dot above lower-cases to i and a combining dot: as a
  // needle it finds that pair, not a plain i.
  EXPECT_EQ(unicode_lowercase("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(unicode_lowercase("\xC3\x96L FL\xC3\x84" "CHE"), "\xC3\xB6l fl\xC3\xA4" "che");
  EXPECT_EQ(unicode_lowercase("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // final sigma

  std::vector<SpotRow> rows = {analysis_row("s", 1, "Olivine", 99.0), analysis_row("s", 2, "Olivine", 99.0),
                               analysis_row("s", 3, "Olivine", 99.0), analysis_row("s", 4, "Olivine", 99.0)};
  rows[1].spot.comment = "\xC4\xB0nclusion";             // İnclusion
  rows[2].population = "\xC3\xB6lfleck";                 // ölfleck
  rows[3].reason = "\xE2\x84\xAA-feldspar nearby";       // Kelvin sign, whose lower case is k
  const std::vector<std::optional<OutlierFlag>> marks(rows.size());
  auto shown = [&](const char* typed) {
    return filter_analysis_rows(rows, marks, AnalysesFilter::All, prepare_filter_needle(typed));
  };
  EXPECT_EQ(shown("\xC4\xB0"), (std::vector<std::size_t>{1}));  // not the i of Olivine
  EXPECT_EQ(shown("\xC4\xB0NCL"), (std::vector<std::size_t>{1}));
  EXPECT_EQ(shown("\xC3\x96LF"), (std::vector<std::size_t>{2}));
  EXPECT_EQ(shown("K-F"), (std::vector<std::size_t>{3}));
}

TEST(AnalysesFilter, TextSearchAgreesWithLowerCasingEveryText) {
  // Texts of letters in both cases, digits, the bytes next to the letters
  // ('@', '[', '`', '{'), blanks and a few non-ASCII letters; needles cut out
  // of them or made up.
  std::mt19937 random(3);
  const std::vector<std::string> pieces = {"a", "B", "m", "M", "z", "Z", "0", "7", "@", "[", "`", "{", "/", " ", "-",
                                           "\xC3\x84", "\xC3\xA4", "\xC4\xB0", "\xE2\x84\xAA"};
  const auto text = [&](std::size_t most) {
    std::string t;
    for (std::size_t n = random() % (most + 1); n > 0; --n) t += pieces[random() % pieces.size()];
    return t;
  };
  std::size_t found = 0;
  for (int round = 0; round < 3000; ++round) {
    SpotRow row = analysis_row(text(6), static_cast<std::uint32_t>(random() % 300), text(5), 99.0);
    row.population = text(3);
    row.spot.comment = text(8);
    row.reason = text(4);
    if (random() % 2) row.candidates = suggestions({"Olivine"});
    const std::vector<std::string> texts = {row.spot.sample + "/" + std::to_string(row.spot.no), row.phase,
                                            row.population, row.spot.comment, row.reason,
                                            row.candidates.empty() ? "" : row.candidates.front().phase};
    std::string needle;
    if (random() % 3 == 0) {
      needle = prepare_filter_needle(text(2));
    } else {
      const std::string& from = texts[random() % texts.size()];
      const std::size_t at = from.empty() ? 0 : random() % from.size();
      needle = prepare_filter_needle(from.substr(at, random() % 4 + 1));
    }
    bool expected = needle.empty();
    for (const std::string& t : texts) expected |= unicode_lowercase(t).find(needle) != std::string::npos;
    found += expected;
    ASSERT_EQ(row_contains_needle(row, needle), expected) << "needle '" << needle << "' in " << texts[0] << " | "
                                                          << texts[1] << " | " << texts[3];
  }
  EXPECT_GT(found, 1000u);
  EXPECT_LT(found, 2900u);
}

}  // namespace
}  // namespace quarvel
