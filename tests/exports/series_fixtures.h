/*
 * Fills in complete runs from a short description without calling the evaluation. hand_run gives
 * one Dry fit and selects Dry as the project's source, so the quantities are read from that fit;
 * failed_run gives a run whose evaluation is only an error.
 */
#pragma once
// Runs of a series built by hand, so that every number a table, file or chart
// shows is known exactly.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exports/series_run.h"

namespace quarvel::series_fixtures {

struct RunSpec {
  std::string label{};
  std::string file{};
  std::string pressure{}, temperature{}, duration{};
  std::vector<std::string> phases{};
  std::vector<double> modes{};
  // Leaving this out gives 12.5; a run without a value needs an explicit std::nullopt.
  std::optional<double> deficit_pct = 12.5;
  // Monte Carlo percentiles of the deficit (2.5, 16, 84, 97.5); none: no result.
  std::optional<std::vector<double>> mc_deficit{};
};

inline SeriesRun hand_run(const RunSpec& spec) {
  FitRecord fit;
  fit.kind = FitKind::Dry;
  fit.status = "Solved; inspect fit";
  fit.names = spec.phases;
  fit.modes = spec.modes;
  fit.yields = spec.modes;
  fit.fe_deficit_pct = spec.deficit_pct;
  fit.fe_deficit_fe = 1.25;
  fit.sum_of_yields = 0.98;
  fit.rmse = 0.05;
  Evaluation evaluation;
  evaluation.fits.emplace_back(FitKind::Dry, fit);
  if (spec.mc_deficit) {
    const auto& d = *spec.mc_deficit;
    McResult mc;
    // Percentiles are stored as median, 16, 84, 2.5, 97.5, so the ascending input is reordered.
    // For 6, 8, 12, 14 the median becomes (8 + 12) / 2 = 10. The vector must hold four values, as
    // the indices are not checked.
    mc.deficit = {(d[1] + d[2]) / 2, d[1], d[2], d[0], d[3]};
    mc.sum_of_yields = {0.98, 0.97, 0.99, 0.96, 1.0};
    mc.phase_names = spec.phases;
    for (double mode : spec.modes) mc.modes.push_back({mode, mode - 0.01, mode + 0.01, mode - 0.02, mode + 0.02});
    evaluation.monte_carlo = Result<McResult>(std::move(mc));
  }
  Project project = default_project();
  project.source = FitKind::Dry;
  project.meta.pressure = spec.pressure;
  project.meta.temperature = spec.temperature;
  project.meta.duration = spec.duration;
  return SeriesRun{std::move(project), std::move(evaluation), spec.label, spec.file};
}

inline SeriesRun failed_run(std::string label, std::string file) {
  return SeriesRun{default_project(), ProjectEvaluation(Error{"Starting material A: enter the composition"}),
                   std::move(label), std::move(file)};
}

}  // namespace quarvel::series_fixtures
