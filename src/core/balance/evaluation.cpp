#include "core/balance/evaluation.h"

#include <array>

#include "core/balance/starting_bulk.h"

namespace quarvel {

const FitResult* find_fit(const Evaluation& evaluation, FitKind kind) {
  for (const auto& [fit_kind, result] : evaluation.fits) {
    if (fit_kind == kind) return &result;
  }
  return nullptr;
}

ProjectEvaluation evaluate_project(const Project& project, bool run_monte_carlo, const std::atomic<bool>* stop) {
  // 1. Phase rows, inactive ones included, so every index refers to Project.phases.
  std::vector<Phase> phases;
  phases.reserve(project.phases.size());
  for (const PhaseEntry& entry : project.phases) phases.push_back(entry.phase);

  // 2. Starting bulk.
  const Charge& charge = project.charge;
  Evaluation evaluation;
  std::vector<double> weights;
  bool joint_dry = false;
  if (!charge.loads_known && material_count(charge.geometry) > 1) {
    auto joint = joint_load_fractions(charge, phases, project.spec, project.joint_tol);
    if (!joint) return Error{joint.error()};
    evaluation.bulk = joint->bulk;
    joint_dry = joint->dry_basis;
    weights = joint->fractions;
    if (joint_dry) {
      // The minor rows follow the dry-normalised materials that the solve mixed.
      for (std::size_t i = 0; i < weights.size(); ++i) weights[i] *= 100.0 / dry_total(charge.materials[i].comp);
    }
    evaluation.joint = std::move(*joint);
  } else {
    auto bulk = starting_bulk(charge);
    if (!bulk) return Error{bulk.error()};
    evaluation.bulk = bulk->bulk;
    evaluation.load_fractions = bulk->load_fractions;
    weights = bulk->load_fractions;
  }

  // 3. Working copy with the minor-oxide rows filled.
  Spec working = project.spec;
  for (Extra& row : working.extra) {
    row.bulk = 0.0;
    for (std::size_t i = 0; i < weights.size() && i < charge.materials.size(); ++i) {
      row.bulk += material_minor(charge.materials[i], row.name) * weights[i];
    }
    row.phase_values.clear();
    row.phase_sd.clear();
    for (const PhaseEntry& entry : project.phases) {
      if (auto minor = find_minor_mean(row.name, entry)) {
        row.phase_values.push_back(minor->mean);
        row.phase_sd.emplace_back(minor->sd.value_or(0.0), minor->n);
      } else {
        row.phase_values.push_back(0.0);
        row.phase_sd.emplace_back(0.0, 0);
      }
    }
  }

  // 4. The five fits; after a joint solve only those on its basis. The
  // source fit comes first, as the rest of the evaluation builds on it.
  auto fit_of = [&](FitKind kind) -> FitResult {
    if (evaluation.joint && fit_is_dry(kind, project.spec.selected_dry) != joint_dry) {
      return Error{std::string(FIT_NOT_AVAILABLE_ON_BASIS)};
    }
    return fit_balance(evaluation.bulk, phases, working, kind);
  };
  std::array<std::optional<FitResult>, ALL_FIT_KINDS.size()> fits;
  std::vector<std::size_t> others;
  const FitRecord* source = nullptr;
  for (std::size_t i = 0; i < ALL_FIT_KINDS.size(); ++i) {
    if (ALL_FIT_KINDS[i] != project.source) {
      others.push_back(i);
      continue;
    }
    fits[i] = fit_of(ALL_FIT_KINDS[i]);
    if (fits[i]->ok()) source = &fits[i]->value();
  }

  // 5. Monte Carlo, with the other fits beside its draws: on a fresh process
  // they keep the calling thread busy while the workers start.
  if (run_monte_carlo && source) {
    BulkSource bulk_source;
    if (!evaluation.joint && charge_has_uncertainty(charge)) {
      bulk_source = [&charge](SplitMix64& rng) { return perturbed_bulk(charge, rng); };
    }
    std::vector<std::vector<Composition>> analyses;
    std::vector<std::optional<Composition>> sds;
    for (const PhaseEntry& entry : project.phases) {
      analyses.push_back(entry.spots);
      sds.push_back(entry.sd);
    }
    const WorkBesideDraws other_fits{others.size(),
                                     [&](std::size_t i) { fits[others[i]] = fit_of(ALL_FIT_KINDS[others[i]]); }};
    evaluation.monte_carlo = monte_carlo(evaluation.bulk, bulk_source, phases, analyses, sds, working,
                                         project.source, project.seed, project.draws, project.mc_single, stop, 0,
                                         source, &other_fits);
  } else {
    for (std::size_t i : others) fits[i] = fit_of(ALL_FIT_KINDS[i]);
  }
  for (std::size_t i = 0; i < ALL_FIT_KINDS.size(); ++i) {
    evaluation.fits.emplace_back(ALL_FIT_KINDS[i], std::move(*fits[i]));
  }

  // 6. Restoration on the chosen fit.
  if (const FitResult* chosen = find_fit(evaluation, project.source); chosen && chosen->ok()) {
    evaluation.restoration = restore_fe(chosen->value(), phases, project.melt);
  }
  return evaluation;
}

}  // namespace quarvel
