#include "app/toolkit/toolkit.h"

#include <GLFW/glfw3.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>
#include <span>
#include <utility>
#include <vector>
#include <unordered_map>

#include "platform/fonts.h"

namespace quarvel {
namespace {

struct FaceTable {
  std::map<int, ImFont*> proportional, bold, monospace;
};

// What the layer keeps per ImGui context.
struct LayerState {
  FaceTable faces;
  bool dark = true;
  Rgba warning{255, 159, 10, 255};
  Rgba error{255, 69, 58, 255};
  ImRect remaining;
  std::unordered_map<ImGuiID, float> panel_heights;
  std::unordered_map<ImGuiID, float> panel_openness;
  bool recording = false;
  std::vector<DrawnItem> recorded;
  std::unordered_map<ImGuiID, std::string> texts;
  // The item held when the frame's drag began, and the last item that said
  // its drag keeps the views, with the frame it said so in.
  ImGuiID dragged = 0;
  ImGuiID keeps_views = 0;
  int keeps_views_frame = -1;
};

std::unordered_map<ImGuiContext*, LayerState>& states() {
  static std::unordered_map<ImGuiContext*, LayerState> map;
  return map;
}

LayerState& state() { return states()[ImGui::GetCurrentContext()]; }

std::mutex repaint_mutex;
std::function<void()> repaint_hook;
std::atomic<bool> repaint_wanted{false};

// The characters a face maps, ascending. ImGui's characters are 16 bits, so
// only the Basic Multilingual Plane counts.
std::vector<char32_t> face_characters(std::span<const std::uint8_t> face) {
  std::vector<char32_t> characters;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return characters;
  FT_Face loaded = nullptr;
  if (FT_New_Memory_Face(library, face.data(), static_cast<FT_Long>(face.size()), 0, &loaded) == 0) {
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(loaded, &glyph); glyph != 0; c = FT_Get_Next_Char(loaded, c, &glyph))
      if (c >= 0x20 && c <= 0xFFFF) characters.push_back(static_cast<char32_t>(c));
    FT_Done_Face(loaded);
  }
  FT_Done_FreeType(library);
  std::sort(characters.begin(), characters.end());
  return characters;
}

// ImGui's form of a set of characters: first and last of each run, then 0.
std::vector<ImWchar> glyph_ranges(const std::vector<char32_t>& characters) {
  std::vector<ImWchar> ranges;
  for (std::size_t i = 0; i < characters.size();) {
    std::size_t j = i;
    while (j + 1 < characters.size() && characters[j + 1] == characters[j] + 1) ++j;
    ranges.push_back(static_cast<ImWchar>(characters[i]));
    ranges.push_back(static_cast<ImWchar>(characters[j]));
    i = j + 1;
  }
  ranges.push_back(0);
  return ranges;
}

// The fallback face fills in for what Liberation Sans lacks, block by block:
// every character costs a glyph in each face it is baked into, and the atlas
// is built when the window opens. The body face, which shows the user's names
// and notes, gets the scripts and signs names are written with; the other
// sizes and the bold face, which show the program's own texts and names in
// headings, get what those use.
using Block = std::pair<char32_t, char32_t>;
constexpr Block FALLBACK_IN_THE_BODY_FACE[] = {
    {0x0180, 0x024F},  // Latin Extended-B
    {0x02B0, 0x02FF},  // spacing modifier letters
    {0x0370, 0x052F},  // Greek, Cyrillic and its supplement
    {0x1E00, 0x1EFF},  // Latin Extended Additional (Vietnamese)
    {0x2000, 0x206F},  // general punctuation
    {0x2070, 0x209F},  // superscripts and subscripts
    {0x2100, 0x218F},  // letterlike symbols and number forms
    {0x2190, 0x22FF},  // arrows and mathematical operators
    {0x25A0, 0x25FF},  // geometric shapes
    {0xFFFD, 0xFFFD},  // the replacement character of unreadable text
};
constexpr Block FALLBACK_IN_EVERY_FACE[] = {
    {0x2070, 0x209F},  // superscripts and subscripts: Fe₂O₃, δ¹⁸O
    {0x25A0, 0x25FF},  // geometric shapes: ◀ ▶
    {0xFFFD, 0xFFFD},
};

struct FaceRanges {
  std::vector<ImWchar> regular, bold;                                   // every character each face holds
  std::vector<ImWchar> body_fallback, regular_fallback, bold_fallback;  // what the fallback adds
};

const FaceRanges& face_ranges() {
  static const FaceRanges ranges = [] {
    const auto regular = face_characters(ui_regular_font());
    const auto bold = face_characters(ui_bold_font());
    const auto fallback = face_characters(ui_fallback_font());
    const auto missing_from = [&](const std::vector<char32_t>& face, std::span<const Block> blocks) {
      std::vector<char32_t> added;
      for (const char32_t c : fallback) {
        const bool wanted = std::any_of(blocks.begin(), blocks.end(),
                                        [c](const Block& block) { return c >= block.first && c <= block.second; });
        if (wanted && !std::binary_search(face.begin(), face.end(), c)) added.push_back(c);
      }
      return glyph_ranges(added);
    };
    return FaceRanges{glyph_ranges(regular), glyph_ranges(bold), missing_from(regular, FALLBACK_IN_THE_BODY_FACE),
                      missing_from(regular, FALLBACK_IN_EVERY_FACE), missing_from(bold, FALLBACK_IN_EVERY_FACE)};
  }();
  return ranges;
}

ImFont* nearest(const std::map<int, ImFont*>& table, float size) {
  if (table.empty()) return ImGui::GetFont();
  int wanted = static_cast<int>(std::lround(size));
  auto it = table.lower_bound(wanted);
  if (it == table.end()) return std::prev(it)->second;
  if (it->first == wanted || it == table.begin()) return it->second;
  auto below = std::prev(it);
  return (wanted - below->first <= it->first - wanted) ? below->second : it->second;
}

enum class Edge { None, Top, Bottom, Right };

// The separator line on the panel's edge that faces the rest of the window,
// drawn in the panel's own layer, outside its content clip.
void draw_edge_line(const ImRect& rect, Edge edge, Rgba colour) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PushClipRect(rect.Min, rect.Max, false);
  // One-pixel filled strips rather than lines: crisp, without anti-aliased fringes.
  const ImU32 c = colour.u32();
  switch (edge) {
    case Edge::Top: list->AddRectFilled(rect.Min, ImVec2(rect.Max.x, rect.Min.y + 1.0f), c); break;
    case Edge::Bottom: list->AddRectFilled(ImVec2(rect.Min.x, rect.Max.y - 1.0f), rect.Max, c); break;
    case Edge::Right: list->AddRectFilled(ImVec2(rect.Max.x - 1.0f, rect.Min.y), rect.Max, c); break;
    case Edge::None: break;
  }
  list->PopClipRect();
}

