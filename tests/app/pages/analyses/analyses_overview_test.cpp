// The views of all analyses kept from frame to frame: a window that keeps
// them draws exactly what a window that makes them again every frame draws,
// through edits, undo, imports and clearing; and frames without input that can
// edit keep them.
#include "app/pages/analyses/analyses_overview.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "app/analyses_rows.h"
#include "app/app_test_support.h"
#include "app/pages/analyses/analyses_fixture.h"
#include "app/pages/analyses/analyses_filter.h"
#include "app/project/analyses_checks.h"
#include "app/project/history.h"
#include "core/instruments/spot_on_image.h"
#include "core/phase_id/comment_phase.h"
#include "core/text.h"
#include "exports/standards.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::named_analysis;

// Olivines with an outlier, glass, two analyses that could be mineral or
// glass, a standard and an image whose position file names a point outside it.
Doc mixed_document() {
  Doc doc;
  doc.project = default_project();
  doc.spots = testing::olivines_with_outlier();
  for (std::uint32_t i = 0; i < 5; ++i)
    doc.spots.push_back(named_analysis("gl", i + 1, "Silicate glass/melt", {{"SiO2", 55.0 + i}, {"MgO", 5.0}}, 97.0));
  for (std::uint32_t i = 0; i < 2; ++i) {
    SpotRow row = named_analysis("x", i + 1, "Unidentified", {{"SiO2", 50.0}, {"MgO", 20.0}}, 96.0);
    row.include = false;
    row.candidates = testing::suggestions({i == 0 ? "Amphibole" : "Silicate glass/melt", "Silicate glass/melt"});
    doc.spots.push_back(row);
  }
  doc.spots.push_back(named_analysis("sc", 1, "Standard", {{"SiO2", 40.8}, {"MgO", 49.5}}));
  doc.spots.back().population = "San Carlos";
  Image image;
  image.path = "/pictures/bse1.tif";
  image.name = "run/bse1.tif";
  image.pixel_um = 0.5;
  image.full = {1024.0, 768.0};
  image.links.push_back(Link{"", "ol", 2, {100.0, 100.0}});
  doc.spots[1].spot.stage = std::array<double, 3>{5000.0, 5000.0, 0.0};
  doc.images.push_back(image);
  return doc;
}

// The plain passes of every frame before the views were kept, one by one.
void expect_same_as_plain_passes(const AnalysesOverview& kept, const Doc& doc) {
  const auto& rows = doc.spots;
  EXPECT_EQ(kept.digest.marks, outlier_marks(rows));
  EXPECT_EQ(kept.digest.oxides, oxide_column_names(rows));
  EXPECT_EQ(kept.counts, count_analyses(rows, outlier_marks(rows)));
  EXPECT_EQ(kept.counts.to_review, unexplained_outliers(rows).size());
  std::size_t glass = 0;
  bool ambiguous = false;
  for (const SpotRow& row : rows) {
    glass += row.phase == "Unidentified" && row.candidates.size() >= 2 &&
             row.candidates[0].phase == "Silicate glass/melt" && !phase_from_comment(row.spot.comment);
    ambiguous |= is_ambiguous(row);
  }
  EXPECT_EQ(kept.could_be_glass, glass);
  EXPECT_EQ(kept.any_ambiguous, ambiguous);
  std::size_t outside = 0;
  for (const Image& image : doc.images)
    for (const SpotRow& row : rows) outside += locate_spot_on_image(image, row.spot) == SpotImageEvidence::LinkedOutside;
  EXPECT_EQ(kept.linked_outside, outside);
  EXPECT_EQ(kept.standards, standard_names(doc));
}

TEST(AnalysesOverview, AgreesWithThePlainPasses) {
  for (const Doc& doc : {Doc{}, mixed_document()}) {
    const AnalysesOverview overview = make_analyses_overview(doc);
    expect_same_as_plain_passes(overview, doc);
  }
  const AnalysesOverview mixed = make_analyses_overview(mixed_document());
  EXPECT_EQ(mixed.counts.to_review, 1u);
  EXPECT_EQ(mixed.could_be_glass, 1u);
  EXPECT_TRUE(mixed.any_ambiguous);
  EXPECT_EQ(mixed.linked_outside, 1u);
}

