/*
 * Checks how clicks turn into a set of selected row indexes, and how actions on such a set change
 * the rows of analyses. The click tests keep the selection, the anchor and the picked row between
 * calls, so what one click leaves is what the next one starts from. Indexes name rows of the data,
 * while a range runs over positions in the shown list. The later tests hand a set straight to the
 * action functions, some with indexes past the last row.
 */
#include "app/pages/row_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvel {
namespace {

// Owns the three values that click_row changes in place, so a run of clicks acts on one lasting
// state.
struct Selection {
  std::set<std::size_t> rows;
  std::optional<std::size_t> anchor;
  std::optional<std::size_t> picked;
  void click(std::size_t row, std::span<const std::size_t> visible, ClickModifiers mods = {}) {
    click_row(rows, anchor, picked, row, visible, mods);
  }
};

constexpr ClickModifiers CTRL{true, false};
constexpr ClickModifiers SHIFT{false, true};
constexpr ClickModifiers CTRL_SHIFT{true, true};

// Rows 0..9 shown sorted, and filtered to eight of them.
const std::vector<std::size_t> SHOWN = {7, 2, 9, 3, 0, 5, 8, 4};

TEST(RowClick, PlainClickSelectsTheRowAloneAndSetsAnchorAndPick) {
  Selection s;
  s.rows = {1, 4, 6};
  s.click(9, SHOWN);
  EXPECT_EQ(s.rows, (std::set<std::size_t>{9}));
  EXPECT_EQ(s.anchor, 9u);
  EXPECT_EQ(s.picked, 9u);
}

TEST(RowClick, CtrlTogglesAndTheToggledRowAnchorsTheNextRange) {
  Selection s;
  s.click(2, SHOWN);
  s.click(0, SHOWN, CTRL);
  EXPECT_EQ(s.rows, (std::set<std::size_t>{0, 2}));
  s.click(2, SHOWN, CTRL);  // removes it, and still anchors there
  EXPECT_EQ(s.rows, (std::set<std::size_t>{0}));
  EXPECT_EQ(s.anchor, 2u);
  s.click(3, SHOWN, SHIFT);  // shown positions 1..3: rows 2, 9, 3
  EXPECT_EQ(s.rows, (std::set<std::size_t>{0, 2, 3, 9}));
}

TEST(RowClick, ShiftAddsTheShownRangeInDisplayOrderWhateverTheIndexes) {
  Selection s;
  s.rows = {6};  // hidden by the filter; stays selected
  s.click(3, SHOWN);
  // The plain click above left row 3 alone, so the hidden row is put back by hand before the range
  // is added.
  s.rows.insert(6);
  s.click(8, SHOWN, SHIFT);  // positions 3..6: rows 3, 0, 5, 8
  EXPECT_EQ(s.rows, (std::set<std::size_t>{0, 3, 5, 6, 8}));
  EXPECT_EQ(s.anchor, 8u);
  EXPECT_EQ(s.picked, 8u);
  // Upwards from the new anchor; Ctrl held as well does not toggle: Shift wins.
  s.click(7, SHOWN, CTRL_SHIFT);  // positions 0..6
  EXPECT_EQ(s.rows, (std::set<std::size_t>{0, 2, 3, 5, 6, 7, 8, 9}));
}

TEST(RowClick, ShiftWithoutAShownAnchorActsAsCtrlOrPlainClick) {
  Selection s;
  s.click(4, SHOWN, SHIFT);  // no anchor yet
  EXPECT_EQ(s.rows, (std::set<std::size_t>{4}));
  s.rows = {4, 5};
  s.anchor = 6;  // a row the filter hides
  // Row 6 is not in SHOWN, so there is no range to form: Shift alone falls back to a plain click
  // and drops 4 and 5.
  s.click(8, SHOWN, SHIFT);
  EXPECT_EQ(s.rows, (std::set<std::size_t>{8}));
  s.anchor = 6;
  // With Ctrl held too the fallback is a toggle: 4 joins 8 here, and the later click on 8 takes 8
  // out again.
  s.click(4, SHOWN, CTRL_SHIFT);
  EXPECT_EQ(s.rows, (std::set<std::size_t>{8, 4}));
  s.anchor.reset();
  s.click(8, SHOWN, CTRL_SHIFT);
  EXPECT_EQ(s.rows, (std::set<std::size_t>{4}));
}

TEST(RowClick, StaleIndexesAreDropped) {
  std::set<std::size_t> rows = {0, 3, 4, 9};
  // With four rows the valid indexes are 0 to 3, so 4 goes as well as 9.
  drop_stale_selection(rows, 4);
  EXPECT_EQ(rows, (std::set<std::size_t>{0, 3}));
  drop_stale_selection(rows, 0);
  EXPECT_TRUE(rows.empty());
}

SpotRow analysis(double total, std::string phase = "Unidentified") {
  SpotRow row;
  row.spot.total = total;
  row.phase = std::move(phase);
  return row;
}

TEST(SelectionActions, NameSelectedSetsPhaseAndItsUseRuleOnExistingRowsOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<SpotRow> rows = {analysis(99.0), analysis(97.0), analysis(nan), analysis(100.0)};
  rows[3].include = true;
  // Index 17 lies past the four rows and is skipped. Of the totals, 99 passes for olivine, while
  // 97 and NaN do not.
  name_selected(rows, {0, 1, 2, 17}, "Olivine");
  EXPECT_TRUE(rows[0].include);
  EXPECT_FALSE(rows[1].include);
  EXPECT_FALSE(rows[2].include);
  for (std::size_t i : {0, 1, 2}) EXPECT_EQ(rows[i].phase, "Olivine");
  EXPECT_EQ(rows[3].phase, "Unidentified");
  name_selected(rows, {0, 1, 2}, "Standard");  // never used, whatever the totals
  for (std::size_t i : {0, 1, 2}) EXPECT_FALSE(rows[i].include);
  EXPECT_TRUE(rows[3].include);
}

TEST(SelectionActions, IncludeExcludeAndPopulation) {
  std::vector<SpotRow> rows(3);
  rows[2].population = "rim";
  include_selected(rows, {0, 1, 5}, true);
  EXPECT_TRUE(rows[0].include && rows[1].include && !rows[2].include);
  include_selected(rows, {1}, false);
  EXPECT_FALSE(rows[1].include);
  set_selected_population(rows, {0, 1}, "  core \t");
  EXPECT_EQ(rows[0].population, "core");
  EXPECT_EQ(rows[1].population, "core");
  EXPECT_EQ(rows[2].population, "rim");
  // Blanks alone trim to an empty label, which is how a population is cleared.
  set_selected_population(rows, {1, 2}, "   ");
  EXPECT_EQ(rows[1].population, "");
  EXPECT_EQ(rows[2].population, "");
  EXPECT_EQ(rows[0].population, "core");
}

}  // namespace
}  // namespace quarvel
