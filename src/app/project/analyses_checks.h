#pragma once
// Outlier marks of the analyses: each named analysis compared with the others
// of its phase and population. Never stored; computed from the rows when needed.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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

// Room for the rows' compositions, kept by a caller that makes the marks again
// and again: a large document's compositions then go into memory that is
// already the process's own (fresh memory must first be cleared by the
// system, page by page, which cost more than the marks themselves with a
// million analyses), and nothing is cleared before it is written.
class CompositionRoom {
 public:
  // Room for `count` compositions, holding whatever was left there. A room
  // much larger than asked for is given back first.
  std::span<Composition> take(std::size_t count);
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<Composition[]> held_;
  std::size_t capacity_ = 0;
};

// The same as the call above, the compositions folded into `room` and the
// marks written over `marks` (one per row afterwards).
void outlier_marks_reading_every_row(const std::vector<SpotRow>& rows, std::size_t chunks,
                                     const std::function<void(std::size_t chunk, std::size_t i, bool names_changed)>& each_row,
                                     CompositionRoom& room, std::vector<std::optional<OutlierFlag>>& marks);

// Ascending indexes of the rows with a mark that are ticked for use and whose
// note is blank: outliers that would silently enter a phase mean.
std::vector<std::size_t> unexplained_outliers(const std::vector<SpotRow>& rows);

}  // namespace quarvel
