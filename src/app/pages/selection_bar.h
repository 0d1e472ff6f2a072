#pragma once
// The bar above the Analyses table and on the Images page that names, ticks,
// unticks or gives a population to all selected analyses at once.
#include <array>
#include <cstddef>
#include <string>

#include "app/app.h"

namespace quarvel {

// With nothing selected only the hint shows, in a row as tall as the buttons
// so the page does not shift when the first row is selected. The actions change
// App.doc at once and write no status: the table shows the change and the next
// undo checkpoint records it.
void show_selection_bar(App& app, const std::string& hint);

// The widths of the bar's items in the order they flow, with `selected` rows
// selected: for a page that keeps the bar's place before it shows.
std::array<float, 7> selection_bar_widths(std::size_t selected);

}  // namespace quarvel
