// The Analyses page driven frame by frame in the headless window.
#include "app/pages/analyses/analyses_page.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "app/pages/analyses/analyses_chart.h"
#include "app/pages/analyses/analyses_filter.h"
#include "app/pages/analyses/analyses_fixture.h"
#include "app/pages/analyses/analyses_table.h"
#include "app/pages/reference/manual_text.h"
#include "app/project/project_actions.h"
#include "app/widgets/plot.h"
#include "app/widgets/theme.h"
#include "app/app_test_support.h"

namespace quarvel {
namespace {

using testing::analysis_row;
using testing::AppHarness;
using testing::suggestions;

// One test expects this text and another expects its absence, so a copy that no longer matches the
// page would let the absence check pass for nothing.
const std::string HINT = "Click a row to select it; Ctrl-click adds, Shift-click selects a range.";

// Ten rows with totals that sort in another order than their indexes; rows
// 1, 4 and 7 are glass, the others olivine.
std::vector<SpotRow> ten_rows() {
  // The ten totals differ, so a sort by Total has one right answer: 4, 1, 7, 6, 3, 0, 9, 8, 2, 5
  // ascending. The olivine totals run from 98.6 to 101.0, inside the 98.5-101.5 rule; the glass
  // totals of 94.0 to 96.0 lie below it, but the rule does not apply to glass.
  const double totals[] = {99.5, 95.0, 100.5, 99.0, 94.0, 101.0, 98.6, 96.0, 100.0, 99.9};
  std::vector<SpotRow> rows;
  for (std::uint32_t i = 0; i < 10; ++i) {
    const bool glass = i % 3 == 1;
    // Point numbers start at 1: index 0 is run/1 and index 9 is run/10, so a search for run/1
    // finds both. Analyses of one phase share the same oxides, which leaves no outlier among them.
    rows.push_back(analysis_row("run", i + 1, glass ? "Silicate glass/melt" : "Olivine", totals[i],
                                {{"SiO2", glass ? 60.0 : 40.0}, {"MgO", 45.0}, {"FeO", 10.0}}));
    rows.back().include = true;
  }
  return rows;
}

// Draws three frames after loading the rows, so a test body can look up drawn items from its first
// line.
struct PageHarness : AppHarness {
  explicit PageHarness(std::vector<SpotRow> rows = ten_rows()) {
    app.doc.spots = std::move(rows);
    frames(3);
  }
  // The spot id label of an analysis in the table.
  const DrawnItem* id_label(std::size_t index) const {
    // The lookup is by text, so index 3 of ten_rows is found as run/4 and the ids within one test
    // must be unique. Null means the row was not drawn, because a filter hides it or it is
    // scrolled out of view.
    const Spot& spot = app.doc.spots[index].spot;
    return find(spot.sample + "/" + std::to_string(spot.no), "label");
  }
  // Takes an analysis index, not a position in the table. The row must be in view: the assertion
  // below leaves this helper when the label is missing, but the calling test goes on.
  void click_row(std::size_t index, Mods mods = {}) {
    const DrawnItem* item = id_label(index);
    ASSERT_NE(item, nullptr) << index;
    driver.hold(mods);
    driver.click(item->rect.GetCenter(), ui);
    // Releases the modifiers, otherwise the next plain click would still count as Ctrl or Shift.
    driver.hold({});
    frames(1);
  }
  // Analysis indexes of the rows laid out, top to bottom.
  std::vector<std::size_t> shown_rows() const {
    // The height comes first in the pair, so sorting gives the order on screen, whatever the order
    // of the indexes. Rows that are filtered out or scrolled away are missing from the result.
    std::vector<std::pair<float, std::size_t>> found;
    for (std::size_t i = 0; i < app.doc.spots.size(); ++i)
      if (const DrawnItem* item = id_label(i)) found.emplace_back(item->rect.Min.y, i);
    std::sort(found.begin(), found.end());
    std::vector<std::size_t> rows;
    for (const auto& [y, i] : found) rows.push_back(i);
    return rows;
  }
};

// Whether the last frame drew anything of this colour (inside `within`, when given).
bool drawn_in_colour(ImU32 colour, std::optional<ImRect> within = std::nullopt) {
  // ImGui keeps this data until the next frame begins, so the answer is about the last frame that
  // was drawn.
  const ImDrawData* data = ImGui::GetDrawData();
  // Compares the colour stored in each vertex, alpha included, not the blended colour on screen.
  // With a rectangle given, a vertex has to lie inside it; a shape that covers the rectangle with
  // its corners outside does not count.
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == colour && (!within || within->Contains(v.pos))) return true;
  return false;
}

TEST(AnalysesPage, NewProjectShowsTheStartCardAndItsManualLink) {
  AppHarness h;
  h.frames(3);
  EXPECT_NE(h.find("Start here"), nullptr);
  EXPECT_NE(h.find("1", "badge"), nullptr);
  EXPECT_NE(h.find("Build phase means, then describe the charge and calculate."), nullptr);
  EXPECT_EQ(h.find_containing_kind("analyses", "badge"), nullptr);
  EXPECT_EQ(h.find(HINT), nullptr);
  // No analyses are loaded, so index 2 names nothing; the selection has to be empty once the link
  // has been followed.
  h.app.selection = {2};
  h.app.manual_section = 3;
  h.click("Walk through the demo session step by step (Manual, Quick tour)", "link");
  EXPECT_EQ(h.app.page, Page::Manual);
  const auto sections = manual_sections();
  // Guards the indexing on the next line. The section is recognised by its title, not its number,
  // so sections can be added before it without changing this test.
  ASSERT_LT(h.app.manual_section, sections.size());
  EXPECT_NE(sections[h.app.manual_section].title.find("Quick tour"), std::string::npos);
  EXPECT_TRUE(h.app.selection.empty());
}

TEST(AnalysesPage, ImportedSessionShowsBadgesFilterBarAndTable) {
  AppHarness h;
  h.frames();
  run_project_action(h.app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}});
  h.frames(2);
  const Palette p = palette();
  const DrawnItem* count = h.find("25 analyses", "badge");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->colour, p.indigo);
  // An import ticks nothing, and the included badge is drawn even at zero, unlike the badges for
  // outliers or standards.
  EXPECT_NE(h.find("0 included", "badge"), nullptr);
  EXPECT_NE(h.find(HINT), nullptr);
  EXPECT_NE(h.find("showing 25 of 25"), nullptr);
  EXPECT_NE(h.find("All analyses", "combo"), nullptr);
  EXPECT_NE(h.find("Use", "header"), nullptr);
  EXPECT_NE(h.find("Suggested (Orvane ID)", "header"), nullptr);
  EXPECT_NE(h.find("Reason / note", "label"), nullptr);  // a plain title
  EXPECT_NE(h.find("Na2O", "header"), nullptr);           // oxides as the session lists them
  EXPECT_EQ(h.find("Start here"), nullptr);
}

