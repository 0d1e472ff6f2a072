/*
 * Defines the data that describe one run: a Project gathers the charge with its starting
 * materials, the phase entries, the fit settings and the numbers that steer the calculation. The
 * structs are plain values whose defaulted comparisons look at every member. The functions at the
 * end map geometries and fit kinds to names, labels and layers, and build the default objects.
 */
#pragma once
// The inputs of one run's calculation and the defaults of a new project.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/balance/composition.h"

namespace quarvel {

// Free text that the report header prints unchanged; pressure, temperature and duration are
// strings as well.
struct Meta {
  std::string run_id;
  std::string pressure;
  std::string temperature;
  std::string duration;
  std::string capsule;
  std::string liner;
  std::string sample_metal_contact;
  std::string notes;
  bool operator==(const Meta&) const = default;
};

struct Material {
  std::string name;
  Composition comp{};
  std::vector<OxidePair> minor;
  Composition sd{};
  bool operator==(const Material&) const = default;
};

// A new value also needs a row in GEOMETRY_TABLE in project.cpp; without one its lookups return
// the Single row, including the saved name.
enum class Geometry : std::uint8_t { Single = 0, Bilayer = 1, SandwichABA = 2, SandwichABC = 3 };
inline constexpr std::array<Geometry, 4> ALL_GEOMETRIES = {Geometry::Single, Geometry::Bilayer,
                                                           Geometry::SandwichABA, Geometry::SandwichABC};

struct Charge {
  Geometry geometry = Geometry::Single;
  // Indexed by the material index of a layer, 0 for A. The list may be longer than the geometry
  // needs.
  std::vector<Material> materials;
  std::array<double, 3> masses{1.0, 1.0, 1.0};
  bool loads_known = true;
  double weigh_sd = 0.0;
  bool operator==(const Charge&) const = default;
};

struct Phase {
  std::string name;
  Composition comp{};
  bool active = true;
  bool restore = false;
  std::optional<double> k_override;
  bool operator==(const Phase&) const = default;
};

struct PhaseEntry {
  Phase phase;
  // Printed in brackets after the phase name in the report and handed to kd_check to find the
  // equilibrium K_D.
  std::string choice;
  std::string domain;
  std::vector<Composition> spots;
  std::vector<std::string> spot_ids;
  std::optional<Composition> sd;
  std::vector<MinorMean> minor;
  bool operator==(const PhaseEntry&) const = default;
};

struct Extra {
  std::string name;
  bool fit = true;
  double scale = 1.0;
  // Filled by evaluate_project in its working copy; never saved.
  double bulk = 0.0;
  // These lists take part in the comparison, so a filled working copy no longer equals the project
  // it came from.
  std::vector<double> phase_values;
  std::vector<std::pair<double, std::uint64_t>> phase_sd;
  bool operator==(const Extra&) const = default;
};

struct Spec {
  bool selected_dry = true;
  std::array<bool, N_COMPONENTS> full{};
  std::array<bool, N_COMPONENTS> subset{};
  // Zero until set; default_spec fills it with 1.
  std::array<double, N_COMPONENTS> scale{};
  std::vector<Extra> extra;
  bool operator==(const Spec&) const = default;
};

// A value without a row in FIT_KIND_TABLE is looked up as Dry.
enum class FitKind : std::uint8_t { Wet = 0, Dry = 1, SelectedRaw = 2, SelectedNorm = 3, ClosedFe = 4 };
inline constexpr std::array<FitKind, 5> ALL_FIT_KINDS = {FitKind::Wet, FitKind::Dry, FitKind::SelectedRaw,
                                                         FitKind::SelectedNorm, FitKind::ClosedFe};

struct Project {
  std::string software;
  Meta meta;
  Charge charge;
  std::vector<PhaseEntry> phases;
  std::optional<std::size_t> melt;
  Spec spec;
  // The fit whose phase order the restoration lists follow in the report.
  FitKind source = FitKind::Dry;
  // default_project sets this and the following values again, so a new default has to be changed
  // in both places.
  double joint_tol = 0.05;
  std::uint64_t seed = 20261202;
  std::uint64_t draws = 2000;
  double cipw_fe3 = 0.0;
  bool mc_single = false;
  bool operator==(const Project&) const = default;
};

// Material index of each layer, top to bottom.
std::vector<std::size_t> geometry_layers(Geometry g);
// The material index of one layer (layer < layer_count(g)), without a list.
std::size_t layer_material(Geometry g, std::size_t layer);
// Counts distinct materials, not layers: SandwichABA has three layers but two materials.
std::size_t material_count(Geometry g);
std::size_t layer_count(Geometry g);
std::string_view geometry_label(Geometry g);
// Value names as saved in files ("Single", "Bilayer", ...).
std::string_view geometry_name(Geometry g);
std::optional<Geometry> geometry_from_name(std::string_view name);

std::string_view fit_kind_label(FitKind k);
std::string_view fit_kind_name(FitKind k);
std::optional<FitKind> fit_kind_from_name(std::string_view name);

Project default_project();
Charge default_charge();
Spec default_spec();
std::optional<MinorMean> find_minor_mean(std::string_view name, const PhaseEntry& entry);

}  // namespace quarvel