// Enough analyses for the passes to be split over several CPUs: sessions with
// their own oxide lists (one name first met late, one list in another order),
// groups with outliers and many equal values, met in another order in each
// chunk of rows, totals that are not a number, rows that could be glass and
// rows to filter.
Doc large_document() {
  Doc doc = mixed_document();
  const char* phases[] = {"Olivine", "Silicate glass/melt", "Unidentified", "Clinopyroxene"};
  for (std::uint32_t i = 0; i < 12000; ++i) {
    std::vector<std::pair<std::string, double>> oxides = {{"SiO2", 40.0 + i % 7}, {"MgO", 30.0 + (i % 11) * 0.1}};
    if (i % 997 == 0) oxides[1].second = 90.0;  // far from its group
    if (i >= 7001 && i < 7005) oxides.push_back({"Cr2O3", 0.2});
    if (i >= 9000) std::swap(oxides[0], oxides[1]);
    SpotRow row = named_analysis("s" + std::to_string(i / 500), i + 1, phases[i % 4], oxides, 95.0 + i % 9);
    if (i % 1001 == 0) row.spot.total = std::numeric_limits<double>::quiet_NaN();
    row.population = i % 3 == 0 ? "rim" : i % 3 == 1 ? " rim" : "";
    row.include = i % 5 != 0;
    if (i % 13 == 0) row.reason = "beam";
    if (i % 4 == 2) row.candidates = testing::suggestions({i % 8 == 2 ? "Olivine" : "Silicate glass/melt", "Silicate glass/melt"});
    doc.spots.push_back(std::move(row));
  }
  // Secondary standards met first in later chunks of rows, and again later;
  // a padded name and one without a name ("Standard").
  const std::pair<std::uint32_t, const char*> standards[] = {
      {11500, "BHVO-2"}, {5200, " KL2-G "}, {9100, ""}, {5600, "BHVO-2"}, {3000, "San Carlos"}, {11900, "KL2-G"}};
  for (const auto& [at, name] : standards) {
    doc.spots[at].phase = "Standard";
    doc.spots[at].population = name;
  }
  return doc;
}

// Split over CPUs, the passes give what one walk over the rows in order gives.
TEST(AnalysesOverview, PassesOnSeveralCpusAgreeWithOneWalkInOrder) {
  const Doc doc = large_document();
  const auto& rows = doc.spots;
  const AnalysesOverview overview = make_analyses_overview(doc);

  std::vector<std::string> oxides;
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const auto& [name, value] : rows[i].spot.oxides)
      if (std::find(oxides.begin(), oxides.end(), name) == oxides.end()) oxides.push_back(name);
    if (rows[i].phase != "Unidentified") groups[{rows[i].phase, std::string(trim(rows[i].population))}].push_back(i);
  }
  OutlierMarks marks(rows.size());
  for (const auto& [key, members] : groups) {
    std::vector<Composition> group;
    for (std::size_t i : members) group.push_back(spot_composition(rows[i].spot));
    const auto flags = flag_outliers(group);
    for (std::size_t j = 0; j < members.size(); ++j) marks[members[j]] = flags[j];
  }
  EXPECT_EQ(overview.digest.marks, marks);
  EXPECT_GT(std::count_if(marks.begin(), marks.end(), [](const auto& m) { return m.has_value(); }), 5);
  EXPECT_EQ(overview.digest.oxides, oxides);
  EXPECT_EQ(oxides.size(), 4u);  // Cr2O3 among them
  EXPECT_EQ(overview.counts, count_analyses(rows, marks));
  expect_same_as_plain_passes(overview, doc);
  EXPECT_GT(overview.could_be_glass, 1000u);
  EXPECT_EQ(overview.standards, (std::vector<std::string>{"San Carlos", "KL2-G", "BHVO-2", "Standard"}));

  for (AnalysesFilter filter : {AnalysesFilter::All, AnalysesFilter::Outliers, AnalysesFilter::Ambiguous,
                                AnalysesFilter::Excluded}) {
    for (std::string_view needle : {"", "rim", "s2/"}) {
      std::vector<std::size_t> walked;
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (row_passes_filter(rows, marks, i, filter, needle)) walked.push_back(i);
      EXPECT_EQ(filter_analysis_rows(rows, marks, filter, needle), walked)
          << analyses_filter_text(filter) << " / " << needle;
    }
  }

  // All rows listed, sorted as one stable sort by the comparison of two rows.
  for (const SortColumn& column : {SortColumn{SortKey::Total, ""}, SortColumn{SortKey::Outlier, ""},
                                   SortColumn{SortKey::Population, ""}, SortColumn{SortKey::Oxide, "Cr2O3"}}) {
    for (bool ascending : {true, false}) {
      const AnalysesSort sort{column, ascending};
      std::vector<std::size_t> walked(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) walked[i] = i;
      std::stable_sort(walked.begin(), walked.end(),
                       [&](std::size_t a, std::size_t b) { return compare_analysis_rows(sort, rows, marks, a, b); });
      EXPECT_EQ(listed_analyses(rows, marks, AnalysesFilter::All, " ", sort), walked)
          << static_cast<int>(column.key) << (ascending ? " ascending" : " descending");
    }
  }
}

