#pragma once
// The calculation of the open project, stored with the text of the inputs it
// was made from, and the automatic recalculation of the Mass balance page.
#include <string>

#include "app/app.h"

namespace quarvel {

// Evaluates the project (with or without the Monte Carlo draws), stores the
// outcome and the compact JSON of the project, and resets the Monte Carlo
// scatter to its first two phases. The status line, page and project stay.
void calculate(App& app, bool with_monte_carlo);

// True when the page should calculate again by itself: the user asked for it,
// has calculated once, the inputs differ from the stored ones, and no edit is
// under way (no pointer button held, no field holding the keyboard focus).
bool auto_recalculation_due(const App& app, const std::string& current_json, bool pointer_held, bool field_focused);

// Calculates again as the last calculation did (with the Monte Carlo draws
// when its outcome holds a Monte Carlo entry, even a failed one) and keeps the
// phase pair chosen for the Monte Carlo scatter.
void recalculate_automatically(App& app);

// Whether any of the toolkit's five pointer buttons is held in this frame.
bool any_pointer_button_held();

}  // namespace quarvel
