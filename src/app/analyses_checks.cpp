#include "app/analyses_checks.h"

#include <algorithm>
#include <string_view>

#include "core/text.h"

namespace quarvel {

namespace {

// How many analyses ahead their oxide lists are asked for.
constexpr std::size_t PREFETCH_AHEAD = 6;

// Groups the rows that take part and flags each group. `composition_of(i)`
// gives row i's composition; it is asked in row order.
template <typename CompositionOf>
std::vector<std::optional<OutlierFlag>> marks_of(const std::vector<SpotRow>& rows, CompositionOf composition_of) {
  std::vector<std::optional<OutlierFlag>> marks(rows.size());
  // The groups, keyed by phase text and trimmed population, each with its
  // members' compositions and indexes in row order. Analyses come in runs of
  // the same phase, so the group of the row before is tried first.
  struct Group {
    std::string_view phase;
    std::string_view population;
    std::vector<std::size_t> members;
    std::vector<Composition> compositions;
  };
  std::vector<Group> groups;
  std::size_t last = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SpotRow& row = rows[i];
    if (!takes_part_in_outlier_marks(row)) continue;
    const std::string_view population = trim(row.population);
    const auto same = [&](const Group& g) { return g.phase == row.phase && g.population == population; };
    if (groups.empty() || !same(groups[last])) {
      const auto found = std::find_if(groups.begin(), groups.end(), same);
      last = static_cast<std::size_t>(found - groups.begin());
      if (found == groups.end()) groups.push_back(Group{row.phase, population, {}, {}});
    }
    groups[last].members.push_back(i);
    groups[last].compositions.push_back(composition_of(i));
  }
  for (const Group& group : groups) {
    const auto flags = flag_outliers(group.compositions);
    for (std::size_t j = 0; j < group.members.size() && j < flags.size(); ++j) marks[group.members[j]] = flags[j];
  }
  return marks;
}

}  // namespace

std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows) {
  CompositionFolder fold;
  return marks_of(rows, [&](std::size_t i) {
    if (i + PREFETCH_AHEAD < rows.size()) prefetch_oxides(rows[i + PREFETCH_AHEAD].spot);
    return fold(rows[i].spot);
  });
}

std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows,
                                                      const std::vector<Composition>& compositions) {
  return marks_of(rows, [&](std::size_t i) { return i < compositions.size() ? compositions[i] : Composition{}; });
}

std::vector<std::size_t> unexplained_outliers(const std::vector<SpotRow>& rows) {
  const auto marks = outlier_marks(rows);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (marks[i] && rows[i].include && trim(rows[i].reason).empty()) out.push_back(i);
  return out;
}

}  // namespace quarvel
