/*
 * Drives a plot frame by frame and checks what it reports and draws. A test sets the options and
 * items of PlotHarness, gives the driver mouse or key input, runs frames, then reads the newest
 * response, the transform last used or the list of drawn items. Screen positions are worked out
 * from that transform, so a frame must be drawn before the pointer can be aimed. Automatic bounds
 * and legend entries are also checked directly, without a window.
 */
#include "app/widgets/plot.h"

#include <gtest/gtest.h>

#include "app/toolkit/frame_driver.h"

namespace quarvel {
namespace {

ImVec2 operator+(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

// Draws one plot in a window that fills the display and keeps its response.
struct PlotHarness {
  FrameDriver driver{ImVec2(800, 400)};
  PlotOptions options;
  PlotItems items;
  std::vector<PlotResponse> responses;  // of every frame
  // Captures this, so a harness must stay where it was built: a copy would go on drawing the
  // original's plot.
  std::function<void(FrameIO&)> ui = [this](FrameIO&) {
    install_theme(true);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 400));
    ImGui::Begin("plot test", nullptr, ImGuiWindowFlags_NoDecoration);
    // The name is also the key by which last_plot_transform_in finds the plot; change both
    // together.
    responses.push_back(show_plot("test plot", options, items));
    ImGui::End();
  };
  void frames(int n = 1) { driver.frames(n, ui); }
  // Needs a frame with the plot already drawn, since the optional is read unchecked.
  PlotTransform transform() const { return *last_plot_transform_in(driver); }
  static std::optional<PlotTransform> last_plot_transform_in(const FrameDriver& d) {
    // ImGui works on one global current context, so the driver's own is made current before the
    // lookup.
    ImGui::SetCurrentContext(d.context());
    return last_plot_transform("test plot");
  }
  // Looks back from the newest frame, through at most n of them, and gives the latest click found.
  std::optional<PlotPoint> clicked_in_last_frames(int n) const {
    for (int i = 0; i < n && i < static_cast<int>(responses.size()); ++i)
      if (auto c = responses[responses.size() - 1 - i].clicked) return c;
    return std::nullopt;
  }
};

// (1, 1) lies in both series, which the hover test uses for its tie. The first series has one
// colour for all its points, the second one colour per point.
PlotItems two_series() {
  PlotItems items;
  items.add(PlotPointSeries{"first", {{0, 0}, {1, 1}, {2, 4}}, {Rgba{1, 2, 3}}, 3.0f});
  items.add(PlotPointSeries{"", {{1, 1}, {3, 9}}, {Rgba{4, 5, 6}, Rgba{7, 8, 9}}, 3.0f});
  return items;
}

TEST(Plot, ClickReportsThePlotValueAndTheHoveredPoint) {
  PlotHarness h;
  h.options.pan = h.options.zoom = false;
  h.options.bounds = PlotBounds{-1, 4, -1, 10};
  h.items = two_series();
  h.frames(2);
  const PlotTransform t = h.transform();
  EXPECT_GT(t.area.GetWidth(), 600.0f);
  EXPECT_LT(t.area.GetHeight(), 200.0f);  // axis texts take their share of the 200 points
  // The click runs frames of its own, hence the ui argument; the last of them must report it.
  h.driver.click(t.to_screen({2.5, 3.0}), h.ui);
  auto clicked = h.clicked_in_last_frames(1);
  ASSERT_TRUE(clicked);
  // The pointer sits on whole points, and 5 units over more than 600 points is under 0.0084 a
  // point.
  EXPECT_NEAR(clicked->x, 2.5, 0.01);
  EXPECT_NEAR(clicked->y, 3.0, 0.05);

  // (1, 1) is in both series: the earlier item wins.
  h.driver.move_mouse(t.to_screen({1.0, 1.0}) + ImVec2(2, 0));
  h.frames(2);
  EXPECT_EQ(h.responses.back().hovered_point, (PointRef{0, 1}));
  h.driver.move_mouse(t.to_screen({3.0, 9.0}) + ImVec2(0, 3));
  h.frames(2);
  EXPECT_EQ(h.responses.back().hovered_point, (PointRef{1, 1}));
  // Inside the area but far from any point: (2, 4) is one unit of x away, which is over 120
  // points.
  h.driver.move_mouse(t.to_screen({3.0, 4.0}));
  h.frames(2);
  EXPECT_TRUE(h.responses.back().hovered);
  EXPECT_EQ(h.responses.back().hovered_point, std::nullopt);
  // Outside the plot area: nothing hovered, no pointer value.
  h.driver.move_mouse(ImVec2(2, 2));
  h.frames(2);
  EXPECT_FALSE(h.responses.back().hovered);
  EXPECT_FALSE(h.responses.back().pointer);
}

TEST(Plot, DragPansCtrlWheelZoomsDoubleClickResets) {
  PlotHarness h;
  h.items = two_series();
  h.frames(2);
  const PlotTransform before = h.transform();
  const PlotBounds automatic = before.bounds;
  // The default options widen by the same 0.06: x from 0 to 3 becomes -0.18 to 3.18.
  EXPECT_EQ(automatic, auto_bounds(h.items, 0.06));

  // A drag of 100 points to the right moves the view left by as much.
  const ImVec2 start = before.area.GetCenter();
  h.driver.move_mouse(start);
  h.frames(1);
  h.driver.mouse_down(true);
  h.frames(1);
  for (int i = 1; i <= 10; ++i) {
    h.driver.move_mouse(start + ImVec2(10.0f * i, 0));
    h.frames(1);
  }
  h.driver.mouse_down(false);
  h.frames(1);
  EXPECT_FALSE(h.clicked_in_last_frames(3)) << "the end of a drag is no click";
  const PlotBounds panned = h.transform().bounds;
  const double per_point = (automatic.x_max - automatic.x_min) / before.area.GetWidth();
  EXPECT_LT(panned.x_min, automatic.x_min);
  // The margin of 12 points leaves room for one 10-point move lost to the drag threshold.
  EXPECT_NEAR(automatic.x_min - panned.x_min, 100.0 * per_point, 12.0 * per_point);  // the threshold is not panned
  EXPECT_DOUBLE_EQ(panned.y_min, automatic.y_min);

  // The view stays where the user left it while the data change.
  h.items.add(PlotVLine{100.0, 1.0f, Rgba{}});
  // An automatic view would now stretch to x = 100.
  h.frames(2);
  EXPECT_EQ(h.transform().bounds, panned);

  // The wheel alone leaves the view; with Ctrl it zooms in about the pointer.
  const PlotTransform t = h.transform();
  // The toolkit keeps the pointer on whole points.
  const ImVec2 centre = t.area.GetCenter();
  const ImVec2 at(std::floor(centre.x) + 50.0f, std::floor(centre.y) + 20.0f);
  const PlotPoint under = t.to_plot(at);
  h.driver.move_mouse(at);
  h.frames(1);
  h.driver.scroll(1.0f);
  h.frames(1);
  EXPECT_EQ(h.transform().bounds, panned);
  // The scroll carries no modifier itself, so a key event with Ctrl set goes before it.
  h.driver.tap_key(0, Mods{.ctrl = true});
  h.driver.scroll(2.0f);
  h.frames(1);
  const PlotTransform zoomed = h.transform();
  // A scroll of 2 leaves 0.81 of the span, which is 0.9 squared.
  EXPECT_NEAR(zoomed.bounds.x_max - zoomed.bounds.x_min, (panned.x_max - panned.x_min) * 0.81, 1e-9);
  const PlotPoint still = zoomed.to_plot(at);
  // The pointer is about 50 points right of the centre and 20 below it, so a zoom about the centre
  // would fail here.
  EXPECT_NEAR(still.x, under.x, 1e-3);
  EXPECT_NEAR(still.y, under.y, 1e-3);

  // A double click goes back to the automatic view of the current items.
  h.driver.click(at, h.ui);
  h.driver.click(at, h.ui);
  // The line at x = 100 counts now, so this is not the view the test began with.
  EXPECT_EQ(h.transform().bounds, auto_bounds(h.items, 0.06));
}

TEST(Plot, FixedChartNeitherPansNorZooms) {
  PlotHarness h;
  h.options.pan = h.options.zoom = false;
  h.items = two_series();
  h.frames(2);
  const PlotTransform before = h.transform();
  const ImVec2 start = before.area.GetCenter();
  h.driver.move_mouse(start);
  h.frames(1);
  h.driver.mouse_down(true);
  h.frames(1);
  h.driver.move_mouse(start + ImVec2(80, 30));
  h.frames(2);
  h.driver.mouse_down(false);
  h.frames(1);
  h.driver.tap_key(0, Mods{.ctrl = true});
  h.driver.scroll(3.0f);
  h.frames(1);
  // One comparison covers both the drag and the Ctrl wheel.
  EXPECT_EQ(h.transform().bounds, before.bounds);
}

TEST(Plot, AutomaticViewCountsBarsFromZeroAndLinesButNotTexts) {
  PlotItems items;
  items.add(PlotBarSeries{"", {PlotBar{2.0, 5.0, 0.6, Rgba{}}, PlotBar{4.0, NAN, 0.6, Rgba{}}}});
  items.add(PlotVLine{-3.0, 1.0f, Rgba{}});
  items.add(PlotText{{100.0, 100.0}, "far away", Rgba{}});
  items.add(PlotErrorBar{1.0, -2.0, 1.0, 1.0f, Rgba{}});
  // The bar at 2 is 0.6 wide and ends at 2.3; the NAN bar at 4 adds nothing, not even its x. The
  // vertical line sets the left edge, the error bar the bottom.
  EXPECT_EQ(auto_bounds(items, 0.0), (PlotBounds{-3.0, 2.3, -2.0, 5.0}));
  const PlotBounds widened = auto_bounds(items, 0.1);
  // The span of 7 grows by 0.7 at both ends.
  EXPECT_DOUBLE_EQ(widened.y_min, -2.7);
  EXPECT_DOUBLE_EQ(widened.y_max, 5.7);
  EXPECT_EQ(auto_bounds(PlotItems{}, 0.06), (PlotBounds{0, 1, 0, 1}));
}

TEST(Plot, LegendListsEachNamedSeriesOnceInItsFirstColour) {
  PlotItems items;
  items.add(PlotPointSeries{"Olivine", {{0, 0}}, {Rgba{1, 1, 1}, Rgba{2, 2, 2}}});
  items.add(PlotBarSeries{"fitted", {PlotBar{0, 1, 1, Rgba{3, 3, 3}}}});
  items.add(PlotPointSeries{"", {{1, 1}}, {Rgba{4, 4, 4}}});
  items.add(PlotPointSeries{"Olivine", {{2, 2}}, {Rgba{5, 5, 5}}});
  const auto entries = legend_entries(items);
  // The unnamed series gets no entry, and the second Olivine adds neither an entry nor its colour.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Olivine");
  EXPECT_EQ(entries[0].colour, (Rgba{1, 1, 1}));
  EXPECT_EQ(entries[1].name, "fitted");
  EXPECT_EQ(entries[1].colour, (Rgba{3, 3, 3}));

  PlotHarness h;
  h.items = items;
  h.frames(2);
  int legend = 0;
  for (const DrawnItem& item : h.driver.drawn()) legend += item.kind == "legend";
  EXPECT_EQ(legend, 2);
  h.options.legend = false;
  h.frames(1);
  for (const DrawnItem& item : h.driver.drawn()) EXPECT_NE(item.kind, "legend");
}

// Vertices the plot put in the window's draw list in the last frame.
int plot_vertices(const PlotHarness& h) {
  ImGui::SetCurrentContext(h.driver.context());
  // ImGui keeps this data valid from the end of a frame until the next one begins.
  const ImDrawData* data = ImGui::GetDrawData();
  int count = 0;
  // Axes and texts are counted too, so a count means something only beside that of an otherwise
  // equal plot.
  for (int l = 0; l < data->CmdListsCount; ++l) count += data->CmdLists[l]->VtxBuffer.Size;
  return count;
}

TEST(Plot, ACloudOfOneColourDrawsEachHalfPixelOnceAndRingsAlways) {
  auto vertices_of = [](PlotPointSeries series) {
    PlotHarness h;
    h.options.bounds = PlotBounds{0, 1000, 0, 1000};
    h.items.add(std::move(series));
    h.frames(2);
    return plot_vertices(h);
  };
  std::vector<PlotPoint> spread, piled;
  for (int i = 0; i < 400; ++i) {
    // 2 units are over a point apart on an area more than 600 points wide, so no two dots share a
    // half pixel.
    spread.push_back({static_cast<double>(i) * 2.0, 500.0});
    piled.push_back({500.0, 500.0});
  }
  const int empty = vertices_of(PlotPointSeries{"", {}, {Rgba{1, 2, 3}}, 3.5f});
  const int one = vertices_of(PlotPointSeries{"", {{500.0, 500.0}}, {Rgba{1, 2, 3}}, 3.5f});
  const int per_dot = one - empty;
  ASSERT_GT(per_dot, 0);
  EXPECT_EQ(vertices_of(PlotPointSeries{"", spread, {Rgba{1, 2, 3}}, 3.5f}), empty + 400 * per_dot);
  // 400 dots on one spot cost as much as one.
  EXPECT_EQ(vertices_of(PlotPointSeries{"", piled, {Rgba{1, 2, 3}}, 3.5f}), one);
  // Points of their own colours, and rings, are all drawn.
  EXPECT_EQ(vertices_of(PlotPointSeries{"", piled, {Rgba{1, 2, 3}, Rgba{4, 5, 6}}, 3.5f}), empty + 400 * per_dot);
  // The final false asks for rings, which are not merged even in a single colour.
  PlotPointSeries rings{"", piled, {Rgba{1, 2, 3}}, 3.5f, false};
  const int one_ring = vertices_of(PlotPointSeries{"", {{500.0, 500.0}}, {Rgba{1, 2, 3}}, 3.5f, false});
  EXPECT_EQ(vertices_of(rings), empty + 400 * (one_ring - empty));
}

TEST(Plot, TickTextsComeFromTheLabelFunctionAndNeverOverlap) {
  PlotHarness h;
  h.options.pan = h.options.zoom = false;
  const std::vector<std::string> names{"SiO2", "TiO2", "Al2O3"};
  h.options.x.ticks = std::vector<double>{-1, 0, 1, 2, 3};
  // Holds the names by reference, so they must outlive the frames drawn with this label.
  h.options.x.label = [&](double v) { return run_tick_label(v, names); };
  h.options.x.title = "Oxide";
  h.options.y.title = "Residual";
  h.items.add(PlotBarSeries{"", {PlotBar{0, 1, 0.6, Rgba{}}, PlotBar{1, -1, 0.6, Rgba{}}, PlotBar{2, 2, 0.6, Rgba{}}}});
  h.frames(2);
  std::vector<const DrawnItem*> x_ticks;
  const PlotTransform t = h.transform();
  // Both axes draw items of kind tick; those below the plot area are the x axis's.
  for (const DrawnItem& item : h.driver.drawn())
    if (item.kind == "tick" && item.rect.Min.y > t.area.Max.y) x_ticks.push_back(&item);
  // -1 and 3 have no name, and they lie outside the automatic view, about -0.46 to 2.46.
  ASSERT_EQ(x_ticks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(x_ticks[i]->text, names[i]);
    EXPECT_NEAR(x_ticks[i]->rect.GetCenter().x, t.x_to_screen(static_cast<double>(i)), 1.0f);
  }
  ASSERT_NE(h.driver.find("Oxide"), nullptr);
  ASSERT_NE(h.driver.find("Residual"), nullptr);
  EXPECT_LT(h.driver.find("Residual")->rect.Max.x, t.area.Min.x);

  // A hundred labels on 800 points: the ones that would collide are left out.
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back("Label " + std::to_string(i));
  std::vector<double> positions;
  for (int i = 0; i < 100; ++i) positions.push_back(i);
  h.options.x.ticks = positions;
  h.options.x.label = [&](double v) { return run_tick_label(v, many); };
  // Stretches the automatic view to the last label; the bars alone end at 2.3.
  h.items.add(PlotVLine{99.0, 1.0f, Rgba{}});
  h.frames(1);
  float right = -FLT_MAX;
  int shown = 0;
  for (const DrawnItem& item : h.driver.drawn()) {
    // Passes over the y axis's ticks, whose texts do not begin this way.
    if (item.kind != "tick" || item.text.rfind("Label", 0) != 0) continue;
    EXPECT_GT(item.rect.Min.x, right);
    right = item.rect.Max.x;
    ++shown;
  }
  // Without a lower limit, a plot with no labels would pass the overlap check.
  EXPECT_GT(shown, 5);
  EXPECT_LT(shown, 100);
}

}  // namespace
}  // namespace quarvel
