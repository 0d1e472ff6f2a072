#include "core/balance/nnls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/balance/nnls_detail.h"
#include "core/balance/nnls_problems.h"

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double sum_of_target_squares(const std::vector<double>& b) {
  double s = 0.0;
  for (double v : b) s += v * v;
  return s;
}

TEST(SolveNonnegative, StraightLineFitMatchesHandSolution) {
  // Normal equations [[3,6],[6,14]] x = [5,11] give x = (2/3, 1/2); the
  // residuals 1/6, -1/3, 1/6 add up to a sum of squares of 1/6.
  const DesignRows rows = {{1, 1}, {1, 2}, {1, 3}};
  const std::vector<double> b = {1, 2, 2};
  const auto solution = solve_nonnegative(rows, b, 2);
  ASSERT_TRUE(solution);
  ASSERT_EQ(solution->coefficients.size(), 2u);
  EXPECT_NEAR(solution->coefficients[0], 2.0 / 3.0, 1e-15);
  EXPECT_EQ(solution->coefficients[1], 0.5);
  EXPECT_NEAR(solution->sum_of_squares, 1.0 / 6.0, 1e-15);
  EXPECT_EQ(solution->sum_of_squares, sum_of_squared_residuals(rows, 2, solution->coefficients, b));
}

TEST(SolveNonnegative, ExactTargetIsReproducedWithZeroResidual) {
  const DesignRows rows = {{1, 0}, {0, 1}, {1, 1}};
  const auto solution = solve_nonnegative(rows, {1, 2, 3}, 2);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->coefficients, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(solution->sum_of_squares, 0.0);
}

TEST(SolveNonnegative, NegativeOptimumGivesWayToBestNonnegativeSubset) {
  // Unconstrained optimum is (1, -1); the best admissible subset keeps unknown 0 only.
  const auto solution = solve_nonnegative({{1, 0}, {0, 1}}, {1, -1}, 2);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->coefficients, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(solution->sum_of_squares, 1.0);
}

TEST(SolveNonnegative, AllNegativeTargetKeepsTheZeroSolution) {
  const DesignRows rows = {{1, 2}, {2, 1}, {1, 1}};
  const std::vector<double> b = {-1, -2, -0.5};
  const auto solution = solve_nonnegative(rows, b, 2);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->coefficients, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(solution->sum_of_squares, sum_of_target_squares(b));
}

TEST(SolveNonnegative, NoUnknowns) {
  const std::vector<double> b = {3, 4};
  const auto free = solve_nonnegative({{}, {}}, b, 0);
  ASSERT_TRUE(free);
  EXPECT_TRUE(free->coefficients.empty());
  EXPECT_EQ(free->sum_of_squares, 25.0);
  EXPECT_FALSE(solve_nonnegative({{}, {}}, b, 0, std::vector<std::size_t>{}));
}

TEST(SolveNonnegative, AllZeroDesignKeepsTheZeroSolution) {
  const auto solution = solve_nonnegative({{0, 0, 0}, {0, 0, 0}}, {1, 2}, 3);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->coefficients, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(solution->sum_of_squares, 5.0);
}

TEST(SolveNonnegative, TiedSubsetsKeepTheSmallerMask) {
  // Column 1 is twice column 0: the pair is singular, both single-column fits
  // are exact, and the earlier one wins; the other unknown is exactly 0.
  const auto solution = solve_nonnegative({{1, 2}, {2, 4}}, {2, 4}, 2);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->coefficients, (std::vector<double>{2.0, 0.0}));
  EXPECT_EQ(solution->sum_of_squares, 0.0);

  const auto identical = solve_nonnegative({{1, 1}, {2, 2}, {0, 0}}, {1, 2, 0}, 2);
  ASSERT_TRUE(identical);
  EXPECT_EQ(identical->coefficients, (std::vector<double>{1.0, 0.0}));
}

TEST(SolveNonnegative, ClosureOverAllUnknowns) {
  // Minimise (x0-1)^2 + (x1-1)^2 with x0 + x1 = 1: both one half.
  const auto solution = solve_nonnegative({{1, 0}, {0, 1}}, {1, 1}, 2, std::vector<std::size_t>{0, 1});
  ASSERT_TRUE(solution);
  EXPECT_DOUBLE_EQ(solution->coefficients[0], 0.5);
  EXPECT_DOUBLE_EQ(solution->coefficients[1], 0.5);
  EXPECT_DOUBLE_EQ(solution->sum_of_squares, 0.5);
}

