/*
 * Decides how an analysis relates to a picture and picks the best picture for it. The stage
 * position is turned into fractions of the frame, then combined with whether a link names the
 * analysis; times are compared only for unlinked analyses inside the frame. Links are found either
 * by scanning the picture or through a prebuilt index, and both ways feed the same decision. The
 * resulting evidence is finally turned into a score that ranks the pictures.
 */
#include "core/instruments/spot_on_image.h"

#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <limits>

#include "core/text.h"

namespace quarvel {

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
// Twelve hours either way, inclusive: 720 minutes apart is still the same session, 721 is not.
constexpr std::int64_t SAME_SESSION_MINUTES = 720;

// NaN fails both comparisons, so an unusable position counts as outside.
bool inside_unit(double f) { return f >= 0.0 && f <= 1.0; }

// Checked arithmetic: date fields come from outside files and may be huge.
bool mul(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
bool add(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

}  // namespace

// Number and sample must match exactly; an empty group on either side matches any group.
bool spot_linked_to_image(const Image& image, const Spot& spot) {
  for (const Link& link : image.links) {
    if (link.no != spot.no || link.sample != spot.sample) continue;
    if (link.group.empty() || spot.group.empty() || link.group == spot.group) return true;
  }
  return false;
}

ImageLinkIndex::ImageLinkIndex(const Image& image) {
  for (const Link& link : image.links) {
    // The lookup creates the entry, as false, even for a link with a group. Presence in the map
    // therefore means that some link has this sample and number, which links() relies on.
    bool& any = any_group_[Key{link.sample, link.no, {}}];
    if (link.group.empty()) {
      any = true;
    } else {
      with_group_.insert(Key{link.sample, link.no, link.group});
    }
  }
}

bool ImageLinkIndex::links(const Spot& spot) const {
  const auto found = any_group_.find(Key{spot.sample, spot.no, {}});
  if (found == any_group_.end()) return false;
  // With a single link of group "A", analyses of group "A" or of no group are linked and those of
  // group "B" are not.
  return found->second || spot.group.empty() || with_group_.contains(Key{spot.sample, spot.no, spot.group});
}

// Must cover the same fields as the equality of Key. The running hash is shifted into each step,
// so the same text contributes differently as sample and as group.
std::size_t ImageLinkIndex::KeyHash::operator()(const Key& key) const {
  const std::hash<std::string_view> text;
  std::size_t h = text(key.sample);
  h ^= std::hash<std::uint32_t>()(key.no) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= text(key.group) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// Rotates the stage offset, applies the flips, then scales by the frame size. With no rotation or
// flips, an offset dx of 100 on a frame 1000 pixels wide at pixel_um 1 gives u = -100 and fx =
// -0.1 + 0.5 = 0.4.
std::optional<std::array<double, 2>> spot_frame_position(const Image& image, const Spot& spot) {
  if (!spot.stage) return std::nullopt;
  double theta = 0.0;
  // ignore_rotation takes precedence over reverse_rotation.
  if (!image.ignore_rotation) theta = image.reverse_rotation ? -image.rotation : image.rotation;
  const double radians = theta * DEGREES_TO_RADIANS;
  const double dx = ((*spot.stage)[0] - image.stage[0]) * 1000.0;
  const double dy = ((*spot.stage)[1] - image.stage[1]) * 1000.0;
  const double c = std::cos(radians), s = std::sin(radians);
  const double a = dx * c - dy * s;
  const double b = dx * s + dy * c;
  // Unflipped, x is negated while y keeps its sign; each flag reverses its own axis.
  const double u = image.flip_x ? a : -a;
  const double v = image.flip_y ? -b : b;
  const double fx = u / (image.pixel_um * image.full[0]) + 0.5;
  const double fy = v / (image.pixel_um * image.full[1]) + 0.5;
  return std::array<double, 2>{fx, fy};
}

// Any non-digit separates numbers, so the punctuation of the date is free. "2024-03-01 12:30"
// gives 739252 days, and 739252 * 1440 + 750 = 1064523630 minutes.
std::optional<std::int64_t> parse_minutes(std::string_view text) {
  // Only the first five numbers are used, but every number must read: the
  // time of each analysis is read in every pass, so nothing is allocated.
  std::array<std::int64_t, 5> numbers{};
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const auto value = parse_u64(text.substr(i, end - i));
    // A larger value would not survive the cast to a signed integer.
    if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    if (count < numbers.size()) numbers[count] = static_cast<std::int64_t>(*value);
    ++count;
    i = end;
  }
  if (count < numbers.size()) return std::nullopt;
  const std::int64_t year = numbers[0], month = numbers[1], day = numbers[2];
  const std::int64_t hour = numbers[3], minute = numbers[4];
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900) return std::nullopt;

  // Years are counted from March, which puts the leap day at the end. (153 * m + 2) / 5 is then
  // the number of days before the month: 0 for March, 31 for April, 61 for May.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t m = month >= 3 ? month - 3 : month + 9;
  std::int64_t days = 0, minutes = 0, hour_minutes = 0;
  // y / 4, y / 100 and y / 400 are floors here: y is positive.
  if (!mul(365, y, days) || !add(days, y / 4 - y / 100 + y / 400, days) ||
      !add(days, (153 * m + 2) / 5 + day, days) || !mul(days, 1440, minutes) ||
      !mul(hour, 60, hour_minutes) || !add(minutes, hour_minutes, minutes) || !add(minutes, minute, minutes))
    return std::nullopt;
  return minutes;
}

namespace {

// A link outranks geometry: a linked analysis without a stage position, or off the frame, is
// LinkedOutside rather than NoMetadata or Outside.
SpotImageEvidence locate_with_link(const Image& image, const Spot& spot, bool linked) {
  const auto position = spot_frame_position(image, spot);
  if (!position) return linked ? SpotImageEvidence::LinkedOutside : SpotImageEvidence::NoMetadata;
  if (!inside_unit((*position)[0]) || !inside_unit((*position)[1]))
    return linked ? SpotImageEvidence::LinkedOutside : SpotImageEvidence::Outside;
  if (linked) return SpotImageEvidence::LinkedInside;

  const auto spot_minutes = parse_minutes(spot.time);
  const auto image_minutes = parse_minutes(image.time);
  if (spot_minutes && image_minutes) {
    // Both are valid int64 minute counts; the difference of two such counts
    // can still overflow, so compare without forming it when signs differ.
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(*spot_minutes, *image_minutes, &difference) ||
        difference > SAME_SESSION_MINUTES || difference < -SAME_SESSION_MINUTES)
      return SpotImageEvidence::InsideOtherSession;
    return SpotImageEvidence::Inside;
  }
  // When either time does not read as minutes, the first ten characters are compared as a date. A
  // shorter text gives no ground to claim another session.
  if (spot.time.size() < 10 || image.time.size() < 10) return SpotImageEvidence::Inside;
  return std::string_view(spot.time).substr(0, 10) == std::string_view(image.time).substr(0, 10)
             ? SpotImageEvidence::Inside
             : SpotImageEvidence::InsideOtherSession;
}

}  // namespace

