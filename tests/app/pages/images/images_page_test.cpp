// The Images page driven frame by frame through update_frame, as a user
// works with it: the picture loads, points are picked, measured, lassoed and
// taken off the image, levels change, the annotated image is saved.
#include "app/pages/images/images_page.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app_test_support.h"
#include "app/dialogs/outlier_windows.h"
#include "app/pages/analyses/analyses_actions.h"
#include "app/pages/images/grey_levels.h"
#include "app/pages/images/image_controls.h"
#include "app/pages/images/image_fixtures.h"
#include "app/project/examples.h"
#include "platform/image_decode.h"
#include "platform/picture_fixtures.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::field_image;
using testing::spot_at;

const DrawnItem* find_kind(const AppHarness& h, std::string_view kind) {
  for (const auto& item : h.driver.drawn())
    if (item.kind == kind) return &item;
  return nullptr;
}

const DrawnItem* find_containing(const AppHarness& h, std::string_view text, std::string_view kind) {
  for (const auto& item : h.driver.drawn())
    if (item.kind == kind && item.text.find(text) != std::string::npos) return &item;
  return nullptr;
}

// A picture file of 200 x 150 (level 100, a brighter band at the bottom) of a
// field of 400 x 300 pixels of 0.5 µm; points: R1/1 linked, R1/2 and R1/3
// inside, R1/4 from another session.
struct ImagesPageUse : ::testing::Test {
  AppHarness h;
  std::string picture_path;

  ImagesPageUse() {
    picture_path = (h.temp.path / "scan.png").string();
    write_picture(picture_path, 200, 150);
    Image image = field_image("run/scan.png");
    image.path = picture_path;
    Doc& doc = h.app.doc;
    doc.spots = {spot_at(image, 1, 0.25, 0.25), spot_at(image, 2, 0.75, 0.25), spot_at(image, 3, 0.5, 0.6),
                 spot_at(image, 4, 0.25, 0.75, testing::OTHER_SESSION)};
    testing::link(image, doc.spots[0]);
    doc.images = {image};
    h.app.page = Page::Images;
    h.frames(3);
  }

  static void write_picture(const std::string& path, std::uint32_t w, std::uint32_t h) {
    RgbaImage picture{w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t v = y < h - 10 ? 100 : 200;
        picture.pixels.insert(picture.pixels.end(), {v, v, v, 255});
      }
    const auto png = encode_png_rgba(picture);
    testing::write_file(path, std::string(png->begin(), png->end()));
  }

  const DrawnItem* point(const std::string& id) const {
    for (const auto& item : h.driver.drawn())
      if (item.text == id && item.kind.rfind("point", 0) == 0) return &item;
    return nullptr;
  }
  std::size_t point_count() const {
    std::size_t n = 0;
    for (const auto& item : h.driver.drawn()) n += item.kind.rfind("point", 0) == 0;
    return n;
  }
  const DrawnItem* canvas() const { return h.find("run/scan.png", "canvas"); }
  // A drag on the canvas through the given screen points, with modifiers held.
  void drag(const std::vector<ImVec2>& path, Mods mods = {}) {
    h.driver.hold(mods);
    h.driver.move_mouse(path.front());
    h.frames(1);
    h.driver.mouse_down(true);
    h.frames(1);
    for (const ImVec2& p : path) {
      h.driver.move_mouse(p);
      h.frames(1);
    }
    h.driver.mouse_down(false);
    h.frames(1);
    h.driver.hold({});
    h.frames(1);
  }
  void click_segment(const std::string& label) {
    const DrawnItem* item = nullptr;
    for (const auto& i : h.driver.drawn())
      if (i.text == label && i.kind.rfind("segment", 0) == 0) item = &i;
    ASSERT_NE(item, nullptr) << label;
    h.driver.click(item->rect.GetCenter(), h.ui);
    h.frames(1);
  }
};

TEST_F(ImagesPageUse, LoadsThePictureAndDrawsItsPoints) {
  ASSERT_EQ(h.driver.textures().made.size(), 1u);
  EXPECT_EQ(h.driver.textures().made[0].width, 200u);
  ASSERT_TRUE(h.app.picture);
  EXPECT_EQ(h.app.picture->width, 200u);
  EXPECT_EQ(h.app.picture_texture.path, picture_path);
  EXPECT_NE(h.find("run/scan.png   x1500   1 linked, 2 more in field", "combo"), nullptr);
  EXPECT_NE(h.find(" 2024/03/01 09:00:00; 0.5000 um/pixel; scan rotation 0 deg; centre X 0.0000 Y 0.0000 mm; "
                   "position file names 1 points.",
                   "label"),
            nullptr);
  EXPECT_EQ(point_count(), 4u);
  // The fit request made the picture fill the space left of the panel.
  EXPECT_FALSE(h.app.fit_requested);
  const DrawnItem* area = canvas();
  ASSERT_NE(area, nullptr);
  EXPECT_NEAR(area->rect.GetWidth() / 200.0f, h.app.zoom, 1e-4);
  EXPECT_GT(h.app.zoom, 1.5f);
  // The scale bar: 140 points of this zoom in µm, made nice.
  EXPECT_NE(find_kind(h, "scale bar"), nullptr);
  // Points sit in the field: R1/2 at three quarters across, a quarter down.
  const ImVec2 at = point("R1/2")->rect.GetCenter();
  EXPECT_NEAR(at.x, area->rect.Min.x + 0.75f * area->rect.GetWidth(), 0.01);
  EXPECT_NEAR(at.y, area->rect.Min.y + 0.25f * area->rect.GetHeight(), 0.01);
  // The picture is loaded once; later frames only draw it.
  h.frames(3);
  EXPECT_EQ(h.driver.textures().made.size(), 1u);
}

