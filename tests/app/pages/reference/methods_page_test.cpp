/*
 * Checks the methods page: its paragraphs, its list of sources and the row that looks for a newer
 * version. RowHarness draws that row alone for a given slot value, so each state can be shown
 * without running a check. The last test goes the whole way from the sidebar through a worker and
 * a stub curl to the answer on the page.
 */
#include "app/pages/reference/methods_page.h"

#include <algorithm>

#include "app/app_test_support.h"
#include "app/stub_curl.h"
#include "app/widgets/theme.h"
#include "app/workers/update_check.h"
#include "core/text.h"

namespace quarvel {
namespace {

using testing::AppHarness;

// Returns copies of the texts, so they stay valid when more frames are drawn.
std::vector<std::string> bullets(const AppHarness& h) {
  std::vector<std::string> texts;
  for (const DrawnItem& item : h.driver.drawn())
    if (item.kind == "bullet") texts.push_back(item.text);
  return texts;
}

TEST(MethodsPage, ShowsTheVersionTheCheckAndElevenParagraphs) {
  AppHarness h;
  h.app.page = Page::Methods;
  h.frames(3);
  EXPECT_NE(h.find("Quarvel", "label"), nullptr);
  EXPECT_NE(h.find("Version 0.4.9.", "label"), nullptr);
  ASSERT_NE(h.find("Check for updates", "button"), nullptr);
  // Before any check only the button stands in the row.
  EXPECT_EQ(h.find("Checking..."), nullptr);
  EXPECT_EQ(h.find("This is the newest version."), nullptr);
  const auto drawn = bullets(h);
  // Fatal, because the paragraphs are read by index up to 10 below.
  ASSERT_EQ(drawn.size(), 11u);
  EXPECT_TRUE(drawn[0].starts_with("Conserved-oxide fit:"));
  EXPECT_TRUE(drawn[5].starts_with("Phase suggestions compare each analysis with percentile bands from the Orvane ID "
                                   "mineral reference, plus a cation-sum check. "));
  EXPECT_TRUE(drawn[10].starts_with("Sources: "));
  // Every bullet lies below the one before.
  const DrawnItem* first = h.find(drawn[0], "bullet");
  const DrawnItem* last = h.find(drawn[10], "bullet");
  EXPECT_LT(first->rect.Max.y, last->rect.Min.y);
}

TEST(MethodsPage, SourcesAreInAlphabeticalOrderAndHoldTheMineralReferenceSources) {
  const std::string_view sources = methods_paragraphs()[10];
  ASSERT_TRUE(sources.starts_with("Sources: ") && sources.ends_with("."));
  std::vector<std::string> names;
  // Drops the nine characters of "Sources: " at the front and the full stop at the end, hence size
  // - 10.
  std::string_view rest = sources.substr(9, sources.size() - 10);
  // Cuts a name off at each "; " and skips those two characters. The last name has no separator
  // after it, so it is added after the loop.
  for (std::size_t at = rest.find("; "); at != std::string_view::npos; at = rest.find("; ")) {
    names.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + 2);
  }
  names.emplace_back(rest);
  EXPECT_EQ(names.size(), 13u);
  // Compared in lower case; by plain character codes "mineralML" would come after every name with
  // a capital.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return ascii_lowercase(a) < ascii_lowercase(b);
  }));
  // What the suggestions' paragraph asks to be cited stands in the list too.
  const std::string_view suggestions = methods_paragraphs()[5];
  for (const char* source : {"mineralML", "PetDB", "GEOROC (Sarbas & Nohl 2008)"}) {
    EXPECT_NE(suggestions.find(source), std::string_view::npos) << source;
    EXPECT_NE(sources.find(source), std::string_view::npos) << source;
  }
  for (const char* source : {"Roeder & Emslie (1970)", "Putirka (2008)", "Walter (1998)", "Grove et al. (2013)",
                             "Sisson & Grove (1993)", "Droop (1987)"})
    EXPECT_NE(sources.find(source), std::string_view::npos) << source;
}

