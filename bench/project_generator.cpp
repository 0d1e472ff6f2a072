/*
 * Makes artificial projects for the benchmarks and turns them into least-squares problems. A
 * project takes the first minerals of a fixed table, mixes their exact compositions into a bulk by
 * yield, and stores scattered analyses of each, so the fit has a known answer but no perfect
 * match. The random draws come from one seeded stream, so the same options give the same project
 * as long as the order of the draws is kept. The fit problem is then built from the project alone,
 * using the first material as the bulk, and so needs a project with a single starting material.
 */
#include "project_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/balance/monte_carlo.h"

namespace quarvel::bench {

namespace {

// The order matters: the minors in the mineral table, the bulk minors and the extra fit rows are
// all indexed by it. The names also serve as keys when the fit problem matches phases and material
// to its rows.
constexpr std::array<const char*, 7> MINOR_OXIDES = {"NiO", "BaO", "SrO", "ZrO2", "Cl", "F", "SO3"};
using Minors = std::array<double, MINOR_OXIDES.size()>;

struct Mineral {
  const char* name;
  const char* choice;
  // SiO2 TiO2 Al2O3 Cr2O3 FeOT MnO MgO CaO Na2O K2O P2O5 Other H2O CO2;
  // Other is filled in as the sum of the minor oxides.
  Composition comp;
  // NiO BaO SrO ZrO2 Cl F SO3
  Minors minors;
  // Relative weight, not a fraction: it is divided by the sum over the phases in use. With two
  // phases the melt gets 0.50 / 0.60 = 0.83.
  double yield;
};

// Melt first, then the common rock-forming minerals, then the accessories.
const std::array<Mineral, MAX_GENERATED_PHASES> MINERALS = {{
    {"Melt", "Silicate glass/melt",
     {50.2, 1.6, 15.1, 0.03, 9.1, 0.17, 6.8, 10.9, 3.0, 0.7, 0.25, 0, 2.1, 0.05},
     {0.01, 0.03, 0.04, 0.02, 0.05, 0.06, 0.12}, 0.50},
    {"Olivine", "Olivine", {39.8, 0.02, 0.04, 0.05, 15.2, 0.22, 44.3, 0.28, 0, 0, 0.02, 0, 0, 0},
     {0.28, 0, 0, 0, 0, 0, 0}, 0.10},
    {"Clinopyroxene", "Clinopyroxene", {51.0, 0.75, 4.3, 0.65, 5.8, 0.14, 16.0, 20.7, 0.42, 0.01, 0.02, 0, 0, 0},
     {0.02, 0, 0.01, 0, 0, 0, 0}, 0.12},
    {"Orthopyroxene", "Orthopyroxene", {54.1, 0.24, 3.2, 0.45, 10.2, 0.2, 30.0, 1.6, 0.05, 0, 0, 0, 0, 0},
     {0.05, 0, 0, 0, 0, 0, 0}, 0.06},
    {"Plagioclase", "Plagioclase", {49.3, 0.05, 31.6, 0, 0.55, 0.01, 0.18, 15.1, 2.8, 0.12, 0.01, 0, 0, 0},
     {0, 0.02, 0.12, 0, 0, 0, 0}, 0.12},
    {"Spinel", "Spinel", {0.15, 0.55, 47.5, 14.5, 15.8, 0.2, 20.2, 0.02, 0, 0, 0, 0, 0, 0},
     {0.25, 0, 0, 0, 0, 0, 0}, 0.010},
    {"Garnet", "Garnet", {41.5, 0.35, 23.0, 0.6, 12.5, 0.45, 17.8, 4.9, 0.03, 0, 0.04, 0, 0, 0},
     {0, 0, 0, 0.01, 0, 0, 0}, 0.030},
    {"Amphibole", "Amphibole", {42.8, 2.6, 12.9, 0.2, 10.4, 0.13, 14.4, 11.2, 2.6, 0.9, 0.05, 0, 2.0, 0},
     {0.02, 0.05, 0.03, 0, 0.08, 0.25, 0}, 0.020},
    {"Biotite", "Biotite", {37.6, 4.5, 15.1, 0.3, 11.8, 0.08, 16.1, 0.05, 0.6, 9.3, 0.02, 0, 3.8, 0},
     {0.04, 0.6, 0.02, 0, 0.1, 0.9, 0}, 0.010},
    {"Ilmenite", "Ilmenite", {0.05, 51.5, 0.3, 0.4, 44.2, 0.6, 3.1, 0.1, 0, 0, 0, 0, 0, 0},
     {0.01, 0, 0, 0.02, 0, 0, 0}, 0.004},
    {"Magnetite", "Magnetite", {0.1, 8.5, 3.5, 1.2, 82.0, 0.45, 2.6, 0.05, 0, 0, 0, 0, 0, 0},
     {0.08, 0, 0, 0, 0, 0, 0}, 0.006},
    {"Apatite", "Apatite", {0.3, 0, 0, 0, 0.35, 0.05, 0.2, 54.8, 0.05, 0, 41.5, 0, 0.3, 0},
     {0, 0, 0.2, 0, 0.6, 3.1, 0.3}, 0.002},
    {"K-feldspar", "K-feldspar", {64.6, 0.05, 18.6, 0, 0.15, 0, 0.02, 0.3, 2.1, 12.9, 0.1, 0, 0, 0},
     {0, 1.1, 0.08, 0, 0, 0, 0}, 0.005},
    {"Quartz", "Quartz", {99.6, 0.02, 0.1, 0, 0.05, 0, 0.01, 0.02, 0.02, 0.02, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0}, 0.005},
    {"Titanite", "Titanite", {30.4, 37.8, 1.6, 0.05, 0.8, 0.05, 0.05, 28.1, 0.02, 0, 0.05, 0, 0, 0},
     {0, 0, 0.02, 0.05, 0, 0.4, 0}, 0.002},
    {"Zircon", "Zircon", {32.6, 0.02, 0.02, 0, 0.05, 0, 0.01, 0.02, 0, 0, 0.1, 0, 0, 0},
     {0, 0, 0, 66.2, 0, 0, 0}, 0.0005},
}};

// Iron the charge lost to the capsule: the bulk carries this much more FeOT
// than the phases account for.
constexpr double IRON_LOSS_FACTOR = 1.12;
// Relative and absolute scatter of one analysis around its phase's mean.
constexpr double RELATIVE_SCATTER = 0.015;
constexpr double ABSOLUTE_SCATTER = 0.02;

Composition with_other(const Mineral& mineral) {
  Composition comp = mineral.comp;
  double minors = 0.0;
  for (double v : mineral.minors) minors += v;
  comp[OTHER] = minors + 0.02;
  return comp;
}

// An absent oxide stays exactly 0 and uses no random numbers, so making a zero in the table
// positive shifts all later draws. At 50 wt.% the relative term dominates (0.75 against 0.02), at
// 0.05 the absolute one, which can push a value below zero, hence the clamp.
double scattered(double value, SplitMix64& rng) {
  if (value <= 0.0) return 0.0;
  const double noisy = value * (1.0 + RELATIVE_SCATTER * rng.normal()) + ABSOLUTE_SCATTER * rng.normal();
  return std::max(noisy, 0.0);
}

std::vector<OxidePair> minor_pairs(const Minors& minors) {
  std::vector<OxidePair> pairs;
  for (std::size_t r = 0; r < MINOR_OXIDES.size(); ++r) pairs.emplace_back(MINOR_OXIDES[r], minors[r]);
  return pairs;
}

}  // namespace

Project generated_project(const GeneratedProjectOptions& options) {
  // A request for 0 phases gives one, so the melt at index 0 exists; a request above the limit is
  // cut to it.
  const std::size_t count =
      std::clamp<std::size_t>(options.phases, 1, options.sandwich ? MAX_SANDWICH_PHASES : MAX_GENERATED_PHASES);
  SplitMix64 rng(options.seed);
  Project project = default_project();
  project.meta.run_id = "Generated " + std::to_string(count) + "-phase run" + (options.sandwich ? " (sandwich)" : "");
  project.draws = options.draws;
  project.melt = 0;
  project.source = FitKind::Dry;

  double total_yield = 0.0;
  for (std::size_t j = 0; j < count; ++j) total_yield += MINERALS[j].yield;
  Composition bulk{};
  Minors bulk_minors{};
  for (std::size_t j = 0; j < count; ++j) {
    const Mineral& mineral = MINERALS[j];
    const Composition truth = with_other(mineral);
    const double yield = mineral.yield / total_yield;
    // The bulk is mixed from the exact compositions, not from the scattered means stored below,
    // which leaves the fit a small misfit.
    for (std::size_t c = 0; c < N_COMPONENTS; ++c) bulk[c] += yield * truth[c];
    for (std::size_t r = 0; r < MINOR_OXIDES.size(); ++r) bulk_minors[r] += yield * mineral.minors[r];

    PhaseEntry entry;
    entry.phase.name = mineral.name;
    entry.phase.restore = true;
    entry.choice = mineral.choice;
    // Alternates between 3 and 8 analyses, and never gives fewer than 3, so the division by
    // analyses - 1 below is sound.
    const std::size_t analyses = 3 + (j * 5) % 10;
    std::vector<std::vector<double>> minor_values(MINOR_OXIDES.size());
    Composition mean{};
    for (std::size_t a = 0; a < analyses; ++a) {
      Composition spot{};
      for (std::size_t c = 0; c < N_COMPONENTS; ++c) spot[c] = scattered(truth[c], rng);
      for (std::size_t c = 0; c < N_COMPONENTS; ++c) mean[c] += spot[c] / static_cast<double>(analyses);
      entry.spots.push_back(spot);
      entry.spot_ids.push_back(mineral.name + std::string("/") + std::to_string(a + 1));
      for (std::size_t r = 0; r < MINOR_OXIDES.size(); ++r) {
        minor_values[r].push_back(scattered(mineral.minors[r], rng));
      }
    }
    entry.phase.comp = mean;
    entry.sd = composition_sd(entry.spots);
    for (std::size_t r = 0; r < MINOR_OXIDES.size(); ++r) {
      // An oxide the mineral lacks gets no entry; the fit problem reads a missing entry as 0.
      if (mineral.minors[r] <= 0.0) continue;
      MinorMean minor;
      minor.name = MINOR_OXIDES[r];
      minor.n = analyses;
      double sum = 0.0;
      for (double v : minor_values[r]) sum += v;
      minor.mean = sum / static_cast<double>(analyses);
      double squares = 0.0;
      for (double v : minor_values[r]) squares += (v - minor.mean) * (v - minor.mean);
      minor.sd = std::sqrt(squares / static_cast<double>(analyses - 1));
      entry.minor.push_back(minor);
    }
    project.phases.push_back(std::move(entry));
  }
  // Has to follow the loop that sums the bulk and precede its use in the materials, so that the
  // sandwich's remainder carries the extra iron too.
  bulk[FEOT] *= IRON_LOSS_FACTOR;

  for (const char* name : MINOR_OXIDES) {
    Extra row;
    row.name = name;
    row.scale = 0.05;
    project.spec.extra.push_back(row);
  }

  Charge& charge = project.charge;
  if (!options.sandwich) {
    charge.geometry = Geometry::Single;
    charge.materials[0].name = "Starting material";
    charge.materials[0].comp = bulk;
    charge.materials[0].minor = minor_pairs(bulk_minors);
    charge.materials[0].sd[SIO2] = 0.3;
    charge.materials[0].sd[MGO] = 0.15;
    charge.materials[0].sd[CAO] = 0.1;
    return project;
  }

  // A | B | C: a glass, an olivine-clinopyroxene mix, and whatever completes
  // the bulk, loaded 0.3 : 0.4 : 0.3 but not weighed.
  const std::array<double, 3> fractions = {0.3, 0.4, 0.3};
  const Composition a = with_other(MINERALS[0]);
  Composition b{};
  Minors b_minors{};
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) b[c] = 0.5 * with_other(MINERALS[1])[c] + 0.5 * with_other(MINERALS[2])[c];
  for (std::size_t r = 0; r < MINOR_OXIDES.size(); ++r) {
    b_minors[r] = 0.5 * MINERALS[1].minors[r] + 0.5 * MINERALS[2].minors[r];
  }
  Composition rest{};
  Minors rest_minors{};
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    // Solves 0.3 A + 0.4 B + 0.3 C = bulk for C. With bulk 10, A 6 and B 12, C is (10 - 1.8 - 4.8)
    // / 0.3 = 11.3. With bulk 6 it would be -2 and becomes 0; for such a component the three
    // layers add up to more than the bulk.
    rest[c] = std::max((bulk[c] - fractions[0] * a[c] - fractions[1] * b[c]) / fractions[2], 0.0);
  }
  for (std::size_t r = 0; r < MINOR_OXIDES.size(); ++r) {
    rest_minors[r] =
        std::max((bulk_minors[r] - fractions[0] * MINERALS[0].minors[r] - fractions[1] * b_minors[r]) / fractions[2],
                 0.0);
  }
  charge.geometry = Geometry::SandwichABC;
  charge.loads_known = false;
  charge.masses = {fractions[0], fractions[1], fractions[2]};
  const std::array<const char*, 3> names = {"Glass A", "Mineral mix B", "Remainder C"};
  const std::array<Composition, 3> comps = {a, b, rest};
  const std::array<Minors, 3> minors = {MINERALS[0].minors, b_minors, rest_minors};
  for (std::size_t i = 0; i < 3; ++i) {
    charge.materials[i].name = names[i];
    charge.materials[i].comp = comps[i];
    charge.materials[i].minor = minor_pairs(minors[i]);
  }
  return project;
}

