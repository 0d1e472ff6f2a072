/*
 * Runs the manual page frame by frame and checks what it draws, where it stands, and how clicks
 * and scrolling change the section shown. The navigation tests drive the whole app through
 * AppHarness with the embedded manual, while the drawing tests hand a made-up manual straight to
 * show_manual_section through SectionHarness. Evidence comes mostly from the driver's list of
 * drawn items, so after a change of state a frame has to be drawn before the list can show it.
 */
#include "app/pages/reference/manual_page.h"

#include <GLFW/glfw3.h>

#include "app/app_test_support.h"
#include "app/widgets/theme.h"
#include "platform/image_decode.h"

namespace quarvel {
namespace {

using testing::AppHarness;

// The pointers lead into the driver's own list, so the callers read them before they draw another
// frame.
std::vector<const DrawnItem*> drawn_of_kind(const AppHarness& h, std::string_view kind) {
  std::vector<const DrawnItem*> items;
  for (const DrawnItem& item : h.driver.drawn())
    if (item.kind == kind) items.push_back(&item);
  return items;
}

TEST(ManualPage, F1OpensTheManualWithEverySectionInTheContents) {
  AppHarness h;
  h.frames(2);
  h.key(GLFW_KEY_F1);
  EXPECT_EQ(h.app.page, Page::Manual);
  EXPECT_NE(h.find("User manual"), nullptr);
  EXPECT_NE(h.find("Save the manual as PDF", "row"), nullptr);
  EXPECT_NE(h.find("CONTENTS"), nullptr);
  const auto sections = manual_sections();
  const auto entries = drawn_of_kind(h, "selectable");
  // A fatal check, because the loop below indexes entries by section number.
  ASSERT_EQ(entries.size(), sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) EXPECT_EQ(entries[i]->text, sections[i].title);
}

TEST(ManualPage, BackAndNextWalkThroughTheSections) {
  AppHarness h(ImVec2(1280, 8000));  // tall enough to show the buttons at the foot of a long section
  h.app.page = Page::Manual;
  const auto sections = manual_sections();
  h.frames(2);
  // The first section has no Back.
  EXPECT_EQ(h.find("Back: " + sections.back().title), nullptr);
  EXPECT_NE(h.find("Next: " + sections[1].title, "button"), nullptr);
  // The check above only rules out a Back that wraps round to the last section; this one rules out
  // a Back to any section.
  for (const DrawnItem& item : h.driver.drawn()) EXPECT_FALSE(item.text.starts_with("Back: ")) << item.text;

  // Gives index 4: the introduction takes index 0, so a section's number equals its index, and the
  // neighbours are sections 3 and 5.
  h.app.manual_section = manual_section_containing(sections, "Quick tour");
  h.frames(2);
  EXPECT_NE(h.find("Back: 3. The window at a glance", "button"), nullptr);
  EXPECT_NE(h.find("Next: 5. Step 1: Analyses", "button"), nullptr);
  h.click("Next: 5. Step 1: Analyses", "button");
  EXPECT_EQ(sections[h.app.manual_section].title, "5. Step 1: Analyses");
  h.click("Back: 4. Quick tour with the demo session", "button");
  EXPECT_EQ(sections[h.app.manual_section].title, "4. Quick tour with the demo session");

  // The last section has no Next; an index past the end shows it.
  h.app.manual_section = 99;
  // Drawing writes the corrected index back into the app: with 19 sections, 99 becomes 18.
  h.frames(2);
  EXPECT_EQ(h.app.manual_section, sections.size() - 1);
  EXPECT_EQ(sections.back().title, "18. Glossary");
  EXPECT_NE(h.find("Back: 17. Methods and sources", "button"), nullptr);
  for (const DrawnItem& item : h.driver.drawn()) EXPECT_FALSE(item.text.starts_with("Next: ")) << item.text;
}

// Each section keeps the place the reader left it at: Back from the foot of
// the next section shows it there again, not at its top or its foot.
TEST(ManualPage, BackReturnsToWhereTheReaderLeftTheSection) {
  AppHarness h(ImVec2(1400, 900));
  h.app.page = Page::Manual;
  h.frames(2);
  const std::string quick_tour = "4. Quick tour with the demo session";
  // The title moves up as the section scrolls down, so the top of its label stands in for the
  // scroll position.
  const auto title_top = [&] {
    const DrawnItem* title = h.find(quick_tour, "label");
    return title ? title->rect.Min.y : -1e9f;
  };
  // ImGui sends the wheel to the window under the mouse, so the pointer is first put over the
  // section. Each frame gets one wheel movement, and two more frames let the scrolling settle
  // before anything is measured.
  const auto scroll_section = [&](float notches, int frames) {
    h.driver.move_mouse(ImVec2(850.0f, 400.0f));
    for (int i = 0; i < frames; ++i) {
      h.driver.scroll(notches);
      h.frames(1);
    }
    h.frames(2);
  };
  h.click(quick_tour, "selectable");
  const float top = title_top();
  scroll_section(-1.0f, 3);
  const float reading = title_top();
  // Proves that the reader really left the top. Without a clear distance, a page that returned to
  // the top would pass the last check too.
  ASSERT_LT(reading, top - 100.0f);
  h.click("5. Step 1: Analyses", "selectable");
  // Far more than the section's length, so it ends at the foot, where the Back button is.
  scroll_section(-2000.0f, 10);
  h.click("Back: " + quick_tour, "button");
  h.frames(2);
  // Compared exactly: the section has to come back at the very same position, not merely near it.
  EXPECT_EQ(title_top(), reading);
}

TEST(ManualPage, AContentsEntryShowsItsSectionAtOnce) {
  AppHarness h;
  h.app.page = Page::Manual;
  h.frames(2);
  h.click("9. Step 5: Mass balance", "selectable");
  EXPECT_EQ(manual_sections()[h.app.manual_section].title, "9. Step 5: Mass balance");
  // The kind matters here: the contents entry has the same text but is a "selectable", so asking
  // for a "label" finds the title in the section itself.
  const DrawnItem* title = h.find("9. Step 5: Mass balance", "label");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->family, FontFamily::Bold);
  EXPECT_EQ(title->size, 21.0f);
}

// Draws one section of a made-up manual in a window `width` wide.
struct SectionHarness {
  FrameDriver driver;
  App app;
  std::string text;  // the sections are views into it
  std::vector<ManualSection> sections;
  // Members are initialised in the order of their declaration, so text has to stay above sections,
  // which is cut from it. A copy of the harness would keep views into the text of the first one.
  explicit SectionHarness(std::string manual) : text(std::move(manual)), sections(manual_sections(text)) {}
  // Index 1 is the first "## " section of the made-up manual, as index 0 is the introduction even
  // when nothing stands before that heading.
  void draw(float width = 700.0f, std::size_t index = 1) {
    // Two frames, because ImGui settles some sizes only from what the frame before measured. The
    // navigation request is dropped after each frame, so index alone decides which section is
    // drawn.
    for (int i = 0; i < 2; ++i) {
      driver.frame([&](FrameIO&) {
        install_theme(true);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 700));
        ImGui::Begin("section", nullptr, ImGuiWindowFlags_NoDecoration);
        std::optional<std::size_t> navigation;
        show_manual_section(app, sections, index, navigation);
        ImGui::End();
      });
    }
  }
  std::vector<const DrawnItem*> labels() const {
    std::vector<const DrawnItem*> items;
    for (const DrawnItem& item : driver.drawn())
      if (item.kind == "label") items.push_back(&item);
    return items;
  }
};

