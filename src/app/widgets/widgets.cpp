/*
 * Draws the themed controls on top of ImGui, afresh in every frame. A typical widget submits an
 * ImGui item, turns it into a Response with item_response, paints its own shapes into the window's
 * draw list and records what it drew under a kind such as "button" or "row". item_response and
 * record_last_item are given no rectangle, so they must run while the widget's item is still
 * ImGui's last one. What lasts between frames is held by the caller's values or by ImGui, such as
 * a section's openness in the window's storage. Styles, colours and fonts are pushed around single
 * items, and each push needs its matching pop.
 */
#include "app/widgets/widgets.h"

#include <GLFW/glfw3.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace quarvel {
namespace {

bool area_disabled() {
  // Reads the flags in force for items about to be submitted, not those of the last item, so it
  // can be asked before the row exists.
  return (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
}

// An interactive rectangle at the cursor; returns whether it was clicked.
bool sense_rect(const char* id, ImVec2 size) {
  // InvisibleButton does not accept a side of zero, which an empty text or a full line would give;
  // each side is raised to at least 1 point.
  return ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
}

void polyline(ImDrawList* list, std::initializer_list<ImVec2> points, Rgba colour, float width) {
  if (colour.a == 0) width = 0.0f;
  if (width <= 0.0f) return;
  list->AddPolyline(points.begin(), static_cast<int>(points.size()), colour.u32(), ImDrawFlags_None, width);
}

// Scales the style's 0 to 1 floats to bytes, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128. The
// components must lie within 0 to 1, since nothing clamps them before the cast.
Rgba style_colour(ImGuiCol which) {
  const ImVec4& c = ImGui::GetStyleColorVec4(which);
  return Rgba{static_cast<std::uint8_t>(c.x * 255.0f + 0.5f), static_cast<std::uint8_t>(c.y * 255.0f + 0.5f),
              static_cast<std::uint8_t>(c.z * 255.0f + 0.5f), static_cast<std::uint8_t>(c.w * 255.0f + 0.5f)};
}

// Asks the live style, so inside a pushed ImGuiCol_Text it yields the pushed colour.
Rgba text_colour() { return style_colour(ImGuiCol_Text); }

}  // namespace

// The gap is an item too and takes the place of the last item, so hover text for a control has to
// be added before this call. The style's item spacing comes on top of the given points.
void space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

void text_coloured(const std::string& text, Rgba colour, FontFamily family, float size) {
  FontScope f(family, size);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  // Passing both ends draws the string literally: a percent sign is not a format and "##" hides
  // nothing, unlike in ImGui's button labels.
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopStyleColor();
  record_last_item(text, "label", colour);
}

void label(const std::string& text) { text_coloured(text, text_colour()); }

void wrapped_label(const std::string& text, Rgba colour) {
  // A wrap position of 0 means the right edge of the content area, so the text follows the
  // window's width.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  record_last_item(text, "label", colour);
}

Response button(const std::string& text) {
  bool clicked = ImGui::Button(text.c_str());
  record_last_item(text, "button", text_colour());
  return item_response(clicked);
}

// Gives rest, hover and press the same fill, so the outlined look does not react to the pointer.
// `draw` runs at once, inside the pushes, and must leave its widget as the last item, because the
// response is built from that item afterwards. An empty `draw` counts as no change.
Response outlined(const std::function<bool()>& draw) {
  const bool dark = dark_theme();
  const Palette p = palette();
  ImGui::PushStyleColor(ImGuiCol_Button, p.field.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, p.field.vec4());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, p.field.vec4());
  ImGui::PushStyleColor(ImGuiCol_FrameBg, p.field.vec4());
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, p.field.vec4());
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, p.field.vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, (dark ? Rgba{58, 58, 60} : Rgba{196, 196, 201}).vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  bool changed = draw ? draw() : false;
  ImGui::PopStyleVar();
  // Seven matches the colour pushes above; adding or removing one means changing this number as
  // well.
  ImGui::PopStyleColor(7);
  // A click is reported here only when the value changed in the very frame the widget was let go.
  // Callers whose `draw` returns false get neither flag and fill in their own.
  return item_response(changed && ImGui::IsItemDeactivated(), changed);
}

Response outlined_button(const char* label, std::optional<ImVec2> size) {
  bool clicked = false;
  Response r = outlined([&] {
    // A size of 0 by 0 makes ImGui fit the button to its label.
    clicked = ImGui::Button(label, size.value_or(ImVec2(0, 0)));
    record_last_item(label, "button", text_colour());
    return false;
  });
  // `draw` returned false, so outlined saw no click; the real one is carried out of the lambda and
  // set here.
  r.clicked = clicked;
  return r;
}

