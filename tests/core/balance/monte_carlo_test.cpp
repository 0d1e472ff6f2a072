/*
 * Pins down the random stream, the percentiles and the Monte Carlo runs built on them. The order
 * in which random numbers are taken counts as part of the contract: SplitMix64 is checked against
 * known outputs, then draws are replayed by hand on a second generator with the same seed and
 * compared exactly. McInputs holds a small two-phase case, and BusyMcInputs adds further sources
 * of scatter for the tests on threads and on work beside the draws. A change that takes one random
 * number more or fewer shifts the later draws and shows up here.
 */
#include "core/balance/monte_carlo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/balance/fits.h"
#include "core/float_order.h"
#include "core/balance/mass_balance_fixtures.h"

namespace quarvel {
namespace {

using testing_fixtures::comp_of;
using testing_fixtures::example_bulk;
using testing_fixtures::example_melt;
using testing_fixtures::example_olivine;
using testing_fixtures::phase_row;
using ::testing::ElementsAre;

// SplitMix64 adds this step to its state for every output, so the distance between two states
// tells how many outputs a call took.
constexpr std::uint64_t GOLDEN_GAMMA = 0x9e3779b97f4a7c15ULL;

TEST(SplitMix64, MatchesPublishedOutputs) {
  SplitMix64 zero(0);
  EXPECT_EQ(zero.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(zero.next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(zero.next(), 0x06c45d188009454fULL);

  SplitMix64 rng(1234567);
  EXPECT_EQ(rng.next(), 6457827717110365317ULL);
  EXPECT_EQ(rng.next(), 3203168211198807973ULL);
  EXPECT_EQ(rng.next(), 9817491932198370423ULL);
  EXPECT_EQ(rng.next(), 4593380528125082431ULL);
  EXPECT_EQ(rng.next(), 16408922859458223821ULL);
}

TEST(SplitMix64, UniformUsesTheTop53Bits) {
  // Published check of the float form: 100,000 draws of floor(5u) from seed 987654321.
  SplitMix64 rng(987654321);
  std::array<int, 5> counts{};
  for (int i = 0; i < 100000; ++i) {
    const double u = rng.uniform();
    // Both bounds have to hold before the cast below: a u of 1.0 would give index 5, one past the
    // end of counts.
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    ++counts[static_cast<std::size_t>(u * 5.0)];
  }
  EXPECT_THAT(counts, ElementsAre(20027, 19892, 20073, 19978, 20030));
}

TEST(SplitMix64, NormalConsumesTwoOutputs) {
  // Two generators share one seed. The copy supplies the two uniforms that normal() has to use,
  // the first under the logarithm and the second in the cosine. Swapping them would still give
  // normal values, but different ones for every seed.
  SplitMix64 rng(42);
  SplitMix64 copy(42);
  const double u1 = copy.uniform();
  const double u2 = copy.uniform();
  const double expected = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.141592653589793 * u2);
  EXPECT_EQ(rng.normal(), expected);
  // Unsigned arithmetic wraps modulo 2^64 on both sides, so the comparison holds although twice
  // the step overflows.
  EXPECT_EQ(rng.state, 42 + 2 * GOLDEN_GAMMA);
}

TEST(Percentiles, InterpolatesBetweenSortedValues) {
  const Percentiles empty = percentiles({});
  for (double v : {empty.median, empty.p16, empty.p84, empty.p2_5, empty.p97_5}) EXPECT_TRUE(std::isnan(v));

  // With one value, every percentile falls on position 0 and there is no neighbour to interpolate
  // towards.
  const Percentiles one = percentiles({3.5});
  for (double v : {one.median, one.p16, one.p84, one.p2_5, one.p97_5}) EXPECT_EQ(v, 3.5);

  // Percentile q sits at position q * (n - 1) of the sorted list. For q = 0.16 that is 0.64,
  // between 1.0 and 2.0, hence 1.64; for q = 0.975 it is 3.9, hence 4.9.
  const Percentiles five = percentiles({5.0, 1.0, 4.0, 2.0, 3.0});
  EXPECT_EQ(five.median, 3.0);
  EXPECT_DOUBLE_EQ(five.p16, 1.64);
  EXPECT_DOUBLE_EQ(five.p84, 4.36);
  EXPECT_DOUBLE_EQ(five.p2_5, 1.1);
  EXPECT_DOUBLE_EQ(five.p97_5, 4.9);

  // Not-a-number sorts after +inf, so it only reaches the top percentile.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The median lies at position 1.5, between 1.0 and 2.0. The 97.5 % point lies at 2.925, between
  // 2.0 and the NaN, and interpolating with a NaN gives NaN.
  const Percentiles with_nan = percentiles({nan, 2.0, 1.0, 0.0});
  EXPECT_EQ(with_nan.median, 1.5);
  EXPECT_TRUE(std::isnan(with_nan.p97_5));
  // The sign bit puts this NaN before all numbers, so the low end is lost instead. The high end,
  // at position 0.975 * 2 = 1.95, lies between 1.0 and 2.0 and stays a number.
  const Percentiles negative_nan = percentiles({1.0, -nan, 2.0});
  EXPECT_TRUE(std::isnan(negative_nan.p2_5));
  EXPECT_DOUBLE_EQ(negative_nan.p97_5, 1.95);
}

// The percentiles as a whole sort in the total order gives them.
Percentiles sorted_percentiles(std::vector<double> values) {
  Percentiles result;
  if (values.empty()) return result;
  // A plain < would not do: NaN breaks the strict weak ordering that std::sort requires, and zeros
  // of both signs would tie.
  std::sort(values.begin(), values.end(), total_order_less);
  const std::size_t h = values.size() - 1;
  auto at = [&](double q) {
    const double pos = q * static_cast<double>(h);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    // The clamp matters when lo is already the last place, as with a single value.
    const std::size_t hi = std::min(lo + 1, h);
    // The form of this expression counts down to the last bit. Two equal infinities give inf - inf
    // and so NaN, and the tested function has to do the same.
    return (values[hi] - values[lo]) * (pos - std::floor(pos)) + values[lo];
  };
  return {at(0.5), at(0.16), at(0.84), at(0.025), at(0.975)};
}

TEST(Percentiles, SelectionGivesWhatTheWholeSortGives) {
  // Lists heavy with ties, zeros of both signs, infinities and NaNs of both
  // signs and several payloads, at the sizes where the places read coincide
  // (1 to 40) and at the size of a run (2,000): every percentile the same bits.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::array<double, 10> pool = {0.0, -0.0, 1.5, -1.5, 2.0, std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(), nan, -nan,
                                       std::bit_cast<double>(std::bit_cast<std::uint64_t>(nan) | 5)};
  SplitMix64 rng(7);
  // Bit patterns are compared because == is false for two NaNs and true for 0.0 and -0.0.
  auto bits = [](const Percentiles& p) {
    return std::vector<std::uint64_t>{std::bit_cast<std::uint64_t>(p.median), std::bit_cast<std::uint64_t>(p.p16),
                                      std::bit_cast<std::uint64_t>(p.p84), std::bit_cast<std::uint64_t>(p.p2_5),
                                      std::bit_cast<std::uint64_t>(p.p97_5)};
  };
  for (std::size_t size : {1u, 2u, 3u, 5u, 7u, 13u, 40u, 2000u}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<double> values(size);
      for (double& v : values) {
        // Half the values from the pool, half spread out.
        v = rng.uniform() < 0.5 ? pool[static_cast<std::size_t>(rng.uniform() * pool.size()) % pool.size()]
                                : rng.normal();
      }
      ASSERT_EQ(bits(percentiles(values)), bits(sorted_percentiles(values))) << size << " values, round " << round;
    }
  }
}

// Melt with ten scattered analyses, olivine with an entered SD.
struct McInputs {
  std::vector<Phase> phases = {phase_row("Melt", example_melt()), phase_row("Olivine", example_olivine())};
  // Indexed like phases, as is sds: entry j belongs to phase j, and an empty list stands for a
  // phase without analyses.
  std::vector<std::vector<Composition>> analyses;
  std::vector<std::optional<Composition>> sds;
  Spec spec = default_spec();

