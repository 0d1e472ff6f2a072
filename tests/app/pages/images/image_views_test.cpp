// The Images page's kept views of the current image: made in one pass (on all
// CPUs for many analyses) they are what the separate functions give; a
// window that keeps them draws what one that makes them every frame draws;
// a point left out for lying off screen draws nothing on screen.
#include "app/pages/images/image_views.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/app_test_support.h"
#include "app/pages/images/image_canvas.h"
#include "app/pages/images/image_fixtures.h"
#include "app/project/demo_picture.h"
#include "app/project/history.h"
#include "core/instruments/spot_on_image.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::field_image;
using testing::spot_at;

ImageViews plain_views(const Doc& doc, const Image& image, bool linked_only, std::optional<std::size_t> picked) {
  ImageViews views{image_points(doc, image, linked_only, picked), stray_ids(doc, image), removed_ids(doc, image), 0};
  for (const SpotRow& row : doc.spots)
    views.linked_outside += locate_spot_on_image(image, row.spot) == SpotImageEvidence::LinkedOutside;
  return views;
}

// `count` analyses over a field and beyond it, linked, inside only, from
// another session, without a stage position; decisions on this image
// (confirmed, removed, one given twice) and on another.
Doc mixed_points(std::size_t count) {
  Doc doc;
  Image image = field_image("a.tif");
  for (std::size_t i = 0; i < count; ++i) {
    const double fx = -0.1 + 1.2 * static_cast<double>((i * 37) % 101) / 100.0, fy = static_cast<double>(i % 89) / 88.0;
    SpotRow row = spot_at(image, static_cast<std::uint32_t>(i % 250 + 1), fx, fy,
                          i % 7 == 3 ? testing::OTHER_SESSION : testing::SAME_SESSION, "R" + std::to_string(i / 250));
    if (i % 13 == 5) row.spot.stage.reset();
    if (i % 5 == 0) testing::link(image, row);
    doc.spots.push_back(std::move(row));
  }
  for (std::size_t i = 0; i < count; i += 3) {
    const std::string id = spot_id(doc.spots[i].spot);
    doc.decisions.push_back(Decision{id, i % 2 ? "a.tif" : "b.tif", i % 4 == 0, ""});
    if (i % 9 == 0) doc.decisions.push_back(Decision{id, "a.tif", i % 4 != 0, "again"});
  }
  doc.images = {image, field_image("b.tif")};
  return doc;
}

TEST(ImageViews, OnePassGivesWhatTheSeparateFunctionsGive) {
  // 20,000 analyses are cut into chunks for the CPUs; 60 are one chunk.
  for (const std::size_t count : {std::size_t{0}, std::size_t{60}, std::size_t{20000}}) {
    const Doc doc = mixed_points(count);
    std::vector<std::optional<std::size_t>> picks = {std::nullopt};
    for (std::size_t row = 0; row < std::min<std::size_t>(count, 40); ++row) picks.push_back(row);
    for (const bool linked_only : {false, true})
      for (const auto& picked : picks)
        ASSERT_EQ(make_image_views(doc, doc.images[0], linked_only, picked),
                  plain_views(doc, doc.images[0], linked_only, picked))
            << count << " " << linked_only << " " << picked.value_or(999);
    if (count == 0) continue;
    const ImageViews views = make_image_views(doc, doc.images[0], false, std::nullopt);
    EXPECT_FALSE(views.points.empty());
    EXPECT_FALSE(views.strays.empty());
    EXPECT_FALSE(views.removed.empty());
    EXPECT_GT(views.linked_outside, 0u);
  }
}

// Every vertex a point draws lies in its extent, for every kind of point and
// the widest number: a point whose extent is off screen can be left out.
TEST(ImageViews, APointDrawsOnlyInsideItsExtent) {
  FrameDriver driver(ImVec2(600, 400));
  driver.frame([](FrameIO&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("points");
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImFont* face = font(FontFamily::Proportional, 13.0f);
    const ImVec2 c(300.25f, 200.5f);
    for (const auto evidence : {SpotImageEvidence::LinkedInside, SpotImageEvidence::Inside,
                                SpotImageEvidence::InsideOtherSession})
      for (const auto verdict : {Verdict::NoVerdict, Verdict::Confirmed, Verdict::Removed})
        for (const bool selected : {false, true})
          for (const std::string number : {"1", "4294967295"}) {
            const int first = list->VtxBuffer.Size;
            draw_image_point(list, c, ImagePoint{0, 0.5, 0.5, evidence, verdict}, selected, number);
            ASSERT_GT(list->VtxBuffer.Size, first);
            const ImRect extent =
                image_point_extent(c, face->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, number.c_str()).x);
            for (int v = first; v < list->VtxBuffer.Size; ++v)
              EXPECT_TRUE(extent.Contains(list->VtxBuffer[v].pos))
                  << static_cast<int>(evidence) << " " << selected << " " << number << " vertex "
                  << list->VtxBuffer[v].pos.x << " " << list->VtxBuffer[v].pos.y;
          }
    ImGui::End();
  });
}