constexpr ImGuiWindowFlags panel_flags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus |
    ImGuiWindowFlags_NoScrollWithMouse;

// Draws one panel as a borderless ImGui window on `rect`; returns the height
// its content took, margins included.
float panel_window(const char* id, const ImRect& rect, const PanelStyle& style, const std::function<void()>& body,
                   Edge edge) {
  ImGui::SetNextWindowPos(rect.Min);
  ImGui::SetNextWindowSize(ImVec2(std::max(rect.GetWidth(), 1.0f), std::max(rect.GetHeight(), 1.0f)));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, style.fill.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  float used = 0.0f;
  if (ImGui::Begin(id, nullptr, panel_flags)) {
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor();
    if (body) body();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    used = window->DC.CursorMaxPos.y - window->Pos.y + style.margin.y;
    if (style.separator) draw_edge_line(rect, edge, style.separator_colour);
  } else {
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor();
  }
  ImGui::End();
  return used;
}

float content_height(const char* id, const PanelStyle& style, const std::function<void()>& body, bool top) {
  LayerState& s = state();
  ImGuiID key = ImGui::GetID(id);
  auto known = s.panel_heights.find(key);
  // Before the first frame the content is unknown: a single row is a fair guess.
  float height = known != s.panel_heights.end() ? known->second
                                                : ImGui::GetFrameHeight() + 2.0f * style.margin.y;
  height = std::min(height, s.remaining.GetHeight());
  ImRect rect = top ? ImRect(s.remaining.Min, ImVec2(s.remaining.Max.x, s.remaining.Min.y + height))
                    : ImRect(ImVec2(s.remaining.Min.x, s.remaining.Max.y - height), s.remaining.Max);
  float used = panel_window(id, rect, style, body, top ? Edge::Bottom : Edge::Top);
  if (used > 0.0f && std::fabs(used - height) > 0.5f) {
    s.panel_heights[key] = used;
    repaint_wanted = true;  // the next frame settles the new height
  } else if (known == s.panel_heights.end()) {
    s.panel_heights[key] = height;
  }
  return rect.GetHeight();
}

}  // namespace

