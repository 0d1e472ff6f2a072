#pragma once
// The ranked phase candidates of one imported analysis, and the verdict on an
// analysis total for the phase it is named with.
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/phase_id/phase_suggestions.h"

namespace quarvel {

// One phase suggestion for an analysis. Rebuilt whenever analyses are loaded;
// never saved.
struct PhaseCandidate {
  std::string phase;  // a class name of PHASE_CLASSES
  std::string evidence;
  bool operator==(const PhaseCandidate&) const = default;
};

// The analysis's candidates, best first: its chemistry's suggestions, with a
// class named in its comment put first (the operator saw the texture).
std::vector<PhaseCandidate> phase_candidates(const Spot& spot);
// The same from suggestions already made and the analysis's comment.
std::vector<PhaseCandidate> phase_candidates(const std::vector<PhaseSuggestion>& suggestions,
                                             std::string_view comment);

// Whether an analysis named with this phase is used by default (the Use
// tick): never for a standard, an unknown name or Unidentified; always for
// hydrous minerals, carbonates, glasses and the like, whose totals are
// legitimately low; for nominally anhydrous minerals only with a total in the
// lab range.
bool default_include(std::string_view phase, double total);

// "total in lab range", "total outside lab range", "no total rule for this
// class" or "assign a phase first".
std::string_view total_rule_text(std::string_view phase, double total);

}  // namespace quarvel