SpotImageEvidence locate_spot_on_image(const Image& image, const Spot& spot) {
  return locate_with_link(image, spot, spot_linked_to_image(image, spot));
}

SpotImageEvidence locate_spot_on_image(const Image& image, const ImageLinkIndex& links, const Spot& spot) {
  return locate_with_link(image, spot, links.links(spot));
}

// The steps of a million keep the kinds of evidence apart while magnifications stay below that:
// Inside at 5000 scores 1005000, less than LinkedOutside at 40 with 2000040.
std::optional<std::size_t> best_image_for_spot(const std::vector<Image>& images, const Spot& spot) {
  std::optional<std::size_t> best;
  double best_score = 0.0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    double score = 0.0;
    switch (locate_spot_on_image(images[i], spot)) {
      case SpotImageEvidence::LinkedInside: score = 3000000.0 + images[i].mag; break;
      case SpotImageEvidence::LinkedOutside: score = 2000000.0 + images[i].mag; break;
      case SpotImageEvidence::Inside: score = 1000000.0 + images[i].mag; break;
      default: score = 0.0; break;
    }
    // strong_order also orders NaN, so a NaN magnification still gets a definite rank. Accepting
    // equality lets the later picture win.
    if (!best || std::strong_order(score, best_score) >= 0) {
      best = i;
      best_score = score;
    }
  }
  // Outside, InsideOtherSession and NoMetadata score 0, so a list holding nothing better yields no
  // picture.
  if (!best || !(std::strong_order(best_score, 0.0) > 0)) return std::nullopt;
  return best;
}

}  // namespace quarvel
