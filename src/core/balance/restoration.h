#pragma once
// Fe restoration: a what-if model that gives the missing iron back to the phases
// while each keeps its Fe/Mg relation to the melt.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/fits.h"
#include "core/balance/project.h"
#include "base/result.h"

namespace quarvel {

inline constexpr std::string_view RESTORATION_CONDITIONAL = "Conditional restoration";
inline constexpr std::string_view RESTORATION_REDISTRIBUTION = "Redistribution, not addition";

// Every list has one entry per phase of the fit, in the fit's order.
struct Restoration {
  std::string title;
  // Fe/Mg exchange ratio (total Fe) against the melt used for each phase.
  std::vector<double> k;
  // FeOT on the phase's old mass after restoration.
  std::vector<double> restored_feot;
  // restored FeOT - analysed FeOT.
  std::vector<double> fe_addition;
  std::vector<double> restored_yield;
  std::vector<double> restored_mode;
  std::vector<Composition> restored_comp;
  // Restored melt FeOT/MgO: the bisection value is the one used throughout.
  double z_bisection = 0.0;
  double z_analytic = 0.0;
  // Iron the restored phases hold beyond the bulk (close to zero).
  double fe_closure = 0.0;
};

// Restores iron on a successful fit. `phases` is the list the fit's indices point
// into; `melt` indexes it.
Result<Restoration> restore_fe(const FitRecord& fit, const std::vector<Phase>& phases,
                               std::optional<std::size_t> melt);

}  // namespace quarvel
