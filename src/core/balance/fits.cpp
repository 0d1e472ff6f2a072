#include "core/balance/fits.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/balance/nnls.h"
#include "core/text.h"

namespace quarvel {

namespace {

constexpr double COSINE_LIMIT = 0.9995;
constexpr double GRAM_LIMIT = 1e-12;
constexpr double MINOR_EXCESS_TOLERANCE = 1e-9;
constexpr double FE_DOMINATED = 50.0;

const char* const MINOR_ROW_NOTE =
    "A minor oxide with its own row exceeds the Other of a composition: Other must include the minor oxides. "
    "The rest of Other was taken as zero there.";
const char* const WET_NOTE =
    "Wet basis: entered H2O and CO2 are treated as measured. Unknown dissolved volatiles or a free fluid make a wet "
    "balance incomplete; use the dry basis then.";
const char* const FE_DOMINATED_NOTE =
    "An Fe-dominated phase is present: excluding Fe from the fit removes most of the leverage on its amount.";

bool is_selected(FitKind kind) { return kind == FitKind::SelectedRaw || kind == FitKind::SelectedNorm; }

bool fits_minor_rows(FitKind kind) {
  return kind == FitKind::Wet || kind == FitKind::Dry || kind == FitKind::ClosedFe;
}

// A null read back from a file is not-a-number; fed to the solver it makes every
// subset inadmissible and the all-zero answer would pass for a solution.
std::optional<std::string> first_non_finite_input(const Composition& bulk, const std::vector<Phase>& phases,
                                                  const std::vector<std::size_t>& active, const Spec& spec) {
  auto check = [](std::string_view owner, const Composition& comp) -> std::optional<std::string> {
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
      if (!std::isfinite(comp[c])) {
        return std::string(owner) + ": " + std::string(COMPONENTS[c]) + " is not a finite number";
      }
    }
    return std::nullopt;
  };
  if (auto message = check("Starting bulk", bulk)) return message;
  for (std::size_t index : active) {
    if (auto message = check(phases[index].name, phases[index].comp)) return message;
  }
  for (const Extra& row : spec.extra) {
    if (!std::isfinite(row.bulk)) {
      return "Minor-oxide row " + row.name + ": the starting bulk value is not a finite number";
    }
    for (std::size_t index : active) {
      if (index < row.phase_values.size() && !std::isfinite(row.phase_values[index])) {
        return "Minor-oxide row " + row.name + ": the value of " + phases[index].name + " is not a finite number";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool fit_is_dry(FitKind kind, bool selected_dry) {
  switch (kind) {
    case FitKind::Wet: return false;
    case FitKind::Dry:
    case FitKind::ClosedFe: return true;
    case FitKind::SelectedRaw:
    case FitKind::SelectedNorm: return selected_dry;
  }
  return true;
}

FitResult fit_balance(const Composition& bulk_entered, const std::vector<Phase>& phases, const Spec& spec,
                      FitKind kind, FitDetail detail) {
  const bool full = detail == FitDetail::Full;
  // 1. Active phases.
  std::vector<std::size_t> active;
  active.reserve(phases.size());
  for (std::size_t i = 0; i < phases.size(); ++i) {
    if (phases[i].active) active.push_back(i);
  }
  if (active.empty()) return Error{"No active phase"};
  if (active.size() > NNLS_MAX_UNKNOWNS) return Error{"More than 16 active phases"};
  if (auto message = first_non_finite_input(bulk_entered, phases, active, spec)) return Error{*message};
  const std::size_t n = active.size();

  // 2-3. Basis.
  const bool dry = fit_is_dry(kind, spec.selected_dry);
  Composition bulk = bulk_entered;
  std::vector<Composition> comps;
  comps.reserve(n);
  if (dry) {
    auto dry_bulk = dry_composition(bulk_entered);
    if (!dry_bulk) return Error{"Starting bulk: dry oxide total is zero"};
    bulk = *dry_bulk;
    for (std::size_t index : active) {
      auto dry_phase = dry_composition(phases[index].comp);
      if (!dry_phase) return Error{phases[index].name + ": dry oxide total is zero"};
      comps.push_back(*dry_phase);
    }
  } else {
    for (std::size_t index : active) comps.push_back(phases[index].comp);
  }

  // 4. Fitted components.
  std::array<bool, N_COMPONENTS> fitted = is_selected(kind) ? spec.subset : spec.full;
  fitted[FEOT] = kind == FitKind::ClosedFe;
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    if (!(spec.scale[c] > 0.0)) fitted[c] = false;
  }
  if (dry) fitted[H2O] = fitted[CO2] = false;
  std::vector<std::size_t> component_rows;
  component_rows.reserve(N_COMPONENTS);
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    if (fitted[c]) component_rows.push_back(c);
  }
  if (component_rows.empty()) return Error{"No oxide selected for fitting"};

  // 5. Minor-oxide rows on the basis.
  const std::size_t n_extra = spec.extra.size();
  std::vector<double> row_bulk(n_extra, 0.0);
  // Row r's value of active phase j at r * n + j.
  std::vector<double> row_phase(n_extra * n, 0.0);
  std::vector<bool> row_fitted(n_extra, false);
  std::vector<std::size_t> fitted_rows;
  fitted_rows.reserve(n_extra);
  double s_bulk = 0.0;
  std::vector<double> s_phase(n, 0.0);
  for (std::size_t r = 0; r < n_extra; ++r) {
    const Extra& row = spec.extra[r];
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t index = active[j];
      double value = index < row.phase_values.size() ? row.phase_values[index] : 0.0;
      if (dry) value *= 100.0 / dry_total(phases[index].comp);
      row_phase[r * n + j] = value;
    }
    row_bulk[r] = dry ? row.bulk * (100.0 / dry_total(bulk_entered)) : row.bulk;
    row_fitted[r] = fits_minor_rows(kind) && row.fit && row.scale > 0.0;
    if (row_fitted[r]) {
      fitted_rows.push_back(r);
      s_bulk += row_bulk[r];
      for (std::size_t j = 0; j < n; ++j) s_phase[j] += row_phase[r * n + j];
    }
  }
  std::vector<std::string> notes;
  bool minor_excess = s_bulk - bulk[OTHER] > MINOR_EXCESS_TOLERANCE;
  for (std::size_t j = 0; j < n; ++j) {
    if (s_phase[j] - comps[j][OTHER] > MINOR_EXCESS_TOLERANCE) minor_excess = true;
  }
  if (minor_excess) notes.emplace_back(MINOR_ROW_NOTE);

  // 6-8. The problem: unweighted rows (one per equation), target, row weights.
  // One row-major block, one row of n values per equation.
  std::vector<double> rows;
  rows.reserve((component_rows.size() + fitted_rows.size()) * n);
  std::vector<double> target;
  std::vector<double> weights;
  target.reserve(component_rows.size() + fitted_rows.size());
  weights.reserve(component_rows.size() + fitted_rows.size());
  std::vector<double> yield_factor(n, 1.0);
  if (kind == FitKind::SelectedNorm) {
    double b = 0.0;
    for (std::size_t c : component_rows) b += bulk[c];
    if (!(b > 0.0)) return Error{"Starting bulk contains none of the selected oxides"};
    std::vector<double> p(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t c : component_rows) p[j] += comps[j][c];
      if (!(p[j] > 0.0)) {
        return Error{phases[active[j]].name +
                     " contains none of the selected oxides: deactivate it or change the subset"};
      }
      yield_factor[j] = b / p[j];
    }
    for (std::size_t c : component_rows) {
      for (std::size_t j = 0; j < n; ++j) rows.push_back(comps[j][c] * 100.0 / p[j]);
      target.push_back(bulk[c] * 100.0 / b);
      weights.push_back(spec.scale[c]);
    }
  } else {
    for (std::size_t c : component_rows) {
      for (std::size_t j = 0; j < n; ++j) {
        rows.push_back(c == OTHER ? std::max(comps[j][c] - s_phase[j], 0.0) : comps[j][c]);
      }
      target.push_back(c == OTHER ? std::max(bulk[c] - s_bulk, 0.0) : bulk[c]);
      weights.push_back(spec.scale[c]);
    }
    for (std::size_t r : fitted_rows) {
      rows.insert(rows.end(), row_phase.begin() + static_cast<std::ptrdiff_t>(r * n),
                  row_phase.begin() + static_cast<std::ptrdiff_t>((r + 1) * n));
      target.push_back(row_bulk[r]);
      weights.push_back(spec.extra[r].scale);
    }
  }
  const std::size_t m = target.size();

