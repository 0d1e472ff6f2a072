#include "core/balance/nnls.h"

#include "core/balance/avx_clones.h"
#include "core/balance/nnls_detail.h"
#include "core/workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

namespace quarvel {

using nnls_detail::Coefficients;
using nnls_detail::DenseProblem;
using nnls_detail::FixedMatrix;
using nnls_detail::FixedVector;

namespace {

using nnls_detail::SINGULAR_PIVOT;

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

// Rows j and p change places.
void swap_rows(SquareMatrix& m, std::size_t j, std::size_t p, std::size_t) { std::swap(m[j], m[p]); }

// Gaussian elimination with partial pivoting on the leading size x size block,
// the public solver's; the subset solver's unrolled form below does the same
// operations in the same order (of its fixed arrays only columns j onwards
// move in a row exchange, as a row that reaches place j is read from column
// j on only).
// Destroys m and r. Returns false when the system is singular. `symmetric`
// says that the caller's matrix is, which lets the largest entry be found in
// one triangle. With `nonnegative` unknowns given, it also returns false as
// soon as one of the first `nonnegative` unknowns comes out negative or not
// finite (the caller rejects such a solution anyway), without substituting
// for the rest. A nonzero SIZE fixes the size at compile time, so that the
// loops of a small system unroll: the same operations in the same order.
template <std::size_t SIZE = 0, typename Matrix, typename Vector, typename Out>
bool eliminate_and_solve(Matrix& m, Vector& r, std::size_t size_given, Out& x, bool symmetric = false,
                         std::size_t nonnegative = 0) {
  const std::size_t size = SIZE != 0 ? SIZE : size_given;
  if (size == 0) return false;
  double largest = 0.0;
  for (std::size_t i = 0; i < size; ++i) {
    // A symmetric system has its largest entry in its upper triangle.
    for (std::size_t k = symmetric ? i : 0; k < size; ++k) {
      const double magnitude = std::abs(m[i][k]);
      if (magnitude > largest) largest = magnitude;  // NaN entries are passed over
    }
  }
  if (largest == 0.0) return false;

  for (std::size_t j = 0; j < size; ++j) {
    const std::size_t p = pivot_row(m, size, j);
    // A NaN pivot fails this test and is not called singular.
    if (SINGULAR_PIVOT * largest > std::abs(m[p][j])) return false;
    swap_rows(m, j, p, size);
    std::swap(r[j], r[p]);
    for (std::size_t k = j + 1; k < size; ++k) {
      const double f = m[k][j] / m[j][j];
      // Column j below the pivot is never read again: only the columns to
      // its right are updated.
      if (f != 0.0) {
        for (std::size_t l = j + 1; l < size; ++l) m[k][l] -= f * m[j][l];
        r[k] -= f * r[j];
      }
    }
  }

  for (std::size_t i = size; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t l = i + 1; l < size; ++l) sum += m[i][l] * x[l];
    x[i] = (r[i] - sum) / m[i][i];
    if (i < nonnegative && (!std::isfinite(x[i]) || x[i] < 0.0)) return false;
  }
  return true;
}

// eliminate_and_solve for a symmetric system of a size fixed at compile
// time, with every loop unrolled: the same operations in the same order.
// Below the largest size the right-hand side rides in column SIZE of m
// (r is not read), so that a row's update, the right-hand side's with it,
// runs two entries to a register.
template <std::size_t SIZE>
bool eliminate_and_solve_unrolled(FixedMatrix& m, FixedVector& r, std::size_t, FixedVector& x, bool,
                                  std::size_t nonnegative) {
  constexpr bool RHS_IN_M = SIZE < nnls_detail::MAX_SYSTEM;
  double largest = 0.0;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < SIZE; ++i) {
#pragma GCC unroll 16
    for (std::size_t k = i; k < SIZE; ++k) {
      const double magnitude = std::abs(m[i][k]);
      if (magnitude > largest) largest = magnitude;  // NaN entries are passed over
    }
  }
  if (largest == 0.0) return false;

#pragma GCC unroll 16
  for (std::size_t j = 0; j < SIZE; ++j) {
    std::size_t p = j;
    double pivot_magnitude = std::abs(m[j][j]);
#pragma GCC unroll 16
    for (std::size_t q = j + 1; q < SIZE; ++q) {
      const double magnitude = std::abs(m[q][j]);
      if (magnitude >= pivot_magnitude) {
        p = q;
        pivot_magnitude = magnitude;
      }
    }
    // A NaN pivot fails this test and is not called singular.
    if (SINGULAR_PIVOT * largest > pivot_magnitude) return false;
    if (p != j) {
      if constexpr (RHS_IN_M) {
#pragma GCC unroll 17
        for (std::size_t l = j; l <= SIZE; ++l) std::swap(m[j][l], m[p][l]);
      } else {
#pragma GCC unroll 16
        for (std::size_t l = j; l < SIZE; ++l) std::swap(m[j][l], m[p][l]);
        std::swap(r[j], r[p]);
      }
    }
#pragma GCC unroll 16
    for (std::size_t k = j + 1; k < SIZE; ++k) {
      const double f = m[k][j] / m[j][j];
      if (f != 0.0) {
        if constexpr (RHS_IN_M) {
          // Columns j + 1 to SIZE, the last the right-hand side.
          constexpr std::size_t LAST = SIZE;
          std::size_t l = j + 1;
          const DoublePair factor = {f, f};
#pragma GCC unroll 8
          for (; l + 1 <= LAST; l += 2) {
            DoublePair row_k;
            DoublePair row_j;
            std::memcpy(&row_k, &m[k][l], sizeof row_k);
            std::memcpy(&row_j, &m[j][l], sizeof row_j);
            row_k -= factor * row_j;
            std::memcpy(&m[k][l], &row_k, sizeof row_k);
          }
          if (l == LAST) m[k][l] -= f * m[j][l];
        } else {
#pragma GCC unroll 16
          for (std::size_t l = j + 1; l < SIZE; ++l) m[k][l] -= f * m[j][l];
          r[k] -= f * r[j];
        }
      }
    }
  }

#pragma GCC unroll 16
  for (std::size_t back = 0; back < SIZE; ++back) {
    const std::size_t i = SIZE - 1 - back;
    double sum = 0.0;
#pragma GCC unroll 16
    for (std::size_t l = i + 1; l < SIZE; ++l) sum += m[i][l] * x[l];
    x[i] = ((RHS_IN_M ? m[i][SIZE] : r[i]) - sum) / m[i][i];
    if (i < nonnegative && (!std::isfinite(x[i]) || x[i] < 0.0)) return false;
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

// The search as the solver runs it: the subsets that the rank of the rows
// proves singular are passed over unsolved, and the others are visited in an
// order of their own, so each candidate carries its mask and the merge
// settles first and ties by mask instead of by order of visit.
struct MaskedCandidate {
  Coefficients x{};
  double squares = 0.0;
  std::uint32_t mask = 0;
};

// Of the visited masks: the admissible candidate of the smallest mask, and
// among those whose sum is a number the smallest sum (the smaller mask on
// ties). The one-by-one rule in mask order keeps the first candidate when its
// sum is not a number and otherwise the earliest smallest sum: the same.
struct Tally {
  std::optional<MaskedCandidate> first;
  std::optional<MaskedCandidate> smallest;

  void add(const MaskedCandidate& c) {
    if (!first || c.mask < first->mask) first = c;
    if (std::isnan(c.squares)) return;
    if (!smallest || c.squares < smallest->squares || (c.squares == smallest->squares && c.mask < smallest->mask)) {
      smallest = c;
    }
  }
  void add(const Tally& other) {
    if (other.first) add(*other.first);
    if (other.smallest) add(*other.smallest);
  }
};

constexpr auto BINOMIAL = [] {
  std::array<std::array<std::size_t, NNLS_MAX_UNKNOWNS + 1>, NNLS_MAX_UNKNOWNS + 1> c{};
  for (std::size_t n = 0; n <= NNLS_MAX_UNKNOWNS; ++n) {
    c[n][0] = 1;
    for (std::size_t k = 1; k <= n; ++k) c[n][k] = c[n - 1][k - 1] + c[n - 1][k];
  }
  return c;
}();

// The k-bit mask of the given rank among all k-bit masks in increasing order
// (the combinatorial number system).
std::uint32_t mask_of_rank(std::size_t rank, std::size_t k) {
  std::uint32_t mask = 0;
  for (std::size_t j = k; j >= 1; --j) {
    std::size_t c = j - 1;
    while (BINOMIAL[c + 1][j] <= rank) ++c;
    mask |= std::uint32_t{1} << c;
    rank -= BINOMIAL[c][j];
  }
  return mask;
}

// The next larger mask with as many bits.
std::uint32_t next_mask_of_same_size(std::uint32_t x) {
  const std::uint32_t lowest = x & (~x + 1);
  const std::uint32_t ripple = x + lowest;
  return (((ripple ^ x) >> 2) / lowest) | ripple;
}

// Work items of the search, taken by the workers as they come free: the
// branches of the singularity proof (each visiting the subsets it leaves
// open), then blocks of the subsets of at most r unknowns; or, without a
// proof, blocks of all masks.
constexpr std::size_t SUBSETS_PER_ITEM = 128;

class PrunedSearch {
 public:
  explicit PrunedSearch(const DenseProblem& p) : p_(p) {
    auto finite = [](const std::vector<double>& values) {
      return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    };
    finite_ = finite(p.a) && finite(p.b);
    proof_ = nnls_detail::singular_proof(p);
    branches_ = nnls_detail::proof_branch_count(p, proof_);
    if (proof_.active) {
      for (std::size_t k = 1; k <= proof_.independent; ++k) small_ += BINOMIAL[p.n][k];
    } else {
      small_ = (std::size_t{1} << p.n) - 1;  // every mask, in order
    }
    items_ = branches_ + (small_ + SUBSETS_PER_ITEM - 1) / SUBSETS_PER_ITEM;
  }

  // The search's answer into x and squares; false when it has none.
  bool run(std::size_t threads, Coefficients& x, double& squares) {
    Tally total;
    if (!p_.closed) {
      MaskedCandidate zero;  // the all-zero solution, before every mask
      zero.squares = nnls_detail::target_squares(p_);
      total.add(zero);
    }
    if (threads == 0) threads = worker_count(std::size_t{1} << p_.n, MIN_MASKS_PER_WORKER);
    threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(items_, 1));
    std::atomic<std::size_t> next{0};
    auto work = [&](Tally& tally) {
      Worker worker{*this, tally};
      for (std::size_t item = next.fetch_add(1, std::memory_order_relaxed); item < items_;
           item = next.fetch_add(1, std::memory_order_relaxed)) {
        if (item < branches_) {
          nnls_detail::prove_branch(p_, proof_, item, worker);
        } else {
          const std::size_t begin = (item - branches_) * SUBSETS_PER_ITEM;
          worker.visit_small(begin, std::min(begin + SUBSETS_PER_ITEM, small_));
        }
      }
    };
    if (threads == 1) {
      work(total);  // on this thread alone, without lists of tallies
    } else {
      std::vector<Tally> tallies(threads);
      run_in_chunks(threads, threads, [&](std::size_t chunk, std::size_t, std::size_t) { work(tallies[chunk]); });
      for (const Tally& t : tallies) total.add(t);
    }
    if (!total.first) return false;
    const MaskedCandidate& best = std::isnan(total.first->squares) || !total.smallest ? *total.first : *total.smallest;
    x = best.x;
    squares = best.squares;
    return true;
  }

  std::optional<NnlsSolution> run(std::size_t threads) {
    Coefficients x{};
    double squares = 0.0;
    if (!run(threads, x, squares)) return std::nullopt;
    NnlsSolution solution;
    solution.coefficients.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(p_.n));
    solution.sum_of_squares = squares;
    return solution;
  }

