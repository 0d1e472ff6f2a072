/*
 * Checks the rules behind the charge page without opening a window. One group of tests mixes the
 * bulk composition from materials and loaded masses, and passes that optional bulk on to the cells
 * of the user's own minor-oxide rows. The others follow those rows as they are added, removed and
 * compared with Other, and cover pasted compositions, labels and the mass of a single charge.
 * Oxide names are matched without regard to case throughout, and functions that may refuse an
 * input return a message, or nothing when all went well.
 */
#include "app/pages/charge/charge_page_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarvel {
namespace {

Extra own_row(const char* name) {
  Extra extra;
  extra.name = name;
  return extra;
}

// A bilayer of materials A and B loaded 30 and 70.
Charge bilayer() {
  // The third mass is 1.0 on purpose: a bilayer has two layers, so the fractions must be 30 / 100
  // and 70 / 100, not shares of 101.
  Charge charge = default_charge();
  charge.geometry = Geometry::Bilayer;
  charge.masses = {30.0, 70.0, 1.0};
  charge.materials[0].comp[SIO2] = 50.0;
  charge.materials[0].comp[MGO] = 49.0;
  charge.materials[0].comp[H2O] = 1.0;
  charge.materials[1].comp[SIO2] = 40.0;
  charge.materials[1].comp[FEOT] = 60.0;
  return charge;
}

TEST(ChargePageLogic, BulkIsMixedOnlyFromWeighedLayersOrASingleMaterial) {
  Charge charge = bilayer();
  auto view = bulk_view(charge);
  ASSERT_TRUE(view);
  EXPECT_DOUBLE_EQ(view->bulk[SIO2], 0.3 * 50.0 + 0.7 * 40.0);
  EXPECT_DOUBLE_EQ(view->bulk[FEOT], 0.7 * 60.0);
  EXPECT_DOUBLE_EQ(view->bulk[H2O], 0.3);
  // SiO2 43.0, MgO 14.7 and FeOT 42.0 add up to 99.7; the 0.3 of H2O is left out. The dry basis
  // scales the rest by 100 / 99.7 and sets the volatiles to zero.
  EXPECT_DOUBLE_EQ(view->dry_sum, 99.7);
  ASSERT_TRUE(view->dry);
  EXPECT_DOUBLE_EQ((*view->dry)[SIO2], 43.0 * 100.0 / 99.7);
  EXPECT_EQ((*view->dry)[H2O], 0.0);

  charge.loads_known = false;  // fractions left to the chemistry
  EXPECT_FALSE(bulk_view(charge));

  // A single charge is mixed whether or not the box was ticked; a new one has no composition.
  Charge single = default_charge();
  single.loads_known = false;
  EXPECT_FALSE(bulk_view(single));
  single.materials[0].comp[SIO2] = 45.0;
  single.materials[0].comp[CO2] = 5.0;
  view = bulk_view(single);
  ASSERT_TRUE(view && view->dry);
  // The bulk keeps the material as entered, here summing to 50, without normalising it. Only the
  // dry basis is brought to 100: 45 * 100 / 45.
  EXPECT_EQ(view->bulk, single.materials[0].comp);
  EXPECT_DOUBLE_EQ((*view->dry)[SIO2], 100.0);
  EXPECT_EQ((*view->dry)[CO2], 0.0);

  // Only volatiles: a bulk, but no dry basis.
  Charge wet = default_charge();
  // With nothing but water the dry sum is zero, and there is nothing to scale to 100.
  wet.materials[0].comp[H2O] = 100.0;
  view = bulk_view(wet);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->dry);
}

TEST(ChargePageLogic, OwnRowCellsWeighTheMaterialsByTheirLoads) {
  Charge charge = bilayer();
  // Only material A holds NiO, so the bulk has 0.3 * 0.2 = 0.06. Had the unused third material
  // counted, its 50 would swamp that.
  charge.materials[0].minor = {{"NiO", 0.2}};
  charge.materials[2].minor = {{"NiO", 50.0}};  // not used by a bilayer
  const auto view = bulk_view(charge);
  EXPECT_EQ(value_cell(own_row_bulk(charge, view, "nio")), "0.060");
  EXPECT_EQ(value_cell(own_row_dry(charge, view, "NiO")), "0.060");  // 0.06 * 100 / 99.7
  // An oxide that no material lists is a true zero. A dash is kept for the case where no bulk can
  // be mixed at all, as below.
  EXPECT_EQ(value_cell(own_row_bulk(charge, view, "ZnO")), "0.000");

  charge.loads_known = false;
  EXPECT_EQ(value_cell(own_row_bulk(charge, bulk_view(charge), "NiO")), "-");
  EXPECT_EQ(value_cell(own_row_dry(charge, bulk_view(charge), "NiO")), "-");
  EXPECT_EQ(value_cell(99.996, 2), "100.00");
}

