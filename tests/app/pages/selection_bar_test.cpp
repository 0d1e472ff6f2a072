/*
 * Draws the selection bar alone in a bare window and checks what it shows and what its controls do
 * to the analyses. A test sets the selection in the app, draws a frame so that the bar reflects
 * it, then looks up items by text and kind and clicks at their centres. The effects are read from
 * the document, and the cursor position after the bar tells its height.
 */
#include "app/pages/selection_bar.h"

#include <gtest/gtest.h>

#include "app/toolkit/frame_driver.h"
#include "app/widgets/theme.h"

namespace quarvel {
namespace {

const std::string HINT = "Click a row to select it; Ctrl-click adds, Shift-click selects a range.";

// The drawing function captures this, so a Bar must stay where it was built: a copy would go on
// drawing the first one's app.
struct Bar {
  App app = default_app();
  FrameDriver driver;
  float width = 900.0f;
  std::function<void(FrameIO&)> ui = [this](FrameIO&) {
    install_theme(app.dark_mode);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 700));
    ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration);
    show_selection_bar(app, HINT);
    top = ImGui::GetCursorPosY();
    ImGui::End();
  };
  float top = 0.0f;  // where the next widget would go

  Bar() {
    app.doc.spots.resize(4);
    for (std::size_t i = 0; i < 4; ++i) {
      app.doc.spots[i].phase = "Unidentified";
      app.doc.spots[i].spot.total = 96.0 + static_cast<double>(i);  // 96 .. 99
    }
    // Runs in the constructor body, when all members are initialised, including top, which is
    // declared after the function that writes it.
    driver.frames(2, ui);
  }
  const DrawnItem* find(std::string_view text, std::string_view kind) const {
    for (const auto& item : driver.drawn())
      if (item.text == text && item.kind == kind) return &item;
    return nullptr;
  }
  void click(std::string_view text, std::string_view kind) {
    const DrawnItem* item = find(text, kind);
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // line.
    ASSERT_NE(item, nullptr) << text;
    driver.click(item->rect.GetCenter(), ui);
    // One more frame after the click, so that find() sees the page as the click left it.
    driver.frame(ui);
  }
};

TEST(SelectionBar, EmptySelectionShowsOnlyTheHintInAButtonHighRow) {
  Bar bar;
  const DrawnItem* hint = bar.find(HINT, "label");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->colour, palette().text_secondary);
  EXPECT_EQ(hint->size, 13.0f);
  EXPECT_EQ(bar.find("Include", "button"), nullptr);
  const float empty_top = bar.top;
  bar.app.selection = {1};
  bar.driver.frame(bar.ui);
  EXPECT_EQ(bar.top, empty_top);  // the page below does not move
  EXPECT_EQ(bar.find(HINT, "label"), nullptr);
}

TEST(SelectionBar, ActionsChangeEverySelectedRowThatExists) {
  Bar bar;
  // Index 12 lies past the four analyses. The badge still counts it, while the actions pass over
  // it.
  bar.app.selection = {1, 3, 12};
  bar.driver.frame(bar.ui);
  const DrawnItem* count = bar.find("3 selected", "badge");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->colour, palette().accent);
  // The controls stand in one row, in this order.
  float x = 0.0f;
  for (const char* text : {"3 selected", "Include", "Exclude", "Set population", "Clear selection"}) {
    const DrawnItem* item = nullptr;
    for (const auto& d : bar.driver.drawn())
      if (d.text == text) item = &d;
    ASSERT_NE(item, nullptr) << text;
    // Each control must start to the right of the one before, which fails if the order changes or
    // one wraps to the left edge.
    EXPECT_GT(item->rect.Min.x, x) << text;
    x = item->rect.Min.x;
  }

  bar.click("Include", "button");
  EXPECT_TRUE(bar.app.doc.spots[1].include && bar.app.doc.spots[3].include);
  EXPECT_FALSE(bar.app.doc.spots[0].include || bar.app.doc.spots[2].include);
  bar.click("Exclude", "button");
  EXPECT_FALSE(bar.app.doc.spots[1].include || bar.app.doc.spots[3].include);

  // "Name as..." lists every phase class and names the rows with the one chosen.
  bar.click("Name as...", "combo");
  ASSERT_NE(bar.find("Olivine", "row"), nullptr);
  ASSERT_NE(bar.find("Unidentified", "row"), nullptr);
  // Both rows were excluded just before, so the tick found afterwards comes from the naming.
  bar.click("Amphibole", "row");
  EXPECT_EQ(bar.app.doc.spots[1].phase, "Amphibole");
  EXPECT_EQ(bar.app.doc.spots[3].phase, "Amphibole");
  EXPECT_EQ(bar.app.doc.spots[0].phase, "Unidentified");
  EXPECT_TRUE(bar.app.doc.spots[1].include);  // hydrous: used whatever the total
  EXPECT_EQ(bar.find("Olivine", "row"), nullptr);  // the list closed

  bar.app.population_input = "core ";
  bar.driver.frame(bar.ui);
  bar.click("Set population", "button");
  EXPECT_EQ(bar.app.doc.spots[1].population, "core");
  EXPECT_EQ(bar.app.doc.spots[3].population, "core");
  EXPECT_EQ(bar.app.population_input, "core ");  // the field keeps its text

  // The focused analysis is separate from the selection and must survive clearing it.
  bar.app.focus_spot = 3;
  bar.click("Clear selection", "button");
  EXPECT_TRUE(bar.app.selection.empty());
  EXPECT_EQ(bar.app.focus_spot, 3u);
  EXPECT_NE(bar.find(HINT, "label"), nullptr);
}

TEST(SelectionBar, WrapsWhenNarrow) {
  Bar bar;
  bar.width = 420.0f;
  bar.app.selection = {0};
  bar.driver.frames(2, bar.ui);
  const DrawnItem* first = bar.find("1 selected", "badge");
  const DrawnItem* last = bar.find("Clear selection", "button");
  ASSERT_TRUE(first && last);
  // The last button starts below the bottom of the badge, so it stands on a lower line and not
  // merely a few pixels down.
  EXPECT_GT(last->rect.Min.y, first->rect.Max.y);
  EXPECT_LE(last->rect.Max.x, 420.0f);
}

}  // namespace
}  // namespace quarvel
