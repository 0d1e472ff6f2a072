// Timing of one window frame showing the Analyses page of 10,000 named
// analyses of six phases with the chart switched on (every analysis listed,
// so 10,000 points, a hundred of them selected), drawn by the headless frame
// driver on one core; and the same frame zoomed into a corner of the chart,
// where most points lie out of view.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "app/app.h"
#include "app/pages/analyses/analyses_chart.h"
#include "app/toolkit/frame_driver.h"
#include "app/widgets/plot.h"
#include "app/widgets/theme.h"
#include "app/shell/update_frame.h"
#include "core/phase_id/phase_candidates.h"
#include "platform/fake_platform.h"

namespace {

using namespace quarvel;

struct PhaseShape {
  const char* name;
  double sio2, mgo, feo, al2o3, cao;
};

constexpr PhaseShape PHASES[] = {
    {"Olivine", 40.5, 48.0, 10.5, 0.05, 0.2},      {"Clinopyroxene", 51.5, 16.5, 6.0, 4.0, 20.5},
    {"Orthopyroxene", 54.5, 31.0, 9.5, 2.5, 1.5},  {"Plagioclase", 50.0, 0.2, 0.6, 31.0, 14.5},
    {"Silicate glass/melt", 55.0, 4.0, 7.5, 17.0, 7.0}, {"Mg-Al spinel", 0.2, 20.0, 12.0, 64.0, 0.1},
};

std::vector<SpotRow> generated_analyses(std::size_t count) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> scatter(0.0, 1.0);
  std::vector<SpotRow> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    const PhaseShape& shape = PHASES[i % std::size(PHASES)];
    auto value = [&](double mean) { return std::max(0.0, mean + scatter(random) * (0.02 * mean + 0.1)); };
    SpotRow& row = rows[i];
    row.spot.sample = "run" + std::to_string(i / 500 + 1);
    row.spot.no = static_cast<std::uint32_t>(i % 500 + 1);
    row.spot.oxides = {{"SiO2", value(shape.sio2)}, {"Al2O3", value(shape.al2o3)}, {"FeO", value(shape.feo)},
                       {"MgO", value(shape.mgo)},   {"CaO", value(shape.cao)}};
    double total = 0.0;
    for (const auto& [name, wt] : row.spot.oxides) total += wt;
    row.spot.total = total;
    row.phase = shape.name;
    row.include = true;
    row.candidates = phase_candidates(row.spot);
  }
  return rows;
}

struct ChartPage {
  App app = default_app();
  FrameDriver driver{ImVec2(1280, 760)};
  std::function<void(FrameIO&)> ui = [this](FrameIO& io) { update_frame(app, io); };

  explicit ChartPage(bool chart = true) {
    app.platform = std::make_shared<FakePlatform>();
    app.doc.spots = generated_analyses(10000);
    for (std::size_t i = 0; i < 10000; i += 100) app.selection.insert(i);
    app.page = Page::Analyses;
    app.show_chart = chart;
    driver.frames(5, ui);  // theme, fonts and panel sizes settle
  }
};

// The same page without the chart: the difference is the chart's share.
void BM_AnalysesPageNoChart10000(benchmark::State& state) {
  ChartPage page(false);
  for (auto _ : state) page.driver.frame(page.ui);
}
BENCHMARK(BM_AnalysesPageNoChart10000)->Unit(benchmark::kMillisecond);

void BM_AnalysesPageChart10000(benchmark::State& state) {
  ChartPage page;
  for (auto _ : state) page.driver.frame(page.ui);
}
BENCHMARK(BM_AnalysesPageChart10000)->Unit(benchmark::kMillisecond);

// Ctrl + scroll over the plot's lower left corner until most points are out of view.
void BM_AnalysesPageChart10000Zoomed(benchmark::State& state) {
  ChartPage page;
  if (auto transform = last_plot_transform(ANALYSES_CHART_ID)) {
    page.driver.move_mouse(ImVec2(transform->area.Min.x + 10.0f, transform->area.Max.y - 10.0f));
    page.driver.hold(Mods{.ctrl = true});
    for (int i = 0; i < 20; ++i) {
      page.driver.scroll(1.0f);
      page.driver.frame(page.ui);
    }
    page.driver.hold(Mods{});
    page.driver.move_mouse(ImVec2(-1000.0f, -1000.0f));
  }
  for (auto _ : state) page.driver.frame(page.ui);
}
BENCHMARK(BM_AnalysesPageChart10000Zoomed)->Unit(benchmark::kMillisecond);

// The chart block alone (axis choice, plot, export row) in a page-wide
// window, over the same 10,000 listed analyses: the chart's own share.
void BM_AnalysesChartBlock(benchmark::State& state) {
  App app = default_app();
  app.doc.spots = generated_analyses(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < app.doc.spots.size(); i += 100) app.selection.insert(i);
  std::vector<std::size_t> visible(app.doc.spots.size());
  for (std::size_t i = 0; i < visible.size(); ++i) visible[i] = i;
  const std::vector<std::string> oxides = {"SiO2", "Al2O3", "FeO", "MgO", "CaO"};
  FrameDriver driver(ImVec2(1280, 760));
  auto ui = [&](FrameIO&) {
    install_theme(app.dark_mode);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration);
    show_analyses_chart(app, visible, oxides);
    ImGui::End();
  };
  driver.frames(3, ui);
  for (auto _ : state) driver.frame(ui);
}
BENCHMARK(BM_AnalysesChartBlock)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