TEST(ChargePageLogic, MaterialAmountsAreWrittenToTheFirstPairOfTheName) {
  Material material;
  // Two pairs of one name can coexist. The write goes to the first, keeps its spelling and leaves
  // the second alone; a name not yet present is appended.
  material.minor = {{"nio", 0.1}, {"NiO", 0.5}};
  set_material_minor(material, "NiO", 0.3);
  set_material_minor(material, "ZnO", 0.02);
  EXPECT_EQ(material.minor, (std::vector<OxidePair>{{"nio", 0.3}, {"NiO", 0.5}, {"ZnO", 0.02}}));
}

TEST(ChargePageLogic, WarningWhenOwnRowsHoldMoreThanOther) {
  Spec spec = default_spec();
  spec.extra = {own_row("NiO"), own_row("ZnO")};
  Material material;
  material.name = "Basalt";
  material.comp[OTHER] = 0.3;
  material.minor = {{"NiO", 0.2}, {"zno", 0.1}};
  // In doubles 0.2 + 0.1 comes out slightly above 0.3, so a bare greater-than on the sum would
  // warn here. Keep the tolerance when changing the comparison.
  EXPECT_FALSE(own_rows_warning(material, spec));  // equal to Other
  // Now 0.2 + 0.15 = 0.35 exceeds Other. The pair spelled "zno" counts towards the ZnO row.
  material.minor[1].second = 0.15;
  EXPECT_EQ(own_rows_warning(material, spec),
            "Basalt: the minor-oxide rows hold 0.350 wt.%, more than its Other (0.300). Other must include them; "
            "raise Other, or the balance takes the rest of Other as zero.");
}

TEST(ChargePageLogic, RemovingAnOwnRowClearsEveryMaterialButNotThePhases) {
  Project project = default_project();
  project.spec.extra = {own_row("NiO"), own_row("ZnO")};
  // Each material gets the name twice, in two spellings, and both pairs must go while ZnO stays.
  for (Material& material : project.charge.materials) material.minor = {{"nio", 0.1}, {"ZnO", 0.2}, {"NiO", 0.3}};
  PhaseEntry olivine;
  olivine.minor = {{"NiO", 0.4, std::nullopt, 3}};
  project.phases = {olivine};
  remove_own_row(project.spec, project.charge, 0);
  ASSERT_EQ(project.spec.extra.size(), 1u);
  EXPECT_EQ(project.spec.extra[0].name, "ZnO");
  for (const Material& material : project.charge.materials)  // the single charge hides B and C: cleared too
    EXPECT_EQ(material.minor, (std::vector<OxidePair>{{"ZnO", 0.2}}));
  // The phase amounts are measurements and outlive the row.
  EXPECT_EQ(project.phases[0].minor.size(), 1u);
  // An index past the end is ignored, leaving the rows as they are.
  remove_own_row(project.spec, project.charge, 5);  // no such row
  EXPECT_EQ(project.spec.extra.size(), 1u);
}

TEST(ChargePageLogic, CandidatesAreMeasuredNamesWithoutARowEachOnce) {
  Spec spec = default_spec();
  spec.extra = {own_row("NiO")};
  PhaseEntry melt, olivine;
  melt.minor = {{"ZnO", 0.1, std::nullopt, 1}, {"nio", 0.2, std::nullopt, 1}};
  olivine.minor = {{"V2O3", 0.1, std::nullopt, 1}, {"zno", 0.1, std::nullopt, 1}, {"CoO", 0.1, std::nullopt, 1}};
  // The order is that of first appearance through the phases, not alphabetical, and the first
  // spelling met is kept. "nio" drops out because NiO has a row, and the later "zno" because ZnO
  // is already listed.
  EXPECT_EQ(own_row_candidates({melt, olivine}, spec), (std::vector<std::string>{"ZnO", "V2O3", "CoO"}));
}

