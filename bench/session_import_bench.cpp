// Timing of reading a large generated session tree: 5,000 analyses in 20
// session folders and 200 calibrated pictures with .ipr and position files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/instruments/jeol_session.h"
#include "platform/session_folder.h"
#include "session_generator.h"

namespace {

namespace fs = std::filesystem;

using quarvel::bench::IMAGES_PER_FOLDER;
using quarvel::bench::make_session;
using quarvel::bench::POINTS_PER_FOLDER;
using quarvel::bench::SessionTexts;
constexpr int FOLDERS = quarvel::bench::SESSION_FOLDERS;

// Built once per process in a scratch folder, removed at exit.
const fs::path& session_tree() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "quarvel-bench-XXXXXX").string();
    // mkdtemp puts the real name over the X characters inside the string itself, so the path may
    // be taken from pattern only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path dir = pattern;
    quarvel::bench::write_session_tree(dir);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(session_tree(), ec);
    });
    return dir;
  }();
  return root;
}

// The root is fetched before the loop, so writing the tree is not timed. The two vectors are new
// in each round, which keeps the counts from adding up across rounds.
void BM_ImportSessionFolder(benchmark::State& state) {
  const std::string root = session_tree().string();
  for (auto _ : state) {
    std::vector<quarvel::Spot> spots;
    std::vector<quarvel::Image> images;
    quarvel::import_session_folder(root, spots, images);
    // A folder skipped by the import would look like a faster run. Losing one of the twenty gives
    // 4,750 analyses and 190 pictures, and the run is marked as failed.
    if (spots.size() != FOLDERS * POINTS_PER_FOLDER || images.size() != FOLDERS * IMAGES_PER_FOLDER)
      state.SkipWithError("unexpected counts");
    benchmark::DoNotOptimize(spots.data());
  }
  state.counters["analyses"] = FOLDERS * POINTS_PER_FOLDER;
  state.counters["images"] = FOLDERS * IMAGES_PER_FOLDER;
}
BENCHMARK(BM_ImportSessionFolder)->Unit(benchmark::kMillisecond);

// Parses texts already in memory, all 5,000 rows as one session, so this figure holds no directory
// walk or file reading.
void BM_ParseQntSession5000(benchmark::State& state) {
  const SessionTexts t = make_session(5000, "RUN_QNT");
  for (auto _ : state) {
    auto spots = quarvel::parse_qnt_session(t.elem, t.wt, t.stg, t.summary, "bench");
    benchmark::DoNotOptimize(spots.data());
  }
}
BENCHMARK(BM_ParseQntSession5000)->Unit(benchmark::kMillisecond);

}  // namespace
