#include "core/balance/monte_carlo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/balance/avx_clones.h"
#include "core/balance/starting_bulk.h"
#include "core/workers.h"

namespace quarvel {

namespace {

// max(value, 0) where a result that is not a number also becomes 0.
double clamp_non_negative(double value) { return value > 0.0 ? value : 0.0; }

// Key whose signed order is the IEEE total order (-NaN < -inf < ... < +inf < +NaN).
std::int64_t total_order_key(double value) {
  auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// The value of a key: the map flips the low 63 bits of negative values only,
// and the sign bit tells them apart either way, so it is its own inverse.
double from_total_order_key(std::int64_t key) {
  return std::bit_cast<double>(key ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(key >> 63) >> 1));
}

// What a draw needs besides its random numbers; shared read-only by workers.
struct DrawInputs {
  const Composition& base_bulk;
  const BulkSource& bulk_source;
  const std::vector<Phase>& phases;
  const std::vector<std::vector<Composition>>& analyses;
  const std::vector<std::optional<Composition>>& sds;
  const Spec& spec;
  FitKind kind;
  bool single;
  std::size_t n_modes;

  const std::vector<Composition>& analyses_of(std::size_t i) const {
    static const std::vector<Composition> none;
    return i < analyses.size() ? analyses[i] : none;
  }
  const std::optional<Composition>& sd_of(std::size_t i) const {
    static const std::optional<Composition> none;
    return i < sds.size() ? sds[i] : none;
  }
};

// The samples of a run of consecutive draws, in draw order.
struct DrawRun {
  std::uint64_t attempted = 0;
  std::uint64_t feasible = 0;
  std::uint64_t boundary = 0;
  std::vector<double> deficit;
  std::vector<double> sum;
  std::vector<std::vector<double>> modes;
  // The generator did not end each draw where the next one was expected to
  // start (a bulk source whose consumption varies): the run is void.
  bool misaligned = false;
  // The stop flag ended the run before its last draw.
  bool stopped = false;
};

// SplitMix64 adds this constant to its state for every output.
constexpr std::uint64_t SPLITMIX_STEP = 0x9e3779b97f4a7c15ULL;

// Below this many draws per worker a thread costs more than it saves.
constexpr std::size_t MIN_DRAWS_PER_WORKER = 8;
// Runs of draws per worker when the calculation chooses, and the fewest draws
// worth a run of their own (each run sets up its own buffers).
constexpr std::size_t RUNS_PER_WORKER = 4;
constexpr std::size_t MIN_DRAWS_PER_RUN = 32;

// Outputs of the generator that one draw consumes before its bulk: the same
// for every draw, as it depends only on the counts of analyses and SDs.
std::uint64_t outputs_before_bulk(const DrawInputs& in) {
  std::uint64_t outputs = 0;
  for (std::size_t i = 0; i < in.phases.size(); ++i) {
    const std::size_t spots = in.analyses_of(i).size();
    if (spots > 1) {
      outputs += in.single ? 1 : spots;
    } else if (const std::optional<Composition>& sd = in.sd_of(i)) {
      for (double value : *sd) outputs += value > 0.0 ? 2 : 0;
    }
  }
  for (const Extra& row : in.spec.extra) {
    for (std::size_t i = 0; i < row.phase_sd.size() && i < row.phase_values.size(); ++i) {
      const auto [sd, n] = row.phase_sd[i];
      if (sd > 0.0 && n >= 2) outputs += 2;
    }
  }
  return outputs;
}

// Outputs the bulk source consumes, read off the generator's state: every
// output adds the same odd constant, which has an inverse modulo 2^64.
std::uint64_t outputs_of_bulk(const DrawInputs& in) {
  if (!in.bulk_source) return 0;
  std::uint64_t inverse = SPLITMIX_STEP;  // Newton's iteration for the inverse of an odd number
  for (int i = 0; i < 5; ++i) inverse *= 2 - SPLITMIX_STEP * inverse;
  SplitMix64 probe(0);
  (void)in.bulk_source(probe);
  return probe.state * inverse;
}

// A. Every phase's composition of one draw, in order, active or not. A
// phase resampled from its analyses takes the mean of its picks, summed in
// pick order from the shares (each analysis already divided by the picks).
// Compiled plain and with AVX: the sums stay in registers while the picks
// pass, four components to a register where the processor has AVX; a 16-phase
// draw adds some ninety analyses, and a mean kept in memory was loaded and
// stored for every one.
QUARVEL_AVX_CLONES void draw_phases(const DrawInputs& in, const std::vector<std::vector<Composition>>& shares,
                                    std::vector<Phase>& drawn, SplitMix64& rng) {
  static_assert(N_COMPONENTS == 14);
  SplitMix64 local = rng;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    Composition& comp = drawn[i].comp;
    const std::vector<Composition>& spots = in.analyses_of(i);
    const std::optional<Composition>& sd = in.sd_of(i);
    if (spots.size() > 1) {
      const std::size_t n = spots.size();
      const std::size_t picks = in.single ? 1 : n;
      const Composition* phase_shares = shares[i].data();
      DoubleQuad first = {};
      DoubleQuad second = {};
      DoubleQuad third = {};
      DoublePair tail = {};
      for (std::size_t pick = 0; pick < picks; ++pick) {
        // Below n, so the signed conversion gives the same index without the
        // unsigned one's test for values past 2^63.
        const double place = local.uniform() * static_cast<double>(n);
        const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(place));
        const double* share = phase_shares[std::min(index, n - 1)].data();
        DoubleQuad values;
        std::memcpy(&values, share, sizeof values);
        first += values;
        std::memcpy(&values, share + 4, sizeof values);
        second += values;
        std::memcpy(&values, share + 8, sizeof values);
        third += values;
        DoublePair last;
        std::memcpy(&last, share + 12, sizeof last);
        tail += last;
      }
      std::memcpy(comp.data(), &first, sizeof first);
      std::memcpy(comp.data() + 4, &second, sizeof second);
      std::memcpy(comp.data() + 8, &third, sizeof third);
      std::memcpy(comp.data() + 12, &tail, sizeof tail);
    } else if (sd) {
      comp = in.phases[i].comp;
      for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
        if ((*sd)[c] > 0.0) comp[c] = clamp_non_negative(comp[c] + (*sd)[c] * local.normal());
      }
    }
  }
  rng = local;
}

