#include "core/balance/cipw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::size_t mineral(std::string_view name) {
  for (std::size_t i = 0; i < CIPW_MINERALS.size(); ++i)
    if (CIPW_MINERALS[i] == name) return i;
  ADD_FAILURE() << name;
  return 0;
}

// A norm input with the given oxides in wt.% (CIPW_OXIDES names).
CipwInput input(std::initializer_list<std::pair<std::size_t, double>> oxides, double fe3 = 0.0) {
  CipwInput in;
  for (const auto& [i, v] : oxides) in.oxides[i] = v;
  in.fe3_ratio = fe3;
  return in;
}
enum : std::size_t { SI = 0, TI, AL, FE3, FE2, MN, MG, CA, NA, K, P };

TEST(Cipw, Round2HalvesAwayFromZero) {
  EXPECT_EQ(round2(0.125), 0.13);
  EXPECT_EQ(round2(-0.125), -0.13);
  EXPECT_EQ(round2(1.005), 1.01);  // stored just below the half, still rounded up
  EXPECT_EQ(round2(2.344), 2.34);
  EXPECT_EQ(round2(0.0), 0.0);
  EXPECT_TRUE(std::isnan(round2(NaN)));
}

TEST(Cipw, InputFromComposition) {
  Composition c{};
  c[SIO2] = 50.0;
  c[TIO2] = 1.5;
  c[AL2O3] = 15.0;
  c[CR2O3] = 0.1462;
  c[FEOT] = 10.0;
  c[MNO] = 0.2;
  c[MGO] = 8.0;
  c[CAO] = 11.0;
  c[NA2O] = 2.5;
  c[K2O] = 0.5;
  c[P2O5] = 0.3;
  c[OTHER] = 0.4;
  c[H2O] = 3.0;
  c[CO2] = 1.0;
  const CipwInput in = cipw_input(c, 0.15);
  const std::array<double, 16> expected = {50.0, 1.5, 15.0, 0.0, 10.0, 0.2, 8.0, 11.0,
                                           2.5,  0.5, 0.3,  0.0, 0.0,  0.0, 0.0, 0.0};
  EXPECT_EQ(in.oxides, expected);
  EXPECT_DOUBLE_EQ(in.traces[3], 1000.0);  // Cr2O3 as ppm Cr
  EXPECT_EQ(in.traces[0] + in.traces[1] + in.traces[2] + in.traces[4], 0.0);
  EXPECT_EQ(in.fe3_ratio, 0.15);
  EXPECT_TRUE(in.normalise);
}

TEST(Cipw, IronSplitAndNormalisation) {
  // 90 SiO2 + 10 FeO with Fe3+/total Fe 0.15: FeO' 8.5, Fe2O3' 1.66701, then
  // scaled to 100 together with the silica.
  const CipwNorm norm = cipw_norm(input({{SI, 90.0}, {FE2, 10.0}}, 0.15));
  const double factor = 100.0 / (90.0 + 8.5 + 0.15 * 10.0 * 1.11134);
  EXPECT_EQ(norm.corrected[4], round2(8.5 * factor));
  EXPECT_EQ(norm.corrected[3], round2(1.66701 * factor));
  EXPECT_EQ(norm.corrected[0], round2(90.0 * factor));
  EXPECT_GT(norm.weights[mineral("Magnetite")], 0.0);

  // Without a ratio all iron stays FeO: no magnetite, no hematite.
  const CipwNorm ferrous = cipw_norm(input({{SI, 90.0}, {FE2, 10.0}}));
  EXPECT_EQ(ferrous.corrected[3], 0.0);
  EXPECT_EQ(ferrous.corrected[4], 10.0);
  EXPECT_EQ(ferrous.weights[mineral("Magnetite")], 0.0);
  EXPECT_EQ(ferrous.weights[mineral("Hematite")], 0.0);
}

