#pragma once
// Outlier marks of the analyses: each named analysis compared with the others
// of its phase and population. Never stored; computed from the rows when needed.
#include <optional>
#include <vector>

#include "core/checks/outliers.h"
#include "document/doc.h"

namespace quarvel {

// One optional mark per row, in row order. Rows named "Unidentified" take no
// part; the others are grouped by phase text and trimmed population.
std::vector<std::optional<OutlierFlag>> outlier_marks(const std::vector<SpotRow>& rows);

// Ascending indexes of the rows with a mark that are ticked for use and whose
// note is blank: outliers that would silently enter a phase mean.
std::vector<std::size_t> unexplained_outliers(const std::vector<SpotRow>& rows);

}  // namespace quarvel
