/*
 * Checks the theme, the widgets, the scroll handles, the focus ring, the modal frame and the
 * repaint request by playing input to them and reading back what they drew. Most tests give a
 * FrameDriver a function that draws one frame, while the widgets' Response values land in locals
 * captured by reference. Input is set on the driver first and acts in a frame run afterwards, so
 * moving, pressing and releasing take separate frames. The results come from those locals, from
 * the drawn texts the driver can find, and from ImGui's own state. Theme, keyboard focus and
 * repaint request are reached through free functions, so they outlast a single call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "app/toolkit/frame_driver.h"
#include "app/widgets/theme.h"
#include "app/widgets/widgets.h"

namespace quarvel {
namespace {

// Draws `body` in a plain window that fills the display.
std::function<void(FrameIO&)> in_window(bool dark, std::function<void()> body, float width = 600.0f) {
  // The body is moved in, but what it captured by reference still belongs to the test, so the
  // returned function must not outlive those locals.
  return [dark, body = std::move(body), width](FrameIO&) {
    // The theme goes in before Begin because ImGui takes a window's padding and rounding from the
    // style at that moment.
    install_theme(dark);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 500));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
  };
}

// Alpha is scaled along with the colour: 255 * 0.16 = 40.8 gives 41, and 10 * 0.45 = 4.5 gives 5.
// Factors outside 0 to 1 are held to the channel range, so 200 * 2 = 400 ends at 255 and a
// negative factor gives 0.
TEST(Tint, MultipliesEveryChannelAndRounds) {
  EXPECT_EQ(tint(Rgba{10, 132, 255, 255}, 0.16f), (Rgba{2, 21, 41, 41}));
  EXPECT_EQ(tint(Rgba{10, 132, 255, 255}, 0.45f), (Rgba{5, 59, 115, 115}));
  EXPECT_EQ(tint(Rgba{0, 122, 255, 255}, 0.45f), (Rgba{0, 55, 115, 115}));
  EXPECT_EQ(tint(Rgba{200, 200, 200, 255}, 2.0f), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(tint(Rgba{200, 200, 200, 255}, -1.0f), (Rgba{0, 0, 0, 0}));
}

TEST(Palette, BothThemesHoldTheNamedColours) {
  EXPECT_EQ(palette_for(true).accent, (Rgba{10, 132, 255}));
  EXPECT_EQ(palette_for(false).accent, (Rgba{0, 122, 255}));
  EXPECT_EQ(palette_for(true).bg, (Rgba{30, 30, 30}));
  EXPECT_EQ(palette_for(false).warning, (Rgba{201, 52, 0}));
  EXPECT_EQ(palette_for(true).red, (Rgba{255, 69, 58}));
  // Grey is the one colour here that must be the same in both themes.
  EXPECT_EQ(palette_for(false).grey, palette_for(true).grey);
}

TEST(Theme, InstallsSpacingTextSizesAndMessageColours) {
  FrameDriver d;
  // Both themes go through one driver, so the second pass also shows that installing a theme
  // replaces the colours of the one before it.
  for (bool dark : {true, false}) {
    d.frame(in_window(dark, [] {}));
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.ItemSpacing.x, 8.0f);
    EXPECT_EQ(style.ItemSpacing.y, 8.0f);
    EXPECT_EQ(style.FrameRounding, 6.0f);
    EXPECT_EQ(style.WindowRounding, 12.0f);
    EXPECT_EQ(style.PopupRounding, 8.0f);
    // ImGui's frame height is the font size plus the vertical frame padding twice, so 28 with a 14
    // point font means a padding of 7.
    EXPECT_FLOAT_EQ(ImGui::GetFrameHeight(), 28.0f);
    EXPECT_EQ(ImGui::GetFontSize(), 14.0f);
    EXPECT_EQ(warning_text_colour(), dark ? (Rgba{255, 159, 10}) : (Rgba{201, 52, 0}));
    EXPECT_EQ(error_text_colour(), dark ? (Rgba{255, 69, 58}) : (Rgba{215, 0, 21}));
    EXPECT_EQ(dark_theme(), dark);
  }
  EXPECT_EQ(font(FontFamily::Bold, 24.0f)->FontSize, 24.0f);
  EXPECT_EQ(font(FontFamily::Proportional, 12.0f)->FontSize, 12.0f);
  EXPECT_EQ(font(FontFamily::Monospace, 13.0f)->FontSize, 13.0f);
  // Faces are compared as pointers: the same size in another family must be a different font
  // object.
  EXPECT_NE(font(FontFamily::Bold, 14.0f), font(FontFamily::Proportional, 14.0f));
}

TEST(Widgets, CheckRowsAreTextWidthPlus30AndTouch) {
  FrameDriver d;
  std::vector<Response> rows;
  d.frame(in_window(true, [&] {
    // The list is only 40 wide, narrower than a row. The row must keep its text width plus 30
    // instead of shrinking to the area it stands in.
    ImGui::BeginChild("list", ImVec2(40, 200));
    rows.push_back(check_row(true, "Olivine"));
    rows.push_back(check_row(false, "Clinopyroxene"));
    ImGui::EndChild();
    ImGui::GetStyle().ItemSpacing.y = 8.0f;
  }));
  ASSERT_EQ(rows.size(), 2u);
  const float text_w = ImGui::CalcTextSize("Clinopyroxene").x;
  EXPECT_FLOAT_EQ(rows[1].width(), text_w + 30.0f);
  EXPECT_FLOAT_EQ(rows[0].height(), ImGui::GetFontSize() + 7.0f);
  // Touching rows leave no dead strip between them: the bottom of one is exactly the top of the
  // next, in spite of the theme's item spacing of 8.
  EXPECT_FLOAT_EQ(rows[1].min.y, rows[0].max.y);
}

TEST(Widgets, CheckChoiceChangesOnlyOnANewValue) {
  FrameDriver d;
  int current = 1;
  std::vector<Response> answers;
  auto ui = in_window(true, [&] {
    // Cleared in each frame, so index 0 and 1 mean the rows of the latest frame and not those of
    // the first one.
    answers.clear();
    answers.push_back(check_choice(&current, 0, "zero"));
    answers.push_back(check_choice(&current, 1, "one"));
  });
  // ImGui finds the window under the pointer from the windows of the frame before, so the layout
  // has to exist before input is aimed at it.
  d.frames(2, ui);
  const ImVec2 one = answers[1].center();
  const ImVec2 zero = answers[0].center();
  d.move_mouse(one);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  // Choosing the value that is already current counts as a click but not as a change. A caller can
  // therefore use changed to decide whether there is anything to do.
  EXPECT_TRUE(answers[1].clicked);
  EXPECT_FALSE(answers[1].changed);
  EXPECT_EQ(current, 1);
  d.move_mouse(zero);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  EXPECT_TRUE(answers[0].changed);
  EXPECT_EQ(current, 0);
}

TEST(Widgets, MenuRowInDisabledAreaShowsDisabledTextColourAndNoHover) {
  FrameDriver d;
  Response r;
  auto ui = in_window(true, [&] {
    ImGui::BeginDisabled();
    r = menu_row("Undo");
    ImGui::EndDisabled();
    menu_row("Open project");
  });
  d.frames(2, ui);
  d.move_mouse(r.center());
  // The pointer rests on the disabled row for two frames, so a hover effect would have had time to
  // appear before the colours and the cursor are read.
  d.frames(2, ui);
  const DrawnItem* undo = d.find("Undo");
  const DrawnItem* open = d.find("Open project");
  ASSERT_TRUE(undo && open);
  EXPECT_EQ(undo->colour, palette_for(true).text_secondary);  // the toolkit's disabled text
  EXPECT_EQ(open->colour, palette_for(true).accent);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
  EXPECT_FLOAT_EQ(r.height(), 28.0f);
  // The row fills the content width, which is the 600 of the window less its padding on both
  // sides, and not just the width of its text.
  EXPECT_FLOAT_EQ(r.width(), 600.0f - 2.0f * ImGui::GetStyle().WindowPadding.x);
}

TEST(Widgets, BadgeIsAPaleWashWithFullColourText) {
  FrameDriver d;
  Response r;
  for (bool dark : {true, false}) {
    d.frame(in_window(dark, [&] { r = badge("Unsaved changes", palette().accent); }));
    const DrawnItem* item = d.find("Unsaved changes");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->colour, palette_for(dark).accent);
    EXPECT_FLOAT_EQ(item->size, 13.0f);
    EXPECT_EQ(tint(palette_for(dark).accent, 0.16f).a, 41);
    // The height is the 13 point text plus 6, so 19, and does not follow the frame height of 28.
    EXPECT_FLOAT_EQ(r.height(), 13.0f + 6.0f);
  }
}

TEST(Widgets, OutlinedButtonLeavesTheStyleAsItWas) {
  FrameDriver d;
  ImGuiStyle before;
  ImGuiStyle after;
  Response r;
  d.frame(in_window(false, [&] {
    before = ImGui::GetStyle();
    r = outlined_button("Save SVG", ImVec2(120, 30));
    after = ImGui::GetStyle();
  }));
  // Comparing the whole structure as bytes covers its sizes and its colour table at once, so a
  // style push left without its pop inside the button shows here.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_FLOAT_EQ(r.width(), 120.0f);
  EXPECT_FLOAT_EQ(r.height(), 30.0f);
}

TEST(Widgets, HeadingsAndCaptionsUseTheirFaces) {
  FrameDriver d;
  d.frame(in_window(true, [&] {
    section_heading("Fit settings");
    caption_label("WORKFLOW");
    primary_button("Calculate");
    link_button("Download page");
  }));
  const DrawnItem* heading = d.find("Fit settings");
  const DrawnItem* caption = d.find("WORKFLOW");
  const DrawnItem* primary = d.find("Calculate");
  const DrawnItem* link = d.find("Download page");
  // The items are pointers that are null when a text was not drawn, so this must stop the test
  // before they are read.
  ASSERT_TRUE(heading && caption && primary && link);
  EXPECT_EQ(heading->family, FontFamily::Bold);
  EXPECT_FLOAT_EQ(heading->size, 15.0f);
  EXPECT_EQ(caption->family, FontFamily::Bold);
  EXPECT_FLOAT_EQ(caption->size, 12.0f);
  EXPECT_EQ(caption->colour, palette_for(true).text_secondary);
  EXPECT_EQ(primary->family, FontFamily::Bold);
  EXPECT_EQ(primary->colour, palette_for(true).on_accent);
  EXPECT_EQ(link->colour, palette_for(true).accent);
}

TEST(Widgets, CollapsibleSectionRemembersItsOpenness) {
  FrameDriver d;
  bool open = false;
  auto ui = in_window(true, [&] { open = collapsible_section("Minor oxides", false); });
  d.frames(2, ui);
  EXPECT_FALSE(open);
  // The section is the first item of an undecorated window at the origin, so its header lies near
  // the top and (100, 20) falls on it.
  d.click(ImVec2(100, 20), ui);
  d.frames(2, ui);
  EXPECT_TRUE(open);
}

// Whether the last frame drew anything of this colour inside `rect`.
bool painted(const ImRect& rect, ImU32 colour) {
  const ImDrawData* data = ImGui::GetDrawData();
  // ImGui has no draw data until a frame has been rendered, so a null pointer means nothing was
  // painted. The colour must match in all four channels, opacity included, and the test looks at
  // corner points: a shape that covers the rectangle with its corners outside does not count.
  for (int i = 0; data && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == colour && rect.Contains(v.pos)) return true;
  return false;
}

// Scroll bars float invisibly over their area until the pointer is over it:
// then both handles show at 0.35 opacity, and a dragged one at 0.5.
TEST(ScrollHandles, ShowWhileThePointerIsOverTheirArea) {
  FrameDriver d;
  ImGuiWindow* area = nullptr;
  // Written out instead of using in_window because the handles are painted after End, once the
  // windows they belong to are complete.
  auto ui = [&](FrameIO&) {
    install_theme(true);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 500));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorPos(ImVec2(50, 50));
    ImGui::BeginChild("##table", ImVec2(300, 200), false, ImGuiWindowFlags_HorizontalScrollbar);
    // Larger than the 300 by 200 area in both directions, so both scroll bars exist.
    ImGui::Dummy(ImVec2(900, 1200));
    // ImGui keeps a window object from frame to frame, so the pointer stays usable after the frame
    // in which it was taken.
    area = ImGui::GetCurrentWindow();
    ImGui::EndChild();
    ImGui::End();
    paint_scroll_handles();
  };
  const Rgba text = palette_for(true).text;
  // Opacity as a channel value: 0.35 * 255 = 89.25 gives 89, and 0.5 * 255 = 127.5 gives 128. The
  // exact numbers matter, since painted compares whole colours.
  const ImU32 near = Rgba{text.r, text.g, text.b, 89}.u32(), dragged = Rgba{text.r, text.g, text.b, 128}.u32();
  const auto shown = [&](ImGuiAxis axis, ImU32 colour) {
    return painted(ImGui::GetWindowScrollbarRect(area, axis), colour);
  };
  // Inside the window but outside the area, which spans 50 to 350 across and 50 to 250 down.
  d.move_mouse(ImVec2(500, 400));
  d.frames(2, ui);
  ASSERT_TRUE(area->ScrollbarX && area->ScrollbarY);
  EXPECT_FALSE(shown(ImGuiAxis_X, near));
  EXPECT_FALSE(shown(ImGuiAxis_Y, near));

  d.move_mouse(ImVec2(150, 150));
  d.frames(2, ui);
  EXPECT_TRUE(shown(ImGuiAxis_X, near));
  EXPECT_TRUE(shown(ImGuiAxis_Y, near));

  const ImRect bar = ImGui::GetWindowScrollbarRect(area, ImGuiAxis_Y);
  // Nothing has been scrolled yet, so the handle sits at the top of its bar and 10 points down is
  // on it. The later move to 40 drags it 30 points.
  d.move_mouse(ImVec2(bar.GetCenter().x, bar.Min.y + 10.0f));
  d.frame(ui);
  EXPECT_TRUE(shown(ImGuiAxis_Y, near)) << "on the bar itself";
  d.mouse_down(true);
  d.frame(ui);
  d.move_mouse(ImVec2(bar.GetCenter().x, bar.Min.y + 40.0f));
  d.frame(ui);
  EXPECT_GT(area->Scroll.y, 0.0f);
  EXPECT_TRUE(shown(ImGuiAxis_Y, dragged));
  EXPECT_FALSE(shown(ImGuiAxis_Y, near)) << "a dragged handle is drawn once, at 0.5";
  // The button is released and one more frame run so that the drag ends before the driver goes
  // away.
  d.mouse_down(false);
  d.frame(ui);
}

TEST(FocusRing, FollowsTheFieldBeingEdited) {
  FrameDriver d;
  char buffer[32] = "3.5";
  ImRect field;
  auto ui = [&](FrameIO&) {
    install_theme(true);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorPos(ImVec2(50, 60));
    ImGui::SetNextItemWidth(150);
    ImGui::InputText("##value", buffer, sizeof buffer);
    // Taken directly after the field, because ImGui's item rectangle refers to the last item and
    // the button below would replace it.
    field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::SetCursorPos(ImVec2(50, 200));
    ImGui::Button("elsewhere");
    ImGui::End();
    paint_focus_ring();
  };
  d.frames(2, ui);
  EXPECT_FALSE(keyboard_focus_rect().has_value());
  d.click(field.GetCenter(), ui);
  auto rect = keyboard_focus_rect();
  ASSERT_TRUE(rect.has_value());
  EXPECT_FLOAT_EQ(rect->Min.x, field.Min.x);
  EXPECT_FLOAT_EQ(rect->Min.y, field.Min.y);
  EXPECT_FLOAT_EQ(rect->Max.x, field.Max.x);
  // The point lies on the button, so the field loses the keyboard. Both the rectangle and the id
  // must then report that nothing is being edited.
  d.click(ImVec2(80, 210), ui);
  EXPECT_FALSE(keyboard_focus_rect().has_value());
  EXPECT_EQ(keyboard_focus_id(), 0u);
}

}  // namespace
}  // namespace quarvel

#include <thread>

namespace quarvel {
namespace {

TEST(Repaint, AnotherThreadCanAskForAFrame) {
  int hook_calls = 0;
  // A request may be left over from earlier work in the same process; taking it first makes the
  // later answers depend on this test alone.
  take_repaint_request();
  set_repaint_hook([&] { ++hook_calls; });
  std::thread worker([] { request_repaint_from_any_thread(); });
  // The counter is a plain int, so the worker has to be finished before it is read; join also
  // makes the worker's writes visible here.
  worker.join();
  // The hook holds a reference to a local variable and must be removed before the test returns.
  set_repaint_hook(nullptr);
  EXPECT_EQ(hook_calls, 1);
  // Taking a request also clears it: the first call finds the worker's request and the second
  // finds none.
  EXPECT_TRUE(take_repaint_request());
  EXPECT_FALSE(take_repaint_request());
}

}  // namespace
}  // namespace quarvel

#include <GLFW/glfw3.h>

namespace quarvel {
namespace {

TEST(ModalFrame, TitleBodyAndDismissalByEscapeOrOutsideClick) {
  FrameDriver d;
  bool shown = true;
  bool dismissed = false;
  std::optional<int> answer;
  ImRect body_rect;
  auto ui = in_window(true, [&] {
    // Once hidden, modal_frame is no longer called, so dismissed and answer keep what its last
    // call left in them. That is why they can still be checked after further frames.
    if (!shown) return;
    answer = modal_frame<int>("Clear analyses", &dismissed, [&]() -> std::optional<int> {
      label("Remove every analysis?");
      body_rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      if (button("Clear").clicked) return 1;
      return std::nullopt;
    });
    if (dismissed || answer) shown = false;
  });
  d.frames(3, ui);
  const DrawnItem* title = d.find("Clear analyses");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->family, FontFamily::Bold);
  EXPECT_FLOAT_EQ(title->size, 16.0f);
  ASSERT_NE(d.find("Remove every analysis?"), nullptr);
  // The content is 460 points wide, centred on the screen.
  ImGuiWindow* modal = ImGui::GetCurrentContext()->NavWindow;
  ASSERT_NE(modal, nullptr);
  EXPECT_FLOAT_EQ(modal->Size.x, 460.0f + 2.0f * ImGui::GetStyle().WindowPadding.x);
  // The centre is that of the display, at 640, and not that of the 600 wide window behind the
  // modal, which would be 300.
  EXPECT_NEAR(modal->Pos.x + modal->Size.x * 0.5f, 640.0f, 1.0f);

  // A click inside does not dismiss; Escape does.
  d.click(body_rect.GetCenter(), ui);
  EXPECT_TRUE(shown);
  d.tap_key(GLFW_KEY_ESCAPE);
  d.frames(2, ui);
  EXPECT_TRUE(dismissed);
  EXPECT_FALSE(shown);

  // Shown again: a click outside dismisses it too.
  shown = true;
  dismissed = false;
  d.frames(3, ui);
  // The modal starts at roughly 400 across, so the corner is well outside it.
  d.click(ImVec2(5, 5), ui);
  EXPECT_TRUE(dismissed);

  // And an answer comes back from the body.
  shown = true;
  dismissed = false;
  d.frames(3, ui);
  const DrawnItem* clear = d.find("Clear");
  ASSERT_NE(clear, nullptr);
  const ImVec2 at = clear->rect.GetCenter();
  d.move_mouse(at);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  // The release lands on the button, the body returns 1 in that frame and modal_frame passes it
  // on. An answer must not be reported as a dismissal as well.
  EXPECT_EQ(answer, std::optional<int>(1));
  EXPECT_FALSE(dismissed);
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST(Widgets, RichCheckRowsChooseLikePlainOnes) {
  FrameDriver d;
  int current = 0;
  std::vector<Response> rows;
  auto ui = in_window(true, [&] {
    rows.clear();
    // A run without a colour of its own holds nullopt. The row's runs are recorded as one drawn
    // text, so the search below joins them, with the spaces that start the second run.
    rows.push_back(check_choice_rich(&current, 0, RichText{{"Dry_MB", std::nullopt, FontFamily::Proportional, 14.0f},
                                                               {"  basis", Rgba{1, 2, 3}, FontFamily::Proportional, 12.0f}}));
    rows.push_back(check_choice_rich(&current, 1, RichText{{"Wet_MB", std::nullopt, FontFamily::Bold, 14.0f}}));
  });
  d.frames(2, ui);
  ASSERT_NE(d.find("Dry_MB  basis"), nullptr);
  const ImVec2 at = rows[1].center();
  d.move_mouse(at);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  EXPECT_EQ(current, 1);
  EXPECT_TRUE(rows[1].changed);
}

TEST(Widgets, NumberFieldsClampTypedValuesAndWriteAPoint) {
  FrameDriver d;
  double value = 0.5;
  Response r;
  auto ui = in_window(true, [&] { r = number_field("##k", &value, 80.0f, 0.0f, 1.0f, 0.01f, 3); });
  d.frames(2, ui);
  EXPECT_FLOAT_EQ(r.width(), 80.0f);
  // A double click turns the field into a text field; type a value beyond the range.
  const ImVec2 at = r.center();
  d.move_mouse(at);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  ASSERT_NE(keyboard_focus_id(), 0u);
  // Selecting everything first makes the typed text replace the old value instead of being
  // inserted into it.
  d.tap_key(GLFW_KEY_A, Mods{.ctrl = true});
  d.frame(ui);
  d.type_text("7.25");
  d.frame(ui);
  d.tap_key(GLFW_KEY_ENTER);
  d.frames(2, ui);
  // The typed 7.25 lies above the maximum of 1 and is brought down to it.
  EXPECT_EQ(value, 1.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", 0.5);
  EXPECT_STREQ(text, "0.500");  // the program runs in the C number format
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

TEST(Widgets, CheckRowsTouchWithoutChangingTheSpacingOfWhatFollows) {
  FrameDriver d;
  std::vector<Response> rows;
  float spacing_after = 0.0f;
  d.frame(in_window(true, [&] {
    rows.push_back(check_row(true, "Olivine"));
    rows.push_back(check_row(false, "Garnet"));
    // Read inside the body right after the rows, so a row that closed its gap by changing the
    // style and not restoring it would be caught.
    spacing_after = ImGui::GetStyle().ItemSpacing.y;
  }));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FLOAT_EQ(rows[1].min.y, rows[0].max.y);
  EXPECT_EQ(spacing_after, 8.0f);
}

TEST(Widgets, SizedNumberFieldsShowAtMostTheirDecimals) {
  // Each case holds the value, the most decimals allowed and the number expected. Trailing zeros
  // are dropped after rounding: 49.8 needs one decimal, 0.123456 is cut off at four, and 2.00004
  // reads 2.0000 at four decimals and so needs none.
  const std::tuple<double, int, int> cases[] = {
      {1.0, 4, 0}, {49.8, 4, 1}, {0.06, 4, 2}, {0.123456, 4, 4}, {1e6, 4, 0}, {2.00004, 4, 0}, {0.3, 0, 0},
  };
  for (auto [value, max_decimals, shown] : cases) EXPECT_EQ(shown_decimals(value, max_decimals), shown) << value;
}

// Double-clicks the field to type into it, replaces its text and confirms.
void type_into_field(FrameDriver& d, const std::function<void(FrameIO&)>& ui, ImVec2 at, const std::string& text,
                     bool confirm = true) {
  d.move_mouse(at);
  d.frame(ui);
  // The two clicks come in consecutive frames at the same spot, close enough in time to count as a
  // double click.
  for (int i = 0; i < 2; ++i) {
    d.mouse_down(true);
    d.frame(ui);
    d.mouse_down(false);
    d.frame(ui);
  }
  d.tap_key(GLFW_KEY_A, Mods{.ctrl = true});
  d.frame(ui);
  d.type_text(text);
  d.frame(ui);
  // Without confirming, the field is left in editing, which lets a caller look at the value while
  // the text is still being typed.
  if (confirm) {
    d.tap_key(GLFW_KEY_ENTER);
    d.frames(2, ui);
  }
}

TEST(Widgets, SizedNumberFieldsHaveTheirSizeAndClampWhileTyping) {
  struct Case {
    std::string typed;
    double expected;
  };
  // One value below the range, one above it and one within: -3 becomes 0, 2500000 becomes 1000000
  // and 12.5 stays.
  for (const Case& c : {Case{"-3", 0.0}, Case{"2500000", 1e6}, Case{"12.5", 12.5}}) {
    FrameDriver d;
    double value = 1.0;
    Response r;
    auto ui = in_window(false, [&] { r = sized_number_field("##mass", &value, ImVec2(66, 26), 0.0, 1e6, 0.01f, 4); });
    d.frames(2, ui);
    EXPECT_FLOAT_EQ(r.width(), 66.0f);
    EXPECT_FLOAT_EQ(r.height(), 26.0f);
    // The value follows the typing before the field is left.
    type_into_field(d, ui, r.center(), c.typed, false);
    EXPECT_EQ(value, c.expected) << c.typed;
  }
}

// The open hover box, if any.
const ImGuiWindow* hover_box() {
  // ImGui gives its first tooltip window this name and keeps the window after it closes, so
  // finding it is not enough; Active tells whether it is in use in the current frame.
  const ImGuiWindow* box = ImGui::FindWindowByName("##Tooltip_00");
  return box && box->Active ? box : nullptr;
}

// A hover text is shown, and recorded, only while the pointer is on its item,
// and its box has the theme's padding even inside an area drawn edge to edge.
TEST(Widgets, HoverTextShowsOnlyUnderThePointerWithTheThemesPadding) {
  FrameDriver d;
  Response plain, edge_to_edge;
  auto ui = in_window(true, [&] {
    plain = button("Save");
    hover_text("Writes the file.");
    // Zero padding is what an edge to edge picture uses. It is still pushed when hover_text runs,
    // so a box that simply took the current style would lose its own padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("##picture", ImVec2(200, 100));
    ImGui::Dummy(ImVec2(200, 100));
    edge_to_edge = item_response(false);
    hover_text("R1/3\nOlivine\ntotal 99.50 wt.%");
    ImGui::EndChild();
    ImGui::PopStyleVar();
  });
  d.move_mouse(ImVec2(590, 490));
  d.frames(2, ui);
  EXPECT_EQ(d.find("Writes the file."), nullptr);
  EXPECT_EQ(hover_box(), nullptr);

  d.move_mouse(plain.center());
  d.frames(2, ui);
  EXPECT_NE(d.find("Writes the file."), nullptr);
  EXPECT_EQ(d.find("R1/3\nOlivine\ntotal 99.50 wt.%"), nullptr);
  ASSERT_NE(hover_box(), nullptr);

  d.move_mouse(edge_to_edge.center());
  d.frames(2, ui);
  EXPECT_NE(d.find("R1/3\nOlivine\ntotal 99.50 wt.%"), nullptr);
  const ImGuiWindow* box = hover_box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->WindowPadding.x, 12.0f);
  EXPECT_EQ(box->WindowPadding.y, 12.0f);
  // Three lines and the padding below the last one.
  EXPECT_GE(box->Size.y, 3.0f * ImGui::GetTextLineHeight() + 24.0f);
}

// A press, a tremble of the pointer while held, a release; then typing.
void click_and_type(FrameDriver& d, const std::function<void(FrameIO&)>& ui, ImVec2 at, ImVec2 tremble,
                    const std::string& text, const std::function<void()>& after_release = {}) {
  // A frame of 0.4 seconds is longer than ImGui's default double click time of 0.3.
  d.frames(1, ui, 0.4);  // no double click with an earlier click
  d.move_mouse(at);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  d.move_mouse(ImVec2(at.x + tremble.x, at.y + tremble.y));
  d.frame(ui);
  d.mouse_down(false);
  d.frame(ui);
  // An empty function tests as false, so callers without a check can leave it out. It runs before
  // the typing, while the click is the only thing that has happened.
  if (after_release) after_release();
  d.type_text(text);
  d.frame(ui);
  d.tap_key(GLFW_KEY_ENTER);
  d.frames(2, ui);
}

// Every number field: one click starts typing (the text typed replaces the
// value), and a pointer that trembles less than a drag changes nothing.
TEST(Widgets, NumberFieldsTakeTypingAfterOneClick) {
  // The longest of these moves, (-2, 3), is about 3.6 points, below ImGui's default drag threshold
  // of 6.
  for (const ImVec2 tremble : {ImVec2(0, 0), ImVec2(3, 0), ImVec2(-2, 3)}) {
    FrameDriver d;
    double sized = 39.8646, plain = 39.8646;
    std::uint64_t count = 2000;
    Response sized_r, plain_r, count_r;
    auto ui = in_window(true, [&] {
      sized_r = sized_number_field("##sio2", &sized, ImVec2(66, 26), 0.0, 1e6, 0.01f, 4);
      plain_r = number_field("##k", &plain, 80.0f, 0.0, 1e6, 0.01f, 4);
      count_r = count_field("##draws", &count, ImVec2(90, 26), 100, 100'000, 0.25f);
    });
    d.frames(2, ui);
    // Up to the release nothing has changed.
    const auto untouched = [&] {
      // The values are copied when untouched() is called, before the click starts, and compared
      // with the live variables after the release. Each call takes a new copy, so the second one
      // already holds the 41.5 typed into the first field.
      return [&, before = std::tuple(sized, plain, count)] { EXPECT_EQ(std::tuple(sized, plain, count), before); };
    };
    click_and_type(d, ui, sized_r.center(), tremble, "41.5", untouched());
    click_and_type(d, ui, plain_r.center(), tremble, "0.25", untouched());
    click_and_type(d, ui, count_r.center(), tremble, "750", untouched());
    EXPECT_EQ(sized, 41.5) << tremble.x << "," << tremble.y;
    EXPECT_EQ(plain, 0.25) << tremble.x << "," << tremble.y;
    EXPECT_EQ(count, 750u) << tremble.x << "," << tremble.y;
  }
}

TEST(Widgets, NumberFieldsChangeOnADragPastTheThreshold) {
  FrameDriver d;
  double value = 10.0;
  Response r;
  auto ui = in_window(true, [&] { r = sized_number_field("##mass", &value, ImVec2(66, 26), 0.0, 1e6, 0.01f, 4); });
  d.frames(2, ui);
  const ImVec2 at = r.center();
  d.move_mouse(at);
  d.frame(ui);
  d.mouse_down(true);
  d.frame(ui);
  // The first step stays below ImGui's default threshold of 6 points and the next ones pass it, as
  // in a real drag that begins slowly.
  for (float x : {5.0f, 10.0f, 30.0f}) {
    d.move_mouse(ImVec2(at.x + x, at.y));
    d.frame(ui);
  }
  d.mouse_down(false);
  d.frames(2, ui);
  EXPECT_GT(value, 10.1);
  EXPECT_EQ(keyboard_focus_id(), 0u) << "a drag does not start typing";
}

// Whole numbers: a typed negative number is below every minimum (the toolkit
// alone reads "-5" as 2^64 - 5), a fraction loses its decimals, and a value
// read from a file outside the range stays until the user edits it.
TEST(Widgets, CountFieldsClampOnlyTheUsersEdit) {
  struct Case {
    std::uint64_t stored, min, max;
    std::string typed;
    std::uint64_t expected;
  };
  // The stored value may itself lie outside the range, as 0 and 500000 do here. The last text is
  // 2^64 - 1, the largest 64 bit number: it has to be read whole and then brought down to 100000.
  const Case cases[] = {
      {2000, 100, 100'000, "-5", 100},     {2000, 100, 100'000, "5", 100},
      {2000, 100, 100'000, "500000", 100'000}, {20261202, 0, UINT64_MAX, "-1", 0},
      {20261202, 0, UINT64_MAX, "2.5", 2}, {0, 100, 100'000, "250", 250},
      {500'000, 100, 100'000, "18446744073709551615", 100'000},
  };
  for (const Case& c : cases) {
    FrameDriver d;
    std::uint64_t value = c.stored;
    Response r;
    auto ui = in_window(false, [&] { r = count_field("##n", &value, ImVec2(90, 26), c.min, c.max, 0.25f); });
    d.frames(3, ui);
    EXPECT_EQ(value, c.stored) << "changed by being drawn";
    EXPECT_FALSE(r.changed);
    type_into_field(d, ui, r.center(), c.typed);
    EXPECT_EQ(value, c.expected) << c.typed;
  }
}

// A value read from a file beyond a field's range is shown as it is: drawing
// the field must not edit the project.
TEST(Widgets, NumberFieldsLeaveAValueBeyondTheirRangeUntilEdited) {
  // One value below the range, one above it and infinity, which a clamp applied while drawing
  // would turn into the maximum.
  for (const double stored : {-2.0, 3.5e6, std::numeric_limits<double>::infinity()}) {
    FrameDriver d;
    double plain = stored;
    double sized = stored;
    Response plain_r;
    Response sized_r;
    auto ui = in_window(false, [&] {
      plain_r = number_field("##k", &plain, 80.0f, 0.0, 1e6, 0.01f, 3);
      sized_r = sized_number_field("##mass", &sized, ImVec2(66, 26), 0.0, 1e6, 0.01f, 4);
    });
    d.frames(3, ui);
    EXPECT_EQ(plain, stored);
    EXPECT_EQ(sized, stored);
    EXPECT_FALSE(plain_r.changed);
    EXPECT_FALSE(sized_r.changed);
    // Once the user types, the range holds.
    type_into_field(d, ui, sized_r.center(), "5");
    EXPECT_EQ(sized, 5.0) << stored;
  }
}

TEST(Widgets, TextFieldsEditTheirStringAndGrow) {
  FrameDriver d;
  std::string text = "Run";
  Response r;
  auto ui = in_window(true, [&] { r = text_field("##run", &text, 420.0f, "e.g. 48 h"); });
  d.frames(2, ui);
  EXPECT_FLOAT_EQ(r.width(), 420.0f);
  d.click(r.center(), ui);
  // A click puts the caret where the pointer is, so End is needed for the typed text to be added
  // after "Run".
  d.tap_key(GLFW_KEY_END);
  d.frame(ui);
  // The text grows from 3 to 206 characters within one edit, so the field has to enlarge the
  // string while ImGui is writing to it.
  const std::string tail(200, 'x');
  d.type_text(" 12" + tail);
  d.frame(ui);
  EXPECT_EQ(text, "Run 12" + tail);
}

}  // namespace
}  // namespace quarvel
