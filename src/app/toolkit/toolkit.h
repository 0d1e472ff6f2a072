#pragma once
// Our thin layer over Dear ImGui: what the window program needs from its
// toolkit and ImGui does not offer in that form — named font families baked
// per size, side/top/bottom/central panels, a widget response with hovered,
// clicked and changed, the frame's exchange with the window host (input time,
// close request, dropped files, title, cancelling a close, repaints), keyboard
// shortcuts that consume their key, and the keyboard-focus query.
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// ---- Colours -------------------------------------------------------------

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
  ImU32 u32() const { return IM_COL32(r, g, b, a); }
  ImVec4 vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
};

// Each of the four channels times f, plus 0.5, clamped to 0..255 and
// truncated; the alpha drops too, so a tint is a translucent wash.
Rgba tint(Rgba colour, float f);

// ---- Fonts ---------------------------------------------------------------

enum class FontFamily { Proportional, Bold, Monospace };

// Adds the interface faces to the atlas of the current context, baked at
// every size the program draws with, and makes proportional 14 the default.
// Each face holds every character its Liberation Sans face holds; the
// fallback face adds to proportional 14 (the body text, where names and notes
// appear) the scripts and signs names are written with (Latin Extended,
// Greek, Cyrillic, sub- and superscripts, arrows, mathematical signs), and to
// every face sub- and superscripts and geometric shapes. The font bytes stay
// owned by the program (the atlas does not free them).
void install_fonts();
// The baked face nearest to the asked size in that family.
ImFont* font(FontFamily family, float size);