// The draw lists of the last frame, as bytes: vertices, indexes and commands
// (clip rectangle, texture, counts, callback).
std::string draw_data_bytes() {
  std::string out;
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return out;
  auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    put(list->VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<std::size_t>(list->VtxBuffer.Size));
    put(list->IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<std::size_t>(list->IdxBuffer.Size));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      put(&cmd.ClipRect, sizeof cmd.ClipRect);
      put(&cmd.TextureId, sizeof cmd.TextureId);
      put(&cmd.VtxOffset, sizeof cmd.VtxOffset);
      put(&cmd.IdxOffset, sizeof cmd.IdxOffset);
      put(&cmd.ElemCount, sizeof cmd.ElemCount);
      const bool callback = cmd.UserCallback != nullptr;
      put(&callback, sizeof callback);
    }
  }
  return out;
}

// Two windows driven by the same input: one makes the page's views again at
// every use (and is told before every frame that the App may have changed,
// so the Analyses views are made again too), as the page did before it kept
// them; the other keeps its views as the window does.
struct Twin {
  AppHarness plain, kept;
  // Whether the last frame moved the kept window's revision on.
  bool revision_moved = false;
  explicit Twin(const Doc& doc) {
    for (AppHarness* h : {&plain, &kept}) {
      h->app.doc = doc;
      h->app.page = Page::Images;
    }
    plain.app.image_views.keep = false;
    plain.app.image_list.keep = false;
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
    const std::string lists = draw_data_bytes();
    const Doc before = kept.app.doc;
    const std::uint64_t revision = kept.app.doc_revision;
    kept.driver.frame(kept.ui, dt);
    ASSERT_EQ(testing::recorded_items_of(kept.driver), drawn) << "frame at " << plain.driver.time();
    ASSERT_TRUE(draw_data_bytes() == lists) << "draw lists differ, frame at " << plain.driver.time();
    // A frame that changed what the views are made from (all but the rulers,
    // which are drawn from the document itself) moved the revision on.
    if (kept.app.doc_revision == revision) {
      Doc now = kept.app.doc;
      now.rulers = before.rulers;
      ASSERT_TRUE(now == before) << "an edit left the views as they were, frame at " << plain.driver.time();
    }
    revision_moved = kept.app.doc_revision != revision;
    // What the window keeps is either marked stale or what the document gives now.
    const App& app = kept.app;
    const ImageViewCache& cache = app.image_views;
    if (cache.revision == app.doc_revision && cache.image < app.doc.images.size()) {
      EXPECT_EQ(cache.views, plain_views(app.doc, app.doc.images[cache.image], cache.linked_only, cache.picked));
    }
    if (app.image_list.revision == app.doc_revision) {
      for (std::size_t i = 0; i < app.image_list.texts.size(); ++i) {
        if (!app.image_list.texts[i].empty()) {
          EXPECT_EQ(app.image_list.texts[i], image_list_text(app.doc, app.doc.images[i]));
        }
      }
    }
  }
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) frame(dt);
  }
  void settle() { frames(3, 0.3); }
  void click_at(ImVec2 at) {
    for (AppHarness* h : {&plain, &kept}) h->driver.move_mouse(at);
    frame();
    for (AppHarness* h : {&plain, &kept}) h->driver.mouse_down(true);
    frame();
    for (AppHarness* h : {&plain, &kept}) h->driver.mouse_down(false);
    frames(3);
  }
  // Pressed at the first place, moved through the others, let go at the
  // last; how many frames of the moves made the kept views again.
  int drag(const std::vector<ImVec2>& path) {
    for (AppHarness* h : {&plain, &kept}) h->driver.move_mouse(path.front());
    frame();
    for (AppHarness* h : {&plain, &kept}) h->driver.mouse_down(true);
    frame();
    int remade = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
      for (AppHarness* h : {&plain, &kept}) h->driver.move_mouse(path[i]);
      frame();
      remade += revision_moved;
    }
    for (AppHarness* h : {&plain, &kept}) h->driver.mouse_down(false);
    frames(3);
    return remade;
  }
  // To and fro along a slider's rail.
  int drag_slider(std::string_view name) {
    const DrawnItem* slider = find(name, "slider");
    EXPECT_NE(slider, nullptr) << name;
    if (!slider) return -1;
    const ImVec2 c = slider->rect.GetCenter();
    return drag({c, ImVec2(c.x + 30, c.y), ImVec2(c.x - 25, c.y), ImVec2(c.x + 10, c.y + 2)});
  }
  const DrawnItem* find(std::string_view text, std::string_view kind) const {
    for (const DrawnItem& item : plain.driver.drawn())
      if (item.kind == kind && item.text.find(text) != std::string::npos) return &item;
    return nullptr;
  }
  void click(std::string_view text, std::string_view kind) {
    const DrawnItem* item = find(text, kind);
    ASSERT_NE(item, nullptr) << text;
    click_at(item->rect.GetCenter());
  }
  void key(int key, Mods mods = {}) {
    for (AppHarness* h : {&plain, &kept}) h->driver.tap_key(key, mods);
    frames(3);
  }
};

