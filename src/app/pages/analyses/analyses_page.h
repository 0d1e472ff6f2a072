#pragma once
// The Analyses page: a start card while the project has no analyses, then the
// count badges, the filter, the selection bar and the table of analyses.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/pages/analyses/analyses_sort.h"

namespace quarvel {

void show_analyses_page(App& app);

// The numbers the page's badges show.
struct AnalysesCounts {
  std::size_t rows = 0;
  std::size_t included = 0;
  std::size_t outside_total_rule = 0;  // ticked or not
  std::size_t to_review = 0;           // included outliers without a note
  std::size_t standards = 0;           // rows named exactly "Standard"
};
AnalysesCounts count_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks);

// The counts and the rows that pass the filter (ascending), in one pass over
// the rows: the same as count_analyses and filter_analysis_rows.
struct AnalysesListing {
  AnalysesCounts counts;
  std::vector<std::size_t> visible;
};
AnalysesListing list_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks, AnalysesFilter filter,
                              std::string_view needle);

// The texts of the badges, in order; the optional ones only when not 0.
struct SummaryBadge {
  std::string text;
  enum class Kind { Analyses, Included, Outside, ToReview, Standards } kind;
};
std::vector<SummaryBadge> summary_badges(const AnalysesCounts& counts);

}  // namespace quarvel
