/*
 * Draws the toolbar above the picture and applies what the user does in it. Each control hands its
 * width to the FlowRow before it is drawn, so the width helpers must agree with what the drawing
 * code really uses. Edits to the image or its decisions go straight into app.doc and are followed
 * by note_document_changed, while zoom, tool and point filter are written to the App. The image
 * index is read once at the start, so choosing another image in the list leaves the other controls
 * on the old one until the next frame.
 */
#include "app/pages/images/image_viewer.h"

#include "app/pages/images/annotated_image.h"
#include "app/pages/images/image_actions.h"
#include "app/pages/images/image_controls.h"
#include "app/pages/images/image_geometry.h"
#include "app/pages/page_widgets.h"
#include "app/widgets/widgets.h"
#include "core/text.h"

namespace quarvel {
namespace {

constexpr float SEGMENT_FONT = 13.0f;

// Must match the layout in segmented_choice: 2 pixels of margin at each end and 20 of padding per
// label. Labels of 30, 40 and 50 pixels give 4 + 50 + 60 + 70 = 184.
float segmented_width(const std::array<SegmentOption, 3>& options) {
  float width = 4.0f;
  for (const SegmentOption& o : options) width += text_width(o.label, FontFamily::Proportional, SEGMENT_FONT) + 20.0f;
  return width;
}

// A segmented choice vertically centred in a row as tall as a button.
void centred_segments(const char* id, std::uint8_t* value, const std::array<SegmentOption, 3>& options) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // A frame height of 32 moves the 26 pixel control down by 3. A frame lower than 26 gives no
  // offset, so the control never rises above its row.
  const float offset = std::max(0.0f, (ImGui::GetFrameHeight() - 26.0f) * 0.5f);
  // The group starts before the cursor moves, so its box includes the offset and a following
  // SameLine sees one item.
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + offset));
  segmented_choice(id, value, options);
  ImGui::EndGroup();
}

// The box is a square of the frame height, followed by the inner spacing and the label.
float checkbox_width(const char* text) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(text, FontFamily::Proportional, 14.0f);
}

float label_width(const std::string& text) { return text_width(text, FontFamily::Proportional, 14.0f); }

}  // namespace

// Reserves the whole control with one Dummy, then goes back and lays an invisible button over each
// segment, painting the segment by hand. The cursor position after the Dummy is saved and
// restored, so the layout continues as if the control were a single item. The value is written
// only on a click; if it equals none of the options, no segment is painted as chosen.
void segmented_choice(const char* id, std::uint8_t* value, const std::array<SegmentOption, 3>& options) {
  const Palette p = palette();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = segmented_width(options);
  ImGui::PushID(id);
  ImGui::Dummy(ImVec2(width, 26.0f));
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + 26.0f), p.track.u32(), 6.0f);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImFont* face = font(FontFamily::Proportional, SEGMENT_FONT);
  float x = origin.x + 2.0f;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const SegmentOption& option = options[i];
    const ImVec2 text_size = face->CalcTextSizeA(SEGMENT_FONT, FLT_MAX, 0.0f, option.label.c_str());
    const ImVec2 min(x, origin.y + 2.0f), max(x + text_size.x + 20.0f, origin.y + 24.0f);
    ImGui::SetCursorScreenPos(min);
    // The three buttons share one label, so the index is what keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::InvisibleButton("##segment", ImVec2(max.x - min.x, max.y - min.y));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    // Read before this segment's click is applied, so a newly clicked segment is painted as chosen
    // from the next frame on.
    const bool chosen = *value == option.value;
    if (chosen) {
      // A soft shadow one point lower, blurred over two points: two layers of
      // half the shadow each.
      const Rgba shadow_layer = tint(p.segment_shadow, 0.5f);
      // The larger layer comes first: k = 2 reaches 1 pixel beyond the segment and k = 1 half a
      // pixel. Where they overlap, the two add up.
      for (int k = 2; k >= 1; --k)
        list->AddRectFilled(ImVec2(min.x - k * 0.5f, min.y + 1 - k * 0.5f), ImVec2(max.x + k * 0.5f, max.y + 1 + k * 0.5f),
                            shadow_layer.u32(), 5.0f + k * 0.5f);
      list->AddRectFilled(min, max, p.segment_chosen.u32(), 5.0f);
    } else if (hovered) {
      list->AddRectFilled(min, max, p.segment_hovered.u32(), 5.0f);
    }
    const Rgba text = p.text;
    list->AddText(face, SEGMENT_FONT,
                  ImVec2(min.x + (max.x - min.x - text_size.x) * 0.5f, min.y + (max.y - min.y - text_size.y) * 0.5f),
                  text.u32(), option.label.c_str());
    record_item(DrawnItem{option.label, ImRect(min, max), text, FontFamily::Proportional, SEGMENT_FONT,
                          chosen ? "segment chosen" : "segment"});
    if (!option.tooltip.empty()) hover_text(option.tooltip);
    if (clicked) *value = option.value;
    x = max.x;
  }
  ImGui::SetCursorScreenPos(after);
  // ImGui expects an item after the cursor has been set by hand; the empty one settles the extent
  // of the window or group.
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
}

