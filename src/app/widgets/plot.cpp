/*
 * Draws a chart with axes, items and legend as one ImGui widget, and handles panning, zooming and
 * picking on it. show_plot chooses between the automatic bounds and the view the user made, lays
 * out the axes, applies the input, lays them out again and then draws. What must outlast a frame
 * sits in a PlotState found by ImGui context and plot id, which last_plot_transform and
 * reset_plot_view also reach. Drawing goes through a PlotTransform, which pairs the plot area on
 * screen with the bounds shown in it.
 */
#include "app/widgets/plot.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quarvel {
namespace {

constexpr float TICK_TEXT_SIZE = 12.0f;
constexpr float TITLE_TEXT_SIZE = 13.0f;
constexpr float TICK_LENGTH = 4.0f;
constexpr float TOP_PAD = 7.0f;
constexpr float RIGHT_PAD = 10.0f;

// What the widget remembers of each plot between frames.
struct PlotState {
  bool custom_view = false;  // the user panned or zoomed
  // Written on each show_plot call, but read back only while custom_view is set; otherwise the
  // automatic bounds take its place.
  PlotBounds view;
  // The transform of the latest show_plot call, including calls where the plot was scrolled out of
  // sight and not drawn.
  std::optional<PlotTransform> last;
};

// Per ImGui context (the window's and each test's), keyed by plot identity;
// dropped with the context.
std::unordered_map<ImGuiContext*, std::unordered_map<std::string, PlotState>>& all_states() {
  static std::unordered_map<ImGuiContext*, std::unordered_map<std::string, PlotState>> states;
  return states;
}

// Finds or creates the current context's map. The shutdown hook is added only when the entry is
// new, so each context carries one; it erases the entry, and a later context at the same address
// starts without old views. With no current context the entry is made without a hook.
std::unordered_map<std::string, PlotState>& context_states() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  auto [it, fresh] = all_states().try_emplace(context);
  if (fresh && context) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook*) { all_states().erase(ctx); };
    ImGui::AddContextHook(context, &hook);
  }
  return it->second;
}

Rgba point_colour(const PlotPointSeries& series, std::size_t i) {
  if (series.colours.empty()) return palette().text;
  // A list shorter than the points repeats its last colour: with 3 colours, point 5 takes index 2,
  // and a single colour serves the whole series.
  return series.colours[std::min(i, series.colours.size() - 1)];
}

int circle_segments(float radius) {
  if (radius <= 2.0f) return 6;
  // The toolkit's own choice draws from its table of corner points, with no
  // trigonometry per circle: charts of many points stay fast.
  return 0;
}

ImVec2 text_size(ImFont* face, float size, const std::string& text) {
  // FLT_MAX and 0 switch off the width limit and the wrapping, so the result is the text's natural
  // size.
  return face->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
}

// Text turned a quarter to the left (read from bottom to top), centred on `centre`.
void add_text_upwards(ImDrawList* list, ImFont* face, float size, ImVec2 centre, Rgba colour,
                      const std::string& text) {
  const ImVec2 ts = text_size(face, size, text);
  // Vertices from this index on belong to the text added below; the turning loop must not touch
  // those already in the list.
  const int first = list->VtxBuffer.Size;
  // The glyphs are laid out level before they are turned, and the toolkit
  // drops those outside the clip rectangle: widen it sideways to the level
  // text, so a plot at the left edge of its window keeps its whole title.
  const ImVec2 clip_min = list->GetClipRectMin(), clip_max = list->GetClipRectMax();
  // The last argument, false, keeps the new rectangle from being intersected with the current one,
  // which would undo the widening.
  list->PushClipRect(ImVec2(std::min(clip_min.x, centre.x - ts.x * 0.5f), clip_min.y),
                     ImVec2(std::max(clip_max.x, centre.x + ts.x * 0.5f), clip_max.y), false);
  list->AddText(face, size, ImVec2(centre.x - ts.x * 0.5f, centre.y - ts.y * 0.5f), colour.u32(), text.c_str(),
                text.c_str() + text.size());
  list->PopClipRect();
  for (int i = first; i < list->VtxBuffer.Size; ++i) {
    ImVec2& p = list->VtxBuffer[i].pos;
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    // A quarter turn about the centre, with y growing downwards: a vertex 10 to the right (dx 10,
    // dy 0) lands 10 above the centre, and one 5 below (dx 0, dy 5) lands 5 to the right. The end
    // of the text is thus at the top.
    p = ImVec2(centre.x + dy, centre.y - dx);
  }
}

