#pragma once
// What the Images page shows of one image that it finds by going through
// every analysis and decision: the points and their places in the field, the
// stray and the removed points, and the named points outside the field. Kept
// between frames and made again only after the document changed, another
// image was chosen or the point filter or the picked row changed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/images/image_points.h"
#include "document/doc.h"

namespace quarvel {

struct ImageViews {
  std::vector<ImagePoint> points;   // as image_points gives them
  std::vector<std::string> strays;  // as stray_ids gives them
  std::vector<std::string> removed;  // as removed_ids gives them
  // Analyses the image's position file names that fall outside its field.
  std::size_t linked_outside = 0;
  bool operator==(const ImageViews&) const = default;
};

// Every view, made now in one pass over the analyses (on all CPUs when there
// are many); the same as the separate functions give.
ImageViews make_image_views(const Doc& doc, const Image& image, bool linked_only, std::optional<std::size_t> picked);

// Kept by the App, with what they were made for.
struct ImageViewCache {
  static constexpr std::uint64_t NEVER = ~std::uint64_t{0};
  std::uint64_t revision = NEVER;
  // The analyses and images there were: their rows and indexes stay valid
  // even if a change forgot to move the revision on.
  std::size_t analyses = 0;
  std::size_t images = 0;
  std::size_t image = 0;
  bool linked_only = false;
  std::optional<std::size_t> picked;
  ImageViews views;
  // Off: made again at every use, as before they were kept (a test's
  // reference window).
  bool keep = true;
};

// The views of doc.images[image], made again when `revision` (the App's
// document revision), the image, the filter or the picked row moved on.
const ImageViews& cached_image_views(ImageViewCache& cache, const Doc& doc, std::uint64_t revision, std::size_t image,
                                     bool linked_only, std::optional<std::size_t> picked);

}  // namespace quarvel
