#include "exports/series_run.h"

#include <utility>
#include <vector>

#include "core/text.h"

namespace quarvel {

std::string_view path_file_name(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string series_run_label(const Project& project, std::string_view file_name) {
  const std::string_view run_id = trim(project.meta.run_id);
  if (!run_id.empty()) return std::string(run_id);
  const std::size_t dot = file_name.rfind('.');
  return std::string(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
}

namespace {

// The series reads only the intervals of a run's draws, never the draws
// themselves, which cost 8 bytes per draw and phase (tens of megabytes per
// run at a million draws): they are let go as soon as the run is evaluated.
void release_draws(ProjectEvaluation& evaluation) {
  if (!evaluation.ok() || !evaluation->monte_carlo || !evaluation->monte_carlo->ok()) return;
  McResult& mc = evaluation->monte_carlo->value();
  // Moved out, not cleared: clearing keeps the capacity.
  mc.deficit_samples = std::vector<double>();
  mc.mode_samples = std::vector<std::vector<double>>();
}

}  // namespace

SeriesRun make_series_run(std::string_view path, Project project, const std::atomic<bool>* stop) {
  const std::string file(path_file_name(path));
  ProjectEvaluation evaluation = evaluate_project(project, true, stop);
  release_draws(evaluation);
  std::string label = series_run_label(project, file);
  return SeriesRun{std::move(project), std::move(evaluation), std::move(label), file};
}

std::string run_status_text(const SeriesRun& run) {
  if (!run.evaluation.ok()) return run.evaluation.error();
  const FitResult* fit = find_fit(*run.evaluation, run.project.source);
  if (!fit) return "not calculated";
  return fit->ok() ? fit->value().status : fit->error();
}

}  // namespace quarvel
