/*
 * Drives the charge page as a user would: the tests click and type on drawn items found by text,
 * kind or row, then check both the project and what is drawn next. Values set directly in the
 * project need frames before the page shows them. The later tests go past this page, to the stale
 * notice on the Mass balance page and to a whole project entered by hand and calculated.
 */
#include "app/pages/charge/charge_page.h"

#include "app/project/calculate.h"
#include "app/project/history.h"
#include "app/widgets/theme.h"
#include "document/project_json.h"
#include "app/pages/page_test_support.h"

namespace quarvel {
namespace {

using testing::PageHarness;

// The bulk and dry cells at the right end of a composition-table row.
std::vector<std::string> bulk_cells(const PageHarness& h, std::string_view row) {
  // Editable cells are not of the label kind, so the last two labels are the computed columns. A
  // row with fewer than two is returned as it is, which makes the caller's comparison fail instead
  // of indexing out of range.
  auto labels = h.texts_of_kind_on_row(row, "label");
  if (labels.size() < 2) return labels;
  return {labels[labels.size() - 2], labels.back()};
}

TEST(ChargePage, RunDetailsAreRightAlignedLabelsBesideWideFields) {
  PageHarness h(Page::Charge);
  // A null hint means that the row must draw none. The degree sign is written as two UTF-8 bytes,
  // and its string is split before the C because a hex escape would otherwise take in that letter
  // as another digit.
  const std::pair<const char*, const char*> rows[] = {
      {"Run ID:", nullptr},
      {"Pressure:", "e.g. 1.5 GPa or 15 kbar"},
      {"Temperature:", "e.g. 1250 \xC2\xB0" "C or 1523 K"},
      {"Duration:", "e.g. 48 h or 90 min"},
      {"Capsule alloy:", nullptr},
      {"Inner liner:", nullptr},
      {"Sample-metal contact:", nullptr},
      {"Notes:", nullptr},
  };
  const DrawnItem* first = h.find("Run ID:", "label");
  ASSERT_NE(first, nullptr);
  for (auto [text, hint] : rows) {
    const DrawnItem* label = h.find(text, "label");
    ASSERT_NE(label, nullptr) << text;
    // Right edges are compared, not left ones: the labels differ in length and must all end at the
    // same place beside their fields.
    EXPECT_NEAR(label->rect.Max.x, first->rect.Max.x, 0.5f) << text;
    const DrawnItem field = h.row_item(text, "text_field", 0);
    EXPECT_FLOAT_EQ(field.rect.GetWidth(), 420.0f) << text;
    EXPECT_EQ(h.texts_of_kind_on_row(text, "hint"), hint ? std::vector<std::string>{hint} : std::vector<std::string>{})
        << text;
  }
  const DrawnItem* note = h.find(
      "Capsule material alone does not establish Fe transfer; a capsule assay is the independent test of where a "
      "deficit went.");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->size, 13.0f);
  EXPECT_EQ(note->colour, palette().text_secondary);
}

TEST(ChargePage, BilayerOwnRowBulkIsWeighedByTheLoadedMasses) {
  PageHarness h(Page::Charge);
  Project& project = h.app.doc.project;
  project.charge.geometry = Geometry::Bilayer;
  project.charge.materials[0].comp[SIO2] = 50.0;
  project.charge.materials[0].comp[OTHER] = 0.5;
  project.charge.materials[1].comp[SIO2] = 40.0;
  project.spec.extra.push_back(Extra{});
  project.spec.extra[0].name = "NiO";
  // The layer fields and the NiO row exist on screen only once the page has been drawn with the
  // changes above.
  h.frames(2);
  h.type_number(h.row_item("Layer 1", "number", 0), "30");
  h.type_number(h.row_item("Layer 2", "number", 0), "70");
  // Field 0 of an oxide row belongs to material A, and the amount must land in that material
  // alone.
  h.type_number(h.row_item("NiO", "number", 0), "0.2");
  EXPECT_EQ(project.charge.masses[0], 30.0);
  EXPECT_EQ(project.charge.masses[1], 70.0);
  EXPECT_EQ(project.charge.materials[0].minor, (std::vector<OxidePair>{{"NiO", 0.2}}));
  // Dry basis: scaled by 100 / 43.15, the dry sum of the bulk.
  EXPECT_EQ(bulk_cells(h, "NiO"), (std::vector<std::string>{"0.060", "0.139"}));
  // The mixed sum is 0.3 * 50 + 0.7 * 40 = 43 of SiO2 plus 0.3 * 0.5 = 0.15 of Other, so 43.15.
  EXPECT_EQ(bulk_cells(h, "SiO2"), (std::vector<std::string>{"43.000", "99.652"}));
  // NiO is already part of Other and is not added again; counting it would make the total 43.21.
  EXPECT_EQ(bulk_cells(h, "Total"), (std::vector<std::string>{"43.15", "100.00"}));

  // Unticked, the fractions come from the chemistry: no bulk, and Monte Carlo keeps it fixed.
  h.click("Loaded masses were weighed", "checkbox");
  EXPECT_FALSE(project.charge.loads_known);
  EXPECT_EQ(bulk_cells(h, "NiO"), (std::vector<std::string>{"-", "-"}));
  EXPECT_EQ(h.find("Layer 1"), nullptr);
  EXPECT_NE(h.find("Load fractions will be solved from the chemistry together with the phase yields, with the range "
                   "the data allow."),
            nullptr);
  // This opens the section, which stays open for the rest of the test; the last check relies on
  // that.
  h.click("Uncertainties for Monte Carlo (1 SD)", "section");
  EXPECT_NE(h.find("Load fractions solved from the chemistry: Monte Carlo keeps the starting bulk fixed."), nullptr);
  EXPECT_EQ(h.find("Weighing error of each layer mass (1 SD, in the unit of the masses)"), nullptr);
  h.click("Loaded masses were weighed", "checkbox");
  EXPECT_EQ(project.charge.masses[1], 70.0);  // kept while hidden
  EXPECT_NE(h.find("Weighing error of each layer mass (1 SD, in the unit of the masses)"), nullptr);
}

TEST(ChargePage, GeometryListChangesOnlyTheGeometry) {
  PageHarness h(Page::Charge);
  EXPECT_EQ(h.find("Loaded masses were weighed"), nullptr);  // a single charge
  EXPECT_EQ(h.all("##material_name", "text_field").size(), 1u);
  // A copy, since the project itself is changed by the clicks that follow.
  const Charge before = h.app.doc.project.charge;
  // The closed list is found by the text of its current choice, and the new choice is then a row
  // in the opened list.
  h.click("Single charge (A)", "combo");
  h.click("Sandwich (A | B | A)", "row");
  const Charge& charge = h.app.doc.project.charge;
  EXPECT_EQ(charge.geometry, Geometry::SandwichABA);
  EXPECT_EQ(charge.materials, before.materials);
  EXPECT_EQ(charge.masses, before.masses);
  EXPECT_NE(h.find("Loaded masses were weighed", "checkbox"), nullptr);
  EXPECT_TRUE(charge.loads_known);
  // Three layers share two materials: the outer ones are both A, yet each layer has a mass field
  // of its own.
  for (const auto& [layer, material] : {std::pair{"Layer 1", "Starting material A"},
                                        std::pair{"Layer 2", "Starting material B"},
                                        std::pair{"Layer 3", "Starting material A"}}) {
    EXPECT_EQ(h.texts_of_kind_on_row(layer, "label"), std::vector<std::string>{material}) << layer;
    EXPECT_EQ(h.row_items(layer, "number").size(), 1u) << layer;
  }
  // One editor per material, not per layer, so the sandwich shows two.
  EXPECT_EQ(h.all("##material_name", "text_field").size(), 2u);
}

TEST(ChargePage, SingleChargeShowsItsHiddenMassWhileItCannotMixABulk) {
  PageHarness h(Page::Charge);
  Charge& charge = h.app.doc.project.charge;
  charge.materials[0].comp[SIO2] = 100.0;
  charge.geometry = Geometry::Bilayer;
  h.frames(2);
  // The zero has to be entered while the charge is layered, because a single charge with a usable
  // mass hides the field. Switching the geometry then carries the zero over.
  h.type_number(h.row_item("Layer 1", "number", 0), "0");
  h.click("Layered (A | B)", "combo");
  h.click("Single charge (A)", "row");
  ASSERT_EQ(charge.geometry, Geometry::Single);
  EXPECT_EQ(charge.masses[0], 0.0);
  // With a zero mass no fraction can be formed, so the cells show dashes although the composition
  // is complete.
  EXPECT_EQ(bulk_cells(h, "SiO2"), (std::vector<std::string>{"-", "-"}));
  EXPECT_NE(h.find("It must be above zero: the bulk is mixed from it."), nullptr);
  h.type_number(h.row_item("Loaded mass:", "number", 0), "2");
  EXPECT_EQ(charge.masses[0], 2.0);
  EXPECT_EQ(bulk_cells(h, "SiO2"), (std::vector<std::string>{"100.000", "100.000"}));
  // Any positive mass gives the one material the fraction 1, so once 2 is entered the field has
  // done its work and disappears.
  EXPECT_EQ(h.find("Loaded mass:"), nullptr);
}

TEST(ChargePage, PasteFillsTheChosenMaterial) {
  PageHarness h(Page::Charge);
  h.app.doc.project.charge.geometry = Geometry::Bilayer;
  // Without a name the button falls back to the number of the material, which is also how the
  // status message refers to it.
  h.app.doc.project.charge.materials[1].name = "";
  h.frames(2);
  h.click("Paste a composition", "section");
  const DrawnItem* fill = h.find("Fill material 2", "button");
  ASSERT_NE(fill, nullptr);
  // While the box holds only white space the buttons do nothing.
  h.app.paste_text = " \n\t";
  h.click("Fill material 2", "button");
  EXPECT_EQ(h.app.status, START_STATUS);
  // The two lines use different separators and decimal marks, a tab with a comma and a space with
  // a point, and both must be read.
  h.type_text(h.field("##paste"), "SiO2\t49,8\nMgO 30.25", false);
  EXPECT_EQ(h.app.paste_text, "SiO2\t49,8\nMgO 30.25");
  h.click("Fill material 2", "button");
  const Material& b = h.app.doc.project.charge.materials[1];
  EXPECT_EQ(b.comp[SIO2], 49.8);
  EXPECT_EQ(b.comp[MGO], 30.25);
  // The button pressed decides the target; material A must stay as it was.
  EXPECT_EQ(h.app.doc.project.charge.materials[0].comp, Composition{});
  EXPECT_EQ(h.app.status, "material 2: composition filled, total 80.05 wt.%. Check it in the table.");
  EXPECT_TRUE(h.app.paste_text.empty());

  // One number more than the fourteen components. A bare list can only be matched by position, so
  // it is refused whole instead of dropping the last value, and the material keeps its empty
  // composition.
  h.app.paste_text = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
  h.frames(2);
  h.click("Fill Starting material A", "button");
  EXPECT_EQ(h.app.doc.project.charge.materials[0].comp, Composition{});
  EXPECT_EQ(h.app.status.find("15 numbers"), 0u) << h.app.status;
}

TEST(ChargePage, MinorOxideRows) {
  PageHarness h(Page::Charge);
  Project& project = h.app.doc.project;
  project.phases.resize(1);
  // Oxides measured in a phase but lacking a row are offered as links that add one.
  project.phases[0].minor = {{"ZnO", 0.1, std::nullopt, 2}, {"NiO", 0.3, std::nullopt, 2}};
  h.frames(2);
  EXPECT_EQ(h.all("+ ZnO", "link").size(), 1u);

  // The spaces around the name are stripped before it is checked, and the message shows it without
  // them.
  h.type_text(h.field("##minor_oxide_name"), "  FeO ");
  h.click("Add row", "button");
  EXPECT_EQ(h.app.status, "FeO already has a row among the fourteen components.");
  EXPECT_TRUE(project.spec.extra.empty());

  h.type_text(h.field("##minor_oxide_name"), "nio");
  h.click("Add row", "button");
  ASSERT_EQ(project.spec.extra.size(), 1u);
  // The row keeps the spelling typed, even though the phase data write NiO.
  EXPECT_EQ(project.spec.extra[0].name, "nio");
  EXPECT_TRUE(h.all("+ NiO", "link").empty());  // has a row now, under another spelling

  h.type_text(h.field("##minor_oxide_name"), "NiO");
  h.click("Add row", "button");
  // The same oxide in another spelling adds nothing.
  EXPECT_EQ(project.spec.extra.size(), 1u);

  h.click("+ ZnO", "link");
  ASSERT_EQ(project.spec.extra.size(), 2u);
  EXPECT_EQ(project.spec.extra[1].name, "ZnO");
  EXPECT_TRUE(project.spec.extra[1].fit);

  // Removing a row clears it from every material, the hidden ones too.
  for (Material& material : project.charge.materials) material.minor = {{"NIO", 0.1}, {"ZnO", 0.2}};
  h.frames(2);
  // The first "remove" link belongs to the first row, "nio". The pairs spelled "NIO" must go with
  // it, so the clearing ignores case as well.
  h.click_at(h.all("remove", "link")[0].rect.GetCenter());
  ASSERT_EQ(project.spec.extra.size(), 1u);
  for (const Material& material : project.charge.materials)
    EXPECT_EQ(material.minor, (std::vector<OxidePair>{{"ZnO", 0.2}}));
  // The phases keep both measured oxides, NiO included.
  EXPECT_EQ(project.phases[0].minor.size(), 2u);
}

TEST(ChargePage, OwnRowsAboveOtherWarn) {
  PageHarness h(Page::Charge);
  Project& project = h.app.doc.project;
  project.spec.extra.push_back(Extra{});
  project.spec.extra[0].name = "NiO";
  project.charge.materials[0].name = "Basalt";
  project.charge.materials[0].comp[OTHER] = 0.2;
  project.charge.materials[0].minor = {{"NiO", 0.2}};
  h.frames(2);
  // An amount equal to Other, 0.2 against 0.2, is allowed; the warning starts only above it.
  EXPECT_EQ(h.find_containing_text("the minor-oxide rows hold"), nullptr);
  h.type_number(h.row_item("NiO", "number", 0), "0.25");
  const DrawnItem* warning = h.find_containing_text("the minor-oxide rows hold");
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text,
            "Basalt: the minor-oxide rows hold 0.250 wt.%, more than its Other (0.200). Other must include them; raise "
            "Other, or the balance takes the rest of Other as zero.");
  EXPECT_EQ(warning->colour, warning_text_colour());
}