TEST_F(ImagesPageUse, PickingAPointShowsItsDetailsAndHoverText) {
  const ImVec2 at = point("R1/3")->rect.GetCenter();
  h.driver.move_mouse(at);
  h.frames(2);
  const DrawnItem* hover = h.find("R1/3\nUnidentified\ntotal 99.50 wt.%\ninside calibrated field; no explicit link", "hover");
  EXPECT_NE(hover, nullptr);
  // The picture is drawn edge to edge; its hover box keeps the theme's padding.
  const ImGuiWindow* box = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_TRUE(box != nullptr && box->Active);
  EXPECT_EQ(box->WindowPadding.x, ImGui::GetStyle().WindowPadding.x);
  EXPECT_EQ(box->WindowPadding.y, ImGui::GetStyle().WindowPadding.y);
  EXPECT_GT(box->WindowPadding.y, 0.0f);
  EXPECT_NE(h.find("Click a point to see the analysis and the evidence for its place on this image.", "label"), nullptr);
  h.driver.click(at, h.ui);
  h.frames(1);
  EXPECT_EQ(h.app.picked_spot, 2u);
  EXPECT_EQ(h.app.focus_spot, 2u);
  EXPECT_EQ(h.app.selection, (std::set<std::size_t>{2}));
  EXPECT_NE(h.find("R1/3", "label"), nullptr);
  EXPECT_NE(h.find("Total 99.50 wt.% (assign a phase first)", "label"), nullptr);
  EXPECT_NE(point("R1/3"), nullptr);
  EXPECT_EQ(point("R1/3")->kind, "point selected");

  // The phase drop-down names the analysis, which sets its Use tick by its total.
  h.click("Unidentified", "combo");
  h.click("Olivine", "row");
  EXPECT_EQ(h.app.doc.spots[2].phase, "Olivine");
  EXPECT_TRUE(h.app.doc.spots[2].include);
  EXPECT_NE(h.find("Total 99.50 wt.% (total in lab range)", "label"), nullptr);

  // The verdict buttons: confirm, then the reason field appears.
  h.click("Belongs here", "button");
  EXPECT_EQ(h.app.doc.decisions, (std::vector<Decision>{{"R1/3", "run/scan.png", true, ""}}));
  EXPECT_NE(h.find("Belongs here", "button selected"), nullptr);
  EXPECT_NE(h.find("clear", "link"), nullptr);
  EXPECT_NE(h.find("##why", "text_field"), nullptr);
  h.click("Remove from this image", "button");
  EXPECT_FALSE(h.app.doc.decisions[0].confirmed);
  EXPECT_NE(h.find("Restore to this image", "button"), nullptr);
  EXPECT_NE(point("R1/3"), nullptr);  // still drawn while it is the picked one
  h.click("Restore to this image", "button");
  EXPECT_TRUE(h.app.doc.decisions.empty());
}

TEST_F(ImagesPageUse, RulerToolMeasuresAndFourthReplacesOldest) {
  click_segment("ruler");
  EXPECT_EQ(h.app.image_tool, ImageTool::Ruler);
  // The toolkit takes the pointer at whole points: a zoom of 2 keeps picture
  // pixels whole too.
  h.app.zoom = 2.0f;
  h.frames(1);
  const ImRect area = canvas()->rect;
  const float zoom = h.app.zoom;
  // 60 picture pixels across: 60 x 0.5 µm x 400 / 200 = 60 µm.
  const ImVec2 a(area.Min.x + 20 * zoom, area.Min.y + 30 * zoom);
  drag({a, ImVec2(a.x + 30 * zoom, a.y), ImVec2(a.x + 60 * zoom, a.y)});
  ASSERT_EQ(h.app.doc.rulers.size(), 1u);
  EXPECT_EQ(h.app.doc.rulers[0].image, "run/scan.png");
  EXPECT_NEAR(h.app.doc.rulers[0].a[0], 20, 1e-3);
  EXPECT_NEAR(h.app.doc.rulers[0].b[0], 80, 1e-3);
  EXPECT_NE(h.find("1: 60.0 \xC2\xB5m", "ruler"), nullptr);
  for (int i = 1; i <= 3; ++i) {
    const ImVec2 start(a.x, a.y + 10 * zoom * i);
    drag({start, ImVec2(start.x + 5 * zoom, start.y), ImVec2(start.x + 10 * zoom, start.y)});
  }
  ASSERT_EQ(h.app.doc.rulers.size(), 3u);
  EXPECT_NEAR(h.app.doc.rulers[0].a[1], 40, 1e-3);  // the first one went
  EXPECT_NE(h.find("3: 10.0 \xC2\xB5m", "ruler"), nullptr);
  h.click("clear rulers", "link");
  EXPECT_TRUE(h.app.doc.rulers.empty());
}

