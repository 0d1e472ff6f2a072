#pragma once
// The texts of the Images page's picture list. Each entry counts the analyses
// of the whole project on its picture, so the texts are kept and made again
// only after the document changed, not in every frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/doc.h"

namespace quarvel {

// "{name}   x{mag}   {n} linked, {m} more in field" for an entry of the image list.
std::string image_list_text(const Doc& doc, const Image& image);

// The list's texts as last made, with the document revision (the App's
// counter of changes) they were made at.
struct ImageListTexts {
  static constexpr std::uint64_t NEVER = ~std::uint64_t{0};
  std::uint64_t revision = NEVER;
  std::vector<std::string> texts;  // one per image; empty: not made yet
  // Off: made again at every use (a test's reference window).
  bool keep = true;
};

// The entry of image `index`, as image_list_text gives it; made when the
// kept one is missing or `revision` moved on since the texts were made.
const std::string& image_list_entry(ImageListTexts& kept, const Doc& doc, std::uint64_t revision, std::size_t index);
// Every entry, the missing ones made on all CPUs.
const std::vector<std::string>& image_list_entries(ImageListTexts& kept, const Doc& doc, std::uint64_t revision);

}  // namespace quarvel