TEST(SolveNonnegative, ClosureOverSomeUnknownsOnly) {
  // Unknown 1 is free; unknown 0 alone must be 1.
  const DesignRows rows = {{1, 0}, {0, 1}};
  const auto solution = solve_nonnegative(rows, {0.3, 5}, 2, std::vector<std::size_t>{0});
  ASSERT_TRUE(solution);
  EXPECT_DOUBLE_EQ(solution->coefficients[0], 1.0);
  EXPECT_DOUBLE_EQ(solution->coefficients[1], 5.0);
  EXPECT_NEAR(solution->sum_of_squares, 0.49, 1e-15);

  // Subsets made of unknowns outside the closure set are never solved: with a
  // target that only unknown 1 explains, the winner still holds unknown 0 at 1.
  const auto forced = solve_nonnegative(rows, {0, 5}, 2, std::vector<std::size_t>{0});
  ASSERT_TRUE(forced);
  EXPECT_DOUBLE_EQ(forced->coefficients[0], 1.0);
  EXPECT_DOUBLE_EQ(forced->coefficients[1], 5.0);
}

TEST(SolveNonnegative, EmptyClosureSetHasNoAdmissibleSubset) {
  EXPECT_FALSE(solve_nonnegative({{1, 0}, {0, 1}}, {1, 1}, 2, std::vector<std::size_t>{}));
}

TEST(SolveNonnegative, ClosureMixOfThreeEndMembersSumsToOne) {
  // Bulk = 0.6 A + 0.3 B + 0.1 C over six oxides; closure on all three.
  const std::vector<std::vector<double>> members = {
      {50.0, 15.0, 8.0, 10.0, 3.0, 1.0}, {40.0, 0.1, 10.0, 48.0, 0.3, 0.0}, {52.0, 4.0, 5.0, 16.0, 21.0, 0.5}};
  DesignRows rows(6, std::vector<double>(3));
  std::vector<double> bulk(6);
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 3; ++j) rows[i][j] = members[j][i];
    bulk[i] = 0.6 * members[0][i] + 0.3 * members[1][i] + 0.1 * members[2][i];
  }
  const auto solution = solve_nonnegative(rows, bulk, 3, std::vector<std::size_t>{0, 1, 2});
  ASSERT_TRUE(solution);
  EXPECT_NEAR(solution->coefficients[0], 0.6, 1e-12);
  EXPECT_NEAR(solution->coefficients[1], 0.3, 1e-12);
  EXPECT_NEAR(solution->coefficients[2], 0.1, 1e-12);
  EXPECT_NEAR(solution->coefficients[0] + solution->coefficients[1] + solution->coefficients[2], 1.0, 1e-14);
  EXPECT_LT(solution->sum_of_squares, 1e-20);
}

TEST(SolveNonnegative, NotANumberSumNeverReplacesOrIsReplaced) {
  // A NaN target makes every sum of squares NaN: the zero solution stays.
  const auto solution = solve_nonnegative({{1, 0}, {0, 1}}, {NaN, 1}, 2);
  ASSERT_TRUE(solution);
  EXPECT_EQ(solution->coefficients, (std::vector<double>{0.0, 0.0}));
  EXPECT_TRUE(std::isnan(solution->sum_of_squares));

  // A NaN entry poisons every candidate's residual (NaN x 0 is NaN), while the
  // zero solution's sum comes from the target alone.
  const auto poisoned = solve_nonnegative({{NaN, 1}, {NaN, 2}}, {1, 2}, 2);
  ASSERT_TRUE(poisoned);
  EXPECT_EQ(poisoned->coefficients, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(poisoned->sum_of_squares, 5.0);

  // With a closure set the first admissible subset is kept, NaN sum and all.
  const auto closed = solve_nonnegative({{1, NaN}, {0, NaN}}, {1, 1}, 2, std::vector<std::size_t>{0, 1});
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->coefficients, (std::vector<double>{1.0, 0.0}));
  EXPECT_TRUE(std::isnan(closed->sum_of_squares));
}

TEST(SolveNonnegative, SatisfiesOptimalityConditionsOnRandomProblems) {
  // At the non-negative optimum the gradient A^T(Ax - b) vanishes on the
  // positive coefficients and is not negative on the zero ones.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> entry(0.0, 10.0);
  std::uniform_real_distribution<double> noise(-3.0, 3.0);
  for (int trial = 0; trial < 40; ++trial) {
    const std::size_t n = 2 + trial % 6;
    const std::size_t m = 14;
    DesignRows rows(m, std::vector<double>(n));
    std::vector<double> b(m);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < n; ++j) rows[i][j] = entry(rng);
      b[i] = entry(rng) * 2.0 + noise(rng);
    }
    const auto solution = solve_nonnegative(rows, b, n);
    ASSERT_TRUE(solution);
    const std::vector<double>& x = solution->coefficients;
    for (std::size_t j = 0; j < n; ++j) {
      double gradient = 0.0;
      for (std::size_t i = 0; i < m; ++i) {
        double prediction = 0.0;
        for (std::size_t k = 0; k < n; ++k) prediction += rows[i][k] * x[k];
        gradient += rows[i][j] * (prediction - b[i]);
      }
      ASSERT_GE(x[j], 0.0) << "trial " << trial;
      if (x[j] > 0.0) {
        EXPECT_NEAR(gradient, 0.0, 1e-8) << "trial " << trial << " unknown " << j;
      } else {
        EXPECT_GT(gradient, -1e-8) << "trial " << trial << " unknown " << j;
      }
    }
  }
}