// Draws [first, last), the generator at the state where draw `first` begins.
// With `check` every draw must consume exactly outputs_per_draw outputs.
DrawRun run_draw_range(const DrawInputs& in, SplitMix64 rng, std::uint64_t first, std::uint64_t last,
                       std::uint64_t outputs_per_draw, bool check, const std::atomic<bool>* stop) {
  DrawRun run;
  // Room for every draw at once, and one fit's buffers for all of them: a
  // draw allocates nothing.
  const auto count = static_cast<std::size_t>(last - first);
  run.deficit.reserve(count);
  run.sum.reserve(count);
  run.modes.assign(in.n_modes, {});
  for (std::vector<double>& modes : run.modes) modes.reserve(count);
  FitWorkspace workspace;
  // One working copy of the settings and phases, overwritten by every draw.
  Spec working = in.spec;
  std::vector<Phase> drawn = in.phases;
  // Each resampled analysis enters a mean as analysis / picks: divided once
  // here rather than at every pick (the same quotients).
  std::vector<std::vector<Composition>> shares(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const std::vector<Composition>& spots = in.analyses_of(i);
    if (spots.size() < 2) continue;
    const double divisor = static_cast<double>(in.single ? 1 : spots.size());
    for (const Composition& spot : spots) {
      Composition share{};
      for (std::size_t c = 0; c < N_COMPONENTS; ++c) share[c] = spot[c] / divisor;
      shares[i].push_back(share);
    }
  }
  // The minor-oxide values with a known scatter, in the order the draws take
  // them, each with the square root of its count worked out once here (the
  // same root a draw took for every value).
  // Each holds where its mean is read and where the drawn value goes (the
  // working copy's lists keep their size, so the places stay put).
  struct ScatteredValue {
    const double* mean;
    double* drawn;
    double sd;
    double root_count;
  };
  std::vector<ScatteredValue> scattered;
  for (std::size_t r = 0; r < in.spec.extra.size(); ++r) {
    const Extra& row = in.spec.extra[r];
    for (std::size_t i = 0; i < row.phase_sd.size() && i < row.phase_values.size(); ++i) {
      const auto [sd, n] = row.phase_sd[i];
      if (!(sd > 0.0) || n < 2) continue;
      scattered.push_back({&row.phase_values[i], &working.extra[r].phase_values[i], sd,
                           std::sqrt(static_cast<double>(n))});
    }
  }
  for (std::uint64_t draw = first; draw < last; ++draw) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      run.stopped = true;
      return run;
    }
    const std::uint64_t expected_end = rng.state + outputs_per_draw * SPLITMIX_STEP;
    draw_phases(in, shares, drawn, rng);

    // B. Minor-oxide rows with a known scatter.
    for (const ScatteredValue& value : scattered) {
      const double z = rng.normal();
      const double spread = in.single ? z * value.sd : z * value.sd / value.root_count;
      *value.drawn = clamp_non_negative(*value.mean + spread);
    }

    // C. Bulk.
    ++run.attempted;
    Composition bulk = in.base_bulk;
    std::optional<Composition> fresh;
    if (in.bulk_source) fresh = in.bulk_source(rng);
    if (check && rng.state != expected_end) {
      run.misaligned = true;
      return run;
    }
    if (in.bulk_source) {
      if (!fresh) continue;
      bulk = *fresh;
    }

    // D. Fit.
    if (!fit_yields(bulk, drawn, working, in.kind, workspace)) continue;
    const std::optional<double> deficit = workspace.fe_deficit_pct();
    if (!deficit) continue;

    // E. Record.
    ++run.feasible;
    run.deficit.push_back(*deficit);
    run.sum.push_back(workspace.sum_of_yields());
    const std::vector<double>& modes = workspace.modes();
    for (std::size_t j = 0; j < in.n_modes && j < modes.size(); ++j) run.modes[j].push_back(modes[j]);
    const std::vector<double>& yields = workspace.yields();
    if (std::any_of(yields.begin(), yields.end(), [](double y) { return y == 0.0; })) ++run.boundary;
  }
  return run;
}

