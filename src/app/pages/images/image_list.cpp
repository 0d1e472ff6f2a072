/*
 * Builds and keeps the lines of the picture list, one per image, with two counts of the analyses
 * found on it. Both accessors first run keep_current, which brings the kept vector to one slot per
 * image and empties it when the revision or the image count differs. image_list_entry then fills a
 * single slot, while image_list_entries fills the empty ones in parallel chunks. The returned
 * references point into the caller's ImageListTexts.
 */
#include "app/pages/images/image_list.h"

#include <algorithm>
#include <cstdint>

#include "core/instruments/spot_on_image.h"
#include "core/text.h"
#include "core/workers.h"

namespace quarvel {
namespace {

// Drops the kept texts when the document may have changed since they were made.
void keep_current(ImageListTexts& kept, const Doc& doc, std::uint64_t revision) {
  if (kept.keep && revision == kept.revision && kept.texts.size() == doc.images.size()) return;
  kept.revision = revision;
  kept.texts.assign(doc.images.size(), std::string());
}

}  // namespace

std::string image_list_text(const Doc& doc, const Image& image) {
  std::size_t linked = 0, more = 0;
  const ImageLinkIndex links(image);
  for (const SpotRow& row : doc.spots) {
    const SpotImageEvidence evidence = locate_spot_on_image(image, links, row.spot);
    if (evidence == SpotImageEvidence::LinkedInside) ++linked;
    if (evidence == SpotImageEvidence::Inside) ++more;
  }
  return image.name + "   x" + fmt_plain(image.mag) + "   " + std::to_string(linked) + " linked, " +
         std::to_string(more) + " more in field";
}

const std::string& image_list_entry(ImageListTexts& kept, const Doc& doc, std::uint64_t revision, std::size_t index) {
  keep_current(kept, doc, revision);
  std::string& text = kept.texts.at(index);
  // An empty string can mark a missing text because image_list_text puts fixed words into its
  // result.
  if (text.empty()) text = image_list_text(doc, doc.images[index]);
  return text;
}

const std::vector<std::string>& image_list_entries(ImageListTexts& kept, const Doc& doc, std::uint64_t revision) {
  keep_current(kept, doc, revision);
  const std::size_t n = kept.texts.size();
  // Without images, min(workers, n) below would ask for zero chunks.
  if (n == 0) return kept.texts;
  // Each entry is written by one worker only; the texts do not depend on the split.
  const std::size_t workers = worker_count(n * std::max<std::size_t>(doc.spots.size(), 1), 200000);
  run_in_chunks(n, std::min(workers, n),
                [&](std::size_t, std::size_t begin, std::size_t end) {
                  for (std::size_t i = begin; i < end; ++i)
                    if (kept.texts[i].empty()) kept.texts[i] = image_list_text(doc, doc.images[i]);
                });
  return kept.texts;
}

}  // namespace quarvel
