#include "core/balance/nnls.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quarvel {

namespace {

// A pivot smaller than this fraction of the largest entry makes a system singular.
constexpr double SINGULAR_PIVOT = 1e-11;

// Largest subset system: 16 unknowns plus the Lagrange multiplier.
constexpr std::size_t MAX_SYSTEM = NNLS_MAX_UNKNOWNS + 1;

using FixedMatrix = std::array<std::array<double, MAX_SYSTEM>, MAX_SYSTEM>;
using FixedVector = std::array<double, MAX_SYSTEM>;

[[noreturn]] void too_many_unknowns() {
  std::fputs("at most 16 unknowns\n", stderr);
  std::abort();
}

// Row of the largest magnitude in column j at or below row j; the later row
// wins ties, and a NaN never displaces a candidate.
template <typename Matrix>
std::size_t pivot_row(const Matrix& m, std::size_t size, std::size_t j) {
  std::size_t p = j;
  double largest = std::abs(m[j][j]);
  for (std::size_t q = j + 1; q < size; ++q) {
    const double magnitude = std::abs(m[q][j]);
    if (magnitude >= largest) {
      p = q;
      largest = magnitude;
    }
  }
  return p;
}

// Gaussian elimination with partial pivoting on the leading size x size block,
// shared by the public solver (vectors) and the subset solver (fixed arrays).
// Destroys m and r. Returns false when the system is singular.
template <typename Matrix, typename Vector, typename Out>
bool eliminate_and_solve(Matrix& m, Vector& r, std::size_t size, Out& x) {
  if (size == 0) return false;
  double largest = 0.0;
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t k = 0; k < size; ++k) {
      const double magnitude = std::abs(m[i][k]);
      if (magnitude > largest) largest = magnitude;  // NaN entries are passed over
    }
  }
  if (largest == 0.0) return false;

  for (std::size_t j = 0; j < size; ++j) {
    const std::size_t p = pivot_row(m, size, j);
    // A NaN pivot fails this test and is not called singular.
    if (SINGULAR_PIVOT * largest > std::abs(m[p][j])) return false;
    std::swap(m[j], m[p]);
    std::swap(r[j], r[p]);
    for (std::size_t k = j + 1; k < size; ++k) {
      const double f = m[k][j] / m[j][j];
      if (f != 0.0) {
        for (std::size_t l = j; l < size; ++l) m[k][l] -= f * m[j][l];
        r[k] -= f * r[j];
      }
    }
  }

  for (std::size_t i = size; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t l = i + 1; l < size; ++l) sum += m[i][l] * x[l];
    x[i] = (r[i] - sum) / m[i][i];
  }
  return true;
}

// Residual sum of squares on a dense row-major copy of the design (n columns).
double residual_squares(const std::vector<double>& a, std::size_t row_count, std::size_t n, const double* x,
                        const std::vector<double>& b) {
  double total = 0.0;
  for (std::size_t i = 0; i < row_count; ++i) {
    const double* row = a.data() + i * n;
    double prediction = 0.0;
    for (std::size_t k = 0; k < n; ++k) prediction += row[k] * x[k];
    const double d = prediction - b[i];
    total += d * d;
  }
  return total;
}

}  // namespace