TEST(SolveNonnegative, SixteenUnknownsAreSolved) {
  // A diagonal design: every coefficient equals its target, the negative ones 0.
  const std::size_t n = 16;
  DesignRows rows(n, std::vector<double>(n, 0.0));
  std::vector<double> b(n);
  for (std::size_t j = 0; j < n; ++j) {
    rows[j][j] = 1.0;
    b[j] = (j % 3 == 0) ? -1.0 : static_cast<double>(j);
  }
  const auto solution = solve_nonnegative(rows, b, n);
  ASSERT_TRUE(solution);
  for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(solution->coefficients[j], j % 3 == 0 ? 0.0 : b[j]);
  EXPECT_EQ(solution->sum_of_squares, 6.0);
}

// One workspace through a series of problems, as a Monte Carlo worker uses
// it: each answer is a fresh solve's, bit for bit, whatever support the last
// answer left behind (of nearly the same problem, of another size, closed or
// not).
TEST(SolveNonnegativeInto, ReusedWorkspaceGivesTheFreshAnswer) {
  using testing::NnlsFamily;
  testing::NnlsProblemMaker maker(20261217);
  std::mt19937_64 rng(11);
  std::normal_distribution<double> jitter(0.0, 0.02);
  const NnlsFamily families[] = {NnlsFamily::MassBalance, NnlsFamily::General, NnlsFamily::UnderDetermined,
                                 NnlsFamily::RepeatedColumn};
  NnlsWorkspace reused;
  std::size_t solved_count = 0;
  for (std::size_t i = 0; i < 200; ++i) {
    const testing::NnlsProblem p = maker.make(families[i % 4], 1 + i % 10);
    const bool closed = i % 3 == 0;
    std::optional<std::vector<std::size_t>> closure;
    if (closed) {
      closure.emplace();
      for (std::size_t j = 0; j < p.n; ++j) closure->push_back(j);
    }
    std::vector<double> block(p.rows.size() * p.n, 0.0);
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      for (std::size_t j = 0; j < p.n && j < p.rows[r].size(); ++j) block[r * p.n + j] = p.rows[r][j];
    }
    // A few draws of the same problem with its target shaken a little.
    for (int draw = 0; draw < 4; ++draw) {
      std::vector<double> target = p.target;
      for (double& value : target) value *= 1.0 + jitter(rng);
      const auto fresh = solve_nonnegative(p.rows, target, p.n, closure);
      const bool solved = solve_nonnegative_into({block.data(), p.rows.size()}, target.data(), p.n, closed, reused);
      ASSERT_EQ(solved, fresh.has_value()) << "problem " << i << " draw " << draw;
      if (!solved) continue;
      ++solved_count;
      for (std::size_t j = 0; j < p.n; ++j) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(reused.coefficients()[j]),
                  std::bit_cast<std::uint64_t>(fresh->coefficients[j]))
            << "problem " << i << " draw " << draw << " unknown " << j;
      }
      ASSERT_EQ(std::bit_cast<std::uint64_t>(reused.sum_of_squares()),
                std::bit_cast<std::uint64_t>(fresh->sum_of_squares))
          << "problem " << i << " draw " << draw;
    }
  }
  EXPECT_GT(solved_count, 600u);
}

