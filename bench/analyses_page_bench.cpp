// Timing of one window frame showing the Analyses page of 10,000 or 100,000 analyses with
// 13 oxides each (five phases with populations, some unnamed, outliers among
// them), the table sorted by an oxide column and a filter text typed, drawn by
// the headless frame driver on one core. The counters report the bytes the
// process holds after the timed frames and what the timed frames added to the
// resident memory and to the allocator's bytes in use, to show that frames do
// not accumulate.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/pages/analyses/analyses_filter.h"
#include "app/pages/analyses/analyses_page.h"
#include "app/pages/analyses/analyses_row_text.h"
#include "app/pages/analyses/analyses_sort.h"
#include "app/project/analyses_checks.h"
#include "app/project/history.h"
#include "app/shell/update_frame.h"
#include "app/toolkit/frame_driver.h"
#include "app/widgets/theme.h"
#include "core/phase_id/phase_candidates.h"
#include "document/phase_assignment.h"
#include "platform/fake_platform.h"
#include "session_generator.h"

namespace {

using namespace quarvel;

// Resident set size in bytes, from /proc (0 where it cannot be read).
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096.0;
}

struct PhaseMake {
  const char* name;
  double oxides[13];
};

// Na2O MgO Al2O3 SiO2 K2O CaO TiO2 Cr2O3 MnO FeO NiO P2O5 Cl
constexpr const char* OXIDES[13] = {"Na2O", "MgO", "Al2O3", "SiO2", "K2O",  "CaO", "TiO2",
                                    "Cr2O3", "MnO", "FeO",   "NiO",  "P2O5", "Cl"};
constexpr PhaseMake PHASES[5] = {
    {"Olivine", {0.0, 45.2, 0.05, 39.9, 0.0, 0.25, 0.01, 0.03, 0.2, 14.0, 0.25, 0.01, 0.0}},
    {"Clinopyroxene", {0.36, 16.5, 3.4, 51.9, 0.0, 20.4, 0.6, 0.5, 0.15, 5.6, 0.02, 0.01, 0.0}},
    {"Plagioclase", {3.9, 0.1, 30.5, 50.1, 0.2, 14.2, 0.05, 0.0, 0.0, 0.6, 0.0, 0.02, 0.0}},
    {"Silicate glass/melt", {3.1, 4.2, 16.3, 56.2, 1.4, 7.3, 1.1, 0.01, 0.12, 6.9, 0.0, 0.3, 0.05}},
    {"Unidentified", {1.0, 20.0, 10.0, 48.0, 0.5, 10.0, 0.5, 0.2, 0.15, 9.0, 0.1, 0.1, 0.0}},
};

// With `shared_suggestions`, each phase's rows take the suggestions of its
// first row (a million rows are then built in seconds).
Doc large_session(std::size_t count, bool shared_suggestions = false) {
  Doc doc;
  doc.spots.reserve(count);
  std::vector<std::vector<PhaseCandidate>> first_suggestions;
  const char* populations[3] = {"", "core", "rim"};
  for (std::size_t i = 0; i < count; ++i) {
    const PhaseMake& make = PHASES[i % 5];
    SpotRow row;
    row.spot.group = "BENCH";
    row.spot.sample = "RUN_" + std::to_string(i / 250) + "_QNT";
    row.spot.no = static_cast<std::uint32_t>(i % 250 + 1);
    double total = 0.0;
    for (std::size_t k = 0; k < 13; ++k) {
      // A smooth scatter, and a far outlier now and then.
      const double scatter = 1.0 + 0.02 * std::sin(static_cast<double>(i * 13 + k));
      const double value = make.oxides[k] * scatter * (i % 97 == 0 && k == 1 ? 1.6 : 1.0);
      row.spot.oxides.emplace_back(OXIDES[k], value);
      total += value;
    }
    row.spot.total = total;
    row.spot.comment = i % 7 == 0 ? "near crack" : "";
    row.spot.time = "2026/01/15 10:00:00";
    row.spot.source = "bench/" + row.spot.sample;
    if (!shared_suggestions) {
      row.candidates = phase_candidates(row.spot);
    } else {
      if (first_suggestions.size() <= i % 5) first_suggestions.push_back(phase_candidates(row.spot));
      row.candidates = first_suggestions[i % 5];
    }
    assign_phase(row, make.name);
    row.population = populations[i % 3];
    doc.spots.push_back(std::move(row));
  }
  return doc;
}

App large_app(const benchmark::State& state) {
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.doc = large_session(static_cast<std::size_t>(state.range(1)));
  app.page = Page::Analyses;
  app.analyses_sort = AnalysesSort{SortColumn{SortKey::Oxide, "FeO"}, false};
  // "run_1" passes a tenth of the rows on their id; "melt" is searched in every
  // text of every row and passes a fifth of them.
  app.filter_text = state.range(0) == 0 ? "run_1" : "melt";
  app.selection = {3, 250, 4000};
  return app;
}

