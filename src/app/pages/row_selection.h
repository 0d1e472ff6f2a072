#pragma once
// The selection of analysis rows shared by the Analyses table, its chart and
// the Images page: which rows a click selects, and the actions that change the
// selected rows together.
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace quarvel {

// The modifier keys held during a click (Ctrl stands for the platform's
// command modifier).
struct ClickModifiers {
  bool ctrl = false;
  bool shift = false;
};

// A click on `row` (an index into the analyses) among the `visible` rows, in
// the order they are shown. Shift with an anchor that is shown adds the shown
// range between the two; otherwise Ctrl toggles the row and a plain click
// selects the row alone. The clicked row becomes the anchor and the picked row.
void click_row(std::set<std::size_t>& selection, std::optional<std::size_t>& anchor,
               std::optional<std::size_t>& picked, std::size_t row, std::span<const std::size_t> visible,
               ClickModifiers mods);
void click_row(App& app, std::size_t row, std::span<const std::size_t> visible, ClickModifiers mods);

// Removes every index that names no row any more.
void drop_stale_selection(std::set<std::size_t>& selection, std::size_t row_count);

// The actions of the selection bar, applied to every selected index that names
// a row, in ascending order.
void name_selected(std::vector<SpotRow>& rows, const std::set<std::size_t>& selection, std::string_view phase);
void include_selected(std::vector<SpotRow>& rows, const std::set<std::size_t>& selection, bool include);
// The population becomes the text trimmed at both ends; a blank text clears it.
void set_selected_population(std::vector<SpotRow>& rows, const std::set<std::size_t>& selection,
                             std::string_view text);

}  // namespace quarvel