// Turns a right-pointing chevron about the icon's centre, by 0 degrees when closed and 90 when
// open. The tip at (2.5, 0) lands on (0, 2.5) at openness 1, which is below the centre because y
// grows downwards.
void paint_section_chevron(ImDrawList* list, const ImRect& icon, float openness, Rgba colour) {
  const ImVec2 c = icon.GetCenter();
  const float theta = openness * std::numbers::pi_v<float> / 2.0f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  auto at = [&](float x, float y) { return ImVec2(c.x + x * cs - y * sn, c.y + x * sn + y * cs); };
  polyline(list, {at(-1.5f, -4.0f), at(2.5f, 0.0f), at(-1.5f, 4.0f)}, colour, 1.6f);
}

// Two strokes mirrored about the centre, one pointing up and one down, with their tips 4.5 points
// away from it.
void paint_combo_icon(ImDrawList* list, const ImRect& icon, Rgba colour) {
  const ImVec2 c = icon.GetCenter();
  polyline(list, {ImVec2(c.x - 3.5f, c.y - 1.5f), ImVec2(c.x, c.y - 4.5f), ImVec2(c.x + 3.5f, c.y - 1.5f)}, colour,
           1.5f);
  polyline(list, {ImVec2(c.x - 3.5f, c.y + 1.5f), ImVec2(c.x, c.y + 4.5f), ImVec2(c.x + 3.5f, c.y + 1.5f)}, colour,
           1.5f);
}

// Keeps two values in the window's storage: whether the section is open, and how far the chevron
// has turned. The open flag flips in the frame of the click and is returned at once, so the body
// appears or goes without waiting for the chevron.
bool collapsible_section(const char* title, bool default_open) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiStorage* storage = window->DC.StateStorage;
  const ImGuiID id = window->GetID(title);
  // Mixing in the title's id gives each section its own openness key, apart from the key that
  // holds its open flag.
  const ImGuiID openness_id = window->GetID("##openness", nullptr) ^ id;
  // The default is not written to the storage, so `default_open` goes on deciding until the first
  // click stores a choice.
  bool open = storage->GetInt(id, default_open ? 1 : 0) != 0;

  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(title);
  bool pressed = sense_rect("##header", ImVec2(width, height));
  ImGui::PopID();
  Response r = item_response(pressed);
  if (pressed) {
    open = !open;
    storage->SetInt(id, open ? 1 : 0);
  }
  // With nothing stored yet, the chevron starts at its final angle, so a section seen for the
  // first time does not animate.
  float openness = storage->GetFloat(openness_id, open ? 1.0f : 0.0f);
  // A full turn takes a twelfth of a second whatever the frame rate: at 60 frames a second the
  // step is 0.2, so five frames.
  const float step = ImGui::GetIO().DeltaTime * 12.0f;
  openness = open ? std::min(1.0f, openness + step) : std::max(0.0f, openness - step);
  storage->SetFloat(openness_id, openness);
  // Asks for another frame only in mid-turn, so the chevron finishes without further input and the
  // requests stop once it reaches 0 or 1.
  if (openness > 0.0f && openness < 1.0f) request_repaint_from_any_thread();

  ImDrawList* list = ImGui::GetWindowDrawList();
  if (r.hovered || r.active) {
    list->AddRectFilled(r.min, r.max, ImGui::GetColorU32(r.active ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered),
                        ImGui::GetStyle().FrameRounding);
  }
  const float icon_size = ImGui::GetFontSize();
  const float pad = ImGui::GetStyle().FramePadding.x * 0.5f;
  // A square as high as the font, centred in the header: with a height of 20 and a font of 14 it
  // begins 3 points below the top.
  ImRect icon(ImVec2(pos.x + pad, pos.y + (height - icon_size) * 0.5f),
              ImVec2(pos.x + pad + icon_size, pos.y + (height + icon_size) * 0.5f));
  paint_section_chevron(list, icon, openness, text_colour());
  // Measures and draws the title only up to "##", while the id above hashes what follows too, so
  // two sections can show the same title and still open separately.
  const ImVec2 text_size = ImGui::CalcTextSize(title, nullptr, true);
  list->AddText(ImVec2(icon.Max.x + pad, pos.y + (height - text_size.y) * 0.5f), text_colour().u32(), title,
                ImGui::FindRenderedTextEnd(title));
  record_item(DrawnItem{std::string(title, ImGui::FindRenderedTextEnd(title)), ImRect(r.min, r.max), text_colour(),
                        FontFamily::Proportional, ImGui::GetFontSize(), "section"});
  return open;
}

