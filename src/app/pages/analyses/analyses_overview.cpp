#include "app/pages/analyses/analyses_overview.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/pages/analyses/analyses_filter.h"
#include "core/instruments/spot_on_image.h"
#include "core/phase_id/comment_phase.h"
#include "core/text.h"
#include "core/workers.h"
#include "exports/standards.h"

namespace quarvel {
namespace {

void count_row(AnalysesCounts& counts, const std::vector<SpotRow>& rows, const OutlierMarks& marks, std::size_t i) {
  const SpotRow& row = rows[i];
  if (row.include) ++counts.included;
  if (outside_total_rule(row)) ++counts.outside_total_rule;
  // The same test as unexplained_outliers, on the marks of this frame.
  if (i < marks.size() && marks[i] && row.include && trim(row.reason).empty()) ++counts.to_review;
  if (row.phase == "Standard") ++counts.standards;
}

// The secondary standard a row named "Standard" measures (standard_name),
// listed when the list does not hold it yet.
void add_standard_name(std::vector<std::string_view>& names, const SpotRow& row) {
  const std::string_view trimmed = trim(row.population);
  const std::string_view name = trimmed.empty() ? STANDARD_PHASE : trimmed;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

AnalysesCounts count_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks) {
  AnalysesCounts counts;
  counts.rows = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) count_row(counts, rows, marks, i);
  return counts;
}

AnalysesListing list_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks, AnalysesFilter filter,
                              std::string_view needle) {
  // One pass: each row's memory is read once for both (thousands of rows do
  // not stay in the processor's cache from one pass to the next).
  AnalysesListing listing;
  listing.counts.rows = rows.size();
  listing.visible.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    count_row(listing.counts, rows, marks, i);
    if (row_passes_filter(rows, marks, i, filter, needle)) listing.visible.push_back(i);
  }
  return listing;
}

bool could_be_mineral_or_glass(const SpotRow& row) {
  return row.phase == "Unidentified" && row.candidates.size() >= 2 &&
         row.candidates[0].phase == "Silicate glass/melt" && !phase_from_comment(row.spot.comment);
}

// Only an analysis that one of the image's links names can be linked to it,
// so the analyses are looked up by sample name and point number from the
// links rather than each tested against each image (5,000 analyses and 200
// images would be a million tests).
std::size_t linked_outside_pairs(const std::vector<Image>& images, const std::vector<SpotRow>& spots) {
  if (images.empty() || spots.empty()) return 0;
  using Key = std::pair<std::string_view, std::uint32_t>;
  const auto key = [&](std::size_t i) { return Key(spots[i].spot.sample, spots[i].spot.no); };
  std::vector<std::size_t> by_key(spots.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
  std::sort(by_key.begin(), by_key.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  std::size_t outside = 0;
  std::vector<std::size_t> named;
  for (const Image& image : images) {
    named.clear();
    for (const Link& link : image.links) {
      const Key wanted(link.sample, link.no);
      auto at = std::lower_bound(by_key.begin(), by_key.end(), wanted,
                                 [&](std::size_t i, const Key& k) { return key(i) < k; });
      for (; at != by_key.end() && key(*at) == wanted; ++at) named.push_back(*at);
    }
    // Each pair once, however many links name the analysis.
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    for (std::size_t i : named)
      if (locate_spot_on_image(image, spots[i].spot) == SpotImageEvidence::LinkedOutside) ++outside;
  }
  return outside;
}

AnalysesOverview make_analyses_overview(const Doc& doc) {
  AnalysesOverview overview;
  CompositionRoom room;
  remake_analyses_overview(overview, doc, room);
  return overview;
}

void remake_analyses_overview(AnalysesOverview& overview, const Doc& doc, CompositionRoom& room) {
  const std::vector<SpotRow>& rows = doc.spots;
  // The counts of rows each tested on its own are summed over the chunks of
  // the digest's walk, while each row's memory is at hand; only the outliers
  // to review wait for the marks. Each chunk lists the standards in the order
  // it meets them; joined in chunk order, they are in the order first met.
  struct Part {
    AnalysesCounts counts;
    std::size_t could_be_glass = 0;
    bool any_ambiguous = false;
    std::vector<std::string_view> standards;
  };
  const std::size_t chunks = chunk_count(rows.size(), 1000);
  std::vector<Part> parts(chunks);
  const OutlierMarks no_marks;  // the rows' own counts, no outliers to review yet
  digest_analyses(
      rows, chunks,
      [&](std::size_t chunk, std::size_t i) {
        Part& part = parts[chunk];
        prefetch_row_texts(rows, i, rows.size());
        count_row(part.counts, rows, no_marks, i);
        if (could_be_mineral_or_glass(rows[i])) ++part.could_be_glass;
        if (!part.any_ambiguous && is_ambiguous(rows[i])) part.any_ambiguous = true;
        if (rows[i].phase == STANDARD_PHASE) add_standard_name(part.standards, rows[i]);
      },
      room, overview.digest);
  overview.counts = AnalysesCounts{};
  overview.counts.rows = rows.size();
  overview.could_be_glass = 0;
  overview.any_ambiguous = false;
  overview.standards.clear();
  for (const Part& part : parts) {
    overview.counts.included += part.counts.included;
    overview.counts.outside_total_rule += part.counts.outside_total_rule;
    overview.counts.standards += part.counts.standards;
    overview.could_be_glass += part.could_be_glass;
    overview.any_ambiguous = overview.any_ambiguous || part.any_ambiguous;
    for (std::string_view name : part.standards)
      if (std::find(overview.standards.begin(), overview.standards.end(), name) == overview.standards.end())
        overview.standards.emplace_back(name);
  }
  const OutlierMarks& marks = overview.digest.marks;
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i] && rows[i].include && trim(rows[i].reason).empty()) ++overview.counts.to_review;
  overview.linked_outside = linked_outside_pairs(doc.images, rows);
}

std::vector<std::size_t> listed_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks,
                                         AnalysesFilter filter, const std::string& filter_text,
                                         const AnalysesSort& sort) {
  std::vector<std::size_t> listed = filter_analysis_rows(rows, marks, filter, prepare_filter_needle(filter_text));
  sort_analysis_rows(listed, sort, rows, marks);
  return listed;
}

const AnalysesOverview& cached_analyses_overview(AnalysesViewCache& cache, const Doc& doc, std::uint64_t revision) {
  if (cache.overview_revision != revision) {
    remake_analyses_overview(cache.overview, doc, cache.compositions);
    cache.overview_revision = revision;
  }
  return cache.overview;
}

const std::vector<std::size_t>& cached_listed_analyses(AnalysesViewCache& cache, const Doc& doc,
                                                       std::uint64_t revision, AnalysesFilter filter,
                                                       const std::string& filter_text, const AnalysesSort& sort) {
  const AnalysesOverview& overview = cached_analyses_overview(cache, doc, revision);
  if (cache.listed_revision != revision || cache.listed_filter != filter || cache.listed_text != filter_text ||
      cache.listed_sort != sort) {
    cache.listed = listed_analyses(doc.spots, overview.digest.marks, filter, filter_text, sort);
    cache.listed_revision = revision;
    cache.listed_filter = filter;
    cache.listed_text = filter_text;
    cache.listed_sort = sort;
  }
  return cache.listed;
}

}  // namespace quarvel