// Needs at least one image and a current_image within range, as nothing is checked here;
// show_images_page sees to both before the call.
void show_image_viewer(App& app) {
  Doc& doc = app.doc;
  const std::size_t current = app.current_image;
  Image& image = doc.images[current];
  FlowRow row;

  // Image list.
  const std::string face = image_list_entry(app.image_list, doc, app.doc_revision, current);
  // Room for the text, the padding on both sides and the square arrow button.
  const float list_width = label_width(face) + 2 * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
  row.next(list_width);
  limit_next_list_height(14);
  if (recorded_combo("##image list", face, list_width)) {
    // check_row lets its rows touch by changing the spacing; the push brings it back.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImGui::GetStyle().ItemSpacing);
    bool chosen = false;
    // The texts of all images are asked for only while the popup is open; a closed list needs just
    // the current entry.
    const std::vector<std::string>& entries = image_list_entries(app.image_list, doc, app.doc_revision);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      // Only the first click in a frame counts. Clicking the current image changes nothing but
      // still closes the popup.
      if (check_row(i == current, entries[i]).clicked && !chosen) {
        chosen = true;
        if (i != current) app.current_image = i;
      }
      ImGui::PopID();
    }
    ImGui::PopStyleVar();
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }

  // Zoom and fit.
  row.next(120.0f + 62.0f + label_width("zoom") + 2 * ImGui::GetStyle().ItemSpacing.x);
  ImGui::BeginGroup();
  // The lower limit uses app.fit_zoom, which fit_zoom_to updates later in the frame, so it is the
  // value from the frame before.
  themed_slider("zoom", &app.zoom, least_zoom(app.fit_zoom), MAX_ZOOM, false, std::nullopt);
  ImGui::SameLine();
  button_high_label("zoom", palette().text, 14.0f);
  ImGui::EndGroup();
  drag_keeps_views();
  row.next(button_width("fit"));
  // Only a request: the space for the picture is not known yet, and fit_zoom_to carries it out
  // when the picture is drawn.
  if (button("fit").clicked) app.fit_requested = true;
  hover_text("Show the whole image.");

  // Mirrors: the current image only.
  row.next(checkbox_width("mirror X"));
  // The points drawn below in this frame already follow a mirror or a rotation.
  if (accent_checkbox(&image.flip_x, "mirror X").changed) note_document_changed(app);
  hover_text("Default (JEOL JXA-8530F): image x runs against stage X.");
  row.next(checkbox_width("mirror Y"));
  // The checkbox writes into the document through the image reference, so the change has to be
  // reported.
  if (accent_checkbox(&image.flip_y, "mirror Y").changed) note_document_changed(app);
  hover_text("Default: image y runs with stage Y.");

  // Rotation choice, spread over the images of the same day and rotation.
  if (rotation_matters(image)) {
    const std::string caption = "  rotation " + fmt_plain(image.rotation) + "\xC2\xB0";
    const std::array<SegmentOption, 3> options = {
        SegmentOption{"as recorded", 0, ""},
        SegmentOption{"reversed", 1, "Apply the recorded scan rotation in the opposite sense."},
        SegmentOption{"not applied", 2,
                      "For points that sit turned about the image centre: some sessions record a scan rotation the "
                      "microscope did not apply. The choice is made for every image of the same day with the same "
                      "recorded rotation."}};
    row.next(label_width(caption) + ImGui::GetStyle().ItemSpacing.x + segmented_width(options));
    ImGui::BeginGroup();
    button_high_label(caption, palette().text, 14.0f);
    ImGui::SameLine();
    std::uint8_t choice = rotation_choice(image);
    // The control works on a copy. Comparing it with the value before limits the spreading over
    // other images, and the change report, to frames in which the choice really changed.
    const std::uint8_t before = choice;
    centred_segments("rotation", &choice, options);
    ImGui::EndGroup();
    if (choice != before) {
      set_rotation_choice(doc.images, current, choice);
      note_document_changed(app);
    }
  }

  row.next(checkbox_width("linked points only"));
  // A setting of the view and not of the document, so no change is reported; cached_image_views
  // compares the filter itself.
  accent_checkbox(&app.linked_only, "linked points only");

  // Stray points off the image, and back.
  const Image& shown = doc.images[current];
  const std::vector<std::string>& strays = image_views_of(app, current).strays;
  // The button exists only while there are strays. Removing them gives each a decision, so they no
  // longer count as strays and the button goes.
  if (!strays.empty()) {
    const std::string text = "remove stray points (" + std::to_string(strays.size()) + ")";
    row.next(button_width(text));
    const bool clicked = button(text).clicked;
    hover_text("Takes the yellow and grey points you have not confirmed off this image. The analyses stay in the "
               "project and on the other images. Ctrl+Z or restore brings them back.");
    if (clicked) {
      app.status = std::to_string(strays.size()) + " stray points removed from " + shown.name + ".";
      set_removed_from_image(doc.decisions, strays, shown.name, true);
      note_document_changed(app);
    }
  }
  // Asked for again because the button above may just have changed the decisions.
  const std::vector<std::string>& removed = image_views_of(app, current).removed;
  if (!removed.empty()) {
    const std::string text = "restore removed (" + std::to_string(removed.size()) + ")";
    row.next(button_width(text));
    const bool clicked = button(text).clicked;
    hover_text("Shows the points you removed from this image again.");
    if (clicked) {
      // Restoring deletes the removal instead of confirming the point, so an unlinked point in the
      // field becomes an undecided stray again.
      set_removed_from_image(doc.decisions, removed, doc.images[current].name, false);
      note_document_changed(app);
    }
  }

  // Tools.
  {
    const std::array<SegmentOption, 3> options = {
        SegmentOption{"pick", 0, "Click a point to see its analysis."},
        SegmentOption{"ruler", 1, "Drag on the image to measure a distance."},
        SegmentOption{"lasso", 2, "Drag around points to select their analyses; Ctrl or Shift adds to the selection."}};
    row.next(label_width("  tool") + ImGui::GetStyle().ItemSpacing.x + segmented_width(options));
    ImGui::BeginGroup();
    button_high_label("  tool", palette().text, 14.0f);
    ImGui::SameLine();
    // The segment values are cast to and from ImageTool, so 0, 1 and 2 must stay the numbers of
    // pick, ruler and lasso in that enum.
    auto tool = static_cast<std::uint8_t>(app.image_tool);
    centred_segments("tool", &tool, options);
    ImGui::EndGroup();
    app.image_tool = static_cast<ImageTool>(tool);
  }

  // The link's place is kept while there is no ruler, so that the first ruler
  // drawn moves nothing in the toolbar (nor the picture below it).
  const std::string& name = doc.images[current].name;
  row.next(label_width("clear rulers"));
  // Only rulers of this image count; the ones on other images neither show the link nor are meant
  // by it.
  if (std::any_of(doc.rulers.begin(), doc.rulers.end(), [&](const Ruler& r) { return r.image == name; })) {
    const bool clicked = link_button("clear rulers").clicked;
    hover_text("Removes the measured distances of this image. Up to three are kept per image; a fourth replaces the "
               "oldest.");
    if (clicked) clear_rulers(doc.rulers, name);
  } else {
    ImGui::Dummy(ImVec2(ImGui::CalcTextSize("clear rulers").x, ImGui::GetFrameHeight()));
  }

  // Outlier stepping.
  const auto& marks = analyses_overview(app).digest.marks;
  // There is a slot for analyses without a mark too, so the filled ones are counted instead of
  // taking the size.
  const auto outliers = std::count_if(marks.begin(), marks.end(), [](const auto& m) { return m.has_value(); });
  if (outliers > 0) {
    const std::string caption = "  outliers (" + std::to_string(outliers) + ")";
    const std::string previous = "\xE2\x97\x80 previous", next = "next \xE2\x96\xB6";
    // Three labels and the two gaps between them, so that the group wraps as a whole.
    row.next(label_width(caption) + label_width(previous) + label_width(next) + 2 * ImGui::GetStyle().ItemSpacing.x);
    ImGui::BeginGroup();
    button_high_label(caption, palette().text, 14.0f);
    ImGui::SameLine();
    const bool back = link_button(previous).clicked;
    ImGui::SameLine();
    const bool forward = link_button(next).clicked;
    ImGui::EndGroup();
    // The steps are taken after both links are drawn, so the group is complete before the App's
    // state changes.
    if (back) step_outlier(app, false);
    if (forward) step_outlier(app, true);
  }

  // The annotated image.
  const char* save_hint =
      "The whole image as shown here, whatever the zoom: points and numbers, scale bar, measured distances and a "
      "legend. SVG keeps the marks as vectors over the photo; PNG has the photo's own resolution.";
  // SVG first, then PNG. Both buttons share the hint and differ only in the flag they pass on.
  for (const bool png : {false, true}) {
    const std::string text = png ? "Save annotated image (PNG)" : "Save annotated image (SVG)";
    row.next(button_width(text));
    const bool clicked = button(text).clicked;
    hover_text(save_hint);
    if (clicked) request_annotated_image(app, png);
  }
}

}  // namespace quarvel
