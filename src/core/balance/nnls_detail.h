#pragma once
// What the exhaustive search and its certified fast path share: the problem in
// dense form with its normal equations, and the search's own way of solving one
// subset and of summing squared residuals. The fast path reuses these so that
// its answer is the search's to the last bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/balance/nnls.h"

namespace quarvel::nnls_detail {

// Largest subset system: 16 unknowns plus the Lagrange multiplier.
inline constexpr std::size_t MAX_SYSTEM = NNLS_MAX_UNKNOWNS + 1;

// A pivot smaller than this fraction of the largest entry makes a system singular.
inline constexpr double SINGULAR_PIVOT = 1e-11;

// The rounding analysis of the shortcuts: the unit roundoff, and gamma_k
// (k unit roundoffs, the error of k chained operations), rounded up.
inline constexpr double UNIT_ROUNDOFF = 0x1p-53;
inline constexpr double rounding_gamma(std::size_t k) { return 1.01 * static_cast<double>(k) * UNIT_ROUNDOFF; }
// Entries outside this range (or results of products of them) could leave the
// range where rounding is relative; the shortcuts leave such problems alone.
inline constexpr double SMALLEST_ENTRY = 0x1p-400;
inline constexpr double LARGEST_ENTRY = 0x1p400;
// Beyond this condition number of a Gram matrix the error model is not trusted.
inline constexpr double MAX_CONDITION = 1e10;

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

// The same outcome as solve_subset, bit for bit, by the same elimination
// taken column by column: the entries of a column receive the updates of the
// earlier steps in the same order, so every value is the same, but a singular
// system stops after the columns up to its failing pivot (those read so far
// give a threshold below the whole system's).
bool solve_subset_by_columns(const DenseProblem& p, std::uint32_t mask, Coefficients& x, double& multiplier);

// The search's sum of squared residuals of x (n values) on the dense rows.
double residual_squares(const DenseProblem& p, const double* x);

// The sum of squares of the all-zero solution, as the search forms it.
double target_squares(const DenseProblem& p);

// True when every entry is 0 or of a magnitude within [SMALLEST_ENTRY,
// LARGEST_ENTRY] (so also finite).
bool entries_in_safe_range(const std::vector<double>& values);

// Completes p, whose a and b already hold a design of row_count rows of n
// values and its target, reusing its buffers; `closed` closes over all n
// unknowns.
void complete_dense_problem(DenseProblem& p, std::size_t row_count, std::size_t n, bool closed);

// The fast path: the search's result when it can be certified, else nothing.
std::optional<NnlsSolution> certified_solve(const DenseProblem& p);
// The same into an array: false where certified_solve gives nothing. `hint`
// (a subset mask, 0 for none) is tried first as the proposed support, as the
// support of an earlier, similar problem; it changes how fast the answer comes,
// never the answer.
bool certified_solve_into(const DenseProblem& p, Coefficients& x, double& squares, std::uint32_t hint = 0);

// The fast path's room for its proposed supports, whose factors take several
// kilobytes: a solve given fresh room clears them all first, which cost a
// Monte Carlo draw more than its elimination. A caller that solves many
// problems keeps one and passes it each time; what it holds between solves
// never changes an answer.
struct ProposalRoom;
struct ProposalRoomDeleter {
  void operator()(ProposalRoom* room) const;
};
using KeptProposalRoom = std::unique_ptr<ProposalRoom, ProposalRoomDeleter>;
KeptProposalRoom make_proposal_room();
bool certified_solve_into(const DenseProblem& p, Coefficients& x, double& squares, std::uint32_t hint,
                          ProposalRoom& room);

// Subsets of more unknowns than the rows can resolve. With m rows (and a
// closure, one more constraint) at most r = m (m + 1) unknowns are independent,
// so a subset of more than r unknowns has a singular system in exact arithmetic;
// a rounding analysis shows that the search's elimination calls it singular
// too for every subset whose lowest r + 1 unknowns pass its test, or failing
// that whose lowest r + 2 pass it one step later. The subsets it cannot cover
// are handed on as open prefixes and solved as before.
enum class ClosureRole {
  None,      // no closure: r = m
  Bordered,  // the weight row adds to the rank: r = m + 1
  InRows,    // the weights lie (nearly) in the row space of the design: r = m
};

struct SingularProof {
  // False when no subset is covered (too many rows for the argument, or
  // entries outside the range of the rounding analysis): solve them all.
  bool active = false;
  // r: subsets of at most r unknowns are always solved.
  std::size_t independent = 0;
  ClosureRole closure_role = ClosureRole::None;
  // c^2, a power of two near the Gram diagonal, for the bordered weight row.
  double closure_scale = 1.0;
  // The matrix whose factors bound the null vectors: the Gram matrix, plus
  // c^2 where both unknowns carry a weight of a bordered weight row.
  FixedMatrix h{};
  // What the rounding analysis allows: the pivot bound per unit of |v|_1 and
  // the budget below the threshold, both relative to the largest entry.
  double per_entry = 0.0;
  double pivot_budget = 0.0;
  // The same one elimination step later, for prefixes of r + 2 unknowns.
  double deeper_per_entry = 0.0;
  double deeper_pivot_budget = 0.0;
};

SingularProof singular_proof(const DenseProblem& p);

// Receives the open prefixes: every subset of more than r unknowns whose
// lowest `depth` unknowns are exactly `lowest` must be solved.
class OpenPrefixes {
 public:
  virtual void open(std::uint32_t lowest, std::size_t depth) = 0;
  // The subset itself (of more than r unknowns) must be solved.
  virtual void open_alone(std::uint32_t subset) = 0;

 protected:
  ~OpenPrefixes() = default;
};

// The proof splits into branches, one per pair of lowest unknowns (first <
// second) of the prefixes; the open prefixes of all branches together cover
// every subset of more than r unknowns the proof leaves to the search, each once.
std::size_t proof_branch_count(const DenseProblem& p, const SingularProof& proof);
void prove_branch(const DenseProblem& p, const SingularProof& proof, std::size_t branch, OpenPrefixes& sink);

// All open prefixes at once, and whether the search may pass over a subset
// unsolved (for tests).
struct SingularSubsets {
  SingularProof proof;
  struct Open {
    std::uint32_t lowest = 0;
    std::size_t depth = 0;
    // Only the subset `lowest` itself, not those above it.
    bool alone = false;
  };
  std::vector<Open> open;
};
SingularSubsets singular_subsets(const DenseProblem& p);
bool proven_singular(const SingularSubsets& singular, std::uint32_t mask);

}  // namespace quarvel::nnls_detail