 private:
  const DenseProblem& p_;
  bool finite_ = false;
  nnls_detail::SingularProof proof_;
  std::size_t branches_ = 0;
  std::size_t small_ = 0;
  std::size_t items_ = 0;

  // One worker's candidates, and the open prefixes of the branches it proves.
  class Worker final : public nnls_detail::OpenPrefixes {
   public:
    Worker(const PrunedSearch& search, Tally& tally) : s_(search), tally_(tally) {}

    // Every subset of more than r unknowns whose lowest `depth` are `lowest`.
    void open(std::uint32_t lowest, std::size_t) override {
      const std::uint32_t all = (std::uint32_t{1} << s_.p_.n) - 1;
      const std::uint32_t above = all & ~((std::uint32_t{1} << std::bit_width(lowest)) - 1);
      for (std::uint32_t rest = above;; rest = (rest - 1) & above) {
        const std::uint32_t mask = lowest | rest;
        if (static_cast<std::size_t>(std::popcount(mask)) > s_.proof_.independent) visit(mask, true);
        if (rest == 0) break;
      }
    }

    // Such a set is singular only at its last pivot, if at all: the
    // elimination by columns would not stop sooner, and by rows costs less.
    void open_alone(std::uint32_t subset) override { visit(subset, false); }

    // Subsets [begin, end) in the order of the small ones: with a proof those
    // of one unknown, then of two, ... up to r, each size in increasing mask
    // order; without one, the masks begin + 1 to end.
    void visit_small(std::size_t begin, std::size_t end) {
      if (!s_.proof_.active) {
        // Without a proof r is 0: every subset counts as large.
        for (std::size_t mask = begin + 1; mask <= end; ++mask) visit(static_cast<std::uint32_t>(mask), true);
        return;
      }
      std::size_t offset = 0;
      for (std::size_t k = 1; k <= s_.proof_.independent && begin < end; ++k) {
        const std::size_t count = BINOMIAL[s_.p_.n][k];
        if (begin < offset + count) {
          const std::size_t last = std::min(end, offset + count);
          std::uint32_t mask = mask_of_rank(begin - offset, k);
          for (std::size_t index = begin; index < last; ++index) {
            visit(mask, false);
            if (index + 1 < last) mask = next_mask_of_same_size(mask);
          }
          begin = last;
        }
        offset += count;
      }
    }