  McInputs() {
    std::vector<Composition> melt_spots;
    for (int i = 0; i < 10; ++i) {
      // The shifts run from -0.9 to +0.9 and cancel out, so the mean stays at the example melt.
      // The first spot, for instance, has SiO2 59.1, MgO 30.9 and FeOT 9.55.
      const double shift = (i - 4.5) * 0.2;
      melt_spots.push_back(comp_of({{SIO2, 60.0 + shift}, {MGO, 30.0 - shift}, {FEOT, 10.0 + shift / 2.0}}));
    }
    // The melt varies only through its analyses and the olivine only through its SD, so each way
    // of drawing is used by one phase.
    analyses = {melt_spots, {}};
    sds = {std::nullopt, comp_of({{SIO2, 0.3}, {MGO, 0.3}, {FEOT, 0.2}})};
  }

  // With the default empty source, the starting bulk stays the same in every draw. Setting single
  // picks one analysis per phase and draw instead of a resampled mean.
  Result<McResult> run(std::uint64_t seed, std::uint64_t draws, bool single = false, BulkSource source = {}) const {
    return monte_carlo(example_bulk(), source, phases, analyses, sds, spec, FitKind::Dry, seed, draws, single);
  }
};

TEST(MonteCarlo, SameSeedSameSamples) {
  McInputs inputs;
  auto first = inputs.run(20261202, 200);
  auto second = inputs.run(20261202, 200);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first->attempted, 200u);
  EXPECT_EQ(first->feasible, 200u);
  EXPECT_EQ(first->deficit_samples, second->deficit_samples);
  EXPECT_EQ(first->mode_samples, second->mode_samples);
  EXPECT_THAT(first->phase_names, ElementsAre("Melt", "Olivine"));
  EXPECT_EQ(first->modes.size(), 2u);
  EXPECT_EQ(first->verdict, "Fe deficit (95 % interval above zero)");
  // The bounds lie on either side of the unperturbed answer, 100 * 4.0 / 17.2 = 23.3 % of the FeOT
  // in the bulk.
  EXPECT_GT(first->deficit.p2_5, 15.0);
  EXPECT_LT(first->deficit.p97_5, 32.0);
  EXPECT_THAT(first->notes,
              ElementsAre("Intervals describe uncertainty in the phase means, not phase heterogeneity.",
                          "Starting bulk held fixed: weighing and bulk-analysis errors are not in the intervals "
                          "(enter them on the Charge page)."));

