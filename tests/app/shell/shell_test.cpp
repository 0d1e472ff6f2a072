/*
 * Drives the app's shell frame by frame and checks what it draws and how it changes the App. Tests
 * set App fields or feed clicks, keys and dropped files to a FrameDriver, whose frames run
 * update_frame. They then read the drawn items, the App or the last FrameIO. Input takes effect
 * only when a frame runs, so frames come between an action and its checks, and items are looked up
 * again afterwards.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

// The fake platform replaces the default one, so save dialogs are answered from a list the test
// fills. The export test casts app.platform back to FakePlatform and relies on this.
App test_app() {
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  return app;
}

// The ui callback captures this, so a copied or moved Harness would still draw the App of the one
// it came from. Build it in place and keep it there.
struct Harness {
  explicit Harness(ImVec2 size = ImVec2(1280, 760)) : driver(size) {}
  FrameDriver driver;
  App app = test_app();
  std::function<void(FrameIO&)> ui = [this](FrameIO& io) { update_frame(app, io); };
  void frames(int n = 3) { driver.frames(n, ui); }
  // A null item records a fatal failure but returns only from click. The calling test carries on
  // with its next line.
  void click(const DrawnItem* item) {
    ASSERT_NE(item, nullptr);
    driver.click(item->rect.GetCenter(), ui);
  }
};

TEST(Shell, FreshAppShowsAnalysesPageDarkThemeAndStartStatus) {
  Harness h;
  h.frames();
  EXPECT_EQ(h.app.page, Page::Analyses);
  EXPECT_EQ(h.app.title, "Quarvel");
  EXPECT_EQ(h.app.applied_theme, Theme::Dark);
  const DrawnItem* status = h.driver.find(std::string(START_STATUS));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->colour, (Rgba{152, 152, 157, 255}));
  EXPECT_FLOAT_EQ(status->size, 13.0f);
}

TEST(Shell, EveryPageIsReachableWithItsHeader) {
  Harness h;
  h.frames();
  // Analyses comes last because a fresh app already shows it. By then Methods is open, so this
  // click too has to change the page.
  const std::pair<const char*, Page> rows[] = {
      {"Images", Page::Images},           {"Phases", Page::Phases},       {"Charge", Page::Charge},
      {"Mass balance", Page::MassBalance}, {"Run series", Page::RunSeries}, {"Manual", Page::Manual},
      {"Methods", Page::Methods},         {"Analyses", Page::Analyses},
  };
  for (auto [row, page] : rows) {
    const DrawnItem* item = nullptr;
    // A page title can carry the same text as its sidebar row, so the kind picks out the row. If
    // several match, the last one drawn is used.
    for (const auto& d : h.driver.drawn())
      if (d.text == row && d.kind == "row") item = &d;
    h.click(item);
    h.frames(1);
    EXPECT_EQ(h.app.page, page) << row;
    const DrawnItem* title = h.driver.find(page_title(page));
    const DrawnItem* description = h.driver.find(page_description(page));
    ASSERT_NE(description, nullptr) << row;
    // Finding the title's text proves little, since the sidebar row can match it. Only bold text
    // of size 24 counts as the header.
    bool bold_title = false;
    for (const auto& d : h.driver.drawn())
      if (d.text == page_title(page) && d.family == FontFamily::Bold && d.size == 24.0f) bold_title = true;
    EXPECT_TRUE(bold_title && title) << row;
    EXPECT_EQ(description->colour, (Rgba{152, 152, 157, 255}));
  }
}

TEST(Shell, NarrowWindowHidesTheSidebarBehindMenu) {
  // The two widths sit on either side of the limit: 719 is narrow, 720 already has room for the
  // sidebar.
  for (float width : {719.0f, 720.0f}) {
    Harness h(ImVec2(width, 760));
    h.app.page = Page::Phases;
    h.frames(4);
    const bool narrow = width < 720.0f;
    EXPECT_EQ(h.driver.find("Menu") != nullptr, narrow) << width;
    const DrawnItem* header = h.driver.find("Phases");
    for (const auto& d : h.driver.drawn())
      if (d.text == "Phases" && d.size == 24.0f) header = &d;
    ASSERT_NE(header, nullptr);
    // In the wide layout the header starts at 236 + 22 = 258, which is the sidebar's width plus a
    // margin. Without the sidebar only a margin of 12 is left.
    EXPECT_FLOAT_EQ(header->rect.Min.x, narrow ? 12.0f : 236.0f + 22.0f) << width;
  }
}

TEST(Shell, MenuShowsSidebarAloneAndAStepClosesIt) {
  Harness h(ImVec2(700, 760));
  h.frames();
  h.click(h.driver.find("Menu"));
  h.frames(10);  // the slide-in animation
  EXPECT_TRUE(h.app.menu_open);
  EXPECT_NE(h.driver.find("Close menu"), nullptr);
  // The description's absence shows that the page is not drawn while the menu is open.
  EXPECT_EQ(h.driver.find(page_description(Page::Analyses)), nullptr);
  const DrawnItem* charge = h.driver.find("Charge");
  ASSERT_NE(charge, nullptr);
  EXPECT_GT(charge->rect.GetWidth(), 600.0f);  // the sidebar spans the window
  h.click(charge);
  h.frames(10);
  EXPECT_EQ(h.app.page, Page::Charge);
  EXPECT_FALSE(h.app.menu_open);
  EXPECT_NE(h.driver.find(page_description(Page::Charge)), nullptr);
}

TEST(Shell, StatusBarCutsLongTextAndShowsBadgeAndReminder) {
  // Beside the 236-point sidebar, a 1400-point window leaves 1164 points for the bar, enough for
  // the reminder. The 1280-point window further down leaves 1044.
  Harness wide(ImVec2(1400, 760));
  wide.app.status = std::string(300, 'x') + " end";
  wide.app.dirty = true;
  wide.frames();
  const DrawnItem* reminder =
      wide.driver.find("Ctrl+S save   Ctrl+Z undo   Ctrl+Y redo   Ctrl+Enter calculate   F1 manual");
  ASSERT_NE(reminder, nullptr);
  const DrawnItem* badge = wide.driver.find("Unsaved changes");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->colour, (Rgba{255, 159, 10, 255}));
  const DrawnItem* status = wide.driver.find_containing("xxxx");
  ASSERT_NE(status, nullptr);
  // The ellipsis is three bytes in UTF-8 and substr counts bytes. The subtraction cannot wrap,
  // because the matched text holds at least the four letters searched for.
  EXPECT_EQ(status->text.substr(status->text.size() - 3), "\xE2\x80\xA6");
  EXPECT_LT(status->rect.Max.x, badge->rect.Min.x);
  EXPECT_LT(badge->rect.Max.x, reminder->rect.Min.x);

  Harness normal;  // 1280 wide: the bar is narrower than 1100 points
  normal.frames();
  EXPECT_EQ(normal.driver.find_containing("Ctrl+S save"), nullptr);
  EXPECT_EQ(normal.driver.find("Unsaved changes"), nullptr);
}

TEST(Shell, PageShortcutsWorkEvenWhileTypingAndAreConsumed) {
  Harness h;
  h.frames();
  h.driver.tap_key(GLFW_KEY_3, Mods{.ctrl = true});
  h.frames(1);
  EXPECT_EQ(h.app.page, Page::Phases);
  // Extra modifiers do not block a page shortcut: Ctrl+Alt+2 and Shift+F1 both work.
  h.driver.tap_key(GLFW_KEY_2, Mods{.ctrl = true, .alt = true});
  h.frames(1);
  EXPECT_EQ(h.app.page, Page::Images);
  h.driver.tap_key(GLFW_KEY_F1, Mods{.shift = true});
  h.frames(1);
  EXPECT_EQ(h.app.page, Page::Manual);
  h.driver.tap_key(GLFW_KEY_5);  // without Ctrl nothing happens
  h.frames(1);
  EXPECT_EQ(h.app.page, Page::Manual);

  // With a text field being edited, Ctrl+6 still switches and the field does
  // not see the key press.
  FrameDriver d;
  Page page = Page::Analyses;
  std::string text = "abc";
  bool enter_seen = false;
  // The shortcuts are asked for before the field is drawn. Asked afterwards, they would come too
  // late to keep the key press from the field in that frame.
  auto ui = [&](FrameIO&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("w");
    if (consume_shortcut(GLFW_KEY_6)) page = Page::RunSeries;
    if (consume_shortcut(GLFW_KEY_ENTER)) enter_seen = true;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    ImGui::SetCursorPos(ImVec2(20, 40));
    if (ImGui::InputTextMultiline("##field", buffer, sizeof buffer, ImVec2(200, 60))) text = buffer;
    ImGui::End();
  };
  d.frames(2, ui);
  // The field covers x 20 to 220 and y 40 to 100, so this click lands inside it and starts the
  // editing.
  d.click(ImVec2(60, 60), ui);
  EXPECT_NE(keyboard_focus_id(), 0u);
  d.tap_key(GLFW_KEY_6, Mods{.ctrl = true});
  d.frames(2, ui);
  EXPECT_EQ(page, Page::RunSeries);
  d.tap_key(GLFW_KEY_ENTER, Mods{.ctrl = true});
  d.frames(2, ui);
  EXPECT_TRUE(enter_seen);
  // Ctrl+Enter would have ended the editing had the field seen it.
  EXPECT_NE(keyboard_focus_id(), 0u);
  EXPECT_EQ(text, "abc");
}

TEST(Shell, WindowTitleFollowsFileAndUnsavedFlagAndIsSentOnlyOnChange) {
  Harness h;
  h.frames(1);
  // No title is sent on the first frame, as the title is still plain "Quarvel".
  EXPECT_FALSE(h.driver.last_io().set_title.has_value());
  // The file name is expected without its folders for backslash and slash paths alike, whichever
  // system runs the test.
  h.app.current_file = "C:\\runs\\X12.quarvel";
  h.app.dirty = true;
  h.frames(1);
  EXPECT_EQ(h.driver.last_io().set_title, std::optional<std::string>("X12.quarvel * - Quarvel"));
  h.frames(1);
  EXPECT_FALSE(h.driver.last_io().set_title.has_value());
  h.app.dirty = false;
  h.app.current_file = "/home/u/runs/r7.quarvel";
  h.frames(1);
  EXPECT_EQ(h.driver.last_io().set_title, std::optional<std::string>("r7.quarvel - Quarvel"));
  h.app.current_file.reset();
  h.frames(1);
  EXPECT_EQ(h.app.title, "Quarvel");
}

TEST(Shell, ThemeSwitchChangesColoursOnTheNextFrame) {
  Harness h;
  h.frames(2);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 44.0f / 255.0f);
  // The row names the theme a click switches to, so it reads "Dark theme" once the light one is
  // on.
  h.click(h.driver.find("Light theme"));
  h.frames(1);
  EXPECT_FALSE(h.app.dark_mode);
  EXPECT_EQ(h.app.applied_theme, Theme::Light);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 245.0f / 255.0f);
  const DrawnItem* status = h.driver.find(std::string(START_STATUS));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->colour, (Rgba{110, 110, 115, 255}));
  EXPECT_FLOAT_EQ(status->size, 13.0f);
  EXPECT_NE(h.driver.find("Dark theme"), nullptr);
}

// Real files with mixed-case extensions, written before each test. The member temp must stay above
// dir, which is initialised from its path.
class DroppedFiles : public ::testing::Test {
 protected:
  quarvel::testing::TempFolder temp;
  std::filesystem::path dir = temp.path;
  void SetUp() override {
    std::filesystem::create_directories(dir);
    for (const char* name : {"table.CSV", "project.JSON", "runs.Quarvel-Series", "plain.quarvel"}) {
      std::ofstream(dir / name) << "content of " << name;
    }
  }
  // Does not check that the file exists, so a name SetUp never wrote gives a path to nothing.
  DroppedFile file(const char* name) { return DroppedFile{(dir / name).string(), name}; }
};

TEST_F(DroppedFiles, KindFollowsExtensionAndPage) {
  Harness h;
  h.app.page = Page::Phases;
  h.frames(1);
  // Five files are dropped but three picks arrive: the one without a path and the one missing from
  // disk are left out.
  h.driver.drop({file("table.CSV"), file("project.JSON"), file("runs.Quarvel-Series"),
                 DroppedFile{std::nullopt, "only-a-name.csv"}, file("missing.csv")});
  h.frames(1);
  auto picks = h.app.files.take_all();
  ASSERT_EQ(picks.size(), 3u);
  EXPECT_EQ(picks[0].kind, FileKind::Table);
  EXPECT_EQ(picks[0].path, (dir / "table.CSV").string());
  EXPECT_TRUE(picks[0].bytes.empty());  // a table is read on the file reading worker
  EXPECT_EQ(picks[1].kind, FileKind::Project);
  EXPECT_EQ(picks[2].kind, FileKind::Series);

  // The open page decides here: on Run series a plain .quarvel file is taken as a series. The
  // earlier take_all emptied the list, so only this pick is left.
  h.app.page = Page::RunSeries;
  h.driver.drop({file("plain.quarvel")});
  h.frames(1);
  picks = h.app.files.take_all();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].kind, FileKind::Series);
  EXPECT_EQ(picks[0].path, (dir / "plain.quarvel").string());
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST(Export, SavesBytesWhereChosenAndReportsEveryOutcome) {
  namespace fs = std::filesystem;
  const quarvel::testing::TempFolder temp;
  const fs::path dir = temp.path;
  Harness h;
  auto fake = std::static_pointer_cast<FakePlatform>(h.app.platform);
  h.frames(1);

  // Chosen and written.
  fake->save_answers = {(dir / "table.csv").string()};
  h.app.export_request = SaveBytes{"run_series.csv", {'a', ',', 'b'}};
  h.frames(1);
  // The message uses the suggested name from the request, not the chosen table.csv.
  EXPECT_EQ(h.app.status, "run_series.csv saved.");
  EXPECT_EQ(fake->dialog_log.back(), "save::run_series.csv");
  EXPECT_EQ(fs::file_size(dir / "table.csv"), 3u);
  // The request is cleared once handled, otherwise the next frame would export again.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(h.app.export_request));

  // Cancelled: the status stays.
  h.app.export_request = SaveBytes{"x.csv", {}};
  // The only answer was used up by the first export, so this dialog returns no path and counts as
  // cancelled.
  h.frames(1);
  EXPECT_EQ(h.app.status, "run_series.csv saved.");

  // A failed write says so.
  fake->save_answers = {(dir / "missing" / "x.csv").string()};
  h.app.export_request = SaveBytes{"x.csv", {'1'}};
  h.frames(1);
  // Only the start is compared, because the reason after the colon can differ between systems.
  EXPECT_EQ(h.app.status.rfind("Cannot write " + (dir / "missing" / "x.csv").string() + ": ", 0), 0u)
      << h.app.status;

  // A figure too small to draw.
  h.app.export_request =
      RenderPng{"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0.1\" height=\"10\"></svg>", "fig.png", 3.125f};
  // At scale 3.125 the width is 0.1 x 3.125 = 0.3125, which becomes 0 pixels, and the height 31.25
  // becomes 31.
  h.frames(1);
  EXPECT_EQ(h.app.status, "Cannot draw fig.png: Picture of 0 x 31 pixels cannot be drawn");

  // A figure drawn and saved.
  fake->save_answers = {(dir / "fig.png").string()};
  h.app.export_request = RenderPng{
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\"><rect width=\"8\" height=\"4\" "
      "fill=\"red\"/></svg>",
      "fig.png", 2.0f};
  h.frames(1);
  EXPECT_EQ(h.app.status, "fig.png saved.");
  // A PNG signature alone takes 8 bytes, so a larger file holds more than that.
  EXPECT_GT(fs::file_size(dir / "fig.png"), 8u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarvel
