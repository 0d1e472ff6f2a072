// Timing of whole evaluations of the generated large projects: the five fits
// alone, the five fits with 2,000 Monte Carlo draws, the draws alone, and a
// three-material sandwich whose load fractions are solved from chemistry.
// Wall-clock time: the draws and the load-fraction probes run on every CPU.
#include <benchmark/benchmark.h>

#include "core/balance/evaluation.h"
#include "core/balance/monte_carlo.h"
#include "core/balance/starting_bulk.h"
#include "project_generator.h"

namespace {

quarvel::Project project_of(benchmark::State& state, bool sandwich) {
  quarvel::bench::GeneratedProjectOptions options;
  options.phases = static_cast<std::size_t>(state.range(0));
  options.sandwich = sandwich;
  return quarvel::bench::generated_project(options);
}

void BM_GeneratedFiveFits(benchmark::State& state) {
  const quarvel::Project project = project_of(state, false);
  for (auto _ : state) {
    auto evaluation = quarvel::evaluate_project(project, false);
    benchmark::DoNotOptimize(evaluation);
  }
}
BENCHMARK(BM_GeneratedFiveFits)->DenseRange(4, 16, 4)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeneratedMonteCarlo(benchmark::State& state) {
  const quarvel::Project project = project_of(state, false);
  for (auto _ : state) {
    auto evaluation = quarvel::evaluate_project(project, true);
    if (!evaluation.ok() || !evaluation->monte_carlo || !evaluation->monte_carlo->ok()) {
      state.SkipWithError("no Monte Carlo result");
    }
    benchmark::DoNotOptimize(evaluation);
  }
}
BENCHMARK(BM_GeneratedMonteCarlo)->Arg(5)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Monte Carlo calculation alone (2,000 draws), with its inputs prepared as
// the evaluation prepares them: minor-oxide rows filled, the bulk varying with
// the starting material's SDs.
void BM_GeneratedMonteCarloDraws(benchmark::State& state) {
  const quarvel::Project project = project_of(state, false);
  std::vector<quarvel::Phase> phases;
  std::vector<std::vector<quarvel::Composition>> analyses;
  std::vector<std::optional<quarvel::Composition>> sds;
  for (const quarvel::PhaseEntry& entry : project.phases) {
    phases.push_back(entry.phase);
    analyses.push_back(entry.spots);
    sds.push_back(entry.sd);
  }
  quarvel::Spec spec = project.spec;
  for (quarvel::Extra& row : spec.extra) {
    row.bulk = quarvel::material_minor(project.charge.materials[0], row.name);
    for (const quarvel::PhaseEntry& entry : project.phases) {
      const auto minor = quarvel::find_minor_mean(row.name, entry);
      row.phase_values.push_back(minor ? minor->mean : 0.0);
      row.phase_sd.emplace_back(minor ? minor->sd.value_or(0.0) : 0.0, minor ? minor->n : 0);
    }
  }
  const quarvel::Composition bulk = quarvel::starting_bulk(project.charge)->bulk;
  const quarvel::BulkSource source = [charge = project.charge](quarvel::SplitMix64& rng) {
    return quarvel::perturbed_bulk(charge, rng);
  };
  for (auto _ : state) {
    auto mc = quarvel::monte_carlo(bulk, source, phases, analyses, sds, spec, project.source, project.seed,
                                   project.draws, project.mc_single);
    if (!mc.ok()) state.SkipWithError(mc.error().c_str());
    benchmark::DoNotOptimize(mc);
  }
}
BENCHMARK(BM_GeneratedMonteCarloDraws)->Arg(5)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GeneratedSandwichLoads(benchmark::State& state) {
  const quarvel::Project project = project_of(state, true);
  for (auto _ : state) {
    auto evaluation = quarvel::evaluate_project(project, false);
    if (!evaluation.ok() || !evaluation->joint) state.SkipWithError("no joint solve");
    benchmark::DoNotOptimize(evaluation);
  }
}
BENCHMARK(BM_GeneratedSandwichLoads)->Arg(4)->Arg(8)->Arg(13)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