// Two pictures of the built-in demo picture's size; 300 analyses over the
// first field, a few beyond it; some decided on.
Doc twin_document() {
  Doc doc;
  Image image = field_image("run/a.png", 1280, 960, 0.25);
  image.path = std::string(DEMO_PICTURE_PATH);
  image.rotation = 4.0;
  for (std::uint32_t i = 0; i < 300; ++i) {
    const double fx = 0.05 + 0.9 * static_cast<double>((i * 37) % 101) / 100.0;
    const double fy = i % 50 == 7 ? 1.2 : 0.05 + 0.9 * static_cast<double>((i * 17) % 89) / 88.0;
    SpotRow row = spot_at(image, i + 1, fx, fy, i % 6 == 1 ? testing::OTHER_SESSION : testing::SAME_SESSION);
    if (i % 4 == 0 || i % 50 == 7) testing::link(image, row);
    doc.spots.push_back(std::move(row));
  }
  for (std::uint32_t i = 2; i < 300; i += 9)
    doc.decisions.push_back(Decision{spot_id(doc.spots[i].spot), image.name, i % 2 == 0, ""});
  Image second = image;
  second.name = "run/b.png";
  second.stage = {0.05, 0.0};
  doc.images = {image, second};
  return doc;
}

TEST(ImageViews, KeptViewsDrawWhatFreshOnesDrawThroughEveryEditOfThePage) {
  Twin twin(twin_document());
  ASSERT_NE(twin.find("R1/1", "point"), nullptr);
  twin.settle();

  // Mirrors and the rotation move the points in the frame that changes them.
  twin.click("mirror X", "checkbox");
  twin.click("mirror Y", "checkbox");
  twin.click("not applied", "segment");
  twin.click("as recorded", "segment");
  twin.click("linked points only", "checkbox");
  twin.click("linked points only", "checkbox");

  // Stray points off the image and back.
  twin.click("remove stray points", "button");
  EXPECT_NE(twin.find("restore removed", "button"), nullptr);
  twin.settle();
  twin.click("restore removed", "button");
  twin.settle();

  // A point picked, taken off the image from its panel, then the Delete key
  // on another; undo brings the last back.
  twin.click("R1/5", "point");
  ASSERT_TRUE(twin.kept.app.picked_spot.has_value());
  twin.click("Remove from this image", "button");
  twin.click("R1/9", "point");
  twin.settle();
  twin.key(GLFW_KEY_DELETE);
  twin.settle();
  twin.key(GLFW_KEY_Z, Mods{.ctrl = true});

  // A lasso around some points, taken off together.
  twin.click("lasso", "segment");
  const DrawnItem* canvas = twin.find("run/a.png", "canvas");
  ASSERT_NE(canvas, nullptr);
  const ImVec2 o = canvas->rect.Min;
  twin.drag({ImVec2(o.x + 5, o.y + 5), ImVec2(o.x + 200, o.y + 5), ImVec2(o.x + 200, o.y + 160),
             ImVec2(o.x + 5, o.y + 160), ImVec2(o.x + 6, o.y + 6)});
  ASSERT_GT(twin.kept.app.selection.size(), 1u);
  twin.click("selected from this image", "button");
  twin.click("pick", "segment");

  // The other picture from the list, which closes, and back; a zoom where
  // most points lie off screen.
  twin.click("run/a.png", "combo");
  twin.click("run/b.png", "row");
  EXPECT_EQ(twin.kept.app.current_image, 1u);
  twin.click("run/b.png", "combo");
  twin.click("run/a.png", "row");
  for (AppHarness* h : {&twin.plain, &twin.kept}) {
    h->app.zoom = 3.0f;
    h->app.fit_requested = false;
  }
  twin.frames(3);
}

