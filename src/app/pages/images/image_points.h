#pragma once
// The analysis points of one image and the user's verdicts on them: which
// points an image shows, how each is placed in its calibrated field, and the
// decisions that confirm a point on an image or take it off.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc.h"

namespace quarvel {

enum class Verdict : std::uint8_t { Removed = 0, Confirmed = 1, NoVerdict = 2 };

struct ImagePoint {
  std::size_t row = 0;  // index into Doc.spots
  double fx = 0.0;      // across the calibrated field: 0 left edge, 1 right edge
  double fy = 0.0;      // down the calibrated field: 0 top edge, 1 bottom edge
  SpotImageEvidence evidence = SpotImageEvidence::LinkedInside;
  Verdict verdict = Verdict::NoVerdict;
  bool operator==(const ImagePoint&) const = default;
};

// The points an image shows, in row order: linked points inside the field,
// and the unlinked ones inside it (with linked_only, only those confirmed).
// A point removed from the image is left out unless it is the picked row.
std::vector<ImagePoint> image_points(const Doc& doc, const Image& image, bool linked_only,
                                     std::optional<std::size_t> picked);

// The first decision about this analysis on this image, or none.
const Decision* find_decision(const std::vector<Decision>& decisions, std::string_view spot, std::string_view image);
Verdict verdict_of(const std::vector<Decision>& decisions, std::string_view spot, std::string_view image);

// Takes the analyses off the image (removed) or puts removed ones back
// (a confirmation is left in place). An id listed twice makes one decision.
void set_removed_from_image(std::vector<Decision>& decisions, const std::vector<std::string>& spots,
                            const std::string& image, bool removed);

// The verdict buttons of the point panel: Confirmed or Removed sets the
// decision (keeping its reason), NoVerdict deletes it.
void apply_verdict(std::vector<Decision>& decisions, const std::string& spot, const std::string& image,
                   Verdict requested);

// The unlinked points inside the image's field on which the user has not
// decided yet, in row order.
std::vector<std::string> stray_ids(const Doc& doc, const Image& image);
// The points removed from the image, in decision order.
std::vector<std::string> removed_ids(const Doc& doc, const Image& image);

}  // namespace quarvel
