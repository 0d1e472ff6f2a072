// The fast path of the non-negative solver. An active-set method on the normal
// equations (block principal pivoting, or Lawson and Hanson's one-at-a-time
// method when that fails; the closure as a Lagrange constraint) proposes the
// subset P that carries the optimum. That subset is then solved
// exactly as the exhaustive search solves it, and a certificate shows that no
// other subset can win the search: whenever the search would accept another
// subset S, its computed sum of squares lies above P's, by a margin larger than
// every rounding error involved.
//
// The argument. Let f(x) = |Ax - b|^2, y the search's solution of P (with
// multiplier l), and x* the exact solution of P's system. With the gradient of
// the Lagrangian h = A^T(Ax - b) + l w (w marks the closure set), x* is the
// exact optimum when x*_j > 0 on P and h*_j > 0 off P; both follow from y's
// values and its residuals with margins (mu*, h*_j below). For any candidate
// x^ >= 0 of another subset S, with d = x^ - x*:
//   f(x^) - f(x*) = 2 h*_N . x^_N + |A d|^2 - 2 l* (w . x^ - 1),
// so a candidate can only win when |A d|^2 is within the rounding errors W
// (of y, of both sums of squares, of the candidate's closure row).
// - S misses a member of P: |d_P| >= mu*, so
//   |A d|^2 + 2 h*min |x^_N|_1 >= min over t >= 0 of (sigma mu* - t)_+^2 + 2 h*min t / c
//   (sigma^2: lower bound of the smallest eigenvalue of P's Gram matrix; c the
//   largest column norm off P, as |A_N x^_N| <= c |x^_N|_1), or
//   sigma_A^2 mu*^2 when the whole design has full column rank.
// - S holds P and some j off P: x^ nearly solves S's system (residual R_j per
//   row) while the gradient at x* is h*_j there, so a_j . (A d) >= h*_j - R_j
//   and |A d|^2 >= (h*_j - R_j)^2 / |a_j|^2 (with a closure, a_j - a_i for a
//   closed member i of P, as the multiplier shifts both rows alike). Columns for
//   which this bound is too weak (nearly tangent to the residual) are few: the
//   supersets of P that hold them are solved and summed as the search would.
// R_j and the closure residual of a candidate are bounded a priori, as a
// backward error of its elimination with a wide allowance for pivot growth
// (about a thousand times what these systems show), in terms of |x^|; |x^| in
// turn is bounded by the same identity, a candidate lying close to x*.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/balance/avx_clones.h"
#include "core/balance/nnls_detail.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quarvel::nnls_detail {

namespace {

constexpr std::size_t N_MAX = NNLS_MAX_UNKNOWNS;
constexpr double INF = std::numeric_limits<double>::infinity();
// Allowance over the textbook backward error of an elimination with partial
// pivoting that the certificate does not run (growth of the entries and the
// system size): far beyond what these small symmetric systems show.
constexpr double ELIMINATION_ALLOWANCE = 0x1p10;
// Absolute slack for results that may fall into the subnormal range.
constexpr double ABSOLUTE_SLACK = 0x1p-1000;
// At most this many live unknowns off P when supersets of P are solved one by
// one (2^count of them at most).
constexpr std::size_t MAX_EXPLICIT_OFF_SUPPORT = 8;
double gamma(std::size_t k) { return rounding_gamma(k); }

using Order = std::array<std::size_t, N_MAX>;

// Four doubles to a vector.
using Lanes = DoubleQuad;
constexpr std::size_t LANES = 4;
// The entries up to and including column i, rounded up to whole vectors.
constexpr std::size_t lanes_past(std::size_t i) { return (i + LANES) / LANES * LANES; }
static_assert(lanes_past(N_MAX - 1) <= MAX_SYSTEM);
// Fewer rows than this to make are made one after another.
constexpr std::size_t MIN_ROWS_BY_COLUMN = 3;

// Cholesky factor of the Gram matrix of the listed unknowns, in list order,
// grown one unknown at a time.
// Only its first `size` rows are ever read, each written before: the arrays
// are left uncleared, which a solve did several times over for 2 KB each.
// A row holds zeros from its diagonal (kept only as its inverse) up to the
// next multiple of four, so that the substitution takes it four entries at a
// time without a remainder.
struct Factor {
  FixedMatrix l;
  // 1 / l[i][i], so that the substitutions multiply instead of divide.
  FixedVector inverse_diagonal;
  // L^-1 (A^T b in list order): the first half of the least-squares solve,
  // grown with the rows, so that the rows an iteration keeps keep theirs.
  FixedVector forward;
  std::size_t size = 0;

  // Appends unknown j; false when its column is (numerically) dependent.
  bool append(const DenseProblem& p, const Order& order, std::size_t j) {
    const std::size_t k = size;
    // The zeros past the diagonal, as one vector; the entries before the
    // diagonal in it are written below.
    const Lanes zero{};
    std::memcpy(l[k].data() + k / LANES * LANES, &zero, sizeof zero);
    double rest = p.gram[j][j];
    // The new entry of L^-1 A^T b takes each entry of the row as it comes.
    double w = p.atb[j];
    for (std::size_t i = 0; i < k; ++i) {
      double v = p.gram[order[i]][j];
      for (std::size_t t = 0; t < i; ++t) v -= l[i][t] * l[k][t];
      v *= inverse_diagonal[i];
      l[k][i] = v;
      rest -= v * v;
      w -= v * forward[i];
    }
    if (!(rest > 1e-13 * p.gram[j][j])) return false;
    inverse_diagonal[k] = 1.0 / std::sqrt(rest);
    forward[k] = w * inverse_diagonal[k];
    size = k + 1;
    return true;
  }

  bool rebuild(const DenseProblem& p, const Order& order, std::size_t count) {
    size = 0;
    return extend(p, order, count);
  }

  // The factor of `order`'s first `count` unknowns from that of `previous`'s
  // first `size`: the rows of their common leading unknowns are kept, as
  // append would make them again to the same bits, and the rest appended.
  bool refactor(const DenseProblem& p, const Order& previous, const Order& order, std::size_t count);

 private:
  bool extend(const DenseProblem& p, const Order& order, std::size_t count) {
    for (std::size_t i = size; i < count; ++i) {
      if (!append(p, order, order[i])) return false;
    }
    return true;
  }

