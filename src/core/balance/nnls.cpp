#include "core/balance/nnls.h"

#include "core/balance/nnls_detail.h"
#include "core/workers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quarvel {

using nnls_detail::Coefficients;
using nnls_detail::DenseProblem;
using nnls_detail::FixedMatrix;
using nnls_detail::FixedVector;

namespace {

// A pivot smaller than this fraction of the largest entry makes a system singular.
constexpr double SINGULAR_PIVOT = 1e-11;

// Below this many subsets per worker a thread costs more than it saves.
constexpr std::size_t MIN_MASKS_PER_WORKER = 512;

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

// One admissible subset solution as the search meets it.
struct Candidate {
  Coefficients x{};
  double squares = 0.0;
};

// What a run of consecutive masks contributes to the search: its first
// admissible candidate (which becomes the best when nothing came before it,
// even when its sum is not a number) and its earliest smallest candidate among
// those whose sum is a number (which replaces a best that is a number when
// strictly smaller). Folding the runs in mask order with merge_scan repeats the
// one-by-one rule exactly, however the masks were cut.
struct Scan {
  std::optional<Candidate> first;
  std::optional<Candidate> smallest;
};

void scan_masks(const DenseProblem& p, std::uint32_t begin, std::uint32_t end, Scan& scan) {
  Candidate candidate;
  double multiplier = 0.0;
  for (std::uint32_t mask = begin; mask < end; ++mask) {
    if (!nnls_detail::solve_subset(p, mask, candidate.x, multiplier)) continue;
    candidate.squares = nnls_detail::residual_squares(p, candidate.x.data());
    if (!scan.first) scan.first = candidate;
    // Strictly smaller only: ties keep the smaller mask; NaN compares false.
    if (!std::isnan(candidate.squares) && (!scan.smallest || candidate.squares < scan.smallest->squares)) {
      scan.smallest = candidate;
    }
  }
}

void merge_scan(std::optional<Candidate>& best, const Scan& scan) {
  if (!best) best = scan.first;
  if (!best || std::isnan(best->squares)) return;  // a best that is not a number stays
  if (scan.smallest && scan.smallest->squares < best->squares) best = scan.smallest;
}

NnlsSolution to_solution(const Candidate& best, std::size_t n) {
  NnlsSolution result;
  result.coefficients.assign(best.x.begin(), best.x.begin() + static_cast<std::ptrdiff_t>(n));
  result.sum_of_squares = best.squares;
  return result;
}

std::optional<NnlsSolution> enumerate(const DenseProblem& p, std::size_t threads) {
  std::optional<Candidate> best;
  if (!p.closed) {
    // The all-zero solution is always admissible and comes before every mask.
    best = Candidate{};
    best->squares = nnls_detail::target_squares(p);
  }
  const std::uint32_t mask_end = std::uint32_t{1} << p.n;
  const std::size_t masks = mask_end - 1;
  threads = std::max<std::size_t>(1, std::min(threads, masks));
  std::vector<Scan> scans(threads);
  run_in_chunks(masks, threads, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    scan_masks(p, static_cast<std::uint32_t>(begin + 1), static_cast<std::uint32_t>(end + 1), scans[chunk]);
  });
  for (const Scan& scan : scans) merge_scan(best, scan);
  if (!best) return std::nullopt;
  return to_solution(*best, p.n);
}

// The fast path, and the search when the fast path cannot prove its answer.
std::optional<NnlsSolution> solve_dense(const DenseProblem& p) {
  if (auto certified = nnls_detail::certified_solve(p)) return certified;
  const std::size_t masks = (std::size_t{1} << p.n) - 1;
  return enumerate(p, worker_count(masks, MIN_MASKS_PER_WORKER));
}

}  // namespace