TEST(AnalysesPage, BadgesCountEveryRowAndShowOnlyWhatIsThere) {
  auto rows = ten_rows();  // olivine totals 95.0? no: glass rows hold 95, 94, 96
  rows[0].include = false;
  rows[0].spot.total = 97.0;  // an unticked olivine outside the range counts too
  rows[2].phase = "Standard";
  rows[2].include = false;
  PageHarness page(rows);
  // Worked counts: rows 0 and 2 are unticked, which leaves 8 of 10 included. Row 0 at 97.0 is
  // below 98.5 and is the one row outside the rule, since glass rows 1, 4 and 7 are exempt and the
  // standard's 100.5 is within the range anyway.
  EXPECT_NE(page.find("10 analyses", "badge"), nullptr);
  EXPECT_NE(page.find("8 included", "badge"), nullptr);
  const DrawnItem* outside = page.find("1 outside 98.5-101.5 wt.%", "badge");
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->colour, palette().red);
  EXPECT_NE(page.find("1 standard", "badge"), nullptr);
  EXPECT_EQ(page.find_containing_kind("to review", "badge"), nullptr);

  // The values are rows, included, outside the total rule, to review and standards. The two zeros
  // give no badge, so three remain and the outlier badge is at index 2; its noun changes to the
  // plural from 2 on.
  AnalysesCounts counts{20, 3, 0, 1, 0};
  auto badges = summary_badges(counts);
  ASSERT_EQ(badges.size(), 3u);
  EXPECT_EQ(badges[2].text, "1 outlier to review");
  counts.to_review = 2;
  EXPECT_EQ(summary_badges(counts)[2].text, "2 outliers to review");
}

// The page lists and counts in a single pass. This holds that pass against the two separate
// functions for every filter, with several typed texts.
TEST(AnalysesPage, OnePassListsAndCountsAsTheFilterAndTheCountsApart) {
  auto rows = ten_rows();
  rows[0].include = false;
  rows[2].phase = "Standard";
  rows[3].phase = "Unidentified";
  rows[5].reason = "kept: rim";
  rows[7].population = "core";
  // The marks are written by hand, so the result does not hang on outlier detection, which would
  // find nothing in these uniform rows. Of the three marked rows, 4 and 6 are ticked and have no
  // note, which makes two to review.
  std::vector<std::optional<OutlierFlag>> marks(rows.size());
  marks[4] = OutlierFlag{0, 5.0};
  marks[5] = OutlierFlag{6, -7.0};
  marks[6] = OutlierFlag{4, 4.0};
  for (AnalysesFilter filter : ALL_ANALYSES_FILTERS) {
    for (const char* typed : {"", "RUN/1", "core", "glass", "nothing"}) {
      const std::string needle = prepare_filter_needle(typed);
      const AnalysesListing listing = list_analyses(rows, marks, filter, needle);
      EXPECT_EQ(listing.visible, filter_analysis_rows(rows, marks, filter, needle)) << typed;
      // Counted without the filter or the typed text: the counts in a listing describe the whole
      // document even when the listing shows nothing.
      const AnalysesCounts counts = count_analyses(rows, marks);
      EXPECT_EQ(listing.counts.rows, counts.rows);
      EXPECT_EQ(listing.counts.included, counts.included);
      EXPECT_EQ(listing.counts.outside_total_rule, counts.outside_total_rule);
      EXPECT_EQ(listing.counts.to_review, counts.to_review);
      EXPECT_EQ(listing.counts.standards, counts.standards);
    }
  }
  const AnalysesCounts counts = count_analyses(rows, marks);
  EXPECT_EQ(counts.included, 9u);
  EXPECT_EQ(counts.to_review, 2u);  // row 5 has a note
  EXPECT_EQ(counts.standards, 1u);
}

