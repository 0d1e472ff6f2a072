#include "core/balance/fits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "core/balance/avx_clones.h"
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
// subset inadmissible and the all-zero answer would pass for a solution. The
// first one found, in the order the message names it.
struct NonFinite {
  enum class Where { Nowhere, Bulk, Phase, RowBulk, RowPhase };
  Where where = Where::Nowhere;
  std::size_t component = 0;
  std::size_t phase = 0;
  std::size_t row = 0;
};

NonFinite first_non_finite_input(const Composition& bulk, const std::vector<Phase>& phases,
                                 const std::vector<std::size_t>& active, const Spec& spec) {
  auto component_of = [](const Composition& comp) {
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
      if (!std::isfinite(comp[c])) return c;
    }
    return N_COMPONENTS;
  };
  if (const std::size_t c = component_of(bulk); c < N_COMPONENTS) return {NonFinite::Where::Bulk, c, 0, 0};
  for (std::size_t index : active) {
    if (const std::size_t c = component_of(phases[index].comp); c < N_COMPONENTS) {
      return {NonFinite::Where::Phase, c, index, 0};
    }
  }
  for (std::size_t r = 0; r < spec.extra.size(); ++r) {
    const Extra& row = spec.extra[r];
    if (!std::isfinite(row.bulk)) return {NonFinite::Where::RowBulk, 0, 0, r};
    for (std::size_t index : active) {
      if (index < row.phase_values.size() && !std::isfinite(row.phase_values[index])) {
        return {NonFinite::Where::RowPhase, 0, index, r};
      }
    }
  }
  return {};
}

// Whether every input first_non_finite_input reads is finite, without a
// branch per value: x - x is 0 for a finite x and not a number otherwise, and
// a sum holding a NaN stays one. Each component, and each phase of the rows,
// keeps its own sum, so the sums run side by side; a Monte Carlo draw tests a
// few hundred values, almost always all finite, and the ordered search is
// needed only to name a failure. Inlined into the fit, so that it is compiled
// for the fit's instruction set.
[[gnu::always_inline]] inline bool inputs_all_finite(const Composition& bulk, const std::vector<Phase>& phases,
                                                     const std::vector<std::size_t>& active, const Spec& spec) {
  Composition spread{};
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) spread[c] = bulk[c] - bulk[c];
  for (std::size_t index : active) {
    const Composition& comp = phases[index].comp;
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) spread[c] += comp[c] - comp[c];
  }
  // The active phases are mostly the first ones: then a row's values of them
  // lie side by side (those past its list are 0, and finite).
  const std::size_t n = active.size();
  const bool leading = n > 0 && active[n - 1] == n - 1;
  double rows = 0.0;
  std::array<double, NNLS_MAX_UNKNOWNS> row_spread{};
  for (const Extra& row : spec.extra) {
    rows += row.bulk - row.bulk;
    const std::size_t values = row.phase_values.size();
    if (leading && n <= NNLS_MAX_UNKNOWNS) {
      const double* value = row.phase_values.data();
      const std::size_t count = std::min(n, values);
      for (std::size_t j = 0; j < count; ++j) row_spread[j] += value[j] - value[j];
      continue;
    }
    for (std::size_t index : active) {
      const double value = index < values ? row.phase_values[index] : 0.0;
      rows += value - value;
    }
  }
  bool finite = rows == 0.0;
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) finite = finite && spread[c] == 0.0;
  for (std::size_t j = 0; j < NNLS_MAX_UNKNOWNS; ++j) finite = finite && row_spread[j] == 0.0;
  return finite;
}

std::string non_finite_message(const NonFinite& found, const std::vector<Phase>& phases, const Spec& spec) {
  switch (found.where) {
    case NonFinite::Where::Bulk:
      return "Starting bulk: " + std::string(COMPONENTS[found.component]) + " is not a finite number";
    case NonFinite::Where::Phase:
      return phases[found.phase].name + ": " + std::string(COMPONENTS[found.component]) + " is not a finite number";
    case NonFinite::Where::RowBulk:
      return "Minor-oxide row " + spec.extra[found.row].name + ": the starting bulk value is not a finite number";
    case NonFinite::Where::RowPhase:
      return "Minor-oxide row " + spec.extra[found.row].name + ": the value of " + phases[found.phase].name +
             " is not a finite number";
    case NonFinite::Where::Nowhere: break;
  }
  return {};
}