 public:

  // Solves L L^T z = v in place (first `size` entries).
  void solve(FixedVector& v) const {
    for (std::size_t i = 0; i < size; ++i) {
      double s = v[i];
      for (std::size_t t = 0; t < i; ++t) s -= l[i][t] * v[t];
      v[i] = s * inverse_diagonal[i];
    }
    solve_transposed(v);
  }

  // Solves L^T z = v in place (first `size` entries). A row's zeros past
  // its diagonal change no entry of v but the sign of a zero, and v[i] is
  // spent once z_i is taken. The z are kept apart and copied at the end: a
  // z written into v, then read back within a vector, waited for the store.
  // The entry the next z needs is also updated on its own, by the same
  // operations as its lane: the chain from one z to the next then runs in
  // registers, not through the vector's store and load.
  void solve_transposed(FixedVector& v) const {
    if (size == 0) return;
    FixedVector z;
    double next = v[size - 1];
    for (std::size_t i = size; i-- > 0;) {
      const double z_i = next * inverse_diagonal[i];
      z[i] = z_i;
      const double* row = l[i].data();
      if (i > 0) next = v[i - 1] - row[i - 1] * z_i;
      for (std::size_t t = 0; t < i; t += LANES) {
        Lanes entries;
        Lanes factors;
        std::memcpy(&entries, v.data() + t, sizeof entries);
        std::memcpy(&factors, row + t, sizeof factors);
        entries -= factors * z_i;
        std::memcpy(v.data() + t, &entries, sizeof entries);
      }
    }
    std::copy_n(z.begin(), size, v.begin());
  }
};

// The factor of `order`'s first `count` unknowns from that of `previous`'s
// first `size`: the rows of their common leading unknowns are kept, as append
// would make them again to the same bits, and the rest made as append makes
// them, each entry by the same operations in the same order. Where there are
// many, they are made a column at a time across all the rows being made,
// which are independent of one another within a column: a vector takes the
// next entry of four rows at once, where append waits on the chain of one.
QUARVEL_AVX_CLONES bool remake_factor_rows(Factor& factor, const DenseProblem& p, const Order& previous,
                                           const Order& order, std::size_t count) {
  std::size_t kept = 0;
  while (kept < factor.size && kept < count && previous[kept] == order[kept]) ++kept;
  if (count - kept < MIN_ROWS_BY_COLUMN) {
    factor.size = kept;
    for (std::size_t r = kept; r < count; ++r) {
      if (!factor.append(p, order, order[r])) return false;
    }
    return true;
  }
  // Entry (r, t) of the rows being made (r >= kept) at by_column[t][r], so
  // that a column's are adjacent; the diagonal's and L^-1 A^T b's running
  // sums per row beside them. Lanes past `count` hold zeros, so that a
  // column is taken four rows at a time without a remainder; the rest is
  // written before it is read. (A column's last vector need not reach as far
  // past `count` as a later column's, which starts lower down: without the
  // zeros, those lanes were read unset.)
  using Column = std::array<double, N_MAX + LANES>;
  std::array<Column, N_MAX> by_column;
  Column rest;
  Column forward_rest;
  const Lanes zero{};
  for (std::size_t r = kept; r < count; ++r) {
    rest[r] = p.gram[order[r]][order[r]];
    forward_rest[r] = p.atb[order[r]];
    std::memcpy(factor.l[r].data() + r / LANES * LANES, &zero, sizeof zero);
  }
  std::memcpy(rest.data() + count, &zero, sizeof zero);
  std::memcpy(forward_rest.data() + count, &zero, sizeof zero);
  for (std::size_t t = 0; t + 1 < count; ++t) std::memcpy(by_column[t].data() + count, &zero, sizeof zero);
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= kept) {
      const std::size_t j = order[i];
      if (!(rest[i] > 1e-13 * p.gram[j][j])) {
        factor.size = i;
        return false;
      }
      factor.inverse_diagonal[i] = 1.0 / std::sqrt(rest[i]);
      factor.forward[i] = forward_rest[i] * factor.inverse_diagonal[i];
    }
    const std::size_t first = std::max(kept, i + 1);
    if (first >= count) continue;
    double* v = by_column[i].data();
    const double* gram_row = p.gram[order[i]].data();
    const double* row_i = factor.l[i].data();
    const double scale = factor.inverse_diagonal[i];
    const double forward_i = factor.forward[i];
    for (std::size_t r = first; r < count; r += LANES) {
      auto gram_entry = [&](std::size_t q) { return r + q < count ? gram_row[order[r + q]] : 0.0; };
      Lanes entry = {gram_entry(0), gram_entry(1), gram_entry(2), gram_entry(3)};
      for (std::size_t t = 0; t < i; ++t) {
        Lanes column;
        std::memcpy(&column, by_column[t].data() + r, sizeof column);
        entry -= row_i[t] * column;
      }
      entry *= scale;
      std::memcpy(v + r, &entry, sizeof entry);
      Lanes partial;
      std::memcpy(&partial, rest.data() + r, sizeof partial);
      partial -= entry * entry;
      std::memcpy(rest.data() + r, &partial, sizeof partial);
      std::memcpy(&partial, forward_rest.data() + r, sizeof partial);
      partial -= entry * forward_i;
      std::memcpy(forward_rest.data() + r, &partial, sizeof partial);
      const std::size_t lanes_used = std::min(LANES, count - r);
      for (std::size_t q = 0; q < lanes_used; ++q) factor.l[r + q][i] = entry[q];
    }
  }
  factor.size = count;
  return true;
}

bool Factor::refactor(const DenseProblem& p, const Order& previous, const Order& order, std::size_t count) {
  return remake_factor_rows(*this, p, previous, order, count);
}

