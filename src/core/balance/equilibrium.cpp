/*
 * Judges mineral-melt equilibrium and estimates how much of the charge's volatiles the melt could
 * hold. The K_D check is a table lookup on its two arguments, while the other two functions find
 * the melt through the index in the project. The volatile estimate also reads the bulk and the
 * source fit, so its evaluation must come from the same project. Nothing is kept between calls,
 * and input that cannot be judged gives an empty result, not an error.
 */
#include "core/balance/equilibrium.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text.h"

namespace quarvel {
namespace {

struct KdRange {
  std::string_view class_name;
  double centre;
  double half_width;
  std::string_view source;
};
constexpr std::array<KdRange, 4> KD_RANGES = {{
    {"Olivine", 0.30, 0.03, "Roeder & Emslie 1970; Putirka 2008"},
    {"Orthopyroxene", 0.29, 0.06, "Putirka 2008"},
    {"Clinopyroxene", 0.28, 0.08, "Putirka 2008"},
    {"Garnet", 0.47, 0.08, "Walter 1998; Grove et al. 2013"},
}};

// Molar masses in g/mol.
constexpr double CAO_WEIGHT = 56.077;
constexpr double NA2O_WEIGHT = 61.979;

// Inserted in mid-sentence by plagioclase_kd_lines, which adds the closing full stop.
constexpr std::string_view PLAGIOCLASE_EQUILIBRIUM =
    "mostly below 2 in dry melts (rising with pressure, all below 2.5 up to 20 kbar), about 1.7 at 2 wt.%, "
    "3.4 at 4 wt.% and 5.5 at 6 wt.% H2O in the melt (Sisson & Grove 1993)";

// Molar Ca/Na of a composition (two Na per Na2O).
double ca_na(const Composition& c) { return (c[CAO] / CAO_WEIGHT) / (2.0 * c[NA2O] / NA2O_WEIGHT); }

}  // namespace

std::optional<KdCheck> kd_check(std::string_view class_name, double kd) {
  for (const KdRange& range : KD_RANGES) {
    // The match is exact, including case. For "Olivine", 0.35 lies 0.05 from the centre 0.30,
    // beyond 0.03, and gives "above".
    if (range.class_name != class_name) continue;
    KdCheck check;
    // A K_D that is not a number fails both comparisons and lands on "above".
    if (std::fabs(kd - range.centre) <= range.half_width)
      check.verdict = "within";
    else if (kd < range.centre)
      check.verdict = "below";
    else
      check.verdict = "above";
    check.centre = range.centre;
    check.half_width = range.half_width;
    check.source = std::string(range.source);
    return check;
  }
  return std::nullopt;
}

std::vector<std::string> plagioclase_kd_lines(const Project& project) {
  std::vector<std::string> lines;
  if (!project.melt || *project.melt >= project.phases.size()) return lines;
  const Composition& melt = project.phases[*project.melt].phase.comp;
  // Both oxides must be positive because ca_na divides by Na2O and the melt's ratio is itself a
  // divisor. NaN fails this test too.
  if (!(melt[CAO] > 0.0 && melt[NA2O] > 0.0)) return lines;
  for (const PhaseEntry& entry : project.phases) {
    const Composition& c = entry.phase.comp;
    if (entry.choice != "Plagioclase" || !(c[CAO] > 0.0 && c[NA2O] > 0.0)) continue;
    // With CaO 12 and Na2O 4 in the plagioclase, 10 and 3 in the melt, the molar masses cancel:
    // (12/4) / (10/3) = 0.90.
    const double kd = ca_na(c) / ca_na(melt);
    lines.push_back(entry.phase.name + ": plagioclase-melt K_D(Ca-Na) = " + fmt_fixed(kd, 2) +
                    ". Equilibrium values: " + std::string(PLAGIOCLASE_EQUILIBRIUM) + ".");
  }
  return lines;
}

std::optional<VolatileBudget> melt_volatile_budget(const Project& project, const ProjectEvaluation& evaluation) {
  if (!evaluation.ok() || !project.melt || *project.melt >= project.phases.size()) return std::nullopt;
  const Evaluation& eval = evaluation.value();
  const FitResult* fit = find_fit(eval, project.source);
  if (!fit || !fit->ok()) return std::nullopt;
  const FitRecord& record = fit->value();
  // Yields are listed by active phase, not by project index: with active phases 1 and 2, melt
  // index 2 has its yield at position 1.
  const auto at = std::find(record.phase_indices.begin(), record.phase_indices.end(), *project.melt);
  if (at == record.phase_indices.end()) return std::nullopt;
  const std::size_t position = static_cast<std::size_t>(at - record.phase_indices.begin());
  if (position >= record.yields.size()) return std::nullopt;

  const double volatiles = eval.bulk[H2O] + eval.bulk[CO2];
  const double y = record.yields[position];
  const Composition& melt = project.phases[*project.melt].phase.comp;
  // Dry mass of melt per 100 g of charge: on the dry basis the yield is per dry
  // bulk; on the wet basis the melt's own dry share converts it.
  const double g = record.dry_basis ? dry_total(eval.bulk)
                                    : 100.0 * dry_total(melt) / std::fmax(composition_total(melt), 1e-9);
  const double dry_melt = y * g;
  if (!(volatiles > 0.0 && dry_melt > 0.0)) return std::nullopt;
  VolatileBudget budget;
  // Both masses are per 100 g of charge. On the dry basis, yield 0.5, dry bulk total 96 and
  // volatiles 4 give 48 g of dry melt and 100 * 4 / 52 = 7.7 wt.%.
  budget.volatiles_if_all = 100.0 * volatiles / (dry_melt + volatiles);
  // Not clamped: an analysed total above 100 gives a negative value.
  budget.missing_total = 100.0 - composition_total(melt);
  return budget;
}

}  // namespace quarvel