TEST_F(ImagesPageUse, LassoSelectsAndDeleteTakesThePointsOff) {
  click_segment("lasso");
  const ImVec2 p2 = point("R1/2")->rect.GetCenter(), p3 = point("R1/3")->rect.GetCenter();
  // Around R1/2 and R1/3.
  drag({ImVec2(p3.x - 20, p3.y + 20), ImVec2(p3.x - 20, p2.y - 20), ImVec2(p2.x + 20, p2.y - 20),
        ImVec2(p2.x + 20, p3.y + 20)});
  EXPECT_EQ(h.app.selection, (std::set<std::size_t>{1, 2}));
  EXPECT_EQ(h.app.picked_spot, 1u);
  EXPECT_EQ(h.app.status, "2 analyses inside the lasso; 2 selected.");
  EXPECT_TRUE(h.app.lasso_path.empty());
  // With Ctrl held, a lasso around R1/1 adds it.
  const ImVec2 p1 = point("R1/1")->rect.GetCenter();  // the strip above grew: the picture moved
  drag({ImVec2(p1.x - 15, p1.y - 15), ImVec2(p1.x + 15, p1.y - 15), ImVec2(p1.x + 15, p1.y + 15),
        ImVec2(p1.x - 15, p1.y + 15)},
       Mods{true});
  EXPECT_EQ(h.app.selection, (std::set<std::size_t>{0, 1, 2}));
  EXPECT_EQ(h.app.status, "1 analyses inside the lasso; 3 selected.");
  // The strip shows the selection bar and the remove button.
  EXPECT_NE(h.find("3 selected", "badge"), nullptr);
  ASSERT_NE(h.find("Remove the 3 selected from this image", "button"), nullptr);

  h.settle();  // a checkpoint of the document before the removal
  h.key(GLFW_KEY_DELETE);
  EXPECT_EQ(h.app.status, "R1/1, R1/2, R1/3 removed from run/scan.png. Ctrl+Z brings it back.");
  EXPECT_EQ(h.app.doc.decisions.size(), 3u);
  EXPECT_EQ(point("R1/2"), nullptr);
  EXPECT_NE(point("R1/4"), nullptr);
  EXPECT_NE(h.find("restore removed (3)", "button"), nullptr);
  // Undo brings them back.
  h.settle();
  h.key(GLFW_KEY_Z, Mods{true});
  EXPECT_TRUE(h.app.doc.decisions.empty());
}

// The picture as fitted: the whole of it shows left of the point panel, and
// one of its sides fills the space.
void expect_whole_picture_shown(const AppHarness& h, const ImRect& canvas) {
  const DrawnItem* panel = find_containing(h, "Click a point to see the analysis", "label");
  ASSERT_NE(panel, nullptr);
  const ImVec2 window = ImGui::GetIO().DisplaySize;
  EXPECT_LE(canvas.Max.x, panel->rect.Min.x);
  EXPECT_LE(canvas.Max.y, window.y);
  EXPECT_GT(canvas.GetWidth(), 0.8f * (panel->rect.Min.x - canvas.Min.x) - 20.0f);
}


// Picking the lasso, a lasso that selects, and the first ruler leave the
// picture and the toolbar where they were, in a wide window and in a narrow
// one whose selection bar takes two rows.
TEST_F(ImagesPageUse, ToolsAndSelectionsMoveNeitherThePictureNorTheToolbar) {
  for (const ImVec2 size : {ImVec2(1280, 800), ImVec2(980, 680)}) {
    SCOPED_TRACE(size.x);
    h.driver.resize(size);
    h.app.selection.clear();
    h.app.doc.rulers.clear();
    h.app.image_tool = ImageTool::Pick;
    h.frames(2);
    const ImRect picture = canvas()->rect;
    const ImVec2 save = h.find("Save annotated image (PNG)", "button")->rect.Min;
    const auto unmoved = [&] {
      EXPECT_EQ(canvas()->rect.Min.x, picture.Min.x);
      EXPECT_EQ(canvas()->rect.Min.y, picture.Min.y);
      EXPECT_EQ(canvas()->rect.GetWidth(), picture.GetWidth());
      const DrawnItem* button = h.find("Save annotated image (PNG)", "button");
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->rect.Min.x, save.x);
      EXPECT_EQ(button->rect.Min.y, save.y);
    };
    click_segment("lasso");
    ASSERT_NE(h.find_containing_kind("Lasso: drag around points", "label"), nullptr);
    unmoved();
    const ImVec2 p2 = point("R1/2")->rect.GetCenter(), p3 = point("R1/3")->rect.GetCenter();
    drag({ImVec2(p3.x - 20, p3.y + 20), ImVec2(p3.x - 20, p2.y - 20), ImVec2(p2.x + 20, p2.y - 20),
          ImVec2(p2.x + 20, p3.y + 20)});
    ASSERT_EQ(h.app.selection.size(), 2u);
    ASSERT_NE(h.find("Remove the 2 selected from this image", "button"), nullptr);
    unmoved();
    click_segment("pick");
    h.click("Clear selection", "button");
    EXPECT_EQ(h.find("Clear selection", "button"), nullptr);
    unmoved();
    click_segment("ruler");
    const ImVec2 a = point("R1/1")->rect.GetCenter();
    drag({ImVec2(a.x + 10, a.y + 10), ImVec2(a.x + 40, a.y + 10)});
    ASSERT_NE(h.find("clear rulers", "link"), nullptr);
    unmoved();
  }
}

// A ruler along the picture's left edge keeps its label on the canvas, and so
// does one whose middle is scrolled out of view.
TEST_F(ImagesPageUse, RulerLabelsStayInsideTheVisibleCanvas) {
  h.app.doc.rulers = {Ruler{"run/scan.png", {0, 40}, {0, 100}}, Ruler{"run/scan.png", {199, 10}, {199, 60}},
                      Ruler{"run/scan.png", {100, 0}, {120, 0}}};
  h.frames(2);
  const ImRect area = canvas()->rect;
  for (const char* label : {"1: 60.0 \xC2\xB5m", "2: 50.0 \xC2\xB5m", "3: 20.0 \xC2\xB5m"}) {
    const DrawnItem* ruler = h.find(label, "ruler");
    ASSERT_NE(ruler, nullptr) << label;
    EXPECT_GE(ruler->rect.Min.x, area.Min.x) << label;
    EXPECT_LE(ruler->rect.Max.x, area.Max.x) << label;
    EXPECT_GE(ruler->rect.Min.y, area.Min.y) << label;
  }
  // Zoomed in so far that the picture scrolls: the label of a ruler near the
  // bottom right stays in what is on screen.
  h.app.doc.rulers = {Ruler{"run/scan.png", {150, 140}, {199, 140}}};
  h.app.zoom = 4.0f;
  h.frames(2);
  const DrawnItem* ruler = h.find_containing_kind("1: ", "ruler");
  ASSERT_NE(ruler, nullptr);
  const DrawnItem* panel = find_containing(h, "Click a point to see the analysis", "label");
  EXPECT_LE(ruler->rect.Max.x, panel->rect.Min.x);
  EXPECT_LE(ruler->rect.Max.y, ImGui::GetIO().DisplaySize.y);
}