// Least squares on the listed unknowns (with the closure as a constraint):
// z in list order and the multiplier. False when the closure cannot be met.
QUARVEL_AVX_CLONES bool solve_listed(const DenseProblem& p, const Order& order, const Factor& factor,
                                     FixedVector& z, double& multiplier) {
  const std::size_t k = factor.size;
  for (std::size_t i = 0; i < k; ++i) z[i] = factor.forward[i];
  factor.solve_transposed(z);
  multiplier = 0.0;
  if (!p.closed) return true;
  // G z = c - l w and w.z = 1: l = (w.G^-1 c - 1) / (w.G^-1 w).
  FixedVector u{};
  for (std::size_t i = 0; i < k; ++i) u[i] = p.in_closure[order[i]] ? 1.0 : 0.0;
  factor.solve(u);
  double wz = 0.0;
  double wu = 0.0;
  for (std::size_t i = 0; i < k; ++i) {
    if (p.in_closure[order[i]]) {
      wz += z[i];
      wu += u[i];
    }
  }
  if (!(wu > 0.0)) return false;
  multiplier = (wz - 1.0) / wu;
  for (std::size_t i = 0; i < k; ++i) z[i] -= multiplier * u[i];
  return true;
}

// A proposed support, with the Cholesky factor of its Gram matrix when the
// proposer has it, and the order of the unknowns in that factor.
struct Proposal {
  std::uint32_t mask = 0;
  Factor factor;
  Order factor_order;
  bool factored = false;
  // The factor of the whole Gram matrix, when the proposer made it.
  Factor whole;
  Order whole_order;
  bool whole_factored = false;
};

// The order in which block pivoting factors the unknowns of a set: those that
// the answers of earlier solves held (or left out) most steadily first. The
// rows of the factor before the first unknown that changes sides are kept from
// one iteration to the next, so the unknowns that come and go are best last;
// with the support of a Monte Carlo draw varying in a few of its unknowns,
// ascending order refactored most of the set every iteration.
struct FactorOrder {
  Order priority{};
  std::array<std::uint32_t, N_MAX> held{};
  std::uint32_t solves = 0;
  std::size_t n = 0;

  // Starts over (ascending) when the size of the problems changes.
  const Order& for_size(std::size_t size) {
    if (size != n) {
      n = size;
      solves = 0;
      held.fill(0);
      for (std::size_t j = 0; j < N_MAX; ++j) priority[j] = j;
    }
    return priority;
  }

  void record(std::uint32_t support) {
    ++solves;
    for (std::size_t j = 0; j < n; ++j) held[j] += (support >> j) & 1U;
    // The order settles after a few solves; sorting after every one cost
    // more than it saved.
    if (solves > 16 && solves % 16 != 0) return;
    // How far from even each unknown's record is; the steadiest first, ties
    // in ascending order (insertion sort: at most 16 unknowns).
    std::array<std::uint32_t, N_MAX> steadiness;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t twice = 2 * held[j];
      steadiness[j] = twice > solves ? twice - solves : solves - twice;
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t t = i;
      for (; t > 0 && steadiness[priority[t - 1]] < steadiness[i]; --t) priority[t] = priority[t - 1];
      priority[t] = i;
    }
  }
};

// Lawson-Hanson on the normal equations: one unknown enters at a time. Writes
// the proposed support into `proposal` (its factor serves as the method's
// own, in the order the unknowns entered, and is not offered on), or gives
// false when the method stalls or meets dependent columns (the certificate
// would fail there anyway).
bool active_set_support(const DenseProblem& p, Proposal& proposal) {
  const std::size_t n = p.n;
  Order order{};
  std::size_t count = 0;
  std::array<bool, N_MAX> in_set{};
  Coefficients x{};
  double multiplier = 0.0;
  proposal.mask = 0;
  proposal.factored = false;
  proposal.whole_factored = false;
  Factor& factor = proposal.factor;
  factor.size = 0;

  if (p.closed) {
    // Start at the closure member whose own column fits best: x = e_j.
    std::size_t start = N_MAX;
    double best = INF;
    for (std::size_t j = 0; j < n; ++j) {
      if (!p.in_closure[j]) continue;
      const double value = p.gram[j][j] - 2.0 * p.atb[j];
      if (start == N_MAX || value < best) {
        start = j;
        best = value;
      }
    }
    if (start == N_MAX) return false;
    order[0] = start;
    if (!factor.append(p, order, start)) return false;
    count = 1;
    in_set[start] = true;
    x[start] = 1.0;
    multiplier = p.atb[start] - p.gram[start][start];
  }

  for (std::size_t iteration = 0; iteration < 3 * n + 8; ++iteration) {
    // The unknown off the set whose gradient descends most steeply.
    std::size_t entering = N_MAX;
    double steepest = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      if (in_set[j]) continue;
      double gradient = -p.atb[j];
      for (std::size_t i = 0; i < count; ++i) gradient += p.gram[j][order[i]] * x[order[i]];
      if (p.closed && p.in_closure[j]) gradient += multiplier;
      if (gradient < steepest) {
        steepest = gradient;
        entering = j;
      }
    }
    if (entering == N_MAX) {
      for (std::size_t i = 0; i < count; ++i) proposal.mask |= std::uint32_t{1} << order[i];
      return true;
    }
    order[count] = entering;
    if (!factor.append(p, order, entering)) return false;
    ++count;
    in_set[entering] = true;

    // Move towards the least-squares solution on the set, dropping unknowns
    // that reach zero on the way.
    for (std::size_t inner = 0;; ++inner) {
      if (inner > n) return false;
      FixedVector z{};
      double z_multiplier = 0.0;
      if (!solve_listed(p, order, factor, z, z_multiplier)) return false;
      bool positive = true;
      for (std::size_t i = 0; i < count; ++i) positive = positive && z[i] > 0.0;
      if (positive) {
        for (std::size_t i = 0; i < count; ++i) x[order[i]] = z[i];
        multiplier = z_multiplier;
        break;
      }
      double step = 1.0;
      std::size_t blocking = N_MAX;
      for (std::size_t i = 0; i < count; ++i) {
        if (z[i] > 0.0) continue;
        const double current = x[order[i]];
        const double t = current / (current - z[i]);
        if (blocking == N_MAX || t < step) {
          step = t;
          blocking = i;
        }
      }
      // The unknown just taken in would leave at once: rounding has the last word.
      if (order[blocking] == entering && !(step > 0.0)) return false;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = order[i];
        const double moved = x[j] + step * (z[i] - x[j]);
        if (i == blocking || !(moved > 0.0)) {
          x[j] = 0.0;
          in_set[j] = false;
        } else {
          x[j] = moved;
          order[kept++] = j;
        }
      }
      count = kept;
      if (count == 0) {
        if (p.closed) return false;
        multiplier = 0.0;
        factor.size = 0;
        break;
      }
      if (!factor.rebuild(p, order, count)) return false;
    }
  }
  return false;
}

