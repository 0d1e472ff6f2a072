/*
 * Pins down the lookup tables and default values that the project model relies on. Two
 * table-driven tests walk the geometries and fit kinds, checking that names convert to values and
 * back, and that labels stay a separate display form. Three more fix the contents of a new
 * project, its charge and its fit settings, and the last one covers how minor entries are searched
 * by name. The tests share no state, so each can run alone.
 */
#include "core/balance/project.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(Geometry, Table) {
  struct Row {
    Geometry value;
    std::vector<std::size_t> layers;
    // Counts distinct materials, not layers: SandwichABA has layers {0, 1, 0}, so three layers but
    // only two materials.
    std::size_t materials;
    std::string_view label;
    std::string_view name;
  };
  const Row rows[] = {
      {Geometry::Single, {0}, 1, "Single charge (A)", "Single"},
      {Geometry::Bilayer, {0, 1}, 2, "Layered (A | B)", "Bilayer"},
      {Geometry::SandwichABA, {0, 1, 0}, 2, "Sandwich (A | B | A)", "SandwichABA"},
      {Geometry::SandwichABC, {0, 1, 2}, 3, "Sandwich (A | B | C)", "SandwichABC"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(geometry_layers(row.value), row.layers) << row.name;
    EXPECT_EQ(layer_count(row.value), row.layers.size()) << row.name;
    EXPECT_EQ(material_count(row.value), row.materials) << row.name;
    EXPECT_EQ(geometry_label(row.value), row.label);
    EXPECT_EQ(geometry_name(row.value), row.name);
    EXPECT_EQ(geometry_from_name(row.name), row.value);
  }
  // Name parsing is exact: a change of case, a trailing space or an empty string yields an empty
  // result, not a fallback geometry.
  EXPECT_FALSE(geometry_from_name("single"));
  EXPECT_FALSE(geometry_from_name("Single "));
  EXPECT_FALSE(geometry_from_name(""));
}

TEST(FitKinds, LabelsNamesAndRunOrder) {
  struct Row {
    FitKind value;
    std::string_view name;
    std::string_view label;
  };
  const Row rows[] = {
      {FitKind::Wet, "Wet", "Wet_MB"},
      {FitKind::Dry, "Dry", "Dry_MB"},
      {FitKind::SelectedRaw, "SelectedRaw", "Selected_raw"},
      {FitKind::SelectedNorm, "SelectedNorm", "Selected_norm"},
      {FitKind::ClosedFe, "ClosedFe", "Closed, Fe included"},
  };
  // Enum value, position in ALL_FIT_KINDS and row order must all agree, so inserting or moving a
  // kind means updating all three together.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(ALL_FIT_KINDS[i], rows[i].value);
    EXPECT_EQ(static_cast<std::size_t>(rows[i].value), i);
    EXPECT_EQ(fit_kind_name(rows[i].value), rows[i].name);
    EXPECT_EQ(fit_kind_label(rows[i].value), rows[i].label);
    EXPECT_EQ(fit_kind_from_name(rows[i].name), rows[i].value);
  }
  EXPECT_FALSE(fit_kind_from_name("dry"));
  // "Dry_MB" is the label of Dry, and labels are not accepted as names.
  EXPECT_FALSE(fit_kind_from_name("Dry_MB"));
}

TEST(Defaults, NewProject) {
  const Project p = default_project();
  EXPECT_EQ(p.software, "du-vido 0.4.9");
  EXPECT_EQ(p.meta, Meta{});
  EXPECT_EQ(p.charge, default_charge());
  EXPECT_TRUE(p.phases.empty());
  EXPECT_FALSE(p.melt);
  EXPECT_EQ(p.spec, default_spec());
  EXPECT_EQ(p.source, FitKind::Dry);
  EXPECT_EQ(p.joint_tol, 0.05);
  EXPECT_EQ(p.seed, 20261202u);
  EXPECT_EQ(p.draws, 2000u);
  EXPECT_EQ(p.cipw_fe3, 0.0);
  EXPECT_FALSE(p.mc_single);
}

TEST(Defaults, ChargeHoldsThreeMaterialsForEveryGeometry) {
  const Charge c = default_charge();
  EXPECT_EQ(c.geometry, Geometry::Single);
  // ASSERT stops the test here on a wrong size; the loop below would otherwise index past the end.
  ASSERT_EQ(c.materials.size(), 3u);
  const char* names[] = {"Starting material A", "Starting material B", "Starting material C"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.materials[i].name, names[i]);
    EXPECT_EQ(c.materials[i].comp, Composition{});
    EXPECT_EQ(c.materials[i].sd, Composition{});
    EXPECT_TRUE(c.materials[i].minor.empty());
  }
  // Switching to the largest geometry needs no new material.
  for (Geometry g : ALL_GEOMETRIES) EXPECT_LE(material_count(g), c.materials.size());
  EXPECT_EQ(c.masses, (std::array<double, 3>{1.0, 1.0, 1.0}));
  EXPECT_TRUE(c.loads_known);
  EXPECT_EQ(c.weigh_sd, 0.0);
}

TEST(Defaults, FitSettings) {
  const Spec s = default_spec();
  EXPECT_TRUE(s.selected_dry);
  // Flags go by component position, so reordering components changes their meaning. Here 4, 12 and
  // 13 are off; the subset turns on 0, 2, 6, 7 and 8, all of which are also on in full.
  const std::array<bool, N_COMPONENTS> full = {true, true, true, true, false, true, true,
                                               true, true, true, true, true,  false, false};
  const std::array<bool, N_COMPONENTS> subset = {true, false, true, false, false, false, true,
                                                 true, true, false, false, false, false, false};
  EXPECT_EQ(s.full, full);
  EXPECT_EQ(s.subset, subset);
  for (double scale : s.scale) EXPECT_EQ(scale, 1.0);
  EXPECT_TRUE(s.extra.empty());
}

TEST(FindMinorMean, WholeNameIgnoringAsciiCase) {
  PhaseEntry entry;
  // "NiO" and "nio" differ only in case, so both match the query; the means 0.3 and 9.0 tell which
  // one was returned.
  entry.minor = {{"NiO", 0.3, 0.1, 2}, {"Cl", 0.05, std::nullopt, 1}, {"nio", 9.0, std::nullopt, 1}};
  const auto found = find_minor_mean("nio", entry);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, entry.minor[0]);  // the first match
  EXPECT_EQ(find_minor_mean("CL", entry)->mean, 0.05);
  // Only case is forgiven: a trailing space or a mere prefix finds nothing.
  EXPECT_FALSE(find_minor_mean("NiO ", entry));
  EXPECT_FALSE(find_minor_mean("Ni", entry));
  EXPECT_FALSE(find_minor_mean("NiO", PhaseEntry{}));
}

}  // namespace
}  // namespace quarvel