// A long run of draws of one problem, rows and target shaken, as a Monte Carlo
// calculation solves them: the fast path learns from the answers in which
// order to factor the unknowns, and the supports that come and go must not
// change an answer, bit for bit.
TEST(SolveNonnegativeInto, LongRunOfOneProblemGivesTheFreshAnswers) {
  testing::NnlsProblemMaker maker(20261218);
  std::mt19937_64 rng(5);
  std::normal_distribution<double> jitter(0.0, 0.05);
  const testing::NnlsProblem p = maker.make(testing::NnlsFamily::MassBalance, 14);
  NnlsWorkspace reused;
  std::vector<std::uint32_t> supports;
  for (int draw = 0; draw < 80; ++draw) {
    DesignRows rows = p.rows;
    for (std::vector<double>& row : rows) {
      for (double& value : row) value *= 1.0 + jitter(rng);
    }
    std::vector<double> target = p.target;
    for (double& value : target) value *= 1.0 + jitter(rng);
    std::vector<double> block(rows.size() * p.n, 0.0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t j = 0; j < p.n && j < rows[r].size(); ++j) block[r * p.n + j] = rows[r][j];
    }
    const auto fresh = solve_nonnegative(rows, target, p.n);
    ASSERT_TRUE(fresh.has_value());
    ASSERT_TRUE(solve_nonnegative_into({block.data(), rows.size()}, target.data(), p.n, false, reused));
    std::uint32_t support = 0;
    for (std::size_t j = 0; j < p.n; ++j) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(reused.coefficients()[j]),
                std::bit_cast<std::uint64_t>(fresh->coefficients[j]))
          << "draw " << draw << " unknown " << j;
      if (fresh->coefficients[j] != 0.0) support |= std::uint32_t{1} << j;
    }
    ASSERT_EQ(std::bit_cast<std::uint64_t>(reused.sum_of_squares()),
              std::bit_cast<std::uint64_t>(fresh->sum_of_squares))
        << "draw " << draw;
    if (std::find(supports.begin(), supports.end(), support) == supports.end()) supports.push_back(support);
  }
  // The run is worth its time only if the supports vary.
  EXPECT_GE(supports.size(), 10u);
}

TEST(SolveNonnegativeExhaustive, ThreadCountNeverChangesTheAnswer) {
  // The masks are cut into runs, one per thread, and the runs merged: with
  // ties, rejected subsets and sums that are not numbers, every cut (down to one
  // mask per thread) must give the one-by-one answer bit for bit.
  testing::NnlsProblemMaker maker(11);
  for (testing::NnlsFamily family : testing::ALL_NNLS_FAMILIES) {
    for (std::size_t n = 1; n <= 9; n += 2) {
      const testing::NnlsProblem p = maker.make(family, n);
      const auto reference = solve_nonnegative_exhaustive(p.rows, p.target, n, p.closure, 1);
      const std::size_t masks = (std::size_t{1} << n) - 1;
      const std::size_t one_mask_each = n <= 5 ? masks : 8;
      for (std::size_t threads : {std::size_t{2}, std::size_t{3}, std::size_t{8}, one_mask_each}) {
        const auto split = solve_nonnegative_exhaustive(p.rows, p.target, n, p.closure, threads);
        ASSERT_EQ(split.has_value(), reference.has_value()) << testing::family_name(family) << " n=" << n;
        if (!reference) continue;
        for (std::size_t j = 0; j < n; ++j) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(split->coefficients[j]),
                    std::bit_cast<std::uint64_t>(reference->coefficients[j]))
              << testing::family_name(family) << " n=" << n << " threads=" << threads;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(split->sum_of_squares),
                  std::bit_cast<std::uint64_t>(reference->sum_of_squares))
            << testing::family_name(family) << " n=" << n << " threads=" << threads;
      }
    }
  }
}

// The system the search builds for a subset, solved by the public elimination
// (the same arithmetic): nothing when the search would call it singular.
std::optional<std::vector<double>> subset_system_solution(const nnls_detail::DenseProblem& p, std::uint32_t mask) {
  std::vector<std::size_t> subset;
  for (std::size_t j = 0; j < p.n; ++j) {
    if (mask & (std::uint32_t{1} << j)) subset.push_back(j);
  }
  const std::size_t size = subset.size() + (p.closed ? 1 : 0);
  SquareMatrix system(size, std::vector<double>(size, 0.0));
  std::vector<double> rhs(size, 0.0);
  for (std::size_t j = 0; j < subset.size(); ++j) {
    for (std::size_t k = 0; k < subset.size(); ++k) system[j][k] = p.gram[subset[j]][subset[k]];
    rhs[j] = p.atb[subset[j]];
    if (p.closed) system[j][subset.size()] = system[subset.size()][j] = p.in_closure[subset[j]] ? 1.0 : 0.0;
  }
  if (p.closed) rhs[subset.size()] = 1.0;
  return solve_linear_system(system, rhs);
}

