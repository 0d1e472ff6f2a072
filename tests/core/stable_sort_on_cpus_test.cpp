#include "core/stable_sort_on_cpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace quarvel {
namespace {

// Items with few distinct keys, so that equal keys fall in every chunk; the
// second member is the item's place in the list before sorting.
using Item = std::pair<int, std::size_t>;

TEST(StableSortOnCpus, SameOrderAsOneStableSortHoweverTheListIsSplit) {
  std::mt19937 random(11);
  // With 100 items a worker: one chunk, then two to eight chunks (odd counts
  // leave a run without a partner in a merge round), where the CPUs allow.
  for (std::size_t size : {0u, 1u, 99u, 200u, 300u, 501u, 777u, 5000u}) {
    std::vector<Item> items(size);
    for (std::size_t i = 0; i < size; ++i) items[i] = {static_cast<int>(random() % 7), i};
    const auto by_key = [](const Item& a, const Item& b) { return a.first < b.first; };
    const auto by_key_descending = [](const Item& a, const Item& b) { return b.first < a.first; };

    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    std::vector<Item> sorted = items;
    stable_sort_on_cpus(sorted, by_key, 100);
    EXPECT_EQ(sorted, expected) << size << " items";

    std::stable_sort(expected.begin(), expected.end(), by_key_descending);
    sorted = items;
    stable_sort_on_cpus(sorted, by_key_descending, 100);
    EXPECT_EQ(sorted, expected) << size << " items, descending";
  }
}

}  // namespace
}  // namespace quarvel
