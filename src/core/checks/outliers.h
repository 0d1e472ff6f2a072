#pragma once
// Outlier flags within one group of analyses that should be the same phase:
// a robust z-score against the group's median, so that the outliers themselves
// cannot widen the yardstick.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/balance/composition.h"

namespace quarvel {

struct OutlierFlag {
  std::size_t component = 0;  // index into COMPONENTS
  double z = 0.0;             // signed: positive when the analysis is high
  bool operator==(const OutlierFlag&) const = default;
};

// One entry per composition, in the same order: the component that lies
// furthest beyond the threshold, or nothing. Groups of fewer than five
// analyses are never flagged.
std::vector<std::optional<OutlierFlag>> flag_outliers(const std::vector<Composition>& group);
// The same for a group picked out of a longer list: `members` are positions in
// `compositions`, and the flags come in the order of `members`.
std::vector<std::optional<OutlierFlag>> flag_outliers(std::span<const Composition> compositions,
                                                      std::span<const std::size_t> members);
// The same, each member's flag written to flags[members[i]] (indexed like
// `compositions`); the other entries are left as they are. A caller that
// keeps one flag per row needs no list of each group's flags.
void flag_outliers_into(std::span<const Composition> compositions, std::span<const std::size_t> members,
                        std::span<std::optional<OutlierFlag>> flags);

}  // namespace quarvel
