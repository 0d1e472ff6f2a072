#include "core/checks/outliers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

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
constexpr std::int64_t MIN_MEDIAN_KEY = total_order_key(MIN_MEDIAN);

// Below this many keys the selection hands over to std::nth_element.
constexpr std::size_t SMALL_SELECTION = 48;

// The key of rank k (0-based) among `keys`, which stay as they are. Quickselect
// with three-way partitions made without branches on the keys: each round
// writes every key both to the list of smaller ones and to the list of larger
// ones and advances only the one it belongs to, so that it never waits on a
// mispredicted comparison. Rounds that shrink too little hand over to
// std::nth_element; either way the key is the one a full sort puts at rank k.
// `low` and `high` have room for as many keys.
std::int64_t key_of_rank(std::span<const std::int64_t> keys, std::size_t k, std::int64_t* low, std::int64_t* high) {
  const std::size_t n = keys.size();
  const std::int64_t* source = keys.data();
  // `larger` may be the source of a round, whose keys it then receives in
  // place (never ahead of the reading); `smaller` never is.
  std::int64_t* smaller = low;
  std::int64_t* larger = high;
  std::size_t count = n;
  // A round keeps at most three quarters of the keys most of the time.
  int rounds_left = 64;
  while (count > SMALL_SELECTION && rounds_left-- > 0) {
    const std::int64_t a = source[count / 4], b = source[count / 2], c = source[count - 1 - count / 4];
    const std::int64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    std::size_t below = 0, above = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t x = source[i];
      smaller[below] = x;
      larger[above] = x;
      below += x < pivot;
      above += x > pivot;
    }
    if (k < below) {
      source = smaller;
      count = below;
      std::swap(smaller, larger);
    } else if (k < count - above) {
      return pivot;
    } else {
      k -= count - above;
      source = larger;
      count = above;
    }
  }
  std::copy(source, source + count, smaller);
  std::nth_element(smaller, smaller + k, smaller + count);
  return smaller[k];
}

double from_key(std::int64_t key) { return std::bit_cast<double>(total_order_key(std::bit_cast<double>(key))); }

// The middle value(s) in the total order of doubles, found on the integer keys
// of that order (the key transform is its own inverse).
double median(std::span<const std::int64_t> keys, std::int64_t* low, std::int64_t* high) {
  const std::size_t n = keys.size();
  if (n == 0) return std::nan("");
  const std::int64_t upper = key_of_rank(keys, n / 2, low, high);
  if (n % 2 == 1) return from_key(upper);
  // The key of rank n/2 - 1: the largest key below the upper one when exactly
  // n/2 keys lie below it, else a key equal to it.
  std::size_t below = 0;
  std::int64_t largest_below = std::numeric_limits<std::int64_t>::min();
  for (const std::int64_t x : keys) {
    below += x < upper;
    largest_below = x < upper ? std::max(largest_below, x) : largest_below;
  }
  const std::int64_t lower = below == n / 2 ? largest_below : upper;
  return (from_key(lower) + from_key(upper)) * 0.5;
}

// Working room of the flagging, kept by each thread from one group to the
// next: the groups of a large document take hundreds of kilobytes each, which
// as fresh memory would be cleared by the system page by page every time the
// marks are made again. It grows to the largest group the thread has met.
struct FlagRoom {
  std::vector<double> columns;
  std::vector<std::int64_t> keys, low, high;

  void make_room(std::size_t n) {
    if (keys.size() >= n) return;
    columns.resize(n * N_COMPONENTS);
    keys.resize(n);
    low.resize(n);
    high.resize(n);
  }
};
thread_local FlagRoom flag_room;

// Writes the flags of a group of n analyses whose component k is value(i, k)
// to flag_of(i), which it first empties.
template <typename ValueOf, typename FlagOf>
void flag_group(std::size_t n, ValueOf value, FlagOf flag_of) {
  for (std::size_t i = 0; i < n; ++i) flag_of(i).reset();
  if (n < MIN_GROUP) return;

  FlagRoom& room = flag_room;
  room.make_room(n);
  // The group's values component by component, each analysis read once.
  double* const columns = room.columns.data();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < N_COMPONENTS; ++k) columns[k * n + i] = value(i, k);
  const std::span<std::int64_t> keys(room.keys.data(), n);
  std::int64_t* const low = room.low.data();
  std::int64_t* const high = room.high.data();
  for (std::size_t k = 0; k < N_COMPONENTS; ++k) {
    const double* values = columns + k * n;
    std::int64_t largest = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = total_order_key(values[i]);
      largest = std::max(largest, keys[i]);
    }
    // Every value below the least tested median (or a not-a-number that sorts
    // first): the median is below it too, or not a number, which flags
    // nothing. Traces and absent oxides end here without a median.
    if (largest < MIN_MEDIAN_KEY) continue;
    const double m = median(keys, low, high);
    if (m < MIN_MEDIAN) continue;
    for (std::size_t i = 0; i < n; ++i) keys[i] = total_order_key(std::abs(values[i] - m));
    const double mad = median(keys, low, high);
    // fmax takes the other value when one is NaN: a NaN floor leaves the MAD.
    const double d = std::fmax(mad, m * RELATIVE_FLOOR * MAD_TO_SD);
    for (std::size_t i = 0; i < n; ++i) {
      const double z = (values[i] - m) * MAD_TO_SD / d;
      if (!(std::abs(z) > THRESHOLD)) continue;
      auto& flag = flag_of(i);
      if (!flag || std::abs(flag->z) < std::abs(z)) flag = OutlierFlag{k, z};
    }
  }
}

}  // namespace

std::vector<std::optional<OutlierFlag>> flag_outliers(const std::vector<Composition>& group) {
  std::vector<std::optional<OutlierFlag>> flags(group.size());
  flag_group(group.size(), [&](std::size_t i, std::size_t k) { return group[i][k]; },
             [&](std::size_t i) -> std::optional<OutlierFlag>& { return flags[i]; });
  return flags;
}

std::vector<std::optional<OutlierFlag>> flag_outliers(std::span<const Composition> compositions,
                                                      std::span<const std::size_t> members) {
  std::vector<std::optional<OutlierFlag>> flags(members.size());
  flag_group(members.size(), [&](std::size_t i, std::size_t k) { return compositions[members[i]][k]; },
             [&](std::size_t i) -> std::optional<OutlierFlag>& { return flags[i]; });
  return flags;
}

void flag_outliers_into(std::span<const Composition> compositions, std::span<const std::size_t> members,
                        std::span<std::optional<OutlierFlag>> flags) {
  flag_group(members.size(), [&](std::size_t i, std::size_t k) { return compositions[members[i]][k]; },
             [&](std::size_t i) -> std::optional<OutlierFlag>& { return flags[members[i]]; });
}

}  // namespace quarvel