   private:
    const PrunedSearch& s_;
    Tally& tally_;
    MaskedCandidate scratch_;

    // `by_columns`: the subset is one of the larger ones, mostly singular,
    // which the column-by-column elimination finds sooner; the others go
    // faster by rows.
    void visit(std::uint32_t mask, bool by_columns) {
      double multiplier = 0.0;
      const bool admissible = by_columns ? nnls_detail::solve_subset_by_columns(s_.p_, mask, scratch_.x, multiplier)
                                    : nnls_detail::solve_subset(s_.p_, mask, scratch_.x, multiplier);
      if (!admissible) return;
      scratch_.squares =
          s_.finite_ ? s_.subset_squares(mask, scratch_.x) : nnls_detail::residual_squares(s_.p_, scratch_.x.data());
      scratch_.mask = mask;
      tally_.add(scratch_);
    }
  };

  // The search's sum of squared residuals over the subset's columns only. With
  // finite entries a column of coefficient 0 adds a zero of either sign to
  // the prediction, which changes at most the sign of a zero prediction and so
  // never the square of its residual: the same bits as the sum over all columns.
  double subset_squares(std::uint32_t mask, const Coefficients& x) const {
    std::array<std::size_t, NNLS_MAX_UNKNOWNS> members;
    std::size_t count = 0;
    for (std::uint32_t rest = mask; rest; rest &= rest - 1) {
      members[count++] = static_cast<std::size_t>(std::countr_zero(rest));
    }
    double total = 0.0;
    for (std::size_t i = 0; i < p_.row_count; ++i) {
      const double* row = p_.a.data() + i * p_.n;
      double prediction = 0.0;
      for (std::size_t t = 0; t < count; ++t) prediction += row[members[t]] * x[members[t]];
      const double d = prediction - p_.b[i];
      total += d * d;
    }
    return total;
  }
};