  auto other = inputs.run(7, 200);
  ASSERT_TRUE(other.ok());
  EXPECT_NE(first->deficit_samples, other->deficit_samples);
}

TEST(MonteCarlo, DrawsFollowTheFixedOrderOfRandomNumbers) {
  // Replays the stream by hand: with single analyses the melt takes one uniform,
  // then the olivine three normals (SiO2, FeOT, MgO in component order).
  McInputs inputs;
  auto result = inputs.run(99, 5, true);
  ASSERT_TRUE(result.ok());
  // The loop uses the draw number as an index into the samples. A failed draw leaves no sample, so
  // this works only while all five are feasible.
  ASSERT_EQ(result->feasible, 5u);
  SplitMix64 rng(99);
  for (std::size_t draw = 0; draw < 5; ++draw) {
    // Each draw starts again from the entered compositions; perturbing the previous draw's phases
    // would add up the scatter.
    std::vector<Phase> phases = inputs.phases;
    // Cutting u * 10 to an integer picks one of the ten spots: 0.37 picks index 3.
    phases[0].comp = inputs.analyses[0][static_cast<std::size_t>(rng.uniform() * 10.0)];
    // Only components with a nonzero SD take a normal. One for the others as well would shift
    // everything that follows.
    for (std::size_t c : {SIO2, FEOT, MGO}) {
      // A negative content is cut to zero, but its normal has been consumed all the same.
      phases[1].comp[c] = std::max(phases[1].comp[c] + (*inputs.sds[1])[c] * rng.normal(), 0.0);
    }
    auto fit = fit_balance(example_bulk(), phases, inputs.spec, FitKind::Dry);
    ASSERT_TRUE(fit.ok());
    EXPECT_EQ(result->deficit_samples[draw], *fit->fe_deficit_pct) << draw;
    EXPECT_EQ(result->mode_samples[1][draw], fit->modes[1]) << draw;
  }
  EXPECT_EQ(result->notes.front(),
            "One analysis per phase and draw: the intervals show the effect of phase heterogeneity and are wider than "
            "the uncertainty of the means.");
}

