#pragma once
// What the sidebar and the Analyses page show of all analyses at once: the
// outlier marks, oxide columns, counts and the rows the table lists. Each is
// a pass over every analysis, so the window keeps it from one frame to the
// next and makes it again only when the document, or for the listed rows the
// filter or sort, changed; with 100,000 analyses the frames stay quick.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/analyses/analyses_row_text.h"
#include "app/pages/analyses/analyses_sort.h"
#include "app/pages/analyses/analyses_view.h"
#include "document/doc.h"

namespace quarvel {

// The numbers the page's badges show.
struct AnalysesCounts {
  std::size_t rows = 0;
  std::size_t included = 0;
  std::size_t outside_total_rule = 0;  // ticked or not
  std::size_t to_review = 0;           // included outliers without a note
  std::size_t standards = 0;           // rows named exactly "Standard"
  bool operator==(const AnalysesCounts&) const = default;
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

// An unnamed analysis whose first suggestion is glass, among others, and whose
// comment names no phase.
bool could_be_mineral_or_glass(const SpotRow& row);
// The pairs of an image and an analysis whose evidence is LinkedOutside.
std::size_t linked_outside_pairs(const std::vector<Image>& images, const std::vector<SpotRow>& spots);

struct AnalysesOverview {
  AnalysesDigest digest;  // outlier marks and oxide column names
  AnalysesCounts counts;
  // Unnamed analyses whose first suggestion is glass (the sidebar's dot).
  std::size_t could_be_glass = 0;
  // Whether an unnamed analysis is ambiguous between a mineral and glass.
  bool any_ambiguous = false;
  // Pairs of an image and an analysis that its position file names but that
  // fall outside its calibrated field (the sidebar's Images dot).
  std::size_t linked_outside = 0;
  // The secondary standards, in the order first met.
  std::vector<std::string> standards;
};

// Every pass, made now.
AnalysesOverview make_analyses_overview(const Doc& doc);
// The same, made over `overview` (its lists reused) with the compositions
// folded into `room`.
void remake_analyses_overview(AnalysesOverview& overview, const Doc& doc, CompositionRoom& room);

// The rows the table lists: those passing the filter, in import order, then
// sorted.
std::vector<std::size_t> listed_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks,
                                         AnalysesFilter filter, const std::string& filter_text,
                                         const AnalysesSort& sort);

// Kept between frames by the App, with the document revision each was made at.
struct AnalysesViewCache {
  static constexpr std::uint64_t NEVER = ~std::uint64_t{0};
  std::uint64_t overview_revision = NEVER;
  AnalysesOverview overview;
  CompositionRoom compositions;
  std::uint64_t listed_revision = NEVER;
  AnalysesFilter listed_filter = AnalysesFilter::All;
  std::string listed_text;
  AnalysesSort listed_sort;
  std::vector<std::size_t> listed;
};

// The cached overview and listed rows, made again when `revision` (the App's
// document revision) or the view settings moved on.
const AnalysesOverview& cached_analyses_overview(AnalysesViewCache& cache, const Doc& doc, std::uint64_t revision);
const std::vector<std::size_t>& cached_listed_analyses(AnalysesViewCache& cache, const Doc& doc,
                                                       std::uint64_t revision, AnalysesFilter filter,
                                                       const std::string& filter_text, const AnalysesSort& sort);

}  // namespace quarvel