TEST(ChargePage, EditsAreUndoneInOneStepAndMakeTheResultStale) {
  PageHarness h(Page::Charge);
  // There must be a result before anything can count as stale, so the test calculates first.
  calculate(h.app, false);
  h.settle();
  const std::string calculated = h.app.calc_json;
  // What the Mass balance page says of the result, seen from there and back.
  const auto stale_notice_shown = [&h] {
    // The page is switched directly, so frames are needed each way: first to draw the notice, then
    // to bring back the charge page, whose fields the test goes on to use.
    h.app.page = Page::MassBalance;
    h.frames(2);
    const bool shown = h.find("Inputs changed since these results were calculated: press Calculate again.") != nullptr;
    h.app.page = Page::Charge;
    h.frames(2);
    return shown;
  };
  EXPECT_FALSE(stale_notice_shown());
  h.type_text(h.field("##Run ID"), "abc");
  EXPECT_EQ(h.app.doc.project.meta.run_id, "abc");
  // Writes the project in compact form to compare it with the text kept from the calculation; a
  // changed run ID alone is enough to make them differ.
  std::string now;
  write_project_compact(h.app.doc.project, now);
  EXPECT_NE(now, calculated);
  EXPECT_TRUE(stale_notice_shown());
  h.settle();
  // One step takes back the whole word, not just its last letter.
  undo_redo(h.app, true);
  EXPECT_EQ(h.app.doc.project.meta.run_id, "");
  EXPECT_EQ(h.app.status, "Undone. Ctrl+Y brings it back.");
  // Nothing was recalculated. The notice goes because the inputs are again those of the result, so
  // staleness depends on content and not on whether an edit ever took place.
  EXPECT_FALSE(stale_notice_shown());
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

using testing::PageHarness;

TEST(InputPages, AProjectBuiltFromNothingInTheWindowCalculates) {
  PageHarness h(Page::Phases);
  h.click("Add phase (direct entry)", "button");
  h.click("Add phase (direct entry)", "button");
  const std::pair<const char*, std::array<const char*, 2>> phases[] = {
      {"SiO2", {"60", "40"}}, {"FeOT", {"10", "20"}}, {"MgO", {"30", "40"}}};
  // Each phase added above is one column, so the field index picks the phase and the row picks the
  // oxide.
  for (const auto& [row, values] : phases)
    for (std::size_t i = 0; i < 2; ++i) h.type_number(h.row_item(row, "number", i), values[i]);
  // Radio 0 marks the first phase as the melt, the reference for Fe/Mg.
  h.click_at(h.row_item("Melt (Fe/Mg reference)", "radio", 0).rect.GetCenter());

  h.click("Charge", "row");
  ASSERT_EQ(h.app.page, Page::Charge);
  const std::pair<const char*, const char*> material[] = {{"SiO2", "50.4"}, {"FeOT", "17.2"}, {"MgO", "32.4"}};
  for (const auto& [row, value] : material) h.type_number(h.row_item(row, "number", 0), value);
  // The material sums to 100 without volatiles, so the bulk and dry totals agree.
  EXPECT_EQ(bulk_cells(h, "Total"), (std::vector<std::string>{"100.00", "100.00"}));

  // The shortcut calculates straight from the charge page, with no visit to the results.
  h.key(GLFW_KEY_ENTER, Mods{.ctrl = true});
  ASSERT_TRUE(h.app.result && h.app.result->ok());
  const FitResult* wet = find_fit(h.app.result->value(), FitKind::Wet);
  ASSERT_TRUE(wet && wet->ok());
  // SiO2 and MgO alone fix both yields: their difference gives 30a = 18, so a = 0.6 and then b =
  // 0.36. A fit that forced the phases to account for all the iron would move away from these
  // values.
  EXPECT_NEAR(wet->value().yields[0], 0.60, 1e-9);
  EXPECT_NEAR(wet->value().yields[1], 0.36, 1e-9);
}

}  // namespace
}  // namespace quarvel
