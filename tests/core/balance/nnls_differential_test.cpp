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
#include <string>

#include "core/balance/nnls.h"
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

TEST(SolveNonnegativeDifferential, FastPathGivesTheSearchResultBitForBit) {
  const std::size_t count = problems_per_family();
  const bool long_run = std::getenv("QUARVEL_NNLS_PROBLEMS") != nullptr;
  std::map<NnlsFamily, std::size_t> certified;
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
      const auto answer = solve_nonnegative(p.rows, p.target, p.n, p.closure);
      ASSERT_TRUE(same_bits(answer, reference)) << family_name(family) << " #" << i << "\n" << describe(p);
      // The search the solver falls back on, which passes over the subsets
      // that the rank of the rows proves singular.
      const auto pruned = solve_nonnegative_pruned(p.rows, p.target, p.n, p.closure, 1);
      ASSERT_TRUE(same_bits(pruned, reference)) << family_name(family) << " #" << i << "\n" << describe(p);
    }
  }
  for (NnlsFamily family : ALL_NNLS_FAMILIES) {
    std::cout << "[ certified ] " << family_name(family) << ": " << certified[family] << " of " << count << "\n";
  }
  // The comparison means something only when the fast path answers often on
  // problems that have a clear winner.
  EXPECT_GT(certified[NnlsFamily::MassBalance], count / 2);
  EXPECT_GT(certified[NnlsFamily::General], count / 3);
}

}  // namespace
}  // namespace quarvel
