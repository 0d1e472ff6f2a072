#pragma once
// The run series file (".quarvel-series"): a format number and every run as a
// pair of its file name and its project, written in the pretty layout of
// project files; and the loading of a picked or dropped file into the series.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/balance/project.h"
#include "base/result.h"
#include "exports/series_run.h"

namespace quarvel {

struct SeriesFile {
  std::uint32_t quarvel_series = 1;
  std::vector<std::pair<std::string, Project>> runs;
};

// Reads a series file from its bytes: an object with "quarvel_series" and
// "runs" (any order, other members skipped) or an array of those two values.
// Any fault, also in one of the projects, fails the whole read.
Result<SeriesFile> read_series_file(std::string_view bytes);

// The text of a series file holding the runs in their order.
std::string series_file_json(const std::vector<SeriesRun>& runs);

// What loading a file did, for the page and the status line.
struct SeriesLoad {
  std::string status;
  // The file joined or replaced the series, so the Run series page shows.
  bool show_run_series = false;
};

// A series file replaces `runs`; otherwise a project file is added as one run;
// anything else leaves `runs` alone and reports why. Every new run is
// evaluated with Monte Carlo.
SeriesLoad load_series_file(std::vector<SeriesRun>& runs, std::string_view path, std::string_view bytes);

}  // namespace quarvel