TEST(MonteCarlo, InactivePhasesConsumeRandomNumbersToo) {
  McInputs inputs;
  auto plain = inputs.run(5, 50);
  inputs.phases.push_back(phase_row("Relict", example_olivine(), false));
  // Two analyses make the relict take random numbers although it is inactive. Without it, a draw
  // takes 10 uniforms for the melt and 3 normals of two outputs each for the olivine, 16 outputs
  // in all. With it, the second draw starts further along the stream.
  inputs.analyses.push_back({example_olivine(), example_melt()});
  inputs.sds.push_back(std::nullopt);
  auto with_relict = inputs.run(5, 50);
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(with_relict.ok());
  EXPECT_EQ(with_relict->phase_names, plain->phase_names);
  // The first draw is the same (the relict draws after the others), later ones shift.
  EXPECT_EQ(with_relict->deficit_samples[0], plain->deficit_samples[0]);
  EXPECT_NE(with_relict->deficit_samples, plain->deficit_samples);
}

TEST(MonteCarlo, VerdictWithoutFeasibleDraws) {
  McInputs inputs;
  // Zero draws is a valid request: the boundary fraction is 0 instead of 0 / 0, the percentiles
  // are NaN, and the verdict is the one for failed draws.
  auto none = inputs.run(1, 0);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->attempted, 0u);
  EXPECT_EQ(none->feasible, 0u);
  EXPECT_EQ(none->boundary_fraction, 0.0);
  EXPECT_TRUE(std::isnan(none->deficit.median));
  EXPECT_EQ(none->verdict, "Most draws failed: examine the inputs before reporting");

  // Every draw fails: the bulk source gives nothing.
  BulkSource failing = [](SplitMix64& rng) -> std::optional<Composition> {
    rng.next();
    return std::nullopt;
  };
  auto failed = inputs.run(1, 1, false, failing);
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->attempted, 1u);
  EXPECT_EQ(failed->feasible, 0u);
  EXPECT_EQ(failed->verdict, "Most draws failed: examine the inputs before reporting");
  EXPECT_EQ(failed->notes.back(),
            "The starting bulk varies with the entered uncertainties of the starting compositions and the weighed "
            "masses.");
}

TEST(MonteCarlo, VerdictFromASingleFeasibleDrawOfThree) {
  McInputs inputs;
  int call = 0;
  BulkSource every_third = [&call](SplitMix64&) -> std::optional<Composition> {
    // Only the second call gives a bulk, when call is 1; the calls before and after it fail their
    // draws.
    return call++ == 1 ? std::optional<Composition>(example_bulk()) : std::nullopt;
  };
  auto result = inputs.run(3, 3, false, every_third);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->feasible, 1u);
  EXPECT_EQ(result->verdict, "Fe deficit (95 % interval above zero)");
  // A single sample is the whole distribution, so both ends of its interval coincide.
  EXPECT_EQ(result->deficit.p2_5, result->deficit.p97_5);
}

TEST(MonteCarlo, RefusesWhatCannotBeComputed) {
  McInputs inputs;
  auto huge = inputs.run(1, MAX_MONTE_CARLO_DRAWS + 1);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "Too many Monte Carlo draws (1000001): at most 1000000 are allowed");

  McInputs fixed;
  // Resampling a list of one returns the same analysis every time, so without SDs no draw could
  // differ from the unperturbed fit.
  fixed.analyses = {{example_melt()}, {}};
  fixed.sds = {std::nullopt, std::nullopt};
  auto nothing = fixed.run(1, 10);
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error(),
            "Nothing to propagate: Monte Carlo needs at least one phase with two or more approved analyses or an "
            "entered SD.");

  // The unperturbed fit's failure passes through.
  McInputs inactive;
  for (Phase& phase : inactive.phases) phase.active = false;
  auto failed = inactive.run(1, 10);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No active phase");

  // Lists shorter than the phases count as phases without analyses or SDs.
  McInputs short_lists;
  // The melt keeps its ten spots, so there is still something to propagate. The olivine loses its
  // SD with the cleared list and is therefore named in the note as held fixed.
  short_lists.analyses.resize(1);
  short_lists.sds.clear();
  auto short_result = short_lists.run(1, 10);
  ASSERT_TRUE(short_result.ok());
  EXPECT_EQ(short_result->notes[1],
            "Held fixed (one analysis or none, and no SD entered): Olivine. Their uncertainty is not in the "
            "intervals.");
}

