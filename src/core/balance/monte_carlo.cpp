#include "core/balance/monte_carlo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "core/balance/starting_bulk.h"

namespace quarvel {

namespace {

// max(value, 0) where a result that is not a number also becomes 0.
double clamp_non_negative(double value) { return value > 0.0 ? value : 0.0; }

// Key whose signed order is the IEEE total order (-NaN < -inf < ... < +inf < +NaN).
std::int64_t total_order_key(double value) {
  auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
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

Percentiles percentiles(std::vector<double> values) {
  Percentiles result;
  if (values.empty()) return result;
  std::sort(values.begin(), values.end(),
            [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  const std::size_t h = values.size() - 1;
  auto at = [&](double q) {
    const double pos = q * static_cast<double>(h);
    const double floor_pos = std::floor(pos);
    const auto lo = static_cast<std::size_t>(floor_pos);
    const std::size_t hi = std::min(lo + 1, h);
    return (values[hi] - values[lo]) * (pos - floor_pos) + values[lo];
  };
  result.median = at(0.5);
  result.p16 = at(0.16);
  result.p84 = at(0.84);
  result.p2_5 = at(0.025);
  result.p97_5 = at(0.975);
  return result;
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
  Charge drawn = charge;
  for (Material& material : drawn.materials) {
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
      if (material.sd[c] > 0.0) material.comp[c] = clamp_non_negative(material.comp[c] + material.sd[c] * rng.normal());
    }
  }
  if (drawn.weigh_sd > 0.0) {
    const std::size_t layers = layer_count(drawn.geometry);
    for (std::size_t layer = 0; layer < layers; ++layer) {
      drawn.masses[layer] = clamp_non_negative(drawn.masses[layer] + drawn.weigh_sd * rng.normal());
    }
  }
  auto bulk = starting_bulk(drawn);
  if (!bulk) return std::nullopt;
  return bulk->bulk;
}

Result<McResult> monte_carlo(const Composition& base_bulk, const BulkSource& bulk_source,
                             const std::vector<Phase>& phases, const std::vector<std::vector<Composition>>& analyses,
                             const std::vector<std::optional<Composition>>& sds, const Spec& spec, FitKind kind,
                             std::uint64_t seed, std::uint64_t draws, bool single,
                             const std::atomic<bool>* stop) {
  // The draw count comes from a file; refuse what would exhaust memory or time.
  if (draws > MAX_MONTE_CARLO_DRAWS) {
    return Error{"Too many Monte Carlo draws (" + std::to_string(draws) + "): at most " +
                 std::to_string(MAX_MONTE_CARLO_DRAWS) + " are allowed"};
  }
  static const std::vector<Composition> no_analyses;
  auto analyses_of = [&](std::size_t i) -> const std::vector<Composition>& {
    return i < analyses.size() ? analyses[i] : no_analyses;
  };
  auto sd_of = [&](std::size_t i) -> const std::optional<Composition>& {
    static const std::optional<Composition> none;
    return i < sds.size() ? sds[i] : none;
  };

  // 1. Unperturbed fit.
  FitResult base = fit_balance(base_bulk, phases, spec, kind);
  if (!base) return Error{base.error()};
  const FitRecord& base_fit = *base;

  // 2. Something must vary.
  std::vector<std::string> held_fixed;
  bool any_varied = false;
  for (std::size_t j = 0; j < base_fit.phase_indices.size(); ++j) {
    const std::size_t index = base_fit.phase_indices[j];
    if (analyses_of(index).size() > 1 || sd_of(index).has_value()) {
      any_varied = true;
    } else {
      held_fixed.push_back(base_fit.names[j]);
    }
  }
  if (!bulk_source && !any_varied) return Error{NOTHING_TO_PROPAGATE};

  // 3. One working copy of the settings and phases, overwritten by every draw.
  Spec working = spec;
  std::vector<Phase> drawn = phases;
  SplitMix64 rng(seed);

  McResult result;
  result.kind = kind;
  result.seed = seed;
  result.phase_names = base_fit.names;
  const std::size_t n_modes = result.phase_names.size();
  result.mode_samples.assign(n_modes, {});
  std::vector<double> sum_samples;
  std::uint64_t boundary_draws = 0;

  // 4. Draws.
  for (std::uint64_t draw = 0; draw < draws; ++draw) {
    if (stop && stop->load(std::memory_order_relaxed)) return Error{std::string(CALCULATION_STOPPED)};
    // A. Phases, every one in order, active or not.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      Composition& comp = drawn[i].comp;
      comp = phases[i].comp;
      const std::vector<Composition>& spots = analyses_of(i);
      const std::optional<Composition>& sd = sd_of(i);
      if (spots.size() > 1) {
        const std::size_t n = spots.size();
        const std::size_t picks = single ? 1 : n;
        const double divisor = static_cast<double>(picks);
        Composition mean{};
        for (std::size_t pick = 0; pick < picks; ++pick) {
          auto index = static_cast<std::size_t>(rng.uniform() * static_cast<double>(n));
          index = std::min(index, n - 1);
          for (std::size_t c = 0; c < N_COMPONENTS; ++c) mean[c] += spots[index][c] / divisor;
        }
        comp = mean;
      } else if (sd) {
        for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
          if ((*sd)[c] > 0.0) comp[c] = clamp_non_negative(comp[c] + (*sd)[c] * rng.normal());
        }
      }
    }

    // B. Minor-oxide rows with a known scatter.
    for (std::size_t r = 0; r < working.extra.size(); ++r) {
      Extra& row = working.extra[r];
      const Extra& unperturbed = spec.extra[r];
      for (std::size_t i = 0; i < row.phase_sd.size() && i < row.phase_values.size(); ++i) {
        const auto [sd, n] = row.phase_sd[i];
        if (!(sd > 0.0) || n < 2) continue;
        const double z = rng.normal();
        const double spread = single ? z * sd : z * sd / std::sqrt(static_cast<double>(n));
        row.phase_values[i] = clamp_non_negative(unperturbed.phase_values[i] + spread);
      }
    }

    // C. Bulk.
    ++result.attempted;
    Composition bulk = base_bulk;
    if (bulk_source) {
      auto fresh = bulk_source(rng);
      if (!fresh) continue;
      bulk = *fresh;
    }

    // D. Fit.
    FitResult fit = fit_balance(bulk, drawn, working, kind);
    if (!fit || !fit->fe_deficit_pct) continue;

    // E. Record.
    ++result.feasible;
    result.deficit_samples.push_back(*fit->fe_deficit_pct);
    sum_samples.push_back(fit->sum_of_yields);
    for (std::size_t j = 0; j < n_modes && j < fit->modes.size(); ++j) result.mode_samples[j].push_back(fit->modes[j]);
    if (std::any_of(fit->yields.begin(), fit->yields.end(), [](double y) { return y == 0.0; })) ++boundary_draws;
  }

  // 5-6. Summary.
  result.boundary_fraction =
      result.feasible > 0 ? static_cast<double>(boundary_draws) / static_cast<double>(result.feasible) : 0.0;
  result.deficit = percentiles(result.deficit_samples);
  result.sum_of_yields = percentiles(sum_samples);
  for (const auto& samples : result.mode_samples) result.modes.push_back(percentiles(samples));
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