TEST(AnalysesPage, HeaderClicksCycleTheSortAndReasonNeverSorts) {
  PageHarness page;
  page.click("Total", "header");
  EXPECT_EQ(page.app.analyses_sort, (AnalysesSort{SortColumn{SortKey::Total, ""}, true}));
  EXPECT_NE(page.find("Total  ^", "header"), nullptr);
  EXPECT_EQ(page.shown_rows(), (std::vector<std::size_t>{4, 1, 7, 6, 3, 0, 9, 8, 2, 5}));
  // The title carries its direction mark after two spaces, so a header has to be looked up by its
  // present text: "Total", then "Total  ^", then "Total  v".
  page.click("Total  ^", "header");
  EXPECT_NE(page.find("Total  v", "header"), nullptr);
  EXPECT_EQ(page.shown_rows(), (std::vector<std::size_t>{5, 2, 8, 9, 0, 3, 6, 7, 1, 4}));
  // This title is drawn as a label, not a header; clicking it has to leave the descending sort on
  // Total as it is.
  page.click("Reason / note", "label");
  EXPECT_NE(page.find("Total  v", "header"), nullptr);
  // A newly chosen column starts ascending, although the sort before it was descending, and Total
  // loses its mark.
  page.click("Phase", "header");
  EXPECT_EQ(page.app.analyses_sort, (AnalysesSort{SortColumn{SortKey::Phase, ""}, true}));
  EXPECT_NE(page.find("Total", "header"), nullptr);
  page.click("Phase  ^", "header");
  // The third click on the same header removes the sort, and the rows return to document order.
  page.click("Phase  v", "header");
  EXPECT_FALSE(page.app.analyses_sort.column.has_value());
  EXPECT_EQ(page.shown_rows(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Hover texts of the titles.
  page.driver.move_mouse(page.find("Outlier", "header")->rect.GetCenter());
  page.frames(2);
  EXPECT_NE(page.find_containing_kind("far high\" or \"far low\" is off the scale", "hover"), nullptr);
}

TEST(AnalysesPage, ColumnTitlesWidthsAndHoverTexts) {
  // A window wide enough for every column.
  AppHarness page(ImVec2(2400, 800));
  page.app.doc.spots = ten_rows();
  page.app.doc.spots[4].include = true;
  page.frames(3);
  struct Column {
    const char* title;
    const char* kind;
    float width;
  };
  // Column order and widths in pixels. The widths add up to 1488, so even with a gap of nearly 20
  // after each of the 13 columns the table fits the 2400 pixel window.
  const Column columns[] = {{"Use", "header", 40},         {"Spot", "header", 240},
                            {"Total", "header", 60},       {"Total rule", "header", 165},
                            {"Outlier", "header", 105},    {"Suggested (Orvane ID)", "header", 200},
                            {"Phase", "header", 185},      {"Population", "header", 85},
                            {"Reason / note", "label", 155}, {"Mg#", "header", 55},
                            {"SiO2", "header", 66},        {"MgO", "header", 66},
                            {"FeO", "header", 66}};
  // Each title starts its column's width (and the same padding) after the one before.
  std::optional<float> gap;
  // A width is measured from one title to the next, so the last column, FeO, serves as an end
  // point and its own width is not checked.
  for (std::size_t c = 0; c + 1 < std::size(columns); ++c) {
    const DrawnItem* title = page.find(columns[c].title, columns[c].kind);
    const DrawnItem* next = page.find(columns[c + 1].title, columns[c + 1].kind);
    ASSERT_NE(title, nullptr) << columns[c].title;
    ASSERT_NE(next, nullptr) << columns[c + 1].title;
    // What is left of the distance between two titles after the width. If Use starts at 10 and
    // Spot at 58, the padding is 58 - 10 - 40 = 8, and the first value found becomes the measure
    // for the other columns.
    const float padding = next->rect.Min.x - title->rect.Min.x - columns[c].width;
    if (!gap) gap = padding;
    EXPECT_NEAR(padding, *gap, 0.5f) << columns[c].title;
  }
  // Equal gaps alone would not prove the widths: columns that were all 30 pixels too wide would
  // agree with each other. These limits rule that out.
  EXPECT_GE(*gap, 0.0f);
  EXPECT_LT(*gap, 20.0f);

  const auto hover_over = [&](const char* text, const char* kind) {
    page.driver.move_mouse(page.find(text, kind)->rect.GetCenter());
    page.frames(2);
  };
  hover_over("Use", "header");
  EXPECT_NE(page.find("Click to sort; click again to reverse.", "hover"), nullptr);
  // A title with an explanation of its own keeps the sorting hint as its last line.
  hover_over("Outlier", "header");
  EXPECT_NE(page.find("The oxide that sets the analysis apart from the others of its phase, and by how much (modified "
                      "z-score; beyond 3.5 is an outlier; \"far high\" or \"far low\" is off the scale). Exclude it, "
                      "or write in Reason / note why it stays.\nClick to sort; click again to reverse.",
                      "hover"),
            nullptr);
}

TEST(AnalysesPage, ToReviewBadgeCountsIncludedOutliersWithoutANoteAndExplainsItself) {
  // Six olivines, the sixth far low in MgO.
  std::vector<SpotRow> rows;
  for (std::uint32_t i = 0; i < 6; ++i) {
    // Five MgO values lie between 49.0 and 49.4, while the sixth, 30.0, is about 19 below them.
    // That is far beyond the small spread of the group, so just ol/6 is flagged.
    rows.push_back(analysis_row("ol", i + 1, "Olivine", 100.0,
                                {{"SiO2", 40.8}, {"MgO", i == 5 ? 30.0 : 49.0 + 0.1 * i}, {"FeO", 9.6}}));
    rows.back().include = true;
  }
  PageHarness page(rows);
  const DrawnItem* badge = page.find("1 outlier to review", "badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->colour, palette().warning);
  page.driver.move_mouse(badge->rect.GetCenter());
  page.frames(2);
  EXPECT_NE(page.find("Included analyses that stand apart from the others of their phase and have no Reason / note. "
                      "Exclude them, or write why they stay; the Outliers list shows every flagged analysis, reviewed "
                      "or not.",
                      "hover"),
            nullptr);
  // The row stays ticked and flagged; the note alone takes it out of the count. The document is
  // changed here without any input, which a harness set to set_app_changed_outside(false) might
  // not notice.
  page.app.doc.spots[5].reason = "rim";
  page.frames(2);
  EXPECT_EQ(page.find_containing_kind("to review", "badge"), nullptr);
}

TEST(AnalysesPage, ClicksOnASortedFilteredTableFollowTheShownOrder) {
  PageHarness page;
  page.app.analyses_sort = AnalysesSort{SortColumn{SortKey::Total, ""}, true};
  page.app.filter_text = "oliv";  // hides the glass rows 1, 4, 7
  page.frames(2);
  ASSERT_EQ(page.shown_rows(), (std::vector<std::size_t>{6, 3, 0, 9, 8, 2, 5}));
  EXPECT_NE(page.find("showing 7 of 10"), nullptr);

  // A plain click also sets the anchor, focus_spot, from which the next Shift-click measures its
  // range.
  page.click_row(3);
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{3}));
  EXPECT_EQ(page.app.focus_spot, 3u);
  EXPECT_EQ(page.app.picked_spot, 3u);
  EXPECT_NE(page.find("1 selected", "badge"), nullptr);
  // The shown order is 6, 3, 0, 9, 8, 2, 5, so the range from 3 to 8 takes 3, 0, 9 and 8. A range
  // by index would have taken 5 and 6 and the hidden glass rows 4 and 7 instead of 0 and 9.
  page.click_row(8, Mods{false, true, false});  // Shift: rows shown from 3 to 8
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{0, 3, 8, 9}));
  page.click_row(5, Mods{true, false, false});  // Ctrl adds
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{0, 3, 5, 8, 9}));
  page.click_row(9, Mods{true, false, false});  // Ctrl removes
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{0, 3, 5, 8}));
  // Without a modifier the four selected rows are replaced, not added to.
  page.click_row(6);
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{6}));

  // An anchor that the filter hides: Shift-click acts as a plain click.
  page.app.focus_spot = 4;
  page.click_row(0, Mods{false, true, false});
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{0}));

  // Ticking Use takes the click for itself.
  const float use_y = page.id_label(2)->rect.GetCenter().y;
  const DrawnItem* use_title = page.find("Use", "header");
  // The tick box is reached by position: x just inside the Use column, y from the row's id label.
  // The row starts ticked, so the click unticks it.
  page.driver.click(ImVec2(use_title->rect.Min.x + 10.0f, use_y), page.ui);
  page.frames(1);
  EXPECT_FALSE(page.app.doc.spots[2].include);
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{0}));
}

