#pragma once
// The fixed table of phase classes, their categories, and the analysis-total
// rule that the category decides.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarvel {

enum class PhaseCategory : std::uint8_t {
  Anhydrous = 0,     // nominally anhydrous mineral: the total rule applies
  Hydrous = 1,       // no total rule
  Carbonate = 2,     // carbonate mineral or carbonate melt: no total rule
  GlassOrOther = 3,  // glass, melt, aggregate, metal, sulfide, fluid, standard, custom
  Unclassified = 4,  // only the class "Unidentified"
};

struct PhaseClass {
  std::string_view name;
  PhaseCategory category;
};

inline constexpr std::size_t N_PHASE_CLASSES = 31;

// The order is part of the interface: choices are offered in it and every
// lookup walks it.
inline constexpr std::array<PhaseClass, N_PHASE_CLASSES> PHASE_CLASSES = {{
    {"Olivine", PhaseCategory::Anhydrous},
    {"Orthopyroxene", PhaseCategory::Anhydrous},
    {"Clinopyroxene", PhaseCategory::Anhydrous},
    {"Garnet", PhaseCategory::Anhydrous},
    {"Plagioclase", PhaseCategory::Anhydrous},
    {"Alkali feldspar", PhaseCategory::Anhydrous},
    {"Mg-Al spinel", PhaseCategory::Anhydrous},
    {"Chromite/Cr-spinel", PhaseCategory::Anhydrous},
    {"Magnetite series", PhaseCategory::Anhydrous},
    {"Hematite", PhaseCategory::Anhydrous},
    {"Ilmenite", PhaseCategory::Anhydrous},
    {"Rutile", PhaseCategory::Anhydrous},
    {"Quartz", PhaseCategory::Anhydrous},
    {"Nepheline", PhaseCategory::Anhydrous},
    {"Amphibole", PhaseCategory::Hydrous},
    {"Biotite group", PhaseCategory::Hydrous},
    {"White mica", PhaseCategory::Hydrous},
    {"Apatite", PhaseCategory::Hydrous},
    {"Calcite", PhaseCategory::Carbonate},
    {"Dolomite group", PhaseCategory::Carbonate},
    {"Silicate glass/melt", PhaseCategory::GlassOrOther},
    {"Volatile-rich silicate melt", PhaseCategory::GlassOrOther},
    {"Carbonate melt", PhaseCategory::Carbonate},
    {"Mixed quench aggregate", PhaseCategory::GlassOrOther},
    {"Metal/alloy", PhaseCategory::GlassOrOther},
    {"Sulfide", PhaseCategory::GlassOrOther},
    {"Fluid", PhaseCategory::GlassOrOther},
    {"Mixed spot", PhaseCategory::GlassOrOther},
    {"Standard", PhaseCategory::GlassOrOther},
    {"Custom phase", PhaseCategory::GlassOrOther},
    {"Unidentified", PhaseCategory::Unclassified},
}};

// Bounds of the total rule for nominally anhydrous minerals, wt.%, inclusive.
inline constexpr double TOTAL_RULE_MIN = 98.5;
inline constexpr double TOTAL_RULE_MAX = 101.5;

enum class TotalVerdict : std::uint8_t {
  TotalInRange = 0,     // anhydrous class, total within the bounds
  TotalOutOfRange = 1,  // anhydrous class, any other total (NaN included)
  NoTotalRule = 2,      // hydrous, carbonate, glass or other
  NoClass = 3,          // Unidentified, or not a class name
};

// Exact, case-sensitive whole-name lookup (no trimming); nothing when the name
// is not a class.
std::optional<PhaseClass> find_phase_class(std::string_view name);

TotalVerdict total_rule(std::string_view class_name, double total);

// True when the name contains "melt" (lower case) anywhere.
bool is_melt_name(std::string_view name);

}  // namespace quarvel