Response caption_label(const std::string& text) {
  text_coloured(text, palette().text_secondary, FontFamily::Bold, 12.0f);
  // text_coloured leaves the text as the last item, so the response describes the caption. A plain
  // text takes no clicks, hence the fixed false.
  return item_response(false);
}

void section_heading(const std::string& text) {
  text_coloured(text, palette().text, FontFamily::Bold, 15.0f);
  space(4.0f);
}

Response link_button(const std::string& text) {
  const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::PushID(text.c_str());
  // As wide as the text but as high as a framed control, so a link lines up with buttons on the
  // same line. The text is also the id, so links sharing a window and id scope need different
  // texts.
  bool clicked = sense_rect("##link", ImVec2(size.x, ImGui::GetFrameHeight()));
  ImGui::PopID();
  Response r = item_response(clicked);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // The invisible button drew nothing, so the text is painted over it, centred in its height: 14
  // points of text in a 22-point row start 4 points down.
  ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x, pos.y + (r.height() - size.y) * 0.5f), palette().accent.u32(),
                                      text.c_str(), text.c_str() + text.size());
  record_last_item(text, "link", palette().accent);
  return r;
}

Response primary_button(const std::string& text) {
  const Palette p = palette();
  FontScope f(FontFamily::Bold, 14.0f);
  // All three states share the accent, so the button looks the same at rest, hovered and pressed.
  for (ImGuiCol slot : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive})
    ImGui::PushStyleColor(slot, p.accent.vec4());
  ImGui::PushStyleColor(ImGuiCol_Text, p.on_accent.vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  bool clicked = ImGui::Button(text.c_str());
  record_last_item(text, "button", p.on_accent);
  ImGui::PopStyleVar(2);
  // Three button slots and the text colour make four.
  ImGui::PopStyleColor(4);
  return item_response(clicked);
}

Response menu_row(const std::string& text) {
  const bool dark = dark_theme();
  const Palette p = palette();
  const bool disabled = area_disabled();
  // Taken before the row is submitted, because submitting it moves the cursor on to the next line.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::PushID(text.c_str());
  bool clicked = sense_rect("##row", ImVec2(width, 28.0f));
  ImGui::PopID();
  Response r = item_response(clicked && !disabled);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Has to come before the measuring below, or the text would be centred by the size of some other
  // font.
  FontScope f(FontFamily::Proportional, 14.0f);
  const ImVec2 text_size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
  if (!disabled && r.hovered) {
    list->AddRectFilled(r.min, r.max, (dark ? Rgba{58, 58, 60} : Rgba{227, 227, 232}).u32(), 6.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  // A row that cannot act must not look livelier than one that can: the
  // toolkit's disabled text, dimmer than the accent of a live row.
  const Rgba colour = disabled ? style_colour(ImGuiCol_TextDisabled) : p.accent;
  list->AddText(ImVec2(pos.x + 10.0f, pos.y + (28.0f - text_size.y) * 0.5f), colour.u32(), text.c_str(),
                text.c_str() + text.size());
  record_last_item(text, "row", colour);
  return r;
}

void bullet_line(const std::string& text) {
  const Palette p = palette();
  // The group turns the bullet and its text into one item, so whatever the caller does next with
  // the last item covers the whole line.
  ImGui::BeginGroup();
  text_coloured("  \xE2\x80\xA2", p.accent);
  ImGui::SameLine();
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  // Inside the group the last item is still the text alone, so the record leaves the bullet out.
  record_last_item(text, "bullet", text_colour());
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

namespace {
// Moves the cursor by the room left over before drawing: 100 points available and a text 30 wide
// shift it by 70. A text wider than the cell stays at the left and runs out to the right. The font
// is set first because the width depends on it.
Response right_aligned_cell(const std::string& text, FontFamily family, float size, Rgba colour) {
  FontScope f(family, size);
  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size()).x;
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - w);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopStyleColor();
  record_last_item(text, "label", colour);
  return item_response(false);
}
}  // namespace

Response caption_cell(const std::string& text) {
  return right_aligned_cell(text, FontFamily::Bold, 12.0f, palette().text_secondary);
}

Response label_cell(const std::string& text) {
  return right_aligned_cell(text, FontFamily::Proportional, 14.0f, text_colour());
}

Response badge(const std::string& text, Rgba colour) {
  FontScope f(FontFamily::Proportional, 13.0f);
  const ImVec2 text_size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size(text_size.x + 20.0f, text_size.y + 6.0f);
  // Reserves the place in the layout; the pill and its text are then painted over it. The 20 and 6
  // added to the size are 10 points of padding at each side and 3 above and below.
  ImGui::Dummy(size);
  Response r = item_response(false);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), tint(colour, 0.16f).u32(), 11.0f);
  list->AddText(ImVec2(pos.x + 10.0f, pos.y + 3.0f), colour.u32(), text.c_str(), text.c_str() + text.size());
  record_last_item(text, "badge", colour);
  return r;
}

