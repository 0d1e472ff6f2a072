#pragma once
// The strip of actions at the top of the Analyses page: importing, naming in
// bulk, building the phase means, the chart switch and clearing. Buttons that
// do not apply are greyed out in their places, never removed.
#include <cstddef>
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

inline constexpr std::string_view GLASS_PHASE = "Silicate glass/melt";

// "Accept suggestions for unassigned": every unassigned row that has
// suggestions and is not ambiguous takes its first suggestion. Returns the
// number of ambiguous rows left for review.
std::size_t accept_suggestions(std::vector<SpotRow>& rows);
std::string accept_suggestions_status(std::size_t ambiguous);

// Whether "Name ambiguous as glass" has anything to name.
bool any_ambiguous(const std::vector<SpotRow>& rows);
// Names every ambiguous row Silicate glass/melt.
void name_ambiguous_as_glass(std::vector<SpotRow>& rows);
// `outliers`: the unexplained outliers of the whole project after the renaming.
std::string ambiguous_as_glass_status(bool has_images, std::size_t outliers);

// The actions as the buttons perform them, with their status sentences.
void accept_suggestions(App& app);
void name_ambiguous_as_glass(App& app);
// Builds at once when no included outlier lacks a note; otherwise only asks
// (the "Outliers in the phase means" window) and builds nothing.
void request_phase_means(App& app);
// The native folder dialog, then the session folder's analyses and images.
void import_session_folder_dialog(App& app);

void show_analyses_buttons(App& app);

}  // namespace quarvel
