/*
 * Loads the two built-in examples through their buttons in a driven window and checks the
 * document, status, page and results they leave behind. The synthetic example runs through to a
 * calculated mass balance, while the demo session stops at the imported analyses. Further tests
 * cover how both loads meet undo and reloading. The last test draws the demo picture directly and
 * compares its grey levels with the positions of the 25 analyses.
 */
#include "app/project/examples.h"

#include <cmath>

#include "app/app_test_support.h"
#include "app/project/demo_picture.h"
#include "app/project/history.h"
#include "app/project/project_actions.h"
#include "core/instruments/image_sidecar.h"
#include "core/instruments/spot_on_image.h"
#include "core/text.h"
#include "document/doc_json.h"
#include "platform/image_decode.h"

namespace quarvel {
namespace {

using testing::AppHarness;

TEST(SyntheticExample, OneClickCalculatesTheKnownAnswer) {
  AppHarness h;
  h.frames();
  h.click("Load synthetic example", "row");
  EXPECT_EQ(h.app.page, Page::MassBalance);
  EXPECT_EQ(h.app.status, "Synthetic example calculated. Expected: yields 0.60 and 0.36, Fe deficit 23.26 %.");
  EXPECT_EQ(h.app.title, "Quarvel");
  // Loading fills the document, yet it must not count as an unsaved change of the user's.
  EXPECT_FALSE(has_unsaved_changes(h.app));

  const Project& project = h.app.doc.project;
  EXPECT_EQ(project.meta.run_id, "Synthetic example");
  const Composition& a = project.charge.materials[0].comp;
  // The three amounts add up to 100 (50.4 + 32.4 + 17.2), and the other two materials stay at
  // zero.
  EXPECT_EQ(a[0], 50.4);
  EXPECT_EQ(a[6], 32.4);
  EXPECT_EQ(a[4], 17.2);
  for (std::size_t m = 1; m < 3; ++m)
    for (double v : project.charge.materials[m].comp) EXPECT_EQ(v, 0.0);
  ASSERT_EQ(project.phases.size(), 2u);
  EXPECT_EQ(project.phases[0].choice, "Silicate glass/melt");
  EXPECT_EQ(project.phases[1].choice, "Olivine");
  EXPECT_EQ(project.melt, std::optional<std::size_t>(0));
  EXPECT_EQ(project.source, FitKind::Wet);

  ASSERT_TRUE(h.app.result && h.app.result->ok());
  // The assertions stop the test before an absent or failed fit is dereferenced below.
  const FitResult* wet = find_fit(h.app.result->value(), FitKind::Wet);
  ASSERT_TRUE(wet && wet->ok());
  EXPECT_NEAR(wet->value().yields[0], 0.60, 1e-9);
  EXPECT_NEAR(wet->value().yields[1], 0.36, 1e-9);
  ASSERT_TRUE(wet->value().fe_deficit_pct);
  // Two decimals here and one in the step's label are the same value: 23.26 is shown as 23.3.
  EXPECT_EQ(fmt_fixed(*wet->value().fe_deficit_pct, 2), "23.26");
  EXPECT_FALSE(h.app.calc_json.empty());
  // The step shows the deficit of the selected fit.
  EXPECT_NE(h.find("Fe 23.3 %", "count"), nullptr);
}

TEST(DemoSession, OneClickLoadsTheSessionWithItsPictureAndRunDetails) {
  AppHarness h;
  h.app.page = Page::Charge;
  h.frames();
  h.click("Load demo session", "row");
  const Doc& doc = h.app.doc;
  ASSERT_EQ(doc.spots.size(), 25u);
  EXPECT_EQ(doc.spots[0].spot.group, "DEMO");
  EXPECT_EQ(doc.spots[0].spot.sample, "DEMO_0001_QNT");
  EXPECT_EQ(doc.spots[0].spot.time, "2026/01/15 10:01:00");
  // Index 24 is the 25th analysis; 10:01 to 10:25 leaves room for one a minute.
  EXPECT_EQ(doc.spots[24].spot.time, "2026/01/15 10:25:00");
  EXPECT_EQ(doc.spots[24].spot.comment, "ol rim?");
  EXPECT_EQ(doc.spots[0].spot.source, "demo_session/DEMO_0001_QNT");
  EXPECT_EQ(doc.spots[0].phase, "Unidentified");
  EXPECT_FALSE(doc.spots[0].candidates.empty());

  ASSERT_EQ(doc.images.size(), 1u);
  const Image& image = doc.images[0];
  EXPECT_EQ(image.path, "demo:image001.png");
  EXPECT_EQ(image.name, "demo_session/image001.png");
  // 0.46875 is 15/32, which a double holds exactly, so plain equality works. Across 1280 pixels it
  // gives a picture 600 um wide.
  EXPECT_EQ(image.pixel_um, 0.46875);
  EXPECT_EQ(image.signal, "COMPO");
  EXPECT_EQ(image.time, "2026/01/15 09:50:00");
  EXPECT_EQ(image.links.size(), 25u);
  // Every analysis must be linked to the image and also fall inside it; a link alone would not
  // pass.
  for (const SpotRow& row : doc.spots)
    EXPECT_EQ(locate_spot_on_image(image, row.spot), SpotImageEvidence::LinkedInside) << row.spot.no;

  const Project& project = doc.project;
  EXPECT_EQ(project.meta.run_id, "Demo session");
  EXPECT_EQ(project.meta.pressure, "1.0 GPa");
  EXPECT_EQ(project.meta.temperature, "1250 C");
  EXPECT_EQ(project.meta.duration, "24 h");
  EXPECT_EQ(project.meta.capsule, "Pt");
  EXPECT_EQ(project.charge.materials[0].name, "Starting basalt");
  EXPECT_EQ(project.charge.materials[0].comp[0], 47.525);
  EXPECT_TRUE(project.phases.empty());  // the carried phases are not used

  EXPECT_EQ(h.app.status,
            "Imported 25 analyses; skipped 0 already present. 1 BSE images with calibration. Demo session: the Quick "
            "tour of the Manual walks through it. Two analyses need a second look.");
  EXPECT_EQ(h.app.page, Page::Analyses);
  // Unlike the synthetic example, this one leaves the calculation to the user, so no result exists
  // yet.
  EXPECT_FALSE(h.app.result);
  EXPECT_FALSE(h.app.current_file);
  EXPECT_FALSE(has_unsaved_changes(h.app));

  // Again: the same 25 analyses and one image, not twice as many.
  h.click("Load demo session", "row");
  EXPECT_EQ(h.app.doc.spots.size(), 25u);
  EXPECT_EQ(h.app.doc.images.size(), 1u);
}

// The demo picture is embedded; a file in the current folder named like its
// sidecar must not change it, neither at loading nor when undo, redo or
// opening a saved project rebuild the document.
TEST(DemoSession, ThePictureNeverReadsTheCurrentFolder) {
  AppHarness h;
  // If this sidecar were read, the rotation would become 45 instead of 0, which is what the checks
  // below look for.
  testing::write_file(h.temp / "demo:image001.txt", "$CM_MAG 500\n$SM_SCAN_ROTATION 45\n");
  testing::write_file(h.temp / "demo:image001.png", "not a picture");
  const std::filesystem::path before = std::filesystem::current_path();
  // A relative lookup of the demo picture's name would now find the two planted files.
  std::filesystem::current_path(h.temp.path);
  // Restores the current folder even when an ASSERT leaves the test early. It is declared after
  // the harness, so it is destroyed first and the process has left the temporary folder by then.
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{before};

  h.frames();
  h.click("Load demo session", "row");
  ASSERT_EQ(h.app.doc.images.size(), 1u);
  EXPECT_EQ(h.app.doc.images[0].rotation, 0.0);
  // Gives the load a checkpoint of its own. Without it the load and the edit below could merge
  // into one step, and Undo would go back past the demo session.
  h.settle();
  h.app.doc.project.meta.run_id = "changed";
  h.settle();
  h.click("Undo", "row");
  ASSERT_EQ(h.app.doc.project.meta.run_id, "Demo session");
  EXPECT_EQ(h.app.doc.images[0].rotation, 0.0);

  // Works on a copy, so the refresh that follows opening a project is tried without touching the
  // app's document.
  Doc saved = h.app.doc;
  refresh_after_load(saved);
  EXPECT_EQ(saved.images[0].rotation, 0.0);
}

TEST(Examples, UndoReturnsToTheProjectBefore) {
  AppHarness h;
  h.frames();
  h.app.doc.project.meta.run_id = "my run";
  // Makes the edited document count as saved before the example replaces it.
  h.app.saved_json = doc_to_json(h.app.doc);
  // Records "my run" as a state that Undo can return to.
  h.settle();
  h.click("Load synthetic example", "row");
  h.settle();
  h.click("Undo", "row");
  EXPECT_EQ(h.app.doc.project.meta.run_id, "my run");
  EXPECT_EQ(h.app.status, "Undone. Ctrl+Y brings it back.");
}

TEST(DemoPicture, GrainsLieUnderThePointsThatNameThem) {
  // One grey byte per pixel, stored row by row: the pixel at x, y is at y * 1280 + x. Point 1 at
  // (187, 190) is therefore byte 243387.
  const auto pixels = draw_demo_picture();
  ASSERT_EQ(pixels.size(), 1280u * 960u);
  // Pixel positions of the 25 points on the picture.
  const int points[25][2] = {{187, 190},  {530, 330}, {954, 210}, {303, 640},  {789, 700},  {1100, 560}, {241, 209},
                             {600, 354},  {760, 120}, {140, 430}, {600, 620},  {1060, 820}, {420, 880},  {1180, 330},
                             {1204, 877}, {864, 172}, {845, 214}, {270, 805},  {168, 695},  {683, 713},  {857, 463},
                             {1191, 731}, {196, 513}, {942, 449}, {922, 700}};
  // The mean of a 3 x 3 patch, so the noise does not decide.
  auto level = [&](int x, int y) {
    // The patch reaches one pixel to each side, so a point must not lie on the picture's edge;
    // none of the 25 does.
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) sum += pixels[static_cast<std::size_t>(y + dy) * 1280 + (x + dx)];
    return sum / 9.0;
  };
  for (int i = 0; i < 25; ++i) {
    const double grey = level(points[i][0], points[i][1]);
    const int no = i + 1;
    // Point 25 has the dark grey of points 1 to 8 although it comes last. With a tolerance of 6
    // the three levels cover 78 to 90, 111 to 123 and 156 to 168, so a point cannot match two of
    // them.
    if (no <= 8 || no == 25) {
      EXPECT_NEAR(grey, 84, 6) << no;
    } else if (no <= 14) {
      EXPECT_NEAR(grey, 162, 6) << no;
    } else {
      EXPECT_NEAR(grey, 117, 6) << no;
    }
  }
  // Point 25 sits just inside its grain: a few pixels further out is matrix.
  EXPECT_NEAR(level(930, 700), 117, 6);

  // The embedded PNG must decode to the same picture that was drawn.
  auto decoded = decode_image_bytes(demo_picture_png());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 1280u);
  EXPECT_EQ(decoded->height, 960u);
  // Decoded pixels take four bytes each, so point 1 starts at 243387 * 4 = 973548; its first
  // channel must equal the drawn grey.
  EXPECT_EQ(decoded->pixels[(190u * 1280u + 187u) * 4u], pixels[190u * 1280u + 187u]);
}

}  // namespace
}  // namespace quarvel
