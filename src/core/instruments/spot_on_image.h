#pragma once
// How one analysis relates to one calibrated picture: linked by the position
// file, inside the frame by its stage position, or from another session.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/instruments/image.h"

namespace quarvel {

// True when a link of the picture names the analysis (same number and sample;
// groups equal or either empty).
bool spot_linked_to_image(const Image& image, const Spot& spot);
// The analysis's stage position as fractions (fx, fy) of the picture's frame
// width and height, the picture's stage at (0.5, 0.5); nothing without a stage.
std::optional<std::array<double, 2>> spot_frame_position(const Image& image, const Spot& spot);
// Minutes of a "year month day hour minute ..." text on the proleptic Gregorian
// calendar, for differences only; nothing when the text does not read.
std::optional<std::int64_t> parse_minutes(std::string_view text);

SpotImageEvidence locate_spot_on_image(const Image& image, const Spot& spot);
// The picture to show for an analysis: linked beats unlinked, then the higher
// magnification; the later picture wins a tie. Nothing when none fits.
std::optional<std::size_t> best_image_for_spot(const std::vector<Image>& images, const Spot& spot);

}  // namespace quarvel