// Every draw takes its random numbers from the one sequence, in draw order:
// draw d begins d x (outputs per draw) outputs after the seed, so a worker can
// start its share of the draws there. The runs come back in draw order.
std::vector<DrawRun> run_draws(const DrawInputs& in, std::uint64_t seed, std::uint64_t draws,
                               const std::atomic<bool>* stop, std::size_t threads, const WorkBesideDraws* beside) {
  const std::uint64_t outputs_per_draw = outputs_before_bulk(in) + outputs_of_bulk(in);
  std::size_t wanted = threads;
  if (wanted == 0) {
    // Left to the calculation: a few runs per worker, taken by the workers as
    // they come free, so on a busy machine a worker that starts late or is
    // interrupted holds the result up by a short run only.
    const std::size_t workers = worker_count(static_cast<std::size_t>(draws), MIN_DRAWS_PER_WORKER);
    wanted = workers == 1 ? 1
                          : std::clamp<std::size_t>(static_cast<std::size_t>(draws) / MIN_DRAWS_PER_RUN, workers,
                                                    workers * RUNS_PER_WORKER);
  }
  // No more runs than draws (one at least): every run has a draw.
  const std::size_t run_count = std::clamp<std::size_t>(wanted, 1, std::max<std::uint64_t>(draws, 1));
  std::vector<DrawRun> runs(run_count);
  auto run_draws_of = [&](std::size_t run, std::size_t begin, std::size_t end) {
    SplitMix64 rng(seed + static_cast<std::uint64_t>(begin) * outputs_per_draw * SPLITMIX_STEP);
    runs[run] = run_draw_range(in, rng, begin, end, outputs_per_draw, true, stop);
  };
  const std::size_t beside_count = beside ? beside->count : 0;
  if (beside_count == 0 || run_count == 1) {
    if (beside) beside->run_alone();
    run_in_chunks(static_cast<std::size_t>(draws), run_count, run_draws_of);
  } else {
    // One job: the caller's tasks first, as the longest may well be among
    // them, then the runs of draws, cut as run_in_chunks cuts them.
    const auto items = static_cast<std::size_t>(draws);
    run_in_chunks(beside_count + run_count, beside_count + run_count,
                  [&](std::size_t chunk, std::size_t, std::size_t) {
                    if (chunk < beside_count) {
                      beside->task(chunk);
                      return;
                    }
                    const std::size_t run = chunk - beside_count;
                    const auto [begin, end] = chunk_bounds(items, run_count, run);
                    run_draws_of(run, begin, end);
                  });
  }
  const bool misaligned = std::any_of(runs.begin(), runs.end(), [](const DrawRun& run) { return run.misaligned; });
  if (!misaligned) return runs;
  // The consumption per draw was not what it seemed: one pass in order, with
  // the generator carried from draw to draw, gives the defined samples.
  std::vector<DrawRun> single_run(1);
  single_run[0] = run_draw_range(in, SplitMix64(seed), 0, draws, 0, false, stop);
  return single_run;
}

