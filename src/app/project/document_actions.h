#pragma once
// Actions on the open document that report in the status line: adding
// imported analyses and images, and building the phase means.
#include <vector>

#include "app/app.h"
#include "core/balance/composition.h"
#include "core/instruments/image.h"

namespace quarvel {

// The status line becomes "Imported {} analyses; skipped {} already present."
void add_analyses(App& app, std::vector<Spot> spots);
// Appends " {} BSE images with calibration." to the status line.
void add_images(App& app, std::vector<Image> images);
// Rebuilds the phases from the included analyses and shows the Phases page.
void build_phase_means(App& app);

}  // namespace quarvel
