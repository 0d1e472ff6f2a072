#pragma once
// Which analyses the Analyses table lists: a quick filter by kind of row and a
// typed text searched in the row's texts without regard to letter case.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/analyses/analyses_view.h"
#include "core/checks/outliers.h"
#include "document/doc.h"

namespace quarvel {

// The text the filter's drop-down shows for each value.
std::string_view analyses_filter_text(AnalysesFilter filter);

// An unassigned analysis whose chemistry fits a mineral first and glass second,
// and whose comment names no phase: it may be a mineral grain or glass.
bool is_ambiguous(const SpotRow& row);
// A nominally anhydrous mineral whose total lies outside the lab range (or is
// not a number).
bool outside_total_rule(const SpotRow& row);

// The text in lower case by the full Unicode mapping (one character may become
// several, as U+0130 becomes "i" and a combining dot).
std::string unicode_lowercase(std::string_view text);
// The needle searched for: the typed text trimmed at both ends, in lower case.
std::string prepare_filter_needle(std::string_view filter_text);
// Whether the analysis id, phase, population, comment, note or first
// suggestion contains the needle, compared in lower case. An empty needle
// matches every row.
bool row_contains_needle(const SpotRow& row, std::string_view needle);

// Asks for the memory of the texts the filter and the counts read of the rows
// a few places after row i, up to `end`: a phase or suggestion too long to be
// held inside its row lies in memory of its own, which a walk over thousands
// of rows would otherwise wait for row by row.
[[gnu::always_inline]] inline void prefetch_row_texts(const std::vector<SpotRow>& rows, std::size_t i,
                                                      std::size_t end) {
  constexpr std::size_t AHEAD = 8;
  if (i + AHEAD < end) {
    __builtin_prefetch(rows[i + AHEAD].phase.data());
    __builtin_prefetch(rows[i + AHEAD].candidates.data());
  }
  // The suggestion list of this row was asked for AHEAD / 2 rows ago.
  if (i + AHEAD / 2 < end && !rows[i + AHEAD / 2].candidates.empty())
    __builtin_prefetch(rows[i + AHEAD / 2].candidates.front().phase.data());
}

// Whether row i passes the filter value and the needle.
bool row_passes_filter(const std::vector<SpotRow>& rows, const std::vector<std::optional<OutlierFlag>>& marks,
                       std::size_t i, AnalysesFilter filter, std::string_view needle);
// Ascending indexes of the rows that pass the filter value and the needle.
// `marks` holds one entry per row (the outlier marks of this frame).
std::vector<std::size_t> filter_analysis_rows(const std::vector<SpotRow>& rows,
                                              const std::vector<std::optional<OutlierFlag>>& marks,
                                              AnalysesFilter filter, std::string_view needle);

}  // namespace quarvel
