#include "app/pages/analyses/analyses_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "app/pages/analyses/analyses_fixture.h"

namespace quarvel {
namespace {

using testing::analysis_row;
using testing::suggestions;

const double INF = std::numeric_limits<double>::infinity();
const double NAN_TOTAL = std::numeric_limits<double>::quiet_NaN();
// The not-a-number that x86 arithmetic produces has its sign bit set.
const double NEGATIVE_NAN = std::bit_cast<double>(0xFFF8000000000000ull);

struct Sorted {
  std::vector<SpotRow> rows;
  OutlierMarks marks;
  std::vector<std::size_t> operator()(SortColumn column, bool ascending) const {
    std::vector<std::size_t> visible(rows.size());
    for (std::size_t i = 0; i < visible.size(); ++i) visible[i] = i;
    const AnalysesSort sort{column, ascending};
    sort_analysis_rows(visible, sort, rows, marks);
    // The key-based sort agrees with the comparison of two rows.
    std::vector<std::size_t> by_compare(rows.size());
    for (std::size_t i = 0; i < by_compare.size(); ++i) by_compare[i] = i;
    std::stable_sort(by_compare.begin(), by_compare.end(),
                     [&](std::size_t a, std::size_t b) { return compare_analysis_rows(sort, rows, marks, a, b); });
    EXPECT_EQ(visible, by_compare);
    return visible;
  }
};

using Order = std::vector<std::size_t>;

TEST(AnalysesSort, NumbersInTotalOrderWithTiesInImportOrderBothWays) {
  Sorted sorted;
  sorted.rows = {analysis_row("a", 1, "Olivine", 99.0),        analysis_row("a", 2, "Olivine", NAN_TOTAL),
                 analysis_row("a", 3, "Olivine", -INF),        analysis_row("a", 4, "Olivine", 99.0),
                 analysis_row("a", 5, "Olivine", 0.0),         analysis_row("a", 6, "Olivine", -0.0),
                 analysis_row("a", 7, "Olivine", NEGATIVE_NAN), analysis_row("a", 8, "Olivine", 12.0)};
  sorted.marks.resize(sorted.rows.size());
  const SortColumn total{SortKey::Total, ""};
  EXPECT_EQ(sorted(total, true), (Order{2, 5, 4, 7, 0, 3, 1, 6}));
  EXPECT_EQ(sorted(total, false), (Order{1, 6, 0, 3, 7, 4, 5, 2}));
}

TEST(AnalysesSort, MissingMgNumberAndOxideComeFirstAscendingLastDescending) {
  Sorted sorted;
  sorted.rows = {
      analysis_row("a", 1, "Olivine", 99.0, {{"MgO", 49.5}, {"FeO", 9.3}}),   // Mg# 90.5
      analysis_row("a", 2, "Olivine", 99.0, {{"SiO2", 50.0}}),                // no Mg#, no FeO
      analysis_row("a", 3, "Olivine", 99.0, {{"FeOT", 9.3}, {"MgO", 20.0}}),  // FeOT is not the column FeO
      analysis_row("a", 4, "Olivine", 99.0, {{"FeO", 3.0}, {"FeO", 1.0}}),    // the first FeO counts
  };
  sorted.marks.resize(sorted.rows.size());
  const SortColumn mg{SortKey::MgNumber, ""};
  EXPECT_EQ(sorted(mg, true), (Order{1, 3, 2, 0}));
  EXPECT_EQ(sorted(mg, false), (Order{0, 2, 3, 1}));
  const SortColumn feo{SortKey::Oxide, "FeO"};
  EXPECT_EQ(sorted(feo, true), (Order{1, 2, 3, 0}));
  EXPECT_EQ(sorted(feo, false), (Order{0, 3, 1, 2}));
  // A column that no analysis has any more keeps the order of import.
  EXPECT_EQ(sorted(SortColumn{SortKey::Oxide, "NiO"}, false), (Order{0, 1, 2, 3}));
}

TEST(AnalysesSort, TextsSpotUseAndOutlierKeys) {
  Sorted sorted;
  sorted.rows = {
      analysis_row("run1", 10, "Olivine", 97.0),       // total outside lab range
      analysis_row("Run2", 1, "Unidentified", 99.0),   // assign a phase first
      analysis_row("run1", 9, "Amphibole", 90.0),      // no total rule for this class
      analysis_row("run", 50, "Olivine", 99.0),        // total in lab range
      analysis_row("run1", 9, "olivine", 99.0),        // no class: assign a phase first
  };
  sorted.rows[0].population = "rim";
  sorted.rows[2].population = "Core";
  sorted.rows[3].population = "core";
  sorted.rows[1].candidates = suggestions({"Olivine"});
  sorted.rows[3].candidates = suggestions({"Clinopyroxene", "Olivine"});
  sorted.rows[4].candidates = suggestions({"Amphibole"});
  sorted.rows[2].include = sorted.rows[4].include = true;
  sorted.marks.resize(sorted.rows.size());
  sorted.marks[3] = OutlierFlag{6, -8.0};
  sorted.marks[0] = OutlierFlag{0, 4.0};

  struct Case {
    SortKey key;
    Order ascending;
  };
  const Case cases[] = {
      // The groups in the order of their words.
      {SortKey::TotalRule, {1, 4, 2, 3, 0}},
      // Byte order: upper case first, a prefix before its longer names, then the point number.
      {SortKey::Spot, {1, 3, 2, 4, 0}},
      {SortKey::Phase, {2, 0, 3, 1, 4}},
      {SortKey::Population, {1, 4, 2, 3, 0}},
      {SortKey::Suggested, {0, 2, 4, 3, 1}},  // no suggestion: the empty text first
      {SortKey::Use, {0, 1, 3, 2, 4}},
      {SortKey::Outlier, {1, 2, 4, 0, 3}},    // unmarked in import order, then by rising |z|
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(SortColumn{c.key, ""}, true), c.ascending) << static_cast<int>(c.key);
  // Descending reverses the comparison, not the list: ties stay in import order.
  EXPECT_EQ(sorted(SortColumn{SortKey::Spot, ""}, false), (Order{0, 2, 4, 3, 1}));
  EXPECT_EQ(sorted(SortColumn{SortKey::Phase, ""}, false), (Order{4, 1, 0, 3, 2}));
  EXPECT_EQ(sorted(SortColumn{SortKey::Use, ""}, false), (Order{2, 4, 0, 1, 3}));
  EXPECT_EQ(sorted(SortColumn{SortKey::Outlier, ""}, false), (Order{3, 0, 1, 2, 4}));
  EXPECT_EQ(sorted(SortColumn{SortKey::TotalRule, ""}, false), (Order{0, 3, 2, 1, 4}));
}

TEST(AnalysesSort, ManyRowsSortedOnSeveralCpusAsByOneStableSort) {
  // Enough rows for the keys to be taken and sorted on several CPUs, with few
  // distinct keys so that equal ones fall in every chunk, missing oxides and
  // not-a-number totals of both signs: every column, both ways, gives what one
  // stable sort by the comparison of two rows gives.
  Sorted sorted;
  const char* phases[] = {"Olivine", "Unidentified", "Amphibole", "olivine", "Standard"};
  const double totals[] = {99.0, NAN_TOTAL, -INF, 97.0, NEGATIVE_NAN, 99.0, -0.0, 0.0, 12.0, 101.5, 90.0};
  for (std::uint32_t i = 0; i < 12000; ++i) {
    std::vector<OxidePair> oxides = {{"MgO", 40.0 + i % 5}};
    if (i % 3 != 0) oxides.push_back({"FeO", 9.0 + i % 4});
    SpotRow row = analysis_row(i % 2 ? "run1" : "Run2", i % 17, phases[i % 5], totals[i % 11], oxides);
    row.population = i % 4 == 0 ? "rim" : i % 4 == 1 ? "core" : "";
    row.include = i % 6 != 0;
    if (i % 3 == 1) row.candidates = suggestions({i % 2 ? "Olivine" : "Amphibole"});
    sorted.rows.push_back(std::move(row));
    sorted.marks.push_back(i % 10 == 0 ? std::optional<OutlierFlag>(OutlierFlag{6, i % 20 ? 4.0 : -4.0})
                                       : std::nullopt);
  }
  Order import_order(sorted.rows.size());
  for (std::size_t i = 0; i < import_order.size(); ++i) import_order[i] = i;
  for (SortKey key : {SortKey::Use, SortKey::Spot, SortKey::Total, SortKey::TotalRule, SortKey::Outlier,
                      SortKey::Suggested, SortKey::Phase, SortKey::Population, SortKey::MgNumber, SortKey::Oxide}) {
    const SortColumn column{key, key == SortKey::Oxide ? "FeO" : ""};
    for (bool ascending : {true, false}) EXPECT_NE(sorted(column, ascending), import_order) << static_cast<int>(key);
  }
}

// The sort keeps its lists from one call to the next: a short list sorted
// right after a long one (and a long one again) is sorted as on its own.
TEST(AnalysesSort, AShortListAfterALongOneIsSortedAsAlone) {
  std::vector<SpotRow> rows;
  for (std::uint32_t i = 0; i < 9000; ++i)
    rows.push_back(analysis_row(i % 3 ? "run1" : "Run2", i % 29, "Olivine", 90.0 + (i * 7919) % 13));
  const OutlierMarks marks(rows.size());
  for (const SortColumn& column : {SortColumn{SortKey::Total, ""}, SortColumn{SortKey::Spot, ""}}) {
    for (const std::size_t count : {std::size_t{9000}, std::size_t{7}, std::size_t{9000}, std::size_t{40}}) {
      std::vector<std::size_t> visible;
      for (std::size_t i = 0; i < count; ++i) visible.push_back(rows.size() - 1 - i * (rows.size() / count));
      std::vector<std::size_t> expected = visible;
      const AnalysesSort sort{column, true};
      std::stable_sort(expected.begin(), expected.end(),
                       [&](std::size_t a, std::size_t b) { return compare_analysis_rows(sort, rows, marks, a, b); });
      sort_analysis_rows(visible, sort, rows, marks);
      EXPECT_EQ(visible, expected) << count << " rows by " << static_cast<int>(column.key);
    }
  }
}

TEST(AnalysesSort, HeaderClicksCycleAndTheArrowFollows) {
  const SortColumn total{SortKey::Total, ""};
  const SortColumn phase{SortKey::Phase, ""};
  AnalysesSort sort;
  EXPECT_EQ(sort_header_text("Total", total, sort), "Total");
  sort = sort_after_click(sort, total);
  EXPECT_EQ(sort, (AnalysesSort{total, true}));
  EXPECT_EQ(sort_header_text("Total", total, sort), "Total  ^");
  EXPECT_EQ(sort_header_text("Phase", phase, sort), "Phase");
  sort = sort_after_click(sort, total);
  EXPECT_EQ(sort, (AnalysesSort{total, false}));
  EXPECT_EQ(sort_header_text("Total", total, sort), "Total  v");
  // Another column while descending: that column ascending.
  EXPECT_EQ(sort_after_click(sort, phase), (AnalysesSort{phase, true}));
  sort = sort_after_click(sort, total);
  EXPECT_FALSE(sort.column.has_value());
  EXPECT_EQ(sort_header_text("Total", total, sort), "Total");
  // Oxide columns are the same column only by the same name.
  const SortColumn feo{SortKey::Oxide, "FeO"};
  sort = sort_after_click(AnalysesSort{feo, true}, SortColumn{SortKey::Oxide, "FeOT"});
  EXPECT_EQ(sort, (AnalysesSort{SortColumn{SortKey::Oxide, "FeOT"}, true}));
  EXPECT_EQ(sort_header_text("FeO", feo, sort), "FeO");
}

}  // namespace
}  // namespace quarvel
