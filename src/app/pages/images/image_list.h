#pragma once
// The texts of the Images page's picture list. Each entry counts the analyses
// of the whole project on its picture, so the texts are kept and made again
// only when what they count from has changed, not in every frame.
#include <cstddef>
#include <string>
#include <vector>

#include "document/doc.h"

namespace quarvel {

// "{name}   x{mag}   {n} linked, {m} more in field" for an entry of the image list.
std::string image_list_text(const Doc& doc, const Image& image);

// The list's texts as last made, with the document content they were made
// from (the images, and the ids, stage positions and times of the analyses).
struct ImageListTexts {
  std::string made_from;
  std::vector<std::string> texts;  // one per image; empty: not made yet
};

// The entry of image `index`, as image_list_text gives it; made when the
// kept one is missing or the document's images or analyses changed.
const std::string& image_list_entry(ImageListTexts& kept, const Doc& doc, std::size_t index);
// Every entry, the missing ones made on all CPUs.
const std::vector<std::string>& image_list_entries(ImageListTexts& kept, const Doc& doc);

}  // namespace quarvel
