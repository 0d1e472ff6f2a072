/*
 * Checks how starting_bulk turns a charge into one bulk composition: the geometry says which
 * layers count and which material each holds, the layer masses become fractions per material, and
 * the compositions are averaged with them. Only materials that carry mass are checked, and a
 * refusal comes back as a message and not as a bulk. The last tests cover the helpers for reading
 * a minor oxide and for putting one material on a wet or dry basis.
 */
#include "core/balance/starting_bulk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/balance/mass_balance_fixtures.h"

namespace quarvel {
namespace {

using testing_fixtures::comp_of;

// The materials share only SiO2; MgO marks A, Al2O3 marks B and CaO marks C, so the mixed bulk
// shows which of them went in and how much.
Charge charge_of(Geometry geometry, std::array<double, 3> masses) {
  Charge charge = default_charge();
  charge.geometry = geometry;
  charge.masses = masses;
  charge.materials[0].comp = comp_of({{SIO2, 50.0}, {MGO, 50.0}});
  charge.materials[1].comp = comp_of({{SIO2, 40.0}, {AL2O3, 60.0}});
  charge.materials[2].comp = comp_of({{CAO, 100.0}});
  return charge;
}

TEST(StartingBulk, RefusesMassesThatCannotMixACharge) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Geometry geometry;
    std::array<double, 3> masses;
  };
  // Only layers used by the geometry count: the single charge has mass 0 in spite of the two ones
  // after it. In the bilayer 1.0 and -0.5 add up to more than zero, so each mass must be tested as
  // well as the sum, and NaN must not slip through a comparison.
  for (const Case& c : {Case{Geometry::Single, {0.0, 1.0, 1.0}}, Case{Geometry::Bilayer, {1.0, -0.5, 7.0}},
                        Case{Geometry::SandwichABC, {1.0, 1.0, -0.1}}, Case{Geometry::Single, {nan, 1.0, 1.0}},
                        Case{Geometry::Bilayer, {-1.0, -1.0, 5.0}}}) {
    auto result = starting_bulk(charge_of(c.geometry, c.masses));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Loaded masses must be non-negative and sum to more than zero");
  }
}

TEST(StartingBulk, MixesLayersByMass) {
  // The -5.0 belongs to a layer that a single charge does not have and must be ignored.
  auto single = starting_bulk(charge_of(Geometry::Single, {2.0, -5.0, 0.0}));
  ASSERT_TRUE(single.ok()) << single.error();
  EXPECT_EQ(single->load_fractions, std::vector<double>{1.0});
  EXPECT_EQ(single->bulk, comp_of({{SIO2, 50.0}, {MGO, 50.0}}));

  // Material A sits in two layers: its fractions add up.
  auto sandwich = starting_bulk(charge_of(Geometry::SandwichABA, {1.0, 2.0, 1.0}));
  ASSERT_TRUE(sandwich.ok()) << sandwich.error();
  // Fractions are listed per material, not per layer: A has (1 + 1) / 4 = 0.5 and B has 2 / 4.
  // SiO2 is then 0.5 x 50 + 0.5 x 40 = 45.
  EXPECT_EQ(sandwich->load_fractions, (std::vector<double>{0.5, 0.5}));
  EXPECT_DOUBLE_EQ(sandwich->bulk[SIO2], 45.0);
  EXPECT_DOUBLE_EQ(sandwich->bulk[MGO], 25.0);
  EXPECT_DOUBLE_EQ(sandwich->bulk[AL2O3], 30.0);

  auto abc = starting_bulk(charge_of(Geometry::SandwichABC, {1.0, 1.0, 2.0}));
  ASSERT_TRUE(abc.ok()) << abc.error();
  EXPECT_EQ(abc->load_fractions, (std::vector<double>{0.25, 0.25, 0.5}));
  EXPECT_DOUBLE_EQ(abc->bulk[CAO], 50.0);
}

TEST(StartingBulk, EmptyLayerIsNotChecked) {
  Charge charge = charge_of(Geometry::Bilayer, {1.0, 0.0, 0.0});
  charge.materials[1].comp = Composition{};
  auto result = starting_bulk(charge);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->load_fractions, (std::vector<double>{1.0, 0.0}));

  // A null read back into an unloaded material must not spoil the bulk.
  charge.materials[1].comp[SIO2] = std::numeric_limits<double>::quiet_NaN();
  auto with_null = starting_bulk(charge);
  ASSERT_TRUE(with_null.ok()) << with_null.error();
  EXPECT_EQ(with_null->bulk, comp_of({{SIO2, 50.0}, {MGO, 50.0}}));
}

