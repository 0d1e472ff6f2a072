#include "app/project/analyses_checks.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/prefetch.h"
#include "core/workers.h"
#include "core/text.h"

namespace quarvel {

namespace {

// How many analyses ahead their oxide lists are asked for.
constexpr std::size_t PREFETCH_AHEAD = 6;
// How many rows ahead their phase and population are asked for. A walk over
// thousands of rows reads a few bytes of each, which the processor does not
// foresee, and would wait on every row; a name too long to be held inside the
// row (such as "Silicate glass/melt") lies in memory of its own and is asked
// for once its row has come.
constexpr std::size_t ROWS_AHEAD = 8;
constexpr std::uint32_t EMPTY_SLOT = 0xFFFFFFFFu;

[[gnu::always_inline]] inline void prefetch_row_names(const std::vector<SpotRow>& rows, std::size_t i) {
  if (i + 2 * ROWS_AHEAD < rows.size()) prefetch_bytes(&rows[i + 2 * ROWS_AHEAD].phase, 2 * sizeof(std::string));
  if (i + ROWS_AHEAD < rows.size()) {
    __builtin_prefetch(rows[i + ROWS_AHEAD].phase.data());
    __builtin_prefetch(rows[i + ROWS_AHEAD].population.data());
  }
}

// Byte-for-byte equality of two short texts, without a call per comparison.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The population trimmed of white space at both ends; a label that starts and
// ends with a visible ASCII character, or is empty, is already trimmed.
std::string_view trimmed_population(std::string_view population) {
  const auto visible = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; };
  if (population.empty() || (visible(population.front()) && visible(population.back()))) return population;
  return trim(population);
}

// A quick number for a group key from its lengths and end bytes; keys that
// share it are told apart by comparing their texts.
std::uint32_t key_hash(std::string_view phase, std::string_view population) {
  const auto byte = [](std::string_view text, bool last) -> std::uint32_t {
    return text.empty() ? 0u : static_cast<unsigned char>(last ? text.back() : text.front());
  };
  std::uint32_t h = static_cast<std::uint32_t>(phase.size()) * 0x9E3779B1u;
  h ^= static_cast<std::uint32_t>(population.size()) * 0x85EBCA77u;
  h ^= byte(phase, false) * 0xC2B2AE3Du ^ byte(phase, true) * 0x27D4EB2Fu;
  h ^= byte(population, false) * 0x165667B1u ^ byte(population, true) * 0xD3A2646Cu;
  return h ^ (h >> 15);
}

// Groups of rows by phase text and population, in the order each key was
// first added, each group's row indexes in the order added. Keys are found by
// hash, open addressing; the table grows with the keys.
struct RowGroups {
  struct Key {
    std::string_view phase;
    std::string_view population;
    std::uint32_t hash = 0;
  };
  std::vector<Key> keys;
  std::vector<std::vector<std::size_t>> members;  // one per key
  std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(64, EMPTY_SLOT);

  // The group of the key, a new one at the end when the key is not known yet.
  std::vector<std::size_t>& group_of(const Key& key) {
    std::size_t at = find_slot(key);
    if (slots[at] == EMPTY_SLOT) {
      if ((keys.size() + 1) * 2 > slots.size()) {
        // At most half full: twice the slots, every key placed again.
        slots.assign(slots.size() * 2, EMPTY_SLOT);
        for (std::uint32_t g = 0; g < keys.size(); ++g) slots[find_slot(keys[g])] = g;
        at = find_slot(key);
      }
      slots[at] = static_cast<std::uint32_t>(keys.size());
      keys.push_back(key);
      members.emplace_back();
    }
    return members[slots[at]];
  }

  std::size_t find_slot(const Key& wanted) const {
    std::size_t at = wanted.hash & (slots.size() - 1);
    while (slots[at] != EMPTY_SLOT) {
      const Key& key = keys[slots[at]];
      if (same_text(key.phase, wanted.phase) && same_text(key.population, wanted.population)) break;
      at = (at + 1) & (slots.size() - 1);
    }
    return at;
  }
};

// Adds row i to its group of `groups` when it takes part: grouped by phase
// text and trimmed population.
[[gnu::always_inline]] inline void add_to_group(RowGroups& groups, const std::vector<SpotRow>& rows, std::size_t i) {
  prefetch_row_names(rows, i);
  const SpotRow& row = rows[i];
  if (!takes_part_in_outlier_marks(row)) return;
  const std::string_view population = trimmed_population(row.population);
  groups.group_of(RowGroups::Key{row.phase, population, key_hash(row.phase, population)}).push_back(i);
}

// The groups of chunks of rows, joined in chunk order: each group's row
// indexes in row order, the groups in the order their keys are first met in
// row order, as one walk over all rows would group them.
std::vector<std::vector<std::size_t>> join_groups(std::vector<RowGroups>& parts) {
  RowGroups& joined = parts.front();
  // Each joined group is sized once for all its members: grown part by part,
  // a group of thousands of rows would be copied into fresh memory again and
  // again.
  std::vector<std::size_t> sizes;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    for (std::size_t g = 0; g < parts[k].keys.size(); ++g) {
      const std::vector<std::size_t>& members = joined.group_of(parts[k].keys[g]);
      const auto at = static_cast<std::size_t>(&members - joined.members.data());
      if (sizes.size() <= at) sizes.resize(at + 1, 0);
      sizes[at] += parts[k].members[g].size();
    }
  }
  for (std::size_t g = 0; g < joined.members.size(); ++g) joined.members[g].reserve(sizes[g]);
  for (std::size_t k = 1; k < parts.size(); ++k) {
    for (std::size_t g = 0; g < parts[k].keys.size(); ++g) {
      std::vector<std::size_t>& members = joined.group_of(parts[k].keys[g]);
      members.insert(members.end(), parts[k].members[g].begin(), parts[k].members[g].end());
    }
  }
  return std::move(joined.members);
}

