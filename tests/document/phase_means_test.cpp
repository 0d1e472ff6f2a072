/*
 * Checks how included analyses are averaged into phase entries and merged into a project that
 * already has some. Rows are grouped by phase and trimmed population, and each group becomes one
 * entry with mean, SD and spot ids. A rebuild discards earlier built entries, keeps hand-entered
 * ones in front, and carries settings over by name. The melt index is then worked out afresh,
 * since positions may have shifted.
 */
#include "document/phase_means.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarvel {
namespace {

SpotRow row(std::string phase, std::string population, std::uint32_t no, std::vector<OxidePair> oxides,
            bool include = true) {
  SpotRow r;
  r.phase = std::move(phase);
  r.population = std::move(population);
  r.include = include;
  r.spot.sample = "S";
  r.spot.no = no;
  r.spot.oxides = std::move(oxides);
  return r;
}

// An entry without spots counts as hand-entered and survives a rebuild. Its SiO2 of 40 differs
// from the analyses used below, so an overwritten entry would be noticed.
PhaseEntry hand_entered(std::string name, std::string choice) {
  PhaseEntry e;
  e.phase.name = std::move(name);
  e.choice = std::move(choice);
  e.phase.comp[SIO2] = 40;
  return e;
}

TEST(PhaseMeans, GroupsByPhaseAndTrimmedPopulationInRowOrder) {
  Project p;
  const std::vector<SpotRow> rows = {
      row("Olivine", "core", 1, {{"SiO2", 40.0}, {"MgO", 49.0}}),
      row("Olivine", " core", 2, {{"SiO2", 41.0}, {"MgO", 48.0}}),
      row("Olivine", "", 3, {{"SiO2", 39.0}}),
      row("Standard", "", 4, {{"SiO2", 50.0}}),
      row("Unidentified", "", 5, {{"SiO2", 50.0}}),
      row("Olivine", "", 6, {{"SiO2", 50.0}}, false),
      row("", "", 7, {{"SiO2", 1.0}}),
  };
  // Seven rows give three entries. Rows 1 and 2 merge once the blank is trimmed, row 3 has no
  // population, and row 7 has an empty phase. Standard and Unidentified are passed over even when
  // ticked, and row 6 is unticked.
  EXPECT_EQ(build_phase_means(p, rows), 3u);
  ASSERT_EQ(p.phases.size(), 3u);
  EXPECT_EQ(p.phases[0].phase.name, "Olivine (core)");
  EXPECT_EQ(p.phases[0].choice, "Olivine");
  EXPECT_EQ(p.phases[0].spot_ids, (std::vector<std::string>{"S/1", "S/2"}));
  // Written as a sum of shares, 20 + 20.5 = 40.5, because the comparison is exact.
  EXPECT_EQ(p.phases[0].phase.comp[SIO2], 40.0 / 2 + 41.0 / 2);
  ASSERT_TRUE(p.phases[0].sd.has_value());
  // MgO is 49 and 48, so the sample SD is 1 / sqrt(2) = sqrt(0.5).
  EXPECT_NEAR((*p.phases[0].sd)[MGO], std::sqrt(0.5), 1e-15);
  EXPECT_TRUE(p.phases[0].phase.active);
  EXPECT_TRUE(p.phases[0].phase.restore);
  EXPECT_FALSE(p.phases[0].phase.k_override.has_value());
  // A single analysis: the mean is the analysis, no SD.
  EXPECT_EQ(p.phases[1].phase.name, "Olivine");
  EXPECT_EQ(p.phases[1].phase.comp[SIO2], 39.0);
  EXPECT_FALSE(p.phases[1].sd.has_value());
  // An empty phase text takes part under its own (empty) name.
  EXPECT_EQ(p.phases[2].phase.name, "");
  EXPECT_EQ(phase_means_status(3), "Built 3 phase means from the included analyses. Review them on the Phases tab.");
}

TEST(PhaseMeans, MinorAnalytesAreCountedWhereMeasured) {
  Project p;
  std::vector<SpotRow> rows;
  for (std::uint32_t i = 0; i < 5; ++i) {
    std::vector<OxidePair> ox = {{"SiO2", 40.0}};
    if (i == 1) ox.push_back({"NiO", 0.30});
    // The lower-case spelling must join NiO, and the first spelling seen names the entry.
    if (i == 3) ox.push_back({"nio", 0.40});
    rows.push_back(row("Olivine", "", i, ox));
  }
  build_phase_means(p, rows);
  ASSERT_EQ(p.phases[0].minor.size(), 1u);
  EXPECT_EQ(p.phases[0].minor[0].name, "NiO");
  // Only the two rows that measured NiO count: (0.30 + 0.40) / 2 = 0.35. Dividing by all five rows
  // would give 0.14.
  EXPECT_EQ(p.phases[0].minor[0].n, 2u);
  EXPECT_DOUBLE_EQ(p.phases[0].minor[0].mean, 0.35);
}

TEST(PhaseMeans, RebuildKeepsHandEnteredPhasesAndSettingsByName) {
  Project p;
  p.phases = {hand_entered("Olivine", "Olivine")};
  p.phases[0].phase.active = false;
  p.phases[0].phase.k_override = 0.31;
  p.phases[0].domain = "typed in";
  const std::vector<SpotRow> rows = {row("Olivine", "", 1, {{"SiO2", 41.0}}),
                                     row("Clinopyroxene", "", 2, {{"SiO2", 51.0}})};
  build_phase_means(p, rows);
  ASSERT_EQ(p.phases.size(), 3u);
  EXPECT_TRUE(p.phases[0].spots.empty());  // the hand-entered one, unchanged, first
  EXPECT_EQ(p.phases[0].phase.comp[SIO2], 40.0);
  EXPECT_EQ(p.phases[1].phase.name, "Olivine");
  EXPECT_FALSE(p.phases[1].phase.active);  // settings of the same name carried over
  EXPECT_EQ(p.phases[1].phase.k_override, 0.31);
  EXPECT_EQ(p.phases[1].domain, "typed in");

  // Unticking In the balance survives a rebuild; renaming loses the settings.
  p.phases[2].phase.active = false;
  p.phases[2].phase.restore = false;
  build_phase_means(p, rows);
  EXPECT_FALSE(p.phases[2].phase.active);
  EXPECT_FALSE(p.phases[2].phase.restore);
  // The renamed entry has spots, so it is dropped and built again under its old name. Nothing
  // called Clinopyroxene is left to take settings from, and active returns to true.
  p.phases[2].phase.name = "Cpx renamed";
  build_phase_means(p, rows);
  ASSERT_EQ(p.phases.size(), 3u);
  EXPECT_EQ(p.phases[2].phase.name, "Clinopyroxene");
  EXPECT_TRUE(p.phases[2].phase.active);
}

TEST(PhaseMeans, MeltFollowsItsNameOrTheFirstMeltClass) {
  Project p;
  const std::vector<SpotRow> rows = {row("Olivine", "", 1, {{"SiO2", 41.0}}),
                                     row("Silicate glass/melt", "", 2, {{"SiO2", 51.0}})};
  build_phase_means(p, rows);
  EXPECT_EQ(p.melt, std::optional<std::size_t>(1));
  // Building again without changes gives the same phases and melt.
  const Project before = p;
  EXPECT_EQ(build_phase_means(p, rows), 2u);
  EXPECT_EQ(p, before);

  // The melt's analyses are gone; a hand-entered melt comes first.
  p.phases.insert(p.phases.begin(), hand_entered("My melt", "Carbonate melt"));
  // The insertion at the front moved the glass from index 1 to 2, so the index is adjusted by
  // hand.
  p.melt = 2;
  build_phase_means(p, {rows[0]});
  ASSERT_EQ(p.phases.size(), 2u);
  // With the glass gone its name finds no match, and the choice "Carbonate melt" makes the
  // hand-entered entry the first melt class.
  EXPECT_EQ(p.melt, std::optional<std::size_t>(0));

  // No analyses and no melt class: no melt; hand-entered phases stay.
  p.phases[0].choice = "Olivine";
  p.melt.reset();
  EXPECT_EQ(build_phase_means(p, {}), 0u);
  EXPECT_EQ(p.phases.size(), 1u);
  EXPECT_FALSE(p.melt.has_value());
}

TEST(PhaseMeans, AnOldMeltIndexOutOfRangeIsIgnored) {
  Project p;
  // No phases exist yet, so index 7 must be checked before any name is looked up through it.
  p.melt = 7;
  build_phase_means(p, {row("Olivine", "", 1, {{"SiO2", 41.0}})});
  EXPECT_FALSE(p.melt.has_value());
}

}  // namespace
}  // namespace quarvel