TEST(SolveNonnegativePruned, PassesOverOnlySubsetsTheSearchCallsSingular) {
  // Fewer rows than unknowns: every subset of more unknowns than the rows can
  // resolve that the rank argument passes over must be one whose elimination
  // meets a pivot below the threshold, rounding and all.
  testing::NnlsProblemMaker maker(23);
  for (testing::NnlsFamily family : testing::UNDER_DETERMINED_FAMILIES) {
    std::size_t covered = 0;
    std::size_t large = 0;
    for (std::size_t i = 0; i < 60; ++i) {
      const std::size_t n = 2 + i % 9;
      const testing::NnlsProblem problem = maker.make(family, n);
      const nnls_detail::DenseProblem p = nnls_detail::dense_problem(problem.rows, problem.target, n, problem.closure);
      const nnls_detail::SingularSubsets singular = nnls_detail::singular_subsets(p);
      for (std::uint32_t mask = 1; mask < (std::uint32_t{1} << n); ++mask) {
        if (static_cast<std::size_t>(std::popcount(mask)) <= singular.proof.independent) {
          EXPECT_FALSE(nnls_detail::proven_singular(singular, mask));
          continue;
        }
        ++large;
        if (!nnls_detail::proven_singular(singular, mask)) continue;
        ++covered;
        const bool any_closed = !p.closed || std::any_of(problem.closure->begin(), problem.closure->end(),
                                                         [&](std::size_t j) { return (mask >> j) & 1; });
        if (!any_closed) continue;  // such a subset is never solved at all
        ASSERT_FALSE(subset_system_solution(p, mask).has_value())
            << testing::family_name(family) << " #" << i << " mask " << mask;
      }
    }
    // The argument is worth something only when it covers most of them.
    if (family == testing::NnlsFamily::UnderDetermined) {
      EXPECT_GT(covered, large / 2) << covered << " of " << large;
    }
  }
}

TEST(SolveNonnegativePruned, NearlyDependentLowestUnknownsAreCoveredOneUnknownDeeper) {
  // Three rows; unknowns 0 and 1 nearly equal (a near dependence the Gram
  // matrix still resolves, the closure's weight row added or not), so the
  // null vector of the lowest r + 1 unknowns, normalised on the last, is far
  // too long for the argument. Taking one more unknown and leaving 0 or 1 out
  // of the basis gives a short one: most subsets above those r + 1 are passed
  // over (that set alone never is), and all of them truly are singular.
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> uniform(0.5, 2.0);
  struct Case {
    bool closed;
    double apart;
  };
  // So close that the lowest r alone fail the test of their conditioning
  // (1e-7; 1e-5 with the weight row): every set above them goes deeper at
  // once.
  for (const Case& c : {Case{false, 1e-4}, Case{true, 1e-3}, Case{false, 1e-7}, Case{true, 1e-5}}) {
    const bool closed = c.closed;
    testing::NnlsProblem problem;
    problem.n = 8;
    for (std::size_t row = 0; row < 3; ++row) {
      std::vector<double> values(problem.n);
      for (double& v : values) v = uniform(rng);
      values[1] = values[0] * (1.0 + (row == 1 ? c.apart : 0.0));
      problem.rows.push_back(values);
      problem.target.push_back(uniform(rng));
    }
    if (closed) problem.closure = std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7};
    const nnls_detail::DenseProblem p = nnls_detail::dense_problem(problem.rows, problem.target, problem.n, problem.closure);
    const nnls_detail::SingularSubsets singular = nnls_detail::singular_subsets(p);
    ASSERT_TRUE(singular.proof.active);
    const std::size_t r = singular.proof.independent;
    const std::uint32_t lowest = (std::uint32_t{1} << (r + 1)) - 1;
    EXPECT_FALSE(nnls_detail::proven_singular(singular, lowest)) << "closed " << closed << " apart " << c.apart;
    std::size_t above = 0;
    std::size_t covered = 0;
    for (std::uint32_t mask = lowest + 1; mask < (std::uint32_t{1} << problem.n); ++mask) {
      if ((mask & lowest) != lowest) continue;
      ++above;
      if (!nnls_detail::proven_singular(singular, mask)) continue;
      ++covered;
      EXPECT_FALSE(subset_system_solution(p, mask).has_value())
          << "closed " << closed << " apart " << c.apart << " mask " << mask;
    }
    EXPECT_GT(covered, above / 2) << "closed " << closed << " apart " << c.apart << ": " << covered << " of " << above;
  }
}

