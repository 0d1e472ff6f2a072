#include "app/project/analyses_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/analyses_rows.h"
#include "core/text.h"

namespace quarvel {
namespace {

using testing::named_analysis;
using testing::olivines_with_outlier;

// The marks as the rule states them: rows other than "Unidentified" grouped by
// phase and trimmed population, each group flagged on its own.
std::vector<std::optional<OutlierFlag>> marks_by_definition(const std::vector<SpotRow>& rows) {
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].phase != "Unidentified") groups[{rows[i].phase, std::string(trim(rows[i].population))}].push_back(i);
  std::vector<std::optional<OutlierFlag>> marks(rows.size());
  for (const auto& [key, members] : groups) {
    std::vector<Composition> group;
    for (std::size_t i : members) group.push_back(spot_composition(rows[i].spot));
    const auto flags = flag_outliers(group);
    for (std::size_t j = 0; j < members.size(); ++j) marks[members[j]] = flags[j];
  }
  return marks;
}

TEST(OutlierMarks, GroupsByPhaseAndTrimmedPopulation) {
  // Five olivines with a far one, split by populations as written.
  struct Case {
    const char* name;
    std::vector<std::string> populations;
    bool marked;
  };
  const Case cases[] = {
      {"one group", {"", "", "", "", ""}, true},
      // The last one starts with a no-break space.
      {"blanks around a label are trimmed", {"core", "core ", " core", "core\t", "\xC2\xA0" "core"}, true},
      {"core and rim are two groups of too few", {"core", "core", "rim", "rim", "core"}, false},
  };
  for (const Case& c : cases) {
    auto rows = olivines_with_outlier();
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].population = c.populations[i];
    const auto marks = outlier_marks(rows);
    EXPECT_EQ(marks[4].has_value(), c.marked) << c.name;
    EXPECT_EQ(marks, marks_by_definition(rows)) << c.name;
  }
}

TEST(OutlierMarks, UnidentifiedRowsTakeNoPartAndStandardsDo) {
  auto rows = olivines_with_outlier();
  rows[1].phase = "Unidentified";  // four olivines remain: too few
  EXPECT_FALSE(outlier_marks(rows)[4]);
  for (SpotRow& row : rows) row.phase = "Standard";
  EXPECT_TRUE(outlier_marks(rows)[4]);
}

TEST(OutlierMarks, ManyInterleavedGroupsAsTheDefinitionGroupsThem) {
  // Sixty groups whose names share lengths and first and last letters, rows
  // of every group interleaved, some populations padded with blanks: the
  // marks are those of each group flagged alone, from the rows' own
  // compositions or from compositions formed before. With 40,000 rows the
  // rows are grouped in chunks on several CPUs, each chunk meeting the groups
  // in another order, and the groups are flagged side by side.
  for (std::uint32_t count : {3000u, 40000u}) {
    std::mt19937 random(5);
    const std::vector<std::string> phases = {"Olivine", "Olivane", "Oxivine", "Silicate glass/melt",
                                             "Silicate glass/malt", "Unidentified"};
    const std::vector<std::string> populations = {"", "a", "b", "aa", "ab", "ba", "bb", "a ", " b", "core"};
    std::vector<SpotRow> rows;
    for (std::uint32_t i = 0; i < count; ++i) {
      const double far = random() % 40 == 0 ? 1.5 : 1.0;
      SpotRow row = named_analysis("s", i, phases[random() % phases.size()],
                                   {{"SiO2", 40.0 + (random() % 100) * 0.01},
                                    {"MgO", (45.0 + (random() % 100) * 0.01) * far},
                                    {"FeO", 10.0 + (random() % 50) * 0.01}});
      row.population = populations[random() % populations.size()];
      rows.push_back(std::move(row));
    }
    const auto expected = marks_by_definition(rows);
    std::size_t marked = 0;
    for (const auto& mark : expected) marked += mark.has_value();
    ASSERT_GT(marked, count / 200) << count;
    EXPECT_EQ(outlier_marks(rows), expected) << count;
    std::vector<Composition> compositions;
    for (const SpotRow& row : rows) compositions.push_back(spot_composition(row.spot));
    EXPECT_EQ(outlier_marks(rows, compositions), expected) << count;
    // In one chunk every row in order; in five, each row once, in its chunk's
    // run of rows, the runs in row order.
    for (std::size_t chunks : {1u, 5u}) {
      std::vector<std::vector<std::size_t>> visited(chunks);
      EXPECT_EQ(outlier_marks_reading_every_row(
                    rows, chunks, [&](std::size_t chunk, std::size_t i, bool) { visited[chunk].push_back(i); }),
                expected)
          << count << " rows, " << chunks << " chunks";
      std::vector<std::size_t> joined;
      for (const auto& run : visited) joined.insert(joined.end(), run.begin(), run.end());
      ASSERT_EQ(joined.size(), rows.size());
      for (std::size_t i = 0; i < joined.size(); ++i) ASSERT_EQ(joined[i], i);
    }
  }
}

