#include "app/pages/analyses/analyses_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/pages/analyses/analyses_row_text.h"
#include "core/float_order.h"
#include "core/stable_sort_on_cpus.h"
#include "core/phase_id/phase_candidates.h"

namespace quarvel {
namespace {

constexpr double MINUS_INFINITY = -std::numeric_limits<double>::infinity();

// The total order of doubles with every not-a-number made the positive quiet
// one, so that all of them come last whatever their sign bit.
std::int64_t sort_key(double v) {
  return total_order_key(std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v);
}

bool is_text_key(SortKey key) {
  return key == SortKey::TotalRule || key == SortKey::Suggested || key == SortKey::Phase ||
         key == SortKey::Population;
}

// Sorts the rows stably by key(row), in ascending or descending order of the
// keys. The keys are taken on all CPUs, each row's into its own slot, and the
// list of keys with their rows is sorted on all CPUs: the order is the one a
// plain stable sort gives.
template <typename KeyOf>
void stable_sort_by(std::vector<std::size_t>& visible, KeyOf key_of, bool ascending) {
  using Key = decltype(key_of(std::size_t{}));
  struct Entry {
    Key key{};
    std::size_t row = 0;
  };
  // The lists are kept by the thread from one sort to the next (one pair per
  // kind of key): sorting a large document's rows again after each edit then
  // writes into memory the process already holds.
  // (A thread-local name inside the workers' task would be each worker's own:
  // the task reaches the caller's lists through references.)
  struct Lists {
    std::vector<Entry> entries, room;
  };
  thread_local Lists lists;
  std::vector<Entry>& entries = lists.entries;
  std::vector<Entry>& room = lists.room;
  entries.resize(visible.size());
  run_in_chunks(visible.size(), chunk_count(visible.size(), 2000),
                [&](std::size_t, std::size_t begin, std::size_t end) {
                  for (std::size_t i = begin; i < end; ++i) entries[i] = Entry{key_of(visible[i]), visible[i]};
                });
  if (ascending) {
    stable_sort_on_cpus(entries, [](const Entry& a, const Entry& b) { return a.key < b.key; }, room);
  } else {
    stable_sort_on_cpus(entries, [](const Entry& a, const Entry& b) { return b.key < a.key; }, room);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) visible[i] = entries[i].row;
}

struct SpotKey {
  std::string_view sample;
  std::uint32_t no = 0;
  bool operator<(const SpotKey& other) const {
    const int c = sample.compare(other.sample);
    return c < 0 || (c == 0 && no < other.no);
  }
};

}  // namespace

double analysis_sort_number(const std::vector<SpotRow>& rows, const OutlierMarks& marks, const SortColumn& column,
                            std::size_t row) {
  const SpotRow& r = rows[row];
  switch (column.key) {
    case SortKey::Use: return r.include ? 1.0 : 0.0;
    case SortKey::Total: return r.spot.total;
    case SortKey::Outlier: return row < marks.size() && marks[row] ? std::fabs(marks[row]->z) : 0.0;
    case SortKey::MgNumber: return mg_number(r.spot).value_or(MINUS_INFINITY);
    case SortKey::Oxide: return reported_oxide(r.spot, column.oxide).value_or(MINUS_INFINITY);
    default: return 0.0;
  }
}

std::string_view analysis_sort_text(const std::vector<SpotRow>& rows, const SortColumn& column, std::size_t row) {
  const SpotRow& r = rows[row];
  switch (column.key) {
    case SortKey::TotalRule: return total_rule_text(r.phase, r.spot.total);
    case SortKey::Suggested: return r.candidates.empty() ? std::string_view() : r.candidates.front().phase;
    case SortKey::Phase: return r.phase;
    case SortKey::Population: return r.population;
    default: return {};
  }
}

bool compare_analysis_rows(const AnalysesSort& sort, const std::vector<SpotRow>& rows, const OutlierMarks& marks,
                           std::size_t a, std::size_t b) {
  if (!sort.column) return false;
  const SortColumn& column = *sort.column;
  if (!sort.ascending) std::swap(a, b);
  if (column.key == SortKey::Spot) {
    return SpotKey{rows[a].spot.sample, rows[a].spot.no} < SpotKey{rows[b].spot.sample, rows[b].spot.no};
  }
  if (is_text_key(column.key)) return analysis_sort_text(rows, column, a) < analysis_sort_text(rows, column, b);
  return sort_key(analysis_sort_number(rows, marks, column, a)) <
         sort_key(analysis_sort_number(rows, marks, column, b));
}

void sort_analysis_rows(std::vector<std::size_t>& visible, const AnalysesSort& sort,
                        const std::vector<SpotRow>& rows, const OutlierMarks& marks) {
  if (!sort.column) return;
  const SortColumn& column = *sort.column;
  // Keys are taken once per row; the comparisons then only compare keys, in
  // the same order compare_analysis_rows gives.
  if (column.key == SortKey::Spot) {
    stable_sort_by(visible, [&](std::size_t i) { return SpotKey{rows[i].spot.sample, rows[i].spot.no}; },
                   sort.ascending);
  } else if (is_text_key(column.key)) {
    stable_sort_by(visible, [&](std::size_t i) { return analysis_sort_text(rows, column, i); }, sort.ascending);
  } else {
    stable_sort_by(visible, [&](std::size_t i) { return sort_key(analysis_sort_number(rows, marks, column, i)); },
                   sort.ascending);
  }
}

AnalysesSort sort_after_click(const AnalysesSort& sort, const SortColumn& clicked) {
  if (!sort.column || !(*sort.column == clicked)) return AnalysesSort{clicked, true};
  if (sort.ascending) return AnalysesSort{clicked, false};
  return AnalysesSort{};
}

std::string sort_header_text(std::string_view title, const SortColumn& column, const AnalysesSort& sort) {
  std::string text(title);
  if (sort.column && *sort.column == column) text += sort.ascending ? "  ^" : "  v";
  return text;
}

}  // namespace quarvel