Rgba tint(Rgba c, float f) {
  auto channel = [f](std::uint8_t v) {
    float x = static_cast<float>(v) * f + 0.5f;
    x = std::clamp(x, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(x);
  };
  return Rgba{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

void install_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  LayerState& s = state();
  s.faces = FaceTable{};
  io.Fonts->Clear();
  const FaceRanges& ranges = face_ranges();
  // Each face is Liberation Sans with every character it holds, and the
  // fallback face merged in for some of what it lacks.
  auto add = [&](std::span<const std::uint8_t> data, float size, const std::vector<ImWchar>& characters,
                 const std::vector<ImWchar>& fallback) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes are part of the program
    config.OversampleH = 2;
    config.OversampleV = 1;
    ImFont* face = io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                                  static_cast<int>(data.size()), size, &config, characters.data());
    if (fallback.size() > 1) {
      config.MergeMode = true;
      const std::span<const std::uint8_t> extra = ui_fallback_font();
      io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(extra.data()), static_cast<int>(extra.size()), size,
                                     &config, fallback.data());
    }
    return face;
  };
  // The default font comes first: proportional 14 is the body text.
  s.faces.proportional[14] = add(ui_regular_font(), 14.0f, ranges.regular, ranges.body_fallback);
  for (int size : {11, 12, 13, 17})
    s.faces.proportional[size] = add(ui_regular_font(), static_cast<float>(size), ranges.regular, ranges.regular_fallback);
  for (int size : {12, 13, 14, 15, 16, 17, 21, 24, 27})
    s.faces.bold[size] = add(ui_bold_font(), static_cast<float>(size), ranges.bold, ranges.bold_fallback);
  ImFontConfig mono;
  mono.SizePixels = 13.0f;
  s.faces.monospace[13] = io.Fonts->AddFontDefault(&mono);
  io.FontDefault = s.faces.proportional[14];
  io.Fonts->Build();
}

ImFont* font(FontFamily family, float size) {
  const FaceTable& faces = state().faces;
  switch (family) {
    case FontFamily::Bold: return nearest(faces.bold, size);
    case FontFamily::Monospace: return nearest(faces.monospace, size);
    case FontFamily::Proportional: break;
  }
  return nearest(faces.proportional, size);
}

Response item_response(bool clicked, bool changed) {
  Response r;
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  r.clicked = clicked;
  r.active = ImGui::IsItemActive();
  r.changed = changed;
  return r;
}

void set_repaint_hook(std::function<void()> hook) {
  std::lock_guard lock(repaint_mutex);
  repaint_hook = std::move(hook);
}

void request_repaint_from_any_thread() {
  repaint_wanted = true;
  std::lock_guard lock(repaint_mutex);
  if (repaint_hook) repaint_hook();
}

bool take_repaint_request() { return repaint_wanted.exchange(false); }