TEST(OutlierMarks, MadeAgainInKeptRoomOverOldMarks) {
  // One room and one list of marks serve walks over other rows: what the last
  // walk left (compositions, marks of rows now unnamed, a longer list) never
  // shows through. Rows far off every `far_every`-th; the phases turn by
  // `shift`, so rows marked before become unnamed.
  struct Case {
    std::uint32_t count;
    std::uint32_t far_every;
    std::uint32_t shift;
  };
  const auto rows_of = [](const Case& c) {
    const char* phases[] = {"Unidentified", "Olivine", "Clinopyroxene", "Clinopyroxene"};
    std::vector<SpotRow> rows;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      const double far = i % c.far_every == 3 ? 1.6 : 1.0;
      rows.push_back(named_analysis("s", i, phases[(i + c.shift) % 4],
                                    {{"SiO2", 40.0 + (i % 13) * 0.05}, {"MgO", (45.0 + (i % 7) * 0.1) * far}}));
    }
    return rows;
  };
  CompositionRoom room;
  std::vector<std::optional<OutlierFlag>> marks;
  for (const Case& c : {Case{20000, 50, 0}, Case{20000, 1000000, 3}, Case{12000, 70, 2}, Case{300, 40, 3},
                        Case{0, 1, 0}, Case{9000, 30, 1}}) {
    const auto rows = rows_of(c);
    outlier_marks_reading_every_row(rows, 4, [](std::size_t, std::size_t, bool) {}, room, marks);
    const auto expected = marks_by_definition(rows);
    EXPECT_EQ(marks, expected) << c.count << " rows";
    if (c.count > 0) {
      EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& m) { return m.has_value(); })) << c.count;
    }
    // A room much larger than the rows need is given back.
    EXPECT_LE(room.capacity(), 4 * std::max<std::size_t>(c.count, 1)) << c.count << " rows";
  }
}

TEST(OutlierMarks, ReadingEveryRowTellsWhereTheOxideNamesChange) {
  auto rows = olivines_with_outlier();
  rows[1].phase = "Unidentified";                      // visited too
  rows[2].spot.oxides[2].first = "FeOT";              // another name
  struct Case {
    std::size_t chunks;
    std::vector<std::size_t> changed;
  };
  // Each chunk's first row is new to its chunk: rows 0-2 and 3-4 in two
  // chunks, 0-1, 2-3 and 4 in three.
  for (const Case& c : {Case{1, {0, 2, 3}}, Case{2, {0, 2, 3}}, Case{3, {0, 2, 3, 4}}}) {
    std::vector<std::size_t> changed;
    std::mutex lock;
    outlier_marks_reading_every_row(rows, c.chunks, [&](std::size_t, std::size_t i, bool names_changed) {
      std::lock_guard guard(lock);
      if (names_changed) changed.push_back(i);
    });
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, c.changed) << c.chunks << " chunks";
  }
}

TEST(OutlierMarks, UnexplainedAreTheTickedMarkedRowsWithoutANote) {
  auto rows = olivines_with_outlier();
  EXPECT_EQ(unexplained_outliers(rows), std::vector<std::size_t>{4});
  rows[4].reason = "  ";
  EXPECT_EQ(unexplained_outliers(rows), std::vector<std::size_t>{4});
  rows[4].reason = "rim of a grain";
  EXPECT_TRUE(unexplained_outliers(rows).empty());
  rows[4].reason.clear();
  rows[4].include = false;
  EXPECT_TRUE(unexplained_outliers(rows).empty());
  EXPECT_TRUE(outlier_marks(rows)[4]);
}

}  // namespace
}  // namespace quarvel