// The rows that take part, grouped in chunks on all CPUs.
std::vector<std::vector<std::size_t>> group_rows(const std::vector<SpotRow>& rows) {
  const std::size_t workers = worker_count(rows.size(), 4000);
  std::vector<RowGroups> parts(workers);
  run_in_chunks(rows.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) add_to_group(parts[chunk], rows, i);
  });
  return join_groups(parts);
}

// The groups are independent: they are flagged on all CPUs, the largest
// first so that no CPU is left with a large group at the end, each writing
// only its own rows' marks. The marks of rows in no group are left as they
// are.
void mark_groups(const std::vector<std::vector<std::size_t>>& groups, std::span<const Composition> compositions,
                 std::vector<std::optional<OutlierFlag>>& marks) {
  std::vector<std::size_t> order(groups.size());
  for (std::size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return groups[a].size() > groups[b].size(); });
  // Each task takes every tasks-th group of that order.
  const std::size_t tasks = std::min(groups.size(), 4 * usable_cpus());
  const std::size_t workers = worker_count(marks.size(), 4000) > 1 ? tasks : 1;
  run_in_chunks(tasks, workers, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t task = begin; task < end; ++task) {
      for (std::size_t k = task; k < order.size(); k += tasks) {
        flag_outliers_into(compositions, groups[order[k]], marks);
      }
    }
  });
}

std::vector<std::optional<OutlierFlag>> marks_of_groups(std::size_t row_count,
                                                        const std::vector<std::vector<std::size_t>>& groups,
                                                        std::span<const Composition> compositions) {
  std::vector<std::optional<OutlierFlag>> marks(row_count);
  mark_groups(groups, compositions, marks);
  return marks;
}

}  // namespace

std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows) {
  // Each analysis's composition depends on it alone, so they are folded on all
  // CPUs, each chunk into its own slice, and the chunk's rows grouped in the
  // same walk.
  std::vector<Composition> compositions(rows.size());
  std::vector<RowGroups> groups(worker_count(rows.size(), 2000));
  run_in_chunks(rows.size(), groups.size(), [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    CompositionFolder fold;
    for (std::size_t i = begin; i < end; ++i) {
      if (i + PREFETCH_AHEAD < end) prefetch_oxides(rows[i + PREFETCH_AHEAD].spot);
      if (takes_part_in_outlier_marks(rows[i])) compositions[i] = fold(rows[i].spot);
      add_to_group(groups[chunk], rows, i);
    }
  });
  return marks_of_groups(rows.size(), join_groups(groups), compositions);
}

std::span<Composition> CompositionRoom::take(std::size_t count) {
  if (count > capacity_ || count < capacity_ / 4) {
    held_.reset();
    held_ = std::make_unique_for_overwrite<Composition[]>(count);
    capacity_ = count;
  }
  return std::span<Composition>(held_.get(), count);
}

std::vector<std::optional<OutlierFlag>> outlier_marks_reading_every_row(
    const std::vector<SpotRow>& rows, std::size_t chunks,
    const std::function<void(std::size_t, std::size_t, bool)>& each_row) {
  CompositionRoom room;
  std::vector<std::optional<OutlierFlag>> marks;
  outlier_marks_reading_every_row(rows, chunks, each_row, room, marks);
  return marks;
}

void outlier_marks_reading_every_row(const std::vector<SpotRow>& rows, std::size_t chunks,
                                     const std::function<void(std::size_t, std::size_t, bool)>& each_row,
                                     CompositionRoom& room, std::vector<std::optional<OutlierFlag>>& marks) {
  const std::span<Composition> compositions = room.take(rows.size());
  marks.resize(rows.size());
  std::vector<RowGroups> groups(std::max<std::size_t>(chunks, 1));
  run_in_chunks(rows.size(), groups.size(), [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    CompositionFolder fold;
    for (std::size_t i = begin; i < end; ++i) {
      if (i + PREFETCH_AHEAD < end) prefetch_oxides(rows[i + PREFETCH_AHEAD].spot);
      // Rows that take no part are folded too, for the names; their
      // compositions are never read.
      compositions[i] = fold(rows[i].spot);
      marks[i].reset();
      add_to_group(groups[chunk], rows, i);
      each_row(chunk, i, fold.names_changed());
    }
  });
  mark_groups(join_groups(groups), compositions, marks);
}

std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows,
                                                      const std::vector<Composition>& compositions) {
  if (compositions.size() < rows.size()) {
    // Rows without a composition of their own take part with zeros.
    std::vector<Composition> padded = compositions;
    padded.resize(rows.size());
    return outlier_marks(rows, padded);
  }
  return marks_of_groups(rows.size(), group_rows(rows), compositions);
}

std::vector<std::size_t> unexplained_outliers(const std::vector<SpotRow>& rows) {
  const auto marks = outlier_marks(rows);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (marks[i] && rows[i].include && trim(rows[i].reason).empty()) out.push_back(i);
  return out;
}

}  // namespace quarvel
