#pragma once
// The bar above the Analyses table and on the Images page that names, ticks,
// unticks or gives a population to all selected analyses at once.
#include <string>

#include "app/app.h"

namespace quarvel {

// With nothing selected only the hint shows, in a row as tall as the buttons
// so the page does not shift when the first row is selected. The actions change
// App.doc at once and write no status: the table shows the change and the next
// undo checkpoint records it.
void show_selection_bar(App& app, const std::string& hint);

}  // namespace quarvel