std::string tick_text(const PlotAxis& axis, double value, double step) {
  // An axis's own label function takes precedence and may return an empty text; show_plot then
  // leaves out that tick's mark and label on the x axis.
  return axis.label ? axis.label(value) : default_tick_label(value, step);
}

// Ticks of an axis inside lo..hi, and the step that numbers them.
std::pair<std::vector<double>, double> ticks_for(const PlotAxis& axis, double lo, double hi, int max_count) {
  if (axis.ticks) {
    std::vector<double> inside;
    for (double v : *axis.ticks)
      if (v >= lo && v <= hi) inside.push_back(v);
    // Given ticks have no common step, so 1.0 is passed on to the default labels. Ticks exactly on
    // lo or hi are kept.
    return {inside, 1.0};
  }
  return {axis_ticks(lo, hi, max_count), tick_step(lo, hi, max_count)};
}

// Draws one item according to the type it holds. Non-finite coordinates are skipped before they
// reach the draw list. Most shapes are not cut to the area here: show_plot pushes the clip
// rectangle around these calls.
void draw_item(ImDrawList* list, const PlotTransform& t, const PlotItem& item, ImFont* text_face) {
  const ImRect& area = t.area;
  if (const auto* series = std::get_if<PlotBarSeries>(&item)) {
    // Bars stand on y = 0, wherever that falls on screen. Since screen y grows downwards, a
    // positive bar has its top above base and a negative one below it; the min and max further
    // down put the corners in order for both.
    const float base = t.y_to_screen(0.0);
    for (const PlotBar& bar : series->bars) {
      if (!std::isfinite(bar.x) || !std::isfinite(bar.height) || !std::isfinite(bar.width)) continue;
      const float left = t.x_to_screen(bar.x - bar.width * 0.5);
      const float right = t.x_to_screen(bar.x + bar.width * 0.5);
      const float top = t.y_to_screen(bar.height);
      const ImVec2 a(left, std::min(base, top)), b(right, std::max(base, top));
      // Bars wholly left or right of the area are dropped early; the vertical excess is left to
      // the clip rectangle.
      if (b.x < area.Min.x || a.x > area.Max.x) continue;
      list->AddRectFilled(a, b, bar.fill.u32());
      if (bar.outline.a > 0 && bar.outline_width > 0.0f) list->AddRect(a, b, bar.outline.u32(), 0.0f, 0, bar.outline_width);
    }
  } else if (const auto* series = std::get_if<PlotPointSeries>(&item)) {
    const int segments = circle_segments(series->radius);
    ImRect visible = area;
    // A dot whose centre lies just outside the area can still reach into it, so the test rectangle
    // grows by the radius and the ring's width.
    visible.Expand(series->radius + series->ring_width);
    // A dot of one colour drawn again on the half-pixel of an earlier dot of
    // its series adds nothing to see: large clouds of points draw each place once.
    const bool one_colour = series->filled && series->colours.size() <= 1 && series->points.size() > 256;
    // Two cells per pixel and one for the remainder: a width of 200.3 gives 400 + 1 = 401 cells.
    // Without one_colour the grid is 0 by 0 and takes no memory.
    const int cells_x = one_colour ? static_cast<int>(visible.GetWidth() * 2.0f) + 1 : 0;
    const int cells_y = one_colour ? static_cast<int>(visible.GetHeight() * 2.0f) + 1 : 0;
    std::vector<bool> drawn(static_cast<std::size_t>(cells_x) * static_cast<std::size_t>(cells_y));
    for (std::size_t i = 0; i < series->points.size(); ++i) {
      const PlotPoint& p = series->points[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      const ImVec2 c = t.to_screen(p);
      if (!visible.Contains(c)) continue;
      if (one_colour) {
        // An offset of 10.3 pixels falls in cell 20 and one of 10.6 in cell 21. The clamp keeps
        // rounding at the edges from indexing past the grid.
        const int cx = std::clamp(static_cast<int>((c.x - visible.Min.x) * 2.0f), 0, cells_x - 1);
        const int cy = std::clamp(static_cast<int>((c.y - visible.Min.y) * 2.0f), 0, cells_y - 1);
        // Cells are numbered row by row: with 401 cells across, cx 20 in row 2 is 2 * 401 + 20 =
        // 822.
        const std::size_t cell = static_cast<std::size_t>(cy) * static_cast<std::size_t>(cells_x) + static_cast<std::size_t>(cx);
        if (drawn[cell]) continue;
        drawn[cell] = true;
      }
      // Uses the point's index in the whole series, so points skipped above do not shift the
      // colours of the later ones.
      const ImU32 colour = point_colour(*series, i).u32();
      if (series->filled) {
        list->AddCircleFilled(c, series->radius, colour, segments);
      } else {
        list->AddCircle(c, series->radius, colour, segments, series->ring_width);
      }
    }
  } else if (const auto* bar = std::get_if<PlotErrorBar>(&item)) {
    if (!std::isfinite(bar->x) || !std::isfinite(bar->y_from) || !std::isfinite(bar->y_to)) return;
    const float x = t.x_to_screen(bar->x);
    list->AddLine(ImVec2(x, t.y_to_screen(bar->y_from)), ImVec2(x, t.y_to_screen(bar->y_to)), bar->colour.u32(),
                  bar->width);
  } else if (const auto* line = std::get_if<PlotVLine>(&item)) {
    if (!std::isfinite(line->x)) return;
    const float x = t.x_to_screen(line->x);
    // Spans the area's full height whatever the y bounds are, so the line needs only an x.
    list->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), line->colour.u32(), line->width);
  } else if (const auto* text = std::get_if<PlotText>(&item)) {
    if (!std::isfinite(text->at.x) || !std::isfinite(text->at.y)) return;
    const ImVec2 at = t.to_screen(text->at);
    const ImVec2 ts = text_size(text_face, TICK_TEXT_SIZE, text->text);
    // The text's lower left corner sits on the point, so it reads up and to the right of it.
    list->AddText(text_face, TICK_TEXT_SIZE, ImVec2(at.x, at.y - ts.y), text->colour.u32(), text->text.c_str(),
                  text->text.c_str() + text->text.size());
  }
}