Response accent_checkbox(bool* flag, const char* text) {
  const bool dark = dark_theme();
  // ImGui handles the click and the label, and the themed box is painted over ImGui's own
  // afterwards. `flag` is already updated by then, so the box shows the new state in the frame of
  // the click.
  bool changed = ImGui::Checkbox(text, flag);
  record_last_item(text, "checkbox", palette().text);
  Response r = item_response(changed, changed);
  const float side = ImGui::GetFrameHeight();
  // The box is the square at the left end of the item, as wide as a frame is high; the label fills
  // the rest of the rectangle.
  const ImVec2 c(r.min.x + side * 0.5f, r.center().y);
  ImRect box(ImVec2(c.x - side * 0.5f, c.y - side * 0.5f), ImVec2(c.x + side * 0.5f, c.y + side * 0.5f));
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (*flag) {
    list->AddRectFilled(box.Min, box.Max, palette().accent.u32(), 4.0f);
    // Half the frame without its padding: a side of 20 with a padding of 3 gives 7, which keeps
    // the tick clear of the box's edges.
    const float e = (side - 2.0f * ImGui::GetStyle().FramePadding.y) * 0.5f;
    polyline(list, {ImVec2(c.x - e, c.y), ImVec2(c.x, c.y + e), ImVec2(c.x + e, c.y - e)}, Rgba{255, 255, 255}, 2.0f);
  } else {
    list->AddRectFilled(box.Min, box.Max, (dark ? Rgba{58, 58, 60} : Rgba{255, 255, 255}).u32(), 4.0f);
    ImRect inner = box;
    // Pulled in by half a point on each side so that the 1-point outline stays within the fill.
    inner.Expand(-0.5f);
    list->AddRect(inner.Min, inner.Max, (dark ? Rgba{88, 88, 92} : Rgba{194, 194, 199}).u32(), 4.0f, 0, 1.0f);
  }
  return r;
}

namespace {

// What a check row has drawn of itself before its text: the row's response,
// the text colour (on the accent fill while hovered) and where the text starts.
struct CheckRowFrame {
  // check_row_frame fills the struct by position, so the fields must keep this order.
  Response response;
  Rgba colour;
  float text_x = 0.0f;
  // Texts of any height hang on this line, each raised by half its own height.
  float centre_y = 0.0f;
};

// Senses a full-width row of the given text size, fills it while hovered and
// draws the tick when selected. Consecutive rows touch.
CheckRowFrame check_row_frame(bool selected, const std::string& id, ImVec2 text_size) {
  const Palette p = palette();
  // Fills the line but is no narrower than its content: 22 points before the text for the tick and
  // 8 after it.
  const float width = std::max(ImGui::GetContentRegionAvail().x, text_size.x + 30.0f);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Rows are told apart by their text, so two rows of one list with the same text would share an
  // id.
  ImGui::PushID(id.c_str());
  // No spacing after the row, so that the next one touches it; the style
  // itself stays as it was for whatever is drawn after the list.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  bool clicked = sense_rect("##row", ImVec2(width, text_size.y + 7.0f));
  ImGui::PopStyleVar();
  ImGui::PopID();
  // The vertical centre is a placeholder until the row's rectangle has been read below.
  CheckRowFrame frame{item_response(clicked), p.text, pos.x + 22.0f, 0.0f};
  const Response& r = frame.response;
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (r.hovered) {
    list->AddRectFilled(r.min, r.max, p.accent.u32(), 4.0f);
    // Set before the tick is drawn, so the tick and the caller's text change colour together.
    frame.colour = p.on_accent;
  }
  frame.centre_y = r.center().y;
  const float c = frame.centre_y;
  if (selected) {
    // The tick spans 7 to 15 points from the left, short of the text at 22.
    polyline(list, {ImVec2(pos.x + 7.0f, c), ImVec2(pos.x + 10.0f, c + 3.0f), ImVec2(pos.x + 15.0f, c - 3.5f)},
             frame.colour, 1.6f);
  }
  return frame;
}

}  // namespace