// The overview made again over the last one, in the same room, is the one made
// afresh: nothing of a larger document, of marks that moved or of standards
// no longer named shows through.
TEST(AnalysesOverview, MadeAgainOverTheLastOneAsMadeAfresh) {
  const Doc large = large_document();
  Doc reversed = large;
  std::reverse(reversed.spots.begin(), reversed.spots.end());
  Doc calm = large;
  for (SpotRow& row : calm.spots) {
    if (row.phase == "Standard") row.phase = "Olivine";
    for (auto& [name, value] : row.spot.oxides)
      if (name == "MgO") value = 30.0;
  }
  const Doc mixed = mixed_document();
  const Doc empty;
  AnalysesOverview overview;
  CompositionRoom room;
  for (const Doc* doc : std::vector<const Doc*>{&large, &reversed, &calm, &large, &mixed, &empty, &reversed}) {
    remake_analyses_overview(overview, *doc, room);
    expect_same_as_plain_passes(overview, *doc);
  }
}

// Two windows driven by the same input: one is told before every frame that
// the App may have changed (so it makes every view again, as each frame did
// before), the other keeps its views as the window does.
struct Twin {
  // Large enough for the table to show every row and column.
  AppHarness plain{ImVec2(1900, 1400)}, kept{ImVec2(1900, 1400)};
  explicit Twin(const Doc& doc) {
    for (AppHarness* h : {&plain, &kept}) {
      h->app.doc = doc;
      h->app.page = Page::Analyses;
      h->fake->folder_answers.push_back(std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo");
    }
    kept.driver.set_app_changed_outside(false);
    frames(3);
  }

  void frame(double dt = 1.0 / 60.0) {
    // A large document's checkpoint text is written on a worker, and the
    // frame that finds it ready takes the step (and lights "Undo"): both
    // windows take it before the same frame, whenever each worker finishes.
    for (AppHarness* h : {&plain, &kept}) finish_checkpoint(h->app, true);
    plain.driver.frame(plain.ui, dt);
    const auto drawn = testing::recorded_items_of(plain.driver);
    kept.driver.frame(kept.ui, dt);
    ASSERT_EQ(testing::recorded_items_of(kept.driver), drawn) << "frame at " << plain.driver.time();
    // Views the window keeps are either marked stale or what the document gives now.
    const AnalysesViewCache& cache = kept.app.analyses_views;
    if (cache.overview_revision == kept.app.doc_revision)
      expect_same_as_plain_passes(cache.overview, kept.app.doc);
    if (cache.listed_revision == kept.app.doc_revision) {
      const AnalysesOverview fresh = make_analyses_overview(kept.app.doc);
      EXPECT_EQ(cache.listed, listed_analyses(kept.app.doc.spots, fresh.digest.marks, cache.listed_filter,
                                              cache.listed_text, cache.listed_sort));
    }
  }
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) frame(dt);
  }
  // Half a second of input time passes, so the next frame takes a checkpoint.
  void settle() { frames(3, 0.3); }
  void click_at(ImVec2 at) {
    for (AppHarness* h : {&plain, &kept}) h->driver.move_mouse(at);
    frame();
    for (AppHarness* h : {&plain, &kept}) h->driver.mouse_down(true);
    frame();
    for (AppHarness* h : {&plain, &kept}) h->driver.mouse_down(false);
    frames(3);
  }
  void click(std::string_view text, std::string_view kind) {
    const DrawnItem* item = plain.find(text, kind);
    ASSERT_NE(item, nullptr) << text;
    click_at(item->rect.GetCenter());
  }
  void key(int key, Mods mods = {}) {
    for (AppHarness* h : {&plain, &kept}) h->driver.tap_key(key, mods);
    frames(3);
  }
  void type(const std::string& text) {
    for (AppHarness* h : {&plain, &kept}) h->driver.type_text(text);
    frames(3);
  }
  // The rectangle of an item of the table row whose id is `id`.
  ImVec2 on_row(std::string_view id, float x) const {
    const DrawnItem* label = plain.find(id, "label");
    EXPECT_NE(label, nullptr) << id;
    return label ? ImVec2(x, label->rect.GetCenter().y) : ImVec2();
  }
};

