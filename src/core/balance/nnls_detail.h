#pragma once
// What the exhaustive search and its certified fast path share: the problem in
// dense form with its normal equations, and the search's own way of solving one
// subset and of summing squared residuals. The fast path reuses these so that
// its answer is the search's to the last bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/balance/nnls.h"

namespace quarvel::nnls_detail {

// Largest subset system: 16 unknowns plus the Lagrange multiplier.
inline constexpr std::size_t MAX_SYSTEM = NNLS_MAX_UNKNOWNS + 1;

using FixedMatrix = std::array<std::array<double, MAX_SYSTEM>, MAX_SYSTEM>;
using FixedVector = std::array<double, MAX_SYSTEM>;
using Coefficients = std::array<double, NNLS_MAX_UNKNOWNS>;

struct DenseProblem {
  std::size_t row_count = 0;
  std::size_t n = 0;
  // Row-major design, row_count x n; entries the caller left out are 0.
  std::vector<double> a;
  std::vector<double> b;
  // G = A^T A and A^T b, summed row by row in row order.
  FixedMatrix gram{};
  FixedVector atb{};
  bool closed = false;
  std::array<bool, NNLS_MAX_UNKNOWNS> in_closure{};
};

DenseProblem dense_problem(const DesignRows& rows, const std::vector<double>& target, std::size_t n,
                           const std::optional<std::vector<std::size_t>>& closure);
DenseProblem dense_problem(RowBlock rows, const std::vector<double>& target, std::size_t n,
                           const std::optional<std::vector<std::size_t>>& closure);

// Solves subset `mask` as the search does. False when the search passes the
// subset over (closure with no member in it, singular system) or rejects its
// solution (a coefficient negative or not finite). Otherwise `x` holds the n
// coefficients (exactly 0 outside the subset) and, with a closure set,
// `multiplier` the Lagrange multiplier.
bool solve_subset(const DenseProblem& p, std::uint32_t mask, Coefficients& x, double& multiplier);

// The search's sum of squared residuals of x (n values) on the dense rows.
double residual_squares(const DenseProblem& p, const double* x);

// The sum of squares of the all-zero solution, as the search forms it.
double target_squares(const DenseProblem& p);

// The fast path: the search's result when it can be certified, else nothing.
std::optional<NnlsSolution> certified_solve(const DenseProblem& p);

}  // namespace quarvel::nnls_detail
