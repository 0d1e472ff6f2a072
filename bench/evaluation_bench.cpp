// Timing of what the Calculate button runs: a whole project evaluation of a
// six-phase basalt experiment with and without 2,000 Monte Carlo draws, and the
// load fractions of an unweighed three-material sandwich (5,151 grid probes).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/balance/evaluation.h"
#include "core/balance/load_fractions.h"
#include "core/balance/monte_carlo.h"

namespace {

using quarvel::Composition;

// One row of the table below, which supplies both the phases of the project and the weights of its
// bulk.
struct PhaseSpec {
  const char* name;
  const char* choice;
  Composition comp;
  // Weight of the phase in the bulk. The six yields add up to 1.00, so the bulk is a weighted mean
  // and needs no division.
  double yield;
  std::size_t analyses;
};

// SiO2 TiO2 Al2O3 Cr2O3 FeOT MnO MgO CaO Na2O K2O P2O5 Other H2O CO2
const std::vector<PhaseSpec> BASALT = {
    {"Melt", "Silicate glass/melt", {50.5, 1.8, 15.2, 0.03, 8.9, 0.18, 6.9, 11.1, 3.1, 0.6, 0.25, 0.1, 1.2, 0.0}, 0.55,
     12},
    {"Olivine", "Olivine", {39.9, 0.02, 0.05, 0.04, 15.1, 0.2, 44.2, 0.3, 0.0, 0.0, 0.0, 0.2, 0.0, 0.0}, 0.08, 8},
    {"Clinopyroxene", "Clinopyroxene", {51.2, 0.7, 4.1, 0.6, 5.9, 0.14, 16.1, 20.8, 0.4, 0.0, 0.0, 0.1, 0.0, 0.0}, 0.15,
     10},
    {"Plagioclase", "Plagioclase", {49.2, 0.05, 31.8, 0.0, 0.6, 0.0, 0.2, 15.3, 2.7, 0.1, 0.0, 0.05, 0.0, 0.0}, 0.17, 6},
    {"Spinel", "Spinel", {0.2, 0.6, 48.0, 14.0, 15.5, 0.2, 20.5, 0.0, 0.0, 0.0, 0.0, 0.3, 0.0, 0.0}, 0.01, 3},
    {"Orthopyroxene", "Orthopyroxene", {53.9, 0.25, 3.4, 0.5, 9.8, 0.18, 30.2, 1.6, 0.05, 0.0, 0.0, 0.1, 0.0, 0.0}, 0.04,
     5},
};

// Small deterministic scatter around each mean, from the core's own generator.
std::vector<Composition> scatter(const Composition& mean, std::size_t count, quarvel::SplitMix64& rng) {
  std::vector<Composition> spots;
  for (std::size_t i = 0; i < count; ++i) {
    Composition spot = mean;
    // The factor is 1 + 0.02 * (draw - 0.5), so a draw of 0.75 turns 50.5 into 50.7525. A zero
    // component stays zero and takes no draw, so making a table entry zero or nonzero shifts the
    // draws of all later values.
    for (double& v : spot) v = v > 0.0 ? v * (1.0 + 0.02 * (rng.uniform() - 0.5)) : 0.0;
    spots.push_back(spot);
  }
  return spots;
}

quarvel::Project basalt_project() {
  quarvel::Project project = quarvel::default_project();
  // The fixed seed gives every benchmark the same project. One generator runs through all phases,
  // so the order of the table and the analysis counts also decide the scatter.
  quarvel::SplitMix64 rng(7);
  Composition bulk{};
  for (const PhaseSpec& phase : BASALT) {
    quarvel::PhaseEntry entry;
    entry.phase.name = phase.name;
    entry.phase.restore = true;
    entry.choice = phase.choice;
    entry.spots = scatter(phase.comp, phase.analyses, rng);
    // The composition is the table's exact mean, not the mean of the scattered spots; only the
    // deviation comes from the spots.
    entry.phase.comp = phase.comp;
    entry.sd = quarvel::composition_sd(entry.spots);
    project.phases.push_back(entry);
    for (std::size_t c = 0; c < quarvel::N_COMPONENTS; ++c) bulk[c] += phase.yield * phase.comp[c];
  }
  // Applied after the sum, so the phases alone cannot account for the bulk's iron: they add up to
  // 7.637, the bulk holds 8.783.
  bulk[quarvel::FEOT] *= 1.15;  // iron lost to the capsule
  project.charge.materials[0].comp = bulk;
  project.charge.materials[0].sd[quarvel::SIO2] = 0.3;
  project.charge.materials[0].sd[quarvel::MGO] = 0.15;
  // Melt is the first entry of BASALT; moving it there means changing this index too.
  project.melt = 0;
  project.source = quarvel::FitKind::Dry;
  return project;
}

void BM_EvaluateProject(benchmark::State& state) {
  const quarvel::Project project = basalt_project();
  for (auto _ : state) {
    auto evaluation = quarvel::evaluate_project(project, false);
    benchmark::DoNotOptimize(evaluation);
  }
}
BENCHMARK(BM_EvaluateProject)->Unit(benchmark::kMillisecond);

void BM_EvaluateProjectMonteCarlo(benchmark::State& state) {
  quarvel::Project project = basalt_project();
  // The draw count comes from the benchmark's argument, 2000 as registered below.
  project.draws = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    auto evaluation = quarvel::evaluate_project(project, true);
    benchmark::DoNotOptimize(evaluation);
  }
}
BENCHMARK(BM_EvaluateProjectMonteCarlo)->Arg(2000)->Unit(benchmark::kMillisecond);

// Three materials whose mix at 0.2 : 0.5 : 0.3 gives the basalt bulk.
void BM_JointLoadFractionsSandwichABC(benchmark::State& state) {
  const quarvel::Project basalt = basalt_project();
  const std::size_t phase_count = static_cast<std::size_t>(state.range(0));
  std::vector<quarvel::Phase> phases;
  Composition bulk{};
  // Reads the project's phases and BASALT by the same index, which works because basalt_project
  // keeps the table's order. The argument may be at most 6, the table's length. This bulk leaves
  // out the iron factor.
  for (std::size_t j = 0; j < phase_count; ++j) {
    phases.push_back(basalt.phases[j].phase);
    for (std::size_t c = 0; c < quarvel::N_COMPONENTS; ++c) bulk[c] += BASALT[j].yield * BASALT[j].comp[c];
  }
  const Composition a = BASALT[0].comp;
  const Composition b = BASALT[2].comp;
  Composition c_material{};
  for (std::size_t c = 0; c < quarvel::N_COMPONENTS; ++c) {
    // The third material is what remains of the bulk after the first two. With six phases SiO2
    // gives (49.169 - 10.1 - 25.6) / 0.3 = 44.9, while CaO would come out negative (11.914 - 2.22
    // - 10.4) and is held at 0.
    c_material[c] = std::max((bulk[c] - 0.2 * a[c] - 0.5 * b[c]) / 0.3, 0.0);
  }
  quarvel::Charge charge = quarvel::default_charge();
  charge.geometry = quarvel::Geometry::SandwichABC;
  charge.loads_known = false;
  charge.materials[0].comp = a;
  charge.materials[1].comp = b;
  charge.materials[2].comp = c_material;
  const quarvel::Spec spec = quarvel::default_spec();
  for (auto _ : state) {
    auto solve = quarvel::joint_load_fractions(charge, phases, spec, 0.05);
    if (!solve.ok()) state.SkipWithError(solve.error().c_str());
    benchmark::DoNotOptimize(solve);
  }
}
BENCHMARK(BM_JointLoadFractionsSandwichABC)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