// Block principal pivoting (Kim and Park): every unknown whose sign condition
// fails changes sides at once, with a one-at-a-time exchange (Murty's rule) as
// the safeguard against cycling. A few iterations instead of one per unknown,
// but it needs a positive definite Gram matrix on every set it visits. It
// starts from the unknowns in `start`; started near the answer (the support of
// a similar problem) it needs fewer iterations. The proposal is written into
// `proposal` (a support's factors take a few kilobytes, not worth clearing
// and copying for every solve); false when the method fails.
bool block_pivoting_support(const DenseProblem& p, std::uint32_t start, const Order& priority, Proposal& proposal) {
  const std::size_t n = p.n;
  // The sets as masks, listed and tested without a branch per unknown: which
  // unknowns stay, enter or fail their sign condition is as good as random
  // from one draw to the next, and the branches were mispredicted half the
  // time.
  const std::uint32_t all = (std::uint32_t{1} << n) - 1;
  std::uint32_t in_set = start & all;
  std::size_t fewest = n + 1;
  int full_exchanges_left = 3;
  proposal.factor.size = 0;
  proposal.factored = false;
  proposal.whole_factored = false;
  // The rows of the factor before the first unknown that left the set are
  // kept: an iteration lists the unknowns that stay in the order they had,
  // and those that entered after them, so that only the rows from the first
  // one that left on are made again. (Listed afresh in priority order each
  // time, the set's changes fell earlier in it: a sixth more rows were made.)
  Order previous{};
  std::size_t previous_count = 0;
  // Every candidate is written at the end of the list and counted only when
  // it belongs there: one place more than there are unknowns. It and the
  // solution are cleared once, not for every iteration (a string store that
  // cost an iteration more than its listing); past the set's count neither
  // is read.
  std::array<std::size_t, N_MAX + 1> listing{};
  FixedVector z{};
  for (std::size_t iteration = 0; iteration < 5 * n + 10; ++iteration) {
    std::size_t count = 0;
    std::uint32_t listed = 0;
    for (std::size_t t = 0; t < previous_count; ++t) {
      const std::size_t j = previous[t];
      const std::uint32_t stays = (in_set >> j) & 1U;
      listing[count] = j;
      count += stays;
      listed |= stays << j;
    }
    const std::uint32_t entered = in_set & ~listed;
    for (std::size_t t = 0; t < n; ++t) {
      listing[count] = priority[t];
      count += (entered >> priority[t]) & 1U;
    }
    Order order;
    std::copy_n(listing.begin(), N_MAX, order.begin());
    double multiplier = 0.0;
    if (!proposal.factor.refactor(p, previous, order, count)) return false;
    previous = order;
    previous_count = count;
    if (count == n && !proposal.whole_factored) {
      proposal.whole = proposal.factor;
      proposal.whole_order = order;
      proposal.whole_factored = true;
    }
    if (count > 0 && !solve_listed(p, order, proposal.factor, z, multiplier)) return false;
    if (count == 0 && p.closed) return false;

    std::uint32_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) wrong |= std::uint32_t{z[i] < 0.0} << order[i];
    for (std::uint32_t rest = all & ~in_set; rest != 0; rest &= rest - 1) {
      const auto j = static_cast<std::size_t>(std::countr_zero(rest));
      double gradient = -p.atb[j];
      for (std::size_t i = 0; i < count; ++i) gradient += p.gram[j][order[i]] * z[i];
      if (p.closed && p.in_closure[j]) gradient += multiplier;
      wrong |= std::uint32_t{gradient < 0.0} << j;
    }
    if (wrong == 0) {
      proposal.mask = in_set;
      proposal.factor_order = order;
      proposal.factored = true;
      return true;
    }
    const auto wrong_count = static_cast<std::size_t>(std::popcount(wrong));
    if (wrong_count < fewest) {
      fewest = wrong_count;
      full_exchanges_left = 3;
    } else if (full_exchanges_left > 0) {
      --full_exchanges_left;
    } else {
      wrong = std::uint32_t{1} << (31 - std::countl_zero(wrong));  // the last one alone
    }
    in_set ^= wrong;
  }
  return false;
}

// Lower bound of the smallest eigenvalue of the Gram matrix of the unknowns in
// `mask` (the square of the smallest singular value of A_P): 1 / |L^-1|_F^2 of
// its Cholesky factor, less the errors of forming and factoring it. Nothing
// when it is not clearly positive definite.
QUARVEL_AVX_CLONES std::optional<double> smallest_eigenvalue_bound(const DenseProblem& p, const Order& members,
                                                                  std::size_t k, const Factor* prebuilt) {
  Factor rebuilt;
  if (!prebuilt) {
    if (!rebuilt.rebuild(p, members, k)) return std::nullopt;
    prebuilt = &rebuilt;
  }
  const Factor& factor = *prebuilt;
  double trace = 0.0;
  for (std::size_t i = 0; i < k; ++i) trace += p.gram[members[i]][members[i]];
  // L^-1 row by row: entry (i, c) is -(sum over t from c to i - 1 of
  // L_it (L^-1)_tc) / L_ii, its products taken in that order. Row i takes
  // the rows above it one at a time, every entry of a row at once, instead
  // of entry after entry each waiting on the last.
  // A row is taken four entries at a time, up to the next multiple of four
  // past its diagonal, with zeros there: a row above adds f * 0 to an entry,
  // which can change no value but the sign of a zero, and no square.
  // (A loop run to the row's own length spent more on its ends than on the
  // entries.)
  // Each vector of a row is summed in a register over the rows above that
  // reach it (row t reaches the vector holding column t), in their order.
  FixedMatrix inverse;
  for (std::size_t i = 0; i < k; ++i) {
    double* row = inverse[i].data();
    const double* l_row = factor.l[i].data();
    for (std::size_t c = 0; c <= i; c += LANES) {
      Lanes entries{};
      for (std::size_t t = c; t < i; ++t) {
        Lanes above;
        std::memcpy(&above, inverse[t].data() + c, sizeof above);
        entries -= l_row[t] * above;
      }
      entries *= factor.inverse_diagonal[i];
      std::memcpy(row + c, &entries, sizeof entries);
    }
    row[i] = factor.inverse_diagonal[i];
  }
  // |L^-1|_F^2, column by column.
  double inverse_squares = 0.0;
  for (std::size_t column = 0; column < k; ++column) {
    for (std::size_t i = column; i < k; ++i) inverse_squares += inverse[i][column] * inverse[i][column];
  }
  const double bound =
      0.9 / inverse_squares - 1.1 * (gamma(2 * k + 2) + gamma(p.row_count)) * trace;
  if (!(bound > 0.0) || !(trace / bound <= MAX_CONDITION)) return std::nullopt;
  return bound;
}

