/*
 * Checks the standards panel from its pure helpers up to the drawn window. Tone and cell text are
 * tested on plain values; the other tests draw the panel over a small document through a frame
 * driver, then read back the drawn items, the document, the status line and the fake clipboard.
 * Drawing has an effect of its own: it adds missing entries to the document's standards, so frames
 * must run before a test reads those entries or looks for text. A change made to the document
 * shows only after further frames.
 */
#include "app/pages/analyses/standards_panel.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/toolkit/frame_driver.h"
#include "platform/fake_platform.h"
#include "app/analyses_rows.h"

namespace quarvel {
namespace {

using testing::named_analysis;

// The sign of the deviation is ignored and both limits are inclusive: up to 2 is green, up to 5 is
// orange, beyond that red. A reference under 1.0 is plain whatever the deviation, so 0.999 with
// -9.0 gets no colour. A NaN deviation has to come out red, although every ordered comparison with
// NaN is false.
TEST(StandardTone, ThresholdsAndLowReferences) {
  struct Case {
    double reference, deviation;
    StandardTone tone;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.5, 20.0, StandardTone::Plain},   // below 1 wt.% the probe's relative error is large
      {0.999, -9.0, StandardTone::Plain},
      {1.0, -2.0, StandardTone::Green},   // recovery 98.0
      {40.0, 2.0, StandardTone::Green},
      {40.0, -5.0, StandardTone::Orange},  // recovery 95.0
      {40.0, -3.2, StandardTone::Orange},
      {40.0, -5.1, StandardTone::Red},     // recovery 94.9
      {40.0, nan, StandardTone::Red},
  };
  for (const Case& c : cases) EXPECT_EQ(standard_tone(c.reference, c.deviation), c.tone) << c.deviation;
}

TEST(StandardCells, FirstToLastKeepsItsSignAndAbsentValuesAreEmpty) {
  // sd is left unset here, and its cell must be empty text rather than a zero.
  StandardRow row;
  row.component = MGO;
  row.reference = 49.0;
  row.measured = 48.87654;
  row.recovery = 99.75;
  row.first_to_last = -3.24;
  StandardCells cells = standard_cells(row);
  EXPECT_EQ(cells.component, "MgO");
  EXPECT_EQ(cells.measured, "48.877");
  EXPECT_EQ(cells.sd, "");
  EXPECT_EQ(cells.recovery, "99.8");
  EXPECT_EQ(cells.first_to_last, "-3.2");
  // A positive drift carries an explicit plus, so a rise can't be mistaken for a bare magnitude.
  row.first_to_last = 1.5;
  row.sd = 0.1234;
  cells = standard_cells(row);
  EXPECT_EQ(cells.first_to_last, "+1.5");
  EXPECT_EQ(cells.sd, "0.123");
}

// The panel alone in a window, over a document with two standards: "San
// Carlos" (two analyses, MgO drifting from 49 to 48) and one with a blank
// population, which is named "Standard".
struct Panel {
  Doc doc;
  // A marker text, so that a test can tell whether the panel wrote a new status.
  std::string status = "before";
  FakePlatform platform;
  FrameDriver driver{ImVec2(1000, 900)};
  // The lambda captures this, so a copied Panel would go on drawing the document of the original.
  // The names are collected again from the document in each frame.
  std::function<void(FrameIO&)> ui = [this](FrameIO&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 900));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    show_standards_panel(standard_colours(true), standard_names(doc), doc, status, platform);
    ImGui::End();
  };

  Panel() {
    // The later analysis is stored first, so a drift taken in list order would come out positive;
    // the tests expect it negative, by time. The two spellings of the population differ only in
    // outer spaces and must fall into one group. The olivine spot must produce no standard.
    doc.spots.push_back(named_analysis("std", 2, "Standard", {{"SiO2", 40.0}, {"MgO", 48.0}}));
    doc.spots.back().spot.time = "10:30";
    doc.spots.back().population = " San Carlos";
    doc.spots.push_back(named_analysis("std", 1, "Standard", {{"SiO2", 41.0}, {"MgO", 49.0}}));
    doc.spots.back().spot.time = "09:00";
    doc.spots.back().population = "San Carlos ";
    doc.spots.push_back(named_analysis("glass", 1, "Standard", {{"SiO2", 50.0}}));
    doc.spots.push_back(named_analysis("ol", 1, "Olivine", {{"SiO2", 40.0}}));
    // An entry that matches no population in the document, to show that it survives.
    doc.standards.push_back(Standard{"Old name", Composition{1.0}});
    driver.frames(3, ui);
  }
  // Gives the first match in drawn order, or null. The pointer leads into the driver's list of
  // drawn items, so look the item up again after running more frames.
  const DrawnItem* find(std::string_view text, std::string_view kind) const {
    for (const auto& item : driver.drawn())
      if (item.text == text && item.kind == kind) return &item;
    return nullptr;
  }
  // The labels on the grid row of a component label, left to right.
  std::vector<DrawnItem> labels_on_row(const DrawnItem& component) const {
    std::vector<DrawnItem> found;
    // Labels belong to the row when their vertical centres lie within 4 pixels of the component's.
    // Editable fields have another kind, so the reference value is not among the results.
    for (const auto& item : driver.drawn())
      if (item.kind == "label" && std::fabs(item.rect.GetCenter().y - component.rect.GetCenter().y) < 4.0f)
        found.push_back(item);
    // Tests index the cells by column, which needs them ordered by position rather than by when
    // they were drawn.
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.rect.Min.x < b.rect.Min.x; });
    return found;
  }
};