// Component c of each of n compositions, a row of the problem: the values lie
// a whole composition apart, and are gathered four at a time into a register
// (two, without AVX), which stores them at once. Inlined into the fit, so that
// it is compiled for the fit's instruction set.
[[gnu::always_inline]] inline void gather_component(const Composition* comps, std::size_t n, std::size_t c,
                                                    double* __restrict out) {
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const DoubleQuad values = {comps[j][c], comps[j + 1][c], comps[j + 2][c], comps[j + 3][c]};
    std::memcpy(out + j, &values, sizeof values);
  }
  for (; j < n; ++j) out[j] = comps[j][c];
}

// Why a fit could not be made, in the order the steps test it.
enum class FitFailure {
  None,
  NoActivePhase,
  TooManyPhases,
  NonFiniteInput,
  DryBulk,
  DryPhase,
  NoOxide,
  SelectedBulk,
  SelectedPhase,
  NoSolution,
};

}  // namespace

// Everything a fit builds on its way to the yields, kept between fits so that
// the buffers grow once.
struct FitWorkspace::State {
  // Steps 1-3.
  std::vector<std::size_t> active;
  bool dry = false;
  Composition bulk{};
  std::vector<Composition> comps;
  // Step 4.
  std::array<bool, N_COMPONENTS> fitted{};
  std::vector<std::size_t> component_rows;
  // Step 5: row r's value of active phase j at r * n + j.
  std::vector<double> row_bulk;
  std::vector<double> row_phase;
  // One flag per row (bytes: a vector of bits cost a draw more to clear and set).
  std::vector<unsigned char> row_fitted;
  std::vector<std::size_t> fitted_rows;
  std::vector<double> s_phase;
  std::vector<double> dry_scale;
  bool minor_excess = false;
  // Steps 6-9: m equations. The weighted rows and targets are written into
  // the solver's room; the unweighted ones, one row-major block of n values
  // per equation, are kept for the full record.
  std::vector<double> rows;
  std::vector<double> target;
  std::vector<double> yield_factor;
  std::vector<double> subset_sums;
  std::size_t m = 0;
  // Step 10.
  NnlsWorkspace solver;
  // Steps 12-14.
  std::vector<double> yields;
  std::vector<double> modes;
  double sum_of_yields = 0.0;
  Composition calculated{};
  Composition difference{};
  double fe_deficit = 0.0;
  std::optional<double> fe_deficit_pct;
  // The failure and the phase it names.
  std::size_t failed_phase = 0;
};

namespace {

// Steps 1 to 14 of a fit into the workspace, the full record's numbers; with
// `full_record` also the unweighted rows and targets that only the record
// reads. Compiled plain and with AVX: a draw divides and copies a few hundred
// values.
QUARVEL_AVX_CLONES FitFailure run_fit(const Composition& bulk_entered, const std::vector<Phase>& phases,
                                      const Spec& spec, FitKind kind, bool full_record, FitWorkspace::State& s) {
  // 1. Active phases.
  s.active.clear();
  for (std::size_t i = 0; i < phases.size(); ++i) {
    if (phases[i].active) s.active.push_back(i);
  }
  if (s.active.empty()) return FitFailure::NoActivePhase;
  if (s.active.size() > NNLS_MAX_UNKNOWNS) return FitFailure::TooManyPhases;
  if (!inputs_all_finite(bulk_entered, phases, s.active, spec)) return FitFailure::NonFiniteInput;
  const std::size_t n = s.active.size();
  // The active phases are mostly the first ones: then a row's values of them
  // lie side by side.
  const bool leading = s.active[n - 1] == n - 1;

  // 2-3. Basis.
  s.dry = fit_is_dry(kind, spec.selected_dry);
  s.bulk = bulk_entered;
  s.comps.resize(n);
  if (s.dry) {
    auto dry_bulk = dry_composition(bulk_entered);
    if (!dry_bulk) return FitFailure::DryBulk;
    s.bulk = *dry_bulk;
    // As dry_composition makes it, with the dry total kept: the minor-oxide
    // rows scale by 100 / the same total.
    s.dry_scale.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      const Composition& comp = phases[s.active[j]].comp;
      const double total = dry_total(comp);
      if (!(total > 0.0)) {
        s.failed_phase = s.active[j];
        return FitFailure::DryPhase;
      }
      s.comps[j] = dry_composition_of_total(comp, total);
      s.dry_scale[j] = 100.0 / total;
    }
  } else {
    for (std::size_t j = 0; j < n; ++j) s.comps[j] = phases[s.active[j]].comp;
  }
  const Composition* comps = s.comps.data();
  const Composition& bulk = s.bulk;

