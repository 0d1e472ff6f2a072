/*
 * Decides which analyses appear as points on an image and edits the decisions that confirm or
 * remove them. Reading and editing treat the first decision for a pair of analysis and image as
 * the one in force, so the order of the decision list matters. The functions that cover a whole
 * image first index its decisions by analysis id, then go through the rows or ids once. The list
 * functions classify each row with locate_spot_on_image and compare its spot_id with the ids in
 * the decisions.
 */
#include "app/pages/images/image_points.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "core/instruments/spot_on_image.h"

namespace quarvel {

const Decision* find_decision(const std::vector<Decision>& decisions, std::string_view spot, std::string_view image) {
  for (const Decision& d : decisions)
    if (d.spot == spot && d.image == image) return &d;
  return nullptr;
}

Verdict verdict_of(const std::vector<Decision>& decisions, std::string_view spot, std::string_view image) {
  const Decision* d = find_decision(decisions, spot, image);
  if (!d) return Verdict::NoVerdict;
  return d->confirmed ? Verdict::Confirmed : Verdict::Removed;
}

std::vector<ImagePoint> image_points(const Doc& doc, const Image& image, bool linked_only,
                                     std::optional<std::size_t> picked) {
  // The image's decisions by analysis id, the first of each counting: drawn
  // every frame, the list must not be searched once per point.
  std::unordered_map<std::string_view, bool> confirmed;
  // emplace leaves an existing key alone, which makes the first decision win. The keys are views
  // into doc.decisions, so the map must not outlive them.
  for (const Decision& d : doc.decisions)
    if (d.image == image.name) confirmed.emplace(d.spot, d.confirmed);
  const ImageLinkIndex links(image);
  std::vector<ImagePoint> points;
  for (std::size_t row = 0; row < doc.spots.size(); ++row) {
    const Spot& spot = doc.spots[row].spot;
    const SpotImageEvidence evidence = locate_spot_on_image(image, links, spot);
    const auto decided = confirmed.find(spot_id(spot));
    const Verdict verdict = decided == confirmed.end() ? Verdict::NoVerdict
                            : decided->second          ? Verdict::Confirmed
                                                       : Verdict::Removed;
    // With nothing picked, the empty optional differs from every row and a removed point is
    // dropped. The picked row passes here, but an unlinked one still falls to the linked_only test
    // below.
    if (verdict == Verdict::Removed && picked != row) continue;
    if (evidence == SpotImageEvidence::Inside || evidence == SpotImageEvidence::InsideOtherSession) {
      if (linked_only && verdict != Verdict::Confirmed) continue;
    } else if (evidence != SpotImageEvidence::LinkedInside) {
      continue;
    }
    const auto place = spot_frame_position(image, spot);
    if (!place) continue;
    points.push_back(ImagePoint{row, (*place)[0], (*place)[1], evidence, verdict});
  }
  return points;
}

void set_removed_from_image(std::vector<Decision>& decisions, const std::vector<std::string>& spots,
                            const std::string& image, bool removed) {
  // The decisions of each analysis on this image, by id and in list order:
  // thousands of stray points go in one click, which must not search the
  // list once per point. Each id acts on its first decision not yet deleted.
  std::unordered_map<std::string_view, std::deque<std::size_t>> on_image;
  // Indexes are pushed in ascending order, so the front of each queue is the decision in force.
  // The keys view strings inside decisions, so no element may move before the loop over spots is
  // done.
  for (std::size_t i = 0; i < decisions.size(); ++i)
    if (decisions[i].image == image) on_image[decisions[i].spot].push_back(i);
  std::vector<bool> erased(decisions.size(), false);
  std::vector<Decision> added;
  std::unordered_set<std::string_view> added_ids;
  for (const std::string& spot : spots) {
    const auto found = on_image.find(spot);
    if (found != on_image.end() && !found->second.empty()) {
      const std::size_t i = found->second.front();
      if (removed) {
        // Only the flag changes, so the rest of the decision is kept.
        decisions[i].confirmed = false;
      } else if (!decisions[i].confirmed) {
        // Marked now and deleted after the loop, because erasing here would shift the stored
        // indexes. Dropping it from the queue makes a repeated id act on the next decision: with
        // two removals of A, the ids {A, A} delete both and {A} only the first.
        erased[i] = true;
        found->second.pop_front();
      }
    } else if (removed && added_ids.insert(spot).second) {
      // New decisions wait in a separate vector, since growing decisions here could reallocate it
      // and break the views used as keys.
      added.push_back(Decision{spot, image, false, {}});
    }
  }
  // Closes the gaps in one pass and keeps the order. With index 1 of three erased, element 0
  // stays, element 2 moves to slot 1 and the resize leaves two. The kept != i test avoids moving
  // an element onto itself.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < decisions.size(); ++i)
    if (!erased[i]) {
      if (kept != i) decisions[kept] = std::move(decisions[i]);
      ++kept;
    }
  decisions.resize(kept);
  decisions.insert(decisions.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

void apply_verdict(std::vector<Decision>& decisions, const std::string& spot, const std::string& image,
                   Verdict requested) {
  auto found = std::find_if(decisions.begin(), decisions.end(),
                            [&](const Decision& d) { return d.spot == spot && d.image == image; });
  if (found != decisions.end()) {
    if (requested == Verdict::NoVerdict) {
      // Only the first match goes; a later decision on the same pair would then be in force.
      decisions.erase(found);
    } else {
      found->confirmed = requested == Verdict::Confirmed;
    }
  } else if (requested != Verdict::NoVerdict) {
    decisions.push_back(Decision{spot, image, requested == Verdict::Confirmed, {}});
  }
}

std::vector<std::string> stray_ids(const Doc& doc, const Image& image) {
  // The analyses decided on this image, looked up by id: the list is drawn
  // every frame and must not be searched once per point.
  std::unordered_set<std::string_view> decided;
  for (const Decision& d : doc.decisions)
    if (d.image == image.name) decided.insert(d.spot);
  const ImageLinkIndex links(image);
  std::vector<std::string> ids;
  for (const SpotRow& row : doc.spots) {
    const SpotImageEvidence evidence = locate_spot_on_image(image, links, row.spot);
    // Linked points are never strays: the position file itself places them on the image.
    if (evidence != SpotImageEvidence::Inside && evidence != SpotImageEvidence::InsideOtherSession) continue;
    std::string id = spot_id(row.spot);
    if (!decided.contains(id)) ids.push_back(std::move(id));
  }
  return ids;
}

std::vector<std::string> removed_ids(const Doc& doc, const Image& image) {
  std::vector<std::string> ids;
  // Goes by decision and not by id, so an id with two removals is listed twice, and
  // set_removed_from_image can then delete both.
  for (const Decision& d : doc.decisions)
    if (d.image == image.name && !d.confirmed) ids.push_back(d.spot);
  return ids;
}

}  // namespace quarvel
