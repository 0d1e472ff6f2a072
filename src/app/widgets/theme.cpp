#include "app/widgets/theme.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quarvel {

namespace {

constexpr PictureColours PICTURE{
    .mark = {255, 255, 255},         .shade = {0, 0, 0, 170},          .ruler_box = {0, 0, 0, 190},
    .point_linked = {90, 230, 110},  .point_in_field = {255, 215, 60}, .point_other_session = {150, 160, 175},
    .point_chip = {44, 44, 46},
};

}  // namespace

Palette palette_for(bool dark) {
  if (dark) {
    return Palette{
        .bg = {30, 30, 30},          .panel = {42, 42, 44},     .card = {44, 44, 46},
        .field = {28, 28, 30},       .line = {58, 58, 60},      .text = {245, 245, 247},
        .text_secondary = {152, 152, 157}, .accent = {10, 132, 255}, .on_accent = {255, 255, 255},
        .orange = {255, 159, 10},    .teal = {64, 200, 224},    .indigo = {94, 92, 230},
        .grey = {142, 142, 147},     .green = {48, 209, 88},    .warning = {255, 159, 10},
        .red = {255, 69, 58},        .purple = {176, 124, 245}, .pink = {232, 121, 196},
        .track = {58, 58, 60},       .segment_chosen = {99, 99, 102}, .segment_shadow = {0, 0, 0, 40},
        .segment_hovered = {72, 72, 74}, .row_chosen = {70, 70, 73},
        .radio_off = {58, 58, 60},   .radio_off_rim = {88, 88, 92},
        .slider_rail = {72, 72, 74}, .slider_knob = {229, 229, 234}, .slider_knob_shadow = {0, 0, 0, 90},
        .slider_knob_rim = {0, 0, 0, 0},  // the light knob stands out on the dark page without one
        .picture = PICTURE,
    };
  }
  return Palette{
      .bg = {255, 255, 255},       .panel = {240, 240, 242},  .card = {245, 245, 247},
      .field = {255, 255, 255},    .line = {216, 216, 220},   .text = {29, 29, 31},
      .text_secondary = {110, 110, 115}, .accent = {0, 122, 255}, .on_accent = {255, 255, 255},
      .orange = {224, 120, 0},     .teal = {48, 176, 199},    .indigo = {88, 86, 214},
      .grey = {142, 142, 147},     .green = {36, 138, 61},    .warning = {201, 52, 0},
      .red = {215, 0, 21},         .purple = {176, 124, 245}, .pink = {232, 121, 196},
      .track = {227, 227, 232},    .segment_chosen = {255, 255, 255}, .segment_shadow = {0, 0, 0, 40},
      .segment_hovered = {216, 216, 220}, .row_chosen = {220, 220, 224},
      .radio_off = {255, 255, 255}, .radio_off_rim = {194, 194, 199},
      .slider_rail = {216, 216, 220}, .slider_knob = {255, 255, 255}, .slider_knob_shadow = {0, 0, 0, 45},
      .slider_knob_rim = {196, 196, 201},
      .picture = PICTURE,
  };
}

