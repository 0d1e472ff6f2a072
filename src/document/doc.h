#pragma once
// The project document: everything of one run that is saved, and what an undo
// snapshot records.
#include <array>
#include <string>
#include <vector>

#include "core/balance/composition.h"
#include "core/instruments/image.h"
#include "core/phase_id/phase_candidates.h"
#include "core/balance/project.h"

namespace quarvel {

// One imported analysis as the project holds it.
struct SpotRow {
  Spot spot;
  // The phase the analysis is assigned to; "Unidentified" at import, "Standard"
  // for an analysis of a secondary standard. Any text read from a file is kept.
  std::string phase;
  // A population within the phase; on a "Standard" row, the standard's name.
  std::string population;
  // The Use tick: whether the analysis goes into its phase mean.
  bool include = false;
  std::string reason;
  // Ranked phase suggestions, best first. Never saved: rebuilt whenever a
  // read document becomes the open one.
  std::vector<PhaseCandidate> candidates;
  bool operator==(const SpotRow&) const = default;
};

// The user's verdict on one analysis point on one image.
struct Decision {
  std::string spot;   // analysis label: sample, "/", point number
  std::string image;  // the image's name (not its path)
  bool confirmed = false;
  std::string reason;
  bool operator==(const Decision&) const = default;
};

// A straight-line distance measured on an image, in picture pixels from the
// top-left corner (x to the right, y downward).
struct Ruler {
  std::string image;
  std::array<float, 2> a{0.0f, 0.0f};
  std::array<float, 2> b{0.0f, 0.0f};
  bool operator==(const Ruler&) const = default;
};

// The accepted composition of one secondary standard.
struct Standard {
  std::string name;
  Composition reference{};
  bool operator==(const Standard&) const = default;
};

struct Doc {
  Project project;
  std::vector<SpotRow> spots;
  std::vector<Image> images;
  std::vector<Decision> decisions;
  std::vector<Ruler> rulers;
  std::vector<Standard> standards;
  bool operator==(const Doc&) const = default;
};

}  // namespace quarvel