bool key_pressed(int key) {
  if (key < 0 || key >= IM_ARRAYSIZE(ImGuiIO::KeysDown)) return false;
  return ImGui::IsKeyPressed(key, false);
}

bool consume_shortcut(int key, bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || (shift && !io.KeyShift)) return false;
  if (!key_pressed(key)) return false;
  // A held key with a duration just above zero reads as neither pressed nor
  // repeating, and keeps counting up on the next frames as a held key does.
  io.KeysDownDuration[key] = FLT_MIN;
  return true;
}

ImGuiID keyboard_focus_id() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID) return g.ActiveId;
  return 0;
}

InputEdit input_may_edit() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  LayerState& s = state();
  s.dragged = 0;
  if (!io.InputQueueCharacters.empty()) return InputEdit::Any;
  for (bool down : io.KeysDown)
    if (down) return InputEdit::Any;
  for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key)
    if (io.KeysDownDurationPrev[key] >= 0.0f) return InputEdit::Any;  // let go this frame
  bool held = false;
  for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
    if (io.MouseClicked[button] || io.MouseReleased[button]) return InputEdit::Any;
    held |= io.MouseDown[button];
  }
  if (!held || (io.MouseDelta.x == 0.0f && io.MouseDelta.y == 0.0f)) return InputEdit::None;
  // Dragging a scroll bar moves the view only.
  ImGuiWindow* window = g.ActiveIdWindow;
  const bool scroll_bar = window && g.ActiveId != 0 &&
                          (g.ActiveId == ImGui::GetWindowScrollbarID(window, ImGuiAxis_X) ||
                           g.ActiveId == ImGui::GetWindowScrollbarID(window, ImGuiAxis_Y));
  if (scroll_bar) return InputEdit::None;
  s.dragged = g.ActiveId;
  return InputEdit::Drag;
}

void drag_keeps_views() {
  if (!ImGui::IsItemActive()) return;
  LayerState& s = state();
  s.keeps_views = ImGui::GetActiveID();
  s.keeps_views_frame = ImGui::GetFrameCount();
}

bool input_may_change_views(InputEdit input) {
  if (input != InputEdit::Drag) return input == InputEdit::Any || widget_edited_this_frame();
  const LayerState& s = state();
  // A drag over no item may still be taken by code that reads the pointer
  // itself: only a held item can vouch for its drag.
  const bool kept = s.dragged != 0 && s.dragged == ImGui::GetActiveID() && s.keeps_views == s.dragged &&
                    s.keeps_views_frame == ImGui::GetFrameCount();
  return !kept;
}

bool widget_edited_this_frame() { return ImGui::GetCurrentContext()->ActiveIdHasBeenEditedThisFrame; }

std::optional<ImRect> keyboard_focus_rect() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiID id = keyboard_focus_id();
  if (id == 0 || g.NavId != id || !g.NavIdIsAlive || !g.NavWindow) return std::nullopt;
  ImRect rect = g.NavWindow->NavRectRel[0];
  // Kept relative to where the window's content starts (padding and scroll included).
  rect.Translate(g.NavWindow->DC.CursorStartPos);
  return rect;
}

void begin_panels() {
  ImGuiIO& io = ImGui::GetIO();
  state().remaining = ImRect(ImVec2(0, 0), io.DisplaySize);
}

ImRect remaining_rect() { return state().remaining; }

void top_panel(const char* id, const PanelStyle& style, const std::function<void()>& body) {
  float h = content_height(id, style, body, true);
  state().remaining.Min.y += h;
}

void bottom_panel(const char* id, const PanelStyle& style, const std::function<void()>& body) {
  float h = content_height(id, style, body, false);
  state().remaining.Max.y -= h;
}

void left_panel(const char* id, float width, const PanelStyle& style, const std::function<void()>& body) {
  LayerState& s = state();
  width = std::min(width, s.remaining.GetWidth());
  ImRect rect(s.remaining.Min, ImVec2(s.remaining.Min.x + width, s.remaining.Max.y));
  panel_window(id, rect, style, body, Edge::Right);
  s.remaining.Min.x += width;
}

