// The sidebar: the program's title, the workflow steps, the reference pages
// and the project block.
#include "app/shell.h"
#include "app/widgets.h"

namespace quarvel {
namespace {

struct StepRow {
  const char* key;
  const char* title;
  Page page;
};

// The keys are only drawn here. handle_page_shortcuts binds 1 to 6 through its own list of pages,
// so a change of order has to be made in both places.
constexpr StepRow STEPS[] = {
    {"1", "Analyses", Page::Analyses}, {"2", "Images", Page::Images},         {"3", "Phases", Page::Phases},
    {"4", "Charge", Page::Charge},     {"5", "Mass balance", Page::MassBalance}, {"6", "Run series", Page::RunSeries},
};
constexpr StepRow REFERENCE[] = {{"?", "Manual", Page::Manual}, {"i", "Methods", Page::Methods}};

// An invisible button supplies the hit area and the response; the draw list then paints the fill
// first and the texts over it.
void nav_row(App& app, const StepRow& row) {
  const Palette p = palette();
  const bool selected = app.page == row.page;
  // Taken before the button, which moves the cursor past the row.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The rows share the label ##nav, so the title keeps their ids apart and must be unique.
  ImGui::PushID(row.title);
  const bool clicked = ImGui::InvisibleButton("##nav", ImVec2(width, 30.0f));
  ImGui::PopID();
  Response r = item_response(clicked);
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (selected) {
    list->AddRectFilled(r.min, r.max, tint(p.accent, 0.22f).u32(), 6.0f);
  } else if (r.hovered) {
    list->AddRectFilled(r.min, r.max, (dark_theme() ? Rgba{58, 58, 60} : Rgba{227, 227, 232}).u32(), 6.0f);
  }
  ImFont* bold = font(FontFamily::Bold, 13.0f);
  ImFont* body = font(FontFamily::Proportional, 14.0f);
  list->AddText(bold, 13.0f, ImVec2(pos.x + 10.0f, pos.y + 8.0f), p.text_secondary.u32(), row.key);
  list->AddText(body, 14.0f, ImVec2(pos.x + 30.0f, pos.y + 7.0f), (selected ? p.accent : p.text).u32(), row.title);
  record_item(DrawnItem{row.title, ImRect(r.min, r.max), selected ? p.accent : p.text, FontFamily::Proportional, 14.0f,
                        "row"});
  // selected was read at the top, so a newly clicked row gets its highlight in the next frame.
  if (r.clicked) app.page = row.page;
}

}  // namespace

void show_sidebar(App& app) {
  const Palette p = palette();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 2.0f));
  text_coloured(std::string(APP_NAME), p.text, FontFamily::Bold, 17.0f);
  space(10.0f);
  caption_label("WORKFLOW");
  for (const auto& row : STEPS) nav_row(app, row);
  space(10.0f);
  caption_label("REFERENCE");
  for (const auto& row : REFERENCE) nav_row(app, row);
  space(10.0f);
  caption_label("PROJECT");
  // The label names the theme a click leads to. Only the flag flips here; update_frame installs
  // the theme once it sees that applied_theme differs.
  if (menu_row(app.dark_mode ? "Light theme" : "Dark theme").clicked) app.dark_mode = !app.dark_mode;
  ImGui::PopStyleVar();
}

}  // namespace quarvel
