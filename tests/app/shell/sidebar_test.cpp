#include "app/shell/sidebar.h"

#include "app/app_test_support.h"
#include "app/project/project_actions.h"
#include "app/widgets/theme.h"
#include "core/instruments/spot_on_image.h"
#include "document/doc_json.h"

namespace quarvel {
namespace {

using testing::AppHarness;

// A live menu row is drawn in the accent colour, one that cannot act in the
// toolkit's disabled text colour.
bool row_disabled(const AppHarness& h, std::string_view text) {
  const DrawnItem* item = h.find(text, "row");
  return item && item->colour == palette().text_secondary;
}

TEST(Sidebar, NewProjectShowsNoCountsNoDotsAndDisabledHistory) {
  AppHarness h;
  h.frames(3);
  for (const char* title : {"Analyses", "Images", "Phases", "Charge", "Mass balance", "Run series", "Manual", "Methods"})
    EXPECT_NE(h.find(title, "row"), nullptr) << title;
  for (const auto& item : h.driver.drawn()) {
    EXPECT_NE(item.kind, "count") << item.text;
    EXPECT_NE(item.kind, "dot") << item.text;
  }
  EXPECT_EQ(h.find("Open recent", "row"), nullptr);
  EXPECT_TRUE(row_disabled(h, "Undo"));
  EXPECT_TRUE(row_disabled(h, "Redo"));
  const DrawnItem* open = h.find("Open project", "row");
  const DrawnItem* undo = h.find("Undo", "row");
  const DrawnItem* save = h.find("Save", "row");
  const DrawnItem* redo = h.find("Redo", "row");
  ASSERT_TRUE(open && undo && save && redo);
  EXPECT_LT(open->rect.Max.y, undo->rect.Min.y + 1.0f);
  EXPECT_NEAR(undo->rect.Min.y, redo->rect.Min.y, 0.5f);  // side by side
  EXPECT_LT(undo->rect.Max.x, redo->rect.Min.x + 1.0f);
  EXPECT_LT(undo->rect.Max.y, save->rect.Min.y + 1.0f);
}

// Undo and Redo were drawn in the primary text colour when they could not
// act, brighter than the accent of the live rows around them.
TEST(Sidebar, UndoAndRedoAreDimmedOnlyWhileTheyCannotAct) {
  for (bool dark : {true, false}) {
    AppHarness h;
    h.app.dark_mode = dark;
    h.settle();
    EXPECT_TRUE(row_disabled(h, "Undo")) << dark;
    EXPECT_TRUE(row_disabled(h, "Redo")) << dark;
    EXPECT_NE(palette().text_secondary, palette().text);
    h.app.doc.project.meta.run_id = "R1";
    h.settle();
    const DrawnItem* undo = h.find("Undo", "row");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->colour, palette().accent) << dark;
    EXPECT_TRUE(row_disabled(h, "Redo")) << dark;
  }
}

TEST(Sidebar, CountsFollowTheDocumentAndTheResult) {
  AppHarness h;
  h.frames();
  run_project_action(h.app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}});
  for (std::size_t i = 0; i < 20; ++i) h.app.doc.spots[i].include = true;
  h.frames(2);
  EXPECT_NE(h.find("20/25", "count"), nullptr);
  EXPECT_NE(h.find("1", "count"), nullptr);  // one image
  h.app.doc.project.phases.resize(3);
  h.frames(1);
  EXPECT_NE(h.find("3", "count"), nullptr);
}

TEST(Sidebar, AnalysesDotCountsAnalysesThatCouldBeMineralOrGlass) {
  AppHarness h;
  h.frames();
  run_project_action(h.app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}});
  // Comments that name no phase, and suggestions led by glass with a mineral second.
  for (SpotRow& row : h.app.doc.spots) {
    row.spot.comment = "";
    row.candidates = {{"Olivine", ""}};
  }
  h.app.doc.spots[15].candidates = {{"Silicate glass/melt", ""}, {"Clinopyroxene", ""}};
  h.app.doc.spots[16].candidates = {{"Silicate glass/melt", ""}, {"Plagioclase", ""}};
  h.app.doc.spots[17].candidates = {{"Silicate glass/melt", ""}};  // only one candidate: not counted
  h.frames(2);
  const DrawnItem* dot = h.find("dot:Analyses", "dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->colour, palette().warning);
  const DrawnItem* row = h.find("Analyses", "row");
  h.driver.move_mouse(row->rect.GetCenter());
  h.frames(2);
  EXPECT_NE(h.find("0 included outliers without a note, 2 analyses that could be mineral or glass. The quick filter "
                   "of the page lists them.",
                   "hover"),
            nullptr);
}