// Compositions of single minerals recast into that mineral.
TEST(Cipw, StoichiometricMineralsRecastIntoThemselves) {
  struct Case {
    const char* name;
    CipwInput in;
    double density;
  };
  // Oxide moles times the norm's molecular weights.
  const Case cases[] = {
      {"Quartz", input({{SI, 100.0}}), 2.65},
      {"Plagioclase", input({{CA, 56.0794}, {AL, 101.9613}, {SI, 2 * 60.0843}}), 2.76},
      {"Nepheline", input({{NA, 61.9789}, {AL, 101.9613}, {SI, 2 * 60.0843}}), 2.56},
      {"Orthoclase", input({{K, 94.196}, {AL, 101.9613}, {SI, 6 * 60.0843}}), 2.56},
      {"Leucite", input({{K, 94.196}, {AL, 101.9613}, {SI, 4 * 60.0843}}), 2.49},
      {"Wollastonite", input({{CA, 56.0794}, {SI, 60.0843}}), 2.86},
      {"Ilmenite", input({{FE2, 71.8464}, {TI, 79.8988}}), 4.75},
      {"Corundum", input({{AL, 100.0}}), 3.98},
      {"Olivine", input({{MG, 2 * 40.3044}, {SI, 60.0843}}), 3.22},        // forsterite, x = 1
      {"Hypersthene", input({{FE2, 71.8464}, {SI, 60.0843}}), 3.96},      // ferrosilite, x = 0
      {"Diopside", input({{CA, 56.0794}, {MG, 40.3044}, {SI, 2 * 60.0843}}), 3.22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CipwNorm norm = cipw_norm(c.in);
    const std::size_t m = mineral(c.name);
    // Rounding the corrected analysis to 0.01 leaves a few hundredths elsewhere.
    EXPECT_NEAR(norm.weights[m], 100.0, 0.05);
    EXPECT_NEAR(norm.volumes[m], 100.0, 0.05);
    EXPECT_NEAR(norm.density, c.density, 0.005);
    EXPECT_NEAR(norm.total, 100.0, 0.05);
  }
}

TEST(Cipw, SilicaSaturation) {
  // Silica-oversaturated: quartz, no feldspathoids or olivine.
  const CipwNorm rhyolite = cipw_norm(input(
      {{SI, 75.0}, {AL, 13.0}, {FE2, 1.5}, {MG, 0.3}, {CA, 1.0}, {NA, 4.0}, {K, 4.5}, {TI, 0.2}}));
  EXPECT_GT(rhyolite.weights[mineral("Quartz")], 20.0);
  for (const char* absent : {"Olivine", "Nepheline", "Leucite", "Kalsilite"})
    EXPECT_EQ(rhyolite.weights[mineral(absent)], 0.0) << absent;

  // Silica-undersaturated basanite: nepheline and olivine, no quartz.
  const CipwNorm basanite = cipw_norm(input({{SI, 43.0}, {TI, 2.5}, {AL, 13.0}, {FE2, 11.5}, {MN, 0.2},
                                             {MG, 10.0}, {CA, 11.5}, {NA, 4.0}, {K, 1.5}, {P, 0.7}}));
  EXPECT_EQ(basanite.weights[mineral("Quartz")], 0.0);
  EXPECT_GT(basanite.weights[mineral("Nepheline")], 0.0);
  EXPECT_GT(basanite.weights[mineral("Olivine")], 0.0);
  EXPECT_GT(basanite.weights[mineral("Apatite")], 0.0);
  // Every oxide is accounted for: the normative minerals add back to 100.
  EXPECT_NEAR(basanite.total, 100.0, 0.1);
  EXPECT_NEAR(rhyolite.total, 100.0, 0.1);
  // Differentiation index: quartz + feldspars + feldspathoids.
  double di = 0.0;
  for (std::size_t m = 0; m <= 5; ++m) di += rhyolite.weights[m];
  EXPECT_EQ(rhyolite.differentiation_index, di);
  // Volumes add up to 100 and the density lies between its minerals'.
  double vol = 0.0;
  for (const double v : basanite.volumes) vol += v;
  EXPECT_NEAR(vol, 100.0, 0.1);
  EXPECT_GT(basanite.density, 2.6);
  EXPECT_LT(basanite.density, 3.5);
}

TEST(Cipw, DerivedNumbers) {
  // Anorthite plus albite, one unit of each: An = 100 an / (2 ab + an) = 33.3.
  const CipwNorm plag = cipw_norm(input({{CA, 56.0794}, {NA, 61.9789}, {AL, 2 * 101.9613}, {SI, 8 * 60.0843}}));
  EXPECT_NEAR(plag.an, 100.0 / 3.0, 0.05);
  EXPECT_NEAR(plag.weights[mineral("Plagioclase")], 100.0, 0.05);
  EXPECT_NEAR(plag.differentiation_index, 100.0, 0.05);  // anorthite counts through plagioclase

  // Mg number of the rock from corrected MgO and FeO; of the silicates 100 x.
  const CipwNorm ol = cipw_norm(input({{MG, 40.3044}, {FE2, 71.8464}, {SI, 60.0843}}));
  EXPECT_NEAR(ol.mg_rock, 50.0, 0.02);
  EXPECT_NEAR(ol.mg_silicates, 50.0, 0.02);
  // With neither MgO nor iron, x = 0.
  const CipwNorm silica = cipw_norm(input({{SI, 100.0}}));
  EXPECT_EQ(silica.mg_silicates, 0.0);
  EXPECT_EQ(silica.mg_rock, 0.0);
  EXPECT_EQ(silica.an, 0.0);
  EXPECT_EQ(silica.weights[mineral("Quartz")], 100.0);
  EXPECT_EQ(silica.density, 2.65);
}

TEST(Cipw, ChromiumIsATraceOutsideTheHundred) {
  Composition c{};
  c[SIO2] = 60.0;
  c[MGO] = 40.0;
  c[CR2O3] = 1.0;
  c[FEOT] = 5.0;
  const CipwNorm norm = cipw_norm(cipw_input(c, 0.0));
  EXPECT_EQ(norm.corrected[19], 1.0);  // Cr2O3 from its ppm, not scaled
  EXPECT_NEAR(norm.total, 101.0, 0.05);
  EXPECT_GT(norm.weights[mineral("Chromite")], 1.0);
}

TEST(Cipw, ZeroAnalysisGivesNotANumber) {
  const CipwNorm norm = cipw_norm(input({}));
  ASSERT_EQ(norm.corrected.size(), 21u);
  ASSERT_EQ(norm.weights.size(), 31u);
  ASSERT_EQ(norm.volumes.size(), 31u);
  EXPECT_TRUE(std::isnan(norm.corrected[0]));
  EXPECT_TRUE(std::isnan(norm.weights[mineral("Olivine")]));
  EXPECT_TRUE(std::isnan(norm.total));
}

TEST(Cipw, MeltsOfAProject) {
  Project project = default_project();
  const auto entry = [](std::string name, std::string choice, double sio2, bool active) {
    PhaseEntry e;
    e.phase.name = std::move(name);
    e.phase.comp[SIO2] = sio2;
    e.phase.comp[MGO] = 100.0 - sio2;
    e.phase.active = active;
    e.choice = std::move(choice);
    return e;
  };
  project.phases = {entry("Ol", "Olivine", 41.0, true), entry("Glass", "Silicate glass/melt", 50.0, false),
                    entry("Quench", "Mixed quench aggregate", 52.0, true),
                    entry("Carb", "Carbonate melt", 5.0, true)};
  EXPECT_EQ(cipw_for_melts(project).size(), 2u);  // the two melt types, inactive included
  project.melt = 2;
  const auto melts = cipw_for_melts(project);
  ASSERT_EQ(melts.size(), 3u);
  EXPECT_EQ(melts[0].first, "Glass");
  EXPECT_EQ(melts[1].first, "Quench");
  EXPECT_EQ(melts[2].first, "Carb");
  project.phases.clear();
  project.melt.reset();
  EXPECT_TRUE(cipw_for_melts(project).empty());
}

}  // namespace
}  // namespace quarvel
