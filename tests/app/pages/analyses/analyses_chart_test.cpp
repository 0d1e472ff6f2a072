/*
 * Tests the chart block by itself, drawn in a bare window by a frame driver, without the rest of
 * the page. The Chart fixture owns the app, the visible rows and the offered oxides, and passes
 * them to show_analyses_chart in each frame; tests change these fields, run frames and then read
 * the drawn items, the picked row or the pending export. Exports are compared with what the logic
 * functions return for the same input, so their exact format isn't repeated here.
 */
#include "app/pages/analyses/analyses_chart.h"

#include <gtest/gtest.h>

#include "app/pages/analyses/analyses_chart_logic.h"
#include "app/toolkit/frame_driver.h"
#include "app/widgets/plot.h"
#include "app/widgets/theme.h"
#include "app/analyses_rows.h"

namespace quarvel {
namespace {

using testing::named_analysis;

// The chart block alone in a window, over two olivines, a clinopyroxene, an
// unnamed analysis and a glass without MgO.
struct Chart {
  App app = default_app();
  // Indices into app.doc.spots, in the order in which the table would show them.
  std::vector<std::size_t> visible = {0, 1, 2, 3, 4};
  std::vector<std::string> oxides = {"SiO2", "FeO", "MgO"};
  std::optional<std::size_t> picked;
  FrameDriver driver{ImVec2(1100, 700)};
  // The lambda holds a pointer to this object, so a Chart must not be copied or moved: the copy
  // would go on drawing the original.
  std::function<void(FrameIO&)> ui = [this](FrameIO&) {
    install_theme(app.dark_mode);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1100, 700));
    ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration);
    // Frames without a pick leave the old value in place, so a pick survives the extra frame in
    // click; a test has to reset it before it checks that nothing is picked.
    if (auto row = show_analyses_chart(app, visible, oxides)) picked = row;
    ImGui::End();
  };

  Chart() {
    app.doc.spots = {
        named_analysis("ol", 7, "Olivine", {{"SiO2", 40.5}, {"FeO", 9.0}, {"MgO", 49.0}}),
        named_analysis("cpx", 1, "Clinopyroxene", {{"SiO2", 52.0}, {"MgO", 17.0}}),
        named_analysis("x", 2, "Unidentified", {{"SiO2", 48.0}, {"MgO", 10.0}}),
        named_analysis("ol", 8, "Olivine", {{"SiO2", 41.0}, {"MgO", 47.5}}),
        named_analysis("gl", 1, "Silicate glass/melt", {{"SiO2", 70.0}}),
    };
    driver.frames(3, ui);
  }
  // The result points to an item of the driver's list, so callers take what they need from it
  // before they run another frame.
  const DrawnItem* find(std::string_view text, std::string_view kind) const {
    for (const auto& item : driver.drawn())
      if (item.text == text && item.kind == kind) return &item;
    return nullptr;
  }
  std::vector<std::string> legend() const {
    std::vector<std::string> names;
    for (const auto& item : driver.drawn())
      if (item.kind == "legend") names.push_back(item.text);
    return names;
  }
  // Without a drawn plot this gives a position outside the window, where a click hits nothing.
  ImVec2 screen_of(double x, double y) const {
    const auto transform = last_plot_transform(ANALYSES_CHART_ID);
    return transform ? transform->to_screen(PlotPoint{x, y}) : ImVec2(-1, -1);
  }
  // The extra frame lets the effect of the click show up in the drawn items.
  void click(ImVec2 at) {
    driver.click(at, ui);
    driver.frame(ui);
  }
};

