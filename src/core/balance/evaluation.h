#pragma once
// The one entry point from a project to its results: starting bulk (weighed or
// solved from chemistry), the five fits, Fe restoration on the chosen fit and,
// on request, the Monte Carlo intervals.
#include <atomic>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/fits.h"
#include "core/balance/load_fractions.h"
#include "core/balance/monte_carlo.h"
#include "core/balance/project.h"
#include "core/balance/restoration.h"
#include "base/result.h"

namespace quarvel {

inline constexpr std::string_view FIT_NOT_AVAILABLE_ON_BASIS =
    "Not available: the load fractions were solved on the other basis. Enter weighed loads to compare wet and dry.";

struct Evaluation {
  // The starting bulk given to the fits (on the joint solve's basis after one).
  Composition bulk{};
  // Fractions from the weighed loads; empty after a joint solve.
  std::vector<double> load_fractions;
  // Always five, in the order Wet, Dry, SelectedRaw, SelectedNorm, ClosedFe.
  std::vector<std::pair<FitKind, FitResult>> fits;
  // Present exactly when the loads were solved from the chemistry.
  std::optional<JointLoadSolve> joint;
  // Absent when the fit named by Project.source failed.
  std::optional<Result<Restoration>> restoration;
  // Absent unless asked for and the source fit succeeded.
  std::optional<Result<McResult>> monte_carlo;
};

// An Evaluation, or the message of a starting bulk or load-fraction solve that failed.
using ProjectEvaluation = Result<Evaluation>;

// `stop`, when given, lets another thread end the Monte Carlo draws early.
ProjectEvaluation evaluate_project(const Project& project, bool run_monte_carlo,
                                   const std::atomic<bool>* stop = nullptr);

// The fit of a given kind in an evaluation, when present.
const FitResult* find_fit(const Evaluation& evaluation, FitKind kind);

}  // namespace quarvel
