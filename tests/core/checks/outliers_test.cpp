#include "core/checks/outliers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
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

// The flags as the definition gives them, medians from a full sort in the
// total order of doubles.
std::vector<std::optional<OutlierFlag>> flags_by_full_sort(const std::vector<Composition>& group) {
  std::vector<std::optional<OutlierFlag>> flags(group.size());
  if (group.size() < 5) return flags;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end(), [](double a, double b) {
      const auto key = [](double x) {
        auto bits = std::bit_cast<std::int64_t>(x);
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
      };
      return key(a) < key(b);
    });
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
  };
  for (std::size_t k = 0; k < N_COMPONENTS; ++k) {
    std::vector<double> values, deviations;
    for (const Composition& c : group) values.push_back(c[k]);
    const double m = median(values);
    if (m < 0.5) continue;
    for (double v : values) deviations.push_back(std::abs(v - m));
    const double d = std::fmax(median(deviations), m * 0.01 * 0.6745);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const double z = (values[i] - m) * 0.6745 / d;
      if (!(std::abs(z) > 3.5)) continue;
      if (!flags[i] || std::abs(flags[i]->z) < std::abs(z)) flags[i] = OutlierFlag{k, z};
    }
  }
  return flags;
}

TEST(FlagOutliers, SameFlagsAsMediansFromAFullSort) {
  // Groups of odd and even sizes with ties, signed zeros, negative values,
  // infinities and not-a-numbers of both signs.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(-2.0, 60.0);
  const double specials[] = {0.0, -0.0, 40.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::nan(""), -std::nan("")};
  std::size_t flagged = 0;
  for (std::size_t size : {5u, 6u, 7u, 12u, 31u, 64u, 97u, 500u, 1001u}) {
    for (int round = 0; round < (size > 100 ? 8 : 40); ++round) {
      std::vector<Composition> group(size);
      for (Composition& c : group)
        for (double& v : c) v = random() % 9 == 0 ? specials[random() % 7] : std::round(uniform(random) * 4) / 4;
      const auto flags = flag_outliers(group);
      const auto expected = flags_by_full_sort(group);
      ASSERT_EQ(flags.size(), expected.size());
      for (std::size_t i = 0; i < size; ++i) {
        ASSERT_EQ(flags[i].has_value(), expected[i].has_value()) << size << " " << round << " " << i;
        if (flags[i]) {
          ++flagged;
          EXPECT_EQ(flags[i]->component, expected[i]->component);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(flags[i]->z), std::bit_cast<std::uint64_t>(expected[i]->z));
        }
      }
    }
  }
  EXPECT_GT(flagged, 100u);
}

TEST(FlagOutliers, LargeGroupsInEveryOrderGiveTheFullSortFlags) {
  // Groups large enough for the partitioning selection, their values rising,
  // falling, rising then falling, all equal but one, or in few distinct
  // values: orders that choose poor middles of three.
  std::mt19937_64 random(11);
  std::size_t flagged = 0;
  for (std::size_t size : {49u, 50u, 300u, 2001u, 2000u}) {
    for (int shape = 0; shape < 5; ++shape) {
      std::vector<Composition> group(size);
      for (std::size_t i = 0; i < size; ++i) {
        const double x = static_cast<double>(i);
        double v = 40.0;
        switch (shape) {
          case 0: v = 30.0 + x * 0.01; break;
          case 1: v = 60.0 - x * 0.01; break;
          case 2: v = 30.0 + std::min(x, static_cast<double>(size) - x) * 0.02; break;
          case 3: v = i == size / 3 ? 90.0 : 40.0; break;
          case 4: v = 38.0 + static_cast<double>(random() % 5); break;
        }
        for (std::size_t k = 0; k < N_COMPONENTS; ++k) group[i][k] = v * (1.0 + 0.001 * static_cast<double>(k));
        group[i][H2O] = i % 7 == 0 ? 12.0 : 2.0;  // most values equal, a seventh far above
      }
      const auto flags = flag_outliers(group);
      const auto expected = flags_by_full_sort(group);
      for (std::size_t i = 0; i < size; ++i) {
        ASSERT_EQ(flags[i].has_value(), expected[i].has_value()) << size << " " << shape << " " << i;
        if (!flags[i]) continue;
        ++flagged;
        EXPECT_EQ(flags[i]->component, expected[i]->component);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(flags[i]->z), std::bit_cast<std::uint64_t>(expected[i]->z));
      }
    }
  }
  EXPECT_GT(flagged, 100u);
}

TEST(FlagOutliers, AGroupPickedOutOfALongerListIsFlaggedAsTheGroupAlone) {
  std::vector<Composition> all = olivines({10.0, 40.0, 70.0, 40.1, 39.9, 5.0, 40.0, 43.0});
  const std::vector<std::size_t> members = {1, 3, 4, 6, 7};
  const auto flags = flag_outliers(all, members);
  const auto alone = flag_outliers(olivines({40.0, 40.1, 39.9, 40.0, 43.0}));
  EXPECT_EQ(flags, alone);
}

// Written into a list indexed like the compositions: each member's entry is
// overwritten, a stale flag of a member included, and no other entry is
// touched.
TEST(FlagOutliers, FlagsWrittenIntoAListTouchOnlyTheMembers) {
  const std::vector<Composition> all = olivines({10.0, 40.0, 70.0, 40.1, 39.9, 5.0, 40.0, 43.0});
  const std::vector<std::size_t> members = {1, 3, 4, 6, 7};
  const OutlierFlag stale{0, 99.0};
  std::vector<std::optional<OutlierFlag>> flags(all.size(), stale);
  flag_outliers_into(all, members, flags);
  const auto expected = flag_outliers(all, members);
  for (std::size_t j = 0; j < members.size(); ++j) EXPECT_EQ(flags[members[j]], expected[j]) << members[j];
  for (std::size_t i : {0u, 2u, 5u}) EXPECT_EQ(flags[i], stale) << i;
  // A group too small to flag still clears its members' entries.
  flag_outliers_into(all, std::vector<std::size_t>{0, 7}, flags);
  EXPECT_FALSE(flags[0]);
  EXPECT_FALSE(flags[7]);
}

// A thread keeps its working room from one group to the next: groups of
// falling and rising sizes flagged one after another on one thread give what
// each gives on a thread of its own.
TEST(FlagOutliers, GroupsFlaggedOneAfterAnotherGiveWhatEachGivesAlone) {
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> uniform(30.0, 50.0);
  std::vector<std::vector<Composition>> groups;
  for (std::size_t size : {3000u, 7u, 5u, 400u, 4u, 2999u, 60u}) {
    std::vector<Composition> group(size);
    for (Composition& c : group)
      for (double& v : c) v = random() % 50 == 0 ? 90.0 : uniform(random);
    groups.push_back(std::move(group));
  }
  std::vector<std::vector<std::optional<OutlierFlag>>> alone;
  for (const auto& group : groups) std::thread([&] { alone.push_back(flag_outliers(group)); }).join();
  std::size_t flagged = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto flags = flag_outliers(groups[g]);
    EXPECT_EQ(flags, alone[g]) << g;
    for (const auto& flag : flags) flagged += flag.has_value() ? 1 : 0;
  }
  EXPECT_GT(flagged, 50u);
}

}  // namespace
}  // namespace quarvel