  // 4. Fitted components.
  s.fitted = is_selected(kind) ? spec.subset : spec.full;
  s.fitted[FEOT] = kind == FitKind::ClosedFe;
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    if (!(spec.scale[c] > 0.0)) s.fitted[c] = false;
  }
  if (s.dry) s.fitted[H2O] = s.fitted[CO2] = false;
  s.component_rows.clear();
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    if (s.fitted[c]) s.component_rows.push_back(c);
  }
  if (s.component_rows.empty()) return FitFailure::NoOxide;

  // 5. Minor-oxide rows on the basis.
  const std::size_t n_extra = spec.extra.size();
  s.row_bulk.resize(n_extra);
  s.row_phase.resize(n_extra * n);
  s.row_fitted.resize(n_extra);
  s.fitted_rows.clear();
  double s_bulk = 0.0;
  s.s_phase.assign(n, 0.0);
  // On the dry basis a row's values scale by 100 / dry total of their
  // composition: one quotient per phase (taken in step 3) and the bulk serves
  // every row.
  double bulk_dry_scale = 1.0;
  if (s.dry && n_extra > 0) bulk_dry_scale = 100.0 / dry_total(bulk_entered);
  double* __restrict s_phase = s.s_phase.data();
  const double* __restrict dry_scale = s.dry_scale.data();
  for (std::size_t r = 0; r < n_extra; ++r) {
    const Extra& row = spec.extra[r];
    double* __restrict values = s.row_phase.data() + r * n;
    const std::size_t listed = row.phase_values.size();
    if (leading && listed >= n) {
      const double* __restrict from = row.phase_values.data();
      if (s.dry) {
        for (std::size_t j = 0; j < n; ++j) values[j] = from[j] * dry_scale[j];
      } else {
        std::copy_n(from, n, values);
      }
    } else {
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t index = s.active[j];
        values[j] = index < listed ? row.phase_values[index] : 0.0;
      }
      if (s.dry) {
        for (std::size_t j = 0; j < n; ++j) values[j] *= dry_scale[j];
      }
    }
    s.row_bulk[r] = s.dry ? row.bulk * bulk_dry_scale : row.bulk;
    s.row_fitted[r] = fits_minor_rows(kind) && row.fit && row.scale > 0.0;
    if (s.row_fitted[r]) {
      s.fitted_rows.push_back(r);
      s_bulk += s.row_bulk[r];
      for (std::size_t j = 0; j < n; ++j) s_phase[j] += values[j];
    }
  }
  s.minor_excess = s_bulk - bulk[OTHER] > MINOR_EXCESS_TOLERANCE;
  for (std::size_t j = 0; j < n; ++j) {
    if (s_phase[j] - comps[j][OTHER] > MINOR_EXCESS_TOLERANCE) s.minor_excess = true;
  }

  // 6-9. The weighted problem, one row per equation, written in place into
  // the solver's room: the misfit of a row is (calculated - target) / scale.
  // A quotient by 1 is the value itself (every value is finite here), and the
  // oxides mostly have weight 1: their rows are left as they are, which spares
  // a 16-phase draw some two hundred divisions. The unweighted rows and
  // targets are kept only for the full record.
  const std::size_t m =
      s.component_rows.size() + (kind == FitKind::SelectedNorm ? 0 : s.fitted_rows.size());
  s.m = m;
  double* __restrict weighted = s.solver.design_room(m, n);
  double* __restrict weighted_target = s.solver.target_room();
  if (full_record) {
    s.rows.resize(m * n);
    s.target.resize(m);
  }
  // Row r, unweighted in `weighted`, and its target take their weight.
  auto weigh_row = [&](std::size_t r, double target, double weight) {
    double* row = weighted + r * n;
    if (full_record) {
      std::copy_n(row, n, s.rows.data() + r * n);
      s.target[r] = target;
    }
    if (weight == 1.0) {
      weighted_target[r] = target;
      return;
    }
    for (std::size_t j = 0; j < n; ++j) row[j] = row[j] / weight;
    weighted_target[r] = target / weight;
  };
  s.yield_factor.assign(n, 1.0);
  if (kind == FitKind::SelectedNorm) {
    double b = 0.0;
    for (std::size_t c : s.component_rows) b += bulk[c];
    if (!(b > 0.0)) return FitFailure::SelectedBulk;
    s.subset_sums.assign(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t c : s.component_rows) s.subset_sums[j] += s.comps[j][c];
      if (!(s.subset_sums[j] > 0.0)) {
        s.failed_phase = s.active[j];
        return FitFailure::SelectedPhase;
      }
      s.yield_factor[j] = b / s.subset_sums[j];
    }
    for (std::size_t r = 0; r < m; ++r) {
      const std::size_t c = s.component_rows[r];
      double* row = weighted + r * n;
      for (std::size_t j = 0; j < n; ++j) row[j] = comps[j][c] * 100.0 / s.subset_sums[j];
      weigh_row(r, bulk[c] * 100.0 / b, spec.scale[c]);
    }
  } else {
    std::size_t r = 0;
    for (std::size_t c : s.component_rows) {
      double* __restrict row = weighted + r * n;
      gather_component(comps, n, c, row);
      if (c == OTHER) {
        for (std::size_t j = 0; j < n; ++j) row[j] = std::max(row[j] - s_phase[j], 0.0);
        weigh_row(r, std::max(bulk[OTHER] - s_bulk, 0.0), spec.scale[OTHER]);
      } else {
        weigh_row(r, bulk[c], spec.scale[c]);
      }
      ++r;
    }
    for (std::size_t extra : s.fitted_rows) {
      std::copy_n(s.row_phase.data() + extra * n, n, weighted + r * n);
      weigh_row(r, s.row_bulk[extra], spec.extra[extra].scale);
      ++r;
    }
  }

  // 10. Solve; the closed kinds close over all n unknowns.
  const bool closed = kind == FitKind::SelectedNorm || kind == FitKind::ClosedFe;
  if (!solve_nonnegative_in_place(closed, s.solver)) return FitFailure::NoSolution;
  const double* x = s.solver.coefficients();

  // 12. Yields and modes.
  s.yields.resize(n);
  for (std::size_t j = 0; j < n; ++j) s.yields[j] = x[j] * s.yield_factor[j];
  s.sum_of_yields = 0.0;
  for (double y : s.yields) s.sum_of_yields += y;
  s.modes.assign(n, 0.0);
  if (s.sum_of_yields > 0.0) {
    for (std::size_t j = 0; j < n; ++j) s.modes[j] = s.yields[j] / s.sum_of_yields;
  }

  // 13. Calculated and residuals on all 14 components: each phase adds to
  // every component at once (each sum still takes the phases in order).
  Composition calculated{};
  for (std::size_t j = 0; j < n; ++j) {
    const double yield = s.yields[j];
    const Composition& comp = s.comps[j];
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) calculated[c] += yield * comp[c];
  }
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    s.calculated[c] = calculated[c];
    s.difference[c] = calculated[c] - bulk[c];
  }

  // 14. Fe deficit.
  s.fe_deficit = bulk[FEOT] - s.calculated[FEOT];
  s.fe_deficit_pct.reset();
  if (bulk[FEOT] > 0.0) s.fe_deficit_pct = 100.0 * s.fe_deficit / bulk[FEOT];
  return FitFailure::None;
}

}  // namespace