// The size is measured first because the row has to be sensed, and its hover known, before the
// text's colour can be chosen.
Response check_row(bool selected, const std::string& text) {
  const ImVec2 text_size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size());
  const CheckRowFrame frame = check_row_frame(selected, text, text_size);
  ImGui::GetWindowDrawList()->AddText(ImVec2(frame.text_x, frame.centre_y - text_size.y * 0.5f), frame.colour.u32(),
                                      text.c_str(), text.c_str() + text.size());
  record_last_item(text, "row", frame.colour);
  return frame.response;
}

// Goes over the pieces twice: first to add up the width, find the tallest piece and join the text,
// then to draw. Pieces 40 and 25 wide make a row at least 95 wide, and the second piece starts 40
// points after the first.
Response check_row_rich(bool selected, const RichText& text) {
  std::string plain;
  float text_w = 0.0f, text_h = 0.0f;
  for (const RichPiece& piece : text) {
    // Measured with the piece's own face and size, as the font now in force may be another;
    // FLT_MAX keeps the text on one line.
    const ImVec2 size = font(piece.family, piece.size)->CalcTextSizeA(piece.size, FLT_MAX, 0.0f, piece.text.c_str());
    text_w += size.x;
    text_h = std::max(text_h, size.y);
    plain += piece.text;
  }
  const CheckRowFrame frame = check_row_frame(selected, plain, ImVec2(text_w, text_h));
  const Response& r = frame.response;
  ImDrawList* list = ImGui::GetWindowDrawList();
  float x = frame.text_x;
  for (const RichPiece& piece : text) {
    ImFont* face = font(piece.family, piece.size);
    const ImVec2 size = face->CalcTextSizeA(piece.size, FLT_MAX, 0.0f, piece.text.c_str());
    // Under the pointer every piece turns to the colour on the accent fill.
    const Rgba piece_colour = r.hovered ? frame.colour : piece.colour.value_or(frame.colour);
    list->AddText(face, piece.size, ImVec2(x, frame.centre_y - size.y * 0.5f), piece_colour.u32(), piece.text.c_str());
    x += size.x;
  }
  // The row goes into the record as a single item with the joined text and the row's colour, not
  // piece by piece.
  record_item(DrawnItem{plain, ImRect(r.min, r.max), frame.colour, FontFamily::Proportional, 14.0f, "row"});
  return r;
}

bool drag_value(const char* id, ImGuiDataType type, void* value, float speed, const void* min, const void* max,
                const char* format, ImGuiSliderFlags flags) {
  // The toolkit counts a drag on these fields from half its drag threshold,
  // so a click whose pointer trembles by 3 points edits the value instead of
  // starting to type. Here a drag starts where every other drag does.
  ImGuiIO& io = ImGui::GetIO();
  const float threshold = io.MouseDragThreshold;
  // Half of the doubled value is the usual threshold again: 6 becomes 12, and half of that is 6.
  // The setting is shared by all of ImGui, so it is put back right after the call.
  io.MouseDragThreshold = threshold * 2.0f;
  const bool changed = ImGui::DragScalar(id, type, value, speed, min, max, format, flags);
  io.MouseDragThreshold = threshold;
  return changed;
}