void install_theme(bool dark) {
  set_dark_theme(dark);
  ImGuiStyle style;  // start from the toolkit's standard look of that theme
  if (dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  const Palette p = palette_for(dark);
  const Rgba text = p.text;
  const Rgba accent = p.accent;
  auto set = [&style](ImGuiCol slot, Rgba c) { style.Colors[slot] = c.vec4(); };

  const Rgba window_bg = dark ? Rgba{44, 44, 46} : Rgba{245, 245, 247};
  const Rgba window_border = dark ? Rgba{58, 58, 60} : Rgba{216, 216, 220};
  const Rgba faint = dark ? Rgba{37, 37, 39} : Rgba{235, 235, 239};
  const Rgba extreme = dark ? Rgba{28, 28, 30} : Rgba{255, 255, 255};
  const Rgba inactive = dark ? Rgba{58, 58, 60} : Rgba{255, 255, 255};  // the fill toolkit buttons use
  const Rgba hovered = dark ? Rgba{72, 72, 74} : Rgba{242, 242, 247};
  const Rgba pressed = dark ? Rgba{84, 84, 86} : Rgba{229, 229, 234};
  const Rgba selection = tint(accent, dark ? 0.45f : 0.22f);

  set(ImGuiCol_Text, text);
  set(ImGuiCol_TextDisabled, p.text_secondary);
  set(ImGuiCol_WindowBg, window_bg);
  set(ImGuiCol_ChildBg, Rgba{0, 0, 0, 0});
  set(ImGuiCol_PopupBg, window_bg);
  set(ImGuiCol_Border, window_border);
  set(ImGuiCol_BorderShadow, Rgba{0, 0, 0, 0});
  set(ImGuiCol_FrameBg, extreme);  // text fields and other framed inputs
  set(ImGuiCol_FrameBgHovered, hovered);
  set(ImGuiCol_FrameBgActive, pressed);
  set(ImGuiCol_TitleBg, window_bg);
  set(ImGuiCol_TitleBgActive, window_bg);
  set(ImGuiCol_TitleBgCollapsed, window_bg);
  set(ImGuiCol_MenuBarBg, window_bg);
  set(ImGuiCol_Button, inactive);
  set(ImGuiCol_ButtonHovered, hovered);
  set(ImGuiCol_ButtonActive, pressed);
  set(ImGuiCol_Header, selection);
  set(ImGuiCol_HeaderHovered, hovered);
  set(ImGuiCol_HeaderActive, pressed);
  set(ImGuiCol_CheckMark, accent);
  set(ImGuiCol_SliderGrab, accent);
  set(ImGuiCol_SliderGrabActive, accent);
  set(ImGuiCol_Separator, window_border);
  set(ImGuiCol_SeparatorHovered, accent);
  set(ImGuiCol_SeparatorActive, accent);
  set(ImGuiCol_ResizeGrip, Rgba{0, 0, 0, 0});
  set(ImGuiCol_ResizeGripHovered, tint(accent, 0.45f));
  set(ImGuiCol_ResizeGripActive, accent);
  set(ImGuiCol_TextSelectedBg, selection);
  set(ImGuiCol_NavHighlight, accent);
  set(ImGuiCol_TableHeaderBg, Rgba{0, 0, 0, 0});
  set(ImGuiCol_TableBorderStrong, window_border);
  set(ImGuiCol_TableBorderLight, window_border);
  set(ImGuiCol_TableRowBg, Rgba{0, 0, 0, 0});
  set(ImGuiCol_TableRowBgAlt, faint);
  set(ImGuiCol_PlotHistogram, accent);
  set(ImGuiCol_PlotLines, accent);
  // Scroll bars float over the content: no track, a handle in the text colour.
  set(ImGuiCol_ScrollbarBg, Rgba{0, 0, 0, 0});
  // Dormant handles are invisible; paint_scroll_handles shows them while the
  // pointer is over their area, the toolkit while one is held.
  set(ImGuiCol_ScrollbarGrab, Rgba{text.r, text.g, text.b, 0});
  set(ImGuiCol_ScrollbarGrabHovered, Rgba{text.r, text.g, text.b, 89});
  set(ImGuiCol_ScrollbarGrabActive, Rgba{text.r, text.g, text.b, 128});
  set(ImGuiCol_ModalWindowDimBg, Rgba{0, 0, 0, dark ? std::uint8_t{110} : std::uint8_t{60}});

  style.WindowRounding = 12.0f;
  style.WindowBorderSize = 1.0f;
  style.PopupRounding = 8.0f;
  style.PopupBorderSize = 1.0f;
  style.ChildRounding = 6.0f;
  style.FrameRounding = 6.0f;
  style.FrameBorderSize = 1.0f;
  style.GrabRounding = 6.0f;
  style.TabRounding = 6.0f;
  style.ItemSpacing = ImVec2(8.0f, 8.0f);
  style.ItemInnerSpacing = ImVec2(8.0f, 8.0f);
  // Buttons have 12 points of room at the sides; interactive rows are 28
  // high with the 14-point body text.
  style.FramePadding = ImVec2(12.0f, 7.0f);
  style.WindowPadding = ImVec2(12.0f, 12.0f);
  style.ScrollbarSize = 9.0f;
  style.ScrollbarRounding = 4.5f;
  style.GrabMinSize = 12.0f;
  style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
  // Geometry rather than a texture for lines: thin polylines (chevrons, check
  // marks) come out the same width at every angle.
  style.AntiAliasedLinesUseTex = false;

  ImGui::GetStyle() = style;
  set_message_colours(dark ? Rgba{255, 159, 10} : Rgba{201, 52, 0}, dark ? Rgba{255, 69, 58} : Rgba{215, 0, 21});
}

void paint_focus_ring() {
  auto rect = keyboard_focus_rect();
  if (!rect) return;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = g.NavWindow;
  if (!window) return;
  ImDrawList* list = window->DrawList;
  ImRect clip = *rect;
  clip.Expand(4.0f);
  list->PushClipRect(clip.Min, clip.Max, false);
  const Rgba ring = tint(palette().accent, 0.45f);
  // A 3-point stroke drawn outside a rectangle 1.5 points out from the widget.
  ImRect outer = *rect;
  outer.Expand(1.5f + 1.5f);
  list->AddRect(outer.Min, outer.Max, ring.u32(), 6.0f + 1.5f, 0, 3.0f);
  list->PopClipRect();
}

namespace {

// Where the toolkit draws the handle of a window's scroll bar. It keeps the
// rectangle to itself, so its arithmetic is repeated here, from the values it
// used when it drew the bar at the window's start.
std::optional<ImRect> scroll_handle_rect(ImGuiWindow* window, ImGuiAxis axis) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImRect frame = ImGui::GetWindowScrollbarRect(window, axis);
  const float width = frame.GetWidth(), height = frame.GetHeight();
  if (width <= 0.0f || height <= 0.0f) return std::nullopt;
  // The toolkit fades the handle out of a bar shorter than a row.
  if (axis == ImGuiAxis_Y && height < ImGui::GetFontSize() + style.FramePadding.y * 2.0f) return std::nullopt;
  ImRect bar = frame;
  bar.Expand(ImVec2(-std::clamp(std::floor((width - 2.0f) * 0.5f), 0.0f, 3.0f),
                    -std::clamp(std::floor((height - 2.0f) * 0.5f), 0.0f, 3.0f)));
  const int a = axis;
  const float length = axis == ImGuiAxis_X ? bar.GetWidth() : bar.GetHeight();
  const float shown = window->InnerRect.Max[a] - window->InnerRect.Min[a];
  const float content = window->ContentSize[a] + window->WindowPadding[a] * 2.0f;
  const float whole = std::max({content, shown, 1.0f});
  const float handle = std::clamp(length * (shown / whole), style.GrabMinSize, length);
  const float ratio = std::clamp(window->Scroll[a] / std::max(1.0f, content - shown), 0.0f, 1.0f);
  const float start = ratio * (length - handle);
  if (axis == ImGuiAxis_X) return ImRect(bar.Min.x + start, bar.Min.y, bar.Min.x + start + handle, bar.Max.y);
  return ImRect(bar.Min.x, bar.Min.y + start, bar.Max.x, bar.Min.y + start + handle);
}

}  // namespace

