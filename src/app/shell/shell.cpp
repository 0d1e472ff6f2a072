/*
 * Lays out the window anew each frame, panel by panel, from the state in App. show_panels draws
 * the outer panels first and the page last, in the space they leave. Clicks change App while the
 * panels are drawn, so the order of the calls decides whether a change shows in this frame or the
 * next.
 */
#include "app/shell/shell.h"

#include "app/widgets/widgets.h"

namespace quarvel {

void show_top_bar(App& app) {
  ImGui::AlignTextToFramePadding();
  if (button(app.menu_open ? "Close menu" : "Menu").clicked) app.menu_open = !app.menu_open;
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  text_coloured(std::string(APP_NAME), palette().text, FontFamily::Bold, 17.0f);
}

void show_status_bar(App& app, const Palette& p) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float row_height = ImGui::GetFrameHeight();
  const ImVec2 origin = ImGui::GetCursorPos();
  // Right to left from the right edge: the shortcut reminder, then the badge.
  float right = origin.x + avail;
  // `right` is the right edge of what is still free: each part shown moves it left by its width
  // and a spacing, and the status line gets the rest.
  if (avail > 1100.0f) {
    const std::string reminder = "Ctrl+S save   Ctrl+Z undo   Ctrl+Y redo   Ctrl+Enter calculate   F1 manual";
    FontScope f(FontFamily::Proportional, 12.0f);
    const ImVec2 size = ImGui::CalcTextSize(reminder.c_str());
    right -= size.x;
    ImGui::SetCursorPos(ImVec2(right, origin.y + (row_height - size.y) * 0.5f));
    text_coloured(reminder, p.text_secondary, FontFamily::Proportional, 12.0f);
    right -= spacing;
  }
  if (app.dirty) {
    const std::string text = "Unsaved changes";
    float width = 0.0f, height = 0.0f;
    {
      // The text is measured in this scope's font, then enlarged by 20 by 6 points for the space
      // around it in the badge.
      FontScope f(FontFamily::Proportional, 13.0f);
      const ImVec2 size = ImGui::CalcTextSize(text.c_str());
      width = size.x + 20.0f;
      height = size.y + 6.0f;
    }
    right -= width;
    ImGui::SetCursorPos(ImVec2(right, origin.y + (row_height - height) * 0.5f));
    badge(text, p.warning);
    right -= spacing;
  }
  // While files are read the line says how far it got, with Cancel at its end.
  const std::optional<FileReadProgress> reading = app.file_reading.progress();
  if (reading) {
    FontScope f(FontFamily::Proportional, 13.0f);
    const float width = ImGui::CalcTextSize("Cancel").x;
    right -= width;
    ImGui::SetCursorPos(ImVec2(right, origin.y));
    if (link_button("Cancel").clicked) app.file_reading.cancel();
    right -= spacing;
  }
  // The status line takes what is left at the left.
  {
    FontScope f(FontFamily::Proportional, 13.0f);
    const float text_height = ImGui::GetFontSize();
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + (row_height - text_height) * 0.5f));
  }
  // The width is kept from going negative when the parts at the right have used up the row.
  elided_text(reading ? file_read_progress_text(*reading) : app.status, p.text_secondary, 13.0f,
              std::max(right - origin.x, 0.0f));
  // The parts above were placed by hand, so one item of the full row size gives the layout the
  // row's true extent.
  ImGui::SetCursorPos(ImVec2(origin.x, origin.y));
  ImGui::Dummy(ImVec2(avail, row_height));
}

void show_panels(App& app) {
  const Palette p = palette_for(app.dark_mode);
  begin_panels();
  const float width = ImGui::GetIO().DisplaySize.x;
  const bool narrow = width < NARROW_WIDTH;
  // Kept to notice a page change made by show_sidebar further down.
  const Page page_before = app.page;
  if (narrow) {
    top_panel("##top_bar", PanelStyle{ImVec2(12, 8), p.panel, true, p.line}, [&] { show_top_bar(app); });
  }
  const bool sidebar_wanted = !narrow || app.menu_open;
  const float sidebar_width = narrow ? remaining_rect().GetWidth() : SIDEBAR_WIDTH;
  animated_left_panel("##sidebar", sidebar_wanted, sidebar_width, PanelStyle{ImVec2(14, 14), p.panel, true, p.line},
                      [&] { show_sidebar(app); });
  // A step clicked in the narrow menu shows its page at once.
  if (app.page != page_before) app.menu_open = false;
  bottom_panel("##status_bar", PanelStyle{ImVec2(18, 6), p.panel, true, p.line},
               [&] { show_status_bar(app, p); });
  // menu_open is read after a page change has cleared it, so the chosen page is drawn in the same
  // frame as the click.
  if (!(narrow && app.menu_open)) {
    const float margin = narrow ? 12.0f : 22.0f;
    central_panel("##central", PanelStyle{ImVec2(margin, margin), p.bg, false, p.line},
                  [&] { show_current_page(app, p.text_secondary); });
  }
}

}  // namespace quarvel