// Whether the search would pass over every superset of P that holds at least
// one `weak` unknown (unknowns that are never taken left aside): each is solved
// and summed exactly as the search does it and must not beat P's sum. Too many
// such supersets: no answer (false).
bool no_superset_wins(const DenseProblem& p, std::uint32_t mask, double squares,
                      const std::array<bool, N_MAX>& never_taken, const std::array<bool, N_MAX>& weak) {
  std::array<std::size_t, N_MAX> off{};
  std::size_t off_count = 0;
  std::uint32_t weak_bits = 0;
  for (std::size_t j = 0; j < p.n; ++j) {
    if ((mask & (std::uint32_t{1} << j)) || never_taken[j]) continue;
    if (weak[j]) weak_bits |= std::uint32_t{1} << off_count;
    off[off_count++] = j;
  }
  if (off_count > MAX_EXPLICIT_OFF_SUPPORT) return false;
  Coefficients x{};
  double multiplier = 0.0;
  for (std::uint32_t chosen = 1; chosen < (std::uint32_t{1} << off_count); ++chosen) {
    if (!(chosen & weak_bits)) continue;
    std::uint32_t superset = mask;
    for (std::size_t t = 0; t < off_count; ++t) {
      if (chosen & (std::uint32_t{1} << t)) superset |= std::uint32_t{1} << off[t];
    }
    if (!solve_subset(p, superset, x, multiplier)) continue;
    // A superset comes after P in mask order: it wins only when strictly
    // smaller; a sum that is not a number never wins.
    if (residual_squares(p, x.data()) < squares) return false;
  }
  return true;
}

}  // namespace

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The leading multiple of four entries tested four at a time where the
// processor has AVX (the same comparisons as below, twice as many to an
// instruction); `tested` says how many were.
__attribute__((target("avx"))) bool leading_entries_in_safe_range_avx(const double* values, std::size_t count,
                                                                       std::size_t& tested) {
  const __m256d smallest = _mm256_set1_pd(SMALLEST_ENTRY);
  const __m256d largest = _mm256_set1_pd(LARGEST_ENTRY);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d no_sign = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
  __m256d safe = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d magnitude = _mm256_and_pd(_mm256_loadu_pd(values + i), no_sign);
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(magnitude, smallest, _CMP_GE_OQ),
                                         _mm256_cmp_pd(magnitude, largest, _CMP_LE_OQ));
    safe = _mm256_and_pd(safe, _mm256_or_pd(inside, _mm256_cmp_pd(magnitude, zero, _CMP_EQ_OQ)));
  }
  tested = i;
  return _mm256_movemask_pd(safe) == 15;
}
#endif

}  // namespace

bool entries_in_safe_range(const std::vector<double>& values) {
  const std::size_t count = values.size();
  std::size_t i = 0;
  bool all = true;
#if defined(__x86_64__) && defined(__GNUC__)
  if (processor_has_avx() && !leading_entries_in_safe_range_avx(values.data(), count, i)) return false;
#endif
#if defined(__SSE2__)
  // Two entries at a time, without a branch: a Monte Carlo draw tests a few
  // hundred entries, and a branch for each cost more than the tests. A
  // comparison gives all ones where it holds; NaN fails every one.
  const __m128d smallest = _mm_set1_pd(SMALLEST_ENTRY);
  const __m128d largest = _mm_set1_pd(LARGEST_ENTRY);
  const __m128d zero = _mm_setzero_pd();
  const __m128d no_sign = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
  __m128d safe = _mm_castsi128_pd(_mm_set1_epi64x(-1));
  for (; i + 2 <= count; i += 2) {
    const __m128d magnitude = _mm_and_pd(_mm_loadu_pd(values.data() + i), no_sign);
    const __m128d inside = _mm_and_pd(_mm_cmpge_pd(magnitude, smallest), _mm_cmple_pd(magnitude, largest));
    safe = _mm_and_pd(safe, _mm_or_pd(inside, _mm_cmpeq_pd(magnitude, zero)));
  }
  all = _mm_movemask_pd(safe) == 3;
#endif
  for (; i < count; ++i) {
    const double magnitude = std::abs(values[i]);
    if (magnitude == 0.0) continue;
    if (!(magnitude >= SMALLEST_ENTRY && magnitude <= LARGEST_ENTRY)) return false;  // NaN fails too
  }
  return all;
}

namespace {

// The support of an earlier solve as a proposal, when it still looks optimal:
// its least-squares solution positive and no gradient off it descending. The
// draws of a Monte Carlo calculation mostly share their support, so this
// spares the proposers' iterations; the certificate judges it like any other.
bool hinted_support(const DenseProblem& p, std::uint32_t hint, Proposal& proposal) {
  const std::size_t n = p.n;
  if (hint == 0) return false;
  proposal.factored = false;
  proposal.whole_factored = false;
  Order order{};
  std::size_t count = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (hint & (std::uint32_t{1} << j)) order[count++] = j;
  }
  if (!proposal.factor.rebuild(p, order, count)) return false;
  FixedVector z{};
  double multiplier = 0.0;
  if (!solve_listed(p, order, proposal.factor, z, multiplier)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!(z[i] > 0.0)) return false;
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (hint & (std::uint32_t{1} << j)) continue;
    double gradient = -p.atb[j];
    for (std::size_t i = 0; i < count; ++i) gradient += p.gram[j][order[i]] * z[i];
    if (p.closed && p.in_closure[j]) gradient += multiplier;
    if (!(gradient >= 0.0)) return false;
  }
  proposal.mask = hint;
  proposal.factor_order = order;
  proposal.factored = true;
  return true;
}

