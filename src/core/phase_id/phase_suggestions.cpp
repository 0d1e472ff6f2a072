#include "core/phase_id/phase_suggestions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/float_order.h"
#include "core/balance/formulae.h"
#include "core/text.h"

namespace quarvel {
namespace {

// Reference minerals that stand for a phase class, in the order of the
// document; the reference's other names (PYROXENE, FELDSPAR, TITANITE,
// carbonates other than calcite and dolomite, ...) take no part.
constexpr std::array<std::pair<std::string_view, std::string_view>, 64> REFERENCE_CLASSES = {{
    {"OLIVINE", "Olivine"},
    {"PLAGIOCLASE", "Plagioclase"},
    {"CLINOPYROXENE", "Clinopyroxene"},
    {"ORTHOPYROXENE", "Orthopyroxene"},
    {"AMPHIBOLE", "Amphibole"},
    {"GARNET", "Garnet"},
    {"SPINEL", "Mg-Al spinel"},
    {"BIOTITE", "Biotite group"},
    {"ALKALI FELDSPAR", "Alkali feldspar"},
    {"ILMENITE", "Ilmenite"},
    {"PHLOGOPITE", "Biotite group"},
    {"SANIDINE", "Alkali feldspar"},
    {"APATITE", "Apatite"},
    {"MAGNETITE", "Magnetite series"},
    {"CHROMITE", "Chromite/Cr-spinel"},
    {"HORNBLENDE", "Amphibole"},
    {"CHROME-SPINEL", "Chromite/Cr-spinel"},
    {"MICA", "Biotite group"},
    {"TITANO-MAGNETITE", "Magnetite series"},
    {"CALCITE", "Calcite"},
    {"MUSCOVITE", "White mica"},
    {"AUGITE", "Clinopyroxene"},
    {"NEPHELINE", "Nepheline"},
    {"ALBITE", "Plagioclase"},
    {"ANORTHOCLASE", "Alkali feldspar"},
    {"ORTHOCLASE", "Alkali feldspar"},
    {"PIGEONITE", "Clinopyroxene"},
    {"DOLOMITE", "Dolomite group"},
    {"DIOPSIDE", "Clinopyroxene"},
    {"RUTILE", "Rutile"},
    {"FAYALITE", "Olivine"},
    {"PARGASITE", "Amphibole"},
    {"ENSTATITE", "Orthopyroxene"},
    {"OLIGOCLASE", "Plagioclase"},
    {"KAERSUTITE", "Amphibole"},
    {"ANDESINE", "Plagioclase"},
    {"MAGNESIO-HORNBLENDE", "Amphibole"},
    {"ANNITE", "Biotite group"},
    {"RICHTERITE", "Amphibole"},
    {"QUARTZ", "Quartz"},
    {"ULVOSPINEL", "Magnetite series"},
    {"ACTINOLITE", "Amphibole"},
    {"MAGNESIO-HASTINGSITE", "Amphibole"},
    {"AEGIRINE", "Clinopyroxene"},
    {"ANKERITE", "Dolomite group"},
    {"CUMMINGTONITE", "Amphibole"},
    {"TREMOLITE", "Amphibole"},
    {"EDENITE", "Amphibole"},
    {"LABRADORITE", "Plagioclase"},
    {"OMPHACITE", "Clinopyroxene"},
    {"CR-DIOPSIDE", "Clinopyroxene"},
    {"HASTINGSITE", "Amphibole"},
    {"TSCHERMAKITE", "Amphibole"},
    {"BYTOWNITE", "Plagioclase"},
    {"PARAGONITE", "White mica"},
    {"MICROCLINE", "Alkali feldspar"},
    {"ARFVEDSONITE", "Amphibole"},
    {"ANDRADITE", "Garnet"},
    {"FORSTERITE", "Olivine"},
    {"SERICITE", "White mica"},
    {"ANORTHITE", "Plagioclase"},
    {"FE-CHROMITE", "Chromite/Cr-spinel"},
    {"RIEBECKITE", "Amphibole"},
    {"TITAN-AUGITE", "Clinopyroxene"},
}};

// Usual analysis totals (wt.%, inclusive): hydrous minerals and carbonates
// legitimately total low.
struct TotalRange {
  double low;
  double high;
};
TotalRange usual_total(std::string_view class_name) {
  if (class_name == "Apatite") return {93, 102};
  if (class_name == "Calcite" || class_name == "Dolomite group") return {44, 62};
  if (class_name == "Amphibole") return {94, 101};
  if (class_name == "White mica" || class_name == "Biotite group") return {91, 100};
  return {96, 104};
}

// A microprobe reports all iron as FeO, so a spinel rich in Fe3+ totals low by
// nature (magnetite as FeOT alone: 93.09). For the spinel classes the total is
// judged with the Fe3+ share of the iron, from stoichiometry, recast as Fe2O3;
// otherwise the check would catch the mineral's chemistry, not a poor analysis.
bool judges_total_with_fe3(std::string_view class_name) {
  return class_name == "Mg-Al spinel" || class_name == "Magnetite series" ||
         class_name == "Chromite/Cr-spinel";
}

// Mass gained per unit of FeO when it is written as Fe2O3: Fe2O3 / (2 FeO) - 1.
constexpr double FE2O3_PER_FEO_GAIN = 159.6922 / (2.0 * 71.8464) - 1.0;

// The total the class is judged by: the analysis total, or for the spinel
// classes that total with the Fe3+ share recast as Fe2O3.
double judged_total(std::string_view class_name, const Composition& c, double total) {
  if (!judges_total_with_fe3(class_name)) return total;
  const double ratio = droop_fe3_ratio(class_name, c).value_or(0.0);
  return total + c[FEOT] * ratio * FE2O3_PER_FEO_GAIN;
}

// The oxides compared with the bands: SiO2 .. P2O5.
constexpr std::size_t N_COMPARED = 11;

// A reference mineral ready for comparison: its class and the bands of the
// compared oxides looked up once.
struct PreparedEntry {
  const orvane::Entry* entry;
  std::string_view class_name;
  std::array<const orvane::Stats*, N_COMPARED> bands;
};

std::vector<PreparedEntry> prepare(const ReferenceLibrary& library) {
  std::vector<PreparedEntry> prepared;
  for (const auto& e : library.entries) {
    const auto cls = reference_class(e.name);
    if (!cls) continue;
    PreparedEntry p{&e, *cls, {}};
    for (std::size_t i = 0; i < N_COMPARED; ++i) {
      const auto it = e.oxides.find(COMPONENTS[i]);
      p.bands[i] = it == e.oxides.end() ? nullptr : &it->second;
    }
    prepared.push_back(p);
  }
  return prepared;
}

// A scale of zero or less would not be a yardstick; the floor keeps narrow and
// zero-width bands usable.
double band_scale(const orvane::Stats& b) {
  const double half_width = (b.p90 - b.p10) / 2.0;
  const double floor = 0.02 * b.p50 + 0.3;
  return std::fmax(half_width, floor);  // a NaN floor leaves the half-width
}

// The comparison of an analysis with one reference mineral; the sentence is
// written only for the candidates that are kept.
struct Comparison {
  const PreparedEntry* source = nullptr;
  std::size_t compared = 0;
  std::size_t inside = 0;
  double largest = 0.0;  // the z of the largest departure
  std::string_view largest_oxide;
  std::optional<double> formula_misfit;
  double distance = 0.0;
  double judged_total = 0.0;  // the total the usual range was applied to
  bool total_plausible = true;
  double score = 0.0;
};

Comparison compare(const PreparedEntry& p, const Composition& c, double total) {
  Comparison k;
  k.source = &p;
  double sum_sq = 0.0;
  for (std::size_t i = 0; i < N_COMPARED; ++i) {
    const double x = c[i];
    double z;
    if (const orvane::Stats* b = p.bands[i]) {
      if (b->p10 <= x && x <= b->p90) ++k.inside;
      z = (x - b->p50) / band_scale(*b);
    } else if (x > 0.5) {
      // An oxide the mineral does not carry: as if its band were centred on 0
      // with half-width 0.5.
      z = 2.0 * x;
    } else {
      continue;
    }
    ++k.compared;
    sum_sq += z * z;
    if (std::abs(z) > std::abs(k.largest)) {
      k.largest = z;
      k.largest_oxide = COMPONENTS[i];
    }
  }
  if (k.compared == 0) return k;

  if (const auto ideal = ideal_formula(p.class_name)) {
    if (const auto formula = cations_per_formula(c, ideal->first))
      k.formula_misfit = (formula->total - ideal->second) / ideal->second;
  }
  k.distance = std::sqrt(sum_sq / static_cast<double>(k.compared));
  const TotalRange range = usual_total(p.class_name);
  k.judged_total = judged_total(p.class_name, c, total);
  k.total_plausible = !(range.low > k.judged_total || k.judged_total > range.high);

  // A cation sum 2 % off the ideal weighs as much as a distance of 1; an
  // unusual total weighs 10.
  k.score = 0.0;
  if (k.formula_misfit) {
    const double r = std::abs(*k.formula_misfit) / 0.02;
    k.score = r * r;
  }
  k.score += k.distance;
  if (!k.total_plausible) k.score += 10.0;
  return k;
}

PhaseSuggestion to_suggestion(const Comparison& k) {
  const PreparedEntry& p = *k.source;
  PhaseSuggestion s;
  s.class_name = std::string(p.class_name);
  s.mineral = p.entry->name;
  s.n = p.entry->n;
  s.formula_misfit = k.formula_misfit;
  s.distance = k.distance;
  s.total_plausible = k.total_plausible;
  s.evidence = std::to_string(k.inside) + " of " + std::to_string(k.compared) +
               " oxides inside the p10-p90 band of " + std::to_string(p.entry->n) +
               " Orvane ID " + p.entry->name + " analyses; largest departure " +
               std::string(k.largest_oxide) + " (" + fmt_signed_fixed(k.largest, 1) +
               " half-widths)";
  if (!k.total_plausible) {
    const TotalRange range = usual_total(p.class_name);
    s.evidence += "; but the total " + fmt_fixed(k.judged_total, 1) + " wt.%" +
                  (judges_total_with_fe3(p.class_name) ? " (with Fe3+ from stoichiometry)" : "") +
                  " is outside the " + fmt_fixed(range.low, 0) + "-" + fmt_fixed(range.high, 0) +
                  " usual for this mineral";
  }
  return s;
}

std::vector<PhaseSuggestion> suggest_with(const std::vector<PreparedEntry>& prepared,
                                          const Composition& c) {
  double total = 0.0;
  for (double v : c) total += v;
  const double silica = c[SIO2];

  // The closest mineral of each class (the earlier on a tie), classes in the
  // order first met.
  std::vector<Comparison> best;
  for (const auto& p : prepared) {
    Comparison k = compare(p, c, total);
    if (k.compared == 0) continue;
    auto same = std::find_if(best.begin(), best.end(), [&](const Comparison& b) {
      return b.source->class_name == p.class_name;
    });
    if (same == best.end())
      best.push_back(k);
    else if (same->distance > k.distance)
      *same = k;
  }

  std::stable_sort(best.begin(), best.end(), [](const Comparison& a, const Comparison& b) {
    return total_order_less(a.score, b.score);
  });
  if (best.size() > 3) best.resize(3);

  std::vector<PhaseSuggestion> result;
  result.reserve(best.size() + 1);
  for (const auto& k : best) result.push_back(to_suggestion(k));

  // Glass is offered when the chemistry cannot tell the analysis from it.
  PhaseSuggestion glass;
  glass.class_name = std::string(GLASS_CLASS);
  glass.distance = std::nan("");
  glass.total_plausible = true;
  std::size_t position;
  if (!best.empty() && best.front().score < 2.5) {
    const PhaseSuggestion& first = result.front();
    if (!(silica > 30.0) || first.formula_misfit) return result;
    glass.evidence = first.class_name +
                     " has no fixed formula to test, so chemistry alone cannot separate it from "
                     "glass: check the texture";
    position = 1;
  } else {
    if (!(silica > 30.0)) return result;
    glass.evidence = "No mineral in the Orvane ID reference fits both the chemistry and its formula";
    position = 0;
  }
  if (total < 97.0)
    glass.evidence += "; the total is " + fmt_fixed(total, 1) +
                      " wt.%, which may reflect volatiles, but a low total alone does not "
                      "establish that";
  result.insert(result.begin() + static_cast<std::ptrdiff_t>(position), std::move(glass));
  return result;
}

}  // namespace

std::optional<std::string_view> reference_class(std::string_view mineral_name) {
  for (const auto& [name, cls] : REFERENCE_CLASSES)
    if (name == mineral_name) return cls;
  return std::nullopt;
}

std::vector<PhaseSuggestion> suggest_phases(const ReferenceLibrary& library, const Composition& c) {
  return suggest_with(prepare(library), c);
}

std::vector<PhaseSuggestion> suggest_phases(const Composition& c) {
  // Prepared once, like the reference itself; only read afterwards.
  static const std::vector<PreparedEntry> prepared = prepare(load_reference_library());
  return suggest_with(prepared, c);
}

}  // namespace quarvel