TEST(AnalysesOverview, KeptViewsDrawWhatFreshOnesDrawThroughEditsUndoImportAndClear) {
  Twin twin(mixed_document());
  ASSERT_NE(twin.kept.find("1 outlier to review", "badge"), nullptr);
  twin.settle();

  // A tick in the table: the outlier is no longer included.
  const float use_x = twin.plain.find("Use", "header")->rect.Min.x + 10.0f;
  twin.click_at(twin.on_row("ol/5", use_x));
  EXPECT_FALSE(twin.kept.app.doc.spots[4].include);
  EXPECT_EQ(twin.kept.find("1 outlier to review", "badge"), nullptr);

  // Undo brings the tick back; redo takes it away again.
  twin.settle();
  twin.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_TRUE(twin.kept.app.doc.spots[4].include);
  EXPECT_NE(twin.kept.find("1 outlier to review", "badge"), nullptr);
  twin.key(GLFW_KEY_Y, Mods{.ctrl = true});
  EXPECT_FALSE(twin.kept.app.doc.spots[4].include);
  twin.key(GLFW_KEY_Z, Mods{.ctrl = true});

  // A note typed into the outlier's row explains it.
  const DrawnItem* note_title = twin.plain.find("Reason / note", "label");
  ASSERT_NE(note_title, nullptr);
  twin.click_at(twin.on_row("ol/5", note_title->rect.Min.x + 20.0f));
  twin.type("rim");
  twin.key(GLFW_KEY_ENTER);
  EXPECT_EQ(twin.kept.app.doc.spots[4].reason, "rim");
  EXPECT_EQ(twin.kept.find("1 outlier to review", "badge"), nullptr);

  // Rows named from the selection bar, then the suggestions accepted.
  twin.click_at(twin.on_row("x/1", twin.plain.find("Total", "header")->rect.GetCenter().x));
  twin.click("Name as...", "combo");
  twin.click("Olivine", "row");
  EXPECT_EQ(twin.kept.app.doc.spots[10].phase, "Olivine");
  twin.click("Accept suggestions for unassigned", "button");

  // A sorted, filtered listing follows the next edits too.
  twin.click("Total", "header");
  twin.click("All analyses", "combo");
  twin.click("Included", "row");

  // A session folder imported through the dialog, the analyses cleared, and undone.
  twin.click("Import JEOL session folder", "button");
  EXPECT_GT(twin.kept.app.doc.spots.size(), 20u);
  twin.settle();
  twin.click("Clear analyses", "button");
  twin.click("Clear analyses", "button");  // the question's own button, drawn last
  EXPECT_TRUE(twin.kept.app.doc.spots.empty());
  twin.settle();
  twin.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_GT(twin.kept.app.doc.spots.size(), 20u);
  twin.frames(3);
}

// The same with enough analyses for the passes to be split over CPUs.
TEST(AnalysesOverview, KeptViewsOfManyAnalysesDrawWhatFreshOnesDraw) {
  Twin twin(large_document());
  twin.settle();
  const float use_x = twin.plain.find("Use", "header")->rect.Min.x + 10.0f;
  twin.click_at(twin.on_row("ol/5", use_x));
  EXPECT_FALSE(twin.kept.app.doc.spots[4].include);
  twin.click("All analyses", "combo");
  twin.click("Outliers", "row");
  twin.click("Total", "header");
  twin.frames(3);
}

TEST(AnalysesOverview, OnlyInputThatCanEditMakesTheViewsAgain) {
  AppHarness h;
  h.driver.set_app_changed_outside(false);
  h.app.doc = mixed_document();
  h.frames(3);
  const auto revision = h.app.doc_revision;
  const DrawnItem* table_row = h.find("ol/3", "label");
  ASSERT_NE(table_row, nullptr);
  // Pointer movement, hovering and the wheel only look.
  h.driver.move_mouse(table_row->rect.GetCenter());
  h.frames(3);
  h.driver.scroll(-2.0f);
  h.frames(3);
  h.frames(40, 0.3);  // checkpoints and idle frames
  EXPECT_EQ(h.app.doc_revision, revision);
  // A click (the row's selection) may edit.
  h.driver.click(table_row->rect.GetCenter(), h.ui);
  EXPECT_GT(h.app.doc_revision, revision);
  const auto after_click = h.app.doc_revision;
  h.frames(3);
  EXPECT_EQ(h.app.doc_revision, after_click);
  // So may typing.
  h.driver.type_text("x");
  h.frames(1);
  EXPECT_GT(h.app.doc_revision, after_click);
}

}  // namespace
}  // namespace quarvel