FitWorkspace::FitWorkspace() : state_(std::make_unique<State>()) {}
FitWorkspace::~FitWorkspace() = default;
FitWorkspace::FitWorkspace(FitWorkspace&&) noexcept = default;
FitWorkspace& FitWorkspace::operator=(FitWorkspace&&) noexcept = default;
const std::vector<double>& FitWorkspace::yields() const { return state_->yields; }
const std::vector<double>& FitWorkspace::modes() const { return state_->modes; }
double FitWorkspace::sum_of_yields() const { return state_->sum_of_yields; }
std::optional<double> FitWorkspace::fe_deficit_pct() const { return state_->fe_deficit_pct; }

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

bool fit_yields(const Composition& bulk, const std::vector<Phase>& phases, const Spec& spec, FitKind kind,
                FitWorkspace& workspace) {
  return run_fit(bulk, phases, spec, kind, false, *workspace.state_) == FitFailure::None;
}

FitResult fit_balance(const Composition& bulk_entered, const std::vector<Phase>& phases, const Spec& spec,
                      FitKind kind) {
  FitWorkspace workspace;
  FitWorkspace::State& s = *workspace.state_;
  switch (run_fit(bulk_entered, phases, spec, kind, true, s)) {
    case FitFailure::None: break;
    case FitFailure::NoActivePhase: return Error{"No active phase"};
    case FitFailure::TooManyPhases: return Error{"More than 16 active phases"};
    case FitFailure::NonFiniteInput:
      return Error{non_finite_message(first_non_finite_input(bulk_entered, phases, s.active, spec), phases, spec)};
    case FitFailure::DryBulk: return Error{"Starting bulk: dry oxide total is zero"};
    case FitFailure::DryPhase: return Error{phases[s.failed_phase].name + ": dry oxide total is zero"};
    case FitFailure::NoOxide: return Error{"No oxide selected for fitting"};
    case FitFailure::SelectedBulk: return Error{"Starting bulk contains none of the selected oxides"};
    case FitFailure::SelectedPhase:
      return Error{phases[s.failed_phase].name +
                   " contains none of the selected oxides: deactivate it or change the subset"};
    case FitFailure::NoSolution: return Error{"No feasible non-negative solution"};
  }
  const std::size_t n = s.active.size();
  const std::size_t m = s.m;
  const std::vector<double> x(s.solver.coefficients(), s.solver.coefficients() + n);

  FitRecord fit;
  fit.kind = kind;
  fit.dry_basis = s.dry;
  fit.phase_indices = s.active;
  fit.fitted = s.fitted;
  fit.weighted_ss = s.solver.sum_of_squares();
  fit.n_fitted = m;
  for (std::size_t index : s.active) fit.names.push_back(phases[index].name);
  fit.compositions = s.comps;
  // 11. Misfit in the space that was fitted, unweighted.
  const double ss = sum_of_squared_residuals_block({s.rows.data(), m}, n, x, s.target);
  fit.rmse = std::sqrt(ss / static_cast<double>(m));
  fit.yields = s.yields;
  fit.sum_of_yields = s.sum_of_yields;
  fit.modes = s.modes;
  fit.target = s.bulk;
  fit.calculated = s.calculated;
  fit.difference = s.difference;
  fit.fe_deficit = s.fe_deficit;
  fit.fe_deficit_pct = s.fe_deficit_pct;
  // FeO to Fe by molar masses, multiplied first and divided second.
  fit.fe_deficit_fe = fit.fe_deficit * 55.845 / 71.844;

  std::vector<std::string> notes;
  if (s.minor_excess) notes.emplace_back(MINOR_ROW_NOTE);

  // 15. Minor-oxide rows.
  for (std::size_t r = 0; r < spec.extra.size(); ++r) {
    MinorRowFit row_fit;
    row_fit.name = spec.extra[r].name;
    row_fit.target = s.row_bulk[r];
    for (std::size_t j = 0; j < n; ++j) row_fit.calculated += fit.yields[j] * s.row_phase[r * n + j];
    row_fit.difference = row_fit.calculated - row_fit.target;
    row_fit.fitted = s.row_fitted[r] != 0;
    fit.minor_rows.push_back(std::move(row_fit));
  }

  // 16. Cosines between the weighted phase columns.
  const double* weighted_rows = s.solver.design();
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
  if (!s.dry) notes.emplace_back(WET_NOTE);
  if (fit.target[FEOT] > 0.0 && kind != FitKind::ClosedFe) {
    for (const Composition& comp : s.comps) {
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
