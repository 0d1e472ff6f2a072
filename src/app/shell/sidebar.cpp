// The sidebar: the program's title, the six workflow steps with their counts
// and attention dots, the two reference pages, and the project block.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "app/project/history.h"
#include "app/project/project_actions.h"
#include "app/project/project_files.h"
#include "app/shell/shell.h"
#include "app/shell/sidebar.h"
#include "app/workers/update_check.h"
#include "app/widgets/widgets.h"
#include "core/balance/equilibrium.h"
#include "core/text.h"

namespace quarvel {
namespace {

// Height of the child windows in half_rows, which clip whatever is taller.
constexpr float ROW_HEIGHT = 28.0f;

// `key` is the character in the row's disc. `title` is also the row's ImGui id and its name in the
// recorded items, so titles must differ within the column.
struct StepRow {
  const char* key;
  const char* title;
  Page page;
};

// Rows are drawn in this order. Page::Charge has no case in show_sidebar's switch, so its row
// shows neither count nor dot.
constexpr StepRow STEPS[] = {
    {"1", "Analyses", Page::Analyses}, {"2", "Images", Page::Images},         {"3", "Phases", Page::Phases},
    {"4", "Charge", Page::Charge},     {"5", "Mass balance", Page::MassBalance}, {"6", "Run series", Page::RunSeries},
};
constexpr StepRow REFERENCE[] = {{"?", "Manual", Page::Manual}, {"i", "Methods", Page::Methods}};

// Shows the text beside the pointer while the item is hovered.
void hover_text(const Response& r, const std::string& text) {
  // Without this test an empty text would still open a box. The item recorded below has the
  // rectangle of the hovered item, not of the box.
  if (!r.hovered || text.empty()) return;
  show_hover_box(text, ImGui::GetFontSize() * 32.0f);
  record_item(DrawnItem{text, ImRect(r.min, r.max), palette().text, FontFamily::Proportional, 14.0f, "hover"});
}

// Draws at a screen position straight into the draw list, so it takes no room in the layout and
// does not move the cursor; the caller reserves the space.
void text_at(ImDrawList* list, FontFamily family, float size, ImVec2 at, Rgba colour, const std::string& text) {
  list->AddText(font(family, size), size, at, colour.u32(), text.c_str(), text.c_str() + text.size());
}

// Measures with the font and size that text_at draws with, so positions worked out from it fit the
// drawn text. The wrap width of 0 means no wrapping.
ImVec2 text_size(FontFamily family, float size, const std::string& text) {
  return font(family, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
}

// Three arcs of a ring with a dot in the gap, 40 x 40 points.
void paint_logo(const Palette& p) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Reserves the square in the layout, since the shapes below go to the draw list and take no
  // space themselves.
  ImGui::Dummy(ImVec2(40.0f, 40.0f));
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 c(pos.x + 20.0f, pos.y + 20.0f);
  constexpr float radius = 15.0f;
  // Angles run clockwise from the top, as on a clock face.
  auto point = [&](float degrees) {
    // Screen y grows downwards, hence the minus before the cosine: 0 degrees gives the point 15
    // above the centre, 90 degrees the point 15 to its right.
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    return ImVec2(c.x + radius * std::sin(a), c.y - radius * std::cos(a));
  };
  auto arc = [&](float start, float end, Rgba colour) {
    // One segment for each full 4 degrees and one more, so none spans more than 4: the arc from 8
    // to 150 covers 142 degrees and gets 35 + 1 = 36 segments, drawn through 37 points.
    const int segments = static_cast<int>(std::floor((end - start) / 4.0f)) + 1;
    std::vector<ImVec2> points;
    for (int i = 0; i <= segments; ++i) points.push_back(point(start + (end - start) * i / segments));
    list->AddPolyline(points.data(), static_cast<int>(points.size()), colour.u32(), ImDrawFlags_None, 5.4f);
  };
  arc(8.0f, 150.0f, p.teal);
  arc(166.0f, 252.0f, p.indigo);
  arc(268.0f, 312.0f, p.grey);
  // The gap runs from 312 to 368 degrees, which is 8 on the next turn, so 338 lies near its
  // middle.
  list->AddCircleFilled(point(338.0f), 3.0f, p.orange.u32(), 16);
}

void show_sidebar_title(const Palette& p) {
  ImGui::BeginGroup();
  paint_logo(p);
  ImGui::EndGroup();
  ImGui::SameLine();
  const float name_height = text_size(FontFamily::Bold, 20.0f, "Quarvel").y;
  const float tag_height = text_size(FontFamily::Proportional, 12.0f, "EPMA to phase modes").y;
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (40.0f - name_height - tag_height) * 0.5f));
  ImGui::BeginGroup();
  // The offset above counts only the heights of the two lines, so the spacing between them must be
  // zero.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  text_coloured(std::string(APP_NAME), p.text, FontFamily::Bold, 20.0f);
  text_coloured("EPMA to phase modes", p.text_secondary, FontFamily::Proportional, 12.0f);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

// What a row's attention dot looks like and the text that explains it on hover. The functions that
// make one return nothing when the row needs no attention.
struct Dot {
  Rgba colour;
  std::string reason;
};

// Draws one row and tells whether it was clicked; changing the page is left to the caller. An
// invisible button takes the layout space and the mouse, and everything visible is painted over
// its rectangle through the draw list.
bool nav_row(const Palette& p, bool selected, const StepRow& row, const std::string& count,
             const std::optional<Dot>& dot) {
  const bool dark = dark_theme();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // ImGui does not accept an invisible button of zero width, so a column with no room left still
  // gets 1 point.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::PushID(row.title);
  const bool clicked = ImGui::InvisibleButton("##nav", ImVec2(width, 32.0f));
  ImGui::PopID();
  Response r = item_response(clicked);
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (selected) {
    list->AddRectFilled(r.min, r.max, (dark ? Rgba{70, 70, 73} : Rgba{220, 220, 224}).u32(), 6.0f);
  } else if (r.hovered) {
    list->AddRectFilled(r.min, r.max, (dark ? Rgba{58, 58, 60} : Rgba{230, 230, 234}).u32(), 6.0f);
  }
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const float middle = pos.y + 16.0f;
  const ImVec2 disc(pos.x + 20.0f, middle);
  list->AddCircleFilled(disc, 10.0f, (selected ? p.accent : tint(p.accent, 0.15f)).u32(), 24);
  const ImVec2 key_size = text_size(FontFamily::Bold, 12.0f, row.key);
  text_at(list, FontFamily::Bold, 12.0f, ImVec2(disc.x - key_size.x * 0.5f, disc.y - key_size.y * 0.5f),
          selected ? Rgba{255, 255, 255} : p.accent, row.key);
  const ImVec2 title_size = text_size(FontFamily::Proportional, 14.0f, row.title);
  text_at(list, FontFamily::Proportional, 14.0f, ImVec2(pos.x + 38.0f, middle - title_size.y * 0.5f), p.text,
          row.title);
  record_item(DrawnItem{row.title, ImRect(r.min, r.max), p.text, FontFamily::Proportional, 14.0f, "row"});
  if (!count.empty()) {
    const ImVec2 count_size = text_size(FontFamily::Proportional, 12.0f, count);
    // Aligns the count to the right, ending 10 points inside the row: in a row 208 wide, a count
    // 20 wide starts at 178.
    const ImVec2 at(pos.x + width - 10.0f - count_size.x, middle - count_size.y * 0.5f);
    text_at(list, FontFamily::Proportional, 12.0f, at, p.text_secondary, count);
    record_item(DrawnItem{count, ImRect(at, ImVec2(at.x + count_size.x, at.y + count_size.y)), p.text_secondary,
                          FontFamily::Proportional, 12.0f, "count"});
  }
  if (dot) {
    // Sits 9 right of and 9 above the disc's centre, so that it overlaps the disc's edge. The
    // larger circle in the panel colour leaves a ring of 1.2 points that sets the dot apart from
    // the disc.
    const ImVec2 at(pos.x + 29.0f, middle - 9.0f);
    list->AddCircleFilled(at, 5.0f, p.panel.u32(), 16);
    list->AddCircleFilled(at, 3.8f, dot->colour.u32(), 16);
    record_item(DrawnItem{std::string("dot:") + row.title, ImRect(at.x - 5, at.y - 5, at.x + 5, at.y + 5), dot->colour,
                          FontFamily::Proportional, 14.0f, "dot"});
    // Takes the response of the whole row, so the reason shows wherever the pointer is on it, not
    // just over the small dot.
    hover_text(r, dot->reason);
  }
  return r.clicked;
}

// The fit that feeds the headline, restoration and Monte Carlo, when the last
// calculation made it.
const FitRecord* selected_fit(const App& app) {
  // Null covers four cases: nothing calculated, a failed calculation, no fit for the project's
  // source, and a failed fit. A result that is not null belongs to the last calculation, so use it
  // within the frame and do not store it.
  if (!app.result || !app.result->ok()) return nullptr;
  const FitResult* fit = find_fit(app.result->value(), app.doc.project.source);
  if (!fit || !fit->ok()) return nullptr;
  return &fit->value();
}

std::string analyses_count(const AnalysesOverview& overview) {
  // An empty string makes nav_row leave the count out. With 18 of 25 rows included the text is
  // "18/25".
  if (overview.counts.rows == 0) return "";
  return std::to_string(overview.counts.included) + "/" + std::to_string(overview.counts.rows);
}

std::optional<Dot> analyses_dot(const AnalysesOverview& overview, const Palette& p) {
  // The page's count of included outliers without a note is the sidebar's too.
  const std::size_t outliers = overview.counts.to_review;
  const std::size_t ambiguous = overview.could_be_glass;
  // Either count alone brings up the dot, and the text then names both, so one of them may read 0.
  if (outliers + ambiguous == 0) return std::nullopt;
  return Dot{p.warning, std::to_string(outliers) + " included outliers without a note, " + std::to_string(ambiguous) +
                            " analyses that could be mineral or glass. The quick filter of the page lists them."};
}

std::optional<Dot> images_dot(const AnalysesOverview& overview, const Palette& p) {
  const std::size_t outside = overview.linked_outside;
  if (outside == 0) return std::nullopt;
  return Dot{p.red, std::to_string(outside) +
                        " points are named by a position file but fall outside the calibrated field of that image."};
}

std::string mass_balance_count(const App& app) {
  const FitRecord* fit = selected_fit(app);
  // A fit can succeed without an iron deficit, so the optional is tested before it is read. A
  // deficit of 12.34 shows as "Fe 12.3 %".
  if (!fit || !fit->fe_deficit_pct) return "";
  return "Fe " + fmt_fixed(*fit->fe_deficit_pct, 1) + " %";
}

std::optional<Dot> mass_balance_dot(const App& app, const Palette& p) {
  const FitRecord* fit = selected_fit(app);
  if (!fit) return std::nullopt;
  // Tested first because a row has one dot: nearly identical phases hide the K_D message. The sign
  // of the determinant does not matter, so 3e-5 and -3e-5 both raise it while 2e-4 goes on to the
  // K_D test.
  if (fit->names.size() >= 2 && std::fabs(fit->gram_det) < 1e-4) {
    return Dot{p.red, "Gram determinant " + fmt_exp_fixed(fit->gram_det, 1) +
                          ": two or more phases are nearly the same mixture of oxides, so their modes trade off."};
  }
  // Reading app.result without a test is allowed here only because selected_fit returned a fit,
  // which it does only for a successful result.
  const auto& restoration = app.result->value().restoration;
  if (!restoration || !restoration->ok()) return std::nullopt;
  const auto names = kd_outside_phases(app, *fit, restoration->value());
  if (names.empty()) return std::nullopt;
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return Dot{p.warning, "Fe-Mg K_D outside the equilibrium range: " + joined + "."};
}

// Two rows side by side, each half of the width.
template <typename Left, typename Right>
void half_rows(const char* id, Left left, Right right) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // With 208 points and a spacing of 8 each half gets 100. The minimum of 1 matters because ImGui
  // reads a child width of zero or less as a request for the remaining space.
  const float half = std::max((ImGui::GetContentRegionAvail().x - spacing) * 0.5f, 1.0f);
  // "##left" and "##right" are the same in each call, so `id` keeps the child windows of one pair
  // apart from those of the next.
  ImGui::PushID(id);
  ImGui::BeginChild("##left", ImVec2(half, ROW_HEIGHT), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  // Both callbacks run before half_rows returns, so the click flags they set by reference can be
  // read right after the call.
  left();
  ImGui::EndChild();
  ImGui::SameLine(0.0f, spacing);
  ImGui::BeginChild("##right", ImVec2(half, ROW_HEIGHT), false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  right();
  ImGui::EndChild();
  ImGui::PopID();
}

// BeginDisabled and EndDisabled must pair up, which they do as both test the same unchanged
// `enabled`. The response still comes back for a disabled row, so the caller can use it for hover
// text, but its click is cleared.
Response row_maybe_disabled(const std::string& text, bool enabled) {
  if (!enabled) ImGui::BeginDisabled();
  Response r = menu_row(text);
  if (!enabled) ImGui::EndDisabled();
  if (!enabled) r.clicked = false;
  return r;
}

// The "Open recent" row and its list; the entry chosen, if any.
std::optional<std::string> show_recent_list(App& app) {
  // Keeps the two flags between frames. It is fetched before BeginPopup because the popup is a
  // window with a storage of its own.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID open_id = ImGui::GetID("##recent-open");
  const ImGuiID swallow_id = ImGui::GetID("##recent-swallow");
  const char* popup = "##recent-files";
  bool open = storage->GetBool(open_id, false);
  // The toolkit closes the list when the pointer goes down outside it; a press
  // on the row itself then must not open it again on release.
  const bool closed_by_toolkit = open && !ImGui::IsPopupOpen(popup);
  if (closed_by_toolkit) open = false;

  Response row = menu_row("Open recent");
  if (closed_by_toolkit && ImGui::IsItemActivated()) storage->SetBool(swallow_id, true);
  if (row.clicked) {
    // The click arrives on release, after the press that closed the list, so the press leaves its
    // mark in the storage. The click uses the mark up and the list stays closed.
    if (storage->GetBool(swallow_id, false)) {
      storage->SetBool(swallow_id, false);
    } else {
      open = !open;
    }
  }
  std::optional<std::string> chosen;
  if (open) {
    // OpenPopup is called only when the list is not up yet. It must run at the same ID level as
    // IsPopupOpen and BeginPopup, since the popup's id comes from the current ID stack.
    if (!ImGui::IsPopupOpen(popup)) ImGui::OpenPopup(popup);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(ImVec2(row.min.x, row.max.y));
    // A height of 0 lets ImGui fit the popup to its entries.
    ImGui::SetNextWindowSize(ImVec2(std::max(row.width() - 2.0f * style.WindowPadding.x, 0.0f), 0.0f));
    if (ImGui::BeginPopup(popup)) {
      for (std::size_t i = 0; i < app.recent.size(); ++i) {
        // Rows are labelled by file name, and projects in different folders can share one, so the
        // index makes the id and the hover text gives the full path.
        ImGui::PushID(static_cast<int>(i));
        Response entry = check_row(false, file_name_of(app.recent[i]));
        hover_text(entry, app.recent[i]);
        // Copies the path, so the choice stays valid when app.recent is reordered after the column
        // is drawn.
        if (entry.clicked && !chosen) chosen = app.recent[i];
        ImGui::PopID();
      }
      if (chosen || key_pressed(GLFW_KEY_ESCAPE)) {
        ImGui::CloseCurrentPopup();
        open = false;
      }
      ImGui::EndPopup();
    }
  } else if (ImGui::IsPopupOpen(popup)) {
    // Reached when the row was clicked while the list was still up. Level 0 closes the whole popup
    // stack, and true gives the focus back to the window beneath.
    ImGui::ClosePopupToLevel(0, true);
  }
  // Stored on every path, as the next frame compares it with ImGui's own state to notice a list
  // closed from outside.
  storage->SetBool(open_id, open);
  return chosen;
}

}  // namespace

// Goes through the fit's phases in order; fit.names and restoration.k run in parallel, and the
// shorter one ends the loop. The project's phase is looked up by name, since its position there
// may differ, and the first of that name counts. A name the project no longer has is skipped.
std::vector<std::string> kd_outside_phases(const App& app, const FitRecord& fit, const Restoration& restoration) {
  std::vector<std::string> names;
  const Project& project = app.doc.project;
  for (std::size_t i = 0; i < fit.names.size() && i < restoration.k.size(); ++i) {
    const PhaseEntry* entry = nullptr;
    for (const PhaseEntry& candidate : project.phases) {
      if (candidate.phase.name == fit.names[i]) {
        entry = &candidate;
        break;
      }
    }
    if (!entry) continue;
    // Scales the coefficient up by the share that cipw_fe3 leaves: 0.27 with a cipw_fe3 of 0.10
    // becomes 0.27 / 0.90 = 0.30. The floor of 1e-9 prevents a division by zero when cipw_fe3 is
    // 1.
    const double kd = restoration.k[i] / std::max(1.0 - project.cipw_fe3, 1e-9);
    auto check = kd_check(entry->choice, kd);
    // A phase for which kd_check gives nothing is left out, just like one whose verdict is
    // "within".
    if (check && check->verdict != "within") names.push_back(fit.names[i]);
  }
  return names;
}

// Draws the column from top to bottom in one child window and gathers the clicks of the project
// block in local variables. Those actions run after EndChild, when nothing of the column is left
// to draw; a click on a page row takes effect at once.
void show_sidebar(App& app) {
  const Palette p = palette();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::BeginChild("##steps", avail, false, ImGuiWindowFlags_NoBackground);
  const float box_height = std::max(ImGui::GetContentRegionAvail().y, 660.0f);
  const float top = ImGui::GetCursorPosY();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 2.0f));

  show_sidebar_title(p);
  space(18.0f);
  text_coloured("WORKFLOW", p.text_secondary, FontFamily::Proportional, 11.0f);
  for (const auto& row : STEPS) {
    std::string count;
    std::optional<Dot> dot;
    switch (row.page) {
      case Page::Analyses:
        count = analyses_count(analyses_overview(app));
        dot = analyses_dot(analyses_overview(app), p);
        break;
      case Page::Images:
        if (!app.doc.images.empty()) count = std::to_string(app.doc.images.size());
        dot = images_dot(analyses_overview(app), p);
        break;
      case Page::Phases:
        if (!app.doc.project.phases.empty()) count = std::to_string(app.doc.project.phases.size());
        break;
      case Page::MassBalance:
        count = mass_balance_count(app);
        dot = mass_balance_dot(app, p);
        break;
      case Page::RunSeries:
        if (!app.runs.empty()) count = std::to_string(app.runs.size());
        break;
      default: break;
    }
    // show_panels compares app.page before and after this function, which is how a click here
    // closes the menu of a narrow window.
    if (nav_row(p, app.page == row.page, row, count, dot)) app.page = row.page;
  }
  space(12.0f);
  text_coloured("REFERENCE", p.text_secondary, FontFamily::Proportional, 11.0f);
  for (const auto& row : REFERENCE)
    if (nav_row(p, app.page == row.page, row, "", std::nullopt)) app.page = row.page;

  // The project block stands at the foot of the column: its height from the
  // last frame places it.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID height_id = ImGui::GetID("##project-height");
  const float block_height = storage->GetFloat(height_id, 0.0f);
  // With a box of 700 and a block of 250 the block starts 450 below `top`, or right after the rows
  // if they reach further. In the first frame the stored height is 0, so the block starts at the
  // foot of the box and moves up once it has been measured.
  const float block_top = std::max(ImGui::GetCursorPosY(), top + box_height - block_height);
  ImGui::SetCursorPosY(block_top);
  ImGui::BeginGroup();
  text_coloured("PROJECT", p.text_secondary, FontFamily::Proportional, 11.0f);
  Response open_project = menu_row("Open project");
  hover_text(open_project, "Ctrl+O");
  std::optional<std::string> recent_choice;
  // The row is left out altogether while there are no recent files.
  if (!app.recent.empty()) recent_choice = show_recent_list(app);
  bool undo = false, redo = false, save = false, save_as = false;
  half_rows(
      "undo",
      [&] {
        Response r = row_maybe_disabled("Undo", !app.undo.empty());
        hover_text(r, "Ctrl+Z");
        undo = r.clicked;
      },
      [&] {
        Response r = row_maybe_disabled("Redo", !app.redo.empty());
        hover_text(r, "Ctrl+Y or Ctrl+Shift+Z");
        redo = r.clicked;
      });
  half_rows(
      "save",
      [&] {
        Response r = menu_row("Save");
        hover_text(r, "Ctrl+S. " + (app.current_file ? "Writes " + *app.current_file + "." : std::string("Asks for a file the first time.")));
        save = r.clicked;
      },
      [&] {
        Response r = menu_row("Save as");
        hover_text(r, "Ctrl+Shift+S. Saves under another name.");
        save_as = r.clicked;
      });
  Response demo = menu_row("Load demo session");
  hover_text(demo, "A synthetic microprobe session: 25 analyses and one BSE image, to try the whole workflow.");
  Response synthetic = menu_row("Load synthetic example");
  hover_text(synthetic, "A two-phase mass balance with a known answer.");
  Response theme = menu_row(app.dark_mode ? "Light theme" : "Dark theme");
  Response updates = menu_row("Check for updates");
  hover_text(updates, "Asks " + website_host() +
                          " for the newest version number and shows the answer on the Methods page. Nothing is sent.");
  // Makes the whole block the last item, so that GetItemRectSize below gives its full height; no
  // other item may come between the two.
  ImGui::EndGroup();
  // The block ends at the foot of the box (at least 660 points down, so a
  // short window scrolls); the column's content ends there too.
  storage->SetFloat(height_id, ImGui::GetItemRectSize().y);
  ImGui::PopStyleVar();
  ImGui::EndChild();

  // Actions run after the column is drawn: they may replace the document it shows.
  if (open_project.clicked) request_project_action(app, ProjectAction{ProjectActionKind::OpenDialog, {}, {}});
  if (recent_choice) request_project_action(app, ProjectAction{ProjectActionKind::OpenRecent, *recent_choice, {}});
  // The flag gives the direction: true for undo, false for redo.
  if (undo) undo_redo(app, true);
  if (redo) undo_redo(app, false);
  if (save) save_project(app, false);
  if (save_as) save_project(app, true);
  if (demo.clicked) request_project_action(app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}});
  if (synthetic.clicked) request_project_action(app, ProjectAction{ProjectActionKind::LoadSyntheticExample, {}, {}});
  // The column has already been drawn with the copy of the palette taken at the top, so its new
  // colours come with the next frame.
  if (theme.clicked) app.dark_mode = !app.dark_mode;
  // Goes to the Methods page without waiting, because the answer is shown there.
  if (updates.clicked) {
    start_update_check();
    app.page = Page::Methods;
  }
}

}  // namespace quarvel
