/*
 * Checks how documents get into the app, from project and series files, session folders and the
 * recent list, along with the fresh state, the Images page without images and the icon. Two routes
 * are followed: open_start_argument acts on command line arguments without a frame, while picks
 * sent to app.files and dropped folders wait until update_frame takes them. Series evaluation and
 * the reading of a dropped folder happen on workers, so the finish helpers wait for them before
 * the results are checked. Comparing doc_to_json with app.saved_json tells whether there are
 * unsaved changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/app_test_support.h"
#include "app/toolkit/frame_driver.h"
#include "app/shell/start.h"
#include "app/shell/update_frame.h"
#include "document/doc_json.h"
#include "platform/fake_platform.h"
#include "support/temp_folder.h"
#include "app/app_test_support.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  // temp has to be declared before dir, since members are initialised in order of declaration and
  // dir copies its path.
  quarvel::testing::TempFolder temp;
  fs::path dir = temp.path;
  std::string write(const std::string& name, const std::string& content) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when its path is returned.
    std::ofstream(dir / name, std::ios::binary) << content;
    return (dir / name).string();
  }
  // Picks carry the file's content as bytes, so a test can open a project whose path exists
  // nowhere on disk.
  static std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
};

// A start document with its own run ID and starting composition, so that a test can recognise it
// after loading. The values follow the component order, from SiO2 at 50 to CO2 at 0.
Doc two_phase_doc() {
  Doc doc = start_document();
  doc.project.meta.run_id = "R-12";
  doc.project.charge.materials[0].comp = {50, 1, 15, 0, 10, 0, 8, 10, 3, 1, 0, 0, 0, 0};
  return doc;
}

TEST(AppState, FreshAppHasNoUnsavedChanges) {
  App app = default_app();
  EXPECT_EQ(doc_to_json(app.doc), app.saved_json);
  // Two empty strings would also compare equal, so the saved text must hold something.
  EXPECT_FALSE(app.saved_json.empty());
  EXPECT_EQ(app.page, Page::Analyses);
  EXPECT_TRUE(app.dark_mode);
  EXPECT_EQ(app.status, START_STATUS);
  // No frame has run yet, so no theme has been applied.
  EXPECT_FALSE(app.applied_theme.has_value());
}

TEST_F(Files, ProjectPicksOpenInTurnAndTheLastWins) {
  FrameDriver driver;
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.page = Page::Charge;
  // Row indices selected in the old document mean nothing in the new one, so opening must empty
  // the selection.
  app.selection = {1, 2};
  Doc first = two_phase_doc();
  Doc second = two_phase_doc();
  second.project.meta.run_id = "R-13";
  app.files.send(FilePick{"/runs/a.quarvel", FileKind::Project, bytes(doc_to_json(first))});
  app.files.send(FilePick{"/runs/b.quarvel", FileKind::Project, bytes(doc_to_json(second))});
  // Both picks are already waiting, and this single frame takes them in the order sent.
  driver.frame([&](FrameIO& io) { update_frame(app, io); });
  EXPECT_EQ(app.doc.project.meta.run_id, "R-13");
  EXPECT_EQ(app.status, "Opened /runs/b.quarvel.");
  EXPECT_EQ(app.current_file, std::optional<std::string>("/runs/b.quarvel"));
  // The saved text is that of the project opened last, so opening leaves no unsaved changes.
  EXPECT_EQ(app.saved_json, doc_to_json(second));
  EXPECT_TRUE(app.selection.empty());
  EXPECT_EQ(app.page, Page::Charge);  // the page stays
  EXPECT_EQ(driver.last_io().set_title, std::optional<std::string>("b.quarvel - Quarvel"));
}

TEST_F(Files, AProjectPickThatIsNoProjectOnlySaysSo) {
  FrameDriver driver;
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  const std::string before = doc_to_json(app.doc);
  // This is well-formed JSON that lacks a project, so the refusal comes from the content and not
  // from the syntax.
  app.files.send(FilePick{"notes.json", FileKind::Project, bytes("{\"spots\": []}")});
  driver.frame([&](FrameIO& io) { update_frame(app, io); });
  EXPECT_EQ(app.status.rfind("notes.json is not a project file: ", 0), 0u) << app.status;
  EXPECT_NE(app.status.find("line"), std::string::npos);
  EXPECT_EQ(doc_to_json(app.doc), before);
  EXPECT_FALSE(app.current_file.has_value());
}

// The sidecar is the .txt file beside the image with the same stem. A number in it replaces the
// stored rotation, here 3.0 by 12.5, while a missing sidecar or a value that is not a number
// leaves the rotation as it was. Each image starts with a different rotation, so a mix-up would
// show.
TEST_F(Files, RefreshTakesTheScanRotationFromTheSidecar) {
  Doc doc = start_document();
  Image with_sidecar;
  with_sidecar.path = (dir / "image001.tif").string();
  with_sidecar.rotation = 3.0;
  write("image001.txt", "$CM_MAG 500\n$SM_SCAN_ROTATION 12.5\n");
  Image without_sidecar;
  without_sidecar.path = (dir / "image002.tif").string();
  without_sidecar.rotation = 7.0;
  Image not_a_number;
  not_a_number.path = (dir / "image003").string();
  not_a_number.rotation = 9.0;
  write("image003.txt", "$SM_SCAN_ROTATION twelve\n");
  doc.images = {with_sidecar, without_sidecar, not_a_number};
  refresh_after_load(doc);
  EXPECT_EQ(doc.images[0].rotation, 12.5);
  EXPECT_EQ(doc.images[1].rotation, 7.0);
  EXPECT_EQ(doc.images[2].rotation, 9.0);
}

TEST_F(Files, AProjectNamedAtStartIsCalculatedAndShown) {
  Doc doc = two_phase_doc();
  // The file holds the pretty form while saved_json is compared with plain doc_to_json, so the
  // layout of a file on disk does not make the project look changed.
  const std::string path = write("run.quarvel", doc_to_json_pretty(doc));
  App app = default_app();
  // The recent-files list goes to a folder of the test's own, never to the
  // list of whoever runs the tests.
  auto platform = std::make_shared<FakePlatform>();
  platform->environment["XDG_CONFIG_HOME"] = (dir / "config").string();
  app.platform = platform;
  open_start_argument(app, {"quarvel", path});
  // No frame has run: the balance is calculated and its page chosen within the call itself.
  EXPECT_EQ(app.page, Page::MassBalance);
  EXPECT_TRUE(app.result.has_value());
  EXPECT_FALSE(app.calc_json.empty());
  EXPECT_EQ(app.status, "Opened " + path + ".");
  // The current file is kept as a canonical path, with symbolic links resolved, which matters when
  // the temporary folder lies behind one. The status still shows the path as it was given.
  EXPECT_EQ(app.current_file, std::optional<std::string>(fs::canonical(path).string()));
  EXPECT_EQ(app.saved_json, doc_to_json(app.doc));
  EXPECT_EQ(app.doc.project.meta.run_id, "R-12");
  std::ifstream recent(dir / "config" / "Quarvel" / "recent.txt");
  // The whole file must be the one path, without a line end after it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(recent), {}), fs::canonical(path).string());
}

TEST_F(Files, StartArgumentsThatAreNoProjectAreIgnoredOrReported) {
  // A project whose run ID holds a byte that is not UTF-8: Open refuses it, so must the start.
  std::string not_utf8 = doc_to_json_pretty(two_phase_doc());
  const std::size_t run_id = not_utf8.find("R-12");
  ASSERT_NE(run_id, std::string::npos);
  // The literal is split because a hex escape takes in every hex digit that follows, so the 2
  // would become part of the escape. The new text is four bytes long, the same as R-12.
  not_utf8.replace(run_id, 4, "R-\xff" "2");
  for (std::vector<std::string> args : {std::vector<std::string>{"quarvel", "run"},
                                        std::vector<std::string>{"quarvel", write("x.json", "not json")},
                                        std::vector<std::string>{"quarvel", write("latin1.quarvel", not_utf8)},
                                        // unlike `quarvel import`, the window passes a missing folder over
                                        std::vector<std::string>{"quarvel", (dir / "no-such-session").string(), "--images"},
                                        std::vector<std::string>{"quarvel"}}) {
    // A new App for each case, so nothing that one argument leaves behind can hide what the next
    // one does.
    App app = default_app();
    open_start_argument(app, args);
    EXPECT_EQ(app.page, Page::Analyses);
    EXPECT_EQ(app.status, START_STATUS);
    EXPECT_FALSE(app.result.has_value());
  }
  App app = default_app();
  // The capitals show that the extension is matched without regard to case. A missing series file
  // is reported, where the arguments above leave the start status in place.
  const std::string missing = (dir / "Runs.QUARVEL-SERIES").string();
  open_start_argument(app, {"quarvel", missing});
  EXPECT_EQ(app.status.rfind("Cannot read " + missing + ": ", 0), 0u) << app.status;
}

TEST(ImagesPage, WithoutImagesShowsOnlyTheTwoHints) {
  FrameDriver driver;
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.page = Page::Images;
  driver.frames(2, [&](FrameIO& io) { update_frame(app, io); });
  EXPECT_NE(driver.find_containing("No images yet."), nullptr);
  EXPECT_NE(driver.find_containing("Then this step is optional"), nullptr);
  EXPECT_EQ(driver.find_containing("not available"), nullptr);
}

TEST(AppIcon, IsAnOpaqueTileWithTransparentCorners) {
  RgbaImage icon = app_icon();
  ASSERT_EQ(icon.width, 256u);
  // There are four bytes to a pixel, the fourth being alpha. The size is asserted first because
  // the centre's alpha lies at (128 x 256 + 128) x 4 + 3 = 131587, and indexing past the end of a
  // shorter vector is undefined.
  ASSERT_EQ(icon.pixels.size(), 256u * 256u * 4u);
  EXPECT_EQ(icon.pixels[3], 0);                             // corner
  EXPECT_EQ(icon.pixels[(128 * 256 + 128) * 4 + 3], 255);  // centre
}

}  // namespace
}  // namespace quarvel

#include "exports/series_file.h"

namespace quarvel {
namespace {

TEST_F(Files, SeriesFilesLoadFromTheChannelAndAtStart) {
  Doc doc = two_phase_doc();
  std::vector<SeriesRun> runs;
  runs.push_back(make_series_run("/runs/a.quarvel", doc.project));
  const std::string series = series_file_json(runs);
  const std::string path = write("Runs.QUARVEL-SERIES", series);

  App at_start = default_app();
  open_start_argument(at_start, {"quarvel", path});
  // The page changes at once, while the run joins only after its evaluation has been handed back.
  EXPECT_EQ(at_start.page, Page::RunSeries);
  quarvel::testing::finish_series_evaluation(at_start);
  EXPECT_EQ(at_start.runs.size(), 1u);
  EXPECT_EQ(at_start.page, Page::RunSeries);
  EXPECT_NE(at_start.status.find("(1 runs)"), std::string::npos) << at_start.status;

  FrameDriver driver;
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  // A Series pick may hold a series file or a single project, and each adds its runs to the list:
  // 1 + 1 = 2.
  app.files.send(FilePick{path, FileKind::Series, bytes(series)});
  app.files.send(FilePick{"/runs/b.quarvel", FileKind::Series, bytes(doc_to_json(doc))});
  driver.frame([&](FrameIO& io) { update_frame(app, io); });
  EXPECT_EQ(app.page, Page::RunSeries);
  quarvel::testing::finish_series_evaluation(app);
  EXPECT_EQ(app.runs.size(), 2u);
  // Content that is neither kind is refused and leaves the runs already loaded alone.
  app.files.send(FilePick{"/runs/c.txt", FileKind::Series, bytes("hello")});
  driver.frame([&](FrameIO& io) { update_frame(app, io); });
  EXPECT_EQ(app.runs.size(), 2u);
  EXPECT_NE(app.status.find("c.txt is not a project file: "), std::string::npos) << app.status;
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST(SessionFolders, ImportedAtStartAndWhenDropped) {
  const std::string folder = std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo";
  App at_start = default_app();
  // With --images the start lands on the Images page; the same folder without it lands on
  // Analyses.
  open_start_argument(at_start, {"quarvel", folder, "--images"});
  EXPECT_FALSE(at_start.doc.spots.empty());
  EXPECT_EQ(at_start.doc.images.size(), 1u);
  EXPECT_EQ(at_start.page, Page::Images);
  // Only the opening and the image part of the status are compared, so the check does not depend
  // on how many analyses the folder holds.
  EXPECT_EQ(at_start.status.rfind("Imported ", 0), 0u) << at_start.status;
  EXPECT_NE(at_start.status.find(" 1 BSE images with calibration."), std::string::npos) << at_start.status;

  App plain = default_app();
  open_start_argument(plain, {"quarvel", folder});
  EXPECT_EQ(plain.page, Page::Analyses);

  FrameDriver driver;
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.page = Page::Charge;
  driver.frame([&](FrameIO& io) { update_frame(app, io); });
  driver.drop({DroppedFile{folder, "session_demo"}});
  // This frame takes the drop and changes the page without waiting for the folder to be read.
  driver.frame([&](FrameIO& io) { update_frame(app, io); });
  EXPECT_EQ(app.page, Page::Analyses);
  // The folder is read on the file reading worker and joins at the next frame.
  testing::finish_file_reading(app);
  driver.frame([&](FrameIO& io) { update_frame(app, io); });
  // Dropping the folder has to import as many analyses as naming it at the start.
  EXPECT_EQ(app.doc.spots.size(), at_start.doc.spots.size());
  EXPECT_TRUE(app.files.empty());  // no column check for a folder
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST_F(Files, RecentListIsReadAtStartAndItsAbsenceIsSilent) {
  App app = default_app();
  auto fake = std::make_shared<FakePlatform>();
  app.platform = fake;
  read_start_recent(app);  // no configuration folder at all
  EXPECT_TRUE(app.recent.empty());
  fake->environment["XDG_CONFIG_HOME"] = dir.string();
  read_start_recent(app);  // no file yet
  EXPECT_TRUE(app.recent.empty());
  fs::create_directories(dir / "Quarvel");
  // Binary mode writes these bytes as they stand. Reading has to drop the carriage return of the
  // first line, skip the empty line and keep the order of the rest.
  std::ofstream(dir / "Quarvel" / "recent.txt", std::ios::binary) << "/runs/b.quarvel\r\n\n/runs/a.quarvel\n";
  read_start_recent(app);
  EXPECT_EQ(app.recent, (std::vector<std::string>{"/runs/b.quarvel", "/runs/a.quarvel"}));
}

}  // namespace
}  // namespace quarvel