TEST(StandardsPanel, MakesTheMissingEntriesWithZeroReferencesAndShowsEachStandard) {
  Panel panel;
  ASSERT_EQ(panel.doc.standards.size(), 3u);
  EXPECT_EQ(panel.doc.standards[0].name, "Old name");  // entries are never removed here
  EXPECT_EQ(panel.doc.standards[1], (Standard{"San Carlos", Composition{}}));
  EXPECT_EQ(panel.doc.standards[2], (Standard{"Standard", Composition{}}));
  EXPECT_NE(panel.find("San Carlos (n = 2)", "label"), nullptr);
  EXPECT_NE(panel.find("Standard (n = 1)", "label"), nullptr);
  for (const char* caption : {"Component", "Reference", "Measured", "SD", "Recovery (%)", "First to last (%)"})
    EXPECT_NE(panel.find(caption, "label"), nullptr) << caption;
  // Before a reference is entered only the measured components have rows,
  // without recovery or drift.
  const DrawnItem* mgo = panel.find("MgO", "label");
  ASSERT_NE(mgo, nullptr);
  const auto cells = panel.labels_on_row(*mgo);
  std::vector<std::string> texts;
  for (const auto& c : cells) texts.push_back(c.text);
  // The mean of 48 and 49 is 48.5. The SD divides by n - 1: the squares 0.25 + 0.25 over 1 give
  // 0.5, whose root is 0.707; dividing by n would give 0.500.
  EXPECT_EQ(texts, (std::vector<std::string>{"MgO", "48.500", "0.707"}));
}

TEST(StandardsPanel, RecoveryAndDriftAreColouredByTheirOwnDeviation) {
  Panel panel;
  // San Carlos: MgO 49 then 48 by time, mean 48.5; SiO2 41 then 40.
  panel.doc.standards[1].reference[MGO] = 50.0;   // recovery 97.0 orange, drift -2.0 green
  panel.doc.standards[1].reference[SIO2] = 38.0;  // recovery 106.6 red, drift -2.6 orange
  panel.driver.frames(2, panel.ui);
  const StandardColours colours = standard_colours(true);
  const DrawnItem* mgo = panel.find("MgO", "label");
  ASSERT_NE(mgo, nullptr);
  auto cells = panel.labels_on_row(*mgo);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[3].text, "97.0");
  EXPECT_EQ(cells[3].colour, colours.orange);
  EXPECT_EQ(cells[4].text, "-2.0");
  EXPECT_EQ(cells[4].colour, colours.green);

  // Both standards measure SiO2. The first match is the row of San Carlos, the one given a
  // reference above.
  const DrawnItem* sio2 = panel.find("SiO2", "label");
  ASSERT_NE(sio2, nullptr);
  cells = panel.labels_on_row(*sio2);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[3].text, "106.6");
  EXPECT_EQ(cells[3].colour, colours.red);
  EXPECT_EQ(cells[4].text, "-2.6");
  EXPECT_EQ(cells[4].colour, colours.orange);
}

TEST(StandardsPanel, AReferenceTypedInTheFieldIsStoredInTheEntry) {
  Panel panel;
  const DrawnItem* field = nullptr;
  for (const auto& item : panel.driver.drawn())
    if (item.kind == "number" && item.text == "##reference MgO" && !field) field = &item;
  ASSERT_NE(field, nullptr);
  // The position is copied out before more frames run, so the later steps do not lean on the
  // pointer.
  const ImVec2 at = field->rect.GetCenter();
  panel.driver.move_mouse(at);
  panel.driver.frame(panel.ui);
  // Two presses at one spot make a double click, which opens the number for typing. Each press and
  // release gets a frame of its own so that the panel sees the change.
  for (int i = 0; i < 2; ++i) {
    panel.driver.mouse_down(true);
    panel.driver.frame(panel.ui);
    panel.driver.mouse_down(false);
    panel.driver.frame(panel.ui);
  }
  // Selecting the old text first makes the typed digits replace it instead of joining it.
  panel.driver.tap_key(GLFW_KEY_A, Mods{.ctrl = true});
  panel.driver.frame(panel.ui);
  panel.driver.type_text("50.125");
  panel.driver.frame(panel.ui);
  panel.driver.tap_key(GLFW_KEY_ENTER);
  panel.driver.frames(2, panel.ui);
  EXPECT_DOUBLE_EQ(panel.doc.standards[1].reference[MGO], 50.125);
  // Each standard keeps its own references: typing in one must not reach the other.
  EXPECT_EQ(panel.doc.standards[2].reference[MGO], 0.0);
}

TEST(StandardsPanel, CopyPutsTheTableOnTheClipboard) {
  Panel panel;
  const DrawnItem* copy = panel.find("Copy standards table (Markdown)", "button");
  ASSERT_NE(copy, nullptr);
  panel.driver.click(copy->rect.GetCenter(), panel.ui);
  EXPECT_EQ(panel.status, "Standards table copied to the clipboard.");
  EXPECT_EQ(panel.platform.clipboard, table_to_markdown(standards_table(panel.doc)));
  // The comparison above would also hold for two empty tables; this looks for a real row.
  EXPECT_NE(panel.platform.clipboard.find("| San Carlos | MgO |"), std::string::npos);
}

}  // namespace
}  // namespace quarvel
