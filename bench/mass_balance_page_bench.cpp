// Timing of one window frame showing the Mass balance page of a calculated
// five-phase project with 2,000 Monte Carlo draws, drawn by the headless frame
// driver on one core: in a window of 1280 x 760 (the top of the page), and on
// a display tall enough to show the whole page at once (histogram, scatter of
// 2,000 points, every table).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "app/app.h"
#include "app/project/calculate.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "document/doc_json.h"
#include "platform/fake_platform.h"

namespace {

void BM_MassBalancePageFrame(benchmark::State& state) {
  using namespace quarvel;
  std::ifstream in(std::string(QUARVEL_TEST_DATA_DIR) + "/projects/five_phase_mc.quarvel", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = doc_from_json_str(text);
  if (!doc) {
    state.SkipWithError("the five-phase project cannot be read");
    return;
  }
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.doc = std::move(*doc);
  app.doc.project.draws = 2000;
  app.page = Page::MassBalance;
  calculate(app, true);
  FrameDriver driver(ImVec2(1280, static_cast<float>(state.range(0))));
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(5, ui);  // theme, fonts and panel sizes settle
  for (auto _ : state) driver.frame(ui);
  if (!app.result || !app.result->ok() || !(*app.result)->monte_carlo) state.SkipWithError("no Monte Carlo result");
}
BENCHMARK(BM_MassBalancePageFrame)->Arg(760)->Arg(4200)->Unit(benchmark::kMillisecond);

// The same page while its result is stale: the phases name the 4,000
// analyses their means came from, and an input changed after the calculation.
void BM_MassBalancePageFrameStale(benchmark::State& state) {
  using namespace quarvel;
  std::ifstream in(std::string(QUARVEL_TEST_DATA_DIR) + "/projects/five_phase_mc.quarvel", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = doc_from_json_str(text);
  if (!doc) {
    state.SkipWithError("the five-phase project cannot be read");
    return;
  }
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.doc = std::move(*doc);
  std::size_t id = 0;
  for (PhaseEntry& phase : app.doc.project.phases)
    for (std::size_t i = 0; i < 4000 / app.doc.project.phases.size(); ++i, ++id)
      phase.spot_ids.push_back("RUN_" + std::to_string(id / 250) + "_QNT/" + std::to_string(id % 250 + 1));
  app.page = Page::MassBalance;
  calculate(app, false);
  app.doc.project.joint_tol *= 2.0;
  FrameDriver driver(ImVec2(1280, 760));
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(5, ui);  // theme, fonts and panel sizes settle
  for (auto _ : state) driver.frame(ui);
  if (app.calc_json.empty() || !app.result) state.SkipWithError("no result");
}
BENCHMARK(BM_MassBalancePageFrameStale)->Unit(benchmark::kMillisecond);

}  // namespace