TEST(StartingBulk, ChecksLoadedMaterialTotals) {
  Charge charge = charge_of(Geometry::Single, {1.0, 1.0, 1.0});
  // A total of 110 still passes, while the 112.34 below is refused and shown with one decimal.
  charge.materials[0].comp = comp_of({{SIO2, 60.0}, {MGO, 50.0}});
  EXPECT_TRUE(starting_bulk(charge).ok());

  charge.materials[0].comp = comp_of({{SIO2, 62.34}, {MGO, 50.0}});
  auto over = starting_bulk(charge);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(),
            "Starting material A: the composition adds up to 112.3 wt.%; check it (wt.% of the loaded material, near "
            "100)");

  // All-zero materials fail on the first loaded one, not on the bulk.
  Charge empty = default_charge();
  empty.geometry = Geometry::Bilayer;
  auto zero = starting_bulk(empty);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error(), "Starting material A: enter the composition");
}

TEST(StartingBulk, MaterialWithNegativeTotalIsRefused) {
  Charge charge = charge_of(Geometry::Bilayer, {1.0, 1.0, 1.0});
  // A adds up to 5 and passes despite its negative oxide, since the total is what counts; B adds
  // up to -2. Their equal mix would total 1.5, so a check on the bulk alone would miss B.
  charge.materials[0].comp = comp_of({{SIO2, 10.0}, {MGO, -5.0}});
  charge.materials[1].comp = comp_of({{SIO2, 1.0}, {MGO, -3.0}});
  auto result = starting_bulk(charge);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Starting material B: enter the composition");
}

TEST(StartingBulk, HandEditedChargeWithTooFewMaterialsGivesAMessage) {
  Charge charge = charge_of(Geometry::SandwichABC, {1.0, 1.0, 1.0});
  // A project edited by hand can list fewer materials than its geometry uses; that must end in a
  // message before any layer looks up its material.
  charge.materials.resize(2);
  auto result = starting_bulk(charge);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Sandwich (A | B | C) uses 3 starting materials, but the project lists 2: add the missing starting "
            "material on the Charge page");
  charge.materials.clear();
  charge.geometry = Geometry::Single;
  EXPECT_FALSE(starting_bulk(charge).ok());
  EXPECT_TRUE(check_material_list(charge_of(Geometry::SandwichABC, {1.0, 1.0, 1.0})) == std::nullopt);
}

TEST(StartingBulk, MaterialMinorMatchesWholeNameIgnoringCase) {
  Material material;
  // Two entries differ only in case, and the first one wins: 0.25, not 9.0. A name with a trailing
  // space does not match, and an oxide that is not listed counts as 0.
  material.minor = {{"NiO", 0.25}, {"nio", 9.0}, {"ZnO", 0.1}};
  EXPECT_EQ(material_minor(material, "nio"), 0.25);
  EXPECT_EQ(material_minor(material, "ZNO"), 0.1);
  EXPECT_EQ(material_minor(material, "NiO "), 0.0);
  EXPECT_EQ(material_minor(material, "CoO"), 0.0);
}

TEST(StartingBulk, MaterialOnBasis) {
  Material material;
  material.name = "Starting material B";
  material.comp = comp_of({{SIO2, 45.0}, {MGO, 45.0}, {H2O, 10.0}});
  auto wet = material_on_basis(material, false);
  ASSERT_TRUE(wet.ok());
  EXPECT_EQ(*wet, material.comp);
  auto dry = material_on_basis(material, true);
  ASSERT_TRUE(dry.ok());
  // The dry basis drops H2O and CO2 and scales the rest back to 100: 45 of the remaining 90
  // becomes 50.
  EXPECT_EQ(*dry, comp_of({{SIO2, 50.0}, {MGO, 50.0}}));

  // Valid when wet, but nothing is left to scale once the volatiles are gone, so only the dry
  // basis is refused.
  material.comp = comp_of({{H2O, 60.0}, {CO2, 40.0}});
  EXPECT_TRUE(material_on_basis(material, false).ok());
  auto volatile_only = material_on_basis(material, true);
  ASSERT_FALSE(volatile_only.ok());
  EXPECT_EQ(volatile_only.error(), "Starting material B: enter the composition");
}

}  // namespace
}  // namespace quarvel
