// Subsets that the rows cannot resolve, shown singular before they are solved.
// A design of m rows has rank at most m, so every subset of more than r = m
// unknowns (without a closure) has a singular system in exact arithmetic; with
// a closure the weight row adds one to the rank (r = m + 1), unless the weights
// lie in the row space of the design, as when every column sums to the same
// total (r = m again, up to the rounding of that total). The search's
// elimination meets rounded numbers, though, and calls a system singular only
// when a pivot falls below SINGULAR_PIVOT times its largest entry L; this file
// shows that it does, for every subset whose lowest r + 1 unknowns T' pass
// the test below.
//
// The argument. Let S hold more than r unknowns with T' its lowest r + 1, so
// the first r + 1 columns C of S's system are the Gram columns of T' (with the
// closure row of weights w at the bottom). Take the exact vector v = (z, 1)
// with A_T' v = 0 (and w_T' . v = 0 where the weight row counts): with T the
// first r of T' and B the square matrix A_T (or [A_T; c w_T], any c != 0),
// z = -B^-1 (a_t or [a_t; c w_t]). A Gram row k of C then gives
// C_k . v = F_k . v, F the rounding of the Gram matrix, |F_kl| <= gamma_m |a_k|
// |a_l| <= gamma_m L / (1 - gamma_m) (S's system holds every |a_k|^2 on its
// diagonal); the weight row gives omega = w_T' . v, which is 0 where the
// weights count in B, and otherwise (w - A^T y)_T' . v for any y, at most
// delta |v|_1 with delta the distance of w from the row space (L >= 1, as a
// subset the search solves holds a weight).
// Elimination with partial pivoting keeps each row's product with v small:
// its multipliers are at most 1, so q_k = (row k) . v at most doubles per step,
// plus the rounding of the step, at most 3.0001 u 2^t L |v|_1 (entries at step
// t are at most 2^t L). After r steps a row is (0, ..., 0, s_k) and
// q_k = s_k v_r = s_k, so the pivot of step r is at most
//   2^r L |v|_1 (gamma_m / (1 - gamma_m) + 1.5001 r u + delta),
// and below SINGULAR_PIVOT L when |v|_1 is small enough. An earlier
// pivot below the threshold ends the elimination as singular too. (Results in
// the subnormal range add errors below 2^-1074 per operation, which the slack
// of 1 % covers by far: entries lie within 2^-400 .. 2^400, so L >= 2^-800
// whenever S has a non-zero column, and a system of zeros is singular anyway.)
//
// Nothing in this needs v to sit on exactly r + 1 columns: for any d >= r,
// an exact v on the first d + 1 columns of S's system with v_d = 1 bounds the
// pivot of step d by the same expression with d in place of r. So where T'
// fails, S's lowest r + 2 unknowns T' + u are tried with d = r + 1 and
// v = (z, 0, 1): 0 on one unknown i of T, z over the basis R = T' - i
// (B = A_R, or [A_R; c w_R]), 1 on u.
//
// |v|_1 <= 1 + sqrt(r) |rhs| / sigma_min(B), or more closely through a computed
// z^: |z - z^| <= |B z^ + rhs| / sigma_min(B), the residual summed with its
// rounding. sigma_min(B)^2 is the smallest
// eigenvalue of H = B^T B = A_T^T A_T (+ c^2 w_T w_T^T), bounded from below by
// the Cholesky factor of the computed H and its inverse, less the errors of
// forming and factoring it. The factor and its inverse grow one unknown at a
// time along the prefixes of a depth-first walk, so the whole proof costs a few
// operations per prefix.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/balance/nnls_detail.h"

