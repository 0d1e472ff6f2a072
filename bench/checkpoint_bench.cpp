// Timing of undo checkpoints on a document of many analyses: the checkpoint
// after an edit (the whole document serialised and compared) and the frame the
// window draws for the checkpoint timer when nothing changed, which compares
// nothing. Headless frames on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/project/history.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"

namespace {

using namespace quarvel;

Doc many_analyses(std::size_t count) {
  Doc doc = start_document();
  constexpr const char* OXIDES[13] = {"Na2O", "MgO", "Al2O3", "SiO2", "K2O", "CaO", "TiO2",
                                      "Cr2O3", "MnO", "FeO", "NiO", "P2O5", "Cl"};
  doc.spots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SpotRow row;
    row.spot.group = "BENCH";
    row.spot.sample = "RUN_" + std::to_string(i / 250) + "_QNT";
    row.spot.no = static_cast<std::uint32_t>(i % 250 + 1);
    for (std::size_t k = 0; k < 13; ++k)
      row.spot.oxides.emplace_back(OXIDES[k], 10.0 + std::sin(static_cast<double>(i * 13 + k)));
    row.spot.total = 100.0;
    row.spot.time = "2026/01/15 10:00:00";
    row.spot.source = "bench/" + row.spot.sample;
    row.phase = "Olivine";
    doc.spots.push_back(std::move(row));
  }
  return doc;
}

// One edit, then its checkpoint.
void BM_CheckpointAfterAnEdit(benchmark::State& state) {
  App app = default_app();
  app.doc = many_analyses(static_cast<std::size_t>(state.range(0)));
  commit_checkpoint(app);
  int edit = 0;
  for (auto _ : state) {
    app.doc.project.meta.notes = std::to_string(++edit);
    commit_checkpoint(app);
  }
  state.counters["snapshot_bytes"] = static_cast<double>(app.snapshot.size());
}
BENCHMARK(BM_CheckpointAfterAnEdit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Whole-window frames the window draws for its timer alone, each past the
// checkpoint spacing: with no input since the last checkpoint none compares.
void BM_QuietFrameWithCheckpointDue(benchmark::State& state) {
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.doc = many_analyses(static_cast<std::size_t>(state.range(0)));
  app.page = Page::Phases;
  FrameDriver driver(ImVec2(1280, 760));
  auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(3, ui, 0.6);
  auto quiet = [&app](FrameIO& io) {
    io.quiet = true;
    update_frame(app, io);
  };
  driver.frames(2, quiet, 0.6);
  for (auto _ : state) driver.frame(quiet, 0.6);
}
BENCHMARK(BM_QuietFrameWithCheckpointDue)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
