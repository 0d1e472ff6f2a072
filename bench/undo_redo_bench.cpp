// Timing of undo and redo on a document of 10,000 or 100,000 analyses, as
// the keys call them: what the UI thread spends on one step. Between two
// timed steps the history is given the time a person takes between two key
// presses (the work it does in the background then is not counted), except
// in the "quick" cases, where the next key follows at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/project/history.h"
#include "core/phase_id/phase_candidates.h"
#include "document/doc_json.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

// Olivine, clinopyroxene and glass analyses with a little scatter.
Doc analyses_document(std::size_t count) {
  constexpr const char* OXIDES[10] = {"Na2O", "MgO", "Al2O3", "SiO2", "K2O", "CaO", "TiO2", "MnO", "FeO", "P2O5"};
  constexpr double MAKES[3][10] = {{0.0, 45.2, 0.05, 39.9, 0.0, 0.25, 0.01, 0.2, 14.0, 0.01},
                                   {0.36, 16.5, 3.4, 51.9, 0.0, 20.4, 0.6, 0.15, 5.6, 0.01},
                                   {3.1, 4.2, 16.3, 56.2, 1.4, 7.3, 1.1, 0.12, 6.9, 0.3}};
  Doc doc = start_document();
  doc.spots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SpotRow row;
    row.spot.group = "UNDO";
    row.spot.sample = "RUN_" + std::to_string(i / 200) + "_QNT";
    row.spot.no = static_cast<std::uint32_t>(i % 200 + 1);
    for (std::size_t k = 0; k < 10; ++k) {
      const double value = MAKES[i % 3][k] * (1.0 + 0.03 * std::cos(static_cast<double>(i * 10 + k)));
      row.spot.oxides.emplace_back(OXIDES[k], value);
      row.spot.total += value;
    }
    row.spot.time = "2026/02/03 09:30:00";
    row.candidates = phase_candidates(row.spot);
    row.phase = i % 3 == 2 ? "Silicate glass/melt" : "";
    doc.spots.push_back(std::move(row));
  }
  return doc;
}

// An edit of one analysis, taken as an undo step the way the window's frames take it.
void edit_and_checkpoint(App& app, int round) {
  app.doc.spots[static_cast<std::size_t>(round * 7919) % app.doc.spots.size()].population = std::to_string(round);
  note_document_changed(app);
  start_checkpoint(app);
  finish_checkpoint(app, true);
}

// The pause between two key presses: the history's background work finishes.
void pause_between_keys(App& app) { wait_for_history_work(app); }

double timed_step(App& app, bool undo) {
  const Clock::time_point start = Clock::now();
  undo_redo(app, undo);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

enum Case : int { UNDO_AGAIN = 0, REDO_AFTER_UNDO = 1, UNDO_AFTER_EDIT = 2, QUICK_UNDO_AGAIN = 3, QUICK_REDO = 4 };

void BM_UndoRedo(benchmark::State& state) {
  App app = default_app();
  app.doc = analyses_document(static_cast<std::size_t>(state.range(0)));
  const Case kind = static_cast<Case>(state.range(1));
  commit_checkpoint(app);
  constexpr int STEPS = 8;
  int round = 0;
  for (; round < STEPS; ++round) edit_and_checkpoint(app, round);
  pause_between_keys(app);
  std::vector<double> seconds;
  for (auto _ : state) {
    double spent = 0.0;
    switch (kind) {
      case UNDO_AGAIN:
      case QUICK_UNDO_AGAIN:
        if (app.undo.empty()) {
          while (!app.redo.empty()) undo_redo(app, false);
          pause_between_keys(app);
        }
        spent = timed_step(app, true);
        if (kind == UNDO_AGAIN) pause_between_keys(app);
        break;
      case REDO_AFTER_UNDO:
      case QUICK_REDO:
        undo_redo(app, true);
        if (kind == REDO_AFTER_UNDO) pause_between_keys(app);
        spent = timed_step(app, false);
        pause_between_keys(app);
        break;
      case UNDO_AFTER_EDIT:
        edit_and_checkpoint(app, ++round);
        pause_between_keys(app);
        spent = timed_step(app, true);
        pause_between_keys(app);
        break;
    }
    seconds.push_back(spent);
    state.SetIterationTime(spent);
  }
  std::ranges::sort(seconds);
  state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
  state.counters["max_ms"] = seconds.back() * 1e3;
  state.counters["state_bytes"] = static_cast<double>(app.snapshot.size());
}
// A fixed number of steps: each also waits for the background work between
// key presses, which the timing leaves out.
BENCHMARK(BM_UndoRedo)
    ->ArgNames({"analyses", "case"})
    ->ArgsProduct({{10000, 100000}, {UNDO_AGAIN, REDO_AFTER_UNDO, UNDO_AFTER_EDIT, QUICK_UNDO_AGAIN, QUICK_REDO}})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