namespace quarvel::nnls_detail {

namespace {

constexpr std::size_t N_MAX = NNLS_MAX_UNKNOWNS;

constexpr std::uint32_t bit(std::size_t j) { return std::uint32_t{1} << j; }

// How far the weights lie from the row space of the design: with y the
// least-squares fit of w by the rows, an upper bound on every |w_j - (A^T y)_j|
// (with the rounding of forming it), or nothing when the fit fails. As
// A_T' v = 0, the weight row then gives |w_T' . v| = |(w - A^T y)_T' . v|, at
// most this bound times |v|_1.
std::optional<double> distance_from_row_space(const DenseProblem& p) {
  const std::size_t m = p.row_count;
  if (m > N_MAX) return std::nullopt;
  // Normal equations of min |A^T y - w|: (A A^T) y = A w, by Cholesky.
  FixedMatrix g{};
  FixedVector y{};
  for (std::size_t i = 0; i < m; ++i) {
    const double* row_i = p.a.data() + i * p.n;
    for (std::size_t j = 0; j < p.n; ++j) y[i] += p.in_closure[j] ? row_i[j] : 0.0;
    for (std::size_t k = 0; k <= i; ++k) {
      const double* row_k = p.a.data() + k * p.n;
      double s = 0.0;
      for (std::size_t j = 0; j < p.n; ++j) s += row_i[j] * row_k[j];
      g[i][k] = s;
    }
  }
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t k = 0; k <= i; ++k) {
      double s = g[i][k];
      for (std::size_t t = 0; t < k; ++t) s -= g[i][t] * g[k][t];
      if (k < i) {
        g[i][k] = s / g[k][k];
      } else {
        if (!(s > 1e-12 * g[i][i])) return std::nullopt;
        g[i][i] = std::sqrt(s);
      }
    }
  }
  auto solve = [&](FixedVector& v) {
    for (std::size_t i = 0; i < m; ++i) {
      double s = v[i];
      for (std::size_t t = 0; t < i; ++t) s -= g[i][t] * v[t];
      v[i] = s / g[i][i];
    }
    for (std::size_t i = m; i-- > 0;) {
      double s = v[i];
      for (std::size_t t = i + 1; t < m; ++t) s -= g[t][i] * v[t];
      v[i] = s / g[i][i];
    }
  };
  solve(y);
  // One step of refinement: the normal equations square the conditioning,
  // and the fit is wanted to the rounding of the columns' totals.
  FixedVector correction{};
  for (std::size_t j = 0; j < p.n; ++j) {
    double fitted = 0.0;
    for (std::size_t i = 0; i < m; ++i) fitted += p.a[i * p.n + j] * y[i];
    const double miss = (p.in_closure[j] ? 1.0 : 0.0) - fitted;
    for (std::size_t i = 0; i < m; ++i) correction[i] += p.a[i * p.n + j] * miss;
  }
  solve(correction);
  for (std::size_t i = 0; i < m; ++i) y[i] += correction[i];
  double distance = 0.0;
  for (std::size_t j = 0; j < p.n; ++j) {
    double fitted = 0.0;
    double magnitude = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      const double term = p.a[i * p.n + j] * y[i];
      fitted += term;
      magnitude += std::abs(term);
    }
    const double weight = p.in_closure[j] ? 1.0 : 0.0;
    // The sum rounds by at most gamma_m of its terms, the difference (the
    // weight is exact) by a unit roundoff of itself.
    distance = std::max(distance, std::abs(fitted - weight) * (1.0 + UNIT_ROUNDOFF) + rounding_gamma(m) * magnitude);
  }
  if (!std::isfinite(distance)) return std::nullopt;
  return distance * (1.0 + rounding_gamma(4));
}

// The Cholesky factor of H on a list of unknowns (and its inverse), one row
// per unknown, grown and shrunk at the end.
// Only what has been appended is read: the arrays are left uncleared, which
// cost a walk as much as its first prefixes.
struct PathFactor {
  std::array<std::size_t, N_MAX> path;
  FixedMatrix lower;
  FixedVector inverse_diagonal;
  // Rows of the inverse of the factor.
  FixedMatrix inverse;
  // Over the first d rows: the squares of the inverse and the trace of H.
  std::array<double, N_MAX + 1> inverse_squares{};
  std::array<double, N_MAX + 1> trace{};
};

// What the argument allows after a number of elimination steps: the pivot
// bound per unit of |v|_1 and the budget below the threshold.
struct StepBounds {
  double per_entry = 0.0;
  double pivot_budget = 0.0;
};

// A walk over the prefixes T' of one branch, depth first, with the Cholesky
// factor of H (and its inverse) for the current path, one row per depth.
// A prefix T' that the argument cannot cover (its null vector normalised on
// t is long, as when T is nearly dependent) is tried once more one unknown
// deeper: the prefixes T' + u have a null vector with v_u = 1 and v_i = 0 for
// one unknown i of T, over the basis R = T' - i, which is short when i is the
// culprit of T's near dependence. One step more doubles the bound, but most
// of the subsets above such a T' are then covered, and T' alone is solved.
class PrefixWalk {
 public:
  PrefixWalk(const DenseProblem& p, const SingularProof& proof, OpenPrefixes& sink)
      : p_(p), proof_(proof), r_(proof.independent), sink_(sink) {}