// The fast path, and the search when the fast path cannot prove its answer.
std::optional<NnlsSolution> solve_dense(const DenseProblem& p) {
  if (auto certified = nnls_detail::certified_solve(p)) return certified;
  return PrunedSearch(p).run(0);
}

}  // namespace

namespace nnls_detail {

namespace {

// For every column l from FIRST on and each of the K factor columns k, the
// sum over the rows in row order of factor_ik a_il, where factor_ik =
// factors[k][i * stride]: rows of the Gram matrix (the factors columns of the
// design) or A^T b (the target). The sums stay in registers, LANES columns to
// a register (a last pair of columns in a register of two), while the rows
// pass; two factor columns share the loads of a row. Inlined whole into its
// caller, so that it is compiled for the caller's instruction set.
template <std::size_t LANES, std::size_t N, std::size_t FIRST, std::size_t K>
[[gnu::always_inline]] inline void sum_column_products(const DenseProblem& p,
                                                       const std::array<const double*, K>& factors, std::size_t stride,
                                                       const std::array<double*, K>& out) {
  static_assert(LANES == 2 || LANES == 4);
  using Lanes = std::conditional_t<LANES == 4, DoubleQuad, DoublePair>;
  constexpr std::size_t groups = (N - FIRST) / LANES;
  constexpr std::size_t pairs = LANES == 4 ? (N - FIRST) % LANES / 2 : 0;
  constexpr std::size_t rest = (N - FIRST) % LANES - 2 * pairs;
  Lanes sums[K][groups > 0 ? groups : 1] = {};
  DoublePair pair_sums[K] = {};
  double tail[K][rest > 0 ? rest : 1] = {};
  for (std::size_t i = 0; i < p.row_count; ++i) {
    const double* row = p.a.data() + i * N + FIRST;
    double factor[K];
    for (std::size_t k = 0; k < K; ++k) factor[k] = factors[k][i * stride];
#pragma GCC unroll 8
    for (std::size_t t = 0; t < groups; ++t) {
      Lanes values;
      std::memcpy(&values, row + LANES * t, sizeof values);
      for (std::size_t k = 0; k < K; ++k) sums[k][t] += factor[k] * values;
    }
    if constexpr (pairs > 0) {
      DoublePair values;
      std::memcpy(&values, row + LANES * groups, sizeof values);
      for (std::size_t k = 0; k < K; ++k) pair_sums[k] += factor[k] * values;
    }
#pragma GCC unroll 4
    for (std::size_t t = 0; t < rest; ++t) {
      for (std::size_t k = 0; k < K; ++k) tail[k][t] += factor[k] * row[LANES * groups + 2 * pairs + t];
    }
  }
  for (std::size_t k = 0; k < K; ++k) {
    for (std::size_t t = 0; t < groups; ++t) {
      for (std::size_t l = 0; l < LANES; ++l) out[k][LANES * t + l] = sums[k][t][l];
    }
    if constexpr (pairs > 0) {
      out[k][LANES * groups] = pair_sums[k][0];
      out[k][LANES * groups + 1] = pair_sums[k][1];
    }
    for (std::size_t t = 0; t < rest; ++t) out[k][LANES * groups + 2 * pairs + t] = tail[k][t];
  }
}

// Rows 2t and 2t + 1 of the Gram matrix from column 2t on (the first entry of
// row 2t + 1 lies below the diagonal and is not used): an even start keeps
// the groups of columns the same for every row. The two rows are summed in
// one pass over the design where their sums fit in the registers.
template <std::size_t LANES, std::size_t N, std::size_t... T>
[[gnu::always_inline]] inline void sum_gram_rows(const DenseProblem& p, FixedMatrix& gram_out,
                                                 std::index_sequence<T...>) {
  constexpr std::size_t REGISTERS_PER_ROW = 6;
  [[maybe_unused]] auto pair_of_rows = [&]<std::size_t FIRST>(std::integral_constant<std::size_t, FIRST>) {
    const double* column = p.a.data() + FIRST;
    double* out = gram_out[FIRST].data() + FIRST;
    if constexpr (FIRST + 1 >= N) {
      sum_column_products<LANES, N, FIRST, 1>(p, {column}, N, {out});
    } else if constexpr ((N - FIRST + LANES - 1) / LANES <= REGISTERS_PER_ROW) {
      sum_column_products<LANES, N, FIRST, 2>(p, {column, column + 1}, N, {out, gram_out[FIRST + 1].data() + FIRST});
    } else {
      sum_column_products<LANES, N, FIRST, 1>(p, {column}, N, {out});
      sum_column_products<LANES, N, FIRST, 1>(p, {column + 1}, N, {gram_out[FIRST + 1].data() + FIRST});
    }
  };
  (pair_of_rows(std::integral_constant<std::size_t, 2 * T>{}), ...);
}

// The sums of the normal equations over the rows of p: the upper triangle of
// the leading n x n block of `gram`, and `atb`, each entry summed over the rows
// in row order. With the size fixed at compile time the loops unroll (a Monte
// Carlo draw of a few phases spent more on loop overhead than on the
// products); every entry sees the same operations in the same order. Summed
// a row of the matrix at a time, its entries stay in registers across the
// rows of the design; summed a row of the design at a time, every entry was
// loaded and stored again for every product.
template <std::size_t LANES, std::size_t N>
[[gnu::always_inline]] inline void sum_normal_equations_in(const DenseProblem& p, FixedMatrix& gram_out,
                                                           FixedVector& atb_out) {
  if constexpr (N > 0) sum_column_products<LANES, N, 0, 1>(p, {p.b.data()}, 1, {atb_out.data()});
  sum_gram_rows<LANES, N>(p, gram_out, std::make_index_sequence<(N + 1) / 2>{});
  // Products commute exactly and every entry sums its rows in row order, so
  // the lower triangle is a copy of the upper one; unrolled for the size.
#pragma GCC unroll 16
  for (std::size_t k = 1; k < N; ++k) {
#pragma GCC unroll 16
    for (std::size_t l = 0; l < k; ++l) gram_out[k][l] = gram_out[l][k];
  }
}

// Two columns to a register, as every x86-64 processor can.
template <std::size_t N>
void sum_normal_equations(const DenseProblem& p, FixedMatrix& gram_out, FixedVector& atb_out) {
  sum_normal_equations_in<2, N>(p, gram_out, atb_out);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four where the processor has AVX: the same sums, the same bits, at half the
// instructions.
template <std::size_t N>
__attribute__((target("avx"))) void sum_normal_equations_avx(const DenseProblem& p, FixedMatrix& gram_out,
                                                             FixedVector& atb_out) {
  sum_normal_equations_in<4, N>(p, gram_out, atb_out);
}
#endif

// The normal equations, formed once: every subset is assembled from them by
// index.
void form_normal_equations(DenseProblem& p, const std::optional<std::vector<std::size_t>>& closure) {
  const std::size_t n = p.n;
  // Only what is summed is written: clearing whole arrays cost more than the
  // sums of a Monte Carlo draw of a few phases. The sums read only the rows
  // and the target, so they go straight into p.
  static constexpr auto BY_SIZE = []<std::size_t... N>(std::index_sequence<N...>) {
    return std::array{&sum_normal_equations<N>...};
  }(std::make_index_sequence<NNLS_MAX_UNKNOWNS + 1>{});
#if defined(__x86_64__) && defined(__GNUC__)
  static constexpr auto BY_SIZE_AVX = []<std::size_t... N>(std::index_sequence<N...>) {
    return std::array{&sum_normal_equations_avx<N>...};
  }(std::make_index_sequence<NNLS_MAX_UNKNOWNS + 1>{});
  (processor_has_avx() ? BY_SIZE_AVX : BY_SIZE)[n](p, p.gram, p.atb);
#else
  BY_SIZE[n](p, p.gram, p.atb);
#endif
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

void complete_dense_problem(DenseProblem& p, std::size_t row_count, std::size_t n, bool closed) {
  if (n > NNLS_MAX_UNKNOWNS) too_many_unknowns();
  const std::size_t previous_n = p.n;
  p.row_count = row_count;
  p.n = n;
  // The normal equations overwrite the leading n x n block and the first n
  // entries of A^T b; the rest stays zero from the last problem of this size.
  if (n != previous_n) {
    p.gram = {};
    p.atb = {};
  }
  p.closed = false;
  p.in_closure = {};
  form_normal_equations(p, std::nullopt);
  if (closed) {
    p.closed = true;
    for (std::size_t j = 0; j < n; ++j) p.in_closure[j] = true;
  }
}

namespace {

// solve_subset's system assembled and solved with its size fixed at compile
// time, every loop unrolled: the same values in the same order.
template <std::size_t SYSTEM, bool CLOSED>
bool solve_small_subset(const DenseProblem& p, const std::array<std::size_t, NNLS_MAX_UNKNOWNS>& subset,
                        Coefficients& x, double& multiplier) {
  constexpr std::size_t size = SYSTEM - (CLOSED ? 1 : 0);
  FixedMatrix system;
  FixedVector rhs;
  FixedVector solution;
#pragma GCC unroll 16
  for (std::size_t j = 0; j < size; ++j) {
    const auto& gram_row = p.gram[subset[j]];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < size; ++k) system[j][k] = gram_row[subset[k]];
    rhs[j] = p.atb[subset[j]];
  }
  if constexpr (CLOSED) {
#pragma GCC unroll 16
    for (std::size_t j = 0; j < size; ++j) {
      const double weight = p.in_closure[subset[j]] ? 1.0 : 0.0;
      system[j][size] = weight;
      system[size][j] = weight;
    }
    system[size][size] = 0.0;
    rhs[size] = 1.0;
  }
  if constexpr (SYSTEM < MAX_SYSTEM) {
#pragma GCC unroll 17
    for (std::size_t j = 0; j < SYSTEM; ++j) system[j][SYSTEM] = rhs[j];
  }
  if (!eliminate_and_solve_unrolled<SYSTEM>(system, rhs, SYSTEM, solution, true, size)) return false;
  x.fill(0.0);
#pragma GCC unroll 16
  for (std::size_t j = 0; j < size; ++j) x[subset[j]] = solution[j];
  multiplier = CLOSED ? solution[size] : 0.0;
  return true;
}

}  // namespace

bool solve_subset(const DenseProblem& p, std::uint32_t mask, Coefficients& x, double& multiplier) {
  std::array<std::size_t, NNLS_MAX_UNKNOWNS> subset;
  std::size_t size = 0;
  for (std::uint32_t rest = mask & ((std::uint32_t{1} << p.n) - 1); rest; rest &= rest - 1) {
    subset[size++] = static_cast<std::size_t>(std::countr_zero(rest));
  }

  std::size_t system_size = size;
  if (p.closed) {
    bool any_weight = false;
    for (std::size_t j = 0; j < size; ++j) any_weight = any_weight || p.in_closure[subset[j]];
    if (!any_weight) return false;
    system_size = size + 1;
  }
  if (size == 0) return false;
  // The Gram matrix is symmetric to the last bit (its lower triangle is a
  // copy), and so is the bordered system.
  // Negative zero passes: there is no tolerance. The multiplier is not tested.
  // A solver for every size, its loops unrolled: the loops of the largest
  // systems, left to run by the size given, cost the certificate of a draw
  // of 16 phases twice as much (0: none).
  using SmallSolver = bool (*)(const DenseProblem&, const std::array<std::size_t, NNLS_MAX_UNKNOWNS>&,
                               Coefficients&, double&);
  static constexpr auto OPEN = []<std::size_t... S>(std::index_sequence<0, S...>) {
    return std::array<SmallSolver, sizeof...(S) + 1>{nullptr, &solve_small_subset<S, false>...};
  }(std::make_index_sequence<NNLS_MAX_UNKNOWNS + 1>{});
  static constexpr auto CLOSED = []<std::size_t... S>(std::index_sequence<0, 1, S...>) {
    return std::array<SmallSolver, sizeof...(S) + 2>{nullptr, nullptr, &solve_small_subset<S, true>...};
  }(std::make_index_sequence<MAX_SYSTEM + 1>{});
  return p.closed ? CLOSED[system_size](p, subset, x, multiplier) : OPEN[system_size](p, subset, x, multiplier);
}

namespace {

// The elimination of solve_subset_by_columns with the system's size fixed at
// compile time (`size` unknowns, one row more with a closure), so that the
// loops along a column unroll. A step's update runs over every position,
// the multipliers of the positions at or above its pivot held at 0, which
// leaves those values as they are: the same operations on every value.
template <std::size_t SYSTEM>
bool eliminate_by_columns(const DenseProblem& p, const std::array<std::size_t, NNLS_MAX_UNKNOWNS>& subset,
                          std::size_t size, Coefficients& x, double& multiplier) {
  constexpr std::size_t system_size = SYSTEM;
  // Everything is kept by position, the rows moving with their pivots: the
  // unknown whose row is there (`size` for the closure row); the step's
  // multipliers of every position (row t: those of step t), so that one
  // step's update of a column runs along a row of numbers; the pivot rows'
  // values from their column on (after the step's updates); the column being
  // formed.
  std::array<std::size_t, MAX_SYSTEM> member;
  FixedMatrix factor;
  FixedMatrix upper;
  FixedVector column;
  for (std::size_t q = 0; q < system_size; ++q) member[q] = q;
  // The weights of the closure row, by unknown of the subset.
  FixedVector weight;
  if (p.closed) {
    for (std::size_t i = 0; i < size; ++i) weight[i] = p.in_closure[subset[i]] ? 1.0 : 0.0;
    weight[size] = 0.0;
  }
  // The largest magnitude of the columns read so far; a pivot below the
  // threshold of this is below that of the whole system's largest too.
  double largest_seen = 0.0;
  double smallest_pivot = std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < system_size; ++j) {
    // Column j of the subset's system, as solve_subset assembles it, by
    // unknown (the Gram matrix is symmetric to the last bit), then by position.
    FixedVector original;
    if (j < size) {
      const auto& gram_row = p.gram[subset[j]];
      for (std::size_t i = 0; i < size; ++i) original[i] = gram_row[subset[i]];
      if (p.closed) original[size] = weight[j];
    } else {
      original = weight;
    }
    for (std::size_t q = 0; q < system_size; ++q) {
      const double value = original[member[q]];
      const double magnitude = std::abs(value);
      if (magnitude > largest_seen) largest_seen = magnitude;  // NaN entries are passed over
      column[q] = value;
    }
    // Column j as the elimination leaves it at step j: the row at position q
    // takes the updates of steps t < min(q, j), each in turn, skipped where
    // its multiplier is 0. Taken step by step the value at position t is
    // complete (the pivot row's) when step t comes.
    for (std::size_t t = 0; t < j; ++t) {
      const double pivot_value = column[t];
      const double* multipliers = factor[t].data();
#pragma GCC unroll 18
      for (std::size_t q = 0; q < system_size; ++q) {
        const double f = multipliers[q];
        const double updated = column[q] - f * pivot_value;
        column[q] = f != 0.0 ? updated : column[q];
      }
    }
    for (std::size_t q = 0; q < j; ++q) upper[q][j] = column[q];
    // The pivot: the largest magnitude at or below position j, the later
    // position on ties, and a NaN never displaces a candidate.
    std::size_t pivot = j;
    double pivot_magnitude = std::abs(column[j]);
    for (std::size_t q = j + 1; q < system_size; ++q) {
      const double magnitude = std::abs(column[q]);
      if (magnitude >= pivot_magnitude) {
        pivot = q;
        pivot_magnitude = magnitude;
      }
    }
    // A zero pivot is below the threshold of any largest entry (and a system
    // of zeros is singular anyway); a NaN pivot is never called singular.
    if (pivot_magnitude == 0.0 || SINGULAR_PIVOT * largest_seen > pivot_magnitude) return false;
    if (pivot_magnitude < smallest_pivot) smallest_pivot = pivot_magnitude;
    if (pivot != j) {
      std::swap(member[j], member[pivot]);
      std::swap(column[j], column[pivot]);
      for (std::size_t t = 0; t < j; ++t) std::swap(factor[t][j], factor[t][pivot]);
    }
    upper[j][j] = column[j];
    for (std::size_t q = 0; q <= j; ++q) factor[j][q] = 0.0;
    for (std::size_t q = j + 1; q < system_size; ++q) factor[j][q] = column[q] / upper[j][j];
  }
  // Every column has been read: the threshold of the whole system's largest
  // entry, for the pivots that passed a smaller one.
  if (SINGULAR_PIVOT * largest_seen > smallest_pivot) return false;

  // The right-hand side as the elimination leaves the pivot rows.
  FixedVector rhs;
  for (std::size_t t = 0; t < system_size; ++t) {
    const std::size_t row = member[t];
    double v = row < size ? p.atb[subset[row]] : 1.0;
    for (std::size_t step = 0; step < t; ++step) {
      if (factor[step][t] != 0.0) v -= factor[step][t] * rhs[step];
    }
    rhs[t] = v;
  }
  // Cleared for the compiler's sake only: every entry is written before it is read.
  FixedVector solution{};
  for (std::size_t i = system_size; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t l = i + 1; l < system_size; ++l) sum += upper[i][l] * solution[l];
    solution[i] = (rhs[i] - sum) / upper[i][i];
  }
  for (std::size_t j = 0; j < size; ++j) {
    // Negative zero passes: there is no tolerance. The multiplier is not tested.
    if (!std::isfinite(solution[j]) || solution[j] < 0.0) return false;
  }
  x.fill(0.0);
  for (std::size_t j = 0; j < size; ++j) x[subset[j]] = solution[j];
  multiplier = p.closed ? solution[size] : 0.0;
  return true;
}


}  // namespace

bool solve_subset_by_columns(const DenseProblem& p, std::uint32_t mask, Coefficients& x, double& multiplier) {
  std::array<std::size_t, NNLS_MAX_UNKNOWNS> subset;
  std::size_t size = 0;
  for (std::uint32_t rest = mask & ((std::uint32_t{1} << p.n) - 1); rest; rest &= rest - 1) {
    subset[size++] = static_cast<std::size_t>(std::countr_zero(rest));
  }
  if (size == 0) return false;
  std::size_t system_size = size;
  if (p.closed) {
    bool any_weight = false;
    for (std::size_t j = 0; j < size; ++j) any_weight = any_weight || p.in_closure[subset[j]];
    if (!any_weight) return false;
    system_size = size + 1;
  }
  // The systems of the large subsets, by size (0: none).
  using Eliminator = bool (*)(const DenseProblem&, const std::array<std::size_t, NNLS_MAX_UNKNOWNS>&, std::size_t,
                              Coefficients&, double&);
  static constexpr auto BY_SIZE = []<std::size_t... S>(std::index_sequence<0, S...>) {
    return std::array<Eliminator, sizeof...(S) + 1>{nullptr, &eliminate_by_columns<S>...};
  }(std::make_index_sequence<MAX_SYSTEM + 1>{});
  return BY_SIZE[system_size](p, subset, size, x, multiplier);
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

struct NnlsWorkspace::State {
  DenseProblem problem;
  // The size of the problem in the room, until a solve completes it.
  std::size_t room_rows = 0;
  std::size_t room_n = 0;
  Coefficients x{};
  double squares = 0.0;
  // The unknowns of the last answer, the first support the next solve tries.
  std::uint32_t support = 0;
  nnls_detail::KeptProposalRoom proposals = nnls_detail::make_proposal_room();
};

NnlsWorkspace::NnlsWorkspace() : state_(std::make_unique<State>()) {}
NnlsWorkspace::~NnlsWorkspace() = default;
NnlsWorkspace::NnlsWorkspace(NnlsWorkspace&&) noexcept = default;
NnlsWorkspace& NnlsWorkspace::operator=(NnlsWorkspace&&) noexcept = default;
const double* NnlsWorkspace::coefficients() const { return state_->x.data(); }
double NnlsWorkspace::sum_of_squares() const { return state_->squares; }

double* NnlsWorkspace::design_room(std::size_t row_count, std::size_t n) {
  if (n > NNLS_MAX_UNKNOWNS) too_many_unknowns();
  state_->room_rows = row_count;
  state_->room_n = n;
  state_->problem.a.resize(row_count * n);
  state_->problem.b.resize(row_count);
  return state_->problem.a.data();
}

double* NnlsWorkspace::target_room() { return state_->problem.b.data(); }
const double* NnlsWorkspace::design() const { return state_->problem.a.data(); }

bool solve_nonnegative_in_place(bool closed, NnlsWorkspace& workspace) {
  NnlsWorkspace::State& state = *workspace.state_;
  const std::size_t n = state.room_n;
  nnls_detail::complete_dense_problem(state.problem, state.room_rows, n, closed);
  const bool solved =
      nnls_detail::certified_solve_into(state.problem, state.x, state.squares, state.support, *state.proposals) ||
      PrunedSearch(state.problem).run(0, state.x, state.squares);
  if (solved) {
    state.support = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (state.x[j] != 0.0) state.support |= std::uint32_t{1} << j;
    }
  }
  return solved;
}

bool solve_nonnegative_into(RowBlock rows, const double* target, std::size_t n, bool closed,
                            NnlsWorkspace& workspace) {
  double* design = workspace.design_room(rows.row_count, n);
  std::copy_n(rows.values, rows.row_count * n, design);
  std::copy_n(target, rows.row_count, workspace.target_room());
  return solve_nonnegative_in_place(closed, workspace);
}

std::optional<NnlsSolution> solve_nonnegative_pruned(const DesignRows& rows, const std::vector<double>& target,
                                                     std::size_t n,
                                                     const std::optional<std::vector<std::size_t>>& closure,
                                                     std::size_t threads) {
  return PrunedSearch(nnls_detail::dense_problem(rows, target, n, closure)).run(threads);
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