TEST(AnalysesPage, SelectedRowsAreFilledWithTheTranslucentAccentAndNeverHovered) {
  PageHarness page;
  Rgba accent = palette().accent;
  // 56 / 255 is about 0.22. The fill is compared as it is stored in the vertices, so the alpha has
  // to match exactly.
  accent.a = 56;  // 22 % of the accent over the row
  const ImU32 selected = accent.u32();
  const ImU32 hover = Rgba{72, 72, 74}.u32();  // the dark theme's hover fill
  // Rests the pointer on the header, where no row can be hovered. Finding neither colour now shows
  // that later finds come from the click and the pointer, not from some other part of the page.
  page.driver.move_mouse(page.find("Total", "header")->rect.GetCenter());
  page.frames(2);
  EXPECT_FALSE(drawn_in_colour(selected));
  EXPECT_FALSE(drawn_in_colour(hover));
  page.click_row(4);
  // Totals are drawn with two decimals and oxides with three, so "100.00" can only be the Total
  // cell of row 8, and "94.00" below that of row 4.
  page.driver.move_mouse(page.find("100.00", "label")->rect.GetCenter());  // row 8, not selected
  page.frames(2);
  EXPECT_TRUE(drawn_in_colour(selected));
  EXPECT_TRUE(drawn_in_colour(hover));
  page.driver.move_mouse(page.find("94.00", "label")->rect.GetCenter());  // row 4, selected
  page.frames(2);
  EXPECT_TRUE(drawn_in_colour(selected));
  // The pointer is on the selected row now, and its fill must replace the hover fill, not lie
  // together with it.
  EXPECT_FALSE(drawn_in_colour(hover));
}

