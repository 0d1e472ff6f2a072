#include "core/balance/load_fractions.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "core/balance/nnls.h"
#include "core/balance/starting_bulk.h"
#include "core/text.h"
#include "core/workers.h"

namespace quarvel {

namespace {

constexpr int GRID_STEPS = 100;
constexpr double POORLY_CONSTRAINED_WIDTH = 0.2;
// Below this many probes per worker a thread costs more than it saves.
constexpr std::size_t MIN_PROBES_PER_WORKER = 16;

// Every probe of the grid, in grid order: 101 pairs or 5,151 triples.
std::vector<std::vector<double>> fraction_grid(std::size_t m) {
  std::vector<std::vector<double>> grid;
  for (int k = 0; k <= GRID_STEPS; ++k) {
    const double a = static_cast<double>(k) / 100.0;
    if (m == 2) {
      grid.push_back({a, 1.0 - a});
    } else {
      for (int l = 0; l <= GRID_STEPS - k; ++l) {
        const double b = static_cast<double>(l) / 100.0;
        grid.push_back({a, b, std::max((1.0 - a) - b, 0.0)});
      }
    }
  }
  return grid;
}

void widen(std::vector<std::pair<double, double>>& ranges, const std::vector<double>& fractions) {
  for (std::size_t i = 0; i < ranges.size() && i < fractions.size(); ++i) {
    // A fraction that is not a number fails both tests and is ignored.
    if (fractions[i] < ranges[i].first) ranges[i].first = fractions[i];
    if (fractions[i] > ranges[i].second) ranges[i].second = fractions[i];
  }
}

}  // namespace

Composition mix_materials(const std::vector<Composition>& materials, const std::vector<double>& fractions) {
  Composition bulk{};
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    double value = 0.0;
    for (std::size_t j = 0; j < materials.size() && j < fractions.size(); ++j) value += fractions[j] * materials[j][c];
    bulk[c] = value;
  }
  return bulk;
}

FitResult probe_load_fractions(const std::vector<Composition>& materials, const std::vector<double>& fractions,
                               const std::vector<Phase>& phases, const Spec& spec, FitKind kind) {
  return fit_balance(mix_materials(materials, fractions), phases, spec, kind);
}

Result<JointLoadSolve> joint_load_fractions(const Charge& charge, const std::vector<Phase>& phases, const Spec& spec,
                                            double joint_tol) {
  // 1. Materials in use.
  const std::size_t m = material_count(charge.geometry);
  if (m < 2) return Error{"A single starting material has no load fraction to solve"};
  if (auto message = check_material_list(charge)) return Error{*message};

  // 2. Working settings: the minor-oxide rows never steer the fractions.
  Spec settings = spec;
  settings.extra.clear();
  const bool dry = spec.selected_dry;
  const FitKind kind = dry ? FitKind::Dry : FitKind::Wet;

  // 3. Materials on the solve's basis.
  std::vector<Composition> materials;
  for (std::size_t i = 0; i < m; ++i) {
    auto comp = material_on_basis(charge.materials[i], dry);
    if (!comp) return Error{comp.error()};
    materials.push_back(*comp);
  }

  // 4. Reference fit on equal fractions: which components and phases take part.
  const std::vector<double> equal(m, 1.0 / static_cast<double>(m));
  FitResult reference = probe_load_fractions(materials, equal, phases, settings, kind);
  if (!reference) return Error{reference.error()};
  std::vector<std::size_t> components;
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    if (reference->fitted[c]) components.push_back(c);
  }
  const std::size_t p = reference->phase_indices.size();

  // 5. Unknowns: m fractions, then p yields.
  if (m + p > NNLS_MAX_UNKNOWNS) return Error{"Too many unknowns for the joint solve"};

  // 6. Joint solve: materials minus phases equals zero on every fitted component.
  DesignRows rows;
  for (std::size_t c : components) {
    std::vector<double> row;
    row.reserve(m + p);
    for (std::size_t j = 0; j < m; ++j) row.push_back(materials[j][c] / settings.scale[c]);
    for (std::size_t k = 0; k < p; ++k) row.push_back(-(reference->compositions[k][c] / settings.scale[c]));
    rows.push_back(std::move(row));
  }
  const std::vector<double> zeros(rows.size(), 0.0);
  std::vector<std::size_t> closure(m);
  for (std::size_t j = 0; j < m; ++j) closure[j] = j;
  auto solution = solve_nonnegative(rows, zeros, m + p, closure);
  if (!solution) return Error{"No feasible load fractions"};

  // 7. Best fit and its misfit.
  JointLoadSolve result;
  result.fractions.assign(solution->coefficients.begin(), solution->coefficients.begin() + static_cast<long>(m));
  FitResult best = probe_load_fractions(materials, result.fractions, phases, settings, kind);
  if (!best) return Error{best.error()};
  const double limit = best->rmse + joint_tol;

  // 8. Grid of fractions in steps of 0.01.
  const std::vector<std::vector<double>> grid = fraction_grid(m);
  using Ranges = std::vector<std::pair<double, double>>;
  const Ranges empty(m, {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
  auto scan = [&](std::size_t begin, std::size_t end, Ranges& ranges) {
    for (std::size_t i = begin; i < end; ++i) {
      FitResult fit = probe_load_fractions(materials, grid[i], phases, settings, kind);
      // A misfit that is not a number fails the test.
      if (fit && fit->rmse <= limit) widen(ranges, grid[i]);
    }
  };
  // The probes are independent and only their smallest and largest feasible
  // fractions are kept, so splitting them over threads gives the same ranges.
  const std::size_t workers = worker_count(grid.size(), MIN_PROBES_PER_WORKER);
  std::vector<Ranges> partial(workers, empty);
  run_in_chunks(grid.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    scan(begin, end, partial[chunk]);
  });
  result.ranges = empty;
  for (const Ranges& ranges : partial) {
    for (std::size_t i = 0; i < m; ++i) {
      result.ranges[i].first = std::min(result.ranges[i].first, ranges[i].first);
      result.ranges[i].second = std::max(result.ranges[i].second, ranges[i].second);
    }
  }

  // 9. The best fractions always lie inside their ranges.
  widen(result.ranges, result.fractions);

  // 10. Notes.
  const std::string basis = dry ? "dry" : "wet";
  result.notes.push_back("Load fractions solved from chemistry on the " + basis + " basis (fit tolerance " +
                         fmt_plain(joint_tol) + " wt.% RMSE). They are mass fractions of the " + basis +
                         " starting materials.");
  for (std::size_t i = 0; i < m; ++i) {
    const auto [lowest, highest] = result.ranges[i];
    if (highest - lowest > POORLY_CONSTRAINED_WIDTH) {
      result.notes.push_back(charge.materials[i].name + " is poorly constrained by chemistry (" +
                             fmt_fixed(lowest * 100.0, 0) + "-" + fmt_fixed(highest * 100.0, 0) +
                             " %): weighed layer masses would resolve it.");
    }
  }
  if (charge.geometry == Geometry::SandwichABA) {
    result.notes.emplace_back(
        "A | B | A: only the total mass of A enters the whole-charge balance. Chemistry cannot split it between "
        "the two outer layers.");
  }

  // 11. Bulk and basis.
  result.bulk = mix_materials(materials, result.fractions);
  result.dry_basis = dry;
  return result;
}

}  // namespace quarvel
