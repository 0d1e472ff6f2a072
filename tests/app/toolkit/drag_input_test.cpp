// Which frames' input may change what the window's kept views are made from:
// a drag counts unless the item held all along says its drag keeps the views;
// presses, releases and keys always count; pointer movement alone never does.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/toolkit/frame_driver.h"

namespace quarvel {
namespace {

// A window of items, some of which say their drag keeps the views; each frame
// notes what input_may_change_views answered.
struct Probe {
  FrameDriver driver{ImVec2(600, 400)};
  float plain_value = 0.5f, kept_value = 0.5f;
  bool vouch = true;  // whether the kept items say so in this frame
  bool changed = false;
  std::map<std::string, ImRect> rects;

  void ui() {
    const InputEdit input = input_may_edit();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    auto note = [&](const char* name) { rects[name] = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); };
    ImGui::SetNextItemWidth(200);
    ImGui::SliderFloat("plain slider", &plain_value, 0.0f, 1.0f);
    note("plain slider");
    // A group vouches for the items in it.
    ImGui::BeginGroup();
    ImGui::SetNextItemWidth(200);
    ImGui::SliderFloat("kept slider", &kept_value, 0.0f, 1.0f);
    note("kept slider");
    ImGui::SameLine();
    ImGui::TextUnformatted("label");
    ImGui::EndGroup();
    if (vouch) drag_keeps_views();
    ImGui::InvisibleButton("plain area", ImVec2(200, 60));
    note("plain area");
    ImGui::InvisibleButton("kept area", ImVec2(200, 60));
    if (vouch) drag_keeps_views();
    note("kept area");
    ImGui::End();
    changed = input_may_change_views(input);
  }
  void frame() {
    driver.frame([this](FrameIO&) { ui(); });
  }
};

struct DragCase {
  const char* item;
  bool key;            // a key tapped at the first step: it and its release count
  bool stop_vouching;  // the item stops saying so after the press
  bool expect_changed;
};

TEST(DragInput, ADragCountsUnlessItsItemSaysItKeepsTheViews) {
  const DragCase cases[] = {
      {"plain slider", false, false, true},
      {"kept slider", false, false, false},
      {"plain area", false, false, true},
      {"kept area", false, false, false},
      {"kept slider", true, false, false},
      {"kept area", true, false, false},
      {"kept slider", false, true, true},
      {"kept area", false, true, true},
      {"window", false, false, true},  // empty space: no item vouches
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(std::string(c.item) + (c.key ? " with a key" : "") + (c.stop_vouching ? ", not vouched" : ""));
    Probe p;
    p.frame();
    const ImVec2 at = std::string(c.item) == "window" ? ImVec2(450, 300) : p.rects.at(c.item).GetCenter();
    p.driver.move_mouse(at);
    p.frame();
    EXPECT_FALSE(p.changed) << "pointer movement alone";
    p.driver.mouse_down(true);
    p.frame();
    EXPECT_TRUE(p.changed) << "the press";
    p.vouch = !c.stop_vouching;
    for (int step = 1; step <= 3; ++step) {
      p.driver.move_mouse(ImVec2(at.x + 12.0f * static_cast<float>(step), at.y + 3.0f));
      if (c.key && step == 1) p.driver.tap_key(GLFW_KEY_A);
      p.frame();
      EXPECT_EQ(p.changed, c.expect_changed || (c.key && step <= 2)) << "drag step " << step;
    }
    // A held button that does not move is no input.
    p.frame();
    EXPECT_FALSE(p.changed) << "held still";
    p.driver.mouse_down(false);
    p.frame();
    EXPECT_TRUE(p.changed) << "the release";
  }
}

}  // namespace
}  // namespace quarvel
