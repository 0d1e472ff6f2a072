/*
 * Exercises the naming, import, averaging, chart and clearing actions of the Analyses page, mostly
 * by clicking in a simulated window. Small helpers build the rows, Actions puts them into
 * app.doc.spots and draws a few frames, and a test then clicks a button by its text. Results are
 * read back from the app state, the status line or the list of drawn items. Answers of file
 * dialogs come from a fake and have to be queued before the click that asks for them. Tests that
 * write to the document directly run frames afterwards, because the page picks up changes while it
 * draws.
 */
#include "app/pages/analyses/analyses_actions.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/dialogs/outlier_windows.h"
#include "app/pages/analyses/analyses_chart.h"
#include "app/widgets/plot.h"
#include "app/analyses_rows.h"
#include "app/app_test_support.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::named_analysis;
using testing::olivines_with_outlier;

// The evidence text is the same for each candidate, so the tests depend on the phase names and
// their order alone.
std::vector<PhaseCandidate> candidates(std::initializer_list<const char*> phases) {
  std::vector<PhaseCandidate> list;
  for (const char* phase : phases) list.push_back({phase, "evidence"});
  return list;
}

// Builds a row that still waits for a name. The default oxides suit tests that don't look at the
// chemistry; the outlier test passes its own.
SpotRow unassigned(std::uint32_t no, std::vector<PhaseCandidate> suggested, std::string comment = "",
                   std::vector<OxidePair> oxides = {{"SiO2", 55.0}, {"MgO", 4.0}}) {
  SpotRow row = named_analysis("u", no, "Unidentified", std::move(oxides));
  // Starts unticked, so a row found ticked later was ticked by the action under test.
  row.include = false;
  row.candidates = std::move(suggested);
  row.spot.comment = std::move(comment);
  return row;
}

// The result counts the rows left ambiguous, not the rows named. Here rows[1] and rows[5] are
// counted; rows[2] is settled by its comment "amp", rows[3] has no candidates and so isn't
// ambiguous, and rows[4] takes the first of its two candidates, Olivine.
TEST(AcceptSuggestions, NamesUnassignedRowsAndSkipsAndCountsTheAmbiguous) {
  std::vector<SpotRow> rows = {
      named_analysis("n", 1, "Olivine", {}),                      // named: left alone
      unassigned(2, candidates({"Amphibole", "Silicate glass/melt"})),  // ambiguous
      unassigned(3, candidates({"Amphibole", "Silicate glass/melt"}), "amp"),  // the comment decides
      unassigned(4, {}),                                                // nothing to accept
      unassigned(5, candidates({"Olivine", "Orthopyroxene"})),
      unassigned(6, candidates({"Biotite group", "Silicate glass/melt"})),  // ambiguous
  };
  // A suggestion that differs from the name already given: if named rows were not skipped, rows[0]
  // would turn into Orthopyroxene.
  rows[0].candidates = candidates({"Orthopyroxene"});
  rows[4].spot.total = 96.0;  // outside the total rule of olivine: named but not ticked
  EXPECT_EQ(accept_suggestions(rows), 2u);
  const std::vector<std::string> phases = {rows[0].phase, rows[1].phase, rows[2].phase,
                                           rows[3].phase, rows[4].phase, rows[5].phase};
  EXPECT_EQ(phases, (std::vector<std::string>{"Olivine", "Unidentified", "Amphibole", "Unidentified", "Olivine",
                                              "Unidentified"}));
  // Accepting a name also ticks the row, unless its total breaks the rule of that phase, as 96.0
  // does for rows[4].
  EXPECT_TRUE(rows[2].include);
  EXPECT_FALSE(rows[4].include);
  EXPECT_EQ(accept_suggestions_status(2),
            "Suggestions accepted; 2 ambiguous analyses (mineral or glass) left for review.");
}

