#pragma once
// The CIPW norm of a melt: the analysis recast by a fixed sequence of
// allocation steps into 31 normative minerals (volatile-free, normalised to
// 100 %), with volume proportions, density, An content, Mg numbers and the
// differentiation index.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/balance/composition.h"
#include "core/balance/project.h"

namespace quarvel {

inline constexpr std::size_t N_CIPW_OXIDES = 16;
inline constexpr std::size_t N_CIPW_TRACES = 5;
inline constexpr std::size_t N_CIPW_CORRECTED = N_CIPW_OXIDES + N_CIPW_TRACES;
inline constexpr std::size_t N_CIPW_MINERALS = 31;

inline constexpr std::array<std::string_view, N_CIPW_OXIDES> CIPW_OXIDES = {
    "SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO",
    "Na2O", "K2O",  "P2O5",  "CO2",   "SO3", "S",   "F",   "Cl"};
// Trace elements in ppm, and the oxides they are reported as.
inline constexpr std::array<std::string_view, N_CIPW_TRACES> CIPW_TRACES = {"Sr", "Ba", "Ni", "Cr", "Zr"};
inline constexpr std::array<std::string_view, N_CIPW_CORRECTED> CIPW_CORRECTED_NAMES = {
    "SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O", "P2O5",
    "CO2",  "SO3",  "S",     "F",     "Cl",  "SrO", "BaO", "NiO", "Cr2O3", "ZrO2"};

inline constexpr std::array<std::string_view, N_CIPW_MINERALS> CIPW_MINERALS = {
    "Quartz",     "Plagioclase", "Orthoclase", "Nepheline", "Leucite",  "Kalsilite",    "Corundum",
    "Diopside",   "Hypersthene", "Wollastonite", "Olivine", "Larnite",  "Acmite",       "K2SiO3",
    "Na2SiO3",    "Rutile",      "Ilmenite",   "Magnetite", "Hematite", "Apatite",      "Zircon",
    "Perovskite", "Chromite",    "Sphene",     "Pyrite",    "Halite",   "Fluorite",     "Anhydrite",
    "Na2SO4",     "Calcite",     "Na2CO3"};

struct CipwInput {
  std::array<double, N_CIPW_OXIDES> oxides{};  // wt.%, CIPW_OXIDES order
  std::array<double, N_CIPW_TRACES> traces{};  // ppm, CIPW_TRACES order
  double fe3_ratio = 0.0;                      // not above 0: iron stays as given
  bool normalise = true;
};

struct CipwNorm {
  std::vector<double> corrected;  // 21 values, CIPW_CORRECTED_NAMES order, rounded to 0.01
  std::vector<double> weights;    // 31 values, wt.%, rounded to 0.01
  std::vector<double> volumes;    // 31 values, vol.%, rounded to 0.01
  double total = 0.0;
  double density = 0.0;
  double an = 0.0;
  double mg_rock = 0.0;
  double mg_silicates = 0.0;
  double differentiation_index = 0.0;
};

// Rounds to 0.01, halves away from zero (nudged by 1e-9 so that a value
// stored just below a half still rounds up); NaN stays NaN.
double round2(double v);

CipwInput cipw_input(const Composition& composition, double fe3_ratio);
CipwNorm cipw_norm(const CipwInput& input);
// Every phase whose Type names a melt, or that is the project's melt, in
// project order, with its norm (inactive phases included).
std::vector<std::pair<std::string, CipwNorm>> cipw_for_melts(const Project& project);

}  // namespace quarvel