  void branch(std::size_t first, std::size_t second) {
    // The prefixes whose lowest unknown alone fails are reported by the
    // first branch of that unknown only.
    const bool reports_first = second == first + 1;
    if (!append(walk_, 0, first)) {
      if (reports_first) sink_.open(bit(first), 1);
      return;
    }
    if (r_ > 1) {
      step(1, second, bit(first) | bit(second));
      return;
    }
    const std::optional<double> eigen_low = eigenvalue_bound(walk_);
    if (!eigen_low) {
      if (reports_first) sink_.open(bit(first), 1);
      return;
    }
    cover_completions(walk_, second, second + 1, *eigen_low, bit(first), true);
  }

 private:
  const DenseProblem& p_;
  const SingularProof& proof_;
  std::size_t r_;
  OpenPrefixes& sink_;
  PathFactor walk_;
  // The basis R of a deeper try.
  PathFactor deeper_;

  void step(std::size_t depth, std::size_t j, std::uint32_t with) {
    if (!append(walk_, depth, j)) {
      sink_.open(with, depth + 1);
      return;
    }
    if (depth + 1 < r_) {
      // Room for the r - depth - 1 unknowns of T' after the next one.
      for (std::size_t next = j + 1; next + (r_ - depth - 1) < p_.n; ++next) step(depth + 1, next, with | bit(next));
      return;
    }
    // The path is T: every t above it completes a T'.
    const std::optional<double> eigen_low = eigenvalue_bound(walk_);
    if (!eigen_low) {
      // T itself is (nearly) dependent, so no T' passes: each goes deeper
      // at once, without the unknown of T that the others explain best.
      const std::size_t drop = most_dependent(walk_);
      for (std::size_t t = j + 1; t < p_.n; ++t) cover_deeper(with | bit(t), drop, t);
      return;
    }
    cover_completions(walk_, j + 1, p_.n, *eigen_low, with, true);
  }

  // The place on the path of the unknown that the others fit best: the
  // largest H_qq (H^-1)_qq, (H^-1)_qq being the squares of column q of the
  // factor's inverse.
  std::size_t most_dependent(const PathFactor& f) const {
    std::size_t most = 0;
    double largest = -1.0;
    for (std::size_t q = 0; q < r_; ++q) {
      double squares = 0.0;
      for (std::size_t k = q; k < r_; ++k) squares += f.inverse[k][q] * f.inverse[k][q];
      const double inflation = entry(f.path[q], f.path[q]) * squares;
      if (inflation > largest) {
        largest = inflation;
        most = q;
      }
    }
    return most;
  }

  double entry(std::size_t i, std::size_t j) const { return proof_.h[i][j]; }

  // Row `depth` of the factor and of its inverse for unknown j; false when H
  // is not (numerically) positive definite on the path. A form for each
  // depth, its loops unrolled: the same operations in the same order.
  bool append(PathFactor& f, std::size_t depth, std::size_t j) const {
    using Append = bool (*)(const PrefixWalk&, PathFactor&, std::size_t);
    static constexpr auto BY_DEPTH = []<std::size_t... K>(std::index_sequence<K...>) {
      return std::array<Append, sizeof...(K)>{&PrefixWalk::append_at<K>...};
    }(std::make_index_sequence<N_MAX>{});
    return BY_DEPTH[depth](*this, f, j);
  }

  template <std::size_t K>
  static bool append_at(const PrefixWalk& walk, PathFactor& f, std::size_t j) {
    double rest = walk.entry(j, j);
#pragma GCC unroll 16
    for (std::size_t i = 0; i < K; ++i) {
      double v = walk.entry(f.path[i], j);
#pragma GCC unroll 16
      for (std::size_t t = 0; t < i; ++t) v -= f.lower[i][t] * f.lower[K][t];
      v *= f.inverse_diagonal[i];
      f.lower[K][i] = v;
      rest -= v * v;
    }
    if (!(rest > 0.0)) return false;
    f.lower[K][K] = std::sqrt(rest);
    f.inverse_diagonal[K] = 1.0 / f.lower[K][K];
    double squares = f.inverse_diagonal[K] * f.inverse_diagonal[K];
    f.inverse[K][K] = f.inverse_diagonal[K];
#pragma GCC unroll 16
    for (std::size_t column = 0; column < K; ++column) {
      double s = 0.0;
#pragma GCC unroll 16
      for (std::size_t t = column; t < K; ++t) s += f.lower[K][t] * f.inverse[t][column];
      f.inverse[K][column] = -s * f.inverse_diagonal[K];
      squares += f.inverse[K][column] * f.inverse[K][column];
    }
    f.path[K] = j;
    f.inverse_squares[K + 1] = f.inverse_squares[K] + squares;
    f.trace[K + 1] = f.trace[K] + walk.entry(j, j);
    return std::isfinite(f.inverse_squares[K + 1]);
  }

