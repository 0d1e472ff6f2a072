#pragma once
// Adding freshly read analyses and BSE images to a project, leaving out what it
// already holds, so an analysis exported or imported twice appears only once.
#include <string>
#include <vector>

#include "core/balance/composition.h"
#include "core/instruments/image.h"
#include "document/doc.h"

namespace quarvel {

// True when a newly read analysis is one the project already holds.
bool is_duplicate_analysis(const Spot& held, const Spot& incoming);

// Appends the new analyses as rows named "Unidentified", unused, with their
// phase candidates; returns the status line "Imported {} analyses; skipped {}
// already present."
std::string add_analyses(Doc& doc, std::vector<Spot> spots);
// Appends the new images and sorts all images by name; returns the sentence
// " {} BSE images with calibration." that follows the status of add_analyses.
std::string add_images(Doc& doc, std::vector<Image> images);

}  // namespace quarvel
