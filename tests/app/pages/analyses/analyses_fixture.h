/*
 * Builds analysis rows and ranked phase suggestions in memory for tests; whatever the caller
 * leaves out, such as the comment or the tick, keeps its SpotRow default.
 */
#pragma once
// Small analysis rows for the Analyses page tests.
#include <string>
#include <utility>
#include <vector>

#include "document/doc.h"

namespace quarvel::testing {

inline SpotRow analysis_row(std::string sample, std::uint32_t no, std::string phase, double total,
                            std::vector<OxidePair> oxides = {}) {
  SpotRow row;
  row.spot.sample = std::move(sample);
  row.spot.no = no;
  row.spot.total = total;
  row.spot.oxides = std::move(oxides);
  row.phase = std::move(phase);
  return row;
}

inline std::vector<PhaseCandidate> suggestions(std::initializer_list<const char*> phases) {
  std::vector<PhaseCandidate> list;
  // The evidence is made from the name: "Olivine" gives "Olivine: evidence".
  for (const char* phase : phases) list.push_back({phase, std::string(phase) + ": evidence"});
  return list;
}

}  // namespace quarvel::testing