  // Lower bound of the smallest eigenvalue of the exact H of the r unknowns
  // of the path: 1 / |L^-1|_F^2 of the computed factor, less the errors of
  // forming and factoring H. Nothing when it is not clearly positive definite.
  std::optional<double> eigenvalue_bound(const PathFactor& f) const {
    const double trace = f.trace[r_];
    const double bound = 0.9 / f.inverse_squares[r_] -
                         1.1 * (rounding_gamma(2 * r_ + 2) + rounding_gamma(p_.row_count + 1)) * trace;
    if (!(bound > 0.0) || !(trace / bound <= MAX_CONDITION)) return std::nullopt;
    return bound;
  }

  // Opens the prefixes `with` + t, for t in [from, to), that the argument
  // cannot cover over the basis of f: those whose subsets it cannot show all
  // singular. `first_try`: the prefixes are T' (r + 1 unknowns, r steps),
  // else T' + u (one step more), never tried deeper.
  void cover_completions(const PathFactor& f, std::size_t from, std::size_t to, double eigen_low,
                         std::uint32_t with, bool first_try) {
    // One form for each r, its loops over the basis unrolled: the loops'
    // overhead cost more than their arithmetic.
    using Cover = void (*)(PrefixWalk&, const PathFactor&, std::size_t, std::size_t, double, std::uint32_t, bool);
    static constexpr auto BY_R = []<std::size_t... R>(std::index_sequence<0, R...>) {
      return std::array<Cover, sizeof...(R) + 1>{nullptr, &PrefixWalk::cover_completions_of<R>...};
    }(std::make_index_sequence<N_MAX>{});
    BY_R[r_](*this, f, from, to, eigen_low, with, first_try);
  }

  template <std::size_t R>
  static void cover_completions_of(PrefixWalk& walk, const PathFactor& f, std::size_t from, std::size_t to,
                                   double eigen_low, std::uint32_t with, bool first_try) {
    walk.cover_completions_fixed<R>(f, from, to, eigen_low, with, first_try);
  }