TEST(SolveSubset, ByColumnsGivesTheSameOutcomeBitForBit) {
  // The column-by-column elimination stops early on a singular system but
  // must otherwise repeat the search's elimination exactly: the same verdict
  // for every subset (passed over, singular, rejected, admissible) and the
  // same bits of every coefficient and multiplier, also with NaN and infinity.
  std::vector<std::pair<std::string, testing::NnlsProblem>> problems;
  testing::NnlsProblemMaker maker(31);
  for (testing::NnlsFamily family : testing::ALL_NNLS_FAMILIES) {
    for (std::size_t i = 0; i < 12; ++i) problems.emplace_back(testing::family_name(family), maker.make(family, 1 + i % 9));
  }
  // Systems of up to 17 rows, each size eliminated by code of its own: a
  // problem of 12 unknowns from every family, and of 16 where most large
  // subsets are singular.
  for (testing::NnlsFamily family : testing::ALL_NNLS_FAMILIES) {
    problems.emplace_back(testing::family_name(family), maker.make(family, 12));
  }
  for (testing::NnlsFamily family : testing::UNDER_DETERMINED_FAMILIES) {
    problems.emplace_back(testing::family_name(family), maker.make(family, 16));
  }
  // Ties for the pivot: columns 0 and 1 share their first entry and column 0
  // has no other, so G00 = G10 and the later row must win.
  std::mt19937_64 rng(37);
  std::uniform_real_distribution<double> uniform(0.1, 3.0);
  for (std::size_t i = 0; i < 40; ++i) {
    testing::NnlsProblem tie;
    tie.n = 3 + i % 3;
    tie.rows.assign(tie.n + 1, std::vector<double>(tie.n, 0.0));
    for (std::size_t r = 0; r < tie.rows.size(); ++r) {
      for (std::size_t j = 1; j < tie.n; ++j) tie.rows[r][j] = uniform(rng);
    }
    tie.rows[0][0] = tie.rows[0][1] = 1.0;
    for (std::size_t r = 0; r < tie.rows.size(); ++r) tie.target.push_back(uniform(rng));
    if (i % 2) tie.closure = std::vector<std::size_t>{0, 1, 2};
    problems.emplace_back("pivot tie", tie);
  }
  // A pivot that passes the threshold of the columns read so far but not
  // that of a much larger column further on: columns 0 and 1 nearly
  // dependent (a pivot near 1e-9 of their scale), column 2 far larger and
  // apart from them, so its size shows on the diagonal only.
  for (std::size_t i = 0; i < 10; ++i) {
    testing::NnlsProblem late;
    late.n = 3;
    for (std::size_t r = 0; r < 3; ++r) {
      const double a = uniform(rng);
      late.rows.push_back({a, a * (1.0 + 3e-5 * uniform(rng)), 0.0});
    }
    late.rows.push_back({0.0, 0.0, 1e3 * uniform(rng)});
    // The sum of the columns: a positive solution, should the system be solved.
    for (const auto& row : late.rows) late.target.push_back(row[0] + row[1] + row[2]);
    problems.emplace_back("pivot below a later column's threshold", late);
  }
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const auto& [family, problem] = problems[i];
    {
      const std::size_t n = problem.n;
      const nnls_detail::DenseProblem p = nnls_detail::dense_problem(problem.rows, problem.target, n, problem.closure);
      for (std::uint32_t mask = 1; mask < (std::uint32_t{1} << n); ++mask) {
        nnls_detail::Coefficients x{};
        nnls_detail::Coefficients y{};
        double multiplier_x = 0.0;
        double multiplier_y = 0.0;
        const bool by_rows = nnls_detail::solve_subset(p, mask, x, multiplier_x);
        const bool by_columns = nnls_detail::solve_subset_by_columns(p, mask, y, multiplier_y);
        ASSERT_EQ(by_rows, by_columns) << family << " #" << i << " mask " << mask;
        if (!by_rows) continue;
        for (std::size_t j = 0; j < n; ++j) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(x[j]), std::bit_cast<std::uint64_t>(y[j]))
              << family << " #" << i << " mask " << mask;
        }
        ASSERT_EQ(std::bit_cast<std::uint64_t>(multiplier_x), std::bit_cast<std::uint64_t>(multiplier_y));
      }
    }
  }
}

TEST(SolveNonnegativePruned, GivesTheSearchAnswerWithAnyThreadCount) {
  testing::NnlsProblemMaker maker(29);
  for (testing::NnlsFamily family : testing::ALL_NNLS_FAMILIES) {
    for (std::size_t n = 1; n <= 11; n += 2) {
      const testing::NnlsProblem p = maker.make(family, n);
      const auto reference = solve_nonnegative_exhaustive(p.rows, p.target, n, p.closure, 1);
      for (std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
        const auto pruned = solve_nonnegative_pruned(p.rows, p.target, n, p.closure, threads);
        ASSERT_EQ(pruned.has_value(), reference.has_value()) << testing::family_name(family) << " n=" << n;
        if (!reference) continue;
        for (std::size_t j = 0; j < n; ++j) {
          EXPECT_EQ(std::bit_cast<std::uint64_t>(pruned->coefficients[j]),
                    std::bit_cast<std::uint64_t>(reference->coefficients[j]))
              << testing::family_name(family) << " n=" << n << " threads=" << threads;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(pruned->sum_of_squares),
                  std::bit_cast<std::uint64_t>(reference->sum_of_squares))
            << testing::family_name(family) << " n=" << n << " threads=" << threads;
      }
    }
  }
}

