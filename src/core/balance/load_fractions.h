#pragma once
// Load fractions of unweighed starting materials solved from the chemistry: a
// joint non-negative solve for fractions and yields, then a 0.01 grid of every
// set of fractions whose fit stays within a tolerance of the best one.
#include <utility>
#include <string>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/fits.h"
#include "core/balance/project.h"
#include "base/result.h"

namespace quarvel {

struct JointLoadSolve {
  // Best-fit fraction of each material the geometry uses (A first); sum to 1.
  std::vector<double> fractions;
  // (lowest, highest) fraction of each material over the feasible grid and the best fit.
  std::vector<std::pair<double, double>> ranges;
  std::vector<std::string> notes;
  // The bulk mixed from the best fractions on the solve's basis.
  Composition bulk{};
  bool dry_basis = false;
};

Result<JointLoadSolve> joint_load_fractions(const Charge& charge, const std::vector<Phase>& phases, const Spec& spec,
                                            double joint_tol);

// bulk[c] = sum over materials in order of fraction * composition[c].
Composition mix_materials(const std::vector<Composition>& materials, const std::vector<double>& fractions);

// One grid point: the fit of the bulk mixed from these fractions.
FitResult probe_load_fractions(const std::vector<Composition>& materials, const std::vector<double>& fractions,
                               const std::vector<Phase>& phases, const Spec& spec, FitKind kind);

}  // namespace quarvel