std::optional<NnlsSolution> solve_nonnegative(const DesignRows& rows, const std::vector<double>& target, std::size_t n,
                                              const std::optional<std::vector<std::size_t>>& closure) {
  if (n > NNLS_MAX_UNKNOWNS) too_many_unknowns();

  // Dense copy of the design and target; missing entries count as 0.
  const std::size_t row_count = rows.size();
  std::vector<double> a(row_count * n, 0.0);
  std::vector<double> b(row_count, 0.0);
  for (std::size_t i = 0; i < row_count; ++i) {
    for (std::size_t k = 0; k < n && k < rows[i].size(); ++k) a[i * n + k] = rows[i][k];
    if (i < target.size()) b[i] = target[i];
  }

  // Normal equations, formed once: every subset is assembled from them by index.
  FixedMatrix gram{};
  FixedVector atb{};
  for (std::size_t i = 0; i < row_count; ++i) {
    const double* row = a.data() + i * n;
    for (std::size_t k = 0; k < n; ++k) {
      atb[k] += row[k] * b[i];
      for (std::size_t l = 0; l < n; ++l) gram[k][l] += row[k] * row[l];
    }
  }

  std::array<bool, NNLS_MAX_UNKNOWNS> in_closure{};
  if (closure) {
    for (std::size_t index : *closure) {
      if (index < n) in_closure[index] = true;
    }
  }

  bool have_best = false;
  std::array<double, NNLS_MAX_UNKNOWNS> best{};
  double best_squares = 0.0;
  if (!closure) {
    // The all-zero solution is always admissible.
    have_best = true;
    for (std::size_t i = 0; i < row_count; ++i) best_squares += b[i] * b[i];
  }

  std::array<std::size_t, NNLS_MAX_UNKNOWNS> subset{};
  std::array<double, NNLS_MAX_UNKNOWNS> weight{};
  std::array<double, NNLS_MAX_UNKNOWNS> candidate{};
  FixedMatrix system;
  FixedVector rhs;
  FixedVector solution;
  const std::uint32_t mask_end = std::uint32_t{1} << n;
  for (std::uint32_t mask = 1; mask < mask_end; ++mask) {
    std::size_t size = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (mask & (std::uint32_t{1} << j)) subset[size++] = j;
    }

    std::size_t system_size = size;
    if (closure) {
      bool any_weight = false;
      for (std::size_t j = 0; j < size; ++j) {
        weight[j] = in_closure[subset[j]] ? 1.0 : 0.0;
        any_weight = any_weight || in_closure[subset[j]];
      }
      if (!any_weight) continue;
      system_size = size + 1;
    }

    for (std::size_t j = 0; j < size; ++j) {
      for (std::size_t k = 0; k < size; ++k) system[j][k] = gram[subset[j]][subset[k]];
      rhs[j] = atb[subset[j]];
    }
    if (closure) {
      for (std::size_t j = 0; j < size; ++j) {
        system[j][size] = weight[j];
        system[size][j] = weight[j];
      }
      system[size][size] = 0.0;
      rhs[size] = 1.0;
    }

    if (!eliminate_and_solve(system, rhs, system_size, solution)) continue;

    bool admissible = true;
    for (std::size_t j = 0; j < size; ++j) {
      // Negative zero passes: there is no tolerance.
      if (!std::isfinite(solution[j]) || solution[j] < 0.0) {
        admissible = false;
        break;
      }
    }
    if (!admissible) continue;

    candidate.fill(0.0);
    for (std::size_t j = 0; j < size; ++j) candidate[subset[j]] = solution[j];
    const double squares = residual_squares(a, row_count, n, candidate.data(), b);

    // Strictly smaller only: ties keep the smaller mask, and comparisons with
    // NaN are false, so NaN neither replaces nor is replaced.
    if (!have_best || squares < best_squares) {
      have_best = true;
      best = candidate;
      best_squares = squares;
    }
  }

  if (!have_best) return std::nullopt;
  NnlsSolution result;
  result.coefficients.assign(best.begin(), best.begin() + n);
  result.sum_of_squares = best_squares;
  return result;
}

std::optional<std::vector<double>> solve_linear_system(SquareMatrix matrix, std::vector<double> rhs) {
  const std::size_t size = matrix.size();
  if (size == 0) return std::nullopt;
  // A malformed system (rows or right-hand side of the wrong length) is no system.
  if (rhs.size() != size) return std::nullopt;
  for (const std::vector<double>& row : matrix) {
    if (row.size() != size) return std::nullopt;
  }
  std::vector<double> x(size, 0.0);
  if (!eliminate_and_solve(matrix, rhs, size, x)) return std::nullopt;
  return x;
}

double matrix_determinant(SquareMatrix matrix) {
  const std::size_t size = matrix.size();
  for (const std::vector<double>& row : matrix) {
    if (row.size() < size) return std::nan("");
  }
  double d = 1.0;
  for (std::size_t j = 0; j < size; ++j) {
    const std::size_t p = pivot_row(matrix, size, j);
    if (matrix[p][j] == 0.0) return 0.0;
    if (p != j) {
      std::swap(matrix[j], matrix[p]);
      d = -d;
    }
    d *= matrix[j][j];
    for (std::size_t k = j + 1; k < size; ++k) {
      const double f = matrix[k][j] / matrix[j][j];
      for (std::size_t l = j; l < size; ++l) matrix[k][l] -= f * matrix[j][l];
    }
  }
  return d;
}

double sum_of_squared_residuals(const DesignRows& rows, std::size_t n, const std::vector<double>& coefficients,
                                const std::vector<double>& target) {
  double total = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<double>& row = rows[i];
    double prediction = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      const double entry = k < row.size() ? row[k] : 0.0;
      const double coefficient = k < coefficients.size() ? coefficients[k] : 0.0;
      prediction += entry * coefficient;
    }
    const double d = prediction - (i < target.size() ? target[i] : 0.0);
    total += d * d;
  }
  return total;
}

}  // namespace quarvel