TEST_F(ImagesPageUse, RemoveButtonAndStrayPoints) {
  h.app.selection = {1, 3};
  h.frames(2);
  h.app.status = "as it was";
  h.click("Remove the 2 selected from this image", "button");
  EXPECT_EQ(h.app.status, "as it was");
  EXPECT_EQ(h.app.doc.decisions,
            (std::vector<Decision>{{"R1/2", "run/scan.png", false, ""}, {"R1/4", "run/scan.png", false, ""}}));
  // R1/3 is the one stray point left.
  h.click("remove stray points (1)", "button");
  EXPECT_EQ(h.app.status, "1 stray points removed from run/scan.png.");
  EXPECT_EQ(h.find("remove stray points (1)", "button"), nullptr);
  h.click("restore removed (3)", "button");
  EXPECT_TRUE(h.app.doc.decisions.empty());
}

TEST_F(ImagesPageUse, DeleteKeyActsOnThePickedRowUnlessATextFieldHasTheKeys) {
  h.app.picked_spot = 3;
  h.frames(2);
  // Typing in the note field: Delete edits the text.
  h.click("##reason", "text_field");
  h.key(GLFW_KEY_DELETE);
  EXPECT_TRUE(h.app.doc.decisions.empty());
  h.driver.tap_key(GLFW_KEY_ESCAPE);
  h.frames(2);
  h.driver.click(ImVec2(5, 700), h.ui);  // away from any field
  h.key(GLFW_KEY_DELETE);
  EXPECT_EQ(h.app.status, "R1/4 removed from run/scan.png. Ctrl+Z brings it back.");
  EXPECT_EQ(h.app.doc.decisions, (std::vector<Decision>{{"R1/4", "run/scan.png", false, ""}}));
}

// What the screen shows of the picture drawn through the last table: each
// stored byte of red, green and blue looked up, alpha kept.
std::vector<std::uint8_t> shown_levels(const RecordingTextures& textures) {
  std::vector<std::uint8_t> shown = textures.made.back().rgba;
  const GreyLevelTable& table = textures.drawn_levels.back().table;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (i % 4 != 3) shown[i] = table[shown[i]];
  return shown;
}

// The screen shows the levels the texture used to be made with (the
// picture's bytes through adjust_grey_levels) after every way the levels
// change: a slider drag, "auto", values held to the sliders' ranges, "reset";
// and the texture is made once, of the picture's own bytes.
TEST_F(ImagesPageUse, LevelsApplyAsThePictureIsDrawn) {
  RgbaImage levels{16, 16, {}};  // every grey level, small enough for the recorder to keep
  for (int i = 0; i < 256; ++i)
    levels.pixels.insert(levels.pixels.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                               static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(i)});
  const auto png = encode_png_rgba(levels);
  testing::write_file(picture_path, std::string(png->begin(), png->end()));
  h.app.picture_texture = {};
  h.frames(2);
  RecordingTextures& textures = h.driver.textures();
  const std::size_t made = textures.made.size();
  ASSERT_EQ(textures.made.back().rgba, levels.pixels);
  const auto expect_shown = [&](const char* what) {
    ASSERT_FALSE(textures.drawn_levels.empty()) << what;
    EXPECT_EQ(shown_levels(textures), adjust_grey_levels(levels.pixels, h.app.brightness, h.app.contrast)) << what;
    EXPECT_EQ(textures.made.size(), made) << what;
  };
  expect_shown("at the start");
  const DrawnItem* slider = h.find("brightness", "slider");
  ASSERT_NE(slider, nullptr);
  const ImVec2 centre = slider->rect.GetCenter();
  h.driver.move_mouse(centre);
  h.frames(1);
  h.driver.mouse_down(true);
  h.frames(1);
  for (const float dx : {12.0f, 30.0f, -20.0f}) {
    h.driver.move_mouse(ImVec2(centre.x + dx, centre.y));
    h.frames(1);
    expect_shown("dragging");
  }
  h.driver.mouse_down(false);
  h.frames(1);
  EXPECT_NE(h.app.brightness, 0.0f);
  h.click("auto", "button");
  EXPECT_GT(h.app.contrast, 1.0f);
  expect_shown("auto");
  for (const auto& [brightness, contrast] : {std::pair{25.0f, 3.0f}, {-300.0f, 9.0f}, {255.0f, 0.2f}}) {
    h.app.brightness = brightness;
    h.app.contrast = contrast;
    h.frames(1);
    expect_shown("set");
  }
  EXPECT_EQ(h.app.contrast, 0.2f);
  h.click("reset", "button");
  expect_shown("reset");
  EXPECT_EQ(shown_levels(textures), levels.pixels);
}