TEST(MonteCarlo, MinorRowsVaryByTheirSpread) {
  McInputs inputs;
  Extra row = testing_fixtures::extra_row("NiO", true, 1.0, 0.1);
  row.phase_values = {0.05, 0.2};
  // Each pair holds an SD and the number of analyses behind it. The mean is drawn with the
  // standard error, so {0.02, 4} scatters the olivine value by 0.02 / sqrt(4) = 0.01.
  row.phase_sd = {{0.0, 10}, {0.02, 4}};
  inputs.spec.extra.push_back(row);
  inputs.phases[0].comp[OTHER] = 0.1;
  inputs.phases[1].comp[OTHER] = 0.3;
  auto result = inputs.run(11, 20);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->notes[1],
            "Minor-oxide rows vary with the uncertainty of their phase means, drawn apart from the major oxides.");

  // Neither pair counts as scatter now: the first has no analyses, and the second has an SD but
  // only one analysis behind it.
  inputs.spec.extra[0].phase_sd = {{0.0, 0}, {0.02, 1}};
  auto held = inputs.run(11, 20);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(held->notes[1],
            "Minor-oxide rows are held at their phase means in every draw (no scatter is known for them).");
  // The scatter of the row draws normals of its own, so the samples differ.
  EXPECT_NE(result->deficit_samples, held->deficit_samples);
}

TEST(MonteCarlo, StopsWhenAnotherThreadAsks) {
  McInputs inputs;
  std::atomic<bool> stop{false};
  std::atomic<int> bulks{0};
  // The bulk source runs once per draw (on every worker): it raises the flag
  // during the third call; each worker stops before its next draw.
  BulkSource source = [&](SplitMix64&) -> std::optional<Composition> {
    // The atomic increment returns each count once, whichever worker calls, so exactly one call
    // sees 3 and raises the flag.
    if (++bulks == 3) stop = true;
    return example_bulk();
  };
  auto stopped = monte_carlo(example_bulk(), source, inputs.phases, inputs.analyses, inputs.sds, inputs.spec,
                             FitKind::Dry, 1, 1'000'000, false, &stop);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), CALCULATION_STOPPED);
  // Draws already under way on other workers may still finish, so the count can pass 3, but it has
  // to stay far below the million requested.
  EXPECT_LT(bulks, 100);

  // A flag that is handed in but never raised must leave the run complete.
  stop = false;
  auto whole = monte_carlo(example_bulk(), {}, inputs.phases, inputs.analyses, inputs.sds, inputs.spec, FitKind::Dry,
                           1, 20, false, &stop);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->attempted, 20u);
}

// Everything that draws random numbers at once: resampled analyses, an entered
// SD, a minor-oxide row with scatter and a bulk that varies (and sometimes
// cannot be mixed, so some draws fail).
struct BusyMcInputs : McInputs {
  Charge charge = default_charge();
  // The McInputs constructor has run by now, so the phases, analyses and SDs are filled and only
  // the extra scatter is added here.
  BusyMcInputs() {
    Extra row;
    row.name = "NiO";
    row.bulk = 0.2;
    row.phase_values = {0.1, 0.4};
    row.phase_sd = {{0.02, 5}, {0.05, 3}};
    spec.extra.push_back(row);
    charge.geometry = Geometry::Bilayer;
    // Both layers are the example bulk, which adds up to 100. With an SD of 25 on its SiO2, the
    // first one passes 110 as soon as its normal exceeds 10 / 25 = 0.4, which happens in roughly
    // one draw in three.
    charge.materials[0].comp = example_bulk();
    charge.materials[1].comp = example_bulk();
    charge.materials[0].sd[SIO2] = 25.0;  // now and then above 110 wt.%: that draw fails
    charge.materials[1].sd[MGO] = 0.4;
    charge.weigh_sd = 0.05;
  }
  Result<McResult> run_on(std::size_t threads, const BulkSource& source) const {
    // replay_deficits repeats the seed 31 and the 400 draws as literals, so a change here has to
    // be made there too.
    return monte_carlo(example_bulk(), source, phases, analyses, sds, spec, FitKind::Dry, 31, 400, false, nullptr,
                       threads);
  }
};