// The table is wider than the page: the handle of its sideways scroll bar
// shows while the pointer is over the table, not only over the bar.
TEST(AnalysesPage, TheTablesSidewaysHandleShowsWhileThePointerIsOverIt) {
  PageHarness page;
  const DrawnItem* total = page.find("Total", "header");
  ASSERT_NE(total, nullptr);
  // A point 60 pixels below the title is over the table's body, away from the bar at the bottom
  // edge.
  page.driver.move_mouse(ImVec2(total->rect.Min.x, total->rect.Max.y + 60.0f));
  page.frames(2);
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* table = nullptr;
  // A scrolling ImGui table lives in a child window of its own. Windows are kept from back to
  // front, so the last match is the innermost window under the pointer that has a sideways bar.
  for (ImGuiWindow* w : g.Windows)
    if (w->Active && w->ScrollbarX && w->OuterRectClipped.Contains(g.IO.MousePos)) table = w;
  ASSERT_NE(table, nullptr) << "the table does not scroll sideways";
  const Rgba text = palette().text;
  // The handle has the text colour at alpha 89, about 35 %. Looking only inside the bar's
  // rectangle keeps similar colours elsewhere from counting.
  EXPECT_TRUE(drawn_in_colour(Rgba{text.r, text.g, text.b, 89}.u32(), ImGui::GetWindowScrollbarRect(table, ImGuiAxis_X)));
}

TEST(AnalysesPage, StaleSelectionIndexesAreDroppedWhenAnalysesGo) {
  PageHarness page;
  // After the cut to five rows index 9 points past the end and has to go, while 2 is still valid
  // and has to stay.
  page.app.selection = {2, 9};
  page.app.doc.spots.resize(5);
  page.frames(1);
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{2}));
  // With no rows left the page also falls back to its start card.
  page.app.doc.spots.clear();
  page.frames(1);
  EXPECT_TRUE(page.app.selection.empty());
  EXPECT_NE(page.find("Start here"), nullptr);
}

TEST(AnalysesPage, FilterBarNarrowsTheTableAndAnExcludedRowLeavesOnTick) {
  PageHarness page;
  page.click("All analyses", "combo");
  for (const char* text : {"Unassigned", "Ambiguous (mineral or glass)", "Outside the total rule", "Outliers",
                           "Included", "Excluded"})
    EXPECT_NE(page.find(text, "row"), nullptr) << text;
  page.click("Outside the total rule", "row");
  EXPECT_EQ(page.app.analyses_filter, AnalysesFilter::OutsideTotalRule);
  EXPECT_TRUE(page.shown_rows().empty());  // the low totals are glass
  EXPECT_NE(page.find("showing 0 of 10"), nullptr);
  EXPECT_NE(page.find("Total", "header"), nullptr);  // the header stays over an empty body

  // Set directly, without the drop-down. Unticking rows 6 and 7 makes them the two excluded rows,
  // so ticking row 6 again must take it out of the list by the next frame.
  page.app.analyses_filter = AnalysesFilter::Excluded;
  page.app.doc.spots[6].include = false;
  page.app.doc.spots[7].include = false;
  page.frames(2);
  ASSERT_EQ(page.shown_rows(), (std::vector<std::size_t>{6, 7}));
  const float use_y = page.id_label(6)->rect.GetCenter().y;
  page.driver.click(ImVec2(page.find("Use", "header")->rect.Min.x + 10.0f, use_y), page.ui);
  page.frames(1);
  EXPECT_TRUE(page.app.doc.spots[6].include);
  EXPECT_EQ(page.shown_rows(), (std::vector<std::size_t>{7}));

  // Typed text narrows further, in any letter case.
  page.app.analyses_filter = AnalysesFilter::All;
  // The field has no visible label, so it is found by its ImGui id; the click gives it the
  // keyboard before the text is typed.
  page.click("##analyses_filter_text", "text_field");
  page.driver.type_text("RUN/1");
  page.frames(3);
  EXPECT_EQ(page.app.filter_text, "RUN/1");
  EXPECT_EQ(page.shown_rows(), (std::vector<std::size_t>{0, 9}));  // run/1 and run/10
}