// Draws text in a family and size for the duration of one call.
struct FontScope {
  FontScope(FontFamily family, float size) { ImGui::PushFont(font(family, size)); }
  ~FontScope() { ImGui::PopFont(); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
};

// ---- Responses -----------------------------------------------------------

struct Response {
  ImVec2 min{}, max{};
  bool hovered = false;
  bool clicked = false;  // primary button released over it this frame
  bool changed = false;  // the widget changed the value it edits
  bool active = false;   // pressed, being dragged or edited
  ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

// The response of the last item ImGui added; `clicked` is what the widget
// itself reported (ImGui buttons answer true on the release over them).
Response item_response(bool clicked, bool changed = false);

// ---- The frame's exchange with the window host ----------------------------

struct DroppedFile {
  std::optional<std::string> path;  // absent when only a name was delivered
  std::string name;
};

struct FrameIO {
  // In: set by the host before the frame.
  double time = 0.0;  // input time in seconds
  bool close_requested = false;
  std::vector<DroppedFile> dropped;
  // Code outside the frame may have changed the App since the last frame (a
  // test between the frames it drives, a scripted run before each frame); the
  // window's own loop never does.
  bool app_changed_outside = false;
  // The host drew this frame for a timer alone: no input, no worker's result
  // and no code outside the frame reached the App since the last frame.
  bool quiet = false;
  // Out: read by the host after the frame.
  std::optional<std::string> set_title;
  bool cancel_close = false;
  bool close = false;    // close the window (the user confirmed it)
  // Draw the next frame at once, even without input; it is quiet unless
  // input or a worker's result arrived meanwhile.
  bool repaint = false;
  // The input time at which a frame is due even without input (a checkpoint
  // waiting); none: the window may sleep until the next input.
  std::optional<double> wake_at;
};

// Lets another thread ask the window for a new frame (glfwPostEmptyEvent in
// the real window; tests see the flag).
void set_repaint_hook(std::function<void()> hook);
void request_repaint_from_any_thread();
bool take_repaint_request();

// ---- Keyboard --------------------------------------------------------------

// Key codes are GLFW's (GLFW_KEY_Z ...), the indices ImGui's GLFW backend uses.
bool key_pressed(int key);
// Ctrl (the command modifier) + key pressed this frame. Shift or Alt held in
// addition still match unless `shift` is asked for, which then must be held.
// A match consumes the press: no widget later in the frame sees it.
bool consume_shortcut(int key, bool shift = false);
// The widget that holds the keyboard focus (a text field or a number field
// being typed into), or 0.
ImGuiID keyboard_focus_id();
// Its rectangle from this frame, if it was drawn.
std::optional<ImRect> keyboard_focus_rect();

// ---- Input that can change what widgets edit -------------------------------

// What this frame's input can make a widget change.
enum class InputEdit : std::uint8_t {
  // Pointer movement alone, the wheel, a scroll bar dragged: nothing.
  None,
  // A drag (the pointer moved with a button held, nothing pressed or let go)
  // of the item held at the frame's start: whatever that item edits.
  Drag,
  // A pointer button pressed or released, a key held, pressed or released,
  // or text typed: anything.
  Any,
};
// Asked at the start of a frame (typed text is taken by the fields during the
// frame).
InputEdit input_may_edit();
// Said right after an item (or a group, which counts as its items) whose drag
// changes nothing the views kept between frames are made from: a display
// slider, a picture panned, a splitter, or a part of the document that is
// read afresh wherever it is shown.
void drag_keeps_views();
// Asked at the end of the frame with input_may_edit()'s answer: whether this
// frame's input, or a widget that says it changed its value, may have changed
// what kept views are made from. A drag has not when the item held at the
// frame's start is still held and said in this frame that its drag keeps the
// views (then the value it changed is not one they read).
bool input_may_change_views(InputEdit input);
// Whether a widget changed the value it edits in this frame.
bool widget_edited_this_frame();

// ---- Panels --------------------------------------------------------------

struct PanelStyle {
  ImVec2 margin{0, 0};  // inner margin: horizontal (left and right), vertical (top and bottom)
  Rgba fill;
  bool separator = true;  // a line on the edge that faces the rest
  Rgba separator_colour{58, 58, 60, 255};
};

// Panels share the window: each takes its strip from what is left, in the
// order they are drawn, and the central panel takes the rest. Call
// begin_panels() once per frame before the first panel.
void begin_panels();
// The part of the window not yet taken by a panel.
ImRect remaining_rect();
// A strip along the top/bottom as high as its content was last frame.
void top_panel(const char* id, const PanelStyle& style, const std::function<void()>& body);
void bottom_panel(const char* id, const PanelStyle& style, const std::function<void()>& body);
// A column on the left of the given width.
void left_panel(const char* id, float width, const PanelStyle& style, const std::function<void()>& body);
// A left column that slides in or out: returns true when the content was
// drawn (the animation finished and it is shown); while sliding an empty
// panel of the partial width stands in.
bool animated_left_panel(const char* id, bool shown, float width, const PanelStyle& style,
                         const std::function<void()>& body);
// The rest of the window.
void central_panel(const char* id, const PanelStyle& style, const std::function<void()>& body);

// ---- Texts kept for widgets ------------------------------------------------

// A text the layer keeps under an identifier for as long as the context lives:
// what a field holds that belongs to no document (starts empty).
std::string& remembered_text(ImGuiID id);

// ---- What was drawn (for tests) --------------------------------------------

// Texts and widgets drawn through this layer's helpers, with their place,
// colour and face; recorded only while recording is on (the frame driver of
// the tests turns it on), and cleared at the start of each frame.
struct DrawnItem {
  std::string text;
  ImRect rect;
  Rgba colour;
  FontFamily family = FontFamily::Proportional;
  float size = 14.0f;
  std::string kind;  // "label", "button", "link", "row", "badge", ...
};
void set_recording(bool on);
void clear_recorded_items();
const std::vector<DrawnItem>& recorded_items();
void record_item(DrawnItem item);
// Records the last ImGui item with this text and kind, in the current font.
void record_last_item(const std::string& text, const std::string& kind, Rgba colour);

// ---- Theme state kept by the layer ----------------------------------------

// ImGui has no theme flag of its own; the layer keeps the one last installed.
bool dark_theme();
void set_dark_theme(bool dark);
// Text colours of warnings and errors of the installed theme.
Rgba warning_text_colour();
Rgba error_text_colour();
void set_message_colours(Rgba warning, Rgba error);

// Sets up a fresh ImGui context the way the program uses it: no ini file,
// GLFW key map, fonts installed. Used by the window and by tests.
void configure_context();

}  // namespace quarvel