// Draws the box in the top right corner of the area, 6 pixels from both edges, sized to its
// longest name. It has no upper limit, so many or long names can make it larger than the plot
// area.
void draw_legend(ImDrawList* list, const ImRect& area, const std::vector<LegendEntry>& entries, Rgba fill,
                 Rgba text_colour, ImFont* face) {
  if (entries.empty()) return;
  constexpr float pad = 6.0f, dot = 4.0f, gap = 6.0f;
  const float line = text_size(face, TICK_TEXT_SIZE, "Ag").y + 4.0f;
  float width = 0.0f;
  for (const LegendEntry& e : entries) width = std::max(width, text_size(face, TICK_TEXT_SIZE, e.name).x);
  // With names up to 50 wide, the box is 12 + 8 + 6 + 50 = 76 wide; two entries on lines of 16
  // make it 12 + 32 = 44 high.
  const ImVec2 size(pad * 2.0f + dot * 2.0f + gap + width, pad * 2.0f + line * static_cast<float>(entries.size()));
  const ImVec2 max(area.Max.x - 6.0f, area.Min.y + 6.0f + size.y);
  const ImVec2 min(max.x - size.x, area.Min.y + 6.0f);
  Rgba back = fill;
  back.a = 191;  // 75 % opacity
  list->AddRectFilled(min, max, back.u32(), 4.0f);
  float y = min.y + pad;
  for (const LegendEntry& e : entries) {
    const ImVec2 ts = text_size(face, TICK_TEXT_SIZE, e.name);
    const ImVec2 centre(min.x + pad + dot, y + line * 0.5f);
    if (e.ring) {
      list->AddCircle(centre, dot - 0.5f, e.colour.u32(), 0, 1.5f);
    } else {
      list->AddCircleFilled(centre, dot, e.colour.u32(), 10);
    }
    // Centres the name within its line, level with the dot, whose centre is at half the line's
    // height.
    const ImVec2 at(min.x + pad + dot * 2.0f + gap, y + (line - ts.y) * 0.5f);
    list->AddText(face, TICK_TEXT_SIZE, at, text_colour.u32(), e.name.c_str(), e.name.c_str() + e.name.size());
    record_item(DrawnItem{e.name, ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)), e.colour, FontFamily::Proportional,
                          TICK_TEXT_SIZE, "legend"});
    y += line;
  }
}

}  // namespace