namespace nnls_detail {

namespace {

// The normal equations, formed once: every subset is assembled from them by
// index. Products commute exactly and every entry sums its rows in row order,
// so the lower triangle is a copy of the upper one.
void form_normal_equations(DenseProblem& p, const std::optional<std::vector<std::size_t>>& closure) {
  const std::size_t n = p.n;
  for (std::size_t i = 0; i < p.row_count; ++i) {
    const double* row = p.a.data() + i * n;
    for (std::size_t k = 0; k < n; ++k) {
      p.atb[k] += row[k] * p.b[i];
      for (std::size_t l = k; l < n; ++l) p.gram[k][l] += row[k] * row[l];
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t l = 0; l < k; ++l) p.gram[k][l] = p.gram[l][k];
  }
  if (closure) {
    p.closed = true;
    for (std::size_t index : *closure) {
      if (index < n) p.in_closure[index] = true;
    }
  }
}

}  // namespace

DenseProblem dense_problem(const DesignRows& rows, const std::vector<double>& target, std::size_t n,
                           const std::optional<std::vector<std::size_t>>& closure) {
  if (n > NNLS_MAX_UNKNOWNS) too_many_unknowns();
  DenseProblem p;
  p.row_count = rows.size();
  p.n = n;
  p.a.assign(p.row_count * n, 0.0);
  p.b.assign(p.row_count, 0.0);
  for (std::size_t i = 0; i < p.row_count; ++i) {
    for (std::size_t k = 0; k < n && k < rows[i].size(); ++k) p.a[i * n + k] = rows[i][k];
    if (i < target.size()) p.b[i] = target[i];
  }
  form_normal_equations(p, closure);
  return p;
}

DenseProblem dense_problem(RowBlock rows, const std::vector<double>& target, std::size_t n,
                           const std::optional<std::vector<std::size_t>>& closure) {
  if (n > NNLS_MAX_UNKNOWNS) too_many_unknowns();
  DenseProblem p;
  p.row_count = rows.row_count;
  p.n = n;
  p.a.assign(rows.values, rows.values + rows.row_count * n);
  p.b.assign(p.row_count, 0.0);
  for (std::size_t i = 0; i < p.row_count && i < target.size(); ++i) p.b[i] = target[i];
  form_normal_equations(p, closure);
  return p;
}

bool solve_subset(const DenseProblem& p, std::uint32_t mask, Coefficients& x, double& multiplier) {
  std::array<std::size_t, NNLS_MAX_UNKNOWNS> subset;
  std::size_t size = 0;
  for (std::size_t j = 0; j < p.n; ++j) {
    if (mask & (std::uint32_t{1} << j)) subset[size++] = j;
  }

  FixedMatrix system;
  FixedVector rhs;
  FixedVector solution;
  std::size_t system_size = size;
  if (p.closed) {
    bool any_weight = false;
    for (std::size_t j = 0; j < size; ++j) any_weight = any_weight || p.in_closure[subset[j]];
    if (!any_weight) return false;
    system_size = size + 1;
  }
  for (std::size_t j = 0; j < size; ++j) {
    for (std::size_t k = 0; k < size; ++k) system[j][k] = p.gram[subset[j]][subset[k]];
    rhs[j] = p.atb[subset[j]];
  }
  if (p.closed) {
    for (std::size_t j = 0; j < size; ++j) {
      const double weight = p.in_closure[subset[j]] ? 1.0 : 0.0;
      system[j][size] = weight;
      system[size][j] = weight;
    }
    system[size][size] = 0.0;
    rhs[size] = 1.0;
  }

  if (!eliminate_and_solve(system, rhs, system_size, solution)) return false;
  for (std::size_t j = 0; j < size; ++j) {
    // Negative zero passes: there is no tolerance. The multiplier is not tested.
    if (!std::isfinite(solution[j]) || solution[j] < 0.0) return false;
  }
  x.fill(0.0);
  for (std::size_t j = 0; j < size; ++j) x[subset[j]] = solution[j];
  multiplier = p.closed ? solution[size] : 0.0;
  return true;
}

double residual_squares(const DenseProblem& p, const double* x) {
  double total = 0.0;
  for (std::size_t i = 0; i < p.row_count; ++i) {
    const double* row = p.a.data() + i * p.n;
    double prediction = 0.0;
    for (std::size_t k = 0; k < p.n; ++k) prediction += row[k] * x[k];
    const double d = prediction - p.b[i];
    total += d * d;
  }
  return total;
}

double target_squares(const DenseProblem& p) {
  double total = 0.0;
  for (double value : p.b) total += value * value;
  return total;
}

}  // namespace nnls_detail

std::optional<NnlsSolution> solve_nonnegative(const DesignRows& rows, const std::vector<double>& target, std::size_t n,
                                              const std::optional<std::vector<std::size_t>>& closure) {
  return solve_dense(nnls_detail::dense_problem(rows, target, n, closure));
}

std::optional<NnlsSolution> solve_nonnegative_block(RowBlock rows, const std::vector<double>& target, std::size_t n,
                                                    const std::optional<std::vector<std::size_t>>& closure) {
  return solve_dense(nnls_detail::dense_problem(rows, target, n, closure));
}

std::optional<NnlsSolution> solve_nonnegative_exhaustive(const DesignRows& rows, const std::vector<double>& target,
                                                         std::size_t n,
                                                         const std::optional<std::vector<std::size_t>>& closure,
                                                         std::size_t threads) {
  return enumerate(nnls_detail::dense_problem(rows, target, n, closure), threads);
}

std::optional<NnlsSolution> solve_nonnegative_certified(const DesignRows& rows, const std::vector<double>& target,
                                                        std::size_t n,
                                                        const std::optional<std::vector<std::size_t>>& closure) {
  return nnls_detail::certified_solve(nnls_detail::dense_problem(rows, target, n, closure));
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

double sum_of_squared_residuals_block(RowBlock rows, std::size_t n, const std::vector<double>& coefficients,
                                      const std::vector<double>& target) {
  double total = 0.0;
  for (std::size_t i = 0; i < rows.row_count; ++i) {
    const double* row = rows.values + i * n;
    double prediction = 0.0;
    for (std::size_t k = 0; k < n; ++k) prediction += row[k] * (k < coefficients.size() ? coefficients[k] : 0.0);
    const double d = prediction - (i < target.size() ? target[i] : 0.0);
    total += d * d;
  }
  return total;
}

}  // namespace quarvel
