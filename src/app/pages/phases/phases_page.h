#pragma once
// The Phases page: one column per phase of the project, one row per property,
// edited in place; above it the strip that adds a phase by hand and copies the
// phase table for a manuscript.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

// The Phases branch of the page dispatch: the toolbar strip, the hint line,
// the scroll area with the phase table, then a pending removal.
void show_phases_tab(App& app);

// "Add phase (direct entry)" and, while there are phases, the two copy buttons.
void show_phases_toolbar(Project& project, Platform& platform, std::string& status);

// The card with the phase table. A click on a column's Remove is noted in
// `pending_removal`, to be applied after the table has been drawn.
void show_phases_page(std::vector<PhaseEntry>& phases, std::optional<std::size_t>& melt, const Spec& spec,
                      std::optional<std::size_t>& pending_removal);
void show_phase_rows(std::vector<PhaseEntry>& phases, std::optional<std::size_t>& melt, const Spec& spec,
                     std::optional<std::size_t>& pending_removal);

}  // namespace quarvel
