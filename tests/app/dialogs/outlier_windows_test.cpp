/*
 * Checks two windows that ask before acting on the analyses: one about included outliers before
 * phase means are built, one about clearing the analyses. The sentences are tested as plain
 * strings first. The window tests then set app.confirm_outliers or app.confirm_clear, run frames
 * so that the window is drawn, and answer it by button, key or a click outside. An answer must
 * reset the flag, and the document, page, filter and status show what else it did. Items are
 * looked up from the last frame drawn, so frames have to run between a change and its check.
 */
#include "app/dialogs/outlier_windows.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/analyses_rows.h"
#include "app/widgets/theme.h"
#include "app/app_test_support.h"

namespace quarvel {
namespace {

using testing::named_analysis;
using testing::AppHarness;
using testing::olivines_with_outlier;

// The rows have no oxides because the sentence needs only their IDs. Numbers start at 1, so row
// index 3 is s/4.
std::vector<SpotRow> numbered_rows(std::size_t n) {
  std::vector<SpotRow> rows;
  for (std::size_t i = 0; i < n; ++i) rows.push_back(named_analysis("s", static_cast<std::uint32_t>(i + 1), "Olivine", {}));
  return rows;
}

TEST(OutliersSentence, OneManyAndMoreThanEightIds) {
  const auto rows = numbered_rows(10);
  struct Case {
    std::vector<std::size_t> unexplained;
    std::string expected;
  };
  // Up to eight IDs are written out. A ninth turns the tail into an ellipsis, so index 9, which
  // would be s/10, is counted but not named; the fourth dot ends the sentence.
  const Case cases[] = {
      {{3},
       "1 included analysis stands apart from the other analyses of its phase: s/4. It would go into the phase means "
       "as it is, and the balance would still report Solved."},
      {{0, 2},
       "2 included analyses stand apart from the other analyses of their phase: s/1, s/3. They would go into the "
       "phase means as they are, and the balance would still report Solved."},
      {{0, 1, 2, 3, 4, 5, 6, 7},
       "8 included analyses stand apart from the other analyses of their phase: s/1, s/2, s/3, s/4, s/5, s/6, s/7, "
       "s/8. They would go into the phase means as they are, and the balance would still report Solved."},
      {{0, 1, 2, 3, 4, 5, 6, 7, 9},
       "9 included analyses stand apart from the other analyses of their phase: s/1, s/2, s/3, s/4, s/5, s/6, s/7, "
       "s/8, .... They would go into the phase means as they are, and the balance would still report Solved."},
  };
  for (const Case& c : cases) EXPECT_EQ(outliers_sentence(rows, c.unexplained), c.expected);
}

TEST(ClearSentence, CountsTheAnalyses) {
  EXPECT_EQ(clear_sentence(42),
            "Remove all 42 analyses, the images and their decisions from the project? Undo brings them back.");
}

// The whole window program with a project whose fifth olivine is an
// unexplained outlier.
struct Windows : AppHarness {
  // No row is flagged here: the fifth stands out by its MgO of 30 against about 49 in the others.
  Windows() {
    app.doc.project = default_project();
    app.doc.spots = olivines_with_outlier();
    frames(2);
  }
  // The request flag is set directly, so the window can be asked for from any page without finding
  // a build button on it.
  void ask_outliers() {
    app.confirm_outliers = true;
    frames(2);
  }
};

TEST(OutliersWindow, ShowsTheSentenceAndButtonsFromTheRightEdge) {
  Windows w;
  w.ask_outliers();
  ASSERT_NE(w.find(OUTLIERS_WINDOW_TITLE, "label"), nullptr);
  EXPECT_EQ(w.find(OUTLIERS_WINDOW_TITLE, "label")->family, FontFamily::Bold);
  EXPECT_NE(w.find(outliers_sentence(w.app.doc.spots, {4}), "label"), nullptr);
  // These pointers refer to items the driver recorded, so they are read before more frames run,
  // and the button is looked up afresh afterwards.
  const DrawnItem* build = w.find("Build anyway", "button");
  const DrawnItem* cancel = w.find("Cancel", "button");
  const DrawnItem* show = w.find("Show them", "button");
  ASSERT_TRUE(build && cancel && show);
  EXPECT_LT(build->rect.Max.x, cancel->rect.Min.x);
  EXPECT_LT(cancel->rect.Max.x, show->rect.Min.x);
  // Show them ends at the window's right content edge, under the text.
  const DrawnItem* second = w.find("Exclude the ones that are mixed spots or another phase, or write in Reason / note "
                                   "why they stay.",
                                   "label");
  ASSERT_NE(second, nullptr);
  // The left edge of the text stands in for that of the content, and 400 pixels is a loose bound
  // that puts the button far to the right without fixing the window's width.
  EXPECT_GT(show->rect.Max.x, second->rect.Min.x + 400.0f);
  // It stays, frame after frame, until answered.
  w.frames(5);
  EXPECT_TRUE(w.app.confirm_outliers);
  EXPECT_NE(w.find("Show them", "button"), nullptr);
}

TEST(OutliersWindow, ShowThemListsTheOutliersAndBuildsNothing) {
  Windows w;
  // Filter text, filter and page start at values the answer has to change, while the selection has
  // to survive it.
  w.app.filter_text = "ol/";
  w.app.analyses_filter = AnalysesFilter::Included;
  w.app.selection = {1};
  w.app.page = Page::Phases;  // shown from wherever the window was asked
  w.ask_outliers();
  w.click("Show them", "button");
  EXPECT_FALSE(w.app.confirm_outliers);
  EXPECT_EQ(w.app.analyses_filter, AnalysesFilter::Outliers);
  EXPECT_EQ(w.app.filter_text, "");
  EXPECT_EQ(w.app.page, Page::Analyses);
  EXPECT_EQ(w.app.selection, (std::set<std::size_t>{1}));
  EXPECT_TRUE(w.app.doc.project.phases.empty());
  EXPECT_EQ(w.find("Show them", "button"), nullptr);
}

TEST(OutliersWindow, BuildAnywayBuildsWithTheOutliersIncluded) {
  Windows w;
  w.ask_outliers();
  w.click("Build anyway", "button");
  EXPECT_FALSE(w.app.confirm_outliers);
  ASSERT_EQ(w.app.doc.project.phases.size(), 1u);
  // All five analyses go into the mean, the outlier among them.
  EXPECT_EQ(w.app.doc.project.phases[0].spot_ids.size(), 5u);
  EXPECT_EQ(w.app.status, "Built 1 phase means from the included analyses. Review them on the Phases tab.");
  EXPECT_EQ(w.app.page, Page::Phases);
}

// Each way gets a fresh program, since a closed window leaves nothing for the next way to act on.
// Unlike the column check, this window takes Escape or a click outside as Cancel.
TEST(OutliersWindow, CancelEscapeAndAClickOutsideCloseItWithoutChange) {
  for (int way = 0; way < 3; ++way) {
    Windows w;
    w.ask_outliers();
    // Read after the window is up, so the comparison covers the closing alone.
    const std::string status = w.app.status;
    if (way == 0) w.click("Cancel", "button");
    if (way == 1) w.key(GLFW_KEY_ESCAPE);
    if (way == 2) {
      w.driver.click(ImVec2(5.0f, 5.0f), w.ui);
      w.frames(2);
    }
    EXPECT_FALSE(w.app.confirm_outliers) << way;
    EXPECT_EQ(w.app.analyses_filter, AnalysesFilter::All) << way;
    EXPECT_TRUE(w.app.doc.project.phases.empty()) << way;
    EXPECT_EQ(w.app.status, status) << way;
    EXPECT_EQ(w.find("Show them", "button"), nullptr) << way;
  }
}

TEST(OutliersWindow, WaitsForTheColumnCheckOfAnImportedTable) {
  Windows w;
  // An empty pending table is enough to hold the window back. The request is not lost meanwhile:
  // once the queue is empty the window comes up without being asked for again.
  w.app.import_queue.push_back(PendingTable{});
  w.ask_outliers();
  EXPECT_EQ(w.find("Show them", "button"), nullptr);
  w.app.import_queue.clear();
  w.frames(2);
  EXPECT_NE(w.find("Show them", "button"), nullptr);
}

TEST(ClearWindow, ClearKeepsPhasesRulersAndStandardsAndUndoBringsTheAnalysesBack) {
  Windows w;
  // Each list gets an entry, so the test can tell those that Clear empties from those it must
  // leave.
  w.app.doc.images.push_back(Image{});
  w.app.doc.images[0].name = "bse1";
  w.app.doc.decisions.push_back(Decision{"ol/1", "bse1", true, ""});
  w.app.doc.rulers.push_back(Ruler{"bse1", {0, 0}, {10, 0}});
  w.app.doc.standards.push_back(Standard{"San Carlos", Composition{40.8}});
  w.app.doc.project.phases.push_back(PhaseEntry{});
  w.app.doc.project.phases[0].phase.name = "Glass";
  // Undo goes back to a checkpoint, so this state has to become one before the clearing.
  w.settle();
  const Doc before = w.app.doc;

  w.app.confirm_clear = true;
  w.frames(2);
  EXPECT_NE(w.find(clear_sentence(5), "label"), nullptr);
  const DrawnItem* cancel = w.find("Cancel", "button");
  const DrawnItem* clear = w.find("Clear analyses", "button");
  ASSERT_TRUE(cancel && clear);
  EXPECT_LT(cancel->rect.Max.x, clear->rect.Min.x);
  EXPECT_EQ(clear->colour, palette().red);

  w.click("Clear analyses", "button");
  EXPECT_FALSE(w.app.confirm_clear);
  EXPECT_TRUE(w.app.doc.spots.empty());
  EXPECT_TRUE(w.app.doc.images.empty());
  EXPECT_TRUE(w.app.doc.decisions.empty());
  EXPECT_EQ(w.app.doc.rulers, before.rulers);
  EXPECT_EQ(w.app.doc.standards, before.standards);
  EXPECT_EQ(w.app.doc.project.phases, before.project.phases);
  EXPECT_EQ(w.app.status, "Analyses cleared. Undo (Ctrl+Z) brings them back.");

  // Lets the clearing become a checkpoint of its own, so that Ctrl+Z steps from it back to the
  // state settled above.
  w.settle();
  w.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_EQ(w.app.doc.spots.size(), 5u);
  EXPECT_EQ(w.app.doc.images.size(), 1u);
  EXPECT_EQ(w.app.doc.decisions, before.decisions);
}

TEST(ClearWindow, CancelAndEscapeLeaveTheProjectAlone) {
  for (bool escape : {false, true}) {
    Windows w;
    w.app.confirm_clear = true;
    w.frames(2);
    if (escape) {
      w.key(GLFW_KEY_ESCAPE);
    } else {
      w.click("Cancel", "button");
    }
    EXPECT_FALSE(w.app.confirm_clear);
    EXPECT_EQ(w.app.doc.spots.size(), 5u);
  }
}

}  // namespace
}  // namespace quarvel