void paint_scroll_handles() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_ScrollbarGrabHovered);
  // The area under the pointer and every area it scrolls within.
  for (ImGuiWindow* window = g.HoveredWindow; window != nullptr; window = window->ParentWindow) {
    if (!window->Active || window->Hidden || !window->OuterRectClipped.Contains(g.IO.MousePos)) continue;
    for (const ImGuiAxis axis : {ImGuiAxis_X, ImGuiAxis_Y}) {
      if (!(axis == ImGuiAxis_X ? window->ScrollbarX : window->ScrollbarY)) continue;
      // On the bar itself, or held, the toolkit draws the handle.
      const ImGuiID bar = ImGui::GetWindowScrollbarID(window, axis);
      if (g.HoveredId == bar || g.ActiveId == bar) continue;
      const std::optional<ImRect> handle = scroll_handle_rect(window, axis);
      if (!handle) continue;
      // Only as much of the bar as the areas around it show.
      ImRect clip = ImGui::GetWindowScrollbarRect(window, axis);
      clip.ClipWith(window->OuterRectClipped);
      window->DrawList->PushClipRect(clip.Min, clip.Max, false);
      window->DrawList->AddRectFilled(handle->Min, handle->Max, colour, ImGui::GetStyle().ScrollbarRounding);
      window->DrawList->PopClipRect();
    }
  }
}

}  // namespace quarvel
