#pragma once
// A stable sort of a long list on all CPUs. A stable sort's result is fixed by
// the comparison alone (equal items keep their order), so chunks sorted each
// on its own and merged in pairs, the earlier chunk's items first among equal
// ones, give exactly what std::stable_sort gives, however the list is split.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/workers.h"

namespace quarvel {

// Sorts `items` stably by `less`, on all CPUs once each would get at least
// `min_items_per_worker` items. The merges go through `room`, which a caller
// that sorts again and again keeps (its contents are left unspecified):
// fresh memory for a long list would be cleared by the system page by page
// each time.
template <typename T, typename Less>
void stable_sort_on_cpus(std::vector<T>& items, Less less, std::vector<T>& room,
                         std::size_t min_items_per_worker = 4096) {
  const std::size_t workers = worker_count(items.size(), min_items_per_worker);
  if (workers == 1) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  // runs[r] .. runs[r + 1]: the sorted runs, in list order.
  std::vector<std::size_t> runs(workers + 1, 0);
  run_in_chunks(items.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(begin),
                     items.begin() + static_cast<std::ptrdiff_t>(end), less);
    runs[chunk + 1] = end;
  });
  room.resize(items.size());
  std::vector<T>* from = &items;
  std::vector<T>* to = &room;
  while (runs.size() > 2) {
    // Run 2p merged with run 2p + 1; a last run without a partner is copied.
    const std::size_t run_count = runs.size() - 1;
    const std::size_t pairs = (run_count + 1) / 2;
    run_in_chunks(pairs, pairs, [&](std::size_t, std::size_t first, std::size_t last) {
      for (std::size_t p = first; p < last; ++p) {
        const auto at = [&](std::vector<T>* list, std::size_t r) {
          return list->begin() + static_cast<std::ptrdiff_t>(runs[std::min(r, run_count)]);
        };
        std::merge(at(from, 2 * p), at(from, 2 * p + 1), at(from, 2 * p + 1), at(from, 2 * p + 2), at(to, 2 * p),
                   less);
      }
    });
    std::vector<std::size_t> merged;
    for (std::size_t r = 0; r < run_count; r += 2) merged.push_back(runs[r]);
    merged.push_back(runs.back());
    runs = std::move(merged);
    std::swap(from, to);
  }
  if (from != &items) items.swap(room);
}

template <typename T, typename Less>
void stable_sort_on_cpus(std::vector<T>& items, Less less, std::size_t min_items_per_worker = 4096) {
  std::vector<T> room;
  stable_sort_on_cpus(items, less, room, min_items_per_worker);
}

}  // namespace quarvel