TEST_F(ImagesPageUse, LevelsKeepTheTextureAndSavesLeaveRequests) {
  const std::size_t made = h.driver.textures().made.size();
  h.click("auto", "button");
  // Level 100 with a band of 200: lo 100, hi 200.
  EXPECT_FLOAT_EQ(h.app.contrast, 2.55f);
  EXPECT_FLOAT_EQ(h.app.brightness, -128.0f + 28.0f * 2.55f);
  EXPECT_EQ(h.driver.textures().made.size(), made);  // applied as drawn: no texture made again
  EXPECT_EQ(h.app.picture->pixels[0], 100);  // the picture keeps its own levels
  h.click("reset", "button");
  EXPECT_EQ(h.app.brightness, 0.0f);
  EXPECT_EQ(h.app.contrast, 1.0f);
  EXPECT_EQ(h.driver.textures().made.size(), made);

  h.fake->save_answers = {(h.temp.path / "out.svg").string()};
  h.click("Save annotated image (SVG)", "button");
  EXPECT_EQ(h.fake->dialog_log.back(), "save::scan_annotated.svg");
  EXPECT_EQ(h.app.status, "scan_annotated.svg saved.");
  const std::string svg = testing::read_file((h.temp.path / "out.svg").string());
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find(R"(width="200" height="179")"), std::string::npos);
}

// The number field beside a slider takes typing after one click, also when
// the pointer trembles by 3 points, which does not drag the value.
TEST(ImageControls, TheSlidersNumberFieldTakesTypingAfterOneClick) {
  FrameDriver d;
  float brightness = 10.0f;
  const auto ui = [&](FrameIO&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("controls", nullptr, ImGuiWindowFlags_NoDecoration);
    themed_slider("brightness", &brightness, -255.0f, 255.0f, false, 0);
    ImGui::End();
  };
  d.frames(2, ui);
  const DrawnItem* field = d.find("10");
  ASSERT_TRUE(field != nullptr && field->kind == "number");
  const ImVec2 at = field->rect.GetCenter();
  d.move_mouse(at);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.move_mouse(ImVec2(at.x + 3.0f, at.y));
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  EXPECT_EQ(brightness, 10.0f);
  d.type_text("42");
  d.frame(ui);
  d.tap_key(GLFW_KEY_ENTER);
  d.frames(2, ui);
  EXPECT_EQ(brightness, 42.0f);
}

TEST_F(ImagesPageUse, RotationChoiceAndImageList) {
  Image second = h.app.doc.images[0];
  second.name = "run/second.png";
  second.rotation = 12.5;
  Image third = second;
  third.name = "run/third.png";
  h.app.doc.images[0].rotation = 12.5;
  h.app.doc.images.push_back(second);
  h.app.doc.images.push_back(third);
  h.app.doc.images[2].time = "2024/03/02 09:00:00";
  h.frames(2);
  EXPECT_NE(h.find("  rotation 12.5\xC2\xB0", "label"), nullptr);
  EXPECT_NE(find_containing(h, "Rotated scan:", "label"), nullptr);
  click_segment("not applied");
  EXPECT_TRUE(h.app.doc.images[0].ignore_rotation);
  EXPECT_TRUE(h.app.doc.images[1].ignore_rotation);  // same day, same rotation
  EXPECT_FALSE(h.app.doc.images[2].ignore_rotation);
  EXPECT_EQ(find_containing(h, "Rotated scan:", "label"), nullptr);

  // The image list: choosing the third image makes it current.
  h.click(find_kind(h, "combo")->text, "combo");
  const DrawnItem* third_row = find_containing(h, "run/third.png", "row");
  ASSERT_NE(third_row, nullptr);
  h.click(third_row->text, "row");
  EXPECT_EQ(h.app.current_image, 2u);
  EXPECT_EQ(find_containing(h, "run/second.png", "row"), nullptr);  // a choice closes the list
  // So does choosing the image already shown.
  h.click(find_kind(h, "combo")->text, "combo");
  third_row = find_containing(h, "run/third.png", "row");
  ASSERT_NE(third_row, nullptr);
  h.click(third_row->text, "row");
  EXPECT_EQ(h.app.current_image, 2u);
  EXPECT_EQ(find_containing(h, "run/second.png", "row"), nullptr);
  h.app.current_image = 7;  // a list that shrank: the last image shows
  h.frames(2);
  EXPECT_EQ(h.app.current_image, 2u);
}

// A picture far wider than tall fills the width left of the panel when fitted.
TEST(ImagesPagePictures, FitGoesOnWhenTheWindowIsResizedUntilTheZoomIsChangedByHand) {
  AppHarness h;
  h.app.page = Page::Images;
  Image image = testing::field_image("wide.png", 600, 100, 0.5);
  image.path = (h.temp.path / "wide.png").string();
  ImagesPageUse::write_picture(image.path, 600, 100);
  h.app.doc.images = {image};
  h.frames(3);
  const auto canvas = [&] { return find_kind(h, "canvas")->rect; };
  const float first = h.app.zoom;
  h.driver.resize(ImVec2(1000, 700));
  h.frames(2);
  EXPECT_LT(h.app.zoom, first);
  expect_whole_picture_shown(h, canvas());
  EXPECT_NEAR(canvas().GetWidth(), 600 * h.app.zoom, 1e-3);
  h.driver.resize(ImVec2(1280, 800));
  h.frames(2);
  EXPECT_FLOAT_EQ(h.app.zoom, first);

  // Zoomed by hand: the zoom stays through a resize, until "fit" again.
  h.app.zoom = 1.0f;
  h.frames(1);
  h.driver.resize(ImVec2(1000, 700));
  h.frames(2);
  EXPECT_EQ(h.app.zoom, 1.0f);
  h.click("fit", "button");
  EXPECT_LT(h.app.zoom, first);
  expect_whole_picture_shown(h, canvas());
}

