/*
 * Checks the logic behind the phases page without opening a window: removing a phase, reading and
 * writing own-row values, and turning entries into cell text and a whole table. Entries are built
 * in memory inside the tests, mostly through named(), so nothing is shared and the order of the
 * tests doesn't matter. Expected strings are compared exactly, so rounding, line breaks and the
 * bytes of the plus-minus sign count as much as the wording.
 */
#include "app/pages/phases/phases_page_logic.h"

#include <gtest/gtest.h>

#include "exports/text_table.h"

namespace quarvel {
namespace {

// Starts from a direct entry, so without further changes there are no spots, no SD and no minor
// analytes; a test adds just the parts it is about.
PhaseEntry named(const std::string& name) {
  PhaseEntry entry = direct_entry_phase(0);
  entry.phase.name = name;
  return entry;
}

TEST(PhasesPageLogic, DirectEntryPhaseIsACustomPhaseNamedAfterTheCount) {
  const PhaseEntry entry = direct_entry_phase(2);
  EXPECT_EQ(entry.phase.name, "Phase 3");
  EXPECT_EQ(entry.choice, "Custom phase");
  EXPECT_EQ(entry.phase.comp, Composition{});
  EXPECT_TRUE(entry.phase.active);
  EXPECT_TRUE(entry.phase.restore);
  EXPECT_FALSE(entry.phase.k_override);
  EXPECT_FALSE(entry.sd);
  EXPECT_TRUE(entry.domain.empty() && entry.spots.empty() && entry.spot_ids.empty() && entry.minor.empty());
}

TEST(PhasesPageLogic, RemovalKeepsTheMeltReferenceOnItsPhase) {
  struct Case {
    std::optional<std::size_t> melt;
    std::size_t removed;
    std::optional<std::size_t> melt_after;
    std::vector<std::string> names_after;
  };
  // The melt is stored as an index, so it has to follow its phase when an earlier one goes: with
  // melt 2 on C, removing A leaves B and C, and C is now at 1.
  const Case cases[] = {
      {1, 1, std::nullopt, {"A", "C"}},  // the melt itself
      {2, 0, 1, {"B", "C"}},             // a phase before it
      {0, 2, 0, {"A", "B"}},             // a phase after it
      {std::nullopt, 1, std::nullopt, {"A", "C"}},
      {1, 3, 1, {"A", "B", "C"}},  // past the end: nothing
  };
  for (const Case& c : cases) {
    Project project;
    project.phases = {named("A"), named("B"), named("C")};
    project.melt = c.melt;
    remove_phase(project, c.removed);
    std::vector<std::string> names;
    for (const PhaseEntry& entry : project.phases) names.push_back(entry.phase.name);
    EXPECT_EQ(names, c.names_after) << c.removed;
    EXPECT_EQ(project.melt, c.melt_after) << c.removed;
  }
}

TEST(PhasesPageLogic, OwnRowValuesAreFoundAndWrittenWhateverTheCase) {
  PhaseEntry measured = named("Olivine");
  // Two spellings match "NiO"; their means differ widely (0.35 and 9.0), so picking the wrong one
  // would show.
  measured.minor = {{"ZnO", 0.01, 0.002, 3}, {"nio", 0.35, 0.02, 5}, {"NIO", 9.0, std::nullopt, 1}};
  EXPECT_EQ(own_row_value(measured, "NiO"), 0.35);
  set_own_row_value(measured, "NiO", 0.4);
  ASSERT_EQ(measured.minor.size(), 3u);
  EXPECT_EQ(measured.minor[1], (MinorMean{"nio", 0.4, 0.02, 5}));  // the first match, name and SD kept
  EXPECT_EQ(measured.minor[2].mean, 9.0);

  PhaseEntry typed = named("Melt");
  // A missing entry reads as 0.0, and writing appends one under the asked name with no SD and a
  // count of 0.
  EXPECT_EQ(own_row_value(typed, "NiO"), 0.0);
  set_own_row_value(typed, "NiO", 0.12);
  ASSERT_EQ(typed.minor.size(), 1u);
  EXPECT_EQ(typed.minor[0], (MinorMean{"NiO", 0.12, std::nullopt, 0}));
}

TEST(PhasesPageLogic, CellTexts) {
  PhaseEntry entry = named("Olivine");
  EXPECT_EQ(analyses_cell(entry), "entered");
  entry.spots.resize(12);
  EXPECT_EQ(analyses_cell(entry), "12");

  // Text from the semicolon on is dropped; without a semicolon the text stays whole.
  EXPECT_EQ(formula_cell("Fo 89.2; Si 0.998 apfu"), "Fo 89.2");
  EXPECT_EQ(formula_cell("Mg# 84.2"), "Mg# 84.2");
  EXPECT_EQ(formula_cell(""), "");

  entry.minor = {{"NiO", 0.3456, 0.0123, 4}, {"ZnO", 0.01, std::nullopt, 2}};
  EXPECT_EQ(minor_analytes_cell(entry), "NiO 0.346 \xC2\xB1 0.012 (n = 4)\nZnO 0.010 (n = 2)");
  EXPECT_EQ(minor_analytes_cell(named("Melt")), "");
  EXPECT_FALSE(any_minor_analytes({named("Melt")}));
  EXPECT_TRUE(any_minor_analytes({named("Melt"), entry}));
}

TEST(PhasesPageLogic, PhaseTableRowsHoldOnlyComponentsSomePhaseHas) {
  PhaseEntry measured = named("Olivine");
  measured.phase.comp[SIO2] = 40.5;
  measured.phase.comp[MGO] = 49.996;
  measured.phase.comp[CO2] = -0.5;  // negative: no row, but counted in the total
  measured.sd = Composition{};
  (*measured.sd)[SIO2] = 0.123;
  measured.spots.resize(7);
  PhaseEntry typed = named("Melt");
  typed.phase.comp[SIO2] = 50.0;
  typed.phase.comp[CAO] = 10.004;
  typed.phase.active = false;  // left out of the balance, copied all the same
  // Total for Olivine: 40.5 + 49.996 - 0.5 = 89.996, shown as 90.00 and without an SD.
  const TextTable expected = {
      {"wt.%", "Olivine (n = 7)", "Melt"},
      {"SiO2", "40.50 \xC2\xB1 0.12", "50.00"},
      {"MgO", "50.00 \xC2\xB1 0.00", "0.00"},
      {"CaO", "0.00 \xC2\xB1 0.00", "10.00"},
      {"Total", "90.00", "60.00"},
  };
  EXPECT_EQ(phase_table({measured, typed}), expected);
}

TEST(PhasesPageLogic, PhaseTableOfEmptyPhasesIsHeaderAndTotal) {
  const TextTable expected = {{"wt.%", "Phase 1"}, {"Total", "0.00"}};
  EXPECT_EQ(phase_table({direct_entry_phase(0)}), expected);
  EXPECT_EQ(phase_table({}), (TextTable{{"wt.%"}, {"Total"}}));
}

}  // namespace
}  // namespace quarvel