// The CPU time of all the process's threads, and the pages the system had to
// give it (each a fault that clears or maps a page: microseconds on a virtual
// machine), so far. On a shared machine a frame's wall time also counts the
// times its threads were not running; these two count only its own work.
struct ProcessUse {
  double cpu_ms = 0;
  double faults = 0;
};
ProcessUse process_use() {
  struct rusage use {};
  getrusage(RUSAGE_SELF, &use);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return {ms(use.ru_utime) + ms(use.ru_stime), static_cast<double>(use.ru_minflt + use.ru_majflt)};
}

// Per frame: the CPU time of all threads and the page faults since `before`.
void report_process_use(benchmark::State& state, const ProcessUse& before) {
  const ProcessUse after = process_use();
  const double frames = std::max<double>(static_cast<double>(state.iterations()), 1.0);
  state.counters["cpu_ms_per_frame"] = (after.cpu_ms - before.cpu_ms) / frames;
  state.counters["page_faults_per_frame"] = (after.faults - before.faults) / frames;
}

// Bytes the allocator has handed out and not had back.
double heap_bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Frames, with the resident memory and the allocator's bytes in use before and
// after the timed ones.
void time_frames(benchmark::State& state, App& app, FrameDriver& driver,
                 const std::function<void(FrameIO&)>& ui, bool changed_every_frame = false) {
  set_recording(false);  // the window records nothing
  // As in the window, the App changes only through the frames' input; or
  // every frame finds it changed, as the frame after an edit does.
  driver.set_app_changed_outside(changed_every_frame);
  // Theme, fonts, panel sizes, columns and the allocator settle; a few undo
  // checkpoints (one each half second of frame time) pass.
  driver.frames(150, ui);
  // A checkpoint of a large document may still be writing its text on a
  // worker: its step is taken before the timed frames.
  finish_checkpoint(app, true);
  // The timed frames are the window's ordinary frames: an undo checkpoint
  // serialises the whole document and is timed on its own.
  app.last_checkpoint = std::numeric_limits<double>::max();
  std::vector<double> frame_ms;
  frame_ms.reserve(static_cast<std::size_t>(state.max_iterations));
  const double before = resident_bytes();
  const double heap_before = heap_bytes_in_use();
  const ProcessUse use_before = process_use();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    driver.frame(ui);
    frame_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report_process_use(state, use_before);
  if (!frame_ms.empty()) {
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["frame_median_ms"] = frame_ms[frame_ms.size() / 2];
    state.counters["frame_max_ms"] = frame_ms.back();
  }
  state.counters["rss_growth_bytes"] = resident_bytes() - before;
  state.counters["rss_bytes"] = resident_bytes();
  state.counters["heap_growth_bytes"] = heap_bytes_in_use() - heap_before;
}

// The whole window: sidebar, status bar and the page.
void BM_AnalysesPageFrame(benchmark::State& state) {
  App app = large_app(state);
  FrameDriver driver(ImVec2(1280, 760));
  time_frames(state, app, driver, [&app](FrameIO& io) { update_frame(app, io); });
}
BENCHMARK(BM_AnalysesPageFrame)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond);

// The same, each frame after an edit: every pass over the analyses is made again.
void BM_AnalysesPageFrameEdited(benchmark::State& state) {
  App app = large_app(state);
  FrameDriver driver(ImVec2(1280, 760));
  time_frames(state, app, driver, [&app](FrameIO& io) { update_frame(app, io); }, true);
}
BENCHMARK(BM_AnalysesPageFrameEdited)->Args({0, 10000})->Args({0, 100000})->Unit(benchmark::kMillisecond);