TEST(ImagesPagePictures, FitShowsAWidePictureWholeBelowTheUsualLeastZoom) {
  AppHarness h;
  h.app.page = Page::Images;
  Image image = testing::field_image("wide.png", 4000, 200, 0.5);
  image.path = (h.temp.path / "wide.png").string();
  ImagesPageUse::write_picture(image.path, 4000, 200);
  h.app.doc.images = {image};
  h.frames(3);
  const DrawnItem* area = find_kind(h, "canvas");
  ASSERT_NE(area, nullptr);
  EXPECT_LT(h.app.zoom, 0.2f);
  expect_whole_picture_shown(h, area->rect);
  // The zoom control takes it as it is, and its slider goes down to it.
  const float fitted = h.app.zoom;
  h.frames(3);
  EXPECT_EQ(h.app.zoom, fitted);
  const DrawnItem* slider = h.find("zoom", "slider");
  ASSERT_NE(slider, nullptr);
  h.app.zoom = 1.0f;
  h.frames(1);
  slider = h.find("zoom", "slider");
  h.driver.move_mouse(slider->rect.GetCenter());
  h.frames(1);
  h.driver.mouse_down(true);
  h.frames(1);
  h.driver.move_mouse(ImVec2(slider->rect.Min.x - 30, slider->rect.GetCenter().y));
  h.frames(1);
  h.driver.mouse_down(false);
  h.frames(1);
  EXPECT_FLOAT_EQ(h.app.zoom, fitted);
}

// Every text of the rows above the picture is drawn whole within the page,
// at every window size down to the smallest the window allows.
TEST_F(ImagesPageUse, TheRowsAboveThePictureFitNarrowWindows) {
  for (const ImVec2 size : {ImVec2(1920, 1080), ImVec2(1280, 800), ImVec2(1024, 640), ImVec2(980, 680)}) {
    SCOPED_TRACE(size.x);
    h.driver.resize(size);
    h.frames(2);
    const DrawnItem* note = h.find("display only; the file is not changed", "label");
    ASSERT_NE(note, nullptr);
    const float right = size.x - 22.0f;  // the page's margin
    EXPECT_LE(note->rect.Max.x, right + 0.5f);
    for (const char* text : {"reset", "Save annotated image (PNG)"}) {
      const DrawnItem* item = h.find(text, "button");
      ASSERT_NE(item, nullptr) << text;
      EXPECT_LE(item->rect.Max.x, right + 0.5f) << text;
    }
  }
}

// The Images page of a project with one small picture on disk, with reads
// left to the reading thread (the frame does not wait for them).
Image small_picture_read_on_its_own(AppHarness& h) {
  h.app.picture_wait = std::chrono::milliseconds(0);
  h.app.page = Page::Images;
  Image image = testing::field_image("scan.png", 200, 150, 0.5);
  image.path = (h.temp.path / "scan.png").string();
  ImagesPageUse::write_picture(image.path, 200, 150);
  h.app.doc.images = {image};
  return image;
}

// The frame does not wait for the picture: it says it is being read, and
// the picture shows on a later frame.
TEST(ImagesPagePictures, ThePictureIsReadWhileTheWindowGoesOnDrawing) {
  AppHarness h;
  const Image image = small_picture_read_on_its_own(h);
  h.frames(1);
  if (!h.app.picture) {
    EXPECT_NE(h.find("Reading " + image.path + "\u2026", "label"), nullptr);
  }
  for (int i = 0; i < 4000 && !h.app.picture; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.frames(1);
  }
  ASSERT_TRUE(h.app.picture);
  h.frames(1);
  EXPECT_NE(find_kind(h, "canvas"), nullptr);
  EXPECT_EQ(h.find_containing_kind("Reading ", "label"), nullptr);
  EXPECT_EQ(h.driver.textures().made.size(), 1u);
}

// A picture that goes to the graphics card a tile per frame: 200 x 150
// pixels in tiles of at most 64 (62 and a border pixel on each side), 4 x 3.
struct TiledPictures {
  AppHarness h;
  static constexpr int TILES = 12;

  TiledPictures() {
    h.app.picture_upload_pace = UploadPace{0, std::chrono::microseconds(0), 64};
    h.app.page = Page::Images;
  }
  Image image(const std::string& name) {
    Image image = testing::field_image(name, 200, 150, 0.5);
    image.path = (h.temp.path / name).string();
    ImagesPageUse::write_picture(image.path, 200, 150);
    return image;
  }
  int live() { return h.driver.textures().live; }
  bool canvas_drawn() const { return find_kind(h, "canvas") != nullptr; }
};

// Until its last tile is made the page shows the picture as being read:
// no canvas, no picture to save or stretch, nothing of it drawn, and each
// frame asks for the next.
TEST(ImagesPagePictures, ALargePictureIsShownOnlyOnceItIsWholeOnTheCard) {
  TiledPictures t;
  AppHarness& h = t.h;
  const Image image = t.image("scan.png");
  h.app.doc.images = {image};
  for (int frame = 1; frame < TiledPictures::TILES; ++frame) {
    h.frames(1);
    SCOPED_TRACE(frame);
    EXPECT_EQ(t.live(), frame);
    EXPECT_FALSE(h.app.picture);
    EXPECT_FALSE(t.canvas_drawn());
    EXPECT_NE(h.find("Reading " + image.path + "\u2026", "label"), nullptr);
    EXPECT_TRUE(h.driver.textures().drawn_levels.empty());
    EXPECT_TRUE(h.driver.last_io().repaint);
  }
  h.frames(1);
  ASSERT_TRUE(h.app.picture);
  EXPECT_TRUE(t.canvas_drawn());
  EXPECT_EQ(h.find_containing_kind("Reading ", "label"), nullptr);
  EXPECT_EQ(t.live(), TiledPictures::TILES);
  EXPECT_EQ(h.driver.textures().drawn_levels.size(), static_cast<std::size_t>(TiledPictures::TILES));
  h.frames(2);
  EXPECT_FALSE(h.driver.last_io().repaint);
  EXPECT_EQ(h.driver.textures().made.size(), static_cast<std::size_t>(TiledPictures::TILES));
}

