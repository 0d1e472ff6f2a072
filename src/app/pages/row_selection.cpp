/*
 * Changes which analyses are selected and applies one edit to all of them. The selection is an
 * ordered set of indices into the analyses, not of positions on screen; only a Shift click looks
 * at the shown order. The edits skip indices past the end, so they also work before
 * drop_stale_selection has run.
 */
#include "app/pages/row_selection.h"

#include <algorithm>

#include "core/text.h"
#include "document/phase_assignment.h"

namespace quarvel {
namespace {

std::optional<std::size_t> position_of(std::span<const std::size_t> visible, std::size_t row) {
  const auto it = std::find(visible.begin(), visible.end(), row);
  if (it == visible.end()) return std::nullopt;
  return static_cast<std::size_t>(it - visible.begin());
}

}  // namespace

void click_row(std::set<std::size_t>& selection, std::optional<std::size_t>& anchor,
               std::optional<std::size_t>& picked, std::size_t row, std::span<const std::size_t> visible,
               ClickModifiers mods) {
  // With rows 7, 2, 5, 9 shown and the anchor at 2, Shift on 9 spans positions 1 to 3 and adds 2,
  // 5 and 9 to what is selected. A hidden anchor leaves both positions empty, and the click is
  // handled as if Shift were up.
  const std::optional<std::size_t> from = mods.shift && anchor ? position_of(visible, *anchor) : std::nullopt;
  const std::optional<std::size_t> to = from ? position_of(visible, row) : std::nullopt;
  if (from && to) {
    const auto [first, last] = std::minmax(*from, *to);
    for (std::size_t p = first; p <= last; ++p) selection.insert(visible[p]);
  } else if (mods.ctrl) {
    // erase returns 0 when the row was not selected, and then it is added.
    if (!selection.erase(row)) selection.insert(row);
  } else {
    selection = {row};
  }
  anchor = row;
  picked = row;
}

void click_row(App& app, std::size_t row, std::span<const std::size_t> visible, ClickModifiers mods) {
  click_row(app.selection, app.focus_spot, app.picked_spot, row, visible, mods);
}

void drop_stale_selection(std::set<std::size_t>& selection, std::size_t row_count) {
  // The set is sorted, so all stale indices sit at its end: with 5 rows, {1, 4, 5, 8} becomes {1,
  // 4}.
  selection.erase(selection.lower_bound(row_count), selection.end());
}

void name_selected(std::vector<SpotRow>& rows, const std::set<std::size_t>& selection, std::string_view phase) {
  for (std::size_t i : selection)
    if (i < rows.size()) assign_phase(rows[i], phase);
}

void include_selected(std::vector<SpotRow>& rows, const std::set<std::size_t>& selection, bool include) {
  for (std::size_t i : selection)
    if (i < rows.size()) rows[i].include = include;
}

void set_selected_population(std::vector<SpotRow>& rows, const std::set<std::size_t>& selection,
                             std::string_view text) {
  const std::string population(trim(text));
  for (std::size_t i : selection)
    if (i < rows.size()) rows[i].population = population;
}

}  // namespace quarvel
