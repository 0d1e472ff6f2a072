#include "app/pages/images/image_canvas.h"

#include <cmath>

#include "app/pages/images/grey_levels.h"
#include "app/pages/images/image_actions.h"
#include "app/pages/images/image_geometry.h"
#include "app/pages/images/image_points.h"
#include "app/widgets/widgets.h"
#include "core/checks/evidence_text.h"
#include "core/text.h"

namespace quarvel {
namespace {

constexpr float NUMBER_SIZE = 13.0f;

Rgba evidence_colour(SpotImageEvidence evidence, const PictureColours& colours) {
  switch (evidence) {
    case SpotImageEvidence::LinkedInside: return colours.point_linked;
    case SpotImageEvidence::Inside: return colours.point_in_field;
    default: return colours.point_other_session;
  }
}

void draw_symbol(ImDrawList* list, SpotImageEvidence evidence, ImVec2 c, float s, float width, Rgba colour) {
  if (evidence == SpotImageEvidence::LinkedInside) {
    list->AddCircle(c, s, colour.u32(), 0, width);
  } else if (evidence == SpotImageEvidence::Inside) {
    list->AddTriangle(ImVec2(c.x, c.y - 1.25f * s), ImVec2(c.x + 1.1f * s, c.y + 0.85f * s),
                      ImVec2(c.x - 1.1f * s, c.y + 0.85f * s), colour.u32(), width);
  } else {
    list->AddRect(ImVec2(c.x - s, c.y - s), ImVec2(c.x + s, c.y + s), colour.u32(), 0.0f, 0, width);
  }
}

// A label's top-left corner moved as little as needed to bring the label
// inside the area; the left and top edges win when it is larger than the area.
ImVec2 label_inside(ImVec2 at, ImVec2 size, const ImRect& area) {
  return ImVec2(std::max(std::min(at.x, area.Max.x - size.x), area.Min.x),
                std::max(std::min(at.y, area.Max.y - size.y), area.Min.y));
}

// Whether a drag on the canvas is under way, kept by the toolkit between frames.
bool& drag_flag(ImGuiID canvas) {
  static bool dummy = false;
  bool* flag = ImGui::GetStateStorage()->GetBoolRef(canvas, false);
  return flag ? *flag : dummy;
}

}  // namespace

void draw_image_point(ImDrawList* list, ImVec2 c, const ImagePoint& point, bool selected, const std::string& number) {
  const PictureColours over = palette().picture;
  const Rgba colour = evidence_colour(point.evidence, over);
  if (point.verdict == Verdict::Confirmed) list->AddCircle(c, 10.0f, over.mark.u32(), 0, 1.5f);
  draw_symbol(list, point.evidence, c, selected ? 8.0f : 5.0f, selected ? 2.5f : 1.5f, colour);
  ImFont* label_font = font(FontFamily::Proportional, NUMBER_SIZE);
  // A dark shadow keeps the number legible over the bright grains of a BSE picture.
  const ImVec2 label_at(c.x + 7.0f, c.y - 5.0f - label_font->FontSize);
  list->AddText(label_font, NUMBER_SIZE, ImVec2(label_at.x + 1, label_at.y + 1), over.shade.u32(), number.c_str());
  list->AddText(label_font, NUMBER_SIZE, label_at, colour.u32(), number.c_str());
}

ImRect image_point_extent(ImVec2 c, float number_width) {
  // The symbols reach 12.5 points from the centre, their corners a little
  // more with the line width; the number starts 7 points right of the centre
  // and ends about a line above it.
  return ImRect(c.x - 16.0f, c.y - 8.0f - 2.0f * NUMBER_SIZE, std::max(c.x + 16.0f, c.x + 12.0f + number_width),
                c.y + 16.0f);
}

void show_image_canvas(App& app, const Texture& texture, const Image& image) {
  Doc& doc = app.doc;
  const ImGuiIO& io = ImGui::GetIO();
  const float zoom = app.zoom;
  const float width = static_cast<float>(texture.width) * zoom;
  const float height = static_cast<float>(texture.height) * zoom;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##canvas", ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
  const ImGuiID canvas_id = ImGui::GetItemID();
  // Panning scrolls; a lasso being drawn is the window's own until it is let
  // go; a ruler being drawn changes the project's rulers, which are drawn
  // from the project itself.
  drag_keeps_views();
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  const bool released_without_drag = ImGui::IsItemDeactivated() &&
                                     io.MouseDragMaxDistanceSqr[0] < io.MouseDragThreshold * io.MouseDragThreshold &&
                                     hovered;
  record_item(DrawnItem{image.name, ImRect(origin, ImVec2(origin.x + width, origin.y + height)), palette().text,
                        FontFamily::Proportional, 14.0f, "canvas"});
  ImDrawList* list = ImGui::GetWindowDrawList();
  const PictureColours over = palette().picture;
  const CanvasPlacement place = canvas_placement(origin.x, origin.y, width, height, image);

  // 1. The picture.
  // The display levels are applied as the picture is drawn; its texture keeps
  // the picture's own levels, so a slider drag never makes it again.
  add_image_with_levels(list, texture, origin, ImVec2(origin.x + width, origin.y + height),
                        grey_level_table(app.brightness, app.contrast));

  // 2. The points, and which one the pointer is over.
  std::optional<std::size_t> picked;
  if (app.picked_spot && *app.picked_spot < doc.spots.size()) picked = app.picked_spot;
  const std::vector<ImagePoint>& points = current_image_views(app).points;
  std::vector<std::array<float, 2>> screen;
  screen.reserve(points.size());
  ImFont* label_font = font(FontFamily::Proportional, NUMBER_SIZE);
  // Points wholly outside the part of the canvas on screen are not drawn: at
  // a high zoom most of thousands of points are.
  const ImRect on_screen(list->GetClipRectMin(), list->GetClipRectMax());
  // No number is wider than its digits at the widest digit's advance.
  float widest_digit = 0.0f;
  for (const char digit : std::string_view("0123456789"))
    widest_digit = std::max(widest_digit, label_font->GetCharAdvance(static_cast<ImWchar>(digit)) * NUMBER_SIZE /
                                              label_font->FontSize);
  for (const ImagePoint& p : points) {
    const auto at = field_to_screen(place, p.fx, p.fy);
    screen.push_back(at);
    const ImVec2 c(at[0], at[1]);
    const bool selected = picked == p.row || app.selection.count(p.row) > 0;
    const std::string number = std::to_string(doc.spots[p.row].spot.no);
    if (on_screen.Overlaps(image_point_extent(c, widest_digit * static_cast<float>(number.size()))))
      draw_image_point(list, c, p, selected, number);
    const float s = selected ? 8.0f : 5.0f;
    record_item(DrawnItem{spot_id(doc.spots[p.row].spot), ImRect(c.x - s, c.y - s, c.x + s, c.y + s),
                          evidence_colour(p.evidence, over), FontFamily::Proportional, NUMBER_SIZE,
                          selected ? "point selected" : "point"});
  }
  std::optional<std::size_t> hovered_index;
  if (hovered) hovered_index = hovered_point(screen, io.MousePos.x, io.MousePos.y);

  // 3. The scale bar, kept in the lower left of what is on screen.
  const double um_per_point = image.pixel_um * image.full[0] / width;
  if (std::isfinite(um_per_point) && um_per_point > 0) {
    const ScaleBar bar = nice_scale_bar(140.0 * um_per_point);
    const float length = static_cast<float>(bar.length_um / um_per_point);
    const ImRect visible = ImGui::GetCurrentWindow()->InnerClipRect;
    const float x0 = std::max(origin.x, visible.Min.x) + 18.0f;
    const float y0 = std::min(origin.y + place.field_height, visible.Max.y) - 16.0f;
    list->AddRectFilled(ImVec2(x0 - 8, y0 - 24), ImVec2(x0 + length + 8, y0 + 8), over.shade.u32(), 4.0f);
    list->AddLine(ImVec2(x0, y0), ImVec2(x0 + length, y0), over.mark.u32(), 3.0f);
    const ImVec2 size = label_font->CalcTextSizeA(13.0f, FLT_MAX, 0.0f, bar.label.c_str());
    const ImVec2 at(x0 + length / 2 - size.x / 2, y0 - 4 - size.y);
    list->AddText(label_font, 13.0f, at, over.mark.u32(), bar.label.c_str());
    record_item(DrawnItem{bar.label, ImRect(x0, y0 - 24, x0 + length, y0 + 8), over.mark,
                          FontFamily::Proportional, 13.0f, "scale bar"});
  }

  // 4. Ruler and lasso input. With pick, a drag scrolls the picture instead.
  bool& dragging = drag_flag(canvas_id);
  const bool drag_started = active && !dragging && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  const bool drag_ended = dragging && !active;
  if (drag_started) dragging = true;
  if (drag_ended) dragging = false;
  const bool in_drag = drag_started || dragging || drag_ended;
  if (app.image_tool == ImageTool::Pick) {
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      ImGui::SetScrollX(ImGui::GetScrollX() - io.MouseDelta.x);
      ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseDelta.y);
    }
  } else if (in_drag && ImGui::IsMousePosValid()) {
    const auto c = screen_to_picture(place, zoom, io.MousePos.x, io.MousePos.y);
    if (drag_started) {
      const ImVec2 press = io.MouseClickedPos[0];
      const auto o = ImGui::IsMousePosValid(&press) ? screen_to_picture(place, zoom, press.x, press.y) : c;
      if (app.image_tool == ImageTool::Ruler) start_ruler(doc.rulers, image.name, o, c);
      if (app.image_tool == ImageTool::Lasso) app.lasso_path = {{o[0], o[1]}};
    }
    if (app.image_tool == ImageTool::Ruler) move_ruler_end(doc.rulers, image.name, c);
    if (app.image_tool == ImageTool::Lasso &&
        (app.lasso_path.empty() || app.lasso_path.back() != std::pair<float, float>{c[0], c[1]}))
      app.lasso_path.emplace_back(c[0], c[1]);
  }
  if (drag_ended && app.image_tool == ImageTool::Lasso) {
    std::vector<std::pair<std::size_t, std::array<float, 2>>> candidates;
    for (std::size_t i = 0; i < points.size(); ++i)
      candidates.emplace_back(points[i].row, screen_to_picture(place, zoom, screen[i][0], screen[i][1]));
    finish_lasso(app, candidates, io.KeyShift || io.KeyCtrl);
  }

  // 5. The lasso outline while it is drawn.
  if (app.lasso_path.size() >= 2) {
    std::vector<ImVec2> outline;
    for (const auto& [x, y] : app.lasso_path) outline.emplace_back(origin.x + x * zoom, origin.y + y * zoom);
    list->AddPolyline(outline.data(), static_cast<int>(outline.size()), over.mark.u32(), ImDrawFlags_Closed,
                      1.5f);
  }

  // 6. Rulers of this image, numbered in their order; a label is kept inside
  // the part of the canvas on screen, even for a ruler along an edge.
  ImFont* ruler_font = font(FontFamily::Proportional, 14.0f);
  ImRect visible_canvas(origin, ImVec2(origin.x + width, origin.y + height));
  visible_canvas.ClipWithFull(ImGui::GetCurrentWindow()->InnerClipRect);
  int k = 0;
  for (const Ruler& ruler : doc.rulers) {
    if (ruler.image != image.name) continue;
    ++k;
    const ImVec2 a(origin.x + ruler.a[0] * zoom, origin.y + ruler.a[1] * zoom);
    const ImVec2 b(origin.x + ruler.b[0] * zoom, origin.y + ruler.b[1] * zoom);
    list->AddLine(a, b, over.shade.u32(), 4.0f);
    list->AddLine(a, b, over.mark.u32(), 2.0f);
    list->AddCircleFilled(a, 3.5f, over.mark.u32());
    list->AddCircleFilled(b, 3.5f, over.mark.u32());
    const std::string text =
        std::to_string(k) + ": " + length_label(ruler_length_um(ruler.a, ruler.b, image, static_cast<double>(texture.width)));
    const ImVec2 size = ruler_font->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, text.c_str());
    const ImVec2 mid((a.x + b.x) / 2, (a.y + b.y) / 2);
    const ImVec2 box_min = label_inside(ImVec2(mid.x - (size.x + 10) / 2, mid.y - 8 - size.y / 2 - (size.y + 4) / 2),
                                        ImVec2(size.x + 10, size.y + 4), visible_canvas);
    const ImVec2 box_max(box_min.x + size.x + 10, box_min.y + size.y + 4);
    list->AddRectFilled(box_min, box_max, over.ruler_box.u32(), 4.0f);
    list->AddText(ruler_font, 14.0f, ImVec2(box_min.x + 5, box_min.y + 2), over.mark.u32(), text.c_str());
    record_item(DrawnItem{text, ImRect(box_min, box_max), over.mark, FontFamily::Proportional, 14.0f, "ruler"});
  }

  // 7. A click picks the point under the pointer, whatever the tool; the hover text says what it is.
  if (hovered_index) {
    const ImagePoint& p = points[*hovered_index];
    const SpotRow& row = doc.spots[p.row];
    if (released_without_drag) {
      app.selection = {p.row};
      app.picked_spot = p.row;
      app.focus_spot = p.row;
    }
    const std::string text = spot_id(row.spot) + "\n" + row.phase + "\ntotal " + fmt_fixed(row.spot.total, 2) +
                             " wt.%\n" + std::string(evidence_text(p.evidence));
    show_hover_box(text, 0.0f);
    record_item(DrawnItem{text, ImRect(io.MousePos, io.MousePos), palette().text, FontFamily::Proportional, 14.0f,
                          "hover"});
  }
}

}  // namespace quarvel