// The page left before its picture is whole: the tiles sent so far and the
// decoded pixels they come from are freed at once, and nothing more is sent
// or asked for. Coming back reads and sends the picture again from its first
// tile. A picture already whole stays, and shows at once when the page is
// shown again.
TEST(ImagesPagePictures, LeavingThePageHalfWayFreesThePictureAndComingBackSendsItAgain) {
  TiledPictures t;
  AppHarness& h = t.h;
  const Image image = t.image("scan.png");
  h.app.doc.images = {image};
  h.frames(5);
  ASSERT_EQ(t.live(), 5);
  ASSERT_TRUE(h.app.picture_upload);
  h.app.page = Page::Analyses;
  h.frames(1);
  EXPECT_EQ(t.live(), 0);
  EXPECT_FALSE(h.app.picture_upload);
  EXPECT_EQ(h.app.picture_reading.wanted(), "");
  h.frames(2);
  EXPECT_FALSE(h.driver.last_io().repaint);
  EXPECT_EQ(h.driver.textures().made.size(), 5u);

  h.app.page = Page::Images;
  for (int frame = 1; frame < TiledPictures::TILES; ++frame) {
    h.frames(1);
    SCOPED_TRACE(frame);
    EXPECT_EQ(t.live(), frame);
    EXPECT_FALSE(h.app.picture);
    EXPECT_NE(h.find("Reading " + image.path + "\u2026", "label"), nullptr);
  }
  h.frames(1);
  ASSERT_TRUE(h.app.picture);
  EXPECT_TRUE(t.canvas_drawn());
  EXPECT_EQ(t.live(), TiledPictures::TILES);
  EXPECT_EQ(h.driver.textures().made.size(), 5u + TiledPictures::TILES);
  for (const auto& drawn : h.driver.textures().drawn_levels)
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(drawn.id), 5u) << "a tile of the dropped upload was drawn";

  h.app.page = Page::Analyses;
  h.frames(2);
  EXPECT_EQ(t.live(), TiledPictures::TILES);
  EXPECT_TRUE(h.app.picture);
  h.app.page = Page::Images;
  h.frames(1);
  EXPECT_TRUE(t.canvas_drawn());
  EXPECT_EQ(h.driver.textures().made.size(), 5u + TiledPictures::TILES);
}

// Decodes only once the test opens the gate, so that a read is surely still
// under way when the test acts (a small picture is otherwise decoded before
// the frame that asked for it ends, whenever the window's thread is slow).
struct GatedDecoding : FakePlatform {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
  Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) override {
    {
      std::unique_lock lock(mutex);
      opened_cv.wait(lock, [this] { return opened; });
    }
    return FakePlatform::decode_image(bytes);
  }
  void open() {
    {
      std::lock_guard lock(mutex);
      opened = true;
    }
    opened_cv.notify_all();
  }
};

// The page left while its picture is still being read: the read is no longer
// wanted, its picture is thrown away when it arrives, and coming back reads
// it again and shows it.
TEST(ImagesPagePictures, LeavingThePageWhileThePictureIsReadDropsTheRead) {
  AppHarness h;
  auto gated = std::make_shared<GatedDecoding>();
  gated->environment = h.fake->environment;
  h.app.platform = gated;
  // Opened before the harness goes, whose reading thread waits for its read.
  struct OpenAtEnd {
    GatedDecoding& gate;
    ~OpenAtEnd() { gate.open(); }
  } open_at_end{*gated};
  const Image image = small_picture_read_on_its_own(h);
  h.frames(1);
  EXPECT_EQ(h.app.picture_reading.wanted(), image.path);
  h.app.page = Page::Analyses;
  h.frames(1);
  EXPECT_EQ(h.app.picture_reading.wanted(), "");
  EXPECT_FALSE(h.app.picture_reading.take(image.path, std::chrono::milliseconds(200)).has_value());
  EXPECT_FALSE(h.app.picture);
  gated->open();
  h.frames(2);
  EXPECT_FALSE(h.app.picture) << "the read no longer wanted was shown";

  h.app.page = Page::Images;
  for (int i = 0; i < 4000 && !h.app.picture; ++i) {
    h.frames(1);
    if (!h.app.picture) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(h.app.picture);
  h.frames(1);
  EXPECT_NE(find_kind(h, "canvas"), nullptr);
  EXPECT_EQ(h.driver.textures().live, 1);
}

// Another image chosen, the images cleared or another project opened while a
// picture is being sent: every tile made for it is freed, and none of them is
// ever drawn.
TEST(ImagesPagePictures, ReplacingOrClosingDuringTheUploadFreesEveryTile) {
  TiledPictures t;
  AppHarness& h = t.h;
  h.app.doc.images = {t.image("a.png"), t.image("b.png")};
  h.frames(5);
  EXPECT_EQ(t.live(), 5);
  h.app.current_image = 1;
  h.frames(1);
  EXPECT_EQ(t.live(), 1);  // the new picture's first tile
  h.frames(TiledPictures::TILES);
  ASSERT_TRUE(h.app.picture);
  EXPECT_EQ(t.live(), TiledPictures::TILES);
  for (const auto& drawn : h.driver.textures().drawn_levels)
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(drawn.id), 5u) << "a tile of the dropped upload was drawn";

  // Back to the first image, then the analyses and images cleared half-way.
  h.app.current_image = 0;
  h.frames(3);
  EXPECT_EQ(t.live(), 3);
  apply_clear_answer(h.app, ClearAnswer::Clear);
  h.frames(1);
  EXPECT_EQ(t.live(), 0);
  EXPECT_FALSE(h.app.picture_upload);

  // And half-way through again, the demo session opened in its place.
  h.app.doc.images = {t.image("a.png")};
  h.frames(3);
  EXPECT_EQ(t.live(), 3);
  load_demo_session(h.app);
  h.app.page = Page::Images;
  h.app.picture_upload_pace = UploadPace{};  // a picture of 1280 x 960 goes up in one frame
  h.frames(2);
  ASSERT_TRUE(h.app.picture);
  EXPECT_EQ(h.app.picture->width, 1280u);
  const TextureHandle shown = std::get<TextureHandle>(h.app.picture_texture.content);
  EXPECT_EQ(t.live(), static_cast<int>(shown->tiles.size()));
}

