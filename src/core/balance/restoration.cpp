#include "core/balance/restoration.h"

namespace quarvel {

namespace {
constexpr int BISECTION_STEPS = 60;
constexpr double REDISTRIBUTION_LIMIT = -1e-8;
}  // namespace

Result<Restoration> restore_fe(const FitRecord& fit, const std::vector<Phase>& phases,
                               std::optional<std::size_t> melt) {
  const std::size_t n = fit.phase_indices.size();
  // 1. The melt must be one of the fit's phases.
  std::optional<std::size_t> melt_position;
  if (melt) {
    for (std::size_t i = 0; i < n; ++i) {
      if (fit.phase_indices[i] == *melt) {
        melt_position = i;
        break;
      }
    }
  }
  if (!melt_position || fit.compositions.size() < n || fit.yields.size() < n || fit.names.size() < n) {
    return Error{
        "Restoration needs an active melt as the Fe/Mg reference. A melt-free run needs a separate reference pair "
        "or an independent allocation."};
  }
  const std::size_t m = *melt_position;
  const double feot_melt = fit.compositions[m][FEOT];
  const double mgo_melt = fit.compositions[m][MGO];
  if (!(feot_melt > 0.0) || !(mgo_melt > 0.0)) return Error{"Melt FeOT and MgO must both be above zero"};

  // 2. Exchange ratios and which phases take part.
  Restoration result;
  result.k.resize(n);
  std::vector<bool> restored(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const double feot = fit.compositions[i][FEOT];
    const double mgo = fit.compositions[i][MGO];
    const double measured = mgo > 0.0 ? (feot / mgo) / (feot_melt / mgo_melt) : 0.0;
    const std::size_t index = fit.phase_indices[i];
    const Phase* phase = index < phases.size() ? &phases[index] : nullptr;
    double k = 1.0;
    if (i != m) {
      k = phase && phase->k_override ? *phase->k_override : measured;
      // A k that is not a number counts as negative.
      if (!(k >= 0.0)) return Error{fit.names[i] + ": k must not be negative"};
    }
    result.k[i] = k;
    restored[i] = (i == m || (phase && phase->restore)) && mgo > 0.0;
  }

  // 3-4. Iron kept by the fixed phases (g) and taken up per unit z by the others (h).
  const double e = fit.target[FEOT];
  double g = 0.0;
  double h = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (restored[i]) {
      h += fit.yields[i] * fit.compositions[i][MGO] * result.k[i];
    } else {
      g += fit.yields[i] * fit.compositions[i][FEOT];
    }
  }
  if (!(h > 0.0)) return Error{"No restorable Fe: every selected phase has zero yield, Mg or k"};
  if (g > e) return Error{"Unbracketed root: the fixed phases alone hold more Fe than the bulk"};

  // 5-6. Bracket and bisect the iron held, g + h z, against the bulk.
  double lo = 0.0;
  double hi = 1.0;
  if (e > g + h) {
    // The doubling stops at the first hi that holds enough iron; an infinite
    // bulk cannot reach this point (the fits refuse it).
    while (e > h * hi + g) hi *= 2.0;
  }
  for (int step = 0; step < BISECTION_STEPS; ++step) {
    const double mid = (lo + hi) / 2.0;
    if (e > h * mid + g) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  result.z_bisection = (lo + hi) / 2.0;
  result.z_analytic = (e - g) / h;

  // 7. Restored phases.
  const double z = result.z_bisection;
  double closure = 0.0;
  bool gives_up_iron = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double feot = fit.compositions[i][FEOT];
    const double restored_feot = restored[i] ? result.k[i] * z * fit.compositions[i][MGO] : feot;
    const double addition = restored_feot - feot;
    const double factor = addition / 100.0 + 1.0;
    if (!(factor > 0.0)) return Error{fit.names[i] + ": restoration removes the whole phase mass"};
    result.restored_feot.push_back(restored_feot);
    result.fe_addition.push_back(addition);
    result.restored_yield.push_back(fit.yields[i] * factor);
    Composition comp = fit.compositions[i];
    for (double& value : comp) value /= factor;
    comp[FEOT] = restored_feot / factor;
    result.restored_comp.push_back(comp);
    closure += restored_feot * fit.yields[i];
    if (addition < REDISTRIBUTION_LIMIT) gives_up_iron = true;
  }
  result.fe_closure = closure - e;
  double sum = 0.0;
  for (double y : result.restored_yield) sum += y;
  for (double y : result.restored_yield) result.restored_mode.push_back(y / sum);

  // 8. Title.
  result.title = gives_up_iron ? RESTORATION_REDISTRIBUTION : RESTORATION_CONDITIONAL;
  return result;
}

}  // namespace quarvel