  template <std::size_t R>
  void cover_completions_fixed(const PathFactor& f, std::size_t from, std::size_t to, double eigen_low,
                               std::uint32_t with, bool first_try) {
    const StepBounds bounds = first_try ? StepBounds{proof_.per_entry, proof_.pivot_budget}
                                        : StepBounds{proof_.deeper_per_entry, proof_.deeper_pivot_budget};
    const double sigma = std::sqrt(eigen_low);
    const double root_r = std::sqrt(static_cast<double>(R));
    const double widen = 1.0 + rounding_gamma(p_.row_count + 4);
    const double g_sum = rounding_gamma(R + 1);
    const bool bordered = proof_.closure_role == ClosureRole::Bordered;
    for (std::size_t t = from; t < to; ++t) {
      // |z|_1 <= sqrt(r) |rhs| / sigma may already do; the others are
      // settled through z^.
      const double rhs_squares = entry(t, t) * (1.0 + 2.0 * rounding_gamma(p_.row_count) + 2.0 * UNIT_ROUNDOFF);
      if (bounds.per_entry * (1.0 + root_r * std::sqrt(rhs_squares) / sigma) * widen < bounds.pivot_budget) continue;
      // z^ from H z^ = -(H's column t on the path).
      std::array<double, R> z;
#pragma GCC unroll 16
      for (std::size_t q = 0; q < R; ++q) z[q] = -entry(f.path[q], t);
#pragma GCC unroll 16
      for (std::size_t i = 0; i < R; ++i) {
#pragma GCC unroll 16
        for (std::size_t q = 0; q < i; ++q) z[i] -= f.lower[i][q] * z[q];
        z[i] *= f.inverse_diagonal[i];
      }
#pragma GCC unroll 16
      for (std::size_t back = 0; back < R; ++back) {
        const std::size_t i = R - 1 - back;
#pragma GCC unroll 16
        for (std::size_t q = i + 1; q < R; ++q) z[i] -= f.lower[q][i] * z[q];
        z[i] *= f.inverse_diagonal[i];
      }
      // |B z^ + rhs|^2, each entry widened by its rounding.
      double residual_squares = 0.0;
      for (std::size_t i = 0; i < p_.row_count; ++i) {
        const double* row = p_.a.data() + i * p_.n;
        double sum = row[t];
        double magnitude = std::abs(sum);
#pragma GCC unroll 16
        for (std::size_t q = 0; q < R; ++q) {
          const double term = row[f.path[q]] * z[q];
          sum += term;
          magnitude += std::abs(term);
        }
        const double bound = std::abs(sum) + g_sum * magnitude;
        residual_squares += bound * bound;
      }
      if (bordered) {
        // The weight row of B, w_T . z^ + w_t: exact products of 0 and 1.
        double sum = p_.in_closure[t] ? 1.0 : 0.0;
        double magnitude = sum;
#pragma GCC unroll 16
        for (std::size_t q = 0; q < R; ++q) {
          if (!p_.in_closure[f.path[q]]) continue;
          sum += z[q];
          magnitude += std::abs(z[q]);
        }
        const double bound = std::abs(sum) + g_sum * magnitude;
        residual_squares += proof_.closure_scale * bound * bound;
      }
      const double deviation = std::sqrt(residual_squares * widen) * widen / sigma * widen;  // |z - z^|_2
      double z_norm = 0.0;
#pragma GCC unroll 16
      for (std::size_t q = 0; q < R; ++q) z_norm += std::abs(z[q]);
      const double v_norm = (1.0 + z_norm * widen + root_r * deviation) * widen;
      if (bounds.per_entry * v_norm * widen < bounds.pivot_budget) continue;
      const std::uint32_t prefix = with | bit(t);
      if (!first_try) {
        sink_.open(prefix, R + 2);
        continue;
      }
      // The unknown of T that z^ leans on most is the likeliest culprit.
      std::size_t drop = 0;
      for (std::size_t q = 1; q < R; ++q) {
        if (std::abs(z[q]) > std::abs(z[drop])) drop = q;
      }
      cover_deeper(prefix, drop, t);
    }
  }

  // T' (the path of the walk and t) once more, over the basis R = T' - the
  // unknown at `drop` of the path: T' alone is solved, the prefixes T' + u
  // that the argument cannot cover over R are opened; all of them at once if
  // R fails.
  void cover_deeper(std::uint32_t prefix, std::size_t drop, std::size_t t) {
    if (t + 1 >= p_.n) {
      sink_.open_alone(prefix);  // nothing lies above it
      return;
    }
    std::size_t depth = 0;
    for (std::size_t q = 0; q < r_; ++q) {
      if (q == drop) continue;
      if (!append(deeper_, depth++, walk_.path[q])) {
        sink_.open(prefix, r_ + 1);
        return;
      }
    }
    const std::optional<double> eigen_low =
        append(deeper_, depth, t) ? eigenvalue_bound(deeper_) : std::optional<double>{};
    if (!eigen_low) {
      sink_.open(prefix, r_ + 1);
      return;
    }
    sink_.open_alone(prefix);
    cover_completions(deeper_, t + 1, p_.n, *eigen_low, prefix, false);
  }
};

// The pair of lowest unknowns of a branch: second = 1, 2, ... in turn, and
// first below it, so the largest branches come first.
std::pair<std::size_t, std::size_t> branch_pair(std::size_t branch) {
  std::size_t second = 1;
  while (second * (second + 1) / 2 <= branch) ++second;
  return {branch - second * (second - 1) / 2, second};
}

class CollectOpen final : public OpenPrefixes {
 public:
  explicit CollectOpen(std::vector<SingularSubsets::Open>& out) : out_(out) {}
  void open(std::uint32_t lowest, std::size_t depth) override { out_.push_back({lowest, depth, false}); }
  void open_alone(std::uint32_t subset) override {
    out_.push_back({subset, static_cast<std::size_t>(std::popcount(subset)), true});
  }

 private:
  std::vector<SingularSubsets::Open>& out_;
};

}  // namespace