bool animated_left_panel(const char* id, bool shown, float width, const PanelStyle& style,
                         const std::function<void()>& body) {
  LayerState& s = state();
  ImGuiID key = ImGui::GetID(id);
  auto [it, fresh] = s.panel_openness.try_emplace(key, shown ? 1.0f : 0.0f);
  float& openness = it->second;
  constexpr float animation_seconds = 1.0f / 12.0f;
  float step = ImGui::GetIO().DeltaTime / animation_seconds;
  openness = shown ? std::min(1.0f, openness + step) : std::max(0.0f, openness - step);
  if (openness <= 0.0f) return false;
  if (openness < 1.0f) {
    repaint_wanted = true;
    left_panel(id, width * openness, style, nullptr);
    return false;
  }
  left_panel(id, width, style, body);
  return true;
}

void central_panel(const char* id, const PanelStyle& style, const std::function<void()>& body) {
  LayerState& s = state();
  panel_window(id, s.remaining, style, body, Edge::None);
}

std::string& remembered_text(ImGuiID id) { return state().texts[id]; }

void set_recording(bool on) { state().recording = on; }
void clear_recorded_items() { state().recorded.clear(); }
const std::vector<DrawnItem>& recorded_items() { return state().recorded; }
void record_item(DrawnItem item) {
  LayerState& s = state();
  if (s.recording) s.recorded.push_back(std::move(item));
}
void record_last_item(const std::string& text, const std::string& kind, Rgba colour) {
  LayerState& s = state();
  if (!s.recording) return;
  ImFont* face = ImGui::GetFont();
  FontFamily family = FontFamily::Proportional;
  for (const auto& [size, f] : s.faces.bold)
    if (f == face) family = FontFamily::Bold;
  for (const auto& [size, f] : s.faces.monospace)
    if (f == face) family = FontFamily::Monospace;
  s.recorded.push_back(DrawnItem{text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), colour, family,
                                 ImGui::GetFontSize(), kind});
}

bool dark_theme() { return state().dark; }
void set_dark_theme(bool dark) { state().dark = dark; }
Rgba warning_text_colour() { return state().warning; }
Rgba error_text_colour() { return state().error; }
void set_message_colours(Rgba warning, Rgba error) {
  LayerState& s = state();
  s.warning = warning;
  s.error = error;
}

void configure_context() {
  states()[ImGui::GetCurrentContext()] = LayerState{};
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  // A click on a number field starts typing into it; a drag changes it.
  io.ConfigDragClickToInputText = true;
  const std::pair<ImGuiKey, int> keys[] = {
      {ImGuiKey_Tab, GLFW_KEY_TAB},         {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
      {ImGuiKey_RightArrow, GLFW_KEY_RIGHT}, {ImGuiKey_UpArrow, GLFW_KEY_UP},
      {ImGuiKey_DownArrow, GLFW_KEY_DOWN},   {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
      {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},
      {ImGuiKey_End, GLFW_KEY_END},          {ImGuiKey_Insert, GLFW_KEY_INSERT},
      {ImGuiKey_Delete, GLFW_KEY_DELETE},    {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
      {ImGuiKey_Space, GLFW_KEY_SPACE},      {ImGuiKey_Enter, GLFW_KEY_ENTER},
      {ImGuiKey_Escape, GLFW_KEY_ESCAPE},    {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
      {ImGuiKey_A, GLFW_KEY_A},              {ImGuiKey_C, GLFW_KEY_C},
      {ImGuiKey_V, GLFW_KEY_V},              {ImGuiKey_X, GLFW_KEY_X},
      {ImGuiKey_Y, GLFW_KEY_Y},              {ImGuiKey_Z, GLFW_KEY_Z},
  };
  for (auto [imgui_key, glfw_key] : keys) io.KeyMap[imgui_key] = glfw_key;
  install_fonts();
}

}  // namespace quarvel