// Every drag on the page. Those that change nothing the views are made from
// (the display sliders, the zoom, panning, the splitter, a lasso until it is
// let go, a ruler) make them again in none of their moves; a ruler drawn is
// still an edit that undo takes back.
TEST(ImageViews, KeptViewsDrawWhatFreshOnesDrawThroughEveryDragOfThePage) {
  Twin twin(twin_document());
  twin.settle();

  // The splitter, just left of the point panel.
  const DrawnItem* hint = twin.find("Click a point", "label");
  ASSERT_NE(hint, nullptr);
  const float hint_x = hint->rect.Min.x;
  float panel_x = 0.0f;
  for (const ImGuiWindow* window : twin.kept.driver.context()->Windows)
    if (std::strstr(window->Name, "##details")) panel_x = window->Pos.x;
  ASSERT_GT(panel_x, 0.0f);
  const ImVec2 split(panel_x - 4.0f, hint->rect.GetCenter().y);
  EXPECT_EQ(twin.drag({split, ImVec2(split.x - 40, split.y), ImVec2(split.x - 60, split.y + 5)}), 0);
  ASSERT_NE(twin.find("Click a point", "label"), nullptr);
  EXPECT_LT(twin.find("Click a point", "label")->rect.Min.x, hint_x - 30);

  for (const char* slider : {"brightness", "contrast"}) {
    SCOPED_TRACE(slider);
    EXPECT_EQ(twin.drag_slider(slider), 0);
  }
  EXPECT_NE(twin.kept.app.brightness, 0.0f);
  EXPECT_NE(twin.kept.app.contrast, 1.0f);

  // A lasso selects when it is let go.
  twin.click("lasso", "segment");
  const DrawnItem* fitted = twin.find("run/a.png", "canvas");
  ASSERT_NE(fitted, nullptr);
  const ImVec2 o = fitted->rect.Min;
  EXPECT_EQ(twin.drag({ImVec2(o.x + 5, o.y + 5), ImVec2(o.x + 200, o.y + 5), ImVec2(o.x + 200, o.y + 160),
                       ImVec2(o.x + 5, o.y + 160), ImVec2(o.x + 6, o.y + 6)}),
            0);
  EXPECT_GT(twin.kept.app.selection.size(), 1u);
  twin.click("pick", "segment");

  const float fitted_zoom = twin.kept.app.zoom;
  EXPECT_EQ(twin.drag_slider("zoom"), 0);
  EXPECT_NE(twin.kept.app.zoom, fitted_zoom);

  // Panned at a zoom where the picture is larger than its space.
  for (AppHarness* h : {&twin.plain, &twin.kept}) {
    h->app.zoom = 3.0f;
    h->app.fitted_zoom.reset();
  }
  twin.frames(3);
  const DrawnItem* canvas = twin.find("run/a.png", "canvas");
  ASSERT_NE(canvas, nullptr);
  const float canvas_x = canvas->rect.Min.x;
  const DrawnItem* scale = twin.find("", "scale bar");
  ASSERT_NE(scale, nullptr);
  const ImVec2 grab(scale->rect.Max.x + 60, scale->rect.Min.y - 80);  // in the picture's visible corner
  EXPECT_EQ(twin.drag({grab, ImVec2(grab.x - 20, grab.y - 20), ImVec2(grab.x - 60, grab.y - 40)}), 0);
  ASSERT_NE(twin.find("run/a.png", "canvas"), nullptr);
  EXPECT_LT(twin.find("run/a.png", "canvas")->rect.Min.x, canvas_x) << "the picture did not move";

  // A ruler: the project's, drawn from it; undo takes it back.
  twin.click("ruler", "segment");
  EXPECT_EQ(twin.drag({grab, ImVec2(grab.x + 30, grab.y - 10), ImVec2(grab.x + 90, grab.y - 30)}), 0);
  ASSERT_EQ(twin.kept.app.doc.rulers.size(), 1u);
  EXPECT_NE(twin.find("1: ", "ruler"), nullptr);
  twin.settle();
  twin.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_TRUE(twin.kept.app.doc.rulers.empty());
  EXPECT_EQ(twin.find("1: ", "ruler"), nullptr);
}

}  // namespace
}  // namespace quarvel
