#include "document/add_records.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/phase_id/phase_candidates.h"

namespace quarvel {
namespace {

bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same_oxides(const std::vector<OxidePair>& a, const std::vector<OxidePair>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OxidePair& x, const OxidePair& y) {
    return x.first == y.first && same_number(x.second, y.second);
  });
}

bool same_stage(const std::optional<std::array<double, 3>>& a, const std::optional<std::array<double, 3>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  for (std::size_t i = 0; i < 3; ++i)
    if (!same_number((*a)[i], (*b)[i])) return false;
  return true;
}

bool same_image(const Image& a, const Image& b) {
  if (a.path == b.path) return true;
  return a.name == b.name && a.time == b.time && a.stage[0] == b.stage[0] && a.stage[1] == b.stage[1] &&
         a.pixel_um == b.pixel_um;
}

}  // namespace

bool is_duplicate_analysis(const Spot& held, const Spot& incoming) {
  if (held.group != incoming.group || held.sample != incoming.sample || held.no != incoming.no) return false;
  if (std::isnan(held.total) || std::isnan(incoming.total)) {
    // Without a total to compare, the same analysis read again is known by
    // everything else it carries; its source folder may differ.
    return std::isnan(held.total) && std::isnan(incoming.total) && same_oxides(held.oxides, incoming.oxides) &&
           held.comment == incoming.comment && same_stage(held.stage, incoming.stage) && held.time == incoming.time;
  }
  // The same total is the same, infinities included (their difference is not
  // a number); otherwise the two must lie closer than the last digit printed.
  return held.total == incoming.total || std::fabs(held.total - incoming.total) < 0.001;
}

std::string add_analyses(Doc& doc, std::vector<Spot> spots) {
  // Rows by group, sample and point number: only those can be duplicates.
  std::map<std::tuple<std::string, std::string, std::uint32_t>, std::vector<std::size_t>> held;
  const auto key = [](const Spot& s) { return std::make_tuple(s.group, s.sample, s.no); };
  for (std::size_t i = 0; i < doc.spots.size(); ++i) held[key(doc.spots[i].spot)].push_back(i);

  std::size_t added = 0, skipped = 0;
  for (auto& spot : spots) {
    auto& same_point = held[key(spot)];
    const bool duplicate = std::any_of(same_point.begin(), same_point.end(),
                                       [&](std::size_t i) { return is_duplicate_analysis(doc.spots[i].spot, spot); });
    if (duplicate) {
      ++skipped;
      continue;
    }
    SpotRow row;
    row.candidates = phase_candidates(spot);
    row.spot = std::move(spot);
    row.phase = "Unidentified";
    row.include = false;
    doc.spots.push_back(std::move(row));
    same_point.push_back(doc.spots.size() - 1);
    ++added;
  }
  return "Imported " + std::to_string(added) + " analyses; skipped " + std::to_string(skipped) + " already present.";
}

std::string add_images(Doc& doc, std::vector<Image> images) {
  for (auto& image : images) {
    const bool duplicate = std::any_of(doc.images.begin(), doc.images.end(),
                                       [&](const Image& held) { return same_image(held, image); });
    if (!duplicate) doc.images.push_back(std::move(image));
  }
  if (doc.images.size() >= 2)
    std::stable_sort(doc.images.begin(), doc.images.end(),
                     [](const Image& a, const Image& b) { return a.name < b.name; });
  return " " + std::to_string(doc.images.size()) + " BSE images with calibration.";
}

}  // namespace quarvel
