/*
 * Stores the phase name and derives the Use tick anew, replacing whatever tick was there.
 */
#include "document/phase_assignment.h"

#include <string>

#include "core/phase_id/phase_candidates.h"

namespace quarvel {

void assign_phase(SpotRow& row, std::string_view phase) {
  row.phase = std::string(phase);
  row.include = default_include(phase, row.spot.total);
}

}  // namespace quarvel
