#pragma once
// Naming an analysis with a phase, which also decides whether it is used.
#include <string_view>

#include "document/doc.h"

namespace quarvel {

// Sets the row's phase and its Use tick (default_include of the name and the
// analysis total). The population and the note are left to the caller.
void assign_phase(SpotRow& row, std::string_view phase);

}  // namespace quarvel
