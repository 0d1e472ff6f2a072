#include "core/checks/outliers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "core/float_order.h"

namespace quarvel {
namespace {

constexpr std::size_t MIN_GROUP = 5;
// Components below this median (wt.%) are traces or absent and never tested.
constexpr double MIN_MEDIAN = 0.5;
// Scales the MAD to a standard deviation of a normal distribution.
constexpr double MAD_TO_SD = 0.6745;
// The yardstick never drops below 1 % of the median (in MAD units), so tight
// groups do not flag departures of a few per cent.
constexpr double RELATIVE_FLOOR = 0.01;
constexpr double THRESHOLD = 3.5;

// The middle value(s) in the total order of doubles, found on the integer keys
// of that order (the key transform is its own inverse). Only the middle
// positions are put in place: they hold what a full sort would put there.
double median(std::vector<std::int64_t>& keys) {
  const std::size_t n = keys.size();
  if (n == 0) return std::nan("");
  const auto upper = keys.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(keys.begin(), upper, keys.end());
  const double high = std::bit_cast<double>(total_order_key(std::bit_cast<double>(*upper)));
  if (n % 2 == 1) return high;
  const std::int64_t below = *std::max_element(keys.begin(), upper);
  return (std::bit_cast<double>(total_order_key(std::bit_cast<double>(below))) + high) * 0.5;
}

}  // namespace

std::vector<std::optional<OutlierFlag>> flag_outliers(const std::vector<Composition>& group) {
  std::vector<std::optional<OutlierFlag>> flags(group.size());
  if (group.size() < MIN_GROUP) return flags;

  std::vector<double> values(group.size());
  std::vector<std::int64_t> keys(group.size());
  for (std::size_t k = 0; k < N_COMPONENTS; ++k) {
    for (std::size_t i = 0; i < group.size(); ++i) values[i] = group[i][k];
    for (std::size_t i = 0; i < group.size(); ++i) keys[i] = total_order_key(values[i]);
    const double m = median(keys);
    if (m < MIN_MEDIAN) continue;
    for (std::size_t i = 0; i < group.size(); ++i) keys[i] = total_order_key(std::abs(values[i] - m));
    const double mad = median(keys);
    // fmax takes the other value when one is NaN: a NaN floor leaves the MAD.
    const double d = std::fmax(mad, m * RELATIVE_FLOOR * MAD_TO_SD);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const double z = (values[i] - m) * MAD_TO_SD / d;
      if (!(std::abs(z) > THRESHOLD)) continue;
      auto& flag = flags[i];
      if (!flag || std::abs(flag->z) < std::abs(z)) flag = OutlierFlag{k, z};
    }
  }
  return flags;
}

}  // namespace quarvel
