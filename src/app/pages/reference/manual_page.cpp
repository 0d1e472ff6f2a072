/*
 * Draws the manual as two child windows side by side: the list of sections on the left, the chosen
 * section on the right. app.manual_section links them; the left column sets it at once, while Back
 * and Next leave a request that is applied after the section is drawn. A section is drawn line by
 * line: each line is classified, and its kind picks the drawing helper, with a run of table lines
 * gathered into one grid. Pictures become textures that are cached in the app. Widths come from
 * the space left at the cursor, so the narrowing scopes must be open before the text is laid out.
 */
#include "app/pages/reference/manual_page.h"

#include <algorithm>
#include <string>

#include "app/pages/reference/manual_pdf.h"
#include "app/toolkit/textures.h"
#include "app/widgets/grid.h"
#include "app/widgets/widgets.h"

namespace quarvel {
namespace {

constexpr float CONTENTS_WIDTH = 250.0f;
constexpr float CONTENTS_MARGIN = 14.0f;
constexpr float SECTION_MARGIN = 16.0f;
constexpr float MAX_SECTION_WIDTH = 900.0f;

// Vertical space between the items around it, as much as asked for (the
// toolkit's item spacing already separates every pair of items).
void gap(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

// Narrows the area that wrapping texts and stretching widgets see to `width`
// from the cursor, for the life of the scope.
class ContentWidth {
 public:
  // The right edge can only move inward: from a cursor at 300 a width of 500 asks for 800, but an
  // edge already at 700 stays there. Scopes can therefore be nested. A width below 1 counts as 1,
  // which keeps the edge to the right of the cursor.
  explicit ContentWidth(float width) : window_(ImGui::GetCurrentWindow()) {
    saved_work_ = window_->WorkRect.Max.x;
    saved_content_ = window_->ContentRegionRect.Max.x;
    const float right = ImGui::GetCursorScreenPos().x + std::max(width, 1.0f);
    window_->WorkRect.Max.x = std::min(saved_work_, right);
    window_->ContentRegionRect.Max.x = std::min(saved_content_, right);
  }
  // Writes to the window remembered at the start, not to whichever is current now. Nested scopes
  // must end in reverse order, as block scope ensures, or an outer edge would be overwritten by a
  // narrowed one.
  ~ContentWidth() {
    window_->WorkRect.Max.x = saved_work_;
    window_->ContentRegionRect.Max.x = saved_content_;
  }
  ContentWidth(const ContentWidth&) = delete;
  ContentWidth& operator=(const ContentWidth&) = delete;

 private:
  ImGuiWindow* window_;
  float saved_work_ = 0.0f;
  float saved_content_ = 0.0f;
};

// A text that wraps at `width` from the cursor, in a family and size.
void wrapped_text(const std::string& text, Rgba colour, FontFamily family, float size, float width) {
  FontScope face(family, size);
  // The wrap position is measured within the window, hence GetCursorPosX and not the screen
  // position.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  record_last_item(text, "label", colour);
}

// The frame's height is known only once the text has wrapped, yet the fill has to lie behind it.
// The text therefore goes into channel 1 first, the fill into channel 0 afterwards, and the merge
// puts channel 0 underneath.
void note_frame(const std::string& text, const Palette& p) {
  constexpr float margin = 12.0f;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawListSplitter splitter;
  splitter.Split(list, 2);
  splitter.SetCurrentChannel(list, 1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y + margin));
  ImGui::BeginGroup();
  // The margin is taken off both sides: in 400 points of space the text wraps at 376.
  wrapped_text(text, p.text, FontFamily::Proportional, 14.0f, std::max(width - 2.0f * margin, 1.0f));
  record_last_item(text, "note", p.text);
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + margin;
  splitter.SetCurrentChannel(list, 0);
  list->AddRectFilled(start, ImVec2(start.x + width, bottom), tint(p.accent, 0.12f).u32(), 8.0f);
  splitter.Merge(list);
  // The group covered only the inner text. Going back to the start and reserving the full frame
  // makes the next line begin below the lower margin.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, bottom - start.y));
}

// A run of table lines: the first drawn row in bold 15, separator rows left out.
void manual_table(const std::vector<std::string_view>& rows, std::size_t first_line, const Palette& p) {
  if (rows.empty()) return;
  // The first row alone decides the number of columns, and every cell wraps at the same width.
  const float column_width =
      manual_table_column_width(ImGui::GetContentRegionAvail().x, manual::split_table_row(rows.front()).size());
  section_card("", p.card, [&] {
    // The line number in the id keeps several tables of one section apart.
    Grid grid(("##manual-table-" + std::to_string(first_line)).c_str(), true, ImVec2(18.0f, 8.0f));
    bool header = true;
    for (std::string_view row : rows) {
      if (row.find("---") != std::string_view::npos) continue;
      for (const std::string& cell : manual::split_table_row(row)) {
        grid.next_cell();
        if (header) {
          wrapped_text(cell, p.text, FontFamily::Bold, 15.0f, column_width);
        } else {
          wrapped_text(cell, p.text, FontFamily::Proportional, 14.0f, column_width);
        }
      }
      grid.end_row();
      // Cleared only after a row has been drawn, so a skipped separator does not use up the header
      // style.
      header = false;
    }
  });
}

// The picture's texture: from the cache, or decoded once and kept while the
// program runs. Nothing for a picture that does not decode (tried again next
// time) or while no window can hold textures.
const Texture* manual_picture_texture(App& app, const ManualPicture& picture) {
  const std::string name(picture.name);
  if (auto cached = app.manual_pictures.find(name); cached != app.manual_pictures.end()) return cached->second.get();
  if (!app.platform) return nullptr;
  auto image = app.platform->decode_image(picture.png);
  if (!image) return nullptr;
  TextureHandle texture = make_texture(name, image->width, image->height, image->pixels);
  if (!texture) return nullptr;
  // The cache keeps the handle; callers only borrow the pointer.
  return app.manual_pictures.emplace(name, std::move(texture)).first->second.get();
}

void show_manual_picture(App& app, const ManualLine& line, std::span<const ManualPicture> pictures,
                         const Palette& p) {
  const ManualPicture* picture = find_manual_picture(pictures, line.target);
  const Texture* texture = picture ? manual_picture_texture(app, *picture) : nullptr;
  if (texture && texture->width > 0 && texture->height > 0) {
    gap(4.0f);
    // Shrunk to the column when it is narrower, never enlarged.
    const float width = std::min(ImGui::GetContentRegionAvail().x, static_cast<float>(texture->width));
    // Keeps the proportions: a 1200 by 800 picture in a 600 point column is drawn 600 by 400.
    const float height = width * static_cast<float>(texture->height) / static_cast<float>(texture->width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Drawing into the list does not move the cursor, so the space is reserved as an item first
    // and the image painted over it.
    ImGui::Dummy(ImVec2(width, height));
    ImGui::GetWindowDrawList()->AddImageRounded(texture->tiles.front().id, at, ImVec2(at.x + width, at.y + height), ImVec2(0, 0),
                                                ImVec2(1, 1), IM_COL32_WHITE, 8.0f);
    record_item(DrawnItem{std::string(picture->name), ImRect(at, ImVec2(at.x + width, at.y + height)), p.text,
                          FontFamily::Proportional, 14.0f, "picture"});
  }
  // The caption is drawn even when there is no texture, so the reader still gets the text.
  wrapped_text(std::string(line.text), p.text_secondary, FontFamily::Proportional, 13.0f,
               ImGui::GetContentRegionAvail().x);
  gap(4.0f);
}

}  // namespace

// The first section gets no Back and the last no Next. `navigation` is written only on a click and
// otherwise keeps what it held.
void show_manual_navigation(std::size_t index, const std::vector<ManualSection>& sections,
                            std::optional<std::size_t>& navigation) {
  bool first = true;
  if (index > 0) {
    if (button("Back: " + sections[index - 1].title).clicked) navigation = index - 1;
    first = false;
  }
  if (index + 1 < sections.size()) {
    // Next shares the line only when Back was drawn; otherwise it would join whatever item came
    // before.
    if (!first) ImGui::SameLine();
    if (primary_button("Next: " + sections[index + 1].title).clicked) navigation = index + 1;
  }
}

void show_manual_section(App& app, const std::vector<ManualSection>& sections, std::size_t index,
                         std::optional<std::size_t>& navigation) {
  show_manual_section(app, sections, index, navigation, manual_pictures());
}

void show_manual_section(App& app, const std::vector<ManualSection>& sections, std::size_t index,
                         std::optional<std::size_t>& navigation, std::span<const ManualPicture> pictures) {
  const Palette p = palette();
  // The index is not checked here; show_manual_page limits it beforehand, and other callers must
  // do the same.
  const ManualSection& section = sections[index];
  ContentWidth width(std::min(MAX_SECTION_WIDTH, ImGui::GetContentRegionAvail().x - 4.0f));
  ImGui::BeginGroup();
  text_coloured(section.title, p.text, FontFamily::Bold, 21.0f);
  gap(6.0f);
  const auto& lines = section.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ManualLine line = classify_manual_line(lines[i]);
    switch (line.kind) {
      case ManualLineKind::Empty: gap(3.0f); break;
      case ManualLineKind::Table: {
        std::vector<std::string_view> rows;
        // Remembered before the inner loop moves i, because manual_table builds its id from the
        // first line.
        const std::size_t first = i;
        while (i < lines.size() && lines[i].starts_with("|")) rows.push_back(lines[i++]);
        --i;  // the loop steps past the last table line
        manual_table(rows, first, p);
        break;
      }
      case ManualLineKind::Subheading:
        gap(10.0f);
        text_coloured(std::string(line.text), p.text, FontFamily::Bold, 17.0f);
        break;
      case ManualLineKind::Bullet: bullet_line(std::string(line.text)); break;
      case ManualLineKind::Note: note_frame(std::string(line.text), p); break;
      case ManualLineKind::Picture: show_manual_picture(app, line, pictures, p); break;
      case ManualLineKind::Text: wrapped_label(std::string(line.text), p.text); break;
    }
  }
  gap(14.0f);
  show_manual_navigation(index, sections, navigation);
  ImGui::Dummy(ImVec2(0.0f, 20.0f));
  ImGui::EndGroup();
}

// Every entry is a Selectable without visible text, made as tall as its wrapped title, and the
// title is then painted at the position taken before it. The pushed index gives the equal labels
// separate ids.
void show_manual_contents(App& app, const std::vector<ManualSection>& sections) {
  const Palette p = palette();
  save_manual_pdf(app);
  gap(8.0f);
  text_coloured("CONTENTS", p.text_secondary, FontFamily::Proportional, 11.0f);
  ImGui::PushStyleColor(ImGuiCol_Header, p.row_chosen.vec4());
  ImGui::PushStyleColor(ImGuiCol_Text, p.text.vec4());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // A long title wraps onto a second line rather than running under the edge.
    const std::string& title = sections[i].title;
    const float wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 size = ImGui::CalcTextSize(title.c_str(), title.c_str() + title.size(), false, wrap);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::Selectable("##section", i == app.manual_section, 0, ImVec2(0.0f, size.y));
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, p.text.u32(), title.c_str(),
                                        title.c_str() + title.size(), wrap);
    record_last_item(title, "selectable", p.text);
    ImGui::PopID();
    // show_manual_page reads this after the column is drawn, so the clicked section appears in the
    // same frame.
    if (clicked) app.manual_section = i;
  }
  ImGui::PopStyleColor(2);
}

