#pragma once
// How one analysis relates to one calibrated picture: linked by the position
// file, inside the frame by its stage position, or from another session.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/balance/composition.h"
#include "core/instruments/image.h"

namespace quarvel {

// True when a link of the picture names the analysis (same number and sample;
// groups equal or either empty).
bool spot_linked_to_image(const Image& image, const Spot& spot);

// A picture's links looked up by (sample, number), for passes that place many
// analyses on one picture: scanning every link for every analysis grows with
// their product. Gives the same answer as spot_linked_to_image. Holds views
// into the picture's links, so the picture must outlive it unchanged.
class ImageLinkIndex {
 public:
  explicit ImageLinkIndex(const Image& image);
  bool links(const Spot& spot) const;

 private:
  struct Key {
    std::string_view sample;
    std::uint32_t no = 0;
    std::string_view group;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  // Keyed with an empty group: whether any of its links has an empty group.
  std::unordered_map<Key, bool, KeyHash> any_group_;
  // Every link with a group, keyed with it.
  std::unordered_set<Key, KeyHash> with_group_;
};
// The analysis's stage position as fractions (fx, fy) of the picture's frame
// width and height, the picture's stage at (0.5, 0.5); nothing without a stage.
std::optional<std::array<double, 2>> spot_frame_position(const Image& image, const Spot& spot);
// Minutes of a "year month day hour minute ..." text on the proleptic Gregorian
// calendar, for differences only; nothing when the text does not read.
std::optional<std::int64_t> parse_minutes(std::string_view text);

SpotImageEvidence locate_spot_on_image(const Image& image, const Spot& spot);
// The same, with the links of `image` looked up through `links` (made from it).
SpotImageEvidence locate_spot_on_image(const Image& image, const ImageLinkIndex& links, const Spot& spot);
// The picture to show for an analysis: linked beats unlinked, then the higher
// magnification; the later picture wins a tie. Nothing when none fits.
std::optional<std::size_t> best_image_for_spot(const std::vector<Image>& images, const Spot& spot);

}  // namespace quarvel