TEST(Sidebar, ImagesDotCountsEveryLinkedPointOutsideItsImageOnce) {
  AppHarness h;
  const auto spot_row = [](std::string group, std::string sample, std::uint32_t no, bool with_stage) {
    SpotRow row;
    row.spot.group = std::move(group);
    row.spot.sample = std::move(sample);
    row.spot.no = no;
    if (with_stage) row.spot.stage = std::array<double, 3>{10.0, 10.0, 0.0};
    return row;
  };
  // Without a stage position a linked point cannot be placed: it counts as outside.
  h.app.doc.spots = {spot_row("G1", "a", 1, false), spot_row("G1", "a", 2, false), spot_row("G1", "a", 3, false),
                     spot_row("", "b", 1, false),   spot_row("G1", "a", 5, true),   spot_row("G1", "a", 1, false)};
  Image x;
  x.name = "x";
  x.links = {{"", "a", 1, {}}, {"", "a", 1, {}}, {"G2", "a", 2, {}}, {"", "b", 1, {}}, {"", "c", 9, {}}};
  Image y;
  y.name = "y";
  y.pixel_um = 0.1;
  y.full = {1000.0, 1000.0};
  y.links = {{"G1", "a", 3, {}}, {"", "a", 5, {}}};
  h.app.doc.images = {x, y, Image{}};
  std::size_t expected = 0;
  for (const Image& image : h.app.doc.images)
    for (const SpotRow& row : h.app.doc.spots)
      expected += locate_spot_on_image(image, row.spot) == SpotImageEvidence::LinkedOutside ? 1 : 0;
  // On x: both analyses a/1 (named twice) and b/1, not a/2 of another group; on y: a/3 and a/5, far from it.
  EXPECT_EQ(expected, 5u);
  h.frames(2);
  ASSERT_NE(h.find("dot:Images", "dot"), nullptr);
  h.driver.move_mouse(h.find("Images", "row")->rect.GetCenter());
  h.frames(2);
  EXPECT_NE(h.find(std::to_string(expected) +
                       " points are named by a position file but fall outside the calibrated field of that image.",
                   "hover"),
            nullptr);
}

TEST(Sidebar, RecentListShowsFileNamesWithTheWholePathOnHover) {
  AppHarness h;
  h.app.recent = {"C:\\runs\\r12.quarvel", "plain.json", "/home/u/a.quarvel"};
  h.frames(2);
  h.click("Open recent", "row");
  EXPECT_NE(h.find("r12.quarvel", "row"), nullptr);
  EXPECT_NE(h.find("plain.json", "row"), nullptr);
  const DrawnItem* a = h.find("a.quarvel", "row");
  ASSERT_NE(a, nullptr);
  h.driver.move_mouse(a->rect.GetCenter());
  h.frames(2);
  EXPECT_NE(h.find("/home/u/a.quarvel", "hover"), nullptr);
  // A second click on the row closes the list.
  h.click("Open recent", "row");
  EXPECT_EQ(h.find("r12.quarvel", "row"), nullptr);
  h.click("Open recent", "row");
  EXPECT_NE(h.find("r12.quarvel", "row"), nullptr);
}

TEST(Sidebar, MassBalanceDotsWarnOfTradingModesBeforeKd) {
  AppHarness h;
  h.frames();
  run_project_action(h.app, ProjectAction{ProjectActionKind::LoadSyntheticExample, {}, {}});
  h.frames(2);
  // Olivine against a melt of this make-up is far from Fe-Mg equilibrium.
  const DrawnItem* kd = h.find("dot:Mass balance", "dot");
  ASSERT_NE(kd, nullptr);
  EXPECT_EQ(kd->colour, palette().warning);
  h.driver.move_mouse(h.find("Mass balance", "row")->rect.GetCenter());
  h.frames(2);
  EXPECT_NE(h.find("Fe-Mg K_D outside the equilibrium range: Olivine.", "hover"), nullptr);
  // Two phases of nearly the same make-up: their modes trade off.
  auto& record = const_cast<FitRecord&>(find_fit(h.app.result->value(), FitKind::Wet)->value());
  record.gram_det = 3.2e-5;
  h.frames(2);
  const DrawnItem* dot = h.find("dot:Mass balance", "dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->colour, palette().red);
  h.driver.move_mouse(h.find("Mass balance", "row")->rect.GetCenter());
  h.frames(2);
  EXPECT_NE(h.find("Gram determinant 3.2e-5: two or more phases are nearly the same mixture of oxides, so their "
                   "modes trade off.",
                   "hover"),
            nullptr);
  // A failed selected fit shows neither count nor dot.
  h.app.doc.project.source = FitKind::ClosedFe;
  auto& fits = h.app.result->value().fits;
  for (auto& [kind, fit] : fits)
    if (kind == FitKind::ClosedFe) fit = Error{"failed"};
  h.frames(2);
  EXPECT_EQ(h.find("dot:Mass balance", "dot"), nullptr);
}

}  // namespace
}  // namespace quarvel