  // 9. Weighting: the misfit of a row is (calculated - target) / scale.
  std::vector<double> weighted_rows = rows;
  std::vector<double> weighted_target = target;
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t j = 0; j < n; ++j) weighted_rows[r * n + j] /= weights[r];
    weighted_target[r] /= weights[r];
  }

  // 10. Solve.
  std::optional<std::vector<std::size_t>> closure;
  if (kind == FitKind::SelectedNorm || kind == FitKind::ClosedFe) {
    std::vector<std::size_t> all(n);
    for (std::size_t j = 0; j < n; ++j) all[j] = j;
    closure = std::move(all);
  }
  auto solution = solve_nonnegative_block({weighted_rows.data(), m}, weighted_target, n, closure);
  if (!solution) return Error{"No feasible non-negative solution"};
  const std::vector<double>& x = solution->coefficients;

  FitRecord fit;
  fit.kind = kind;
  fit.dry_basis = dry;
  fit.phase_indices = active;
  fit.fitted = fitted;
  fit.weighted_ss = solution->sum_of_squares;
  fit.n_fitted = m;
  if (full) {
    for (std::size_t index : active) fit.names.push_back(phases[index].name);
    fit.compositions = comps;
    // 11. Misfit in the space that was fitted, unweighted.
    const double ss = sum_of_squared_residuals_block({rows.data(), m}, n, x, target);
    fit.rmse = std::sqrt(ss / static_cast<double>(m));
  }

  // 12. Yields and modes.
  fit.yields.resize(n);
  for (std::size_t j = 0; j < n; ++j) fit.yields[j] = x[j] * yield_factor[j];
  for (double y : fit.yields) fit.sum_of_yields += y;
  fit.modes.assign(n, 0.0);
  if (fit.sum_of_yields > 0.0) {
    for (std::size_t j = 0; j < n; ++j) fit.modes[j] = fit.yields[j] / fit.sum_of_yields;
  }

  // 13. Target, calculated, residuals on all 14 components.
  fit.target = bulk;
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    double calculated = 0.0;
    for (std::size_t j = 0; j < n; ++j) calculated += fit.yields[j] * comps[j][c];
    fit.calculated[c] = calculated;
    fit.difference[c] = calculated - bulk[c];
  }

  // 14. Fe deficit.
  fit.fe_deficit = fit.target[FEOT] - fit.calculated[FEOT];
  if (fit.target[FEOT] > 0.0) fit.fe_deficit_pct = 100.0 * fit.fe_deficit / fit.target[FEOT];
  // FeO to Fe by molar masses, multiplied first and divided second.
  fit.fe_deficit_fe = fit.fe_deficit * 55.845 / 71.844;
  if (!full) return fit;

  // 15. Minor-oxide rows.
  for (std::size_t r = 0; r < n_extra; ++r) {
    MinorRowFit row_fit;
    row_fit.name = spec.extra[r].name;
    row_fit.target = row_bulk[r];
    for (std::size_t j = 0; j < n; ++j) row_fit.calculated += fit.yields[j] * row_phase[r * n + j];
    row_fit.difference = row_fit.calculated - row_fit.target;
    row_fit.fitted = row_fitted[r];
    fit.minor_rows.push_back(std::move(row_fit));
  }

  // 16. Cosines between the weighted phase columns.
  std::vector<double> norm(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t r = 0; r < m; ++r) norm[j] += weighted_rows[r * n + j] * weighted_rows[r * n + j];
  }
  SquareMatrix cosines(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) {
        cosines[i][j] = 1.0;
        continue;
      }
      double dot = 0.0;
      for (std::size_t r = 0; r < m; ++r) dot += weighted_rows[r * n + i] * weighted_rows[r * n + j];
      const double product = norm[i] * norm[j];
      cosines[i][j] = product > 0.0 ? dot / std::sqrt(product) : 0.0;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (cosines[i][j] > COSINE_LIMIT) {
        notes.push_back(fit.names[i] + " and " + fit.names[j] +
                        " are indistinguishable on the fitted oxides: their combined amount (" +
                        fmt_fixed(fit.yields[i] + fit.yields[j], 4) +
                        ") is constrained, the individual amounts are not.");
      }
    }
  }
  fit.gram_det = matrix_determinant(cosines);

  // 17-18. Remaining notes.
  for (std::size_t j = 0; j < n; ++j) {
    if (fit.yields[j] == 0.0) notes.push_back(fit.names[j] + " is fitted at zero (boundary solution).");
  }
  if (!dry) notes.emplace_back(WET_NOTE);
  if (fit.target[FEOT] > 0.0 && kind != FitKind::ClosedFe) {
    for (const Composition& comp : comps) {
      if (comp[FEOT] > FE_DOMINATED) {
        notes.emplace_back(FE_DOMINATED_NOTE);
        break;
      }
    }
  }
  fit.notes = std::move(notes);

  // 19. Status.
  if (m < n) {
    fit.status = STATUS_TOO_FEW_OXIDES;
  } else if (std::fabs(fit.gram_det) < GRAM_LIMIT) {
    fit.status = STATUS_NOT_RESOLVED;
  } else {
    fit.status = STATUS_SOLVED;
  }
  return fit;
}

}  // namespace quarvel