// The frame after a large table joined the project (or any edit of a document
// of that size): every view of the analyses is made again. A few frames
// settle first; then each timed frame finds the document changed. Few frames
// of 1,000,000 analyses are timed, so medians and the longest are reported.
void BM_FrameAfterEditOfManyAnalyses(benchmark::State& state) {
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  const auto count = static_cast<std::size_t>(state.range(0));
  app.doc = large_session(count, count > 100000);
  app.page = Page::Analyses;
  app.analyses_sort = AnalysesSort{SortColumn{SortKey::Oxide, "FeO"}, false};
  app.filter_text = "run_1";
  FrameDriver driver(ImVec2(1280, 760));
  set_recording(false);
  driver.set_app_changed_outside(false);
  const auto ui = [&app](FrameIO& io) { update_frame(app, io); };
  driver.frames(5, ui);
  finish_checkpoint(app, true);
  app.last_checkpoint = std::numeric_limits<double>::max();
  std::vector<double> frame_ms;
  const ProcessUse use_before = process_use();
  for (auto _ : state) {
    note_document_changed(app);
    const auto start = std::chrono::steady_clock::now();
    driver.frame(ui);
    frame_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report_process_use(state, use_before);
  std::sort(frame_ms.begin(), frame_ms.end());
  state.counters["frame_median_ms"] = frame_ms[frame_ms.size() / 2];
  state.counters["frame_max_ms"] = frame_ms.back();
  state.counters["rss_bytes"] = resident_bytes();
}
BENCHMARK(BM_FrameAfterEditOfManyAnalyses)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// The whole window's ordinary frames on each page with the same analyses
// (first argument: the page).
void BM_WholeWindowFrame(benchmark::State& state) {
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  app.doc = large_session(static_cast<std::size_t>(state.range(1)));
  app.page = static_cast<Page>(state.range(0));
  FrameDriver driver(ImVec2(1280, 760));
  time_frames(state, app, driver, [&app](FrameIO& io) { update_frame(app, io); });
}
BENCHMARK(BM_WholeWindowFrame)
    ->ArgsProduct({{static_cast<int>(Page::Analyses), static_cast<int>(Page::Images), static_cast<int>(Page::Phases),
                    static_cast<int>(Page::Charge), static_cast<int>(Page::MassBalance),
                    static_cast<int>(Page::RunSeries), static_cast<int>(Page::Manual),
                    static_cast<int>(Page::Methods)},
                   {10000, 100000}})
    ->Unit(benchmark::kMillisecond);

// The page alone, in a window the size of the central panel.
void BM_AnalysesPageBody(benchmark::State& state) {
  App app = large_app(state);
  FrameDriver driver(ImVec2(1044, 700));
  time_frames(state, app, driver, [&app](FrameIO&) {
    install_theme(true);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    show_analyses_page(app);
    ImGui::End();
  });
}
BENCHMARK(BM_AnalysesPageBody)->Args({0, 10000})->Args({1, 10000})->Unit(benchmark::kMillisecond);

}  // namespace

// One window frame on the Analyses page of the generated session tree as a
// folder import leaves it: 5,000 analyses, unnamed, and 200 calibrated
// pictures whose links name them (the sidebar's Images dot looks at every
// pair of a picture and an analysis).
void BM_AnalysesPageFrameGeneratedSession(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  quarvel::bench::write_session_tree(pattern);
  App app = default_app();
  app.platform = std::make_shared<FakePlatform>();
  import_folder(app, pattern);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  app.page = Page::Analyses;
  FrameDriver driver(ImVec2(1280, 760));
  time_frames(state, app, driver, [&app](FrameIO& io) { update_frame(app, io); });
  state.counters["analyses"] = static_cast<double>(app.doc.spots.size());
  state.counters["images"] = static_cast<double>(app.doc.images.size());
}
BENCHMARK(BM_AnalysesPageFrameGeneratedSession)->Unit(benchmark::kMillisecond);

// The passes over all analyses that every frame of the page makes, apart, on
// the rows of the frame benchmarks; where the frame's time goes.
namespace {

const App& shared_app() {
  static const App app = [] {
    App a = default_app();
    a.doc = large_session(10000);
    a.analyses_sort = AnalysesSort{SortColumn{SortKey::Oxide, "FeO"}, false};
    a.filter_text = "melt";
    return a;
  }();
  return app;
}

void BM_AnalysesDigest(benchmark::State& state) {
  const auto& rows = shared_app().doc.spots;
  for (auto _ : state) benchmark::DoNotOptimize(digest_analyses(rows));
}
BENCHMARK(BM_AnalysesDigest)->Unit(benchmark::kMicrosecond);

void BM_AnalysesUnexplainedOutliers(benchmark::State& state) {
  const auto& rows = shared_app().doc.spots;
  for (auto _ : state) benchmark::DoNotOptimize(unexplained_outliers(rows));
}
BENCHMARK(BM_AnalysesUnexplainedOutliers)->Unit(benchmark::kMicrosecond);

void BM_AnalysesListAndSort(benchmark::State& state) {
  const App& app = shared_app();
  const auto& rows = app.doc.spots;
  const OutlierMarks marks = outlier_marks(rows);
  for (auto _ : state) {
    AnalysesListing listing = list_analyses(rows, marks, app.analyses_filter, prepare_filter_needle(app.filter_text));
    sort_analysis_rows(listing.visible, app.analyses_sort, rows, marks);
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(BM_AnalysesListAndSort)->Unit(benchmark::kMicrosecond);

}  // namespace