// Collects the x and y ranges of the items and passes each through widen_range with the margin. A
// vertical line counts in x only, and text items do not count at all, so a text placed beyond the
// data does not stretch the view.
PlotBounds auto_bounds(const PlotItems& items, double margin) {
  DataRange x, y;
  for (const PlotItem& item : items.items) {
    if (const auto* series = std::get_if<PlotBarSeries>(&item)) {
      for (const PlotBar& bar : series->bars) {
        if (!std::isfinite(bar.x) || !std::isfinite(bar.height)) continue;
        // The bar's edges count rather than its centre, so the outermost bars are not cut in half:
        // a bar at 3 of width 1 covers 2.5 to 3.5.
        x.include(bar.x - bar.width * 0.5);
        x.include(bar.x + bar.width * 0.5);
        y.include(bar.height);
      }
      // Bars are drawn from zero, so zero must be in range: heights of 3 to 5 give 0 to 5 before
      // widening.
      if (!series->bars.empty()) y.include(0.0);
    } else if (const auto* series = std::get_if<PlotPointSeries>(&item)) {
      for (const PlotPoint& p : series->points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        x.include(p.x);
        y.include(p.y);
      }
    } else if (const auto* bar = std::get_if<PlotErrorBar>(&item)) {
      if (!std::isfinite(bar->x)) continue;
      x.include(bar->x);
      y.include(bar->y_from);
      y.include(bar->y_to);
    } else if (const auto* line = std::get_if<PlotVLine>(&item)) {
      x.include(line->x);
    }
  }
  const auto [x0, x1] = widen_range(x, margin);
  const auto [y0, y1] = widen_range(y, margin);
  return PlotBounds{x0, x1, y0, y1};
}

// Lists the named bar and point series in item order. Series sharing a name make one entry, which
// keeps the colour and marker of the first; unnamed series are left out.
std::vector<LegendEntry> legend_entries(const PlotItems& items) {
  std::vector<LegendEntry> entries;
  auto add = [&](const std::string& name, Rgba colour, bool ring = false) {
    if (name.empty()) return;
    for (const LegendEntry& e : entries)
      if (e.name == name) return;
    entries.push_back(LegendEntry{name, colour, ring});
  };
  for (const PlotItem& item : items.items) {
    if (const auto* bars = std::get_if<PlotBarSeries>(&item)) {
      // The first bar's fill stands for the whole series; a series without bars still gets an
      // entry, in the text colour.
      add(bars->name, bars->bars.empty() ? palette().text : bars->bars.front().fill);
    } else if (const auto* points = std::get_if<PlotPointSeries>(&item)) {
      add(points->name, point_colour(*points, 0), !points->filled);
    }
  }
  return entries;
}

// Gives the transform from the latest show_plot call with this id in the current context, or
// nothing if there has been none. It looks up with find so that asking does not create a state.
std::optional<PlotTransform> last_plot_transform(const char* id) {
  auto& states = context_states();
  auto it = states.find(id);
  if (it == states.end()) return std::nullopt;
  return it->second.last;
}

// Only clears the flag; the next show_plot call then picks the automatic bounds and overwrites the
// stored view. An unknown id is ignored.
void reset_plot_view(const char* id) {
  auto& states = context_states();
  auto it = states.find(id);
  if (it != states.end()) it->second.custom_view = false;
}