TEST(AnalysesPage, RowCellsNameTheAnalysisAndAreUndoSteps) {
  // Two unnamed rows that differ in their comment, and one that is named already. The second row's
  // total of 80.0 brings no verdict, since the total rule waits for a phase.
  std::vector<SpotRow> rows = {analysis_row("a", 1, "Unidentified", 99.0, {{"SiO2", 55.0}}),
                               analysis_row("a", 2, "Unidentified", 80.0, {{"SiO2", 55.0}}),
                               analysis_row("a", 3, "Olivine", 99.0, {{"SiO2", 40.0}})};
  rows[0].candidates = suggestions({"Amphibole", "Silicate glass/melt"});
  rows[1].candidates = suggestions({"Amphibole", "Silicate glass/melt"});
  rows[1].spot.comment = "gl";  // names a phase: never ambiguous
  rows[2].candidates = suggestions({"Olivine"});
  PageHarness page(rows);
  // Lets the history take the loaded rows as its starting point, so that the edits below become
  // steps on top of them.
  page.settle();

  // "use" on both unnamed rows, "glass" only where the comment names nothing.
  int use_links = 0, glass_links = 0;
  for (const auto& item : page.driver.drawn()) {
    use_links += item.text == "use" && item.kind == "link";
    glass_links += item.text == "glass" && item.kind == "link";
  }
  // Row 2 has a suggestion too, but it is already named and offers no link.
  EXPECT_EQ(use_links, 2);
  EXPECT_EQ(glass_links, 1);
  // The cell names the first suggestion; its hover text lists the evidence for each one, with a
  // blank line between them.
  page.hover("Amphibole", "label");
  EXPECT_NE(page.find("Amphibole: evidence\n\nSilicate glass/melt: evidence", "hover"), nullptr);
  const DrawnItem* rule = page.find("assign a phase first", "label");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->colour, palette().text_secondary);

  // The order of the two clicks matters. Naming row 0 removes its links, so the one "use" that is
  // left belongs to row 1.
  page.click("glass", "link");
  EXPECT_EQ(page.app.doc.spots[0].phase, "Silicate glass/melt");
  // Rows from analysis_row start unticked; naming one through a link also ticks it.
  EXPECT_TRUE(page.app.doc.spots[0].include);
  page.click("use", "link");
  EXPECT_EQ(page.app.doc.spots[1].phase, "Amphibole");

  // The Phase drop-down lists every class with the row's own ticked.
  page.click("Olivine", "combo");
  ASSERT_NE(page.find("Unidentified", "row"), nullptr);
  page.click("Quartz", "row");
  EXPECT_EQ(page.app.doc.spots[2].phase, "Quartz");
  EXPECT_TRUE(page.app.doc.spots[2].include);
  EXPECT_TRUE(page.app.selection.empty());  // widgets of a row keep their clicks

  // Each change is an undo step: naming, a tick, a population set for the
  // selection; the calculation inputs are untouched.
  page.settle();
  const std::string project_before = page.app.calc_json;
  const float use_y = page.id_label(1)->rect.GetCenter().y;
  page.driver.click(ImVec2(page.find("Use", "header")->rect.Min.x + 10.0f, use_y), page.ui);
  // Ends the tick as a step of its own. The population set next must be undone without it, as the
  // check after the first Ctrl+Z shows.
  page.settle();
  ASSERT_FALSE(page.app.doc.spots[1].include);
  page.app.selection = {0, 1};
  page.app.population_input = "rim";
  page.frames(1);
  page.click("Set population", "button");
  page.settle();
  ASSERT_EQ(page.app.doc.spots[0].population, "rim");
  // Undo walks back through the population, then the tick on row 1, then the change to Quartz. Row
  // 1 stays Amphibole after the third, since its naming was an earlier step.
  page.key(GLFW_KEY_Z, Mods{true, false, false});
  EXPECT_EQ(page.app.doc.spots[0].population, "");
  EXPECT_FALSE(page.app.doc.spots[1].include);
  page.key(GLFW_KEY_Z, Mods{true, false, false});
  EXPECT_TRUE(page.app.doc.spots[1].include);
  EXPECT_EQ(page.app.doc.spots[2].phase, "Quartz");
  page.key(GLFW_KEY_Z, Mods{true, false, false});
  EXPECT_EQ(page.app.doc.spots[2].phase, "Olivine");
  EXPECT_EQ(page.app.doc.spots[1].phase, "Amphibole");
  EXPECT_EQ(page.app.calc_json, project_before);
}

