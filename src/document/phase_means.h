#pragma once
// Phase means: the named and ticked analyses of a project averaged into one
// phase per phase name and population, replacing the phases built before while
// keeping the phases typed in by hand and the settings of rebuilt ones.
#include <cstddef>
#include <string>
#include <vector>

#include "core/balance/project.h"
#include "document/doc.h"

namespace quarvel {

// Writes the project's phases and melt from the rows; returns the number of
// phases built (hand-entered phases not counted).
std::size_t build_phase_means(Project& project, const std::vector<SpotRow>& rows);
// The status line after building that many phase means.
std::string phase_means_status(std::size_t built);

}  // namespace quarvel
