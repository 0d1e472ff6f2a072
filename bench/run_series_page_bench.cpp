// Timing of one window frame of the Run series page with 50 runs of 2 to 12
// phases each (so 5 fixed and a dozen mode columns, each run with Monte Carlo
// intervals), on the temperature axis with its point labels: the quantity
// list is rebuilt, the whole table and the chart are drawn, on one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"
#include "project_generator.h"

namespace {

void BM_RunSeriesPageFrame(benchmark::State& state) {
  using namespace quarvel;
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  for (std::size_t i = 0; i < 50; ++i) {
    Project project = bench::generated_project({.phases = 2 + i % 11, .sandwich = false, .seed = i + 1, .draws = 200});
    project.meta.run_id = "R-" + std::to_string(i + 1);
    project.meta.temperature = std::to_string(1150 + 5 * i) + " C";
    app.runs.push_back(make_series_run(project.meta.run_id + ".quarvel", std::move(project)));
  }
  app.page = Page::RunSeries;
  app.series_axis = 1;
  FrameDriver driver(ImVec2(1280, 760));
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(5, ui);  // theme, fonts and panel sizes settle
  for (auto _ : state) driver.frame(ui);
}
BENCHMARK(BM_RunSeriesPageFrame)->Unit(benchmark::kMillisecond);

}  // namespace