SingularProof singular_proof(const DenseProblem& p) {
  SingularProof proof;
  const std::size_t m = p.row_count;
  if (m == 0 || m + 1 > p.n) return proof;
  if (!entries_in_safe_range(p.a) || !entries_in_safe_range(p.b)) return proof;
  // Weights this close to the row space cost less than a row of their own.
  constexpr double IN_ROWS = 1e-14;
  double weight_distance = 0.0;
  if (p.closed) {
    const std::optional<double> distance = distance_from_row_space(p);
    if (distance && *distance <= IN_ROWS) {
      proof.closure_role = ClosureRole::InRows;
      weight_distance = *distance;
    } else {
      proof.closure_role = ClosureRole::Bordered;
    }
  }
  const std::size_t r = m + (proof.closure_role == ClosureRole::Bordered ? 1 : 0);
  if (r + 1 > p.n) return proof;
  proof.independent = r;
  // Per unit of |v|_1 and relative to L, after `steps` steps: the Gram rows'
  // share, the steps' rounding and, for weights in the row space, the weight
  // row's share (L is at least 1, a weight, in every subset the search
  // solves); and what 2^steps (...) may reach, relative to L, with 1 % to spare.
  const auto per_entry = [&](std::size_t steps) {
    return rounding_gamma(m) / (1.0 - rounding_gamma(m)) + 1.5001 * static_cast<double>(steps) * UNIT_ROUNDOFF +
           weight_distance;
  };
  const auto pivot_budget = [](std::size_t steps) {
    return SINGULAR_PIVOT * (1.0 - UNIT_ROUNDOFF) / (std::ldexp(1.0, static_cast<int>(steps)) * 1.01);
  };
  proof.per_entry = per_entry(r);
  proof.pivot_budget = pivot_budget(r);
  proof.deeper_per_entry = per_entry(r + 1);
  proof.deeper_pivot_budget = pivot_budget(r + 1);
  // No |v|_1 (at least 1) could pass: the argument has nothing to offer.
  if (!(proof.pivot_budget / proof.per_entry > 2.0)) return proof;
  // The weight row scaled to the size of the Gram diagonal, by a power of two.
  double widest = 0.0;
  for (std::size_t j = 0; j < p.n; ++j) widest = std::max(widest, p.gram[j][j]);
  proof.closure_scale = widest > 0.0 ? std::ldexp(1.0, std::ilogb(widest)) : 1.0;
  // H = G (+ c^2 w w^T); c^2 is a power of two, so adding it rounds once.
  for (std::size_t i = 0; i < p.n; ++i) {
    for (std::size_t j = 0; j < p.n; ++j) {
      const bool both_closed =
          proof.closure_role == ClosureRole::Bordered && p.in_closure[i] && p.in_closure[j];
      proof.h[i][j] = both_closed ? p.gram[i][j] + proof.closure_scale : p.gram[i][j];
    }
  }
  proof.active = true;
  return proof;
}

std::size_t proof_branch_count(const DenseProblem& p, const SingularProof& proof) {
  if (!proof.active) return 0;
  // second runs from 1 to n - r (room for the r - 1 unknowns of T' above it).
  const std::size_t seconds = p.n - proof.independent;
  return seconds * (seconds + 1) / 2;
}

void prove_branch(const DenseProblem& p, const SingularProof& proof, std::size_t branch, OpenPrefixes& sink) {
  const auto [first, second] = branch_pair(branch);
  PrefixWalk(p, proof, sink).branch(first, second);
}

SingularSubsets singular_subsets(const DenseProblem& p) {
  SingularSubsets result;
  result.proof = singular_proof(p);
  CollectOpen sink(result.open);
  const std::size_t branches = proof_branch_count(p, result.proof);
  for (std::size_t branch = 0; branch < branches; ++branch) prove_branch(p, result.proof, branch, sink);
  return result;
}

bool proven_singular(const SingularSubsets& singular, std::uint32_t mask) {
  const SingularProof& proof = singular.proof;
  if (!proof.active || static_cast<std::size_t>(std::popcount(mask)) <= proof.independent) return false;
  for (const SingularSubsets::Open& open : singular.open) {
    if (open.alone) {
      if (mask == open.lowest) return false;
      continue;
    }
    // The lowest `depth` unknowns of the mask.
    std::uint32_t lowest = 0;
    std::uint32_t rest = mask;
    for (std::size_t i = 0; i < open.depth && rest; ++i) {
      lowest |= rest & (~rest + 1);
      rest &= rest - 1;
    }
    if (lowest == open.lowest) return false;
  }
  return true;
}

}  // namespace quarvel::nnls_detail
