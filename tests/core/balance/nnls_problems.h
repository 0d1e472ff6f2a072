/*
 * Builds reproducible least-squares problems from one seeded engine, for tests that compare
 * solvers bit for bit. A call to make draws a row count, fills the matrix, mixes a target from
 * known coefficients plus noise, and then, in several families, damages a column so that the
 * target no longer matches the matrix exactly. A closure set is drawn last, except in the two
 * families whose construction depends on it. Since the draws share one engine, a problem depends
 * on the seed and on the whole sequence of calls before it; adding, removing or reordering a draw
 * changes the problems that follow.
 */
#pragma once
// Random and constructed problems for comparing the solver's fast path with the
// exhaustive search: ordinary least-squares problems, mass-balance-like ones
// (non-negative compositions, a bulk mixed from them), and families built to
// break a shortcut: repeated and zero columns, exact fits, a target on a face
// of the cone, coefficients near 1e-12, nearly dependent columns, extreme
// scales, non-finite entries and small integer problems full of ties; and
// under-determined ones, with fewer rows than unknowns, where most subsets are
// singular and many fit the target exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/balance/nnls.h"

namespace quarvel::testing {

// rows[i][j] belongs to equation i and unknown j, and target has one entry per row. closure has
// two distinct empty states: nullopt means no sum constraint, while an empty vector is a
// constraint no unknown can meet, for which the tests expect no answer.
struct NnlsProblem {
  DesignRows rows;
  std::vector<double> target;
  std::size_t n = 0;
  std::optional<std::vector<std::size_t>> closure;
};

enum class NnlsFamily {
  General,
  MassBalance,
  RepeatedColumn,
  ZeroColumn,
  ExactFit,
  OnAFace,
  TinyCoefficient,
  NearlyDependent,
  ExtremeScale,
  NonFinite,
  SmallIntegers,
  JointLoads,
  Tangent,
  UnderDetermined,
  UnderDeterminedRepeated,
  UnderDeterminedZero,
  UnderDeterminedNearlyDependent,
};

// Kept by hand beside the enum: a family missing here is skipped by the tests that loop over this
// list. The order matters too, because those tests pass one maker through it.
inline constexpr NnlsFamily ALL_NNLS_FAMILIES[] = {
    NnlsFamily::General,         NnlsFamily::MassBalance,     NnlsFamily::RepeatedColumn, NnlsFamily::ZeroColumn,
    NnlsFamily::ExactFit,        NnlsFamily::OnAFace,         NnlsFamily::TinyCoefficient, NnlsFamily::NearlyDependent,
    NnlsFamily::ExtremeScale,    NnlsFamily::NonFinite,       NnlsFamily::SmallIntegers,  NnlsFamily::JointLoads,
    NnlsFamily::Tangent,         NnlsFamily::UnderDetermined, NnlsFamily::UnderDeterminedRepeated,
    NnlsFamily::UnderDeterminedZero, NnlsFamily::UnderDeterminedNearlyDependent,
};

// These families share one case group in make, which gives them fewer rows than unknowns from n =
// 2 upwards.
inline constexpr NnlsFamily UNDER_DETERMINED_FAMILIES[] = {
    NnlsFamily::UnderDetermined,
    NnlsFamily::UnderDeterminedRepeated,
    NnlsFamily::UnderDeterminedZero,
    NnlsFamily::UnderDeterminedNearlyDependent,
};

inline std::string family_name(NnlsFamily family) {
  switch (family) {
    case NnlsFamily::General: return "general";
    case NnlsFamily::MassBalance: return "mass balance";
    case NnlsFamily::RepeatedColumn: return "repeated column";
    case NnlsFamily::ZeroColumn: return "zero column";
    case NnlsFamily::ExactFit: return "exact fit";
    case NnlsFamily::OnAFace: return "target on a face";
    case NnlsFamily::TinyCoefficient: return "coefficient near 1e-12";
    case NnlsFamily::NearlyDependent: return "nearly dependent columns";
    case NnlsFamily::ExtremeScale: return "extreme scale";
    case NnlsFamily::NonFinite: return "non-finite entry";
    case NnlsFamily::SmallIntegers: return "small integers";
    case NnlsFamily::JointLoads: return "joint load fractions";
    case NnlsFamily::Tangent: return "nearly tangent column";
    case NnlsFamily::UnderDetermined: return "fewer rows than unknowns";
    case NnlsFamily::UnderDeterminedRepeated: return "fewer rows, a repeated column";
    case NnlsFamily::UnderDeterminedZero: return "fewer rows, a zero column";
    case NnlsFamily::UnderDeterminedNearlyDependent: return "fewer rows, nearly dependent columns";
  }
  // Reached only by a value that is no enumerator; leaving out a default lets compilers warn when
  // a new family has no name.
  return "?";
}

class NnlsProblemMaker {
 public:
  // The standard fixes the engine's output but not the distributions' algorithms, so a seed
  // repeats its problems only with the same standard library.
  explicit NnlsProblemMaker(std::uint64_t seed) : rng_(seed) {}

