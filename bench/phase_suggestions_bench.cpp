// Phase suggestions for a session's worth of analyses, and the one-time parse
// of the compiled-in mineral reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/phase_id/mineral_reference.h"
#include "core/phase_id/phase_candidates.h"
#include "core/phase_id/phase_suggestions.h"
#include "embedded/mineral_reference_json.h"

namespace {

using quarvel::Composition;

// Typical analyses of an experimental charge: olivine, plagioclase,
// clinopyroxene, spinel and basaltic glass.
const Composition BASES[] = {
    {39.5, 0.02, 0.05, 0.05, 15.5, 0.2, 44.5, 0.2, 0, 0, 0, 0, 0, 0},
    {49.0, 0.03, 32.0, 0, 0.5, 0, 0.2, 15.5, 2.7, 0.1, 0, 0, 0, 0},
    {51.0, 0.6, 3.5, 0.3, 6.0, 0.15, 16.0, 21.5, 0.35, 0, 0, 0, 0, 0},
    {0.1, 0.4, 45.0, 20.0, 13.0, 0.15, 20.0, 0, 0, 0, 0, 0, 0, 0},
    {50.5, 1.5, 14.5, 0.03, 10.0, 0.18, 7.5, 11.5, 2.6, 0.2, 0.15, 0, 0, 0},
};

// The scatter comes from a 64-bit linear congruential generator with a fixed start, so the same
// count gives the same list, and the list of 1,000 is the beginning of the list of 10,000. Scatter
// is a factor, so a component that is 0 in its base stays exactly 0.
std::vector<Composition> analyses(std::size_t count) {
  std::vector<Composition> out;
  out.reserve(count);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < count; ++i) {
    Composition c = BASES[i % std::size(BASES)];
    for (double& v : c) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The shift keeps the upper 53 bits, as many as a double holds exactly; the lower bits of
      // such a generator repeat soonest.
      const double u = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
      // u = 0 gives a factor of 0.95, u = 0.5 gives 1.0.
      v *= 0.95 + 0.1 * u;  // +-5 % scatter
    }
    out.push_back(c);
  }
  return out;
}

// One iteration covers the whole list, so the time shown is per batch; the items counter turns it
// into analyses per second.
void BM_SuggestPhases(benchmark::State& state) {
  const auto data = analyses(static_cast<std::size_t>(state.range(0)));
  quarvel::suggest_phases(data.front());  // the reference is parsed before timing
  for (auto _ : state) {
    for (const auto& c : data) benchmark::DoNotOptimize(quarvel::suggest_phases(c));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SuggestPhases)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PhaseCandidates(benchmark::State& state) {
  const auto data = analyses(static_cast<std::size_t>(state.range(0)));
  std::vector<quarvel::Spot> spots;
  for (const auto& c : data) {
    quarvel::Spot s;
    for (std::size_t k = 0; k < quarvel::N_COMPONENTS; ++k)
      s.oxides.emplace_back(std::string(quarvel::COMPONENTS[k]), c[k]);
    s.comment = "rim";
    spots.push_back(std::move(s));
  }
  // One untimed call, so that anything only a first call has to do stays out of the figure.
  quarvel::phase_candidates(spots.front());
  for (auto _ : state) {
    for (const auto& s : spots) benchmark::DoNotOptimize(quarvel::phase_candidates(s));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PhaseCandidates)->Arg(1000)->Unit(benchmark::kMillisecond);

// Parses afresh in each iteration. The view carries its size explicitly, so the embedded bytes
// need no terminating zero.
void BM_ParseReference(benchmark::State& state) {
  const std::string_view json(reinterpret_cast<const char*>(mineral_reference_json),
                              mineral_reference_json_size);
  for (auto _ : state) benchmark::DoNotOptimize(quarvel::parse_reference_library(json));
}
BENCHMARK(BM_ParseReference)->Unit(benchmark::kMillisecond);

}  // namespace
