/*
 * Turns an oxide composition into cations per formula unit and builds the one-line summary of a
 * phase from them. Two tables keyed by class name steer the work: one gives the oxygen basis and
 * ideal cation total, the other picks the classes whose Fe3+ is estimated. Both the summary and
 * the Fe3+ estimate go through the same normalisation to a fixed oxygen count. The Fe3+ ratio is
 * only reported as text; the end members still count all iron as Fe2+.
 */
#include "core/balance/formulae.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace quarvel {
namespace {

struct IdealFormula {
  std::string_view name;
  double oxygens;
  double cations;
};
// A class missing here gets the Mg# summary instead. Magnetite series and Chromite/Cr-spinel take
// that path, yet still carry an Fe3+ clause because they are in FE3_CLASSES.
constexpr std::array<IdealFormula, 11> IDEAL_FORMULAE = {{
    {"Garnet", 12, 8},
    {"Olivine", 4, 3},
    {"Ilmenite", 3, 2},
    {"Rutile", 2, 1},
    {"Quartz", 2, 1},
    {"Nepheline", 4, 3},
    {"Plagioclase", 8, 5},
    {"Alkali feldspar", 8, 5},
    {"Mg-Al spinel", 4, 3},
    {"Orthopyroxene", 6, 4},
    {"Clinopyroxene", 6, 4},
}};

// Classes whose iron is split by charge balance: X oxygens, T ideal cations.
constexpr std::array<IdealFormula, 6> FE3_CLASSES = {{
    {"Garnet", 12, 8},
    {"Orthopyroxene", 6, 4},
    {"Clinopyroxene", 6, 4},
    {"Mg-Al spinel", 4, 3},
    {"Magnetite series", 4, 3},
    {"Chromite/Cr-spinel", 4, 3},
}};

template <std::size_t N>
const IdealFormula* find_class(const std::array<IdealFormula, N>& table, std::string_view name) {
  for (const IdealFormula& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

// Indices into FormulaCations::cations, so the order must match the rows of FORMULA_OXIDES.
enum Cation : std::size_t { SI = 0, TI, AL, CR, FE, MN, MG, CA, NA, K, P };

// 100 a / d, or 0 when the denominator is not above 0.
double percent_of(double a, double d) { return d > 0.0 ? 100.0 * a / d : 0.0; }

}  // namespace

std::optional<FormulaCations> cations_per_formula(const Composition& c, double oxygens) {
  FormulaCations out;
  double oxygen_sum = 0.0;
  for (std::size_t i = 0; i < N_FORMULA_OXIDES; ++i) {
    double w = c[i];
    // One NaN would otherwise spread through oxygen_sum to every cation, so missing and negative
    // values count as 0.
    if (std::isnan(w) || w < 0.0) w = 0.0;
    const double moles = w / FORMULA_OXIDES[i].molecular_weight;
    out.cations[i] = moles * FORMULA_OXIDES[i].cations;
    oxygen_sum += moles * FORMULA_OXIDES[i].oxygens;
  }
  if (!(oxygen_sum > 0.0)) return std::nullopt;
  // Two moles of MgO and one of SiO2 hold 4 oxygens, so on a 4-oxygen basis the factor is 1 and
  // the total is 3 cations.
  const double factor = oxygens / oxygen_sum;
  for (double& cation : out.cations) {
    cation *= factor;
    out.total += cation;
  }
  return out;
}

std::optional<std::pair<double, double>> ideal_formula(std::string_view class_name) {
  const IdealFormula* row = find_class(IDEAL_FORMULAE, class_name);
  if (!row) return std::nullopt;
  return std::make_pair(row->oxygens, row->cations);
}

// Too many cations for the oxygens means some iron was really Fe3+. Pure FeO in Magnetite series
// (X = 4, T = 3) gives s = 4, fe_t = 3 and fe3 = 8 * (1 - 3/4) = 2, a ratio of 2/3.
std::optional<double> droop_fe3_ratio(std::string_view class_name, const Composition& c) {
  const IdealFormula* row = find_class(FE3_CLASSES, class_name);
  if (!row) return std::nullopt;
  const double x = row->oxygens;
  const double t = row->cations;
  const auto formula = cations_per_formula(c, x);
  if (!formula) return std::nullopt;
  const double s = formula->total;
  const double fe_t = formula->cations[FE] * t / s;
  if (!(fe_t > 0.0)) return std::nullopt;
  // Fe3+ per T cations needed to bring the charge back to 2X.
  const double fe3 = 2.0 * x * (1.0 - t / s);
  // A cation total below T makes fe3 negative, which becomes 0.
  return std::clamp(fe3 / fe_t, 0.0, 1.0);
}

std::string formula_summary(std::string_view class_name, const Composition& c) {
  std::string fe3_clause;
  if (const auto ratio = droop_fe3_ratio(class_name, c))
    fe3_clause = "; Fe3+/total Fe " + fmt_fixed(*ratio, 2) + " from stoichiometry (Droop 1987)";

  const auto ideal = ideal_formula(class_name);
  if (!ideal) {
    // Each oxide holds one cation, so moles of oxide serve directly as moles of Mg and Fe.
    const double m = c[MGO] / 40.304;
    const double f = c[FEOT] / 71.844;
    if (m + f > 0.0) return "Mg# " + fmt_fixed(100.0 * m / (m + f), 1) + fe3_clause;
    return {};
  }
  const auto [oxygens, ideal_cations] = *ideal;
  const auto formula = cations_per_formula(c, oxygens);
  if (!formula) return {};
  const auto& k = formula->cations;
  const auto pct = [](double v) { return fmt_fixed(v, 1); };

  std::string members;
  if (class_name == "Garnet") {
    const double d = k[MG] + k[FE] + k[CA] + k[MN];
    members = "Prp " + pct(percent_of(k[MG], d)) + " Alm " + pct(percent_of(k[FE], d)) + " Grs " +
              pct(percent_of(k[CA], d)) + " Sps " + pct(percent_of(k[MN], d));
  } else if (class_name == "Olivine") {
    members = "Fo " + pct(percent_of(k[MG], k[MG] + k[FE]));
  } else if (class_name == "Plagioclase" || class_name == "Alkali feldspar") {
    const double d = k[CA] + k[NA] + k[K];
    members = "An " + pct(percent_of(k[CA], d)) + " Ab " + pct(percent_of(k[NA], d)) + " Or " +
              pct(percent_of(k[K], d));
  } else if (class_name == "Orthopyroxene" || class_name == "Clinopyroxene") {
    const double d = k[MG] + k[FE] + k[CA];
    members = "En " + pct(percent_of(k[MG], d)) + " Fs " + pct(percent_of(k[FE], d)) + " Wo " +
              pct(percent_of(k[CA], d));
  } else {
    members = "Si " + fmt_fixed(k[SI], 3) + " Al " + fmt_fixed(k[AL], 3);
  }
  return members + "; cations " + fmt_fixed(formula->total, 3) + " per " + fmt_fixed(oxygens, 0) +
         " O (ideal " + fmt_fixed(ideal_cations, 0) + "); all Fe as Fe2+" + fe3_clause;
}

}  // namespace quarvel