TEST(AnalysesPage, OxideColumnsComeFromEveryAnalysisAndShowNotAnalysed) {
  std::vector<SpotRow> rows = {analysis_row("a", 1, "Olivine", 99.0, {{"SiO2", 40.0}, {"FeO", 0.0123}}),
                               analysis_row("b", 1, "Olivine", 99.0, {{"SiO2", 41.0}, {"FeOT", 9.5}})};
  PageHarness page(rows);
  // FeO and FeOT are kept as two columns, in the order in which the rows first name them, and not
  // merged into one iron column.
  const DrawnItem* feo = page.find("FeO", "header");
  const DrawnItem* feot = page.find("FeOT", "header");
  ASSERT_TRUE(feo && feot);
  EXPECT_LT(feo->rect.Min.x, feot->rect.Min.x);
  // Oxides are drawn with three decimals: 0.0123 becomes 0.012 and 9.5 becomes 9.500.
  EXPECT_NE(page.find("0.012", "label"), nullptr);
  EXPECT_NE(page.find("9.500", "label"), nullptr);
  std::size_t missing = 0;
  for (const auto& item : page.driver.drawn())
    if (item.text == "n.a." && item.kind == "label") {
      ++missing;
      EXPECT_EQ(item.colour, palette().text_secondary);
    }
  // One gap per row: a/1 has no FeOT and b/1 has no FeO. A missing oxide is drawn as "n.a.", not
  // as zero.
  EXPECT_EQ(missing, 2u);
  // A filter that hides every analysis with FeOT keeps its column.
  page.app.filter_text = "a/1";
  page.frames(2);
  EXPECT_NE(page.find("FeOT", "header"), nullptr);
  EXPECT_EQ(page.shown_rows(), (std::vector<std::size_t>{0}));
}

TEST(AnalysesPage, MoreOxideNamesThanTheTableHoldsKeepTheFirstColumns) {
  std::vector<OxidePair> oxides;
  for (int k = 0; k < 70; ++k) oxides.emplace_back("X" + std::to_string(k), 0.1 * k);
  PageHarness page({analysis_row("a", 1, "Olivine", 99.0, oxides)});
  EXPECT_NE(page.find("X0", "header"), nullptr);
  // The ten fixed columns, Use to Mg#, and X0 to X53 make 64 columns together; the 16 names from
  // X54 on get none.
  EXPECT_NE(page.find("X53", "header"), nullptr);
  EXPECT_EQ(page.find("X54", "header"), nullptr);
  EXPECT_NE(page.find("a/1", "label"), nullptr);
}

TEST(AnalysesPage, TenThousandRowsLayOutOnlyTheRowsInView) {
  std::vector<SpotRow> rows;
  for (std::uint32_t i = 0; i < 10000; ++i) rows.push_back(analysis_row("big", i + 1, "Olivine", 99.0));
  PageHarness page(rows);
  const auto first = page.shown_rows();
  ASSERT_FALSE(first.empty());
  // Few labels for 10,000 rows show that rows out of view are not laid out, which keeps a frame
  // cheap in a large project.
  EXPECT_LT(first.size(), 30u);
  EXPECT_EQ(first.front(), 0u);
  const DrawnItem* header = page.find("Total", "header");
  // The wheel scrolls what is under the pointer, so the pointer has to be over the table's body
  // first.
  page.driver.move_mouse(ImVec2(header->rect.Min.x, header->rect.Max.y + 100.0f));
  // Large turns, repeated over several frames, to reach the end of the list, where the last row
  // laid out must be index 9999.
  for (int i = 0; i < 5; ++i) {
    page.driver.scroll(-2000.0f);
    page.frames(1);
  }
  const auto last = page.shown_rows();
  ASSERT_FALSE(last.empty());
  EXPECT_LT(last.size(), 30u);
  EXPECT_EQ(last.back(), 9999u);
  // The header stays in place.
  const DrawnItem* header_now = page.find("Total", "header");
  ASSERT_NE(header_now, nullptr);
  EXPECT_EQ(header_now->rect.Min.y, header->rect.Min.y);
}

