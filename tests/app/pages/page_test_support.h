#pragma once
// Drives a page of the whole window headless: finds the fields of a table row
// by the row's label, types into text and number fields, clicks.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app_test_support.h"

namespace quarvel::testing {

struct PageHarness : AppHarness {
  explicit PageHarness(Page page, ImVec2 size = ImVec2(1600, 1900)) : AppHarness(size) {
    app.page = page;
    frames(3);
  }

  // The items of a kind drawn on the table row labelled `row`, left to right
  // (the first row with that label).
  std::vector<DrawnItem> row_items(std::string_view row, std::string_view kind) const {
    const DrawnItem* label = nullptr;
    for (const auto& item : driver.drawn())
      if (item.text == row && item.kind == "label" && !label) label = &item;
    if (!label) return {};
    const float y = label->rect.GetCenter().y;
    std::vector<DrawnItem> found;
    for (const auto& item : driver.drawn())
      if (item.kind == kind && std::fabs(item.rect.GetCenter().y - y) < 8.0f && item.rect.Min.x > label->rect.Min.x)
        found.push_back(item);
    std::sort(found.begin(), found.end(),
              [](const DrawnItem& a, const DrawnItem& b) { return a.rect.Min.x < b.rect.Min.x; });
    return found;
  }
  DrawnItem row_item(std::string_view row, std::string_view kind, std::size_t index) const {
    auto items = row_items(row, kind);
    EXPECT_LT(index, items.size()) << row;
    return index < items.size() ? items[index] : DrawnItem{};
  }
  std::vector<std::string> texts_of_kind_on_row(std::string_view row, std::string_view kind) const {
    std::vector<std::string> texts;
    for (const DrawnItem& item : row_items(row, kind)) texts.push_back(item.text);
    return texts;
  }

  // The items with this text and kind, left to right.
  std::vector<DrawnItem> all(std::string_view text, std::string_view kind) const {
    std::vector<DrawnItem> found;
    for (const auto& item : driver.drawn())
      if (item.text == text && item.kind == kind) found.push_back(item);
    std::sort(found.begin(), found.end(),
              [](const DrawnItem& a, const DrawnItem& b) { return a.rect.Min.x < b.rect.Min.x; });
    return found;
  }
  const DrawnItem* find_containing_text(std::string_view text) const {
    for (const auto& item : driver.drawn())
      if (item.text.find(text) != std::string::npos) return &item;
    return nullptr;
  }
  void click_at(ImVec2 at) {
    driver.click(at, ui);
    frames(2);
  }
  // A number field takes typing after a double click; the text replaces the value.
  void type_number(const DrawnItem& field, const std::string& text) {
    // Long enough after any earlier click that the two clicks pair only with each other.
    frames(1, 0.4);
    driver.move_mouse(field.rect.GetCenter());
    driver.frame(ui);
    for (int i = 0; i < 2; ++i) {
      driver.mouse_down(true);
      driver.frame(ui);
      driver.mouse_down(false);
      driver.frame(ui);
    }
    replace_text(text);
  }
  // Enter ends the typing (in a multi-line field it adds a line instead).
  void type_text(const DrawnItem& field, const std::string& text, bool enter = true) {
    driver.click(field.rect.GetCenter(), ui);
    replace_text(text, enter);
  }
  void replace_text(const std::string& text, bool enter = true) {
    driver.tap_key(GLFW_KEY_A, Mods{.ctrl = true});
    driver.frame(ui);
    driver.type_text(text);
    driver.frame(ui);
    if (enter) driver.tap_key(GLFW_KEY_ENTER);
    frames(2);
  }
  const DrawnItem& field(std::string_view id, std::string_view kind = "text_field") const {
    const DrawnItem* item = find(id, kind);
    EXPECT_NE(item, nullptr) << id;
    static const DrawnItem none;
    return item ? *item : none;
  }
};

}  // namespace quarvel::testing
