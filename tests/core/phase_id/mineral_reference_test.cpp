/*
 * Checks the mineral reference built into the program and what phase suggestions make of it. The
 * JSON parser is tried on small texts for what it ignores and what it refuses, and loading must
 * hand every thread the same library. The later tests run typical analyses through the
 * suggestions, and through the candidates that also weigh the point's comment, against the real
 * reference. Changing the reference data can therefore change their results.
 */
#include "core/phase_id/mineral_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/phase_id/phase_candidates.h"
#include "core/phase_id/phase_suggestions.h"

namespace quarvel {
namespace {

TEST(MineralReference, CompiledInReferenceHoldsEveryMineralThatNamesAClass) {
  const ReferenceLibrary& lib = load_reference_library();
  ASSERT_EQ(lib.entries.size(), 77u);
  const orvane::Entry& olivine = lib.entries.front();
  EXPECT_EQ(olivine.name, "OLIVINE");
  // The counts and percentiles of the first entry are pinned, so a reference that is regenerated
  // or reordered needs new numbers here.
  EXPECT_EQ(olivine.n, 21508u);
  // Asserted first, because at() throws on a missing key.
  ASSERT_TRUE(olivine.oxides.count("SiO2"));
  EXPECT_EQ(olivine.oxides.at("SiO2"), (orvane::Stats{38.34, 39.67, 40.572}));
  EXPECT_TRUE(olivine.oxides.count("NiO"));  // held, never compared
  std::size_t with_class = 0;
  for (const auto& e : lib.entries) {
    EXPECT_TRUE(e.oxides.count("FeOT")) << e.name;
    if (reference_class(e.name)) ++with_class;
  }
  // The remaining 13 of the 77 entries are minerals for which reference_class finds no class.
  EXPECT_EQ(with_class, 64u);
}

TEST(MineralReference, ParsedOnceForAllThreads) {
  // Sized before the threads start, so the vector never moves its elements. Each thread writes
  // only its own slot and all are joined before the slots are read, so no lock is needed.
  std::vector<const ReferenceLibrary*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &load_reference_library(); });
  for (auto& t : threads) t.join();
  // Equal addresses show that all threads got one shared object and not equal copies.
  for (const auto* p : seen) EXPECT_EQ(p, seen.front());
}

TEST(MineralReference, ReadsOnlyTheMembersItNeeds) {
  // Unknown members are skipped at each level: kind and extra at the top, groupTags in the entry,
  // p25, p75 and the inner n in the oxide. The entry's own n is 226 and must not be mixed up with
  // the 5 inside SiO2.
  const auto lib = parse_reference_library(
      R"({"kind":"minerals","extra":[1,{"a":null}],"entries":[)"
      R"({"name":"QUARTZ","groupTags":[{"value":"X","n":1}],"n":226,)"
      R"("oxides":{"SiO2":{"n":5,"p10":99,"p25":99.5,"p50":99.8,"p75":99.9,"p90":100}}}]})");
  ASSERT_TRUE(lib.ok()) << lib.error();
  ASSERT_EQ(lib->entries.size(), 1u);
  EXPECT_EQ(lib->entries[0].name, "QUARTZ");
  EXPECT_EQ(lib->entries[0].n, 226u);
  // Stats holds p10, p50 and p90, in that order.
  EXPECT_EQ(lib->entries[0].oxides.at("SiO2"), (orvane::Stats{99, 99.8, 100}));
}

TEST(MineralReference, RefusesMissingRepeatedAndMisshapenMembers) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"entries":[{"name":"A","oxides":{}}]})", "missing field `n`"},
      {R"({"entries":[{"name":"A","n":1,"n":2,"oxides":{}}]})", "duplicate field `n`"},
      {R"({"entries":[{"name":"A","n":1,"oxides":{"SiO2":{"p10":1,"p50":2}}}]})",
       "missing field `p90`"},
      {R"({"entries":[3]})", "struct Entry"},
      {R"({"entries":[{"name":"A","n":1,"oxides":{"SiO2":true}}]})", "struct Stats"},
      {R"({"kind":"minerals"})", "missing field `entries`"},
      {R"({"entries":[{"name":"A","n":1,"oxides":{}})", "EOF"},
  };
  for (const auto& c : cases) {
    const auto lib = parse_reference_library(c.json);
    ASSERT_FALSE(lib.ok()) << c.json;
    // Only this part of the message is fixed; the text around it may change.
    EXPECT_NE(lib.error().find(c.message), std::string::npos) << c.json << ": " << lib.error();
  }
}

Composition composition(std::initializer_list<std::pair<std::size_t, double>> values) {
  Composition c{};
  for (const auto& [i, v] : values) c[i] = v;
  return c;
}