TEST(ManualPage, TablesDrawTheHeaderInBoldAndLeaveTheSeparatorOut) {
  // The escaped bar in the last row must come out as a plain "|" inside one cell instead of
  // starting a third one.
  SectionHarness h("## 1. T\n| Key | Action |\n|---|---|\n| F1 | Opens the manual |\n| Ctrl+S | Saves \\| keeps |\nafter");
  h.draw();
  const DrawnItem* key = h.driver.find("Key");
  const DrawnItem* f1 = h.driver.find("F1");
  const DrawnItem* bar = h.driver.find("Saves | keeps");
  // Has to stop the test on a missing item, since the lines below read through all three pointers.
  ASSERT_TRUE(key && f1 && bar);
  EXPECT_EQ(key->family, FontFamily::Bold);
  EXPECT_EQ(key->size, 15.0f);
  EXPECT_EQ(f1->family, FontFamily::Proportional);
  EXPECT_EQ(f1->size, 14.0f);
  EXPECT_EQ(h.driver.find("---"), nullptr);
  EXPECT_LT(key->rect.Max.y, f1->rect.Min.y);
  EXPECT_LT(f1->rect.Max.y, bar->rect.Min.y);
  EXPECT_LT(bar->rect.Max.y, h.driver.find("after")->rect.Min.y);  // the walk goes on after the table
}

TEST(ManualPage, TableColumnsNeverPassTheirLimit) {
  // 400 characters in each cell are far wider than a column, so the text has to wrap at the limit
  // and shows how wide the column is.
  std::string words;
  for (int i = 0; i < 80; ++i) words += "word ";
  SectionHarness h("## 1. T\n| A | B |\n| " + words + "| " + words + "|");
  // In a window 540 wide the section is narrower still, so no column passes (540 - 40) / 2.
  h.draw(540.0f);
  for (const DrawnItem* item : h.labels()) {
    if (item->text.starts_with("word")) {
      EXPECT_LE(item->rect.GetWidth(), 250.0f);
    }
  }
  // In a narrow section a column may still be 120 wide.
  h.draw(230.0f);
  // One label over 100 is enough. Sharing the width alone would give at most (230 - 40) / 2 = 95,
  // so a wider text can only come from the minimum of 120; wrapped lines may end a little short of
  // that.
  bool wide_enough = false;
  for (const DrawnItem* item : h.labels())
    if (item->text.starts_with("word")) wide_enough = wide_enough || item->rect.GetWidth() > 100.0f;
  EXPECT_TRUE(wide_enough);
}

