#include "core/checks/outliers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarvel {
namespace {

std::vector<Composition> olivines(const std::vector<double>& silica) {
  std::vector<Composition> group;
  for (double s : silica) {
    Composition c{};
    c[SIO2] = s;
    c[FEOT] = 10.0;
    c[MGO] = 49.0;
    c[MNO] = 0.3;
    group.push_back(c);
  }
  return group;
}

TEST(FlagOutliers, FlagsTheAnalysisFarFromTheMedianWithTheFloorAsYardstick) {
  const auto flags = flag_outliers(olivines({40.0, 40.1, 39.9, 40.0, 43.0}));
  ASSERT_EQ(flags.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(flags[i]) << i;
  ASSERT_TRUE(flags[4]);
  EXPECT_EQ(flags[4]->component, std::size_t{SIO2});
  // d is the floor 40.0 * 0.01 * 0.6745, not the MAD of 0.1.
  EXPECT_NEAR(flags[4]->z, 7.5, 1e-12);
}

TEST(FlagOutliers, DepartureBelowThresholdIsNotFlagged) {
  // z = 1.3 * 0.6745 / 0.2698 = 3.25
  for (const auto& flag : flag_outliers(olivines({40.0, 40.1, 39.9, 40.0, 41.3})))
    EXPECT_FALSE(flag);
}

TEST(FlagOutliers, LowValuesGetANegativeScore) {
  const auto flags = flag_outliers(olivines({40.0, 40.1, 39.9, 40.0, 37.0}));
  ASSERT_TRUE(flags[4]);
  EXPECT_NEAR(flags[4]->z, -7.5, 1e-12);
}

TEST(FlagOutliers, FewerThanFiveAnalysesAreNeverFlagged) {
  const auto flags = flag_outliers(olivines({40.0, 10.0, 90.0, 0.6}));
  ASSERT_EQ(flags.size(), 4u);
  for (const auto& flag : flags) EXPECT_FALSE(flag);
  EXPECT_TRUE(flag_outliers({}).empty());
}

TEST(FlagOutliers, TraceComponentsAreNotTested) {
  auto group = olivines({40.0, 40.0, 40.0, 40.0, 40.0});
  group[2][MNO] = 5.0;  // median MnO stays 0.3
  for (const auto& flag : flag_outliers(group)) EXPECT_FALSE(flag);
}

TEST(FlagOutliers, VolatilesAndOtherAreTestedToo) {
  auto group = olivines({40.0, 40.0, 40.0, 40.0, 40.0});
  for (auto& c : group) c[H2O] = 2.0;
  group[1][H2O] = 4.0;
  const auto flags = flag_outliers(group);
  ASSERT_TRUE(flags[1]);
  EXPECT_EQ(flags[1]->component, std::size_t{H2O});
}

TEST(FlagOutliers, KeepsTheComponentWithTheLargerScore) {
  auto group = olivines({40.0, 40.1, 39.9, 40.0, 43.0});  // SiO2 z = +7.5
  group[4][MGO] = 40.0;                                    // MgO far lower
  const auto flags = flag_outliers(group);
  ASSERT_TRUE(flags[4]);
  EXPECT_EQ(flags[4]->component, std::size_t{MGO});
  EXPECT_LT(flags[4]->z, -7.5);
}

TEST(FlagOutliers, EqualScoresGoToTheEarlierComponent) {
  // SiO2 and MgO both have median 40 and the same departure: equal z.
  std::vector<Composition> group(5, Composition{});
  for (auto& c : group) c[SIO2] = c[MGO] = 40.0;
  group[3][SIO2] = group[3][MGO] = 44.0;
  const auto flags = flag_outliers(group);
  ASSERT_TRUE(flags[3]);
  EXPECT_EQ(flags[3]->component, std::size_t{SIO2});
}

TEST(FlagOutliers, NotANumberNeitherFlagsNorCrashes) {
  auto group = olivines({40.0, 40.1, 39.9, 40.0, 43.0});
  group[0][SIO2] = std::nan("");
  // The NaN sorts last: median of 39.9, 40.0, 40.1, 43.0, NaN is 40.1.
  const auto flags = flag_outliers(group);
  EXPECT_FALSE(flags[0]);
  ASSERT_TRUE(flags[4]);
  EXPECT_NEAR(flags[4]->z, 2.9 * 0.6745 / (40.1 * 0.01 * 0.6745), 1e-12);
}

}  // namespace
}  // namespace quarvel