const char* const NOTHING_TO_PROPAGATE =
    "Nothing to propagate: Monte Carlo needs at least one phase with two or more approved analyses or an entered "
    "SD.";

}  // namespace

std::uint64_t SplitMix64::next() {
  state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double SplitMix64::uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }

double SplitMix64::normal() {
  const double u1 = uniform();
  const double u2 = uniform();
  return std::sqrt(-2.0 * std::log(std::max(u1, 1e-300))) * std::cos(2.0 * std::numbers::pi * u2);
}

namespace {

// The percentiles of `values`, whose order it changes, with `keys` as room
// for their sort keys.
Percentiles percentiles_in_place(std::vector<double>& values, std::vector<std::int64_t>& keys) {
  Percentiles result;
  if (values.empty()) return result;
  // The values in the total order, through keys that map their bits one to
  // one. Only the few places the percentiles read are needed: each is found by
  // selection, which puts there the key sorting would (the k-th smallest key is
  // one value), at a fraction of the cost of a whole sort.
  keys.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) keys[i] = total_order_key(values[i]);
  const std::size_t h = values.size() - 1;
  constexpr std::array<double, 5> QUANTILES = {0.5, 0.16, 0.84, 0.025, 0.975};
  std::array<std::size_t, 2 * QUANTILES.size()> places{};
  for (std::size_t i = 0; i < QUANTILES.size(); ++i) {
    const auto lo = static_cast<std::size_t>(std::floor(QUANTILES[i] * static_cast<double>(h)));
    places[2 * i] = lo;
    places[2 * i + 1] = std::min(lo + 1, h);
  }
  std::sort(places.begin(), places.end());
  // After selecting place p, everything after it is what sorting puts after
  // it, so the next place is selected among those alone. Only the places read
  // below are written back into values.
  auto rest = keys.begin();
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0 && places[i] == places[i - 1]) continue;
    const auto place = keys.begin() + static_cast<std::ptrdiff_t>(places[i]);
    if (place == rest) {
      // The place right after the last one (the upper neighbour of a
      // quantile) holds the smallest of the rest: one pass finds it.
      std::iter_swap(place, std::min_element(rest, keys.end()));
    } else {
      std::nth_element(rest, place, keys.end());
    }
    rest = place + 1;
    values[places[i]] = from_total_order_key(*place);
  }
  auto at = [&](double q) {
    const double pos = q * static_cast<double>(h);
    const double floor_pos = std::floor(pos);
    const auto lo = static_cast<std::size_t>(floor_pos);
    const std::size_t hi = std::min(lo + 1, h);
    return (values[hi] - values[lo]) * (pos - floor_pos) + values[lo];
  };
  result.median = at(QUANTILES[0]);
  result.p16 = at(QUANTILES[1]);
  result.p84 = at(QUANTILES[2]);
  result.p2_5 = at(QUANTILES[3]);
  result.p97_5 = at(QUANTILES[4]);
  return result;
}

// Room for the summary of one list after another: kept by a caller that
// summarises many lists, so that each does not fault in pages of its own.
struct SummaryRoom {
  std::vector<double> values;
  std::vector<std::int64_t> keys;

  Percentiles percentiles_of(const std::vector<double>& samples) {
    values.assign(samples.begin(), samples.end());
    return percentiles_in_place(values, keys);
  }
};

}  // namespace