TEST(ManualPage, EachNoteLineIsItsOwnFrame) {
  SectionHarness h("## 1. T\n> First note.\n> Second note.\n- a bullet\n### Sub\n![Missing picture](img/none.png)");
  h.draw();
  const DrawnItem* first = nullptr;
  const DrawnItem* second = nullptr;
  // If the two lines were joined in one frame, only one of the pointers would be set and the check
  // after the loop would fail.
  for (const DrawnItem& item : h.driver.drawn()) {
    if (item.kind != "note") continue;
    (item.text == "First note." ? first : second) = &item;
  }
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->text, "Second note.");
  // A margin of 12 inside each frame and the item spacing between the frames.
  EXPECT_GE(second->rect.Min.y - first->rect.Max.y, 24.0f);
  const DrawnItem* bullet = h.driver.find("a bullet");
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(bullet->kind, "bullet");
  const DrawnItem* sub = h.driver.find("Sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->size, 17.0f);
  // A picture that is not in the table shows its caption alone.
  const DrawnItem* caption = h.driver.find("Missing picture");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->colour, palette_for(true).text_secondary);
  EXPECT_EQ(caption->size, 13.0f);
}

// Every byte is 200, alpha included, since only the size of the picture matters to the test. The
// width is widened to size_t first, so the product is not computed in 32 bits.
std::vector<std::uint8_t> png_of(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)};
  return encode_png_rgba(image).value();
}

TEST(ManualPage, PicturesAreDecodedOnceShrunkToTheColumnAndNeverEnlarged) {
  const auto wide = png_of(1280, 760);
  const auto small = png_of(200, 100);
  // Starts like the PNG signature and then departs from it, so decoding has to fail.
  const std::uint8_t broken[] = {0x89, 'P', 'N', 'G', 0, 0};
  const ManualPicture pictures[] = {{"01-wide.png", wide}, {"02-small.png", small}, {"03-broken.png", broken}};
  SectionHarness h("## 1. T\n![Wide](img/01-wide.png)\n![Small](img/02-small.png)\n![Broken](img/03-broken.png)");
  h.app.platform = std::make_shared<FakePlatform>();
  // Unlike SectionHarness::draw, this passes the pictures in and makes the window 2000 high, which
  // leaves room for all three with their captions.
  auto draw = [&] {
    h.driver.frame([&](FrameIO&) {
      install_theme(false);
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(700, 2000));
      ImGui::Begin("section", nullptr, ImGuiWindowFlags_NoDecoration);
      std::optional<std::size_t> navigation;
      show_manual_section(h.app, h.sections, 1, navigation, pictures);
      ImGui::End();
    });
  };
  draw();
  ASSERT_EQ(h.app.manual_pictures.size(), 2u);  // the broken one is not kept
  // The address identifies the texture: if the second draw decoded the picture again and replaced
  // the entry, the pointer would differ.
  const Texture* kept = h.app.manual_pictures.at("01-wide.png").get();
  draw();
  EXPECT_EQ(h.app.manual_pictures.at("01-wide.png").get(), kept);
  const DrawnItem* wide_item = h.driver.find("01-wide.png");
  const DrawnItem* small_item = h.driver.find("02-small.png");
  ASSERT_TRUE(wide_item && small_item);
  EXPECT_LT(wide_item->rect.GetWidth(), 700.0f);
  // Shrinking keeps the proportions: a width of 640 would give a height of 380. Half a pixel is
  // allowed for rounding.
  EXPECT_NEAR(wide_item->rect.GetHeight(), wide_item->rect.GetWidth() * 760.0f / 1280.0f, 0.5f);
  // 200 fits into the column, so the picture keeps its own 200 by 100.
  EXPECT_FLOAT_EQ(small_item->rect.GetWidth(), 200.0f);
  EXPECT_FLOAT_EQ(small_item->rect.GetHeight(), 100.0f);
  // Every picture line keeps its caption below, the broken one its caption alone.
  for (const char* caption : {"Wide", "Small", "Broken"}) EXPECT_NE(h.driver.find(caption), nullptr) << caption;
  EXPECT_LT(wide_item->rect.Max.y, h.driver.find("Wide")->rect.Min.y);
  EXPECT_EQ(h.driver.find("03-broken.png"), nullptr);
}

}  // namespace
}  // namespace quarvel
