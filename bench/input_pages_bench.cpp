// One frame of the whole window on the Phases page (13 phases, the table wider
// than the window) and on the Charge page (a sandwich of three materials with
// a minor-oxide row), drawn headless with the frame driver. A frame includes
// the shell's work: the undo checkpoint every half second, the sidebar and
// the status bar.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"

namespace quarvel {
namespace {

Project thirteen_phases() {
  Project project = default_project();
  for (int i = 0; i < 13; ++i) {
    PhaseEntry entry;
    entry.phase.name = "Phase " + std::to_string(i + 1);
    entry.choice = i == 0 ? "Silicate glass/melt" : "Olivine";
    entry.phase.comp = {40.0 + i, 0.1, 2.0, 0.05, 12.0, 0.2, 40.0 - i, 0.3, 0.0, 0.0, 0.0, 0.1, 0.0, 0.0};
    entry.spots.assign(8, entry.phase.comp);
    entry.sd = Composition{0.3, 0.01, 0.1, 0.01, 0.2, 0.01, 0.3, 0.02, 0, 0, 0, 0.01, 0, 0};
    entry.minor = {{"NiO", 0.3, 0.02, 8}};
    project.phases.push_back(std::move(entry));
  }
  project.melt = 0;
  project.spec.extra.push_back(Extra{});
  project.spec.extra[0].name = "NiO";
  return project;
}

Project sandwich() {
  Project project = thirteen_phases();
  project.charge.geometry = Geometry::SandwichABC;
  project.charge.masses = {12.5, 30.25, 8.0};
  for (std::size_t k = 0; k < 3; ++k) {
    const double shift = static_cast<double>(k);
    project.charge.materials[k].comp = {45.0 + shift, 1.0, 14.0, 0.1, 10.0, 0.2, 12.0 - shift,
                                        10.0,         3.0, 1.0,  0.5, 0.3,  1.0, 0.1};
    project.charge.materials[k].minor = {{"NiO", 0.02 * (k + 1)}};
  }
  return project;
}

void page_frames(benchmark::State& state, Page page, Project project) {
  FrameDriver driver(ImVec2(1280, 760));
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.doc.project = std::move(project);
  app.page = page;
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(3, ui);
  for (auto _ : state) driver.frame(ui);
}

void BM_PhasesPageFrame(benchmark::State& state) { page_frames(state, Page::Phases, thirteen_phases()); }
void BM_ChargePageFrame(benchmark::State& state) { page_frames(state, Page::Charge, sandwich()); }

BENCHMARK(BM_PhasesPageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChargePageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarvel
