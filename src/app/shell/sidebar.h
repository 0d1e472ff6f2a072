#pragma once
// What the sidebar computes from the last calculation.
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

// In the fit's phase order, the names of the phases whose Fe-Mg K_D against
// the melt (from the restoration's k and the melt's Fe3+ share) lies outside
// the equilibrium range of their class.
std::vector<std::string> kd_outside_phases(const App& app, const FitRecord& fit, const Restoration& restoration);

}  // namespace quarvel
