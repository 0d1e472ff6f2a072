// Timing of undo checkpoints on a document of many analyses: what the UI
// thread does for a checkpoint after an edit (compare with the copy, copy what
// changed, later take the step whose text a worker wrote), the same with no
// edit, the whole synchronous checkpoint an undo makes, and the frame the
// window draws for the checkpoint timer when nothing changed, which compares
// nothing. Headless frames.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/project/history.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "document/doc_json.h"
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

// What changes between two checkpoints: the project's notes, one analysis's
// phase, or nothing.
enum Edit : int { NOTES = 0, ONE_ANALYSIS = 1, NOTHING = 2 };

void edit(App& app, int kind, int round) {
  if (kind == NOTES) app.doc.project.meta.notes = std::to_string(round);
  // Names of one length: the text keeps its length, so telling whether it is
  // the saved one has to compare it all.
  if (kind == ONE_ANALYSIS) app.doc.spots[app.doc.spots.size() / 2].phase = round % 2 ? "Melt" : "Mica";
}

// The CPU time the calling thread has had, in milliseconds: unlike the wall
// time, it leaves out the times the system ran another process in its stead
// (on a virtual machine, not the times the machine itself was held up).
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The UI thread's part of a frame checkpoint: starting it and the frames'
// calls that take its step once the worker wrote the text (the wait between
// them is not counted).
void BM_CheckpointOnTheUiThread(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  App app = default_app();
  app.doc = many_analyses(static_cast<std::size_t>(state.range(0)));
  edit(app, static_cast<int>(state.range(1)), 0);
  app.saved_json = doc_to_json(app.doc);  // as opened from a file
  commit_checkpoint(app);
  int round = 0;
  std::vector<double> longest_ms;
  std::vector<double> step_ms;
  std::vector<double> start_ms;
  std::size_t calls = 0;
  double longest_cpu_ms = 0;
  for (auto _ : state) {
    edit(app, static_cast<int>(state.range(1)), ++round);
    double cpu_start = thread_cpu_ms();
    Clock::time_point start = Clock::now();
    start_checkpoint(app);
    Clock::duration spent = Clock::now() - start;
    longest_cpu_ms = std::max(longest_cpu_ms, thread_cpu_ms() - cpu_start);
    double longest = std::chrono::duration<double, std::milli>(spent).count();
    start_ms.push_back(longest);
    for (;;) {
      cpu_start = thread_cpu_ms();
      start = Clock::now();
      const bool done = finish_checkpoint(app, false);
      const Clock::duration call = Clock::now() - start;
      longest_cpu_ms = std::max(longest_cpu_ms, thread_cpu_ms() - cpu_start);
      ++calls;
      spent += call;
      longest = std::max(longest, std::chrono::duration<double, std::milli>(call).count());
      if (done) {
        step_ms.push_back(std::chrono::duration<double, std::milli>(call).count());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    longest_ms.push_back(longest);
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
  }
  // The longest call of each step: its median, and the longest of all (which
  // on a shared machine also counts the times the thread was not running, and
  // the longest CPU time of a call, which does not); the same of the call that
  // starts the checkpoint and of the one that takes the step.
  std::ranges::sort(longest_ms);
  state.counters["longest_call_ms_median"] = longest_ms[longest_ms.size() / 2];
  state.counters["longest_call_ms_max"] = longest_ms.back();
  state.counters["longest_call_cpu_ms_max"] = longest_cpu_ms;
  std::ranges::sort(start_ms);
  state.counters["start_call_ms_median"] = start_ms[start_ms.size() / 2];
  state.counters["start_call_ms_max"] = start_ms.back();
  std::ranges::sort(step_ms);
  state.counters["step_call_ms_median"] = step_ms[step_ms.size() / 2];
  state.counters["step_call_ms_max"] = step_ms.back();
  state.counters["calls_per_step"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["undo_steps"] = static_cast<double>(app.undo.size());
  state.counters["snapshot_bytes"] = static_cast<double>(app.snapshot.size());
}
// A fixed number of rounds: each also waits for the worker to write the text
// (a third of a second at 100,000 analyses), which the timing leaves out.
BENCHMARK(BM_CheckpointOnTheUiThread)
    ->ArgsProduct({{10000, 100000}, {NOTES, ONE_ANALYSIS, NOTHING}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole checkpoint on the calling thread, as undo and redo take it.
void BM_CheckpointAfterAnEdit(benchmark::State& state) {
  App app = default_app();
  app.doc = many_analyses(static_cast<std::size_t>(state.range(0)));
  commit_checkpoint(app);
  int round = 0;
  for (auto _ : state) {
    edit(app, NOTES, ++round);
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
  driver.set_app_changed_outside(false);  // as in the window: only input edits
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