// What the compiled-in reference says of typical analyses of a run product.
TEST(SuggestPhasesWithTheReference, TypicalAnalysesGetTheirClassFirst) {
  const struct {
    const char* what;
    Composition c;
    const char* first;
  } cases[] = {
      {"olivine",
       composition({{SIO2, 39.5}, {TIO2, 0.02}, {AL2O3, 0.04}, {CR2O3, 0.03}, {FEOT, 15.5},
                    {MNO, 0.2}, {MGO, 44.5}, {CAO, 0.2}}),
       "Olivine"},
      {"plagioclase",
       composition({{SIO2, 49.0}, {TIO2, 0.03}, {AL2O3, 32.0}, {FEOT, 0.5}, {MGO, 0.2},
                    {CAO, 15.5}, {NA2O, 2.7}, {K2O, 0.1}}),
       "Plagioclase"},
      {"clinopyroxene",
       composition({{SIO2, 51.0}, {TIO2, 0.6}, {AL2O3, 3.5}, {CR2O3, 0.3}, {FEOT, 6.0},
                    {MNO, 0.15}, {MGO, 16.0}, {CAO, 21.5}, {NA2O, 0.35}}),
       "Clinopyroxene"},
      {"stoichiometric Mg-Al spinel",
       composition({{SIO2, 0.1}, {TIO2, 0.2}, {AL2O3, 51.4}, {CR2O3, 19.2}, {FEOT, 9.1},
                    {MNO, 0.15}, {MGO, 20.3}}),
       "Mg-Al spinel"},
      {"rhyolitic glass",
       composition({{SIO2, 75.0}, {TIO2, 0.1}, {AL2O3, 12.5}, {FEOT, 1.0}, {MGO, 0.1},
                    {CAO, 0.6}, {NA2O, 3.8}, {K2O, 4.5}, {H2O, 2.0}}),
       "Silicate glass/melt"},
  };
  for (const auto& c : cases) {
    const auto s = suggest_phases(c.c);
    ASSERT_FALSE(s.empty()) << c.what;
    EXPECT_EQ(s[0].class_name, c.first) << c.what << ": " << s[0].evidence;
  }
}

TEST(SuggestPhasesWithTheReference, OlivineFitsItsFormulaAndNeedsNoGlassCandidate) {
  const auto s = suggest_phases(composition({{SIO2, 39.5}, {TIO2, 0.02}, {AL2O3, 0.04},
                                             {CR2O3, 0.03}, {FEOT, 15.5}, {MNO, 0.2},
                                             {MGO, 44.5}, {CAO, 0.2}}));
  // Three classes and no glass: a mineral that fits both the reference and its formula leaves no
  // reason to offer it.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].class_name, "Olivine");
  ASSERT_TRUE(s[0].formula_misfit);
  // In moles, Si is 39.5/60.08 = 0.657, and Fe, Mg, Mn and Ca together are 1.326. The ratio is
  // 2.02, close to the 2 of olivine. The misfit is signed, hence the absolute value.
  EXPECT_LT(std::abs(*s[0].formula_misfit), 0.005);
  EXPECT_LT(s[0].distance, 1.0);
  for (const auto& c : s) EXPECT_NE(c.class_name, GLASS_CLASS);
  // Several reference minerals can belong to one class, but the alternatives must not repeat it.
  EXPECT_NE(s[1].class_name, s[2].class_name);
}

TEST(SuggestPhasesWithTheReference, BasalticGlassRanksBehindAFormulaLessClass) {
  // The wide amphibole bands fit a basaltic glass, and Amphibole has no
  // formula to test: glass is offered second, with the reason.
  const auto s = suggest_phases(composition({{SIO2, 50.5}, {TIO2, 1.5}, {AL2O3, 14.5},
                                             {FEOT, 10.0}, {MNO, 0.18}, {MGO, 7.5}, {CAO, 11.5},
                                             {NA2O, 2.6}, {K2O, 0.2}, {P2O5, 0.15}}));
  // One more than for the olivine above, because glass joins the list.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].class_name, "Amphibole");
  EXPECT_EQ(s[1].class_name, GLASS_CLASS);
  EXPECT_EQ(s[1].evidence,
            "Amphibole has no fixed formula to test, so chemistry alone cannot separate it from "
            "glass: check the texture");
}

TEST(PhaseCandidatesWithTheReference, CommentNamingTheSuggestedClass) {
  Spot spot;
  // Spots carry oxide names as measured, with iron as FeO, whereas the compositions above are
  // indexed by FEOT.
  spot.oxides = {{"SiO2", 39.5}, {"FeO", 15.5}, {"MgO", 44.5}, {"CaO", 0.2}, {"MnO", 0.2}};
  spot.comment = "ol core";
  const auto c = phase_candidates(spot);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].phase, "Olivine");
  // rfind with position 0 tests for a prefix. It stops after "0." so that small changes in the
  // distance do not break the test.
  EXPECT_EQ(c[0].evidence.rfind("Olivine: named in the point's comment \"ol core\"; the chemistry "
                                "agrees. Olivine (distance 0.",
                                0),
            0u)
      << c[0].evidence;
  // The named class is moved to the front and must not appear a second time further down.
  for (std::size_t i = 1; i < c.size(); ++i) EXPECT_NE(c[i].phase, "Olivine");

  spot.comment = "glass?";
  const auto g = phase_candidates(spot);
  // The same chemistry with another comment: glass is put in front of the three suggestions, and
  // Olivine drops to second.
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].evidence,
            "Silicate glass/melt: named in the point's comment \"glass?\"; the chemistry does not "
            "point to it, so check the point");
  EXPECT_EQ(g[1].phase, "Olivine");
}

}  // namespace
}  // namespace quarvel
