#pragma once
// Phase suggestions: which phase classes an analysis most likely belongs to,
// judged against the mineral reference, the class's ideal formula and the
// usual analysis total, each with a sentence of evidence for the user.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/balance/composition.h"
#include "core/phase_id/mineral_reference.h"

namespace quarvel {

struct PhaseSuggestion {
  std::string class_name;  // as spelled in PHASE_CLASSES
  std::string mineral;     // reference mineral; empty for the glass candidate
  std::uint64_t n = 0;     // the mineral's number of analyses; 0 for glass
  // (cation sum - ideal) / ideal, when the class has an ideal formula.
  std::optional<double> formula_misfit;
  double distance = 0.0;  // RMS of the z values; NaN for the glass candidate
  bool total_plausible = true;
  std::string evidence;
  bool operator==(const PhaseSuggestion&) const = default;
};

inline constexpr std::string_view GLASS_CLASS = "Silicate glass/melt";

// Best first: at most three reference candidates, one per class, and at most
// one silicate-glass candidate. Uses the compiled-in reference.
std::vector<PhaseSuggestion> suggest_phases(const Composition& c);
// The same against a given reference.
std::vector<PhaseSuggestion> suggest_phases(const ReferenceLibrary& library, const Composition& c);

// The phase class a reference mineral stands for, or nothing when the
// mineral takes no part in suggestions.
std::optional<std::string_view> reference_class(std::string_view mineral_name);

}  // namespace quarvel