// The whole window on the Analyses page.
struct Actions : AppHarness {
  // The document is filled before the first frames run, so the buttons and their greyed state
  // already match the rows when a test looks for them.
  explicit Actions(std::vector<SpotRow> rows = {}) {
    app.doc.project = default_project();
    app.doc.spots = std::move(rows);
    frames(3);
  }
  // Asking for the kind "button" keeps the click off a label or hover text with the same words.
  void click_button(std::string_view text) { click(text, "button"); }
};

// Greyed buttons are still drawn and can be clicked by the driver, so the test clicks them and
// then checks that no status, flag or page has changed.
TEST(AnalysesActions, OnANewProjectOnlyTheImportButtonsAct) {
  Actions page;
  // Kept from before the clicks, so the comparison doesn't depend on the wording of the start
  // text.
  const std::string status = page.app.status;
  for (const char* text : {"Accept suggestions for unassigned", "Name ambiguous as glass", "Build phase means",
                           "Chart", "Clear analyses"}) {
    ASSERT_NE(page.find(text, "button"), nullptr) << text;  // greyed, in its place
    page.click_button(text);
  }
  EXPECT_EQ(page.app.status, status);
  EXPECT_FALSE(page.app.show_chart);
  EXPECT_FALSE(page.app.confirm_clear);
  EXPECT_FALSE(page.app.confirm_outliers);
  EXPECT_EQ(page.app.page, Page::Analyses);
  // A greyed button still explains itself on hover; the text exists among the drawn items only
  // while the pointer rests on it.
  page.hover("Name ambiguous as glass", "button");
  EXPECT_NE(page.find("No unassigned analysis is ambiguous between a mineral and glass.", "hover"), nullptr);
  // The strip reads from the left in its fixed order, wrapping when narrow.
  const char* order[] = {"Import JEOL session folder", "Open table (CSV, Excel)", "Accept suggestions for unassigned",
                         "Name ambiguous as glass", "Build phase means", "Chart", "Clear analyses"};
  // Compares neighbours: the next button either starts below the one before it, or shares its top
  // edge and lies to its right. This holds for any window width, wherever the strip wraps.
  for (std::size_t i = 1; i < std::size(order); ++i) {
    const ImRect a = page.find(order[i - 1], "button")->rect, b = page.find(order[i], "button")->rect;
    EXPECT_TRUE(a.Max.y <= b.Min.y || (a.Min.y == b.Min.y && a.Max.x < b.Min.x)) << order[i];
  }
}

