#pragma once
// Outlier marks of the analyses: each named analysis compared with the others
// of its phase and population. Never stored; computed from the rows when needed.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "core/checks/outliers.h"
#include "document/doc.h"

namespace quarvel {

// Whether the row is compared with others: it is named with a phase.
inline bool takes_part_in_outlier_marks(const SpotRow& row) { return row.phase != "Unidentified"; }

// One optional mark per row, in row order. Rows named "Unidentified" take no
// part; the others are grouped by phase text and trimmed population.
std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows);
// The same from the rows' compositions (spot_composition of each row that
// takes part, in row order), for callers that form them anyway.
std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows,
                                                      const std::vector<Composition>& compositions);

// outlier_marks(rows), in the same pass over the rows reading every analysis,
// taking part or not, for callers that read every analysis anyway. The rows
// are cut into at most `chunks` runs, in row order, read on all CPUs: for each
// row `each_row(chunk, i, names_changed)` is called, in row order within its
// chunk (names_changed: it lists other oxide names, or in another order, than
// the row before it in its chunk; the chunk's first row with any always does).
std::vector<std::optional<OutlierFlag>> outlier_marks_reading_every_row(
    const std::vector<SpotRow>& rows, std::size_t chunks,
    const std::function<void(std::size_t chunk, std::size_t i, bool names_changed)>& each_row);

// Ascending indexes of the rows with a mark that are ticked for use and whose
// note is blank: outliers that would silently enter a phase mean.
std::vector<std::size_t> unexplained_outliers(const std::vector<SpotRow>& rows);

}  // namespace quarvel
