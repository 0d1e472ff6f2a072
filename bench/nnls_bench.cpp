// Timing of the non-negative solver. The dry fit of a generated project (18
// rows, 1 to 16 phases, a clear optimum) is what the fast path certifies; the
// jittered copies of six phases below are nearly tied problems that the fast
// path hands to the exhaustive search, which is timed on its own as well.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <random>
#include <vector>

#include "core/balance/nnls.h"
#include "project_generator.h"

namespace {

// Realistic phase compositions (wt.%, 14 components) used as columns; further
// columns are jittered copies so that the problem stays well conditioned.
const std::vector<std::vector<double>> BASE_PHASES = {
    {50.5, 1.8, 15.2, 0.03, 0.0, 0.18, 6.9, 11.1, 3.1, 0.6, 0.25, 0.1, 2.5, 0.0},   // melt
    {40.6, 0.02, 0.05, 0.04, 0.0, 0.16, 49.5, 0.3, 0.0, 0.0, 0.0, 0.35, 0.0, 0.0},  // olivine
    {51.8, 0.6, 4.1, 0.7, 0.0, 0.14, 16.5, 21.0, 0.5, 0.0, 0.0, 0.1, 0.0, 0.0},     // clinopyroxene
    {54.5, 0.2, 3.5, 0.5, 0.0, 0.15, 31.5, 1.5, 0.05, 0.0, 0.0, 0.1, 0.0, 0.0},     // orthopyroxene
    {49.0, 0.05, 32.0, 0.0, 0.0, 0.0, 0.2, 15.5, 2.6, 0.1, 0.0, 0.0, 0.0, 0.0},     // plagioclase
    {0.1, 0.4, 55.0, 12.0, 0.0, 0.2, 20.0, 0.0, 0.0, 0.0, 0.0, 0.3, 0.0, 0.0},      // spinel
};

struct Problem {
  quarvel::DesignRows rows;
  std::vector<double> target;
};

Problem make_problem(std::size_t n) {
  std::mt19937_64 rng(20261202);
  std::uniform_real_distribution<double> jitter(0.9, 1.1);
  std::uniform_real_distribution<double> noise(-0.2, 0.2);
  std::vector<std::vector<double>> columns;
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<double> column = BASE_PHASES[j % BASE_PHASES.size()];
    if (j >= BASE_PHASES.size()) {
      for (double& v : column) v *= jitter(rng);
    }
    columns.push_back(column);
  }
  Problem p;
  p.rows.assign(14, std::vector<double>(n));
  p.target.assign(14, 0.0);
  for (std::size_t i = 0; i < 14; ++i) {
    for (std::size_t j = 0; j < n; ++j) p.rows[i][j] = columns[j][i];
    // Bulk: mostly melt with some crystals, plus analytical noise.
    p.target[i] = 0.6 * columns[0][i] + (n > 1 ? 0.25 * columns[1][i] : 0.0) +
                  (n > 2 ? 0.15 * columns[2][i] : 0.0) + noise(rng);
  }
  return p;
}

void BM_SolveNonnegative(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const Problem p = make_problem(n);
  for (auto _ : state) {
    auto solution = quarvel::solve_nonnegative(p.rows, p.target, n);
    benchmark::DoNotOptimize(solution);
  }
  state.counters["subsets"] = static_cast<double>((std::size_t{1} << n) - 1);
}
BENCHMARK(BM_SolveNonnegative)->Arg(4)->Arg(6)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_SolveNonnegativeClosed(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const Problem p = make_problem(n);
  std::vector<std::size_t> closure(n);
  for (std::size_t j = 0; j < n; ++j) closure[j] = j;
  const std::optional<std::vector<std::size_t>> closure_set = closure;
  for (auto _ : state) {
    auto solution = quarvel::solve_nonnegative(p.rows, p.target, n, closure_set);
    benchmark::DoNotOptimize(solution);
  }
}
BENCHMARK(BM_SolveNonnegativeClosed)->Arg(4)->Arg(6)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

// The dry fit of a generated project: certified by the fast path.
void BM_SolveNonnegativeDryFit(benchmark::State& state) {
  quarvel::bench::GeneratedProjectOptions options;
  options.phases = static_cast<std::size_t>(state.range(0));
  const auto problem = quarvel::bench::dry_fit_problem(quarvel::bench::generated_project(options));
  if (!quarvel::solve_nonnegative_certified(problem.rows, problem.target, problem.unknowns)) {
    state.SkipWithError("not certified");
  }
  for (auto _ : state) {
    auto solution = quarvel::solve_nonnegative(problem.rows, problem.target, problem.unknowns);
    benchmark::DoNotOptimize(solution);
  }
}
BENCHMARK(BM_SolveNonnegativeDryFit)->Arg(5)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

// The same problems through the exhaustive search on one thread: the reference.
void BM_SolveNonnegativeDryFitExhaustive(benchmark::State& state) {
  quarvel::bench::GeneratedProjectOptions options;
  options.phases = static_cast<std::size_t>(state.range(0));
  const auto problem = quarvel::bench::dry_fit_problem(quarvel::bench::generated_project(options));
  for (auto _ : state) {
    auto solution = quarvel::solve_nonnegative_exhaustive(problem.rows, problem.target, problem.unknowns);
    benchmark::DoNotOptimize(solution);
  }
}
BENCHMARK(BM_SolveNonnegativeDryFitExhaustive)->Arg(5)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