// No axis has been chosen yet, so the block fills in its preferred names and stores them in the
// app. The glass has no MgO and therefore no legend entry.
TEST(AnalysesChart, StartsWithSiO2AgainstMgOAndLegendsOnlyPhasesWithPoints) {
  Chart chart;
  EXPECT_EQ(chart.app.chart_x, "SiO2");
  EXPECT_EQ(chart.app.chart_y, "MgO");
  ASSERT_NE(chart.find("SiO2", "combo"), nullptr);
  ASSERT_NE(chart.find("MgO", "combo"), nullptr);
  EXPECT_LT(chart.find("SiO2", "combo")->rect.Max.x, chart.find("MgO", "combo")->rect.Min.x);
  const DrawnItem* hint = chart.find(
      "Rows shown in the table are plotted. Click a point to select its row; drag to pan, Ctrl + scroll to zoom, "
      "double-click to reset.",
      "label");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->colour, palette().text_secondary);
  EXPECT_EQ(hint->size, 13.0f);
  EXPECT_EQ(chart.legend(), (std::vector<std::string>{"Clinopyroxene", "Olivine", "Unidentified"}));
  for (const char* link : {"Save SVG", "Save PNG (300 dpi)", "Save chart data"})
    EXPECT_NE(chart.find(link, "link"), nullptr) << link;
}

// Hiding row 2 removes "Unidentified" from the legend, yet its ring still brings in the entry
// "selected". A selection without a point must not leave an empty entry behind.
TEST(AnalysesChart, SelectedRowsGetRingsEvenWhenTheFilterHidesThem) {
  Chart chart;
  chart.visible = {0, 1, 3};
  chart.app.selection = {2};
  chart.driver.frames(2, chart.ui);
  EXPECT_EQ(chart.legend(), (std::vector<std::string>{"Clinopyroxene", "Olivine", "selected"}));
  chart.app.selection = {4};  // no MgO: no ring
  chart.driver.frames(2, chart.ui);
  EXPECT_EQ(chart.legend(), (std::vector<std::string>{"Clinopyroxene", "Olivine"}));
}

TEST(AnalysesChart, AClickPicksTheNearestShownRowAndEmptySpacePicksNothing) {
  Chart chart;
  const ImVec2 cpx = chart.screen_of(52.0, 17.0);
  // Misses the point on purpose by 5 in both directions, about 7.1 in all, which is inside the
  // picking distance of 12.
  chart.click(ImVec2(cpx.x + 5.0f, cpx.y - 5.0f));
  EXPECT_EQ(chart.picked, 1u);
  chart.picked.reset();
  const ImVec2 empty = chart.screen_of(46.0, 30.0);
  chart.click(empty);
  EXPECT_EQ(chart.picked, std::nullopt);
}

// After the x axis changes to Total, both exports must use the new axis; one that kept SiO2 would
// fail the comparison.
TEST(AnalysesChart, ChoosingAnAxisStoresItAndTheExportsFollowIt) {
  Chart chart;
  chart.click(chart.find("SiO2", "combo")->rect.GetCenter());
  // Entries of the opened list have the kind "row", which tells them from the closed box of kind
  // "combo".
  const DrawnItem* total = chart.find("Total", "row");
  ASSERT_NE(total, nullptr);
  chart.click(total->rect.GetCenter());
  EXPECT_EQ(chart.app.chart_x, "Total");
  EXPECT_NE(chart.find("Total", "combo"), nullptr);

  // The block writes no file itself: it leaves a request in the app, whose type tells bytes ready
  // to save from an SVG that still has to be rendered.
  chart.click(chart.find("Save chart data", "link")->rect.GetCenter());
  const auto* csv = std::get_if<SaveBytes>(&chart.app.export_request);
  ASSERT_NE(csv, nullptr);
  EXPECT_EQ(csv->name, "analyses_chart.csv");
  EXPECT_EQ(std::string(csv->bytes.begin(), csv->bytes.end()),
            analyses_chart_csv("Total", "MgO", chart.visible, chart.app.doc.spots));

  chart.click(chart.find("Save PNG (300 dpi)", "link")->rect.GetCenter());
  const auto* png = std::get_if<RenderPng>(&chart.app.export_request);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->name, "analyses_chart.png");
  // 300 dpi against the 96 units per inch of SVG is 3.125, so the figure 560 units wide becomes
  // 1750 pixels wide.
  EXPECT_EQ(png->scale, 3.125f);
  EXPECT_EQ(png->svg, analyses_figure_svg(phase_groups(chart.app.doc.spots, chart.app.dark_mode), chart.visible,
                                          chart.app.doc.spots, "Total", "MgO"));
}

}  // namespace
}  // namespace quarvel
