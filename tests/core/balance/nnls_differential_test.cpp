// The solver's fast path and its pruned search against its definition, the
// exhaustive search, on random and constructed problems (under-determined ones
// among them): every coefficient and the sum of squares must be the same bits,
// and a missing answer must be missing on both sides.
// QUARVEL_NNLS_PROBLEMS sets the number of problems per family and
// QUARVEL_NNLS_SEED their seed (the long run of scripts/nnls_differential.sh);
// the defaults keep the suite fast.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>
#include <string>

#include "core/balance/nnls.h"
#include "core/balance/nnls_detail.h"
#include "core/balance/nnls_problems.h"

namespace quarvel {
namespace {

using testing::ALL_NNLS_FAMILIES;
using testing::family_name;
using testing::NnlsFamily;
using testing::NnlsProblem;
using testing::NnlsProblemMaker;

std::size_t problems_per_family() {
  if (const char* text = std::getenv("QUARVEL_NNLS_PROBLEMS")) {
    const long long value = std::atoll(text);
    if (value > 0) return static_cast<std::size_t>(value);
  }
  return 200;
}

// The exhaustive search at 16 unknowns takes milliseconds (more under the
// sanitizers): the short run draws most problems small and a few large.
std::size_t unknowns_for(std::size_t index, bool long_run) {
  if (long_run) return index % 17;
  return index % 40 == 39 ? 11 + (index / 40) % 6 : index % 11;
}

std::string describe(const NnlsProblem& p) {
  std::ostringstream out;
  out.precision(17);
  out << "n=" << p.n << " rows=" << p.rows.size() << " closure=";
  if (p.closure) {
    out << "{";
    for (std::size_t j : *p.closure) out << j << " ";
    out << "}";
  } else {
    out << "none";
  }
  out << "\nrows:";
  for (const auto& row : p.rows) {
    out << "\n ";
    for (double v : row) out << " " << v;
  }
  out << "\ntarget:";
  for (double v : p.target) out << " " << v;
  return out.str();
}

bool same_bits(const std::optional<NnlsSolution>& a, const std::optional<NnlsSolution>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->coefficients.size() != b->coefficients.size()) return false;
  for (std::size_t j = 0; j < a->coefficients.size(); ++j) {
    if (std::bit_cast<std::uint64_t>(a->coefficients[j]) != std::bit_cast<std::uint64_t>(b->coefficients[j])) {
      return false;
    }
  }
  return std::bit_cast<std::uint64_t>(a->sum_of_squares) == std::bit_cast<std::uint64_t>(b->sum_of_squares);
}

// The unknowns an answer uses.
std::uint32_t support_of(const std::optional<NnlsSolution>& answer) {
  std::uint32_t mask = 0;
  if (!answer) return mask;
  for (std::size_t j = 0; j < answer->coefficients.size(); ++j) {
    if (answer->coefficients[j] != 0.0) mask |= std::uint32_t{1} << j;
  }
  return mask;
}

// Supports offered to the fast path first, as a series of similar problems
// offers the last answer's: the right one, one unknown more or less, every
// unknown, bits beyond the unknowns, and an arbitrary one.
std::vector<std::uint32_t> hints_for(std::uint32_t right, std::size_t index) {
  return {right, right ^ std::uint32_t{1}, right ^ (std::uint32_t{1} << (index % 16)), 0xffffu, 0xffffffffu,
          static_cast<std::uint32_t>(index * 0x9e3779b9u)};
}

TEST(SolveNonnegativeDifferential, FastPathGivesTheSearchResultBitForBit) {
  const std::size_t count = problems_per_family();
  const bool long_run = std::getenv("QUARVEL_NNLS_PROBLEMS") != nullptr;
  std::map<NnlsFamily, std::size_t> certified;
  std::map<NnlsFamily, std::size_t> hinted;
  const char* seed = std::getenv("QUARVEL_NNLS_SEED");
  NnlsProblemMaker maker(seed ? std::strtoull(seed, nullptr, 10) : 20261217);
  for (NnlsFamily family : ALL_NNLS_FAMILIES) {
    for (std::size_t i = 0; i < count; ++i) {
      const NnlsProblem p = maker.make(family, unknowns_for(i, long_run));
      const auto reference = solve_nonnegative_exhaustive(p.rows, p.target, p.n, p.closure);
      const auto fast = solve_nonnegative_certified(p.rows, p.target, p.n, p.closure);
      if (fast) {
        ++certified[family];
        ASSERT_TRUE(same_bits(fast, reference)) << family_name(family) << " #" << i << "\n" << describe(p);
      }
      // Whatever support is offered first, the fast path gives the search's
      // answer or none.
      const nnls_detail::DenseProblem dense = nnls_detail::dense_problem(p.rows, p.target, p.n, p.closure);
      const std::uint32_t right = support_of(reference);
      for (std::uint32_t hint : hints_for(right, i)) {
        nnls_detail::Coefficients x{};
        double squares = 0.0;
        if (!nnls_detail::certified_solve_into(dense, x, squares, hint)) continue;
        if (hint == right) ++hinted[family];
        NnlsSolution hinted_answer{{x.begin(), x.begin() + static_cast<std::ptrdiff_t>(p.n)}, squares};
        ASSERT_TRUE(same_bits(hinted_answer, reference))
            << family_name(family) << " #" << i << " hint " << hint << "\n" << describe(p);
      }
      const auto answer = solve_nonnegative(p.rows, p.target, p.n, p.closure);
      ASSERT_TRUE(same_bits(answer, reference)) << family_name(family) << " #" << i << "\n" << describe(p);
      // The search the solver falls back on, which passes over the subsets
      // that the rank of the rows proves singular.
      const auto pruned = solve_nonnegative_pruned(p.rows, p.target, p.n, p.closure, 1);
      ASSERT_TRUE(same_bits(pruned, reference)) << family_name(family) << " #" << i << "\n" << describe(p);
    }
  }
  for (NnlsFamily family : ALL_NNLS_FAMILIES) {
    std::cout << "[ certified ] " << family_name(family) << ": " << certified[family] << " of " << count
              << " (offered the answer's support: " << hinted[family] << ")\n";
  }
  // The comparison means something only when the fast path answers often on
  // problems that have a clear winner.
  EXPECT_GT(certified[NnlsFamily::MassBalance], count / 2);
  EXPECT_GT(certified[NnlsFamily::General], count / 3);
  // Offered the right support, the fast path proves it at least as often as
  // it finds it alone.
  EXPECT_GE(hinted[NnlsFamily::MassBalance], certified[NnlsFamily::MassBalance]);
}

}  // namespace
}  // namespace quarvel