TEST(SolveNonnegativeCertified, AnswersClearProblemsAndLeavesTiesToTheSearch) {
  struct Case {
    const char* what;
    DesignRows rows;
    std::vector<double> target;
    std::size_t n;
    bool certified;
  };
  const Case cases[] = {
      {"straight line, clear optimum", {{1, 1}, {1, 2}, {1, 3}}, {1, 2, 2}, 2, true},
      {"negative optimum, boundary with a clear gradient", {{1, 0}, {0, 1}}, {1, -1}, 2, true},
      {"identical columns: the search's tie rule decides", {{1, 1}, {2, 2}, {0, 0}}, {1, 2, 0}, 2, false},
      {"exact fit on a face: a zero coefficient with zero gradient", {{1, 0}, {0, 1}, {0, 0}}, {1, 0, 0}, 2, false},
      {"not a number in the design", {{NaN, 1}, {1, 2}}, {1, 2}, 2, false},
      {"entries beyond the relative-rounding range", {{1e300, 0}, {0, 1}}, {1e300, 1}, 2, false},
  };
  for (const Case& c : cases) {
    const auto fast = solve_nonnegative_certified(c.rows, c.target, c.n);
    EXPECT_EQ(fast.has_value(), c.certified) << c.what;
    const auto reference = solve_nonnegative_exhaustive(c.rows, c.target, c.n);
    if (fast) {
      EXPECT_EQ(fast->coefficients, reference->coefficients) << c.what;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fast->sum_of_squares),
                std::bit_cast<std::uint64_t>(reference->sum_of_squares))
          << c.what;
    }
  }
}

// The normal equations of every size, however the machine sums them, are
// the sums over the rows in row order, bit for bit, in both triangles.
TEST(DenseProblem, NormalEquationsAreTheRowOrderSums) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (std::size_t n = 1; n <= 16; ++n) {
    for (const std::size_t row_count : {std::size_t{1}, n, n + 7}) {
      DesignRows rows(row_count, std::vector<double>(n));
      std::vector<double> target(row_count);
      for (std::size_t i = 0; i < row_count; ++i) {
        for (double& value : rows[i]) value = std::ldexp(mantissa(rng), exponent(rng));
        target[i] = std::ldexp(mantissa(rng), exponent(rng));
      }
      const nnls_detail::DenseProblem p = nnls_detail::dense_problem(rows, target, n, std::nullopt);
      for (std::size_t k = 0; k < n; ++k) {
        double atb = 0.0;
        for (std::size_t i = 0; i < row_count; ++i) atb += rows[i][k] * target[i];
        ASSERT_EQ(std::bit_cast<std::uint64_t>(p.atb[k]), std::bit_cast<std::uint64_t>(atb)) << n << " " << k;
        for (std::size_t l = 0; l < n; ++l) {
          double gram = 0.0;
          for (std::size_t i = 0; i < row_count; ++i) gram += rows[i][k] * rows[i][l];
          ASSERT_EQ(std::bit_cast<std::uint64_t>(p.gram[k][l]), std::bit_cast<std::uint64_t>(gram))
              << "n " << n << " rows " << row_count << " entry " << k << "," << l;
        }
      }
    }
  }
}

// The shortcuts' range test, four entries at a time where the processor has
// AVX, then two, then one: one entry out of range fails the whole list
// wherever it stands (in a group of four, in the pair after them, or the odd
// one at the end), and the bounds themselves and zeros of either sign pass.
TEST(EntriesInSafeRange, OneEntryOutOfRangeFailsTheListWhereverItStands) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    bool safe;
  } cases[] = {
      {1.0, true},
      {-3.5e7, true},
      {0.0, true},
      {-0.0, true},
      {0x1p-400, true},
      {-0x1p400, true},
      {0x1p-401, false},
      {std::nextafter(0x1p400, inf), false},
      {-std::numeric_limits<double>::denorm_min(), false},
      {inf, false},
      {-inf, false},
      {NaN, false},
      {-NaN, false},
  };
  for (const auto& c : cases) {
    for (std::size_t length = 1; length <= 11; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::vector<double> values(length, 2.0);
        values[at] = c.value;
        EXPECT_EQ(nnls_detail::entries_in_safe_range(values), c.safe)
            << "value " << c.value << " at " << at << " of " << length;
      }
    }
  }
  EXPECT_TRUE(nnls_detail::entries_in_safe_range({}));
}