// Lets ImGui edit the value in place, then corrects the result and works out `changed` itself.
// `min` must not exceed `max`, as std::clamp requires.
Response number_field(const char* id, double* value, float width, double min, double max, float speed,
                      int decimals) {
  char format[16];
  // Builds the format ImGui prints with: 2 decimals give "%.2f". The clamp to 12 keeps it well
  // within the 16 bytes.
  std::snprintf(format, sizeof format, "%%.%df", std::clamp(decimals, 0, 12));
  const double before = *value;
  bool edited = false;
  Response r = outlined([&] {
    ImGui::SetNextItemWidth(width);
    edited = drag_value(id, ImGuiDataType_Double, value, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
    // Returning false leaves `changed` to the comparison below, which sees the value after
    // clamping.
    return false;
  });
  // Only the user's edit is clamped: a value read from a file outside the
  // range stays as it is until the user changes it, so viewing never edits.
  // A typed value that is not a number never stays in the field.
  if (edited) {
    // Puts back the old value for a typed NaN. If the old value was NaN as well it stays, and the
    // next line leaves it alone.
    if (std::isnan(*value)) *value = before;
    if (!std::isnan(*value)) *value = std::clamp(*value, min, max);
  }
  // NaN is not equal to itself, so without the second test an untouched NaN would be reported as
  // changed in every frame.
  r.changed = !(*value == before || (std::isnan(*value) && std::isnan(before)));
  return r;
}

int shown_decimals(double value, int max_decimals) {
  max_decimals = std::clamp(max_decimals, 0, 12);
  if (!std::isfinite(value)) return 0;
  // Room for the largest double, whose 309 whole digits plus sign, point and 12 decimals come to
  // 323 characters.
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", max_decimals, value);
  int decimals = max_decimals;
  // Stops at 0 decimals, so it does not reach the point or the zeros of a whole number such as
  // 100.
  for (std::size_t end = std::strlen(text); decimals > 0 && text[end - 1] == '0'; --end) --decimals;
  return decimals;
}

Response sized_number_field(const char* id, double* value, ImVec2 size, double min, double max, float speed,
                            int max_decimals) {
  char format[16];
  // Worked out anew each frame, so the number of decimals follows the value as it is edited.
  std::snprintf(format, sizeof format, "%%.%df", shown_decimals(*value, max_decimals));
  const double before = *value;
  // ImGui makes a field as high as the font plus twice this padding: a height of 28 with a font of
  // 14 gives 7. A size lower than the font gets no padding and ends up as high as the font.
  const float padding_y = std::max(0.0f, (size.y - ImGui::GetFontSize()) * 0.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, padding_y));
  bool edited = false;
  Response r = outlined([&] {
    ImGui::SetNextItemWidth(size.x);
    // No rounding to the shown decimals: a drag from 1 at 0.01 per point must move.
    edited = drag_value(id, ImGuiDataType_Double, value, speed, &min, &max, format,
                        ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
    return false;
  });
  ImGui::PopStyleVar();
  record_item(DrawnItem{id, ImRect(r.min, r.max), text_colour(), FontFamily::Proportional, ImGui::GetFontSize(),
                        "number"});
  // As in number_field: only the user's edit is clamped, and a typed value
  // that is not a number is never produced by the field.
  if (edited) {
    if (std::isnan(*value)) *value = before;
    if (!std::isnan(*value)) *value = std::clamp(*value, min, max);
  }
  r.changed = !(*value == before || (std::isnan(*value) && std::isnan(before)));
  return r;
}

namespace {

// Whether the text being typed into the field `id` is a negative number. The
// toolkit reads it into an unsigned value modulo 2^64, so "-5" would arrive
// as a huge number.
bool typing_negative_number(ImGuiID id) {
  // Null when ImGui's text editor holds another field's text; that and an empty text both count as
  // not negative.
  const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (state == nullptr || state->TextA.Size == 0) return false;
  const char* text = state->TextA.Data;
  while (*text == ' ' || *text == '\t') ++text;
  // Wants a digit straight after the sign, so a lone "-" does not count yet.
  return text[0] == '-' && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

// Works like sized_number_field on a 64-bit whole number, with a special case for a typed minus
// sign.
Response count_field(const char* id, std::uint64_t* value, ImVec2 size, std::uint64_t min, std::uint64_t max,
                     float speed) {
  const std::uint64_t before = *value;
  const float padding_y = std::max(0.0f, (size.y - ImGui::GetFontSize()) * 0.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, padding_y));
  bool edited = false;
  ImGuiID field = 0;
  Response r = outlined([&] {
    ImGui::SetNextItemWidth(size.x);
    edited = drag_value(id, ImGuiDataType_U64, value, speed, &min, &max, "%" PRIu64, ImGuiSliderFlags_AlwaysClamp);
    // Taken while the field is still the last item; the check for a negative number needs it after
    // the drawing is done.
    field = ImGui::GetItemID();
    return false;
  });
  ImGui::PopStyleVar();
  record_item(DrawnItem{id, ImRect(r.min, r.max), text_colour(), FontFamily::Proportional, ImGui::GetFontSize(),
                        "number"});
  // Only the user's edit is clamped: a project whose value lies outside the
  // range keeps it until the user changes it, so viewing never edits.
  if (edited) {
    // With a range of 1 to 100, a typed "-5" arrives as a huge number that clamping alone would
    // turn into 100; this makes it 1.
    if (typing_negative_number(field)) *value = min;
    *value = std::clamp(*value, min, max);
  }
  r.changed = *value != before;
  return r;
}

namespace {

// Lets ImGui grow the string it edits.
int resize_string(ImGuiInputTextCallbackData* data) {
  // ImGui calls this when the text's length changes. Resizing may move the string's storage, so
  // the new address has to be handed back or ImGui would write to the old one.
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// The work behind both text fields: ImGui edits the string's own storage, and resize_string, given
// the same string as user data, keeps its length in step.
Response edit_string(const char* id, std::string* text, ImVec2 size, const char* hint, ImGuiInputTextFlags flags) {
  if (size.x > 0.0f) ImGui::SetNextItemWidth(size.x);
  flags |= ImGuiInputTextFlags_CallbackResize;
  // The buffer size counts the closing zero, which a string keeps beyond its capacity, hence the
  // 1.
  const bool changed = ImGui::InputTextEx(id, hint, text->data(), static_cast<int>(text->capacity()) + 1,
                                          ImVec2(size.x, size.y), flags, resize_string, text);
  Response r = item_response(false, changed);
  record_item(DrawnItem{id, ImRect(r.min, r.max), text_colour(), FontFamily::Proportional, ImGui::GetFontSize(),
                        "text_field"});
  // Tested after the edit, so the hint drops out of the records in the frame the first character
  // arrives.
  if (hint && text->empty()) {
    const ImVec4& grey = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    const auto channel = [](float c) { return static_cast<std::uint8_t>(c * 255.0f + 0.5f); };
    record_item(DrawnItem{hint, ImRect(r.min, r.max), Rgba{channel(grey.x), channel(grey.y), channel(grey.z)},
                          FontFamily::Proportional, ImGui::GetFontSize(), "hint"});
  }
  return r;
}

}  // namespace

Response text_field(const char* id, std::string* text, float width, const char* hint) {
  // A height of 0 leaves the field one line high.
  return edit_string(id, text, ImVec2(width, 0.0f), hint, ImGuiInputTextFlags_None);
}

Response text_area(const char* id, std::string* text, ImVec2 size, const char* hint) {
  // This flag belongs to ImGui's internal enum; as a plain flags value it combines with the public
  // ones without mixing two enum types.
  const auto multiline = static_cast<ImGuiInputTextFlags>(ImGuiInputTextFlags_Multiline);
  return edit_string(id, text, size, hint, multiline | ImGuiInputTextFlags_AllowTabInput);
}

namespace {

// The window padding the theme installed: the value saved by the first push
// of it this frame, or the style's own when nothing pushed it. An area drawn
// edge to edge (the picture of the Images page) pushes a padding of 0, which a
// hover box opened inside it would otherwise inherit.
ImVec2 installed_window_padding() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // Goes from the oldest push to the newest, each entry holding the value it replaced. With 12
  // installed and then 0 and 4 pushed, the entries hold 12 and 0, and the first is the one wanted.
  for (const ImGuiStyleMod& mod : g.StyleVarStack)
    if (mod.VarIdx == ImGuiStyleVar_WindowPadding) return ImVec2(mod.BackupFloat[0], mod.BackupFloat[1]);
  return g.Style.WindowPadding;
}

}  // namespace

void show_hover_box(const std::string& text, float wrap_width) {
  // Must come before BeginTooltip, since a window takes its padding when it begins.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, installed_window_padding());
  ImGui::BeginTooltip();
  if (wrap_width > 0.0f) ImGui::PushTextWrapPos(wrap_width);
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  if (wrap_width > 0.0f) ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
}

void hover_text(const std::string& text) {
  if (text.empty()) return;
  // A greyed-out control keeps its hover text: it says why it does not apply.
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  show_hover_box(text, ImGui::GetFontSize() * 32.0f);
  // ImGui restores the parent window's last item when the tooltip ends, so this rectangle is still
  // that of the hovered control.
  record_item(DrawnItem{text, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), palette().text,
                        FontFamily::Proportional, 14.0f, "hover"});
}

bool begin_combo(const char* id, const char* preview, float width) {
  // The list and the position are taken before BeginCombo: once the list is open, the current
  // window is the popup, and the icon would be drawn in there.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  ImGui::SetNextItemWidth(width);
  bool open = ImGui::BeginCombo(id, preview, ImGuiComboFlags_NoArrowButton);
  const float w = width > 0.0f ? width : ImGui::CalcItemWidth();
  // A square at the right end: a combo 200 wide and 22 high has its icon from 178 to 200.
  ImRect icon(ImVec2(pos.x + w - height, pos.y), ImVec2(pos.x + w, pos.y + height));
  paint_combo_icon(list, icon, text_colour());
  record_item(DrawnItem{preview, ImRect(pos, ImVec2(pos.x + w, pos.y + height)), text_colour(),
                        FontFamily::Proportional, ImGui::GetFontSize(), "combo"});
  return open;
}

// The card's height is known only after the body has run, so the body is drawn first into an upper
// channel, the fill follows in a lower one, and merging puts the fill underneath.
void section_card(const std::string& heading, Rgba fill, const std::function<void()>& body) {
  if (!heading.empty()) {
    space(4.0f);
    section_heading(heading);
  }
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* list = window->DrawList;
  const float margin = 16.0f;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // A splitter of its own rather than the one inside the draw list, so that a table or another
  // card in the body can split the same list again.
  ImDrawListSplitter splitter;
  splitter.Split(list, 2);
  splitter.SetCurrentChannel(list, 1);
  // The body sees an area narrowed by the margin on both sides.
  const float saved_work = window->WorkRect.Max.x;
  const float saved_content = window->ContentRegionRect.Max.x;
  window->WorkRect.Max.x = start.x + width - margin;
  window->ContentRegionRect.Max.x = start.x + width - margin;
  ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y + margin));
  // Grouping the body makes its full extent the last item's rectangle, from which the card's
  // bottom and right edges are taken.
  ImGui::BeginGroup();
  if (body) body();
  ImGui::EndGroup();
  window->WorkRect.Max.x = saved_work;
  window->ContentRegionRect.Max.x = saved_content;
  const float bottom = ImGui::GetItemRectMax().y + margin;
  // A body wider than the page (a table of many columns) widens the card with
  // it, so the page scrolls sideways over a filled card.
  const float right = std::max(start.x + width, ImGui::GetItemRectMax().x + margin);
  splitter.SetCurrentChannel(list, 0);
  list->AddRectFilled(start, ImVec2(right, bottom), fill.u32(), 12.0f);
  splitter.Merge(list);
  ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
  // Moving the cursor alone does not enlarge the window's content; this flat item reports the
  // card's width and bottom to the layout.
  ImGui::Dummy(ImVec2(right - start.x, 0.0f));
}

