#pragma once
// Non-negative least squares for the small problems of the mass balance. The
// result is defined by an exhaustive search: every non-empty subset of at most
// 16 unknowns is solved through its normal equations, and the admissible
// solution with the smallest residual sum of squares wins. An optional closure
// set forces the listed coefficients that take part to sum to exactly 1
// (Lagrange multiplier).
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace quarvel {

// The solver's hard limit; callers refuse larger problems with their own message.
inline constexpr std::size_t NNLS_MAX_UNKNOWNS = 16;

// One row per observed quantity (already divided by its scale), n entries each.
using DesignRows = std::vector<std::vector<double>>;
// A square matrix as a list of rows of equal length.
using SquareMatrix = std::vector<std::vector<double>>;

struct NnlsSolution {
  // n values; unknowns outside the winning subset are exactly 0.
  std::vector<double> coefficients;
  // Residual sum of squares of `coefficients` on the rows and target passed in.
  double sum_of_squares = 0.0;
};

// Solves min |A x - b|^2 subject to x >= 0 (and the closure, when given). The
// answer is defined as the winner of the exhaustive search below; an active-set
// method usually finds that winner's subset directly and a certificate proves
// that no other subset can win, and when the proof fails the search runs. Either
// way the result is the same, bit for bit.
// Without a closure set the result is always present (the all-zero solution is
// admissible); with one it is absent when no subset gives an admissible solution.
// Preconditions: n <= 16 (more stops the program with "at most 16 unknowns"),
// every row has at least n entries and target has one value per row (entries
// that are missing count as 0, so a careless caller gets a wrong answer, never
// a crash).
std::optional<NnlsSolution> solve_nonnegative(const DesignRows& rows, const std::vector<double>& target,
                                              std::size_t n,
                                              const std::optional<std::vector<std::size_t>>& closure = std::nullopt);

// The same design as one row-major block of row_count rows of n values each,
// for callers that build their rows in place.
struct RowBlock {
  const double* values = nullptr;
  std::size_t row_count = 0;
};
std::optional<NnlsSolution> solve_nonnegative_block(RowBlock rows, const std::vector<double>& target, std::size_t n,
                                                    const std::optional<std::vector<std::size_t>>& closure);

// Buffers of the solver kept from one solve to the next, for callers that
// solve many problems of one size in turn (the Monte Carlo draws): once they
// have grown to the size of the problem, a solve that the fast path answers
// allocates nothing, and neither does the search on one worker.
class NnlsWorkspace {
 public:
  NnlsWorkspace();
  ~NnlsWorkspace();
  NnlsWorkspace(NnlsWorkspace&&) noexcept;
  NnlsWorkspace& operator=(NnlsWorkspace&&) noexcept;

  // The answer of the last solve that had one: n coefficients, and the sum of
  // squares.
  const double* coefficients() const;
  double sum_of_squares() const;

  // Room for the next problem, for a caller that builds it in place rather
  // than copies it in, then calls solve_nonnegative_in_place: row_count rows
  // of n values each, row-major, and (target_room, after design_room) one
  // target value per row. Their values until written are unspecified.
  double* design_room(std::size_t row_count, std::size_t n);
  double* target_room();
  // The rows of the problem in the room, as the last solve read them.
  const double* design() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  friend bool solve_nonnegative_in_place(bool closed, NnlsWorkspace& workspace);
};

// solve_nonnegative_block's answer, bit for bit, into the workspace: false
// where it gives nothing. `target` holds one value per row; `closed` closes
// over all n unknowns. The workspace offers the support of its last answer to
// the fast path first (a problem much like the last one mostly keeps it),
// which saves time and never changes the answer.
bool solve_nonnegative_into(RowBlock rows, const double* target, std::size_t n, bool closed,
                            NnlsWorkspace& workspace);

// The same for the problem built in the workspace's room (design_room and
// target_room); `closed` closes over all n unknowns.
bool solve_nonnegative_in_place(bool closed, NnlsWorkspace& workspace);

// The definition of the result: every subset is solved through its normal
// equations, in increasing bit-mask order; solutions with a negative or
// non-finite coefficient are rejected and the smallest sum of squares wins (ties
// keep the smaller mask; a sum that is not a number never replaces a best, and a
// best that is not a number is never replaced). The masks are spread over
// `threads` workers and merged by the same rule, so the thread count never
// changes the answer.
std::optional<NnlsSolution> solve_nonnegative_exhaustive(
    const DesignRows& rows, const std::vector<double>& target, std::size_t n,
    const std::optional<std::vector<std::size_t>>& closure = std::nullopt, std::size_t threads = 1);

// The search as the solver runs it when the fast path cannot answer: the same
// answer as the exhaustive search, bit for bit, but the subsets of more
// unknowns than the rows can resolve (more than the number of rows, one more
// with a closure) are passed over unsolved wherever a rounding analysis shows
// that the search's elimination would call them singular. `threads` 0 lets
// the work decide.
std::optional<NnlsSolution> solve_nonnegative_pruned(
    const DesignRows& rows, const std::vector<double>& target, std::size_t n,
    const std::optional<std::vector<std::size_t>>& closure = std::nullopt, std::size_t threads = 0);

// The fast path alone: the exhaustive search's result when the certificate
// proves which subset wins, nothing when it cannot (the problem is then left to
// the search). Never gives an answer that differs from the search.
std::optional<NnlsSolution> solve_nonnegative_certified(
    const DesignRows& rows, const std::vector<double>& target, std::size_t n,
    const std::optional<std::vector<std::size_t>>& closure = std::nullopt);

// Gaussian elimination with partial pivoting (the later row wins ties); a pivot
// below 1e-11 times the largest entry of the matrix is singular. The solution is
// not tested for finiteness. Takes the matrix by value and eliminates in place.
std::optional<std::vector<double>> solve_linear_system(SquareMatrix matrix, std::vector<double> rhs);

// Determinant by elimination with partial pivoting, no tolerance: only a pivot
// exactly 0 gives 0. An empty matrix has determinant 1.
double matrix_determinant(SquareMatrix matrix);

// Sum over rows, in row order, of (prediction - target)^2, the prediction of a
// row being the sum of its first n entries times the coefficients, first column
// to last.
double sum_of_squared_residuals(const DesignRows& rows, std::size_t n, const std::vector<double>& coefficients,
                                const std::vector<double>& target);
double sum_of_squared_residuals_block(RowBlock rows, std::size_t n, const std::vector<double>& coefficients,
                                      const std::vector<double>& target);

}  // namespace quarvel
