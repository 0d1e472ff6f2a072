#pragma once
// The order of the Analyses table: the key of each column, the comparison of
// two rows and the header clicks that cycle ascending, descending and the order
// of import. Sorting changes only the order in which rows are listed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/analyses/analyses_view.h"
#include "core/checks/outliers.h"
#include "document/doc.h"

namespace quarvel {

using OutlierMarks = std::vector<std::optional<OutlierFlag>>;

// The numeric key of a row for Use, Total, Outlier, Mg# and oxide columns:
// minus infinity for a missing Mg# or oxide, 0 for a row without a mark.
double analysis_sort_number(const std::vector<SpotRow>& rows, const OutlierMarks& marks, const SortColumn& column,
                            std::size_t row);
// The text key of a row for Total rule, Suggested, Phase and Population.
std::string_view analysis_sort_text(const std::vector<SpotRow>& rows, const SortColumn& column, std::size_t row);

// Whether row a goes before row b: texts byte by byte, Spot by sample name then
// point number, numbers in the total order of doubles (minus infinity first,
// every not-a-number last, -0 before +0); descending reverses the comparison.
bool compare_analysis_rows(const AnalysesSort& sort, const std::vector<SpotRow>& rows, const OutlierMarks& marks,
                           std::size_t a, std::size_t b);

// Sorts the visible rows (given in import order) stably by the sort state, so
// that rows with equal keys stay in import order in both directions. Without a
// column the list is left as it is.
void sort_analysis_rows(std::vector<std::size_t>& visible, const AnalysesSort& sort,
                        const std::vector<SpotRow>& rows, const OutlierMarks& marks);

// The sort after a click on a column title: a new column sorts ascending, a
// second click descending, a third returns to the order of import.
AnalysesSort sort_after_click(const AnalysesSort& sort, const SortColumn& clicked);

// The column title with "  ^" or "  v" when the table is sorted by it.
std::string sort_header_text(std::string_view title, const SortColumn& column, const AnalysesSort& sort);

}  // namespace quarvel
