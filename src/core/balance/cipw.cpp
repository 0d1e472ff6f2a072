/*
 * Recasts an oxide analysis into normative minerals by handing out moles step by step. cipw_input
 * arranges a composition for cipw_norm, which corrects the analysis, converts it to moles, forms
 * provisional minerals, and then breaks down silica-rich ones until the silica deficit is covered.
 * Each step takes from what the previous one left, so the order of the steps is part of the
 * result. The last part turns moles into weights, volumes and summary numbers, and cipw_for_melts
 * applies the whole to the melts of a project.
 */
#include "core/balance/cipw.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/phase_id/phase_classes.h"

namespace quarvel {
namespace {

// Oxide molecular weights (g/mol) used for every conversion of the norm.
constexpr double W_SIO2 = 60.0843;
constexpr double W_TIO2 = 79.8988;
constexpr double W_AL2O3 = 101.9613;
constexpr double W_FE2O3 = 159.6922;
constexpr double W_FEO = 71.8464;
constexpr double W_MNO = 70.9374;
constexpr double W_MGO = 40.3044;
constexpr double W_CAO = 56.0794;
constexpr double W_NA2O = 61.9789;
constexpr double W_K2O = 94.196;
constexpr double W_P2O5 = 141.9445;
constexpr double W_CO2 = 44.0098;
constexpr double W_SO3 = 80.0582;
constexpr double W_S = 32.06;
constexpr double W_F = 18.9984;
constexpr double W_CL = 35.453;
constexpr double W_SRO = 103.6194;
constexpr double W_BAO = 153.3294;
constexpr double W_NIO = 74.6994;
constexpr double W_CR2O3 = 151.9902;
constexpr double W_ZRO2 = 123.2188;

// Same order as CIPW_CORRECTED_NAMES, because the weights are matched to the corrected analysis by
// index.
constexpr std::array<double, N_CIPW_CORRECTED> CORRECTED_WEIGHTS = {
    W_SIO2, W_TIO2, W_AL2O3, W_FE2O3, W_FEO, W_MNO, W_MGO, W_CAO, W_NA2O, W_K2O, W_P2O5,
    W_CO2,  W_SO3,  W_S,     W_F,     W_CL,  W_SRO, W_BAO, W_NIO, W_CR2O3, W_ZRO2};
// ppm of the element to wt.% of its oxide, after dividing by 10000.
constexpr std::array<double, N_CIPW_TRACES> TRACE_OXIDE_FACTORS = {1.183, 1.117, 1.273, 1.462, 1.351};

// Fe2O3 per FeO of the same iron.
constexpr double FE2O3_PER_FEO = 1.11134;
// Apatite without fluorine, and the fluorine one unit can hold.
constexpr double APATITE_WEIGHT = 493.3138;

// The values index the weights and volumes of CipwNorm, so the order must stay that of
// CIPW_MINERALS.
enum Mineral : std::size_t {
  QUARTZ = 0, PLAGIOCLASE, ORTHOCLASE, NEPHELINE, LEUCITE, KALSILITE, CORUNDUM, DIOPSIDE,
  HYPERSTHENE, WOLLASTONITE, OLIVINE, LARNITE, ACMITE, K2SIO3, NA2SIO3, RUTILE, ILMENITE,
  MAGNETITE, HEMATITE, APATITE, ZIRCON, PEROVSKITE, CHROMITE, SPHENE, PYRITE, HALITE,
  FLUORITE, ANHYDRITE, NA2SO4, CALCITE, NA2CO3
};

// The part of x that y can take, and the rest.
struct Split {
  double taken;
  double rest;
};
// split(0.5, 0.3) gives {0.3, 0.2}. A y of zero or less takes nothing, and an x of zero or less
// gives zero for both parts, so no negative amount is passed on.
Split split(double x, double y) {
  if (x <= 0.0) return {0.0, 0.0};
  if (y >= x) return {x, 0.0};
  if (y > 0.0) return {y, x - y};
  return {0.0, x};
}

// One end member; several entries may name the same mineral, as anorthite and albite do for
// plagioclase, and are summed.
struct Entry {
  std::size_t mineral;
  double amount;  // moles per 100 g
  double weight;  // g/mol
  double density; // g/cc
};

}  // namespace

// 1.005 is stored slightly low and would round to 1.00; the nudge makes it 1.01. Taking the sign
// of v treats -1.005 the same way.
double round2(double v) {
  if (std::isnan(v)) return v;
  const double s = std::signbit(v) ? -1.0 : 1.0;
  return std::round(100.0 * v + s * 1e-9) / 100.0;
}

CipwInput cipw_input(const Composition& composition, double fe3_ratio) {
  CipwInput in;
  for (std::size_t i = 0; i < N_CIPW_OXIDES; ++i) {
    // Fe2O3, FeO and the sulfur and halogen species are not components.
    const std::optional<std::size_t> c = component_index(CIPW_OXIDES[i]);
    in.oxides[i] = c ? composition[*c] : 0.0;
  }
  in.oxides[4] = composition[FEOT];  // all iron enters as FeO
  in.oxides[11] = 0.0;               // the norm is volatile-free
  // The norm takes chromium as ppm of the element, so the oxide is divided by the factor that
  // cipw_norm multiplies by again: 0.1462 % Cr2O3 becomes 1000 ppm Cr. The other traces stay at
  // zero.
  in.traces[3] = composition[CR2O3] * 10000.0 / 1.462;
  in.fe3_ratio = fe3_ratio;
  in.normalise = true;
  return in;
}

CipwNorm cipw_norm(const CipwInput& input) {
  CipwNorm out;
  const auto& ox = input.oxides;

  // Corrected analysis: impose Fe3+/total Fe, scale to 100, add the traces.
  double fe2o3 = ox[3];
  double feo = ox[4];
  const double r = input.fe3_ratio;
  // All iron is first expressed as FeO, then shared out. FeO 10 without Fe2O3 at a ratio of 0.2
  // gives FeO 8 and Fe2O3 2.22; the total grows by the added oxygen.
  if (r > 0.0) {
    const double t = ox[3] / FE2O3_PER_FEO + ox[4];
    feo = (1.0 - r) * t;
    fe2o3 = t * r * FE2O3_PER_FEO;
  }
  double s16 = 0.0;
  for (const double v : ox) s16 += v;
  // The divisor is the total with the new iron values. Without normalising, the factor brings the
  // sum back to the total that was given.
  const double factor = (input.normalise ? 100.0 : s16) / (s16 - ox[3] - ox[4] + fe2o3 + feo);
  out.corrected.assign(N_CIPW_CORRECTED, 0.0);
  for (std::size_t i = 0; i < N_CIPW_OXIDES; ++i) {
    const double v = i == 3 ? fe2o3 : i == 4 ? feo : ox[i];
    out.corrected[i] = round2(v * factor);
  }
  for (std::size_t i = 0; i < N_CIPW_TRACES; ++i)
    out.corrected[N_CIPW_OXIDES + i] = round2(input.traces[i] / 10000.0 * TRACE_OXIDE_FACTORS[i]);

  // Moles per 100 g, taken from the rounded analysis, so the norm belongs to exactly the values
  // reported in `corrected`.
  std::array<double, N_CIPW_CORRECTED> mol{};
  for (std::size_t i = 0; i < N_CIPW_CORRECTED; ++i) mol[i] = out.corrected[i] / CORRECTED_WEIGHTS[i];
  const double si = mol[0], ti = mol[1], al = mol[2], fe3 = mol[3], fe2 = mol[4], mn = mol[5];
  const double mg = mol[6], ca = mol[7], na = mol[8], k = mol[9], p = mol[10], co2 = mol[11];
  const double so3 = mol[12], s = mol[13], f = mol[14], cl = mol[15], sr = mol[16], ba = mol[17];
  const double ni = mol[18], cr = mol[19], zr = mol[20];

  // 1-3: apatite, then fluorite from the fluorine apatite cannot hold.
  const double ap = p / 1.5;
  // Strontium and barium count as lime from here on, and are weighed as CaO in the minerals. The
  // 3.333 below is 5 lime to 1.5 P2O5, the proportions of the apatite formula.
  const double lime = ca + sr + ba;
  const double c1 = 3.333 * p <= lime ? lime - 3.333 * p : 0.0;
  const double fl = f >= ap ? (f - ap) * 0.5 : 0.0;
  const double c2 = c1 >= fl ? c1 - fl : 0.0;
  // Apatite holds up to one F per unit; its weight moves from the F-free to the
  // F-saturated formula with the share of fluorine it takes.
  double apatite_weight = APATITE_WEIGHT;
  if (f > 0.0 && ap > 0.0) apatite_weight = APATITE_WEIGHT + W_F * std::min(f / ap, 1.0);

  // 4-5: halite, then sulfates (soda first, the rest as anhydrite).
  const double na1 = cl < na ? na - cl : 0.0;
  double na2so4 = 0.0;
  double anhydrite = 0.0;
  if (so3 <= 0.0) {
  } else if (na1 >= so3) {
    na2so4 = so3;
  } else if (na1 <= 0.0) {
    anhydrite = so3;
  } else {
    na2so4 = na1;
    anhydrite = so3 - na1;
  }

  // 6-8: pyrite, chromite, ilmenite take the ferrous oxide.
  const double e0 = fe2 + mn + ni;
  const double py = s * 0.5;
  const double e1 = e0 >= py ? e0 - py : 0.0;
  // Chromium takes ferrous iron first; what finds none is paired with magnesia, which m1 subtracts
  // below.
  const auto [fe_cr, mg_cr] = split(cr, e1);
  const double e2 = e1 >= fe_cr ? e1 - fe_cr : 0.0;
  const auto [il, t1] = split(ti, e2);

  // 9-10: carbonates.
  const double c3 = c2 - anhydrite;
  const double na2 = na1 - na2so4;
  // Carbon dioxide takes lime as calcite first, and the rest goes to soda.
  const auto [cc, nc] = split(co2, c3);
  const double na3 = na2 >= nc ? na2 - nc : 0.0;

  // 11-13: feldspar alumina.
  const auto [k_al, ks] = split(k, al);
  const double c4 = c3 - cc;
  const double a1 = al - k_al;
  const auto [na_al, nx] = split(na3, a1);
  const double a2 = (na3 <= a1 && a1 > 0.0) ? a1 - na3 : 0.0;
  const double an = (a2 > 0.0 && c4 > 0.0) ? std::min(a2, c4) : 0.0;
  const double c5 = c4 - an;

  // 14-18: titanite precursor, acmite, magnetite, ferromagnesian silicates.
  const auto [t2, rt] = split(t1, c5);
  // Soda that found no alumina takes ferric iron as acmite, and any soda still over becomes sodium
  // silicate. Magnetite gets the ferric iron acmite leaves.
  const auto [ac, ns] = split(nx, fe3);
  const double f3 = fe3 - ac;
  const double m1 = mg - mg_cr;
  const double e3 = e2 - il;
  const auto [mt, hm] = split(f3, e3);
  const double e4 = e3 - mt;
  const double c6 = c5 - t2;
  const double fm = e4 + m1;
  // Magnesium share of the iron-magnesium silicates; one value serves diopside, hypersthene and
  // olivine alike.
  const double x = m1 > 0.0 ? m1 / fm : 0.0;
  // Remaining lime pairs with iron and magnesia as provisional diopside. One of w0 and h0 is zero,
  // since either lime or the iron-magnesia pool runs out.
  const auto [d0, w0] = split(c6, fm);
  const double h0 = fm - d0;

  // 19: silica left after the provisional minerals (zircon takes one SiO2).
  const double d1 = si - zr - ks - 2.0 * an - t2 - ns - 4.0 * ac - 2.0 * d0 - h0 - 6.0 * na_al -
                    6.0 * k_al - w0;

  // 20-25: silica deficiency turns hypersthene to olivine, sphene to perovskite,
  // albite to nepheline, orthoclase to leucite, wollastonite and diopside to larnite.
  double hy = 0.0, ol = 0.0;
  if (h0 <= 0.0) {
  } else if (d1 >= 0.0) {
    hy = h0;
  } else if (2.0 * d1 + h0 > 0.0) {
    hy = 2.0 * d1 + h0;
    ol = std::fabs(d1);
  } else {
    ol = 0.5 * h0;
  }
  const double d2 = h0 + d1 - (ol + hy);

  double sph = 0.0, pv = 0.0;
  if (t2 <= 0.0) {
  } else if (d2 >= 0.0) {
    sph = t2;
  } else if (t2 + d2 > 0.0) {
    sph = t2 + d2;
    pv = -d2;
  } else {
    pv = t2;
  }
  const double d3 = t2 + d2 - sph;

  // Albite holds six silica and nepheline two, so each conversion frees four, hence the 0.25. A
  // deficit of 0.08 turns 0.02 of the albite.
  double ab = 0.0, ne = 0.0;
  if (na_al <= 0.0) {
  } else if (d3 >= 0.0) {
    ab = na_al;
  } else if (0.25 * d3 + na_al > 0.0) {
    ab = 0.25 * d3 + na_al;
    ne = -0.25 * d3;
  } else {
    ne = na_al;
  }
  const double d4 = d3 + 6.0 * na_al - 6.0 * ab - 2.0 * ne;

  // Orthoclase to leucite frees two silica, hence the 0.5.
  double orth = 0.0, lc = 0.0;
  if (k_al <= 0.0) {
  } else if (d4 >= 0.0) {
    orth = k_al;
  } else if (0.5 * d4 + k_al > 0.0) {
    orth = 0.5 * d4 + k_al;
    lc = -0.5 * d4;
  } else {
    lc = k_al;
  }
  const double d5 = d4 + 6.0 * k_al - 6.0 * orth - 4.0 * lc;

  double wo = 0.0, cs = 0.0;
  if (w0 <= 0.0) {
  } else if (d5 >= 0.0) {
    wo = w0;
  } else if (2.0 * d5 + w0 > 0.0) {
    wo = 2.0 * d5 + w0;
    cs = -d5;
  } else {
    cs = 0.5 * w0;
  }
  const double d6 = w0 + d5 - wo - cs;

  // Two diopside give one larnite and one olivine, freeing two silica; `e` counts each product and
  // is added to both in the table below.
  double di = 0.0, e = 0.0;
  if (d0 <= 0.0) {
  } else if (d6 >= 0.0) {
    di = d0;
  } else if (d0 + d6 > 0.0) {
    di = d0 + d6;
    e = -0.5 * d6;
  } else {
    e = 0.5 * d0;
  }

  // 26-27: corundum, quartz, kalsilite.
  const double co = a2 - an;
  const double q = d1 > 0.0 ? d1 : 0.0;
  double kp = 0.0;
  if (lc <= 0.0) {
    lc = 0.0;
  } else {
    // The silica balance after the diopside step: zero when that step covered the deficit,
    // negative when diopside ran out. Leucite then turns to kalsilite, freeing two silica each.
    const double d7 = cs + ol + 2.0 * d0 + d6 - (e + cs) - 2.0 * di - (ol + e);
    if (d7 >= 0.0) {
    } else if (0.5 * d7 + lc > 0.0) {
      kp = -0.5 * d7;
      lc = lc + 0.5 * d7;
    } else {
      kp = lc;
      lc = 0.0;
    }
  }

  // Weights of the mineral formulae, summed from the oxide weights.
  const double fmo = W_MGO * x + W_FEO * (1.0 - x);
  const Entry entries[] = {
      {QUARTZ, q, W_SIO2, 2.65},
      {PLAGIOCLASE, an, W_CAO + W_AL2O3 + 2.0 * W_SIO2, 2.76},
      {PLAGIOCLASE, ab, W_NA2O + W_AL2O3 + 6.0 * W_SIO2, 2.62},
      {ORTHOCLASE, orth, W_K2O + W_AL2O3 + 6.0 * W_SIO2, 2.56},
      {NEPHELINE, ne, W_NA2O + W_AL2O3 + 2.0 * W_SIO2, 2.56},
      {LEUCITE, lc, W_K2O + W_AL2O3 + 4.0 * W_SIO2, 2.49},
      {KALSILITE, kp, W_K2O + W_AL2O3 + 2.0 * W_SIO2, 6.2},
      {CORUNDUM, co, W_AL2O3, 3.98},
      {DIOPSIDE, di, W_CAO + fmo + 2.0 * W_SIO2, 3.56 * (1.0 - x) + 3.22 * x},
      {HYPERSTHENE, hy, fmo + W_SIO2, 3.96 * (1.0 - x) + 3.21 * x},
      {WOLLASTONITE, wo, W_CAO + W_SIO2, 2.86},
      {OLIVINE, ol + e, 2.0 * fmo + W_SIO2, 4.39 * (1.0 - x) + 3.22 * x},
      {LARNITE, e + cs, 2.0 * W_CAO + W_SIO2, 3.27},
      {ACMITE, ac, W_NA2O + W_FE2O3 + 4.0 * W_SIO2, 3.6},
      {K2SIO3, ks, W_K2O + W_SIO2, 2.5},
      {NA2SIO3, ns, W_NA2O + W_SIO2, 2.4},
      {RUTILE, rt, W_TIO2, 4.2},
      {ILMENITE, il, W_FEO + W_TIO2, 4.75},
      {MAGNETITE, mt, W_FE2O3 + W_FEO, 5.2},
      {HEMATITE, hm, W_FE2O3, 5.25},
      {APATITE, ap, apatite_weight, 3.2},
      {ZIRCON, zr, W_ZRO2 + W_SIO2, 4.56},
      {PEROVSKITE, pv, W_CAO + W_TIO2, 4.0},
      {CHROMITE, fe_cr, W_CR2O3 + W_FEO, 5.09},
      {CHROMITE, mg_cr, W_MGO + W_CR2O3, 4.43},
      {SPHENE, sph, W_CAO + W_TIO2 + W_SIO2, 3.5},
      {PYRITE, py, W_FEO + W_S + W_S, 4.99},
      {HALITE, cl, 0.5 * (W_NA2O + W_CL + W_CL), 2.17},
      {FLUORITE, fl, W_CAO + 2.0 * W_F, 3.18},
      {ANHYDRITE, anhydrite, W_CAO + W_SO3, 2.96},
      {NA2SO4, na2so4, W_NA2O + W_SO3, 2.68},
      {CALCITE, cc, W_CAO + W_CO2, 2.71},
      {NA2CO3, nc, W_NA2O + W_CO2, 2.53},
  };

  // The total volume has to be known before any share of it, hence two passes over the entries.
  // When it is zero, volumes and density stay zero.
  double volume = 0.0;
  for (const Entry& entry : entries) volume += entry.amount * entry.weight / entry.density;
  out.weights.assign(N_CIPW_MINERALS, 0.0);
  out.volumes.assign(N_CIPW_MINERALS, 0.0);
  double density = 0.0;
  for (const Entry& entry : entries) {
    const double grams = entry.amount * entry.weight;
    out.weights[entry.mineral] += grams;
    if (volume > 0.0) {
      out.volumes[entry.mineral] += grams / entry.density * 100.0 / volume;
      density += grams / volume;
    }
  }
  // Rounding waits until the entries of one mineral are summed; the total and the differentiation
  // index then add the rounded weights.
  for (double& w : out.weights) w = round2(w);
  for (double& v : out.volumes) v = round2(v);
  for (const double w : out.weights) out.total += w;
  out.density = density;
  // Albite is counted twice because its entry, with one Na2O, holds two NaAlSi3O8 units: an 0.09
  // and ab 0.03 give 60.
  out.an = an != 0.0 ? 100.0 * an / (2.0 * ab + an) : 0.0;
  // Uses all magnesia and the ferrous iron after the Fe3+ correction, while mg_silicates covers
  // what is left once the oxides and pyrite are formed.
  out.mg_rock = mg > 0.0 ? 100.0 * mg / (mg + fe2) : 0.0;
  out.mg_silicates = 100.0 * x;
  for (const std::size_t m : {QUARTZ, PLAGIOCLASE, ORTHOCLASE, NEPHELINE, LEUCITE, KALSILITE})
    out.differentiation_index += out.weights[m];
  return out;
}

std::vector<std::pair<std::string, CipwNorm>> cipw_for_melts(const Project& project) {
  std::vector<std::pair<std::string, CipwNorm>> out;
  for (std::size_t i = 0; i < project.phases.size(); ++i) {
    const PhaseEntry& entry = project.phases[i];
    // One test covers both reasons to include a phase, so a phase that meets both is listed once.
    if (!is_melt_name(entry.choice) && project.melt != i) continue;
    out.emplace_back(entry.phase.name, cipw_norm(cipw_input(entry.phase.comp, project.cipw_fe3)));
  }
  return out;
}

}  // namespace quarvel
