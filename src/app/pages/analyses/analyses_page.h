#pragma once
// The Analyses page: a start card while the project has no analyses, then the
// count badges, the filter, the selection bar and the table of analyses.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/pages/analyses/analyses_overview.h"
#include "app/pages/analyses/analyses_sort.h"

namespace quarvel {

void show_analyses_page(App& app);

// The texts of the badges, in order; the optional ones only when not 0.
struct SummaryBadge {
  std::string text;
  enum class Kind { Analyses, Included, Outside, ToReview, Standards } kind;
};
std::vector<SummaryBadge> summary_badges(const AnalysesCounts& counts);

}  // namespace quarvel
