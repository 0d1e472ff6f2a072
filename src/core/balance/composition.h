#pragma once
// The 14-component composition model shared by every chemical quantity, the
// record of one imported analysis, and the statistics of phase means.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel {

inline constexpr std::size_t N_COMPONENTS = 14;
inline constexpr std::size_t N_DRY = 12;

inline constexpr std::array<std::string_view, N_COMPONENTS> COMPONENTS = {
    "SiO2", "TiO2", "Al2O3", "Cr2O3", "FeOT", "MnO", "MgO",
    "CaO",  "Na2O", "K2O",   "P2O5",  "Other", "H2O", "CO2"};

// Component indices by name, for readability at call sites.
enum ComponentIndex : std::size_t {
  SIO2 = 0, TIO2, AL2O3, CR2O3, FEOT, MNO, MGO, CAO, NA2O, K2O, P2O5, OTHER, H2O, CO2
};

// 14 values in wt.% in COMPONENTS order; no invariant is enforced.
using Composition = std::array<double, N_COMPONENTS>;

// One name-value pair as an instrument or table reports it.
using OxidePair = std::pair<std::string, double>;

struct MinorMean {
  std::string name;
  double mean = 0.0;
  std::optional<double> sd;
  std::uint64_t n = 0;
  bool operator==(const MinorMean&) const = default;
};

// One imported analysis.
struct Spot {
  std::string group;
  std::string sample;
  std::uint32_t no = 0;
  std::vector<OxidePair> oxides;
  double total = 0.0;
  std::string comment;
  std::optional<std::array<double, 3>> stage;
  std::string time;
  std::string source;
  bool operator==(const Spot&) const = default;
};

std::optional<std::size_t> component_index(std::string_view name);
// True for the seven names folded into FeOT (after trimming, ASCII case-insensitive).
bool is_iron_name(std::string_view name);
Composition spot_composition(const Spot& spot);
// Where spot_composition puts the value of an oxide of a given name: its
// component, and for an iron name the factor to FeO. Callers that fold many
// analyses with the same oxide list look each name up once.
struct OxideFold {
  std::size_t component = 0;
  std::optional<double> iron;
};
OxideFold oxide_fold(std::string_view name);
// Adds a value as spot_composition does (a value that is not finite is skipped).
void fold_value(Composition& c, const OxideFold& fold, double value);

// Asks the processor to bring an analysis's oxide list into the cache: a walk
// through many analyses calls it a few analyses ahead, so that it does not
// wait on each list, which lies in memory of its own.
inline void prefetch_oxides(const Spot& spot) {
  const char* at = reinterpret_cast<const char*>(spot.oxides.data());
  const char* end = at + spot.oxides.size() * sizeof(OxidePair);
  for (; at < end; at += 64) __builtin_prefetch(at);
}

// spot_composition for many analyses in turn: the names are looked up again
// only when an analysis lists other oxides, or in another order, than the one
// before (analyses of one session all list the same).
class CompositionFolder {
 public:
  Composition operator()(const Spot& spot);
  // Whether the last analysis folded listed other oxide names than the one before.
  bool names_changed() const { return names_changed_; }

 private:
  std::vector<std::string> names_;
  std::vector<OxideFold> folds_;
  bool names_changed_ = true;
};
// The analysis id the user reads everywhere: sample name, "/", point number.
std::string spot_id(const Spot& spot);
Composition composition_from_pairs(const std::vector<OxidePair>& pairs);
double composition_total(const Composition& c);
// The molar Mg number 100 m / (m + f) with m = MgO / 40.304 and f = FeOT / 71.844;
// nothing when m + f is not above 0.
std::optional<double> mg_number(const Composition& c);
double dry_total(const Composition& c);
// c on the dry basis, given its dry total (above 0): what dry_composition
// makes. Inline, so that a caller's loop over many compositions keeps its
// quotients in registers.
inline Composition dry_composition_of_total(const Composition& c, double total) {
  Composition dry{};
  for (std::size_t i = 0; i < N_DRY; ++i) dry[i] = c[i] * 100.0 / total;
  return dry;
}
std::optional<Composition> dry_composition(const Composition& c);
std::optional<Composition> composition_sd(const std::vector<Composition>& comps);
bool is_minor_analyte(std::string_view name);
std::vector<MinorMean> collect_minor_analytes(const std::vector<std::vector<OxidePair>>& analyses);

}  // namespace quarvel