TEST(ImagesPagePictures, FailuresAndThePlainTiffReader) {
  AppHarness h;
  h.app.page = Page::Images;
  Image image = testing::field_image("p.tif");
  image.path = (h.temp.path / "missing.tif").string();
  h.app.doc.images = {image};
  h.frames(2);
  const std::string missing = "Cannot show " + image.path + ": No such file or directory";
  EXPECT_NE(h.find(missing, "label"), nullptr);
  EXPECT_EQ(find_kind(h, "canvas"), nullptr);
  EXPECT_FALSE(h.app.picture);
  // The facts line and the panel are still drawn.
  EXPECT_NE(find_containing(h, "um/pixel", "label"), nullptr);

  // A failure is not tried again until another path was shown.
  auto entries = testing::plain_grey_entries(4, 2);
  entries.push_back({320, 3, std::vector<std::uint32_t>(768, 0xff00)});
  testing::Bytes plain = testing::hand_tiff(entries, {0, 1, 2, 3, 4, 5, 6, 7});
  plain[2] = 0;  // not 42: the decoders do not take it for a TIFF, the plain reader does
  testing::write_file(image.path, std::string(plain.begin(), plain.end()));
  h.frames(2);
  EXPECT_NE(h.find(missing, "label"), nullptr);
  Image other = image;
  other.path = h.temp.path.string();  // a folder is no picture
  other.name = "q.tif";
  h.app.doc.images.push_back(other);
  h.app.current_image = 1;
  h.frames(2);
  EXPECT_NE(find_containing(h, "Cannot show " + other.path + ": ", "label"), nullptr);
  h.app.current_image = 0;
  h.frames(2);
  ASSERT_TRUE(h.app.picture);
  EXPECT_EQ(h.app.picture->width, 4u);
  EXPECT_EQ(h.app.picture->pixels[0], 255);  // red from the colour map
  EXPECT_EQ(h.app.picture->pixels[1], 255);

  // LZW-compressed data that does not decode, which the plain reader refuses too: the decoders' reason.
  testing::Bytes refused = testing::hand_tiff(
      {{256, 3, {4}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {5}}, {273, 4, {0}, true}, {279, 4, {8}}}, {1, 2, 3, 4, 5, 6, 7, 8});
  testing::write_file((h.temp.path / "lzw.tif").string(), std::string(refused.begin(), refused.end()));
  h.app.doc.images[1].path = (h.temp.path / "lzw.tif").string();
  h.app.current_image = 1;
  h.frames(2);
  EXPECT_NE(find_containing(h, "Cannot show " + h.app.doc.images[1].path + ": the TIFF file is", "label"),
            nullptr);
}

TEST(ImagesPagePictures, PictureLargerThanTheGpuAllowsGoesUpReduced) {
  AppHarness h;
  h.driver.textures().max_side_value = 256;
  h.app.page = Page::Images;
  Image image = testing::field_image("big.png", 1000, 500, 0.5);
  image.path = (h.temp.path / "big.png").string();
  ImagesPageUse::write_picture(image.path, 1000, 500);
  SpotRow row = spot_at(image, 1, 0.5, 0.5);
  h.app.doc.spots = {row};
  h.app.doc.images = {image};
  h.frames(3);
  ASSERT_EQ(h.driver.textures().made.size(), 1u);
  EXPECT_EQ(h.driver.textures().made[0].width, 250u);
  EXPECT_EQ(h.driver.textures().made[0].height, 125u);
  // The canvas still spans the whole picture at the zoom, and points sit in its pixels.
  const DrawnItem* area = find_kind(h, "canvas");
  ASSERT_NE(area, nullptr);
  EXPECT_NEAR(area->rect.GetWidth(), 1000 * h.app.zoom, 1e-2);
  EXPECT_EQ(h.app.picture->width, 1000u);
}

TEST(ImagesPagePictures, TheDemoSessionShowsItsDrawnPicture) {
  AppHarness h;
  load_demo_session(h.app);
  h.app.page = Page::Images;
  h.frames(3);
  ASSERT_TRUE(h.app.picture);
  EXPECT_EQ(h.app.picture->width, 1280u);
  EXPECT_EQ(h.app.picture->height, 960u);
  std::size_t points = 0;
  for (const auto& item : h.driver.drawn()) points += item.kind.rfind("point", 0) == 0;
  EXPECT_EQ(points, 25u);
  EXPECT_NE(h.find("demo_session/image001.png   x200   25 linked, 0 more in field", "combo"), nullptr);
}

// A character the face lacks is drawn as "?": every text the page draws, the
// outlier stepping's pointers among them, must be in the face it is drawn in.
TEST(ImagesPagePictures, EveryCharacterDrawnIsInItsFace) {
  AppHarness h;
  load_demo_session(h.app);
  accept_suggestions(h.app);
  h.app.page = Page::Images;
  h.frames(3);
  ASSERT_NE(find_containing(h, "previous", "link"), nullptr);
  for (const DrawnItem& item : h.driver.drawn()) {
    const ImFont* face = font(item.family, item.size);
    for (const char* at = item.text.c_str(); *at;) {
      unsigned int c = 0;
      at += ImTextCharFromUtf8(&c, at, nullptr);
      if (c < 0x20) continue;
      EXPECT_NE(face->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << item.text;
    }
  }
}

}  // namespace
}  // namespace quarvel