// Needs a dry composition for the bulk and for every phase, since the results are dereferenced
// directly.
FitProblem dry_fit_problem(const Project& project) {
  FitProblem problem;
  const Material& material = project.charge.materials[0];
  const Composition bulk = *dry_composition(material.comp);
  // Brings minor oxides, stored as analysed, to the dry basis: with a dry total of 98, an amount
  // of 0.5 becomes 0.51.
  const double bulk_factor = 100.0 / dry_total(material.comp);
  std::vector<Composition> comps;
  std::vector<double> factors;
  for (const PhaseEntry& entry : project.phases) {
    comps.push_back(*dry_composition(entry.phase.comp));
    factors.push_back(100.0 / dry_total(entry.phase.comp));
  }
  const std::size_t n = comps.size();
  problem.unknowns = n;
  // Minor-oxide rows on the dry basis, and what they take out of Other.
  std::vector<std::vector<double>> minor_rows;
  std::vector<double> minor_bulk;
  std::vector<double> taken(n, 0.0);
  double bulk_taken = 0.0;
  for (const Extra& extra : project.spec.extra) {
    std::vector<double> row(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      for (const MinorMean& minor : project.phases[j].minor) {
        if (minor.name == extra.name) row[j] = minor.mean * factors[j];
      }
      taken[j] += row[j];
    }
    double value = 0.0;
    for (const auto& [name, amount] : material.minor) {
      if (name == extra.name) value = amount * bulk_factor;
    }
    bulk_taken += value;
    minor_rows.push_back(std::move(row));
    minor_bulk.push_back(value);
  }
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    // Iron is left out because the bulk holds more of it than the phases, water and CO2 because
    // the fit is dry.
    if (!project.spec.full[c] || c == FEOT || c == H2O || c == CO2) continue;
    std::vector<double> row(n);
    // The minors have rows of their own, so they are taken out of Other to avoid counting them
    // twice. Their scatter is independent of Other's, so their sum can exceed it; the clamp then
    // gives 0.
    for (std::size_t j = 0; j < n; ++j) row[j] = c == OTHER ? std::max(comps[j][c] - taken[j], 0.0) : comps[j][c];
    // Dividing both row and target by the scale weights the fit: a misfit as large as the scale
    // counts as 1. Scales must not be zero.
    for (double& v : row) v /= project.spec.scale[c];
    problem.rows.push_back(std::move(row));
    problem.target.push_back((c == OTHER ? std::max(bulk[c] - bulk_taken, 0.0) : bulk[c]) / project.spec.scale[c]);
  }
  // Row r belongs to extra r, as both follow the order of the spec.
  for (std::size_t r = 0; r < minor_rows.size(); ++r) {
    for (double& v : minor_rows[r]) v /= project.spec.extra[r].scale;
    problem.rows.push_back(minor_rows[r]);
    problem.target.push_back(minor_bulk[r] / project.spec.extra[r].scale);
  }
  return problem;
}

}  // namespace quarvel::bench