TEST(AnalysesActions, ImportJeolSessionFolderReadsTheChosenFolder) {
  Actions page;
  // No folder answer has been queued yet, which the fake treats as a cancelled dialog.
  page.click_button("Import JEOL session folder");  // cancelled: nothing happens
  EXPECT_TRUE(page.app.doc.spots.empty());
  page.fake->folder_answers.push_back(std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo");
  page.click_button("Import JEOL session folder");
  EXPECT_FALSE(page.app.doc.spots.empty());
  // Searching backwards from position 0 can match at the very start only, so this is a prefix
  // test. The count is taken from the document, so the demo session can gain or lose analyses
  // without breaking the check.
  EXPECT_EQ(page.app.status.rfind("Imported " + std::to_string(page.app.doc.spots.size()) + " analyses", 0), 0u)
      << page.app.status;
  EXPECT_NE(page.app.status.find("BSE images with calibration."), std::string::npos);
  EXPECT_EQ(page.app.page, Page::Analyses);
}

// Opening a table doesn't import at once: the file waits in import_queue while its columns are
// checked in a window.
TEST(AnalysesActions, OpenTableQueuesTheChosenTablesForTheColumnCheck) {
  Actions page;
  const std::string path = (page.temp.path / "points.csv").string();
  testing::write_file(path, "Point,SiO2,MgO,FeO,Total\n1,40.8,49.0,9.6,99.4\n");
  // One answer is a whole list of paths, since this dialog allows several files; here the list
  // holds a single one.
  page.fake->open_many_answers.push_back({path});
  page.click_button("Open table (CSV, Excel)");
  ASSERT_EQ(page.app.import_queue.size(), 1u);
  EXPECT_NE(page.find("Check the columns before import", "label"), nullptr);
}

TEST(AnalysesActions, NameAmbiguousAsGlassCountsTheOutliersAfterTheRenaming) {
  // Five ambiguous analyses; as glass the fifth stands far apart in SiO2.
  std::vector<SpotRow> rows;
  // Four values lie within 0.4 of each other and the fifth is about 25 lower, so exactly one
  // outlier is expected once the five share a phase.
  const double silica[] = {55.0, 55.2, 54.8, 55.1, 30.0};
  for (std::uint32_t i = 0; i < 5; ++i)
    rows.push_back(unassigned(i + 1, candidates({"Amphibole", "Silicate glass/melt"}), "",
                              {{"SiO2", silica[i]}, {"MgO", 4.0}}));
  // The comment "gl" settles this row, so it isn't ambiguous and the button must leave it
  // Unidentified, although its candidates are the same as those of the others.
  rows.push_back(unassigned(6, candidates({"Amphibole", "Silicate glass/melt"}), "gl"));  // not ambiguous
  Actions page(rows);
  page.hover("Name ambiguous as glass", "button");
  ASSERT_NE(page.find("Assigns Silicate glass/melt to every unassigned analysis whose chemistry fits a hydrous "
                      "mineral or a glass. Some may be mineral grains or mixed spots: check the Outliers filter "
                      "afterwards.",
                      "hover"),
            nullptr);
  // The rows start unticked and unnamed, so the one included outlier in the status can be found
  // only if the count is made after the renaming and ticking.
  page.click_button("Name ambiguous as glass");
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(page.app.doc.spots[i].phase, "Silicate glass/melt") << i;
    EXPECT_TRUE(page.app.doc.spots[i].include) << i;
  }
  EXPECT_EQ(page.app.doc.spots[5].phase, "Unidentified");
  EXPECT_EQ(page.app.status,
            "Ambiguous analyses named Silicate glass/melt. Check them with the Outliers filter: 1 included outliers.");
  // Nothing ambiguous is left: the button is greyed with its short hover text.
  EXPECT_NE(page.find("No unassigned analysis is ambiguous between a mineral and glass.", "hover"), nullptr);
  // With true as first argument the sentence also sends the user to the Images page; the click
  // above gave the shorter form. A count of zero is still written out.
  EXPECT_EQ(ambiguous_as_glass_status(true, 0),
            "Ambiguous analyses named Silicate glass/melt. Check them with the Outliers filter and on the Images "
            "page: 0 included outliers.");
}

// One row of each sort: the first is left and counted, the second has a single candidate and is
// named.
TEST(AnalysesActions, AcceptSuggestionsButtonReportsTheAmbiguousCount) {
  Actions page({unassigned(1, candidates({"Amphibole", "Silicate glass/melt"})),
                unassigned(2, candidates({"Olivine"}))});
  page.click_button("Accept suggestions for unassigned");
  EXPECT_EQ(page.app.status, "Suggestions accepted; 1 ambiguous analyses (mineral or glass) left for review.");
  EXPECT_EQ(page.app.doc.spots[1].phase, "Olivine");
}

// The outlier is spots[4]. Three rounds give it no reason, a reason of blanks and a real one; the
// means are built in the third round only, and before that a window asks first.
TEST(AnalysesActions, BuildPhaseMeansAsksFirstWhileAnOutlierHasNoNote) {
  Actions page(olivines_with_outlier());
  page.click_button("Build phase means");
  EXPECT_TRUE(page.app.confirm_outliers);
  // Asking must come before building: no phase may exist while the window is still open.
  EXPECT_TRUE(page.app.doc.project.phases.empty());
  EXPECT_NE(page.find(OUTLIERS_WINDOW_TITLE, "label"), nullptr);
  page.click_button("Cancel");

  page.app.doc.spots[4].reason = "  ";  // blank: still unexplained
  // The reason was written straight into the document, so a frame is drawn before the next click.
  page.frames(1);
  page.click_button("Build phase means");
  EXPECT_TRUE(page.app.confirm_outliers);
  page.click_button("Cancel");

  page.app.doc.spots[4].reason = "rim of the grain";
  page.frames(1);
  page.click_button("Build phase means");
  EXPECT_FALSE(page.app.confirm_outliers);
  // The five olivines merge into one phase, and the app moves on to the Phases page to show it.
  ASSERT_EQ(page.app.doc.project.phases.size(), 1u);
  EXPECT_EQ(page.app.page, Page::Phases);
}