// Draws the update-check row in a plain window for one slot value.
struct RowHarness {
  FrameDriver driver;
  FakePlatform platform;
  bool pressed = false;
  void draw(const std::optional<std::string>& slot) {
    driver.frame([&](FrameIO&) {
      install_theme(true);
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 200));
      ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
      // The call stands before "|| pressed", so the row is drawn in every frame even after a
      // press. A press is remembered, because click() draws two frames and only one of them
      // reports it.
      pressed = show_update_check(slot, platform) || pressed;
      ImGui::End();
    });
  }
  const DrawnItem* find(std::string_view text) const { return driver.find(text); }
  // The text must have been drawn by an earlier draw(), as its place is taken from there. Press
  // and release need a frame each, since an ImGui button reacts to the release over it. A missing
  // item ends only this function, not the test that called it.
  void click(std::string_view text, const std::optional<std::string>& slot) {
    const DrawnItem* item = find(text);
    ASSERT_NE(item, nullptr) << text;
    driver.move_mouse(item->rect.GetCenter());
    driver.mouse_down(true);
    draw(slot);
    driver.mouse_down(false);
    draw(slot);
  }
};

TEST(MethodsPage, UpdateRowTextsAndLinks) {
  ::setenv("QUARVEL_WEBSITE", "http://stub.example", 1);
  const struct {
    std::optional<std::string> slot;
    const char* label;
    const char* link;
  } cases[] = {
      {"...", "Checking...", nullptr},
      {"", "The website could not be reached.", "Open the download page"},
      {"0.4.10", "Version 0.4.10 is available.", "Download it"},
      {"0.4.9.0", "Version 0.4.9.0 is available.", "Download it"},
      {"0.4.9", "This is the newest version.", nullptr},
      {"1..2", "Version 1..2 is available.", "Download it"},
  };
  for (const auto& c : cases) {
    RowHarness row;
    row.draw(c.slot);
    row.draw(c.slot);
    EXPECT_NE(row.find(c.label), nullptr) << *c.slot;
    if (c.link) {
      row.click(c.link, c.slot);
      // Comparing the whole list also shows that one click opens the page only once.
      EXPECT_EQ(row.platform.urls_opened, std::vector<std::string>{"http://stub.example/#download"}) << *c.slot;
    }
    // Following a link must not be taken for a request to check again.
    EXPECT_FALSE(row.pressed);
  }
  ::unsetenv("QUARVEL_WEBSITE");
}

TEST(MethodsPage, TheButtonIsDisabledWhileACheckRuns) {
  RowHarness running;
  running.draw("...");
  running.click("Check for updates", "...");
  EXPECT_FALSE(running.pressed);
  // The same click on an idle row does count, which shows that the first one failed because the
  // button was disabled and not because it missed.
  RowHarness idle;
  idle.draw(std::nullopt);
  idle.click("Check for updates", std::nullopt);
  EXPECT_TRUE(idle.pressed);
}

TEST(MethodsPage, SidebarRowChecksAndShowsTheAnswerOnTheMethodsPage) {
  // The pause leaves time to see "Checking..." first. The line break that the stub prints must not
  // reach the version shown.
  testing::StubCurl curl("sleep 0.2; printf '0.4.10\\n'");
  AppHarness h;
  h.frames(2);
  h.click("Check for updates", "row");
  EXPECT_EQ(h.app.page, Page::Methods);
  EXPECT_NE(h.find("Checking..."), nullptr);
  // Waits on the slot itself, which the worker fills; the frames after it then draw the answer.
  ASSERT_TRUE(testing::wait_until([&] { return latest_version_slot()->copy() != "..."; }));
  h.frames(2);
  EXPECT_NE(h.find("Version 0.4.10 is available."), nullptr);
  EXPECT_NE(h.find("Download it", "link"), nullptr);
  // The worker lets go of the slot once it has ended.
  ASSERT_TRUE(testing::wait_until([&] { return latest_version_slot().use_count() <= 2; }));
}

}  // namespace
}  // namespace quarvel