TEST(SolveNonnegativeDeathTest, MoreThanSixteenUnknownsStops) {
  const DesignRows rows(1, std::vector<double>(17, 1.0));
  EXPECT_DEATH(solve_nonnegative(rows, {1.0}, 17), "at most 16 unknowns");
}

TEST(SolveLinearSystem, SolvesAndRefusesSingularSystems) {
  const auto x = solve_linear_system({{2, 1}, {1, 3}}, {3, 5});
  ASSERT_TRUE(x);
  EXPECT_DOUBLE_EQ((*x)[0], 0.8);
  EXPECT_DOUBLE_EQ((*x)[1], 1.4);

  EXPECT_FALSE(solve_linear_system({}, {}));
  EXPECT_FALSE(solve_linear_system({{0, 0}, {0, 0}}, {1, 1}));
  EXPECT_FALSE(solve_linear_system({{1, 2}, {2, 4}}, {1, 2}));
  // Malformed shapes are refused rather than read out of bounds.
  EXPECT_FALSE(solve_linear_system({{1, 2}, {3}}, {1, 2}));
  EXPECT_FALSE(solve_linear_system({{1}}, {1, 2}));
}

TEST(SolveLinearSystem, PivotThresholdIsRelativeToLargestEntry) {
  const double limit = 1e-11;  // 1e-11 x largest entry 1
  EXPECT_TRUE(solve_linear_system({{1, 0}, {0, limit}}, {1, 1}));
  EXPECT_FALSE(solve_linear_system({{1, 0}, {0, std::nextafter(limit, 0.0)}}, {1, 1}));
  // Scaled up together, the same ratio is still accepted.
  EXPECT_TRUE(solve_linear_system({{1e6, 0}, {0, 1e-5}}, {1, 1}));
  EXPECT_FALSE(solve_linear_system({{1e6, 0}, {0, 0.99e-5}}, {1, 1}));
}

TEST(SolveLinearSystem, EqualMagnitudesPivotOnTheLaterRow) {
  // Pivoting on row 0 instead would give -0.50000000000000011 for x0.
  const auto x = solve_linear_system({{0.1, 0.1}, {-0.1, 0.1}}, {0.1, 0.2});
  ASSERT_TRUE(x);
  EXPECT_EQ((*x)[0], -0.49999999999999989);
  EXPECT_EQ((*x)[1], 1.5000000000000002);
}

TEST(SolveLinearSystem, NonFiniteSolutionIsReturnedUntested) {
  const auto x = solve_linear_system({{1, 0}, {0, 1}}, {std::numeric_limits<double>::infinity(), 1});
  ASSERT_TRUE(x);
  EXPECT_TRUE(std::isinf((*x)[0]));
  EXPECT_EQ((*x)[1], 1.0);
  const auto y = solve_linear_system({{1, 0}, {0, 1}}, {1, NaN});
  ASSERT_TRUE(y);
  EXPECT_TRUE(std::isnan((*y)[1]));
}

TEST(MatrixDeterminant, Cases) {
  EXPECT_EQ(matrix_determinant({}), 1.0);
  EXPECT_EQ(matrix_determinant({{2, 1}, {1, 3}}), 5.0);
  EXPECT_EQ(matrix_determinant({{0, 1}, {1, 0}}), -1.0);
  EXPECT_EQ(matrix_determinant({{1, 2}, {2, 4}}), 0.0);
  EXPECT_EQ(matrix_determinant({{0, 0}, {0, 5}}), 0.0);
  EXPECT_DOUBLE_EQ(matrix_determinant({{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}), 6.0);
  EXPECT_EQ(matrix_determinant({{2, 0, 1}, {1, 3, 2}, {1, 1, 1}}), 0.0);
}

TEST(MatrixDeterminant, NoToleranceOnTinyPivots) {
  // The second row is 0.1 times the first in exact arithmetic, but its
  // rounded entries leave a rounding-sized pivot: a tiny determinant, not 0.
  const double d = matrix_determinant({{0.1, 0.3}, {0.1 * 0.1, 0.3 * 0.1}});
  EXPECT_NE(d, 0.0);
  EXPECT_LT(std::abs(d), 1e-17);
}

TEST(SumOfSquaredResiduals, AddsRowsInOrder) {
  const DesignRows rows = {{1, 2, 99}, {3, 4, 99}};
  // Only the first n entries of a row count.
  EXPECT_EQ(sum_of_squared_residuals(rows, 2, {1, 1}, {3, 8}), 0.0 + 1.0);
  EXPECT_EQ(sum_of_squared_residuals(rows, 0, {}, {3, 4}), 25.0);
}

}  // namespace
}  // namespace quarvel
