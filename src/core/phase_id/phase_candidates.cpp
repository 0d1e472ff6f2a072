/*
 * Merges the phases suggested by chemistry with the one named in the comment into a single ranked
 * list, and turns an analysis total into a default choice and a short text. Both verdicts come
 * from total_rule, so they share its bounds.
 */
#include "core/phase_id/phase_candidates.h"

#include <algorithm>
#include <cmath>

#include "core/phase_id/comment_phase.h"
#include "core/phase_id/phase_classes.h"
#include "core/text.h"

namespace quarvel {

std::vector<PhaseCandidate> phase_candidates(const std::vector<PhaseSuggestion>& suggestions,
                                             std::string_view comment) {
  std::vector<PhaseCandidate> candidates;
  candidates.reserve(suggestions.size() + 1);
  for (const auto& s : suggestions) {
    std::string distance;
    // A distance that is not finite is left out of the text.
    if (std::isfinite(s.distance)) distance = " (distance " + fmt_fixed(s.distance, 2) + ")";
    candidates.push_back({s.class_name, s.class_name + distance + ": " + s.evidence});
  }

  const auto named = phase_from_comment(comment);
  if (!named) return candidates;
  PhaseCandidate first{std::string(*named), std::string(*named) + ": named in the point's comment \"" +
                                                std::string(comment) + "\""};
  const auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const PhaseCandidate& c) { return c.phase == *named; });
  // Moves the class to the front instead of listing it twice: Garnet, Olivine with the comment "ol
  // core" becomes Olivine, Garnet. The old evidence must be copied before erase, which invalidates
  // the iterator.
  if (same != candidates.end()) {
    first.evidence += "; the chemistry agrees. " + same->evidence;
    candidates.erase(same);
  } else {
    first.evidence += "; the chemistry does not point to it, so check the point";
  }
  candidates.insert(candidates.begin(), std::move(first));
  return candidates;
}

std::vector<PhaseCandidate> phase_candidates(const Spot& spot) {
  return phase_candidates(suggest_phases(spot_composition(spot)), spot.comment);
}

bool default_include(std::string_view phase, double total) {
  // Needed before the switch: Standard is in the GlassOrOther category, so total_rule would answer
  // NoTotalRule and include it.
  if (phase == "Standard") return false;
  switch (total_rule(phase, total)) {
    case TotalVerdict::TotalInRange:
    case TotalVerdict::NoTotalRule:
      return true;
    case TotalVerdict::TotalOutOfRange:
    case TotalVerdict::NoClass:
      break;
  }
  return false;
}

// NoClass covers Unidentified as well as names outside the table, whatever the total.
std::string_view total_rule_text(std::string_view phase, double total) {
  switch (total_rule(phase, total)) {
    case TotalVerdict::TotalInRange:
      return "total in lab range";
    case TotalVerdict::TotalOutOfRange:
      return "total outside lab range";
    case TotalVerdict::NoTotalRule:
      return "no total rule for this class";
    case TotalVerdict::NoClass:
      break;
  }
  return "assign a phase first";
}

}  // namespace quarvel