// Naming many rows at once makes badges appear; the table must stay where it
// was, or the next click lands on another row.
TEST(AnalysesPage, BadgesThatAppearAfterNamingLeaveTheTableInPlace) {
  std::vector<SpotRow> rows;
  // 97.0 is below 98.5, but unnamed rows have no total rule, so the badge for totals outside the
  // range first appears when the rows are named Olivine.
  for (std::uint32_t i = 0; i < 1000; ++i)
    rows.push_back(analysis_row("run", i + 1, "Unidentified", 97.0, {{"SiO2", 40.0}, {"MgO", 45.0}}));
  AppHarness page(ImVec2(1280, 800));
  page.app.doc.spots = std::move(rows);
  for (std::size_t i = 0; i < 1000; ++i) page.app.selection.insert(i);
  page.frames(3);
  const DrawnItem* header = page.find("Total", "header");
  ASSERT_NE(header, nullptr);
  // Copied as a number before the edit, to compare with the header's place in later frames.
  const float table_top = header->rect.Min.y;
  page.click("Name as...", "combo");
  page.click("Olivine", "row");
  // The last row stands for the whole selection; unless the naming reached it, the badge below
  // could not count 1000.
  ASSERT_EQ(page.app.doc.spots[999].phase, "Olivine");
  ASSERT_NE(page.find("1000 outside 98.5-101.5 wt.%", "badge"), nullptr);
  EXPECT_EQ(page.find("Total", "header")->rect.Min.y, table_top);
  // And the same in a window so narrow that the badges themselves wrap.
  page.driver.resize(ImVec2(420, 1600));
  // Takes the badge away again before the narrow layout is measured: row 0 loses its phase and the
  // others get a total within the range. Row 0 keeps its 97.0, so naming it later brings the badge
  // back with a count of exactly 1.
  page.app.doc.spots[0].phase = "Unidentified";
  for (std::size_t i = 1; i < 1000; ++i) page.app.doc.spots[i].spot.total = 100.0;
  page.frames(30);  // the panels settle to the narrow window
  ASSERT_NE(page.find("Total", "header"), nullptr);
  const float narrow_top = page.find("Total", "header")->rect.Min.y;
  page.app.doc.spots[0].phase = "Olivine";  // one outside the total rule again
  page.frames(3);
  ASSERT_NE(page.find("1 outside 98.5-101.5 wt.%", "badge"), nullptr);
  EXPECT_EQ(page.find("Total", "header")->rect.Min.y, narrow_top);
}

// With the chart open the table shows a few rows; a point picked on the
// chart brings its row into view, and a row in view stays where it is.
TEST(AnalysesPage, APointPickedOnTheChartScrollsItsRowIntoView) {
  std::vector<SpotRow> rows;
  // Both oxides grow with the index, from 40 and 20 to 69 and 49, so each row has its own point on
  // the chart and a click can be matched to one row.
  for (std::uint32_t i = 0; i < 30; ++i)
    rows.push_back(analysis_row("run", i + 1, "Olivine", 99.0, {{"SiO2", 40.0 + i}, {"MgO", 20.0 + i}}));
  PageHarness page(std::move(rows));
  page.app.show_chart = true;
  page.frames(3);
  const auto in_view = page.shown_rows();
  ASSERT_FALSE(in_view.empty());
  // Fewer than ten rows in view guarantees that the picks further down need scrolling.
  ASSERT_LT(in_view.size(), 10u);
  // Turns a row into its place on screen. The transform is read again on each call, because the
  // plot can change between frames. The point assumes that the chart plots the first oxide across
  // and the second upwards.
  const auto point_of = [&](std::size_t i) {
    const auto transform = last_plot_transform(ANALYSES_CHART_ID);
    const auto& oxides = page.app.doc.spots[i].spot.oxides;
    return transform->to_screen(PlotPoint{oxides[0].second, oxides[1].second});
  };
  // Has to come before the first use of point_of, which reads the transform without checking that
  // there is one.
  ASSERT_TRUE(last_plot_transform(ANALYSES_CHART_ID).has_value());
  const auto click_at = [&](ImVec2 at) {
    page.driver.click(at, page.ui);
    page.frames(2);
  };

  // This row is visible already: it gets selected, but the list must not move.
  click_at(point_of(in_view.front()));
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{in_view.front()}));
  EXPECT_EQ(page.shown_rows(), in_view);

  // The first pick scrolls down to the end, the other two scroll back up to the middle and the
  // top, so both directions are covered.
  for (std::size_t far : {std::size_t{29}, std::size_t{14}, std::size_t{0}}) {
    click_at(point_of(far));
    EXPECT_EQ(page.app.selection, (std::set<std::size_t>{far}));
    const auto shown = page.shown_rows();
    ASSERT_NE(std::find(shown.begin(), shown.end(), far), shown.end()) << far;
    // Whole, below the header.
    EXPECT_GE(page.id_label(far)->rect.Min.y, page.find("Total", "header")->rect.Max.y) << far;
  }
}

TEST(AnalysesPage, ImageLinkOpensTheAnalysisOnItsImage) {
  AppHarness h;
  h.frames();
  run_project_action(h.app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}});
  h.frames(2);
  // The first row's link: the last row in view may be cut by the table's edge.
  const DrawnItem* link = nullptr;
  for (const auto& item : h.driver.drawn())
    if (item.text == "image" && item.kind == "link" && !link) link = &item;
  ASSERT_NE(link, nullptr);
  // Copied out here, so that the click below does not rely on an item drawn in an earlier frame.
  const ImVec2 at = link->rect.GetCenter();
  h.driver.move_mouse(at);
  h.frames(2);
  EXPECT_NE(h.find("explicit acquisition link; inside calibrated field", "hover"), nullptr);
  h.driver.click(at, h.ui);
  EXPECT_EQ(h.app.page, Page::Images);
  EXPECT_EQ(h.app.current_image, 0u);
  ASSERT_TRUE(h.app.picked_spot.has_value());
  // The link keeps the click for itself: the analysis is picked for the image, but its row is not
  // selected.
  EXPECT_TRUE(h.app.selection.empty());
}

}  // namespace
}  // namespace quarvel
