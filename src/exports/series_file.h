#pragma once
// The run series file (".quarvel-series"): a format number and every run as a
// pair of its file name and its project, written in the pretty layout of
// project files; and the loading of a picked or dropped file into the series.
#include <atomic>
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

// What a picked, dropped or named file brings to the series, read before any
// of its runs is evaluated (evaluating can take long and runs elsewhere).
struct SeriesPickContent {
  // A series file replaces the series, a project file joins it, anything else
  // is refused with `message`.
  enum class Kind : std::uint8_t { Series, Project, Neither };
  Kind kind = Kind::Neither;
  // The file name of the path, for the status line.
  std::string name;
  // The path (a project) or the stored file names (a series) with each project.
  std::vector<std::pair<std::string, Project>> runs;
  std::string message;
};

SeriesPickContent read_series_pick(std::string_view path, std::string_view bytes);

// Evaluates every run of the content in order (Monte Carlo included). Stops
// early, with fewer runs than asked, when `stop` becomes true.
std::vector<SeriesRun> make_series_runs(const SeriesPickContent& content, const std::atomic<bool>* stop = nullptr);

// Puts the evaluated runs of a content into the series: a series replaces it,
// a project is appended. Returns the status sentence.
std::string add_series_runs(std::vector<SeriesRun>& runs, const SeriesPickContent& content,
                            std::vector<SeriesRun> fresh);

// What loading a file did, for the page and the status line.
struct SeriesLoad {
  std::string status;
  // The file joined or replaced the series, so the Run series page shows.
  bool show_run_series = false;
};

// Reads, evaluates and adds at once: a series file replaces `runs`; a
// project file is added as one run; anything else leaves `runs` alone and
// reports why.
SeriesLoad load_series_file(std::vector<SeriesRun>& runs, std::string_view path, std::string_view bytes);

}  // namespace quarvel
