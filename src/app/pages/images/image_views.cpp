/*
 * Gathers what the page shows of one image in a single pass over the analyses, and caches the
 * result. make_image_views indexes the image's decisions, splits the rows into chunks, lets
 * views_of_rows fill one part per chunk and joins the parts in order. The workers share only data
 * that they read. cached_image_views returns a reference into the cache, whose contents are
 * replaced when one of its keys no longer matches.
 */
#include "app/pages/images/image_views.h"

#include <unordered_map>

#include "core/instruments/spot_on_image.h"
#include "core/workers.h"

namespace quarvel {
namespace {

// The views of rows [begin, end), the removed list aside.
ImageViews views_of_rows(const Doc& doc, const Image& image, const ImageLinkIndex& links, bool linked_only,
                         std::optional<std::size_t> picked, const std::unordered_map<std::string_view, bool>& first_decision, std::size_t begin,
                         std::size_t end) {
  ImageViews out;
  for (std::size_t row = begin; row < end; ++row) {
    const Spot& spot = doc.spots[row].spot;
    const SpotImageEvidence evidence = locate_spot_on_image(image, links, spot);
    // Counted before the next test skips the row, since such a point is not drawn.
    if (evidence == SpotImageEvidence::LinkedOutside) ++out.linked_outside;
    const bool field_only = evidence == SpotImageEvidence::Inside || evidence == SpotImageEvidence::InsideOtherSession;
    if (!field_only && evidence != SpotImageEvidence::LinkedInside) continue;
    std::string id = spot_id(spot);
    const auto decided = first_decision.find(id);
    const Verdict verdict = decided == first_decision.end() ? Verdict::NoVerdict
                            : decided->second                ? Verdict::Confirmed
                                                             : Verdict::Removed;
    // A removed point shows only as the picked row, and the filter hides field points that are not
    // confirmed, even a picked one.
    const bool shown = (verdict != Verdict::Removed || picked == row) &&
                       !(field_only && linked_only && verdict != Verdict::Confirmed);
    // Must come before the shown test: linked_only hides the strays, but the list still has to
    // name them. The id can be moved because the lookup is over.
    if (field_only && decided == first_decision.end()) out.strays.push_back(std::move(id));
    if (!shown) continue;
    const auto place = spot_frame_position(image, spot);
    if (place) out.points.push_back(ImagePoint{row, (*place)[0], (*place)[1], evidence, verdict});
  }
  return out;
}

}  // namespace

ImageViews make_image_views(const Doc& doc, const Image& image, bool linked_only, std::optional<std::size_t> picked) {
  std::unordered_map<std::string_view, bool> first_decision;
  for (const Decision& d : doc.decisions)
    if (d.image == image.name) first_decision.emplace(d.spot, d.confirmed);
  const ImageLinkIndex links(image);
  const std::size_t rows = doc.spots.size();
  const std::size_t workers = worker_count(rows, 2000);
  // One slot per chunk, so the workers need no lock. Taking parts.front() below relies on
  // worker_count giving at least one, even for zero rows.
  std::vector<ImageViews> parts(workers);
  run_in_chunks(rows, workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    parts[chunk] = views_of_rows(doc, image, links, linked_only, picked, first_decision, begin, end);
  });
  // Joined in chunk order: the same rows in the same order whatever the split.
  ImageViews views = std::move(parts.front());
  for (std::size_t i = 1; i < parts.size(); ++i) {
    ImageViews& part = parts[i];
    views.points.insert(views.points.end(), part.points.begin(), part.points.end());
    views.strays.insert(views.strays.end(), std::make_move_iterator(part.strays.begin()),
                        std::make_move_iterator(part.strays.end()));
    views.linked_outside += part.linked_outside;
  }
  // Follows the order of the decisions and not of the rows, so it cannot be collected in the
  // chunks.
  views.removed = removed_ids(doc, image);
  return views;
}

const ImageViews& cached_image_views(ImageViewCache& cache, const Doc& doc, std::uint64_t revision, std::size_t image,
                                     bool linked_only, std::optional<std::size_t> picked) {
  if (!cache.keep || cache.revision != revision || cache.analyses != doc.spots.size() || cache.images != doc.images.size() ||
      cache.image != image || cache.linked_only != linked_only || cache.picked != picked) {
    // at() throws for an index out of range, and this happens before any key is updated, so a
    // failed call leaves the old views with their old keys.
    cache.views = make_image_views(doc, doc.images.at(image), linked_only, picked);
    cache.revision = revision;
    cache.analyses = doc.spots.size();
    cache.images = doc.images.size();
    cache.image = image;
    cache.linked_only = linked_only;
    cache.picked = picked;
  }
  return cache.views;
}

}  // namespace quarvel
