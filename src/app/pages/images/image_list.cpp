#include "app/pages/images/image_list.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/instruments/spot_on_image.h"
#include "core/text.h"
#include "core/workers.h"

namespace quarvel {
namespace {

void put(std::string& out, std::string_view text) {
  const auto size = static_cast<std::uint64_t>(text.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out.append(text);
}

void put(std::string& out, double value) {
  // The bits, so that a value that is not a number still equals itself.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
}

void put(std::string& out, std::uint64_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

// Everything of the document the entries are made from, as bytes.
std::string list_inputs(const Doc& doc) {
  std::string out;
  out.reserve(doc.images.size() * 128 + doc.spots.size() * 64);
  put(out, static_cast<std::uint64_t>(doc.images.size()));
  for (const Image& image : doc.images) {
    for (std::string_view text : {image.path, image.name, image.signal, image.time}) put(out, text);
    for (double value : {image.mag, image.pixel_um, image.rotation, image.stage[0], image.stage[1], image.full[0],
                         image.full[1]})
      put(out, value);
    put(out, static_cast<std::uint64_t>(image.flip_x | image.flip_y << 1 | image.reverse_rotation << 2 |
                                        image.ignore_rotation << 3));
    put(out, static_cast<std::uint64_t>(image.links.size()));
    for (const Link& link : image.links) {
      put(out, link.group);
      put(out, link.sample);
      put(out, static_cast<std::uint64_t>(link.no));
      put(out, link.offset[0]);
      put(out, link.offset[1]);
    }
  }
  put(out, static_cast<std::uint64_t>(doc.spots.size()));
  for (const SpotRow& row : doc.spots) {
    const Spot& spot = row.spot;
    for (std::string_view text : {spot.group, spot.sample, spot.time}) put(out, text);
    put(out, static_cast<std::uint64_t>(spot.no));
    put(out, static_cast<std::uint64_t>(spot.stage.has_value()));
    if (spot.stage)
      for (double value : *spot.stage) put(out, value);
  }
  return out;
}

// Drops the kept texts when the document no longer gives the same ones.
void keep_current(ImageListTexts& kept, const Doc& doc) {
  std::string inputs = list_inputs(doc);
  if (inputs == kept.made_from && kept.texts.size() == doc.images.size()) return;
  kept.made_from = std::move(inputs);
  kept.texts.assign(doc.images.size(), std::string());
}

}  // namespace

std::string image_list_text(const Doc& doc, const Image& image) {
  std::size_t linked = 0, more = 0;
  for (const SpotRow& row : doc.spots) {
    const SpotImageEvidence evidence = locate_spot_on_image(image, row.spot);
    if (evidence == SpotImageEvidence::LinkedInside) ++linked;
    if (evidence == SpotImageEvidence::Inside) ++more;
  }
  return image.name + "   x" + fmt_plain(image.mag) + "   " + std::to_string(linked) + " linked, " +
         std::to_string(more) + " more in field";
}

const std::string& image_list_entry(ImageListTexts& kept, const Doc& doc, std::size_t index) {
  keep_current(kept, doc);
  std::string& text = kept.texts.at(index);
  if (text.empty()) text = image_list_text(doc, doc.images[index]);
  return text;
}

const std::vector<std::string>& image_list_entries(ImageListTexts& kept, const Doc& doc) {
  keep_current(kept, doc);
  const std::size_t n = kept.texts.size();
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
