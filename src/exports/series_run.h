#pragma once
// One run of a run series: a private copy of a saved project, evaluated once
// with Monte Carlo when it joins the series, with its label and file name.
#include <atomic>
#include <string>
#include <string_view>

#include "core/balance/evaluation.h"
#include "core/balance/project.h"

namespace quarvel {

struct SeriesRun {
  Project project;
  ProjectEvaluation evaluation;
  std::string label;
  // The last component of the path the run came from.
  std::string file;
};

// The part of a path after its last "/" or backslash (all of it without either).
std::string_view path_file_name(std::string_view path);

// The run ID without surrounding white space, or else the file name up to its
// last full stop.
std::string series_run_label(const Project& project, std::string_view file_name);

// Evaluates the project with Monte Carlo on, whatever its last calculation did,
// and keeps of the draws only their summary (counts, intervals, verdict, notes):
// a run holds no list that grows with its draw count.
// `stop`, when given, lets another thread end the Monte Carlo draws early.
SeriesRun make_series_run(std::string_view path, Project project, const std::atomic<bool>* stop = nullptr);

// The evaluation's message, or the status (or failure) of the fit that feeds
// restoration and Monte Carlo, or "not calculated".
std::string run_status_text(const SeriesRun& run);

}  // namespace quarvel
