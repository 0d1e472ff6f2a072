// What a Monte Carlo draw allocates: nothing, once the buffers of the worker
// (its fit, its solver, its lists of samples) have grown. Every operator new
// of this program is counted on the thread that calls it, so the draws run on
// the calling thread alone; a run of many draws must allocate exactly what a
// run of a few does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "core/balance/monte_carlo.h"
#include "core/balance/starting_bulk.h"

namespace {

thread_local std::size_t allocations = 0;

}  // namespace

// The operator new below takes its blocks from malloc, so the deletes free
// them; GCC cannot see that through the standard containers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++allocations;
  if (void* block = std::malloc(size > 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace quarvel {
namespace {

// SiO2 TiO2 Al2O3 Cr2O3 FeOT MnO MgO CaO Na2O K2O P2O5 Other H2O CO2
const Composition MELT = {50.2, 1.6, 15.1, 0.03, 9.1, 0.17, 6.8, 10.9, 3.0, 0.7, 0.25, 0.3, 2.1, 0.05};
const Composition OLIVINE = {39.8, 0.02, 0.04, 0.05, 15.2, 0.22, 44.3, 0.28, 0, 0, 0.02, 0.3, 0, 0};
const Composition CLINOPYROXENE = {51.0, 0.75, 4.3, 0.65, 5.8, 0.14, 16.0, 20.7, 0.42, 0.01, 0.02, 0.1, 0, 0};
const Composition PLAGIOCLASE = {49.3, 0.05, 31.6, 0, 0.55, 0.01, 0.18, 15.1, 2.8, 0.12, 0.01, 0.1, 0, 0};
const Composition SPINEL = {0.15, 0.55, 47.5, 14.5, 15.8, 0.2, 20.2, 0.02, 0, 0, 0, 0.2, 0, 0};
const Composition ORTHOPYROXENE = {54.1, 0.24, 3.2, 0.45, 10.2, 0.2, 30.0, 1.6, 0.05, 0, 0, 0.1, 0, 0};

// Phases with scattered analyses, a starting material with SDs (so the bulk
// varies too) and a minor-oxide row with its own scatter.
struct Draws {
  std::vector<Phase> phases;
  std::vector<std::vector<Composition>> analyses;
  std::vector<std::optional<Composition>> sds;
  Spec spec = default_spec();
  Charge charge = default_charge();
  Composition bulk{};

  explicit Draws(std::size_t phase_count) {
    const Composition all[] = {MELT, OLIVINE, CLINOPYROXENE, PLAGIOCLASE, SPINEL, ORTHOPYROXENE};
    const double yields[] = {0.55, 0.12, 0.15, 0.12, 0.02, 0.04};
    SplitMix64 rng(3);
    Extra nickel;
    nickel.name = "NiO";
    nickel.bulk = 0.03;
    for (std::size_t j = 0; j < phase_count; ++j) {
      Phase phase;
      phase.name = "Phase " + std::to_string(j);
      phase.comp = all[j];
      phases.push_back(phase);
      std::vector<Composition> spots;
      for (int i = 0; i < 6; ++i) {
        Composition spot = all[j];
        for (double& v : spot) v *= 1.0 + 0.02 * (rng.uniform() - 0.5);
        spots.push_back(spot);
      }
      analyses.push_back(spots);
      sds.push_back(composition_sd(spots));
      for (std::size_t c = 0; c < N_COMPONENTS; ++c) bulk[c] += yields[j] * all[j][c];
      nickel.phase_values.push_back(j == 1 ? 0.28 : 0.01);
      nickel.phase_sd.emplace_back(0.01, 6);
    }
    spec.extra.push_back(nickel);
    charge.materials[0].comp = bulk;
    charge.materials[0].sd[SIO2] = 0.3;
    charge.materials[0].sd[MGO] = 0.15;
  }

  // Operators new of one run of the given number of draws, on this thread.
  std::size_t allocations_of(std::uint64_t draws, FitKind kind) const {
    const BulkSource source = [this](SplitMix64& rng) { return perturbed_bulk(charge, rng); };
    const std::size_t before = allocations;
    const auto result = monte_carlo(bulk, source, phases, analyses, sds, spec, kind, 11, draws, false, nullptr, 1);
    const std::size_t used = allocations - before;
    EXPECT_TRUE(result.ok());
    if (result.ok()) {
      EXPECT_GT(result->feasible, draws / 2);
    }
    return used;
  }
};

TEST(MonteCarloAllocations, ADrawAllocatesNothing) {
  // The dry fit of five phases on eleven oxides and a minor row, which the
  // solver's fast path answers.
  const Draws five(5);
  EXPECT_EQ(five.allocations_of(1010, FitKind::Dry), five.allocations_of(10, FitKind::Dry));
}

TEST(MonteCarloAllocations, ADrawThatSearchesAllocatesNothing) {
  // Six phases normalised on three oxides: many subsets fit exactly, so every
  // draw runs the search (on this thread, as a worker would).
  Draws six(6);
  six.spec.subset = {};
  six.spec.subset[SIO2] = six.spec.subset[AL2O3] = six.spec.subset[MGO] = true;
  EXPECT_EQ(six.allocations_of(210, FitKind::SelectedNorm), six.allocations_of(10, FitKind::SelectedNorm));
}

}  // namespace
}  // namespace quarvel
