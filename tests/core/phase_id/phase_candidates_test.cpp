/*
 * Checks how suggested phases and the point's comment are merged into the list of candidates
 * offered for a point, and how the analysis total is judged for a chosen phase. The suggestions
 * are made up here, so the results depend neither on the mineral reference nor on any chemistry. A
 * class named in the comment goes first, whether or not it was suggested, and its evidence text
 * tells which. The last two tests cover the text about the total and the default choice to include
 * an analysis.
 */
#include "core/phase_id/phase_candidates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quarvel {
namespace {

PhaseSuggestion suggestion(std::string cls, double distance, std::string evidence) {
  PhaseSuggestion s;
  s.class_name = std::move(cls);
  s.distance = distance;
  s.evidence = std::move(evidence);
  return s;
}

// The distances show the rounding to two decimals: 0.4172 prints as 0.42 and 2.5 as 2.50.
const std::vector<PhaseSuggestion> OLIVINE_FIRST = {
    suggestion("Olivine", 0.4172, "ol evidence"),
    suggestion("Orthopyroxene", 2.5, "opx evidence"),
};

TEST(PhaseCandidates, EvidenceCarriesClassDistanceAndSentence) {
  // "rim 3" names no class, so the suggestions keep their order and their plain evidence.
  const auto c = phase_candidates(OLIVINE_FIRST, "rim 3");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], (PhaseCandidate{"Olivine", "Olivine (distance 0.42): ol evidence"}));
  EXPECT_EQ(c[1], (PhaseCandidate{"Orthopyroxene", "Orthopyroxene (distance 2.50): opx evidence"}));
}

TEST(PhaseCandidates, GlassSuggestionHasNoDistancePart) {
  // Glass comes with NaN in place of a distance, and that must not reach the text as "nan".
  const auto c = phase_candidates({suggestion("Silicate glass/melt", std::nan(""), "No mineral")}, "");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].evidence, "Silicate glass/melt: No mineral");
}

TEST(PhaseCandidates, ClassNamedInTheCommentThatTheChemistryAgreesWithMovesFirst) {
  // Olivine has the smallest distance but stands second, so its move to the front comes from the
  // comment and not from sorting. The other two keep their order.
  const std::vector<PhaseSuggestion> s = {suggestion("Orthopyroxene", 1.0, "opx evidence"),
                                          suggestion("Olivine", 0.5, "ol evidence"),
                                          suggestion("Garnet", 3.0, "gt evidence")};
  const auto c = phase_candidates(s, " Ol core ");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].phase, "Olivine");
  // The comment is quoted exactly as given, with its outer spaces, although the word search
  // ignores them.
  EXPECT_EQ(c[0].evidence,
            "Olivine: named in the point's comment \" Ol core \"; the chemistry agrees. "
            "Olivine (distance 0.50): ol evidence");
  EXPECT_EQ(c[1].phase, "Orthopyroxene");
  EXPECT_EQ(c[2].phase, "Garnet");
}

TEST(PhaseCandidates, ClassNamedInTheCommentAgainstTheChemistryIsAddedFirst) {
  // "grt" means Garnet, which is not among the suggestions. It is added as a third candidate,
  // without a distance, and both suggestions stay behind it.
  const auto c = phase_candidates(OLIVINE_FIRST, "grt?");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], (PhaseCandidate{"Garnet",
                                  "Garnet: named in the point's comment \"grt?\"; the chemistry does "
                                  "not point to it, so check the point"}));
  EXPECT_EQ(c[1].phase, "Olivine");
  EXPECT_EQ(c[2].phase, "Orthopyroxene");
}

TEST(PhaseCandidates, NothingSuggestedAndNothingNamedIsAnEmptyList) {
  EXPECT_TRUE(phase_candidates({}, "").empty());
  EXPECT_TRUE(phase_candidates({}, "spot 4").empty());
  // A class named in the comment is offered even when the chemistry suggests nothing at all.
  EXPECT_EQ(phase_candidates({}, "glass").size(), 1u);
}

TEST(TotalRuleText, JudgesTotalsOnlyForNominallyAnhydrousClasses) {
  const struct {
    const char* phase;
    double total;
    const char* expected;
  } cases[] = {
      {"Olivine", 98.5, "total in lab range"},
      {"Olivine", 101.5, "total in lab range"},
      {"Olivine", 101.51, "total outside lab range"},
      {"Olivine", std::nan(""), "total outside lab range"},
      {"Quartz", 97.0, "total outside lab range"},
      {"Amphibole", 90.0, "no total rule for this class"},
      {"Silicate glass/melt", 92.0, "no total rule for this class"},
      {"Carbonate melt", 50.0, "no total rule for this class"},
      {"Standard", 100.0, "no total rule for this class"},
      {"Unidentified", 100.0, "assign a phase first"},
      {"olivine", 100.0, "assign a phase first"},
      {"", 100.0, "assign a phase first"},
  };
  for (const auto& c : cases) EXPECT_EQ(total_rule_text(c.phase, c.total), c.expected) << c.phase;
}

TEST(DefaultInclude, UsesAnalysesWhoseTotalIsNoReasonToDoubtThem) {
  const struct {
    const char* phase;
    double total;
    bool expected;
  } cases[] = {
      {"Olivine", 98.5, true},
      {"Olivine", 101.5, true},
      {"Olivine", 101.51, false},
      {"Olivine", std::nan(""), false},
      {"Amphibole", 80.0, true},
      {"Calcite", 56.0, true},
      {"Silicate glass/melt", std::nan(""), true},
      {"Standard", 100.0, false},
      {"Unidentified", 100.0, false},
      {"My phase", 100.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(default_include(c.phase, c.total), c.expected) << c.phase;
}

}  // namespace
}  // namespace quarvel
