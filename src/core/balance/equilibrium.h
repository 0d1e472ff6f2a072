#pragma once
// Judgements beside the mass balance: the Fe-Mg exchange of a mineral with the
// melt against published equilibrium ranges, the Ca-Na exchange of plagioclase,
// and the volatiles the melt would hold if it held all of the charge's.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/evaluation.h"
#include "core/balance/project.h"

namespace quarvel {

struct KdCheck {
  std::string verdict;  // "within", "above" or "below"
  double centre = 0.0;
  double half_width = 0.0;
  std::string source;
};

struct VolatileBudget {
  // H2O + CO2 in the melt (wt.%) if it holds all volatiles of the charge.
  double volatiles_if_all = 0.0;
  // 100 minus the analysed total of the melt.
  double missing_total = 0.0;
};

// Nothing for a class without a published range.
std::optional<KdCheck> kd_check(std::string_view class_name, double kd);
// One line per plagioclase with CaO and Na2O, read against the melt's water.
std::vector<std::string> plagioclase_kd_lines(const Project& project);
// Nothing unless the source fit succeeded with the melt in it and the bulk holds volatiles.
std::optional<VolatileBudget> melt_volatile_budget(const Project& project, const ProjectEvaluation& evaluation);

}  // namespace quarvel
