#pragma once
// The calculation of the open project, stored with the text of the inputs it
// was made from.
#include "app/app.h"

namespace quarvel {

// Evaluates the project (with or without the Monte Carlo draws), stores the
// outcome and the compact JSON of the project, and resets the Monte Carlo
// scatter to its first two phases. The status line, page and project stay.
void calculate(App& app, bool with_monte_carlo);

}  // namespace quarvel
