// Whole-window frames while a large text table is read and imported, drawn by
// the headless frame driver: a table is dropped on the window and frames are
// drawn one after another (at most one 60th of a second apart, as a window
// would) until the worker is done with it. The counters give the longest frame
// while reading, the number of frames drawn and the seconds the reading took;
// for a table within the cap, the same for its import after the column check.
// The 2,400,000-row table is about 200 MB, past the cap of 1,000,000 analyses.
// BM_JoinAnalyses times the UI thread's part of that import alone: a batch
// prepared on the worker joining a project that holds analyses already (what
// the join leaves is freed on the worker, so it is not timed).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/dialogs/column_check_dialog.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "document/add_records.h"
#include "platform/fake_platform.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// A microprobe export of `rows` analyses, about 100 bytes a row.
void write_table(const fs::path& path, std::int64_t rows) {
  std::ofstream out(path, std::ios::binary);
  out << "Point,Sample,SiO2,TiO2,Al2O3,FeO,MnO,MgO,CaO,Na2O,K2O,Cr2O3,NiO,Total\n";
  char line[256];
  for (std::int64_t i = 0; i < rows; ++i) {
    const double jitter = static_cast<double>(i % 997) / 997.0;
    const int n = std::snprintf(line, sizeof line,
                                "%lld,ol-%lld,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n",
                                static_cast<long long>(i % 100000 + 1), static_cast<long long>(i / 100000),
                                40.1 + jitter, 0.02, 0.05, 9.6 - jitter, 0.14, 49.2, 0.11, 0.01, 0.005, 0.03, 0.35,
                                99.6);
    out.write(line, n);
  }
}

struct Timed {
  double longest_ms = 0.0;
  int frames = 0;
  double seconds = 0.0;
};

// Draws frames until the worker has nothing left, timing each.
Timed frames_until_read(App& app, FrameDriver& driver, const std::function<void(FrameIO&)>& ui) {
  Timed timed;
  const auto begin = std::chrono::steady_clock::now();
  auto next = begin;
  do {
    // No busier than a window: a frame at most every 60th of a second.
    std::this_thread::sleep_until(next);
    const auto start = std::chrono::steady_clock::now();
    driver.frame(ui);
    const auto end = std::chrono::steady_clock::now();
    timed.longest_ms = std::max(timed.longest_ms, std::chrono::duration<double, std::milli>(end - start).count());
    ++timed.frames;
    next = start + std::chrono::microseconds(16667);
  } while ((timed.frames < 3 || !app.files.empty() || app.file_reading.busy()) && timed.frames < 100000);
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return timed;
}

void BM_FramesWhileReadingATable(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  std::string pattern = (fs::temp_directory_path() / "quarvel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path table = fs::path(pattern) / "big.csv";
  write_table(table, rows);
  set_recording(false);
  for (auto _ : state) {
    App app = default_app();
    app.platform = std::make_shared<FakePlatform>();
    FrameDriver driver(ImVec2(1280, 800));
    const std::function<void(FrameIO&)> ui = [&app](FrameIO& io) { update_frame(app, io); };
    driver.frames(10, ui);
    driver.drop({DroppedFile{table.string(), "big.csv"}});
    const Timed read = frames_until_read(app, driver, ui);
    state.SetIterationTime(read.seconds);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(table)) / 1e6;
    state.counters["read_longest_frame_ms"] = read.longest_ms;
    state.counters["read_frames"] = read.frames;
    state.counters["read_s"] = read.seconds;
    state.counters["queued"] = static_cast<double>(app.import_queue.size());
    if (app.import_queue.empty()) {
      state.SetLabel(app.status.substr(0, 120));
      continue;
    }
    apply_column_check(app, ColumnCheckChoice::Import);
    const Timed import = frames_until_read(app, driver, ui);
    state.counters["import_longest_frame_ms"] = import.longest_ms;
    state.counters["import_frames"] = import.frames;
    state.counters["import_s"] = import.seconds;
    state.counters["analyses"] = static_cast<double>(app.doc.spots.size());
  }
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}
BENCHMARK(BM_FramesWhileReadingATable)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(2400000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// `count` rows of sample `sample`, points 1 to count, with a microprobe's
// oxides and two phase suggestions, as a table import makes them.
std::vector<SpotRow> rows_of_sample(const std::string& sample, std::size_t count) {
  std::vector<SpotRow> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    SpotRow& row = rows[i];
    row.spot.group = "big.csv";
    row.spot.sample = sample;
    row.spot.no = static_cast<std::uint32_t>(i + 1);
    row.spot.oxides = {{"SiO2", 40.1}, {"Al2O3", 0.05}, {"FeO", 9.6}, {"MnO", 0.14}, {"MgO", 49.2}, {"CaO", 0.11}};
    row.spot.total = 99.6 + static_cast<double>(i % 997) / 1e4;
    row.phase = "Unidentified";
    row.candidates = {{"Olivine", "Mg/(Mg+Fe) 0.90"}, {"Orthopyroxene", "Si 1.0"}};
  }
  return rows;
}

// Args: analyses the project holds, analyses joining, and whether the batch
// repeats the held ones (a table imported twice) or is new.
void BM_JoinAnalyses(benchmark::State& state) {
  const auto held = static_cast<std::size_t>(state.range(0));
  const auto incoming = static_cast<std::size_t>(state.range(1));
  const bool repeated = state.range(2) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    Doc doc;
    doc.spots = rows_of_sample("ol-1", held);
    PreparedAnalyses prepared = prepare_analyses(rows_of_sample(repeated ? "ol-1" : "ol-2", incoming), held);
    state.ResumeTiming();
    benchmark::DoNotOptimize(join_prepared_analyses(doc, prepared));
    state.PauseTiming();
    prepared = {};  // freed on the worker
    doc = Doc{};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_JoinAnalyses)
    ->Args({0, 1000000, 0})
    ->Args({1000000, 100000, 0})
    ->Args({1000000, 1000000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarvel
