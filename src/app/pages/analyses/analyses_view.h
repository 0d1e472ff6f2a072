#pragma once
// How the Analyses table is narrowed and ordered: view state of the window
// that lasts while the program runs and is never saved with the project.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quarvel {

// The quick filter of the Analyses table, in the order its list shows them.
enum class AnalysesFilter : std::uint8_t {
  All = 0,
  Unassigned = 1,
  Ambiguous = 2,
  OutsideTotalRule = 3,
  Outliers = 4,
  Included = 5,
  Excluded = 6,
};
inline constexpr std::array<AnalysesFilter, 7> ALL_ANALYSES_FILTERS = {
    AnalysesFilter::All,      AnalysesFilter::Unassigned, AnalysesFilter::Ambiguous, AnalysesFilter::OutsideTotalRule,
    AnalysesFilter::Outliers, AnalysesFilter::Included,   AnalysesFilter::Excluded};

// What a column title of the Analyses table sorts by.
enum class SortKey : std::uint8_t { Use, Spot, Total, TotalRule, Outlier, Suggested, Phase, Population, MgNumber, Oxide };

// A sortable column: the key, and for an oxide column the oxide name as the
// analyses report it. Two oxide columns are the same only when their names are
// equal byte for byte.
struct SortColumn {
  SortKey key = SortKey::Use;
  std::string oxide;
  bool operator==(const SortColumn&) const = default;
};

// No column: the order of import.
struct AnalysesSort {
  std::optional<SortColumn> column;
  bool ascending = true;
  bool operator==(const AnalysesSort&) const = default;
};

}  // namespace quarvel