TEST(ChargePageLogic, AddingAnOwnRow) {
  Spec spec = default_spec();
  // The check ignores case, while the message repeats the name as typed. FeO and Fe2O3 are refused
  // along with the others, so iron can't be entered a second time as a minor oxide.
  for (const char* name : {"FeO", "mgo", "Fe2O3", "SiO2"}) {
    EXPECT_EQ(add_own_row(spec, name), std::string(name) + " already has a row among the fourteen components.");
  }
  EXPECT_FALSE(add_own_row(spec, "NiO"));
  EXPECT_FALSE(add_own_row(spec, "nio"));  // already there: nothing
  ASSERT_EQ(spec.extra.size(), 1u);
  EXPECT_EQ(spec.extra[0].name, "NiO");
  // A new row takes part in the fit and starts with a neutral scale.
  EXPECT_TRUE(spec.extra[0].fit);
  EXPECT_EQ(spec.extra[0].scale, 1.0);
}

TEST(ChargePageLogic, PasteFillsTheCompositionOnly) {
  Material material;
  material.name = "Basalt";
  material.minor = {{"NiO", 0.02}};
  material.sd[SIO2] = 0.4;
  material.comp[OTHER] = 7.0;
  // The comma in 49,8 is read as a decimal point. Components that the text does not mention become
  // zero, while the minor oxides and SDs stay.
  std::string paste = "SiO2\t49,8\nMgO\t32.25\n";
  EXPECT_EQ(fill_from_paste(material, "Basalt", paste),
            "Basalt: composition filled, total 82.05 wt.%. Check it in the table.");
  // The text is emptied only on success. After a refusal, as below, both the text and the material
  // are left untouched so that the entry can be corrected.
  EXPECT_TRUE(paste.empty());
  EXPECT_EQ(material.comp[SIO2], 49.8);
  EXPECT_EQ(material.comp[OTHER], 0.0);  // all 14 replaced
  EXPECT_EQ(material.minor.size(), 1u);
  EXPECT_EQ(material.sd[SIO2], 0.4);

  std::string bad = "SiO2 abc";
  const Material before = material;
  EXPECT_EQ(fill_from_paste(material, "Basalt", bad), "\"SiO2 abc\" is not an oxide name followed by a number.");
  EXPECT_EQ(material, before);
  EXPECT_EQ(bad, "SiO2 abc");
}

TEST(ChargePageLogic, LabelsAndLayerNames) {
  Material material;
  EXPECT_EQ(material_label(material, 2), "material 2");
  // A name of white space alone counts as no name and falls back to the number.
  material.name = " \t";
  EXPECT_EQ(material_label(material, 3), "material 3");
  material.name = "KLB-1";
  EXPECT_EQ(material_label(material, 1), "KLB-1");

  Charge charge = default_charge();
  charge.geometry = Geometry::SandwichABA;
  // Layers are counted from zero, so 2 is the top layer of A | B | A, which is material A again.
  EXPECT_EQ(layer_material_name(charge, 2), "Starting material A");
  charge.materials.resize(1);  // a hand-edited file listing too few materials
  // Layer 1 needs material B, which is gone; the result is an empty name, not a read past the end
  // of the list.
  EXPECT_EQ(layer_material_name(charge, 1), "");
  EXPECT_EQ(shown_material_count(charge), 1u);
}

TEST(ChargePageLogic, SingleMassIsShownWhileItCannotMixABulk) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A lone mass cancels out of its own fraction, so any finite value above zero will do and 1e-9
  // serves as well as 2.0. Zero, negative, NaN and infinite masses can't give a fraction, so the
  // field must be shown to let the user repair it.
  const std::pair<double, bool> cases[] = {{0.0, true}, {-1.0, true}, {nan, true}, {inf, true}, {1e-9, false},
                                           {2.0, false}};
  for (auto [mass, shown] : cases) {
    Charge charge = default_charge();
    charge.masses[0] = mass;
    EXPECT_EQ(single_mass_needs_entry(charge), shown) << mass;
    charge.geometry = Geometry::Bilayer;  // layered charges show their masses anyway
    EXPECT_FALSE(single_mass_needs_entry(charge)) << mass;
  }
}

}  // namespace
}  // namespace quarvel
