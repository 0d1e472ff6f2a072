/*
 * Drives the phases page headless and checks both directions: clicks and typing must reach the
 * project, and the project must show up in the drawn table. Cells are looked up by row label, kind
 * of item and position from the left, so the index of a cell is the index of its phase. Where a
 * test writes phases straight into the project, it runs frames before looking up their cells.
 * Items are searched for again after a change, because adding or removing a phase changes which
 * cell an index finds.
 */
#include "app/pages/phases/phases_page.h"

#include "app/pages/phases/phases_page_logic.h"
#include "app/widgets/theme.h"

#include "app/pages/page_test_support.h"

namespace quarvel {
namespace {

using testing::PageHarness;

// Keeps project order, so one comparison checks both which phases are left and where they stand.
std::vector<std::string> phase_names(const App& app) {
  std::vector<std::string> names;
  for (const PhaseEntry& entry : app.doc.project.phases) names.push_back(entry.phase.name);
  return names;
}

TEST(PhasesPage, AddTypeAndCopyTheTableAsMarkdownAndLatex) {
  PageHarness h(Page::Phases);
  EXPECT_EQ(h.find("Copy table (Markdown)"), nullptr);  // nothing to copy yet
  h.click("Add phase (direct entry)", "button");
  ASSERT_EQ(phase_names(h.app), std::vector<std::string>{"Phase 1"});
  // The name holds a pipe and an underscore because the two formats treat them differently:
  // Markdown swaps the pipe for a slash, since it would split the cell, while LaTeX keeps the pipe
  // and escapes the underscore.
  h.type_text(h.row_item("Name", "text_field", 0), "Melt | glass_1");
  h.type_number(h.row_item("SiO2", "number", 0), "40");
  EXPECT_EQ(h.app.doc.project.phases[0].phase.comp[SIO2], 40.0);
  EXPECT_EQ(h.row_item("Total", "label", 0).text, "40.00");

  h.click("Copy table (Markdown)", "button");
  EXPECT_EQ(h.fake->clipboard,
            "| wt.% | Melt / glass_1 |\n"
            "| --- | --- |\n"
            "| SiO2 | 40.00 |\n"
            "| Total | 40.00 |\n");
  EXPECT_EQ(h.app.status, "Phase table copied to the clipboard.");
  // Both buttons set the same message, so it is cleared here; otherwise the later check would pass
  // on what the Markdown button left behind.
  h.app.status.clear();
  h.click("Copy table (LaTeX)", "button");
  EXPECT_EQ(h.fake->clipboard,
            "\\begin{tabular}{lc}\n"
            "\\toprule\n"
            "wt.\\% & Melt | glass\\_1 \\\\\n"
            "\\midrule\n"
            "SiO2 & 40.00 \\\\\n"
            "Total & 40.00 \\\\\n"
            "\\bottomrule\n"
            "\\end{tabular}\n");
  EXPECT_EQ(h.app.status, "Phase table copied to the clipboard.");
  for (const char* button : {"Copy table (Markdown)", "Copy table (LaTeX)"}) {
    h.hover(button, "button");
    const DrawnItem* item = h.find(button, "button");
    const DrawnItem* hover = nullptr;
    // The two buttons share one hover text, so the text can't tell whose it is; the hover item is
    // matched to its button by the left edge.
    for (const auto& d : h.driver.drawn())
      if (d.kind == "hover" && item && d.rect.Min.x == item->rect.Min.x) hover = &d;
    ASSERT_NE(hover, nullptr) << button;
    EXPECT_EQ(hover->text,
              "Phase compositions as mean \xC2\xB1 1 SD with the number of analyses, ready to paste into a "
              "manuscript.");
  }
}

TEST(PhasesPage, EmptyProjectShowsOnlyTheRowLabels) {
  PageHarness h(Page::Phases);
  for (const char* row : {"Name", "Type", "Domain / status", "In the balance", "Melt (Fe/Mg reference)", "Restore Fe",
                          "Target k", "Analyses (n)", "SiO2", "CO2", "Total", "Formula"})
    EXPECT_NE(h.find(row, "label"), nullptr) << row;
  // These two depend on content: the row needs a phase with minor analytes, and the link needs a
  // phase to remove.
  EXPECT_EQ(h.find("Minor analytes"), nullptr);
  EXPECT_EQ(h.find("Remove"), nullptr);
  EXPECT_NE(h.find("Add phase (direct entry)", "button"), nullptr);
}

TEST(PhasesPage, RemovalKeepsTheMeltOnItsPhaseAndNamesCanRepeat) {
  PageHarness h(Page::Phases);
  for (int i = 0; i < 3; ++i) h.click("Add phase (direct entry)", "button");
  ASSERT_EQ(phase_names(h.app), (std::vector<std::string>{"Phase 1", "Phase 2", "Phase 3"}));
  EXPECT_FALSE(h.app.doc.project.melt);
  h.click_at(h.row_item("Melt (Fe/Mg reference)", "radio", 2).rect.GetCenter());
  EXPECT_EQ(h.app.doc.project.melt, 2u);

  // The links all read "Remove", so all() is used for its left-to-right order, in which link 0
  // belongs to the first phase.
  h.click_at(h.all("Remove", "link")[0].rect.GetCenter());  // Remove of Phase 1, before the melt
  EXPECT_EQ(phase_names(h.app), (std::vector<std::string>{"Phase 2", "Phase 3"}));
  EXPECT_EQ(h.app.doc.project.melt, 1u);
  EXPECT_EQ(h.row_item("Melt (Fe/Mg reference)", "radio", 1).colour, palette().accent);

  // The new name comes from the count, not from the names in use: two phases are left, so the
  // third is called "Phase 3" although one already has that name.
  h.click("Add phase (direct entry)", "button");
  EXPECT_EQ(phase_names(h.app), (std::vector<std::string>{"Phase 2", "Phase 3", "Phase 3"}));
  EXPECT_EQ(h.app.doc.project.melt, 1u);

  h.click_at(h.all("Remove", "link")[2].rect.GetCenter());  // after the melt
  EXPECT_EQ(h.app.doc.project.melt, 1u);
  h.click_at(h.all("Remove", "link")[1].rect.GetCenter());  // the melt itself
  EXPECT_EQ(phase_names(h.app), (std::vector<std::string>{"Phase 2"}));
  EXPECT_FALSE(h.app.doc.project.melt);
}

TEST(PhasesPage, MeltButtonsMoveTheOneReferenceAndNeverClearIt) {
  PageHarness h(Page::Phases);
  h.click("Add phase (direct entry)", "button");
  h.click("Add phase (direct entry)", "button");
  h.click_at(h.row_item("Melt (Fe/Mg reference)", "radio", 0).rect.GetCenter());
  EXPECT_EQ(h.app.doc.project.melt, 0u);
  // A second click on the chosen button must leave the reference set, unlike a checkbox, which
  // would clear it.
  h.click_at(h.row_item("Melt (Fe/Mg reference)", "radio", 0).rect.GetCenter());
  EXPECT_EQ(h.app.doc.project.melt, 0u);
  h.click_at(h.row_item("Melt (Fe/Mg reference)", "radio", 1).rect.GetCenter());
  EXPECT_EQ(h.app.doc.project.melt, 1u);
  const auto buttons = h.row_items("Melt (Fe/Mg reference)", "radio");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_NE(buttons[0].colour, palette().accent);
  EXPECT_EQ(buttons[1].colour, palette().accent);
}

TEST(PhasesPage, TargetKStartsAt03OnEveryTick) {
  PageHarness h(Page::Phases);
  h.click("Add phase (direct entry)", "button");
  // This reference points into the project's list of phases, so no phase may be added or removed
  // while the test still uses it.
  const Phase& phase = h.app.doc.project.phases[0].phase;
  // Looks the checkbox up on each call, so it is clicked where it is drawn at that moment.
  auto tick = [&] { h.click_at(h.row_item("Target k", "checkbox", 0).rect.GetCenter()); };
  tick();
  EXPECT_EQ(phase.k_override, 0.3);
  h.type_number(h.row_item("Target k", "number", 0), "0.45");
  EXPECT_EQ(phase.k_override, 0.45);
  tick();
  EXPECT_FALSE(phase.k_override);
  // The number field is drawn only while the override is set, so after unticking the row has none.
  EXPECT_TRUE(h.row_items("Target k", "number").empty());
  tick();
  // The typed 0.45 is not remembered: ticking again starts from 0.3.
  EXPECT_EQ(phase.k_override, 0.3);
}

TEST(PhasesPage, TypeListSetsOnlyTheChoice) {
  PageHarness h(Page::Phases);
  h.click("Add phase (direct entry)", "button");
  // Set directly so that the last check can tell whether choosing a type disturbs the melt.
  h.app.doc.project.melt = 0;
  const DrawnItem* box = nullptr;
  // Entries of the open list are drawn as kind "row", so finding none means the list is closed.
  for (const auto& d : h.driver.drawn())
    if (d.kind == "row" && d.text == "Custom phase") box = &d;
  EXPECT_EQ(box, nullptr);  // the list is closed
  h.click_at(h.row_item("Type", "combo", 0).rect.GetCenter());
  EXPECT_EQ(h.find("Unidentified", "row") != nullptr, true);
  h.click("Olivine", "row");
  EXPECT_EQ(h.find("Unidentified", "row"), nullptr);  // the list closed
  const PhaseEntry& entry = h.app.doc.project.phases[0];
  EXPECT_EQ(entry.choice, "Olivine");
  EXPECT_EQ(entry.phase.name, "Phase 1");
  EXPECT_EQ(h.app.doc.project.melt, 0u);
}

TEST(PhasesPage, OwnRowsAndMinorAnalytes) {
  PageHarness h(Page::Phases);
  Project& project = h.app.doc.project;
  // Phase 0 stays a plain direct entry and phase 1 gets spots, SDs and minor analytes, so the
  // checks below can compare the two side by side.
  project.phases = {direct_entry_phase(0), direct_entry_phase(1)};
  project.phases[1].minor = {{"nio", 0.25, 0.01, 4}, {"ZnO", 0.02, std::nullopt, 2}};
  project.phases[1].spots.resize(4);
  project.phases[1].spot_ids = {"S1/1", "S1/2", "S1/3", "S1/4"};
  project.phases[1].sd = Composition{};
  (*project.phases[1].sd)[SIO2] = 0.4;
  project.spec.extra.push_back(Extra{});
  // The own row is named "NiO" while the measured phase has "nio", so the edit below works only if
  // case is ignored.
  project.spec.extra[0].name = "NiO";
  h.frames(2);

  EXPECT_EQ(h.row_item("Minor analytes", "label", 1).text, "nio 0.250 \xC2\xB1 0.010 (n = 4)\nZnO 0.020 (n = 2)");
  EXPECT_EQ(h.row_item("Analyses (n)", "label", 0).text, "entered");
  EXPECT_EQ(h.row_item("Analyses (n)", "label", 1).text, "4");
  // The hover texts of a row with the pointer on one phase's cell.
  const auto hover_texts = [&h](std::string_view row, std::string_view kind, std::size_t phase) {
    // The frames after the move let the page draw with the pointer in its new place; the hover
    // texts are then read by row, and an empty list means none was shown.
    h.driver.move_mouse(h.row_item(row, kind, phase).rect.GetCenter());
    h.frames(2);
    return h.texts_of_kind_on_row(row, "hover");
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(hover_texts("Analyses (n)", "label", 0), Texts{});
  EXPECT_EQ(hover_texts("Analyses (n)", "label", 1), Texts{"S1/1, S1/2, S1/3, S1/4"});
  EXPECT_EQ(hover_texts("SiO2", "number", 0), Texts{});
  // The count in the text agrees with the four spots, and the SD is the 0.4 set above, shown with
  // three decimals.
  EXPECT_EQ(hover_texts("SiO2", "number", 1), Texts{"sample SD 0.400 (n = 4)"});

  // The measured phase is edited through its "nio"; the typed one gets an entry of its own.
  h.type_number(h.row_item("NiO (own row)", "number", 1), "0.3");
  // Typing changes only the mean: 0.25 becomes 0.3, while the name, the SD of 0.01 and the count
  // of 4 stay.
  EXPECT_EQ(project.phases[1].minor[0], (MinorMean{"nio", 0.3, 0.01, 4}));
  EXPECT_TRUE(project.phases[0].minor.empty());
  h.type_number(h.row_item("NiO (own row)", "number", 0), "0.12");
  ASSERT_EQ(project.phases[0].minor.size(), 1u);
  EXPECT_EQ(project.phases[0].minor[0], (MinorMean{"NiO", 0.12, std::nullopt, 0}));
}

// Values outside the range are moved to the nearest limit rather than refused: -5 becomes 0 and
// 2000000 becomes 1000000.
TEST(PhasesPage, TypedComponentsAreClampedIntoRange) {
  PageHarness h(Page::Phases);
  h.click("Add phase (direct entry)", "button");
  h.type_number(h.row_item("MgO", "number", 0), "-5");
  EXPECT_EQ(h.app.doc.project.phases[0].phase.comp[MGO], 0.0);
  h.type_number(h.row_item("MgO", "number", 0), "2000000");
  EXPECT_EQ(h.app.doc.project.phases[0].phase.comp[MGO], 1'000'000.0);
}

}  // namespace
}  // namespace quarvel
