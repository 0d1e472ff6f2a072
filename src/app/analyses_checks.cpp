#include "app/analyses_checks.h"

#include <map>
#include <string>
#include <utility>

#include "core/text.h"

namespace quarvel {

std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows) {
  std::vector<std::optional<OutlierFlag>> marks(rows.size());
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].phase == "Unidentified") continue;
    groups[{rows[i].phase, std::string(trim(rows[i].population))}].push_back(i);
  }
  for (const auto& [key, members] : groups) {
    std::vector<Composition> comps;
    comps.reserve(members.size());
    for (std::size_t i : members) comps.push_back(spot_composition(rows[i].spot));
    const auto flags = flag_outliers(comps);
    for (std::size_t j = 0; j < members.size() && j < flags.size(); ++j) marks[members[j]] = flags[j];
  }
  return marks;
}

std::vector<std::size_t> unexplained_outliers(const std::vector<SpotRow>& rows) {
  const auto marks = outlier_marks(rows);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (marks[i] && rows[i].include && trim(rows[i].reason).empty()) out.push_back(i);
  return out;
}

}  // namespace quarvel