// The draws one after the other on one generator, written out plainly:
// resampled melt, olivine SD normals, the row's two normals, then the bulk.
std::vector<double> replay_deficits(const BusyMcInputs& inputs, const BulkSource& source) {
  SplitMix64 rng(31);
  std::vector<double> deficits;
  for (int draw = 0; draw < 400; ++draw) {
    std::vector<Phase> phases = inputs.phases;
    Composition mean{};
    // Resamples the mean: ten picks with replacement, averaged. Each term is divided before it is
    // added, because dividing the sum afterwards could round differently and the result is
    // compared bit by bit.
    for (int pick = 0; pick < 10; ++pick) {
      const auto index = static_cast<std::size_t>(rng.uniform() * 10.0);
      for (std::size_t c = 0; c < N_COMPONENTS; ++c) mean[c] += inputs.analyses[0][index][c] / 10.0;
    }
    phases[0].comp = mean;
    for (std::size_t c : {SIO2, FEOT, MGO}) {
      phases[1].comp[c] = std::max(phases[1].comp[c] + (*inputs.sds[1])[c] * rng.normal(), 0.0);
    }
    Spec spec = inputs.spec;
    // The row's means scatter by SD / sqrt(n), which is 0.02 / sqrt(5) = 0.0089 for the melt and
    // 0.05 / sqrt(3) = 0.029 for the olivine. The melt comes first, as in the list of phases.
    spec.extra[0].phase_values[0] = std::max(0.1 + rng.normal() * 0.02 / std::sqrt(5.0), 0.0);
    spec.extra[0].phase_values[1] = std::max(0.4 + rng.normal() * 0.05 / std::sqrt(3.0), 0.0);
    const auto bulk = source(rng);
    // A draw without a bulk leaves no sample, yet its random numbers are spent, so the next draw
    // goes on from where this one ended.
    if (!bulk) continue;
    auto fit = fit_balance(*bulk, phases, spec, FitKind::Dry);
    if (fit.ok() && fit->fe_deficit_pct) deficits.push_back(*fit->fe_deficit_pct);
  }
  return deficits;
}

void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
  // The sizes come first because the loop indexes b by the length of a. A failed ASSERT leaves
  // only this helper, and the calling test goes on.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(b[i])) << what << " #" << i;
  }
}

void expect_same_result(const McResult& a, const McResult& b, const std::string& what) {
  EXPECT_EQ(a.attempted, b.attempted) << what;
  EXPECT_EQ(a.feasible, b.feasible) << what;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a.boundary_fraction), std::bit_cast<std::uint64_t>(b.boundary_fraction))
      << what;
  EXPECT_EQ(a.verdict, b.verdict) << what;
  // Samples are compared in order, so a run split over workers has to join them in draw order and
  // not in the order in which the workers finish.
  expect_same_bits(a.deficit_samples, b.deficit_samples, what + " deficit");
  ASSERT_EQ(a.mode_samples.size(), b.mode_samples.size()) << what;
  for (std::size_t j = 0; j < a.mode_samples.size(); ++j) {
    expect_same_bits(a.mode_samples[j], b.mode_samples[j], what + " modes");
  }
  auto bits = [](const Percentiles& p) {
    return std::vector<double>{p.median, p.p16, p.p84, p.p2_5, p.p97_5};
  };
  expect_same_bits(bits(a.deficit), bits(b.deficit), what + " deficit percentiles");
  expect_same_bits(bits(a.sum_of_yields), bits(b.sum_of_yields), what + " sum percentiles");
  for (std::size_t j = 0; j < a.modes.size() && j < b.modes.size(); ++j) {
    expect_same_bits(bits(a.modes[j]), bits(b.modes[j]), what + " mode percentiles");
  }
}

TEST(MonteCarlo, ThreadCountChangesNoSample) {
  const BusyMcInputs inputs;
  // The lambda carries its own copy of the charge, and the generator is the only thing a call
  // changes, so workers can call it side by side.
  const BulkSource source = [charge = inputs.charge](SplitMix64& rng) { return perturbed_bulk(charge, rng); };
  auto one = inputs.run_on(1, source);
  ASSERT_TRUE(one.ok()) << one.error();
  // The comparison needs both many samples and some failed draws: after a failure, a sample's
  // place no longer equals its draw number, which is where joining the workers' results could go
  // wrong.
  ASSERT_GT(one->feasible, 100u);
  ASSERT_LT(one->feasible, one->attempted);  // some draws failed
  expect_same_bits(one->deficit_samples, replay_deficits(inputs, source), "replayed by hand");
  // 0 asks for all CPUs, and 1000 is more than the 400 draws, so some workers could have nothing
  // to do.
  for (std::size_t threads : {2u, 3u, 8u, 0u, 1000u}) {
    auto split = inputs.run_on(threads, source);
    ASSERT_TRUE(split.ok()) << split.error();
    expect_same_result(*split, *one, std::to_string(threads) + " threads");
  }
}