// The certificate for one proposed support: true, with the search's answer,
// when it proves that the support wins the search.
QUARVEL_AVX_CLONES bool certify_support(const DenseProblem& p, const Proposal& proposal, Coefficients& answer,
                                        double& answer_squares) {
  const std::size_t n = p.n;
  const std::size_t m = p.row_count;
  const Proposal* const support = &proposal;
  const std::uint32_t mask = support->mask;
  if (p.closed && mask == 0) return false;

  // P's solution, exactly as the search computes it (its sum of squares
  // comes with the gradient below).
  Coefficients y{};
  double multiplier = 0.0;
  if (mask != 0 && !solve_subset(p, mask, y, multiplier)) return false;
  if (!std::isfinite(multiplier)) return false;

  // This and the arrays below that are not cleared are written before they
  // are read, for the entries read: clearing each cost a slow string store.
  Order members;
  std::size_t k = 0;
  std::array<bool, N_MAX> on_support{};
  double mu = INF;
  double y_norm_squares = 0.0;
  double y_sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    if (!(mask & (std::uint32_t{1} << j))) continue;
    members[k++] = j;
    on_support[j] = true;
    // Every coefficient of P must be clearly inside the range where rounding is
    // relative: an exact or tiny zero is a tie the search must settle.
    if (!(y[j] >= SMALLEST_ENTRY && y[j] <= LARGEST_ENTRY)) return false;
    mu = std::min(mu, y[j]);
    y_norm_squares += y[j] * y[j];
    y_sum += y[j];
  }
  // An unknown whose column is all zeros and that no closure holds makes every
  // subset containing it singular (a zero row and column): the search never
  // takes it, so it is no competitor and needs no gradient.
  std::array<bool, N_MAX> never_taken{};
  std::size_t live_off = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (on_support[j]) continue;
    never_taken[j] = p.gram[j][j] == 0.0 && !(p.closed && p.in_closure[j]);
    if (!never_taken[j]) ++live_off;
  }
  const bool off_support_empty = live_off == 0;

  // Norms, rounded up: T = |A|_F^2 >= largest eigenvalue of G; the largest
  // column norm off P, which bounds |A_N x_N| by |x_N|_1; |b|.
  double trace = 0.0;
  double widest_off = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    trace += p.gram[j][j];
    if (!on_support[j]) widest_off = std::max(widest_off, p.gram[j][j]);
  }
  const double widen = 1.0 + 2.0 * gamma(m + n + 2);
  trace *= widen;
  const double b_norm = std::sqrt(target_squares(p) * widen) * widen;
  if (!(trace > 0.0) || !std::isfinite(trace) || !std::isfinite(b_norm)) return false;
  const double a_norm = std::sqrt(trace);
  const double a_off_norm = std::sqrt(widest_off * widen) * widen;
  const double y_norm = std::sqrt(y_norm_squares) * widen;

  // Gradient of the Lagrangian at y, h = A^T (A y - b) + l w, in double with a
  // bound on its error per entry; on the way |(|A| |y| + |b|)|, the scale of
  // the rounding in y's residuals.
  // P's sum of squares is summed on the way, as the search sums it: the
  // search's prediction also adds the products of the zeros off P, which
  // change at most the sign of a zero prediction and so never the square of
  // a residual (every entry is finite here), and with P empty the residual
  // is -b_i, whose square is b_i's.
  std::array<double, N_MAX> h{};
  double magnitude_squares = 0.0;
  double squares = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double* row = p.a.data() + i * n;
    double prediction = 0.0;
    double magnitude = std::abs(p.b[i]);
    for (std::size_t t = 0; t < k; ++t) {
      const double term = row[members[t]] * y[members[t]];
      prediction += term;
      magnitude += std::abs(term);
    }
    magnitude_squares += magnitude * magnitude;
    const double residual = prediction - p.b[i];
    squares += residual * residual;
    for (std::size_t j = 0; j < n; ++j) h[j] += row[j] * residual;
  }
  if (!std::isfinite(squares)) return false;
  const double y_magnitude = std::sqrt(magnitude_squares) * widen * widen;
  if (p.closed) {
    for (std::size_t j = 0; j < n; ++j) {
      if (p.in_closure[j]) h[j] += multiplier;
    }
  }
  // |a_j|, rounded up; taken once, as several bounds below need it.
  std::array<double, N_MAX> column_norm;
  for (std::size_t j = 0; j < n; ++j) column_norm[j] = std::sqrt(p.gram[j][j] * widen);
  // Entry j sums a_ij times residuals of size |A_i| |y| + |b_i|: at most
  // |a_j| times the magnitude above.
  std::array<double, N_MAX> h_error;
  for (std::size_t j = 0; j < n; ++j) {
    h_error[j] = gamma(m + n + 4) * column_norm[j] * y_magnitude + 2.0 * UNIT_ROUNDOFF * std::abs(multiplier);
  }
  double h_support_squares = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    if (on_support[j]) {
      const double bound = std::abs(h[j]) + h_error[j];
      h_support_squares += bound * bound;
    }
  }
  const double h_support = std::sqrt(h_support_squares) * widen;
  if (!std::isfinite(h_support)) return false;

  // Closure residual of y.
  double closure_residual = 0.0;
  if (p.closed) {
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      if (p.in_closure[j]) sum += y[j];
    }
    closure_residual = std::abs(sum - 1.0) + gamma(n + 2) * (y_sum + 1.0);
  }

  // Conditioning of A_P, and the exact solution x* = y + dx of P's system
  // (multiplier l + dl): |dx| <= delta, |A dx| <= eta, |dl| <= multiplier_shift.
  // Without a closure dx = -G_PP^-1 h_P, so |A dx|^2 = h_P G_PP^-1 h_P; with
  // one, dx splits into a multiple of w and a part orthogonal to it.
  double eigen_low = INF;
  double sigma = INF;
  double delta = 0.0;
  double eta = 0.0;
  double multiplier_shift = 0.0;
  if (k > 0) {
    // The proposer's factor serves in its own order: a symmetric permutation
    // of P's Gram matrix has the same eigenvalues.
    const std::optional<double> bound =
        support->factored ? smallest_eigenvalue_bound(p, support->factor_order, k, &support->factor)
                          : smallest_eigenvalue_bound(p, members, k, nullptr);
    if (!bound) return false;
    eigen_low = *bound;
    sigma = std::sqrt(eigen_low);
    if (p.closed) {
      const double projected = h_support + trace * closure_residual;
      delta = closure_residual + projected / eigen_low;
      eta = projected / sigma + a_norm * closure_residual;
      multiplier_shift = h_support + a_norm * eta;
    } else {
      delta = h_support / eigen_low;
      eta = h_support / sigma;
    }
  }
  // Gradient of the Lagrangian at x* off P: h_j + a_j . A dx + dl w_j.
  std::array<double, N_MAX> h_star;
  double h_star_min = INF;
  for (std::size_t j = 0; j < n; ++j) {
    if (on_support[j] || never_taken[j]) continue;
    const double shift = column_norm[j] * eta + (p.closed && p.in_closure[j] ? multiplier_shift : 0.0);
    h_star[j] = h[j] - h_error[j] - shift * widen;
    h_star_min = std::min(h_star_min, h_star[j]);
  }
  if (std::isnan(h_star_min)) return false;
  const double mu_star = k > 0 ? mu - delta : INF;
  const double multiplier_star = std::abs(multiplier) + multiplier_shift;
  const double x_star_norm = y_norm + delta;
  if (!(mu_star > 0.0) || !(h_star_min > 0.0)) return false;

  // Rounding of a sum of squares: |f^ - f| <= gamma S' + 2 sqrt(f) zeta + zeta^2,
  // zeta bounding the rounding of the residuals, gamma_(n+1) |(|A| |x| + |b|)|.
  const double g_rows = gamma(m + 1);
  const double g_cols = gamma(n + 1);
  const double squares_high = squares * (1.0 + 2.0 * g_rows);
  auto squares_error = [&](double zeta) {
    const double root_f = std::sqrt(squares_high) + 3.0 * zeta;
    return 2.0 * g_rows * squares + 2.0 * root_f * zeta + zeta * zeta;
  };
  const double zeta_y = g_cols * y_magnitude;
  const double error_f_y = squares_error(zeta_y);
  const double residual_star = std::sqrt(squares_high) + 3.0 * zeta_y + eta;  // |A x* - b|

  // Error terms of a competitor whose coefficients have norm at most z: the
  // residual of its closure equation (its multiplier is of the size of the
  // coefficients times the scale of G, and enters that row scaled down by it).
  const double g_solve = ELIMINATION_ALLOWANCE * gamma(3 * MAX_SYSTEM);
  const double root_n = std::sqrt(static_cast<double>(n));
  auto competitor_closure_error = [&](double z) {
    return p.closed ? g_solve * ((root_n + 1.0) * z + 1.0) : 0.0;
  };
  // Everything by which a competitor's computed sum may undercut P's.
  auto rounding_budget = [&](double z, double competitor_zeta) {
    return 2.0 * multiplier_star * closure_residual + eta * eta + error_f_y + squares_error(competitor_zeta) +
           2.0 * multiplier_star * competitor_closure_error(z) + ABSOLUTE_SLACK;
  };
  // How far from x* a competitor of norm at most z can lie within a budget.
  auto competitor_deviation = [&](double z, double budget) {
    const double root_budget = std::sqrt(budget);
    const double off = off_support_empty
                           ? 0.0
                           : (residual_star * root_budget + multiplier_star * competitor_closure_error(z)) /
                                 h_star_min;
    const double on = k > 0 ? (root_budget + a_off_norm * off) / sigma : 0.0;
    return on + off;
  };
  auto crude_budget = [&](double z) { return rounding_budget(z, g_cols * (a_norm * z + b_norm)); };
  // With as many rows as unknowns, |d| <= |A d| / sigma_A: the smallest
  // singular value of the whole design bounds the deviation directly. Worked
  // out only when the bounds above do not suffice.
  double whole_sigma = 0.0;
  bool whole_tried = false;
  auto try_whole = [&] {
    if (whole_tried || m < n) return false;
    whole_tried = true;
    Order all{};
    for (std::size_t j = 0; j < n; ++j) all[j] = j;
    const std::optional<double> bound = support->whole_factored
                                            ? smallest_eigenvalue_bound(p, support->whole_order, n, &support->whole)
                                            : smallest_eigenvalue_bound(p, all, n, nullptr);
    if (bound) whole_sigma = std::sqrt(*bound);
    return bound.has_value();
  };
  auto deviation_within = [&](double z, double budget) {
    const double deviation = competitor_deviation(z, budget);
    return whole_sigma > 0.0 ? std::min(deviation, std::sqrt(budget) / whole_sigma) : deviation;
  };
  // Every competitor has norm at most `limit`: the bound x* + deviation grows
  // no faster than linearly, so a competitor beyond `limit` would have to
  // satisfy z <= x* + deviation(z) <= z/2. The deviation holds a square root of
  // the rounding errors, so a larger limit may be needed to close the argument.
  double limit = k > 0 ? 2.5 * x_star_norm : 4.0 * b_norm / a_norm;
  for (int attempt = 0;; ++attempt) {
    if (x_star_norm + deviation_within(limit, crude_budget(limit)) <= 0.5 * limit) break;
    if (try_whole()) continue;
    if (attempt == 8) return false;
    limit *= 4.0;
  }
  // A competitor lies within `deviation` of x*, so its residuals round like
  // y's plus what |A| does to the difference.
  double budget = 0.0;
  double gap_missing = INF;
  auto settle_budget_and_missing = [&] {
    const double deviation = deviation_within(limit, crude_budget(limit));
    budget = std::min(crude_budget(limit),
                      rounding_budget(limit, g_cols * (y_magnitude + a_norm * (deviation + delta))));
    // A competitor that misses a member of P: |d_P| >= mu*.
    if (k > 0) {
      // (a - t)_+^2 + 2 b t with a = sigma mu*, b = h*min / c: least at
      // t = a - b when b < a (2ab - b^2), else at t = 0 (a^2).
      const double a = sigma * mu_star;
      const double full = eigen_low * mu_star * mu_star;
      const double b = a_off_norm > 0.0 ? h_star_min / a_off_norm : INF;
      gap_missing = b < a ? (2.0 * a - b) * b : full;
      gap_missing = std::max(gap_missing, whole_sigma * whole_sigma * mu_star * mu_star);
    }
  };
  settle_budget_and_missing();
  if (!(gap_missing > 2.0 * budget) && try_whole()) settle_budget_and_missing();

  // A competitor that holds P and some live j off P. Its stationarity residual
  // on S (the Gram rounding and the elimination's backward error) is at most R
  // per entry, while at x* the gradient there is h*_j: so a_j . (A d) differs
  // from zero by h*_j - R, and |A d| >= (h*_j - R) / |a_j|. With a closure the
  // multiplier may absorb a common shift, but a closed member i of P sees the
  // same shift with no gradient: (a_j - a_i) . (A d) is off by h*_j - 2R.
  double gap_more = INF;
  std::array<bool, N_MAX> weak{};
  bool any_weak = false;
  if (!off_support_empty) {
    // Row j of S's system sums G_jt x^_t (at most |a_j| |A|_F |x^|), c_j (at
    // most |a_j| |b|) and, with a closure, the multiplier, which a closed row i
    // fixes at c_i - (G x^)_i.
    double multiplier_bound = 0.0;
    if (p.closed) {
      double widest = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        if (p.in_closure[i]) widest = std::max(widest, p.gram[i][i]);
      }
      multiplier_bound = 1.01 * std::sqrt(widest * widen) * (a_norm * limit + b_norm);
    }
    std::array<double, N_MAX> residual_bound;
    for (std::size_t j = 0; j < n; ++j) {
      residual_bound[j] = (g_solve + gamma(m)) *
                          (column_norm[j] * (a_norm * limit + b_norm) + multiplier_bound);
    }
    const double gram_error = 4.0 * gamma(m + 2);
    // margin^2 / lever, or 0 when the margin is gone.
    auto bound = [](double margin, double lever) {
      return margin > 0.0 && lever > 0.0 ? margin * margin / lever : 0.0;
    };
    for (std::size_t j = 0; j < n; ++j) {
      if (on_support[j] || never_taken[j]) continue;
      double best = 0.0;
      if (p.closed && p.in_closure[j]) {
        // Any closed member i of P will do; take the one that proves most.
        for (std::size_t t = 0; t < k; ++t) {
          const std::size_t i = members[t];
          if (!p.in_closure[i]) continue;
          const double difference = p.gram[j][j] - 2.0 * p.gram[i][j] + p.gram[i][i];
          const double lever = difference + gram_error * (p.gram[j][j] + p.gram[i][i]);
          best = std::max(best, bound(h_star[j] - residual_bound[j] - residual_bound[i], lever));
        }
      } else {
        best = bound(h_star[j] - residual_bound[j], p.gram[j][j] * widen);
      }
      if (best > 2.0 * budget) {
        gap_more = std::min(gap_more, best);
      } else {
        weak[j] = true;
        any_weak = true;
      }
    }
  }
  if (!(std::min(gap_missing, gap_more) > 2.0 * budget)) return false;
  // The supersets of P that hold an unknown whose bound is too weak (a column
  // nearly tangent to the residual) are few: solve them as the search would
  // and see that none wins.
  if (any_weak && !no_superset_wins(p, mask, squares, never_taken, weak)) return false;

  answer = y;
  answer_squares = squares;
  return true;
}

}  // namespace

