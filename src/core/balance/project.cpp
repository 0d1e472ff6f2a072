/*
 * Holds two fixed tables, one for charge geometries and one for fit kinds, and answers lookups
 * from them: value to name, label or layer layout, and name back to value. Lookups by value go
 * through geometry_row and fit_kind_row, which fall back to a default row, while lookups by name
 * return nullopt when nothing matches. The rest builds the defaults of a new project and finds a
 * minor analyte of a phase.
 */
#include "core/balance/project.h"

#include <algorithm>
#include <array>

#include "core/text.h"

namespace quarvel {

namespace {

struct GeometryRow {
  Geometry value;
  std::string_view name;
  std::string_view label;
  // Only the first layer_count entries of layers are material indices; the rest are zero padding,
  // not further layers of A.
  std::size_t layer_count;
  std::array<std::size_t, 3> layers;  // material index per layer, top to bottom
};

constexpr std::array<GeometryRow, 4> GEOMETRY_TABLE = {{
    {Geometry::Single, "Single", "Single charge (A)", 1, {0, 0, 0}},
    {Geometry::Bilayer, "Bilayer", "Layered (A | B)", 2, {0, 1, 0}},
    {Geometry::SandwichABA, "SandwichABA", "Sandwich (A | B | A)", 3, {0, 1, 0}},
    {Geometry::SandwichABC, "SandwichABC", "Sandwich (A | B | C)", 3, {0, 1, 2}},
}};

const GeometryRow& geometry_row(Geometry g) {
  for (const GeometryRow& row : GEOMETRY_TABLE) {
    if (row.value == g) return row;
  }
  // A value outside the enumeration can only come from a cast; treat it as Single.
  return GEOMETRY_TABLE[0];
}

struct FitKindRow {
  FitKind value;
  std::string_view name;
  std::string_view label;
};

constexpr std::array<FitKindRow, 5> FIT_KIND_TABLE = {{
    {FitKind::Wet, "Wet", "Wet_MB"},
    {FitKind::Dry, "Dry", "Dry_MB"},
    {FitKind::SelectedRaw, "SelectedRaw", "Selected_raw"},
    {FitKind::SelectedNorm, "SelectedNorm", "Selected_norm"},
    {FitKind::ClosedFe, "ClosedFe", "Closed, Fe included"},
}};

const FitKindRow& fit_kind_row(FitKind k) {
  for (const FitKindRow& row : FIT_KIND_TABLE) {
    if (row.value == k) return row;
  }
  // Row 1 is Dry, so reordering FIT_KIND_TABLE would change this fallback.
  return FIT_KIND_TABLE[1];
}

}  // namespace

std::vector<std::size_t> geometry_layers(Geometry g) {
  const GeometryRow& row = geometry_row(g);
  return std::vector<std::size_t>(row.layers.begin(), row.layers.begin() + row.layer_count);
}

// For SandwichABA, layer 2 gives 0 because the bottom layer repeats the top material.
std::size_t layer_material(Geometry g, std::size_t layer) { return geometry_row(g).layers[layer]; }

// Highest index plus one, which relies on indices starting at 0 without gaps: SandwichABA {0, 1,
// 0} gives 2 and SandwichABC {0, 1, 2} gives 3.
std::size_t material_count(Geometry g) {
  const GeometryRow& row = geometry_row(g);
  std::size_t largest = 0;
  for (std::size_t i = 0; i < row.layer_count; ++i) largest = std::max(largest, row.layers[i]);
  return largest + 1;
}

std::size_t layer_count(Geometry g) { return geometry_row(g).layer_count; }

std::string_view geometry_label(Geometry g) { return geometry_row(g).label; }

std::string_view geometry_name(Geometry g) { return geometry_row(g).name; }

std::optional<Geometry> geometry_from_name(std::string_view name) {
  for (const GeometryRow& row : GEOMETRY_TABLE) {
    if (row.name == name) return row.value;
  }
  return std::nullopt;
}

std::string_view fit_kind_label(FitKind k) { return fit_kind_row(k).label; }

std::string_view fit_kind_name(FitKind k) { return fit_kind_row(k).name; }

std::optional<FitKind> fit_kind_from_name(std::string_view name) {
  for (const FitKindRow& row : FIT_KIND_TABLE) {
    if (row.name == name) return row.value;
  }
  return std::nullopt;
}

Charge default_charge() {
  Charge charge;
  charge.geometry = Geometry::Single;
  // Three materials whatever the geometry, enough for SandwichABC; Single uses only the first.
  for (const char* letter : {"A", "B", "C"}) {
    Material material;
    material.name = std::string("Starting material ") + letter;
    charge.materials.push_back(std::move(material));
  }
  charge.masses = {1.0, 1.0, 1.0};
  charge.loads_known = true;
  charge.weigh_sd = 0.0;
  return charge;
}

Spec default_spec() {
  Spec spec;
  spec.selected_dry = true;
  // full starts with every component on and drops three, while subset starts empty and gains five.
  spec.full.fill(true);
  spec.full[FEOT] = false;
  spec.full[H2O] = false;
  spec.full[CO2] = false;
  spec.subset.fill(false);
  for (std::size_t i : {SIO2, AL2O3, MGO, CAO, NA2O}) spec.subset[i] = true;
  // A plain Spec leaves scale at 0, so the neutral factor has to be set here.
  spec.scale.fill(1.0);
  return spec;
}

Project default_project() {
  Project project;
  project.software = "du-vido 0.4.9";
  project.charge = default_charge();
  project.spec = default_spec();
  project.source = FitKind::Dry;
  project.joint_tol = 0.05;
  project.seed = 20261202;
  project.draws = 2000;
  project.cipw_fe3 = 0.0;
  project.mc_single = false;
  return project;
}

// Letter case is ignored and the first match in entry.minor wins; the result is a copy, not a
// reference into entry.
std::optional<MinorMean> find_minor_mean(std::string_view name, const PhaseEntry& entry) {
  for (const MinorMean& minor : entry.minor) {
    if (eq_ignore_ascii_case(minor.name, name)) return minor;
  }
  return std::nullopt;
}

}  // namespace quarvel