// The chart button is a toggle, so a second click must also remove the plot from the drawn items.
// Clearing merely opens a question, and the rows stay until it is answered.
TEST(AnalysesActions, ChartAndClearButtons) {
  Actions page(olivines_with_outlier());
  page.click_button("Chart");
  EXPECT_TRUE(page.app.show_chart);
  EXPECT_NE(page.find(ANALYSES_CHART_ID, "plot"), nullptr);
  page.click_button("Chart");
  EXPECT_FALSE(page.app.show_chart);
  EXPECT_EQ(page.find(ANALYSES_CHART_ID, "plot"), nullptr);

  page.click_button("Clear analyses");
  EXPECT_TRUE(page.app.confirm_clear);
  EXPECT_EQ(page.app.doc.spots.size(), 5u);  // nothing goes before the answer
  EXPECT_NE(page.find(clear_sentence(5), "label"), nullptr);
}

// Clicks are aimed by plot values, which the transform of the last drawn plot turns into screen
// positions. The selection holds indices into doc.spots, so the point of rows[2] must give 2.
TEST(AnalysesPageChart, AClickOnAPointActsAsAClickOnItsRow) {
  std::vector<SpotRow> rows = olivines_with_outlier();
  rows[2].spot.oxides[0].second = 45.0;  // SiO2 apart from the others
  Actions page(rows);
  page.app.show_chart = true;
  // The plot has to be drawn before its transform can be read.
  page.frames(2);
  const auto transform = last_plot_transform(ANALYSES_CHART_ID);
  ASSERT_TRUE(transform.has_value());
  page.driver.click(transform->to_screen(PlotPoint{45.0, 48.9}), page.ui);
  page.frames(1);
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{2}));
  EXPECT_EQ(page.app.picked_spot, 2u);
  // Ctrl adds, as on the table.
  page.driver.hold(Mods{.ctrl = true});
  // The transform from before the first click is used again here and below, which works as long as
  // selecting a row doesn't move the axes.
  page.driver.click(transform->to_screen(PlotPoint{40.8, 30.0}), page.ui);
  page.driver.hold({});
  page.frames(1);
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{2, 4}));
  // Empty space changes nothing.
  page.driver.click(transform->to_screen(PlotPoint{43.0, 40.0}), page.ui);
  page.frames(1);
  EXPECT_EQ(page.app.selection, (std::set<std::size_t>{2, 4}));
}

// The section and the entry in doc.standards follow from a row that has the phase "Standard" and a
// population; the new entry starts with an empty composition.
TEST(AnalysesPageStandards, NamingAStandardShowsTheSectionAndRecordsItsNewEntry) {
  Actions page(olivines_with_outlier());
  // Lets pending undo work finish, so that undo_before counts no step that belongs to the setup.
  page.settle();
  EXPECT_EQ(page.find("Secondary standards", "section"), nullptr);
  const std::size_t undo_before = page.app.undo.size();
  page.app.doc.spots[0].phase = "Standard";
  page.app.doc.spots[0].population = "San Carlos";
  page.frames(2);
  EXPECT_NE(page.find("Secondary standards", "section"), nullptr);
  EXPECT_NE(page.find("San Carlos (n = 1)", "label"), nullptr);
  ASSERT_EQ(page.app.doc.standards.size(), 1u);
  EXPECT_EQ(page.app.doc.standards[0], (Standard{"San Carlos", Composition{}}));
  page.settle();
  // Naming the row and the entry added by the page must land in one undo step; two steps would let
  // an undo remove the entry but keep the name.
  EXPECT_EQ(page.app.undo.size(), undo_before + 1);
  EXPECT_TRUE(page.app.dirty);
}

}  // namespace
}  // namespace quarvel
