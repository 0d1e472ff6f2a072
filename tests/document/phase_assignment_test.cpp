/*
 * Checks that assign_phase stores the phase text and derives the include tick from that phase and
 * the spot's total, leaving population and reason alone.
 */
#include "document/phase_assignment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarvel {
namespace {

SpotRow row_with_total(double total) {
  SpotRow row;
  row.spot.total = total;
  row.phase = "Unidentified";
  row.population = "rim";
  row.reason = "checked";
  return row;
}

// A total of 101.51 is too high for Olivine, NaN fails as well, and lowercase olivine shows that
// names match by case.
TEST(AssignPhase, SetsThePhaseAndItsUseTick) {
  const struct {
    const char* phase;
    double total;
    bool include;
  } cases[] = {
      {"Olivine", 98.5, true},
      {"Olivine", 101.51, false},
      {"Olivine", std::nan(""), false},
      {"Amphibole", 85.0, true},
      {"Calcite", 55.0, true},
      {"Silicate glass/melt", 92.0, true},
      {"Standard", 100.0, false},
      {"Unidentified", 100.0, false},
      {"olivine", 100.0, false},
  };
  for (const auto& c : cases) {
    SpotRow row = row_with_total(c.total);
    // Starting from the opposite tick exposes a call that leaves it unchanged.
    row.include = !c.include;
    assign_phase(row, c.phase);
    EXPECT_EQ(row.phase, c.phase);
    EXPECT_EQ(row.include, c.include) << c.phase << " " << c.total;
    EXPECT_EQ(row.population, "rim");
    EXPECT_EQ(row.reason, "checked");
  }
}

}  // namespace
}  // namespace quarvel
