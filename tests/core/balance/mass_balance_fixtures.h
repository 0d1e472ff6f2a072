/*
 * Builds compositions, phases, minor-oxide rows and one complete project, so that a test spells
 * out only the values it cares about. The example compositions come from comp_of, and phase_row
 * reuses phase_entry and hands on just the phase inside it. example_project puts these pieces into
 * a default project.
 */
#pragma once
// Small projects built in memory for the mass-balance tests.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/project.h"

namespace quarvel::testing_fixtures {

// Components that are not named stay at zero, and one named twice keeps its last value.
inline Composition comp_of(std::initializer_list<std::pair<ComponentIndex, double>> values) {
  Composition c{};
  for (const auto& [index, value] : values) c[index] = value;
  return c;
}

inline PhaseEntry phase_entry(std::string name, Composition comp, bool active = true, bool restore = true) {
  PhaseEntry entry;
  entry.phase.name = std::move(name);
  entry.phase.comp = comp;
  entry.phase.active = active;
  entry.phase.restore = restore;
  return entry;
}

// A minor-oxide row with its filled bulk and phase values.
inline Extra extra_row(std::string name, bool fit = true, double scale = 1.0, double bulk = 0.0,
                       std::vector<double> phase_values = {}) {
  Extra row;
  row.name = std::move(name);
  row.fit = fit;
  row.scale = scale;
  row.bulk = bulk;
  row.phase_values = std::move(phase_values);
  return row;
}

inline Phase phase_row(std::string name, Composition comp, bool active = true, bool restore = true) {
  return phase_entry(std::move(name), comp, active, restore).phase;
}

// The two-phase example with a known answer: yields 0.60 (melt) and 0.36
// (olivine), Fe deficit 4.0 of 17.2 wt.% FeOT.
inline Composition example_bulk() { return comp_of({{SIO2, 50.4}, {MGO, 32.4}, {FEOT, 17.2}}); }
// With the yields above, SiO2 closes at 36.0 + 14.4 = 50.4, while FeOT reaches only 6.0 + 7.2 =
// 13.2 of 17.2, which leaves the deficit of 4.0.
inline Composition example_melt() { return comp_of({{SIO2, 60.0}, {MGO, 30.0}, {FEOT, 10.0}}); }
inline Composition example_olivine() { return comp_of({{SIO2, 40.0}, {MGO, 40.0}, {FEOT, 20.0}}); }

inline Project example_project() {
  Project project = default_project();
  project.meta.run_id = "Synthetic example";
  project.charge.materials[0].comp = example_bulk();
  project.phases.push_back(phase_entry("Melt", example_melt()));
  project.phases.back().choice = "Silicate glass/melt";
  project.phases.push_back(phase_entry("Olivine", example_olivine()));
  project.phases.back().choice = "Olivine";
  // This is an index into phases, so it fits only while Melt is the first entry.
  project.melt = 0;
  project.source = FitKind::Wet;
  return project;
}

}  // namespace quarvel::testing_fixtures
