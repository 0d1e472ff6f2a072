#pragma once
// Mineral formulae: cations per formula unit on a fixed number of oxygens, the
// ideal formula of a class, Fe3+ by charge balance (Droop 1987), and the one-line
// summary of a phase shown beside its composition.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/balance/composition.h"

namespace quarvel {

// The eleven formula oxides SiO2 .. P2O5 (COMPONENTS order); Other, H2O and CO2
// take no part, and all iron counts as FeO.
inline constexpr std::size_t N_FORMULA_OXIDES = 11;

struct FormulaOxide {
  double molecular_weight;
  double cations;
  double oxygens;
};
inline constexpr std::array<FormulaOxide, N_FORMULA_OXIDES> FORMULA_OXIDES = {{
    {60.084, 1, 2},   // SiO2
    {79.866, 1, 2},   // TiO2
    {101.961, 2, 3},  // Al2O3
    {151.99, 2, 3},   // Cr2O3
    {71.844, 1, 1},   // FeOT as FeO
    {70.937, 1, 1},   // MnO
    {40.304, 1, 1},   // MgO
    {56.077, 1, 1},   // CaO
    {61.979, 2, 1},   // Na2O
    {94.196, 2, 1},   // K2O
    {141.945, 2, 5},  // P2O5
}};

// Cations Si, Ti, Al, Cr, Fe, Mn, Mg, Ca, Na, K, P and their sum.
struct FormulaCations {
  std::array<double, N_FORMULA_OXIDES> cations{};
  double total = 0.0;
  bool operator==(const FormulaCations&) const = default;
};

// Nothing when the eleven oxides hold no oxygen.
std::optional<FormulaCations> cations_per_formula(const Composition& c, double oxygens);
// (oxygens, cations) of the class's ideal formula.
std::optional<std::pair<double, double>> ideal_formula(std::string_view class_name);
// Fe3+/total Fe in [0, 1] for the pyroxene, garnet and spinel classes.
std::optional<double> droop_fe3_ratio(std::string_view class_name, const Composition& c);
// Empty when there is nothing to say.
std::string formula_summary(std::string_view class_name, const Composition& c);

}  // namespace quarvel