Percentiles percentiles(std::vector<double> values) {
  std::vector<std::int64_t> keys;
  return percentiles_in_place(values, keys);
}

bool charge_has_uncertainty(const Charge& charge) {
  const std::size_t used = material_count(charge.geometry);
  if (used >= 2 && charge.weigh_sd > 0.0) return true;
  for (std::size_t i = 0; i < used && i < charge.materials.size(); ++i) {
    for (double sd : charge.materials[i].sd) {
      if (sd > 0.0) return true;
    }
  }
  return false;
}

std::optional<Composition> perturbed_bulk(const Charge& charge, SplitMix64& rng) {
  // Every listed material takes its normals, also those the geometry does not
  // use; only the used ones (three at most) are kept for the mix.
  std::array<Composition, 3> compositions{};
  for (std::size_t k = 0; k < charge.materials.size(); ++k) {
    const Material& material = charge.materials[k];
    Composition comp = material.comp;
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
      if (material.sd[c] > 0.0) comp[c] = clamp_non_negative(comp[c] + material.sd[c] * rng.normal());
    }
    if (k < compositions.size()) compositions[k] = comp;
  }
  std::array<double, 3> masses = charge.masses;
  if (charge.weigh_sd > 0.0) {
    const std::size_t layers = layer_count(charge.geometry);
    for (std::size_t layer = 0; layer < layers; ++layer) {
      masses[layer] = clamp_non_negative(masses[layer] + charge.weigh_sd * rng.normal());
    }
  }
  LayerMix mix;
  if (mix_layers(charge.geometry, charge.materials.size(), compositions.data(), masses, mix) != MixOutcome::Mixed) {
    return std::nullopt;
  }
  return mix.bulk;
}