// A caller's work beside the draws runs once, task by task, however the
// calculation ends: its draws run (on any number of threads), are refused
// before they start, or are stopped. Where the draws run, their samples are
// those of the calculation alone, also when the caller hands in the
// unperturbed fit it made itself.
TEST(MonteCarlo, WorkBesideTheDrawsRunsOnceWhateverTheOutcome) {
  const BusyMcInputs busy;
  const BulkSource source = [charge = busy.charge](SplitMix64& rng) { return perturbed_bulk(charge, rng); };
  // The reference runs on one thread with no work beside it; every case that succeeds has to match
  // it bit for bit.
  const auto alone = busy.run_on(1, source);
  ASSERT_TRUE(alone.ok()) << alone.error();
  // The same bulk, phases, spec and kind of fit as in the run, since it takes the place of the fit
  // monte_carlo would make. It has to outlive the loop, because its address is passed.
  const FitResult base_fit = fit_balance(example_bulk(), busy.phases, busy.spec, FitKind::Dry);
  ASSERT_TRUE(base_fit.ok());

  BusyMcInputs inactive = busy;
  for (Phase& phase : inactive.phases) phase.active = false;
  BusyMcInputs fixed = busy;
  // Takes away each source of scatter: one melt analysis, no SDs and no minor-oxide row. The case
  // below adds an empty bulk source, so the charge's own SDs do not come into play.
  fixed.analyses = {{example_melt()}, {}};
  fixed.sds = {std::nullopt, std::nullopt};
  fixed.spec.extra.clear();

  struct Case {
    std::string what;
    const BusyMcInputs* inputs;
    BulkSource source;
    std::uint64_t draws;
    std::size_t threads;
    bool stopped;
    bool hand_in_base_fit;
    std::string error;  // empty: the draws run
  };
  const std::vector<Case> cases = {
      {"one thread", &busy, source, 400, 1, false, false, ""},
      {"three threads", &busy, source, 400, 3, false, false, ""},
      {"all CPUs", &busy, source, 400, 0, false, false, ""},
      {"more runs than draws", &busy, source, 400, 1000, false, false, ""},
      {"base fit handed in", &busy, source, 400, 0, false, true, ""},
      {"too many draws", &busy, source, MAX_MONTE_CARLO_DRAWS + 1, 0, false, false,
       "Too many Monte Carlo draws (1000001): at most 1000000 are allowed"},
      {"no active phase", &inactive, source, 400, 0, false, false, "No active phase"},
      {"nothing varies", &fixed, {}, 400, 0, false, false, "Nothing to propagate"},
      {"stopped", &busy, source, 400, 0, true, false, std::string(CALCULATION_STOPPED)},
  };
  constexpr std::size_t TASKS = 6;
  for (const Case& c : cases) {
    // The counters are new for each case. They are atomic because tasks may run on several
    // threads, and at() throws on a task number outside 0 to 5.
    std::array<std::atomic<int>, TASKS> runs{};
    const WorkBesideDraws beside{TASKS, [&](std::size_t task) { ++runs.at(task); }};
    // Where stopped is set, the flag is up before the call, so the run is stopped from the start.
    const std::atomic<bool> stop{c.stopped};
    const auto result = monte_carlo(example_bulk(), c.source, c.inputs->phases, c.inputs->analyses, c.inputs->sds,
                                    c.inputs->spec, FitKind::Dry, 31, c.draws, false, &stop, c.threads,
                                    c.hand_in_base_fit ? &base_fit.value() : nullptr, &beside);
    // Checked before the branch on errors, because the tasks have to run once even when the draws
    // are refused or stopped.
    for (std::size_t task = 0; task < TASKS; ++task) EXPECT_EQ(runs[task], 1) << c.what << ", task " << task;
    if (!c.error.empty()) {
      ASSERT_FALSE(result.ok()) << c.what;
      EXPECT_THAT(result.error(), ::testing::StartsWith(c.error)) << c.what;
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
    expect_same_result(*result, *alone, c.what);
  }
}

TEST(MonteCarlo, BulkSourceOfVaryingAppetiteKeepsTheOneSequence) {
  // A source that takes one or two random numbers: no draw can know where the
  // next begins, so the draws run in order on one generator, as defined.
  const BusyMcInputs inputs;
  const BulkSource greedy = [](SplitMix64& rng) -> std::optional<Composition> {
    Composition bulk = example_bulk();
    // The first number decides whether a second is taken, so a draw's appetite depends on its
    // values, and jumping ahead by a fixed count would miss the start of later draws.
    if (rng.uniform() < 0.5) bulk[SIO2] += rng.uniform();
    return bulk;
  };
  auto one = inputs.run_on(1, greedy);
  auto eight = inputs.run_on(8, greedy);
  ASSERT_TRUE(one.ok() && eight.ok());
  expect_same_result(*eight, *one, "8 threads");
  expect_same_bits(one->deficit_samples, replay_deficits(inputs, greedy), "replayed by hand");
  EXPECT_EQ(one->attempted, 400u);
}

TEST(MonteCarlo, ChargeUncertainty) {
  Charge charge = default_charge();
  EXPECT_FALSE(charge_has_uncertainty(charge));
  charge.weigh_sd = 0.01;
  EXPECT_FALSE(charge_has_uncertainty(charge));  // one material: the weighing cancels out
  charge.geometry = Geometry::Bilayer;
  EXPECT_TRUE(charge_has_uncertainty(charge));
  charge.weigh_sd = 0.0;
  charge.materials[2].sd[SIO2] = 0.5;  // C is not used by a bilayer
  EXPECT_FALSE(charge_has_uncertainty(charge));
  charge.materials[1].sd[MGO] = 0.5;
  EXPECT_TRUE(charge_has_uncertainty(charge));
  // The geometry still asks for two materials, so an empty list has to be answered without
  // indexing into it.
  charge.materials.clear();
  EXPECT_FALSE(charge_has_uncertainty(charge));
}

TEST(MonteCarlo, PerturbedBulkDrawsEveryMaterialAndEachLayer) {
  Charge charge = default_charge();
  charge.materials[0].comp = example_bulk();
  charge.materials[0].sd[SIO2] = 0.5;
  charge.materials[1].sd[MGO] = 0.2;  // unused by a single charge, still drawn
  charge.materials[1].sd[CAO] = 0.2;
  charge.weigh_sd = 0.1;
  SplitMix64 rng(77);
  auto bulk = perturbed_bulk(charge, rng);
  ASSERT_TRUE(bulk.has_value());
  // Three composition normals and one mass normal: eight outputs.
  EXPECT_EQ(rng.state, 77 + 8 * GOLDEN_GAMMA);
  SplitMix64 replay(77);
  // Replaying one normal is enough: the SiO2 of the first material is drawn first, and a lone
  // material makes up the whole bulk whatever its perturbed mass.
  EXPECT_DOUBLE_EQ((*bulk)[SIO2], 50.4 + 0.5 * replay.normal());

  // A perturbed composition above 110 wt.% cannot be mixed: the draw gives nothing.
  charge.materials[0].comp[SIO2] = 60.0;
  // The sum starts at 60.0 + 32.4 + 17.2 = 109.6, so any normal above 0.4 / 1000 = 0.0004 passes
  // the limit. That is about every second draw, so ten tries are plenty to see one fail.
  charge.materials[0].sd[SIO2] = 1000.0;
  int nothing = 0;
  for (int i = 0; i < 10; ++i) nothing += perturbed_bulk(charge, rng).has_value() ? 0 : 1;
  EXPECT_GT(nothing, 0);

  // A hand-edited charge with too few materials gives nothing instead of failing.
  Charge short_charge = charge;
  // The geometry needs three materials and one is left, so the result has to be empty before any
  // missing entry is read.
  short_charge.geometry = Geometry::SandwichABC;
  short_charge.materials.resize(1);
  EXPECT_FALSE(perturbed_bulk(short_charge, rng).has_value());
}

}  // namespace
}  // namespace quarvel