  // A problem of the family with n unknowns (the family may adjust the rows).
  NnlsProblem make(NnlsFamily family, std::size_t n) {
    NnlsProblem p;
    p.n = n;
    // Drawn for every family, even those that choose their own row count, so removing it from one
    // would shift the later draws.
    const std::size_t m = between(5, 20);
    switch (family) {
      case NnlsFamily::General: {
        fill_normal(p, m);
        p.target = mix(p, signed_coefficients(n), 0.3);
        break;
      }
      case NnlsFamily::MassBalance: {
        // Enough oxides for the phases most of the time, as in a real project.
        fill_compositions(p, chance(0.8) ? std::max(m, n + between(0, 4)) : m);
        // The noise level itself varies between 0 and 0.2, so some problems fit almost exactly and
        // others clearly do not.
        p.target = mix(p, yields(n), 0.05 * uniform(0.0, 4.0));
        break;
      }
      case NnlsFamily::RepeatedColumn: {
        fill_compositions(p, m);
        p.target = mix(p, yields(n), 0.1);
        // The copy comes after the mix, so the target still holds the share of the overwritten
        // column. Both picks may name the same column: a factor of 1 then changes nothing and 2
        // merely doubles it.
        if (n >= 2) copy_column(p, pick(n), pick(n), chance(0.5) ? 1.0 : 2.0);
        break;
      }
      case NnlsFamily::ZeroColumn: {
        fill_normal(p, m);
        p.target = mix(p, signed_coefficients(n), 0.2);
        // Zeroed after the mix, so the target keeps a contribution that the matrix can no longer
        // express through this column.
        if (n >= 1) scale_column(p, pick(n), 0.0);
        break;
      }
      case NnlsFamily::ExactFit: {
        fill_compositions(p, m);
        p.target = mix(p, yields(n), 0.0);
        break;
      }
      case NnlsFamily::OnAFace: {
        // Exact fit by a combination with some coefficients exactly 0.
        fill_normal(p, std::max(m, n));
        std::vector<double> x = yields(n);
        // yields already makes a fifth of the coefficients 0; this raises the expected share to 1
        // - 0.8 x 0.6 = 0.52.
        for (double& v : x) {
          if (chance(0.4)) v = 0.0;
        }
        p.target = mix(p, x, 0.0);
        break;
      }
      case NnlsFamily::TinyCoefficient: {
        fill_compositions(p, std::max(m, n));
        std::vector<double> x = yields(n);
        // The negative value puts the unconstrained optimum just outside the allowed region, the
        // positive one just inside.
        if (n >= 1) x[pick(n)] = chance(0.5) ? 1e-12 : -1e-12;
        p.target = mix(p, x, chance(0.5) ? 0.0 : 1e-9);
        break;
      }
      case NnlsFamily::NearlyDependent: {
        fill_compositions(p, std::max(m, n));
        p.target = mix(p, yields(n), 0.05);
        if (n >= 2) {
          const std::size_t from = pick(n);
          const std::size_t to = pick(n);
          // A relative gap eps between two columns shows up as about eps squared in the normal
          // equations: 1e-5 leaves roughly 1e-10, while 1e-13 leaves 1e-26, far below double
          // rounding. The range therefore runs from resolvable to lost.
          const double eps = std::pow(10.0, -uniform(5.0, 13.0));
          for (auto& row : p.rows) row[to] = row[from] * (1.0 + eps * uniform(-1.0, 1.0));
        }
        break;
      }
      case NnlsFamily::ExtremeScale: {
        fill_compositions(p, std::max(m, n));
        p.target = mix(p, yields(n), 0.05);
        // pick(10) below relies on this array having ten entries. Scaled entries stay finite, but
        // their products need not: 1e200 squared overflows to infinity and 1e-200 squared
        // underflows to 0.
        const double exponents[] = {-300, -200, -150, -100, -20, 20, 100, 150, 200, 300};
        const double rows_scale = std::pow(10.0, exponents[pick(10)]);
        const double target_scale = chance(0.5) ? rows_scale : std::pow(10.0, exponents[pick(10)]);
        for (auto& row : p.rows) {
          for (double& v : row) v *= rows_scale;
        }
        for (double& v : p.target) v *= target_scale;
        // This factor comes on top of rows_scale, so here the entries themselves can overflow or
        // vanish, as with 1e300 x 1e300.
        if (n >= 1 && chance(0.3)) scale_column(p, pick(n), std::pow(10.0, exponents[pick(10)]));
        break;
      }
      case NnlsFamily::NonFinite: {
        fill_compositions(p, m);
        p.target = mix(p, yields(n), 0.05);
        // 1e308 is finite, but its square is not, so it passes a plain finiteness test on the
        // input and still overflows in the normal equations.
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), 1e308};
        const double special = specials[pick(4)];
        // With no unknowns the rows have no entry to replace, so the special value goes into the
        // target.
        if (n >= 1 && chance(0.6)) {
          p.rows[pick(p.rows.size())][pick(n)] = special;
        } else {
          p.target[pick(p.target.size())] = special;
        }
        break;
      }
      case NnlsFamily::SmallIntegers: {
        p.rows.assign(m, std::vector<double>(n));
        p.target.assign(m, 0.0);
        for (auto& row : p.rows) {
          // The cast to int must precede the subtraction: between returns an unsigned value, and 0
          // - 1 would wrap. Entries run from -1 to 3, and such small integers multiply and add
          // without rounding, so ties are exact.
          for (double& v : row) v = static_cast<double>(static_cast<int>(between(0, 4)) - 1);
        }
        for (double& v : p.target) v = static_cast<double>(static_cast<int>(between(0, 6)) - 2);
        break;
      }
      case NnlsFamily::JointLoads: {
        // Materials minus phases equals zero, the material fractions summing to 1.
        const std::size_t materials = std::min<std::size_t>(n, between(2, 3));
        fill_compositions(p, std::max(m, n));
        p.target.assign(p.rows.size(), 0.0);
        const std::vector<double> x = yields(n);
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
          // The first material is made from the others and the phases, so the
          // balance nearly closes.
          double made = 0.0;
          // The first material's coefficient is taken as 1. With two materials and four unknowns,
          // made = -x1 a1 + x2 a2 + x3 a3, so a0 + x1 a1 - x2 a2 - x3 a3 is near 0 once the phases
          // change sign. The target is zero, so dividing all coefficients by 1 + x1 meets the
          // closure and keeps the balance.
          for (std::size_t j = 1; j < n; ++j) made += (j < materials ? -1.0 : 1.0) * x[j] * p.rows[i][j];
          if (materials >= 1) p.rows[i][0] = std::max(made, 0.0) + 0.05 * uniform(0.0, 1.0);
          // The sign change must follow the sum above, which reads the phase entries as positive
          // amounts.
          for (std::size_t j = materials; j < n; ++j) p.rows[i][j] = -p.rows[i][j];
        }
        std::vector<std::size_t> members;
        for (std::size_t j = 0; j < materials; ++j) members.push_back(j);
        p.closure = members;
        // Returns early so that the closure drawn at the end of make does not replace the one over
        // the materials.
        return p;
      }
      case NnlsFamily::Tangent: {
        // Must be set before make_tangent, which builds the optimum around this closure; a later
        // redraw would undo the construction. The n + 1 rows leave room for a residual orthogonal
        // to the support's columns even when the support holds every unknown.
        p.closure = closure_for(n);
        make_tangent(p, std::max(m, n + 1));
        return p;
      }
      case NnlsFamily::UnderDetermined:
      case NnlsFamily::UnderDeterminedRepeated:
      case NnlsFamily::UnderDeterminedZero:
      case NnlsFamily::UnderDeterminedNearlyDependent: {
        // As the selected-oxide fits of many phases on a few oxides: often an
        // exact fit, reached by many subsets.
        fill_compositions(p, n >= 2 ? between(1, n - 1) : 1);
        // Without noise the target is an exact mixture in half of the cases; the column changes
        // below come afterwards and may disturb that fit.
        p.target = mix(p, yields(n), chance(0.5) ? 0.0 : 0.05);
        if (n >= 2 && family == NnlsFamily::UnderDeterminedRepeated) {
          copy_column(p, pick(n), pick(n), chance(0.5) ? 1.0 : 2.0);
        }
        if (n >= 1 && family == NnlsFamily::UnderDeterminedZero) scale_column(p, pick(n), 0.0);
        if (n >= 2 && family == NnlsFamily::UnderDeterminedNearlyDependent) {
          const std::size_t from = pick(n);
          const std::size_t to = pick(n);
          const double eps = std::pow(10.0, -uniform(3.0, 13.0));
          for (auto& row : p.rows) row[to] = row[from] * (1.0 + eps * uniform(-1.0, 1.0));
        }
        break;
      }
    }
    // The target was mixed from coefficients that need not sum to 1, so a closure drawn here
    // usually pulls the optimum away from them, even in the exact-fit families.
    p.closure = closure_for(n);
    return p;
  }

 private:
  std::mt19937_64 rng_;

  // Both ends are included, and lo must not exceed hi.
  std::size_t between(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }
  // count must be at least 1: for 0 the subtraction wraps to the largest size_t and the index
  // could be anything. Hence the guards on n at the callers.
  std::size_t pick(std::size_t count) { return between(0, count - 1); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }

  // The distribution object lives for one call, so no buffered normal value carries over and rng_
  // remains the only state between problems.
  void fill_normal(NnlsProblem& p, std::size_t m) {
    std::normal_distribution<double> normal(0.0, 1.0);
    p.rows.assign(m, std::vector<double>(p.n));
    for (auto& row : p.rows) {
      for (double& v : row) v = normal(rng_);
    }
  }

  // Oxide-like columns: a few major components, many small or zero ones.
  void fill_compositions(NnlsProblem& p, std::size_t m) {
    p.rows.assign(m, std::vector<double>(p.n));
    for (std::size_t j = 0; j < p.n; ++j) {
      for (std::size_t i = 0; i < m; ++i) {
        const double r = uniform(0.0, 1.0);
        // One draw picks the class, a second the amount: a quarter of the entries are 0, 35 % lie
        // below 2 and 40 % range up to 55. For example, r = 0.5 gives a minor component.
        p.rows[i][j] = r < 0.25 ? 0.0 : r < 0.6 ? uniform(0.0, 2.0) : uniform(0.0, 55.0);
      }
    }
  }

  std::vector<double> signed_coefficients(std::size_t n) {
    std::vector<double> x(n);
    // About a third of the coefficients come out negative, so the non-negativity limit often
    // binds.
    for (double& v : x) v = uniform(-1.0, 2.0);
    return x;
  }

  std::vector<double> yields(std::size_t n) {
    std::vector<double> x(n);
    // The lower bound of 0.001 keeps a used coefficient clearly apart from the exact zeros.
    for (double& v : x) v = chance(0.2) ? 0.0 : uniform(0.001, 1.0);
    return x;
  }

  // Returns A x plus noise that grows with the value: for a sum of 50 and noise 0.1 the error
  // reaches 0.1 x (1 + 5) = 0.6. A noise of 0 takes no draws and leaves the plain sums in column
  // order.
  std::vector<double> mix(const NnlsProblem& p, const std::vector<double>& x, double noise) {
    std::vector<double> b(p.rows.size(), 0.0);
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
      for (std::size_t j = 0; j < p.n; ++j) b[i] += p.rows[i][j] * x[j];
      if (noise > 0.0) b[i] += noise * uniform(-1.0, 1.0) * (1.0 + std::abs(b[i]) * 0.1);
    }
    return b;
  }

  // An optimum with support P whose gradient off P is tiny: at x* (support P,
  // closed coefficients summing to 1) the residual r = A x* - b satisfies
  // A_P^T r = -l w_P, and each column off P is turned so that a_j . r + l w_j
  // is a small positive or negative number.
  void make_tangent(NnlsProblem& p, std::size_t m) {
    fill_normal(p, m);
    const std::size_t n = p.n;
    std::vector<bool> closed(n, false);
    if (p.closure) {
      for (std::size_t j : *p.closure) closed[j] = true;
    }
    std::vector<std::size_t> support;
    for (std::size_t j = 0; j < n; ++j) {
      if (chance(0.5)) support.push_back(j);
    }
    // A support without a closed unknown could not sum to 1, so the first member is added. It
    // cannot be a duplicate, as no closed unknown was in the support.
    if (p.closure && !p.closure->empty()) {
      bool any = false;
      for (std::size_t j : support) any = any || closed[j];
      if (!any) support.push_back((*p.closure)[0]);
    }
    std::vector<double> x(n, 0.0);
    double closed_sum = 0.0;
    for (std::size_t j : support) {
      x[j] = uniform(0.1, 1.0);
      if (closed[j]) closed_sum += x[j];
    }
    // Only the closed coefficients are rescaled: 0.3 and 0.9 become 0.25 and 0.75, while free ones
    // keep their values. All support coefficients stay positive, which the test on x[j] further
    // down relies on.
    if (closed_sum > 0.0) {
      for (std::size_t j : support) {
        if (closed[j]) x[j] /= closed_sum;
      }
    }
    const double multiplier = p.closure ? uniform(-2.0, 2.0) : 0.0;
    // r = A_P v + r_perp with G_PP v = -l w_P and r_perp orthogonal to A_P.
    std::vector<double> r(m, 0.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> r_perp(m);
    for (double& v : r_perp) v = normal(rng_);
    const std::size_t k = support.size();
    if (k > 0) {
      // g is the Gram matrix of the support's columns and serves both solves: one projects r_perp,
      // the other finds the part of r that balances the multiplier.
      SquareMatrix g(k, std::vector<double>(k, 0.0));
      std::vector<double> rhs(k, 0.0);
      std::vector<double> projection(k, 0.0);
      for (std::size_t s = 0; s < k; ++s) {
        for (std::size_t t = 0; t < k; ++t) {
          for (std::size_t i = 0; i < m; ++i) g[s][t] += p.rows[i][support[s]] * p.rows[i][support[t]];
        }
        for (std::size_t i = 0; i < m; ++i) projection[s] += p.rows[i][support[s]] * r_perp[i];
        rhs[s] = -multiplier * (closed[support[s]] ? 1.0 : 0.0);
      }
      // Remove r_perp's part in the range of A_P.
      if (auto c = solve_linear_system(g, projection)) {
        for (std::size_t i = 0; i < m; ++i) {
          for (std::size_t s = 0; s < k; ++s) r_perp[i] -= p.rows[i][support[s]] * (*c)[s];
        }
      }
      if (auto v = solve_linear_system(g, rhs)) {
        for (std::size_t i = 0; i < m; ++i) {
          for (std::size_t s = 0; s < k; ++s) r[i] += p.rows[i][support[s]] * (*v)[s];
        }
      }
    }
    // Summed after the projection, because the shift below divides by the length of what is left
    // of r_perp.
    double perp_squares = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      r[i] += r_perp[i];
      perp_squares += r_perp[i] * r_perp[i];
    }
    for (std::size_t j = 0; j < n; ++j) {
      // A positive x[j] marks a support column, which must stay as it is for the optimum to hold.
      // A zero r_perp offers no direction to turn the others in, and would mean dividing by 0.
      if (x[j] > 0.0 || perp_squares == 0.0) continue;
      // Sizes run from 1e-2 down to 1e-16. A negative gradient, one time in five, means that
      // bringing in this unknown would lower the sum, so the support is then narrowly not the
      // best.
      const double tiny = (chance(0.8) ? 1.0 : -1.0) * std::pow(10.0, -uniform(2.0, 16.0));
      double current = multiplier * (closed[j] ? 1.0 : 0.0);
      for (std::size_t i = 0; i < m; ++i) current += p.rows[i][j] * r[i];
      // r . r_perp equals perp_squares, since the rest of r lies in the support's range. Adding
      // shift x r_perp thus moves the gradient by tiny - current: from 3 to 0.01 with perp_squares
      // 10 the shift is -0.299, and 3 - 2.99 = 0.01.
      const double shift = (tiny - current) / perp_squares;
      for (std::size_t i = 0; i < m; ++i) p.rows[i][j] += shift * r_perp[i];
    }
    p.target.assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t j = 0; j < n; ++j) p.target[i] += p.rows[i][j] * x[j];
      // Choosing b = A x - r makes r the residual at x. The turned columns have coefficient 0 and
      // add nothing here.
      p.target[i] -= r[i];
    }
  }

  void copy_column(NnlsProblem& p, std::size_t from, std::size_t to, double factor) {
    for (auto& row : p.rows) row[to] = row[from] * factor;
  }

  // A factor of 0 turns negative entries into -0.0, so a zero column can hold zeros of both signs.
  void scale_column(NnlsProblem& p, std::size_t column, double factor) {
    for (auto& row : p.rows) row[column] *= factor;
  }

  // Half of the problems have no closure, a quarter close all unknowns and a quarter the first one
  // to three. For n = 0 the last two cases return an empty set, not nullopt, which asks for a sum
  // that cannot be met.
  std::optional<std::vector<std::size_t>> closure_for(std::size_t n) {
    const double r = uniform(0.0, 1.0);
    if (r < 0.5) return std::nullopt;
    std::vector<std::size_t> members;
    if (r < 0.75) {
      for (std::size_t j = 0; j < n; ++j) members.push_back(j);
    } else {
      // The joint load-fraction solve closes its first few unknowns only.
      const std::size_t count = n == 0 ? 0 : between(1, std::min<std::size_t>(n, 3));
      for (std::size_t j = 0; j < count; ++j) members.push_back(j);
    }
    return members;
  }
};

}  // namespace quarvel::testing