Result<McResult> monte_carlo(const Composition& base_bulk, const BulkSource& bulk_source,
                             const std::vector<Phase>& phases, const std::vector<std::vector<Composition>>& analyses,
                             const std::vector<std::optional<Composition>>& sds, const Spec& spec, FitKind kind,
                             std::uint64_t seed, std::uint64_t draws, bool single,
                             const std::atomic<bool>* stop, std::size_t threads, const FitRecord* known_base_fit,
                             const WorkBesideDraws* beside) {
  // Whatever ends the calculation before its draws, the caller's tasks run.
  auto end_early = [&](Error error) -> Result<McResult> {
    if (beside) beside->run_alone();
    return error;
  };
  // The draw count comes from a file; refuse what would exhaust memory or time.
  if (draws > MAX_MONTE_CARLO_DRAWS) {
    return end_early(Error{"Too many Monte Carlo draws (" + std::to_string(draws) + "): at most " +
                           std::to_string(MAX_MONTE_CARLO_DRAWS) + " are allowed"});
  }
  // 1. Unperturbed fit.
  std::optional<FitResult> base;
  if (!known_base_fit) {
    base = fit_balance(base_bulk, phases, spec, kind);
    if (!*base) return end_early(Error{base->error()});
  }
  const FitRecord& base_fit = known_base_fit ? *known_base_fit : base->value();

  // 2. Something must vary.
  McResult result;
  result.kind = kind;
  result.seed = seed;
  result.phase_names = base_fit.names;
  const std::size_t n_modes = result.phase_names.size();
  const DrawInputs inputs{base_bulk, bulk_source, phases, analyses, sds, spec, kind, single, n_modes};
  std::vector<std::string> held_fixed;
  bool any_varied = false;
  for (std::size_t j = 0; j < base_fit.phase_indices.size(); ++j) {
    const std::size_t index = base_fit.phase_indices[j];
    if (inputs.analyses_of(index).size() > 1 || inputs.sd_of(index).has_value()) {
      any_varied = true;
    } else {
      held_fixed.push_back(base_fit.names[j]);
    }
  }
  if (!bulk_source && !any_varied) return end_early(Error{NOTHING_TO_PROPAGATE});

  // 3-4. The draws, spread over the CPUs (run_draws).
  std::vector<DrawRun> runs = run_draws(inputs, seed, draws, stop, threads, beside);
  if (std::any_of(runs.begin(), runs.end(), [](const DrawRun& run) { return run.stopped; })) {
    return Error{std::string(CALCULATION_STOPPED)};
  }
  std::uint64_t boundary_draws = 0;
  std::size_t samples = 0;
  for (const DrawRun& run : runs) {
    result.attempted += run.attempted;
    result.feasible += run.feasible;
    boundary_draws += run.boundary;
    samples += run.deficit.size();
  }

  // 5-6. Summary.
  result.boundary_fraction =
      result.feasible > 0 ? static_cast<double>(boundary_draws) / static_cast<double>(result.feasible) : 0.0;
  // Each list is joined from the runs and summarised on its own: they are
  // independent, so spread them out, over no more workers than the caller
  // allowed the draws. Joined on the workers, the lists' fresh pages are
  // faulted in side by side instead of one after another on this thread.
  result.mode_samples.assign(n_modes, {});
  std::vector<double> sum_samples;
  result.modes.resize(n_modes);
  const std::size_t lists = n_modes + 2;
  std::size_t list_workers = worker_count(lists * static_cast<std::size_t>(result.feasible), 2'000);
  if (threads != 0) list_workers = std::min(list_workers, threads);
  // One list of every run's samples, in draw order; part_of(run) is the run's share.
  auto join = [&](std::vector<double>& joined, const auto& part_of) {
    joined.reserve(samples);
    for (const DrawRun& run : runs) {
      const std::vector<double>& part = part_of(run);
      joined.insert(joined.end(), part.begin(), part.end());
    }
  };
  run_in_chunks(lists, list_workers,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                  SummaryRoom room;
                  for (std::size_t list = begin; list < end; ++list) {
                    if (list == n_modes) {
                      join(result.deficit_samples, [](const DrawRun& run) -> const auto& { return run.deficit; });
                      result.deficit = room.percentiles_of(result.deficit_samples);
                    } else if (list == n_modes + 1) {
                      join(sum_samples, [](const DrawRun& run) -> const auto& { return run.sum; });
                      result.sum_of_yields = room.percentiles_of(sum_samples);
                    } else {
                      join(result.mode_samples[list],
                           [list](const DrawRun& run) -> const auto& { return run.modes[list]; });
                      result.modes[list] = room.percentiles_of(result.mode_samples[list]);
                    }
                  }
                });
  // Without a single feasible draw there is no interval to speak of.
  if (result.feasible == 0 || result.feasible < draws / 2) {
    result.verdict = VERDICT_MOST_FAILED;
  } else if (result.deficit.p2_5 > 0.0) {
    result.verdict = VERDICT_DEFICIT;
  } else if (result.deficit.p97_5 < 0.0) {
    result.verdict = VERDICT_EXCESS;
  } else {
    result.verdict = VERDICT_SPANS_ZERO;
  }

  // 7. Notes.
  result.notes.emplace_back(
      single ? "One analysis per phase and draw: the intervals show the effect of phase heterogeneity and are wider "
               "than the uncertainty of the means."
             : "Intervals describe uncertainty in the phase means, not phase heterogeneity.");
  if (!held_fixed.empty()) {
    std::string names;
    for (std::size_t i = 0; i < held_fixed.size(); ++i) names += (i ? ", " : "") + held_fixed[i];
    result.notes.push_back("Held fixed (one analysis or none, and no SD entered): " + names +
                           ". Their uncertainty is not in the intervals.");
  }
  if (!spec.extra.empty()) {
    const bool scattered = std::any_of(spec.extra.begin(), spec.extra.end(), [](const Extra& row) {
      return std::any_of(row.phase_sd.begin(), row.phase_sd.end(),
                         [](const auto& pair) { return pair.first > 0.0 && pair.second > 1; });
    });
    result.notes.emplace_back(scattered ? "Minor-oxide rows vary with the uncertainty of their phase means, drawn "
                                          "apart from the major oxides."
                                        : "Minor-oxide rows are held at their phase means in every draw (no scatter "
                                          "is known for them).");
  }
  result.notes.emplace_back(bulk_source ? "The starting bulk varies with the entered uncertainties of the starting "
                                          "compositions and the weighed masses."
                                        : "Starting bulk held fixed: weighing and bulk-analysis errors are not in the "
                                          "intervals (enter them on the Charge page).");
  return result;
}

}  // namespace quarvel