// Runs one plot for one frame. Input is read against the layout of the view the user was looking
// at, and only then is the new view laid out and drawn, so a drag or zoom shows in the same frame.
// The state and the response are complete before drawing starts, which lets the hidden case return
// early.
PlotResponse show_plot(const char* id, const PlotOptions& options, const PlotItems& items) {
  const Palette p = palette();
  const Rgba axis_colour = options.axis_text.value_or(p.text_secondary);
  const Rgba fill = options.fill.value_or(p.field);
  ImFont* tick_face = font(FontFamily::Proportional, TICK_TEXT_SIZE);
  ImFont* title_face = font(FontFamily::Proportional, TITLE_TEXT_SIZE);
  const float tick_h = text_size(tick_face, TICK_TEXT_SIZE, "0").y;
  const float title_h = text_size(title_face, TITLE_TEXT_SIZE, "Ag").y;

  // Creates the state on first use. The reference stays valid for the whole call, since an
  // unordered_map does not move its elements when it grows.
  PlotState& state = context_states()[id];
  const PlotBounds automatic = options.bounds.value_or(auto_bounds(items, options.margin));
  // With both kinds of interaction off the user would have no way back from a custom view, so it
  // is dropped.
  if (!(options.pan || options.zoom)) state.custom_view = false;
  PlotBounds view = state.custom_view ? state.view : automatic;

  // The widget's rectangle and the plot area inside it.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  if (options.max_width > 0.0f) width = std::min(width, options.max_width);
  const float height = std::max(options.height, 40.0f);
  const ImRect widget(origin, ImVec2(origin.x + width, origin.y + height));
  // With tick text 12 high and a title 13 high this is 4 + 2 + 12 + 17 + 2 = 37 pixels, or 20
  // without a title.
  const float bottom_margin =
      TICK_LENGTH + 2.0f + tick_h + (options.x.title.empty() ? 0.0f : 4.0f + title_h) + 2.0f;
  const float area_top = origin.y + TOP_PAD;
  const float area_bottom = std::max(widget.Max.y - bottom_margin, area_top + 10.0f);
  // One tick for about every 26 pixels, at least 2: an area 260 high asks for up to 10.
  const int y_count = std::max(2, static_cast<int>((area_bottom - area_top) / 26.0f));

  // Lays out the y axis for the given bounds. The bounds decide the ticks, the ticks their texts,
  // and the widest text the left margin, so the plot area itself depends on the view and has to be
  // worked out again whenever the view changes.
  auto layout = [&](const PlotBounds& bounds) {
    auto [y_ticks, y_step] = ticks_for(options.y, bounds.y_min, bounds.y_max, y_count);
    float label_w = 0.0f;
    std::vector<std::string> y_texts;
    for (double v : y_ticks) {
      y_texts.push_back(tick_text(options.y, v, y_step));
      label_w = std::max(label_w, text_size(tick_face, TICK_TEXT_SIZE, y_texts.back()).x);
    }
    // With a title 13 high and labels up to 30 wide: 21 + 30 + 4 + 4 = 59 pixels to the left of
    // the area.
    const float left_margin = (options.y.title.empty() ? 2.0f : title_h + 8.0f) + label_w + TICK_LENGTH + 4.0f;
    const ImRect area(ImVec2(origin.x + left_margin, area_top),
                      ImVec2(std::max(widget.Max.x - RIGHT_PAD, origin.x + left_margin + 10.0f), area_bottom));
    return std::tuple(PlotTransform{area, bounds}, std::move(y_ticks), std::move(y_texts));
  };

  // Interaction, on the layout of the view as it stood.
  PlotTransform transform = std::get<0>(layout(view));
  ImGui::PushID(id);
  ImGui::SetCursorScreenPos(transform.area.Min);
  // The button covers the plot area alone, so axis labels and titles do not react. ImGui asserts
  // on an invisible button of zero size, hence the lower limit of 1.
  const bool released = ImGui::InvisibleButton("##plot area", ImVec2(std::max(transform.area.GetWidth(), 1.0f),
                                                                     std::max(transform.area.GetHeight(), 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  ImGui::PopID();
  const ImGuiIO& io = ImGui::GetIO();
  bool panned = false;
  // The threshold keeps a slight tremble during a click from moving the view.
  if (options.pan && active && ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
    // Set even on frames where the held pointer rests, as the drag is still going on.
    panned = true;
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) {
      // The pointer's movement is in pixels, so it goes along with the transform it was made on.
      view = pan_bounds(view, transform, io.MouseDelta);
      state.custom_view = true;
    }
  }
  if (options.zoom && hovered && io.KeyCtrl) {
    // Claims the wheel for this item as long as Ctrl is held over it, even before the wheel turns,
    // so that the window around it does not scroll as well.
    ImGui::SetItemUsingMouseWheel();
    if (io.MouseWheel != 0.0f) {
      view = zoom_bounds(view, transform.to_plot(io.MousePos), wheel_zoom_factor(io.MouseWheel));
      state.custom_view = true;
    }
  }
  // Comes after panning and zooming so that a double click overrides whatever they did to the view
  // in this frame.
  if ((options.pan || options.zoom) && hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    state.custom_view = false;
    view = automatic;
  }
  state.view = view;

  // The view of this frame.
  auto [t, y_ticks, y_texts] = layout(view);
  transform = t;
  state.last = transform;
  const ImRect& area = transform.area;

  PlotResponse response;
  response.transform = transform;
  response.hovered = hovered;
  if (hovered) {
    response.pointer = transform.to_plot(io.MousePos);
    // The search radius shrinks to the best distance so far: with a pick radius of 8 and a hit 5
    // pixels away in one series, the next series is searched within 5. The point found is thus the
    // nearest across all series.
    float best = options.pick_radius;
    for (std::size_t i = 0; i < items.items.size(); ++i) {
      const auto* series = std::get_if<PlotPointSeries>(&items.items[i]);
      if (!series) continue;
      auto nearest = nearest_point(series->points, transform, io.MousePos, best);
      if (!nearest) continue;
      const ImVec2 s = transform.to_screen(series->points[*nearest]);
      best = std::hypot(s.x - io.MousePos.x, s.y - io.MousePos.y);
      response.hovered_point = PointRef{i, *nearest};
    }
  }
  // On the frame of release the button is no longer active, so panned is false. ImGui still holds
  // the greatest distance since the press, which tells the end of a drag from a click. Without
  // options.pan, a drag released over the area counts as a click.
  const bool pan_ended = options.pan && ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
  if (released && !pan_ended && !panned) response.clicked = transform.to_plot(io.MousePos);

  // Drawing: nothing of a plot scrolled out of sight.
  if (!ImGui::IsRectVisible(widget.Min, widget.Max)) {
    ImGui::SetCursorScreenPos(origin);
    // A hidden plot still takes its full space, or the page's scroll height would jump as plots go
    // in and out of sight.
    ImGui::Dummy(ImVec2(width, height));
    response.widget = item_response(false);
    return response;
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(area.Min, area.Max, fill.u32(), 4.0f);
  const Rgba grid = p.line;
  for (std::size_t i = 0; i < y_ticks.size(); ++i) {
    const float y = transform.y_to_screen(y_ticks[i]);
    list->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), grid.u32());
    list->AddLine(ImVec2(area.Min.x - TICK_LENGTH, y), ImVec2(area.Min.x, y), axis_colour.u32());
    const ImVec2 ts = text_size(tick_face, TICK_TEXT_SIZE, y_texts[i]);
    const ImVec2 at(area.Min.x - TICK_LENGTH - 3.0f - ts.x, y - ts.y * 0.5f);
    list->AddText(tick_face, TICK_TEXT_SIZE, at, axis_colour.u32(), y_texts[i].c_str());
    record_item(DrawnItem{y_texts[i], ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)), axis_colour,
                          FontFamily::Proportional, TICK_TEXT_SIZE, "tick"});
  }
  // One tick for about every 64 pixels, at least 2, since labels need more room sideways than in
  // height: 640 pixels ask for up to 10.
  const int x_count = std::max(2, static_cast<int>(area.GetWidth() / 64.0f));
  auto [x_ticks, x_step] = ticks_for(options.x, view.x_min, view.x_max, x_count);
  float last_right = -FLT_MAX;
  for (double v : x_ticks) {
    const float x = transform.x_to_screen(v);
    // Ticks given by the caller get no vertical grid line, only a mark and a label.
    if (!options.x.ticks) list->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), grid.u32());
    const std::string text = tick_text(options.x, v, x_step);
    if (text.empty()) continue;
    list->AddLine(ImVec2(x, area.Max.y), ImVec2(x, area.Max.y + TICK_LENGTH), axis_colour.u32());
    const ImVec2 ts = text_size(tick_face, TICK_TEXT_SIZE, text);
    float left = std::clamp(x - ts.x * 0.5f, widget.Min.x, widget.Max.x - ts.x);
    // A text that would run into the one before it is left out.
    if (left < last_right + 4.0f) continue;
    // Only drawn texts move this limit. After one ending at 100, a text starting at 102 is left
    // out, and the next is again measured against 100. The tick mark of a dropped text remains.
    last_right = left + ts.x;
    const ImVec2 at(left, area.Max.y + TICK_LENGTH + 2.0f);
    list->AddText(tick_face, TICK_TEXT_SIZE, at, axis_colour.u32(), text.c_str(), text.c_str() + text.size());
    record_item(DrawnItem{text, ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)), axis_colour, FontFamily::Proportional,
                          TICK_TEXT_SIZE, "tick"});
  }
  // The zero line is drawn only strictly inside the view; at either limit it would coincide with
  // the area's edge.
  if (view.y_min < 0.0 && view.y_max > 0.0) {
    Rgba zero = axis_colour;
    zero.a = 150;
    const float y = transform.y_to_screen(0.0);
    list->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), zero.u32());
  }

  // Here true intersects with the current clip rectangle, so items of a half-scrolled plot stay
  // inside the window too.
  list->PushClipRect(area.Min, area.Max, true);
  for (const PlotItem& item : items.items) draw_item(list, transform, item, tick_face);
  list->PopClipRect();
  list->AddRect(area.Min, area.Max, p.line.u32(), 4.0f);
  // Drawn after the items and outside their clip rectangle, so the legend lies on top of the data.
  if (options.legend) draw_legend(list, area, legend_entries(items), fill, axis_colour, tick_face);

  if (!options.x.title.empty()) {
    const ImVec2 ts = text_size(title_face, TITLE_TEXT_SIZE, options.x.title);
    // The inner max keeps the clamp's upper limit from falling below its lower one when the title
    // is wider than the widget; the title then starts at the left edge.
    const float left = std::clamp(area.GetCenter().x - ts.x * 0.5f, widget.Min.x, std::max(widget.Min.x, widget.Max.x - ts.x));
    const ImVec2 at(left, widget.Max.y - 2.0f - ts.y);
    list->AddText(title_face, TITLE_TEXT_SIZE, at, axis_colour.u32(), options.x.title.c_str());
    record_item(DrawnItem{options.x.title, ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)), axis_colour,
                          FontFamily::Proportional, TITLE_TEXT_SIZE, "axis title"});
  }
  if (!options.y.title.empty()) {
    const ImVec2 ts = text_size(title_face, TITLE_TEXT_SIZE, options.y.title);
    // Once turned, the title's height becomes its width on screen, so half of ts.y plus 2 places
    // it just inside the left edge, in the room that layout reserved.
    const ImVec2 centre(widget.Min.x + 2.0f + ts.y * 0.5f, area.GetCenter().y);
    add_text_upwards(list, title_face, TITLE_TEXT_SIZE, centre, axis_colour, options.y.title);
    record_item(DrawnItem{options.y.title,
                          ImRect(ImVec2(centre.x - ts.y * 0.5f, centre.y - ts.x * 0.5f),
                                 ImVec2(centre.x + ts.y * 0.5f, centre.y + ts.x * 0.5f)),
                          axis_colour, FontFamily::Proportional, TITLE_TEXT_SIZE, "axis title"});
  }
  record_item(DrawnItem{id, area, fill, FontFamily::Proportional, 0.0f, "plot"});

  // The widget takes its whole rectangle in the layout.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(width, height));
  response.widget = item_response(false);
  return response;
}

}  // namespace quarvel