bool begin_modal_frame(const char* title, bool* dismissed) {
  // Opens the popup whenever it is not open, so the dialog stays up as long as the caller keeps
  // calling. A caller that ignores `dismissed` would see it open again.
  if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = 460.0f + 2.0f * style.WindowPadding.x;
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // Equal lower and upper widths fix the width, while the height is free to follow the content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  // On false nothing was begun and end_modal_frame must not be called; on true it must be.
  if (!ImGui::BeginPopupModal(title, nullptr, flags)) return false;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // More popups open than begun means something lies on top, such as a combo's list (2 against 1).
  // Escape or a click then belongs to that and leaves the dialog alone.
  const bool topmost = g.OpenPopupStack.Size == g.BeginPopupStack.Size;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const bool outside_click = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !window->Rect().Contains(io.MousePos);
  if (dismissed != nullptr && topmost && (key_pressed(GLFW_KEY_ESCAPE) || outside_click)) {
    *dismissed = true;
    // The dialog is still drawn to its end in this frame, so the function goes on and returns
    // true.
    ImGui::CloseCurrentPopup();
  }
  text_coloured(title, palette().text, FontFamily::Bold, 16.0f);
  space(4.0f - style.ItemSpacing.y > 0 ? 4.0f - style.ItemSpacing.y : 0.0f);
  return true;
}