// The proposals of one solve: block pivoting's, the hint's and Lawson-Hanson's.
struct ProposalRoom {
  Proposal pivoted;
  Proposal hinted;
  Proposal active;
  FactorOrder factor_order;
};

void ProposalRoomDeleter::operator()(ProposalRoom* room) const { delete room; }

KeptProposalRoom make_proposal_room() { return KeptProposalRoom(new ProposalRoom); }

bool certified_solve_into(const DenseProblem& p, Coefficients& answer, double& answer_squares, std::uint32_t hint) {
  ProposalRoom room;
  return certified_solve_into(p, answer, answer_squares, hint, room);
}

bool certified_solve_into(const DenseProblem& p, Coefficients& answer, double& answer_squares, std::uint32_t hint,
                          ProposalRoom& room) {
  const std::size_t n = p.n;
  if (n == 0) return false;
  if (!entries_in_safe_range(p.a) || !entries_in_safe_range(p.b)) return false;

  const std::uint32_t all = (std::uint32_t{1} << n) - 1;
  hint &= all;
  // Block pivoting needs G positive definite, so at least as many rows as
  // unknowns; it starts from the hint, else from every unknown. Where G is
  // positive definite the optimum is unique, and so is the support it
  // converges to from any start (bar ties, which the certificate refuses
  // anyway). Lawson-Hanson copes with the rest, after the
  // hint, which it cannot start from, has been tried alone.
  const Proposal* support = nullptr;
  const Proposal* hinted = nullptr;
  if (p.row_count >= n) {
    const Order& priority = room.factor_order.for_size(n);
    const bool pivoted = (hint != 0 && block_pivoting_support(p, hint, priority, room.pivoted)) ||
                         block_pivoting_support(p, all, priority, room.pivoted);
    if (pivoted) {
      support = &room.pivoted;
      room.factor_order.record(support->mask);
    }
  } else if (hinted_support(p, hint, room.hinted)) {
    hinted = &room.hinted;
    if (certify_support(p, *hinted, answer, answer_squares)) return true;
  }
  if (!support) {
    if (!active_set_support(p, room.active)) return false;
    support = &room.active;
  }
  // The hint was this support and failed already.
  if (hinted && hinted->mask == support->mask) return false;
  return certify_support(p, *support, answer, answer_squares);
}

std::optional<NnlsSolution> certified_solve(const DenseProblem& p) {
  Coefficients x{};
  double squares = 0.0;
  if (!certified_solve_into(p, x, squares)) return std::nullopt;
  NnlsSolution result;
  result.coefficients.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(p.n));
  result.sum_of_squares = squares;
  return result;
}

}  // namespace quarvel::nnls_detail
