#pragma once
// Monte Carlo propagation of the scatter of the phase means, the starting
// compositions and the weighed masses into intervals of the Fe deficit and the
// modes. One SplitMix64 stream, consumed in a fixed order, makes every run of
// the same project give the same samples.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/fits.h"
#include "core/balance/project.h"
#include "base/result.h"

namespace quarvel {

// The published SplitMix64 generator; the state is the only randomness.
struct SplitMix64 {
  std::uint64_t state = 0;

  explicit SplitMix64(std::uint64_t seed) : state(seed) {}
  std::uint64_t next();
  // (output >> 11) * 2^-53, in [0, 1).
  double uniform();
  // Box-Muller cosine branch; always consumes exactly two outputs.
  double normal();
};

// A file can ask for any number of draws; more than this would exhaust memory.
inline constexpr std::uint64_t MAX_MONTE_CARLO_DRAWS = 1'000'000;

// The message of a calculation stopped from another thread.
inline constexpr std::string_view CALCULATION_STOPPED = "Stopped before the end.";

inline constexpr std::string_view VERDICT_MOST_FAILED = "Most draws failed: examine the inputs before reporting";
inline constexpr std::string_view VERDICT_DEFICIT = "Fe deficit (95 % interval above zero)";
inline constexpr std::string_view VERDICT_EXCESS = "Fe excess (95 % interval below zero)";
inline constexpr std::string_view VERDICT_SPANS_ZERO =
    "Indistinguishable from zero (95 % interval spans zero); this is not a demonstration of closure";

struct Percentiles {
  double median = std::numeric_limits<double>::quiet_NaN();
  double p16 = std::numeric_limits<double>::quiet_NaN();
  double p84 = std::numeric_limits<double>::quiet_NaN();
  double p2_5 = std::numeric_limits<double>::quiet_NaN();
  double p97_5 = std::numeric_limits<double>::quiet_NaN();
};

struct McResult {
  FitKind kind = FitKind::Dry;
  std::uint64_t seed = 0;
  std::uint64_t attempted = 0;
  std::uint64_t feasible = 0;
  // Share of feasible draws with at least one yield exactly 0.
  double boundary_fraction = 0.0;
  std::string verdict;
  // Fe deficit in per cent of the loaded FeOT.
  Percentiles deficit;
  Percentiles sum_of_yields;
  // Active phases of the unperturbed fit, in fit order.
  std::vector<std::string> phase_names;
  // Mode (a fraction) of each entry of phase_names.
  std::vector<Percentiles> modes;
  std::vector<std::string> notes;
  std::vector<double> deficit_samples;
  std::vector<std::vector<double>> mode_samples;
};

// Draws a fresh starting bulk (advancing the generator) or gives nothing when
// the draw cannot give one.
using BulkSource = std::function<std::optional<Composition>(SplitMix64&)>;

// Work of the caller's own, task(i) for every i in [0, count), that
// monte_carlo runs exactly once whatever its outcome: handed to the workers
// ahead of the draws, so that it runs while the threads that do the draws are
// still starting instead of before them. The tasks must not touch what the
// calculation reads.
struct WorkBesideDraws {
  std::size_t count = 0;
  std::function<void(std::size_t)> task;

  void run_alone() const {
    for (std::size_t i = 0; i < count; ++i) task(i);
  }
};

// Repeats the fit of `kind` on perturbed inputs. `analyses` and `sds` are per
// phase, in the order of `phases`; `bulk_source` may be empty (bulk held fixed).
// When `stop` is given and becomes true (from another thread), the draws end
// early with the message CALCULATION_STOPPED. The draws are spread over
// `threads` workers (0: as many as the process has CPUs); each draw takes the
// same random numbers whatever the count, so the result never depends on it.
//
// A caller that has made the unperturbed fit already passes it as `base_fit`
// (the fit of `kind` on exactly these inputs), and one with other long work
// that does not depend on the result passes it as `beside`.
Result<McResult> monte_carlo(const Composition& base_bulk, const BulkSource& bulk_source,
                             const std::vector<Phase>& phases, const std::vector<std::vector<Composition>>& analyses,
                             const std::vector<std::optional<Composition>>& sds, const Spec& spec, FitKind kind,
                             std::uint64_t seed, std::uint64_t draws, bool single,
                             const std::atomic<bool>* stop = nullptr, std::size_t threads = 0,
                             const FitRecord* base_fit = nullptr, const WorkBesideDraws* beside = nullptr);

// Perturbs every material of the charge by its SDs and every used layer mass by
// the weighing SD, then mixes the bulk; nothing when that bulk cannot be mixed.
std::optional<Composition> perturbed_bulk(const Charge& charge, SplitMix64& rng);

// True when the bulk has something to vary: a weighing SD on two or more
// materials, or an SD on a used material.
bool charge_has_uncertainty(const Charge& charge);

// Median, 16, 84, 2.5 and 97.5 % by linear interpolation between sorted values.
Percentiles percentiles(std::vector<double> values);

}  // namespace quarvel