void show_manual_page(App& app) {
  const std::vector<ManualSection> sections = manual_sections();
  // A remembered index past the end falls back to the last section. The list must not be empty,
  // since size() - 1 would wrap around to a huge value.
  app.manual_section = std::min(app.manual_section, sections.size() - 1);
  const Palette p = palette();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float height = std::max(ImGui::GetContentRegionAvail().y, 1.0f);

  ImGui::BeginChild("##manual-contents", ImVec2(CONTENTS_WIDTH - CONTENTS_MARGIN, height), false,
                    ImGuiWindowFlags_NoBackground);
  show_manual_contents(app, sections);
  ImGui::EndChild();
  const float line_x = origin.x + CONTENTS_WIDTH - 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(line_x, origin.y), ImVec2(line_x, origin.y + height), p.line.u32());

  // Each section scrolls on its own, and a section opened the first time starts at its top.
  std::optional<std::size_t> navigation;
  const std::size_t index = app.manual_section;
  // After the left child the cursor is below it, so it is put back to the top, just right of the
  // contents column.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + CONTENTS_WIDTH, origin.y));
  ImGui::BeginChild(("##manual-section-" + std::to_string(index)).c_str(), ImVec2(0.0f, height), false,
                    ImGuiWindowFlags_NoBackground);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + SECTION_MARGIN);
  {
    // Leaves the margin free on the right as well. The block closes before EndChild, so the child
    // has its own edges back by then.
    ContentWidth frame(ImGui::GetContentRegionAvail().x - SECTION_MARGIN);
    show_manual_section(app, sections, index, navigation);
  }
  ImGui::EndChild();
  // Applied after drawing, so the whole frame shows one section and the new one appears in the
  // next.
  if (navigation && *navigation < sections.size()) app.manual_section = *navigation;
}

}  // namespace quarvel