void end_modal_frame() { ImGui::EndPopup(); }

Response elided_text(const std::string& text, Rgba colour, float size, float width) {
  FontScope f(FontFamily::Proportional, size);
  std::string shown = text;
  bool cut = false;
  ImFont* face = ImGui::GetFont();
  const float font_size = ImGui::GetFontSize();
  // These point into the caller's text, not into `shown`, so they stay valid when `shown` is
  // replaced.
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  if (face->CalcTextSizeA(font_size, FLT_MAX, 0.0f, begin, end).x > width) {
    cut = true;
    const std::string ellipsis = "\xE2\x80\xA6";
    // What is left for the text beside the ellipsis: a width of 100 and an ellipsis of 10 leave
    // 90. If the ellipsis alone is too wide, the room counts as 0 and only the ellipsis is shown.
    const float room = width - face->CalcTextSizeA(font_size, FLT_MAX, 0.0f, ellipsis.c_str()).x;
    const char* stop = begin;
    // Stops at the first character that no longer fits.
    face->CalcTextSizeA(font_size, std::max(room, 0.0f), 0.0f, begin, end, &stop);
    shown = std::string(begin, stop) + ellipsis;
  }
  ImGui::PushStyleColor(ImGuiCol_Text, colour.vec4());
  ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
  ImGui::PopStyleColor();
  // The record holds the text as cut, ellipsis included, not the full one.
  record_last_item(shown, "label", colour);
  // Read before the hover box is opened, while the text is plainly the last item.
  Response r = item_response(false);
  if (cut && r.hovered) show_hover_box(text, ImGui::GetFontSize() * 40.0f);
  return r;
}

}  // namespace quarvel
