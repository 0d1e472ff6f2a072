/*
 * Lays out the Images page from top to bottom: toolbar, facts and warnings, selection strip, then
 * the picture beside the point panel. The toolbar runs first and may change the current image, so
 * the page takes its copy of the image only afterwards and uses it for the rest of the frame. The
 * picture is requested before picture_area looks at the texture slot, which holds an error text, a
 * texture or nothing to show yet. Removal by button and by Delete key both end in
 * set_removed_from_image and a change report.
 */
#include "app/pages/images/images_page.h"

#include <GLFW/glfw3.h>

#include <cmath>

#include "app/pages/images/image_actions.h"
#include "app/pages/images/image_canvas.h"
#include "app/pages/images/image_controls.h"
#include "app/pages/images/image_geometry.h"
#include "app/pages/images/image_viewer.h"
#include "app/pages/images/picture_loading.h"
#include "app/pages/images/point_details.h"
#include "app/pages/page_widgets.h"
#include "app/pages/selection_bar.h"
#include "app/widgets/widgets.h"
#include "core/instruments/spot_on_image.h"
#include "core/text.h"

namespace quarvel {
namespace {

constexpr float SPLITTER = 9.0f;

void no_images_hints() {
  wrapped_label("No images yet. \"Import JEOL session folder\" on the Analyses tab also collects every BSE image "
                "that has a JEOL sidecar (.txt) with a stage position, its .ipr calibration and its *_PosInfo.xml "
                "point list.",
                palette().text);
  wrapped_label("Imported a table from another instrument? Then this step is optional: the images only help to "
                "check where each point sits, and the balance does not need them.",
                palette().text);
}

void warnings(App& app, const Image& image) {
  const std::size_t outside = current_image_views(app).linked_outside;
  if (outside > 0)
    wrapped_label(std::to_string(outside) +
                      " points are named by the position file but fall outside the calibrated field: review the "
                      "stage calibration or the link.",
                  warning_text_colour());
  // Goes away once ignore_rotation is set on the image.
  if (rotation_matters(image) && !image.ignore_rotation)
    wrapped_label("Rotated scan: if the points sit turned about the centre (in the resin, off their grains), choose "
                  "rotation \"not applied\" above.",
                  warning_text_colour());
}

std::string remove_selected_text(std::size_t selected) {
  return "Remove the " + std::to_string(selected) + " selected from this image";
}

// The height of the selection strip with the most rows there are to select,
// at this width.
float selection_strip_height(const App& app) {
  // Measured with the largest number that can occur, so the height does not depend on how many are
  // selected. With 1200 analyses the button is measured as "Remove the 1200 selected from this
  // image" even when 3 are.
  const std::size_t most = std::max(app.doc.spots.size(), app.selection.size());
  const auto bar = selection_bar_widths(most);
  std::vector<float> widths(bar.begin(), bar.end());
  widths.push_back(button_width(remove_selected_text(most)));
  const int rows = std::max(flow_rows(widths, ImGui::GetContentRegionAvail().x), 1);
  // Gaps lie only between rows: two rows of 24 with a spacing of 4 take 2 * 24 + 4 = 52.
  return rows * ImGui::GetFrameHeight() + (rows - 1) * ImGui::GetStyle().ItemSpacing.y;
}

// The selection bar and the remove button, while the lasso is the tool or
// rows are selected. The strip keeps its place when it is empty or shows only
// the hint, so the picture below never moves under the pointer when the tool
// is picked or a lasso selects.
void selection_strip(App& app, const Image& image) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float reserved = selection_strip_height(app);
  if (app.image_tool == ImageTool::Lasso || app.selection.size() > 1) {
    show_selection_bar(app, "Lasso: drag around points to select their analyses, then name, include, exclude or "
                            "remove them together.");
    // With the lasso the bar may stand over an empty selection, which leaves nothing to remove.
    // Outside the lasso, a single selected row does not bring up the strip.
    if (!app.selection.empty()) {
      const std::string text = remove_selected_text(app.selection.size());
      // Beside the bar when it fits there.
      const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
      if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + button_width(text) <= right) ImGui::SameLine();
      const bool clicked = button(text).clicked;
      hover_text("Delete key. The analyses stay in the project and on other images.");
      if (clicked) {
        set_removed_from_image(app.doc.decisions, ids_of_rows(app.doc, app.selection), image.name, true);
        note_document_changed(app);
      }
    }
  }
  // If nothing was drawn, the last item lies above the strip, drawn is not positive and the
  // reserved height wins. If the bar needed more than was reserved, the drawn height is used, so
  // nothing below overlaps it.
  const float drawn = ImGui::GetItemRectMax().y - start.y;
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(0.0f, std::max(reserved, drawn)));
}

void delete_key(App& app, const Image& image) {
  // While a widget holds the keyboard, Delete belongs to that widget and must not take points off
  // the image.
  if (keyboard_focus_id() != 0 || !key_pressed(GLFW_KEY_DELETE)) return;
  const std::vector<std::string> ids = delete_key_ids(app);
  if (ids.empty()) return;
  std::string joined;
  for (const std::string& id : ids) joined += (joined.empty() ? "" : ", ") + id;
  app.status = joined + " removed from " + image.name + ". Ctrl+Z brings it back.";
  set_removed_from_image(app.doc.decisions, ids, image.name, true);
  note_document_changed(app);
}

// "fit" asked for, or a fit still in force (the zoom has not been changed
// since): the whole picture in the space, however large it is.
void fit_zoom_to(App& app, ImVec2 space, const Texture& t) {
  app.fit_zoom = fitting_zoom(space.x, space.y, static_cast<float>(t.width), static_cast<float>(t.height));
  // The exact comparison works because fitted_zoom is a copy of the zoom set here. If the fit goes
  // from 0.5 to 0.6 as the window grows, a zoom still at 0.5 follows to 0.6; a zoom the user has
  // moved to 0.8 no longer matches, and the fit is given up.
  const bool in_force = app.fitted_zoom && app.zoom == *app.fitted_zoom;
  if (app.fit_zoom && (app.fit_requested || in_force)) {
    app.zoom = *app.fit_zoom;
    app.fitted_zoom = app.zoom;
  } else if (!in_force) {
    app.fitted_zoom.reset();
  }
  // Cleared even when no fitting zoom could be found, so a request lasts for one call only. A fit
  // in force survives that case and is tried again in the next frame.
  app.fit_requested = false;
}

// The picture, or why it cannot be shown, in the space left of the panel.
void picture_area(App& app, const Image& image, ImVec2 size) {
  const PictureTexture& slot = app.picture_texture;
  if (const auto* message = std::get_if<std::string>(&slot.content)) {
    ImGui::BeginChild("##picture", size);
    ImGui::PushTextWrapPos(0.0f);
    text_coloured(*message, error_text_colour());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    return;
  }
  const auto* texture = std::get_if<TextureHandle>(&slot.content);
  // Covers both a slot without a texture and an empty handle.
  if (!texture || !*texture) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const bool sending = app.picture_upload && app.picture_upload->name() == image.path;
    if (sending || app.picture_reading.wanted() == image.path)
      text_coloured("Reading " + image.path + "…", palette().text_secondary);
    // The text is drawn over the start of the area, then the full size is reserved, so the
    // splitter and the panel stay where they will be once the picture is there.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(size);
    return;
  }
  const Texture& t = **texture;
  fit_zoom_to(app, size, t);
  // Without padding the inside of the child has the same size that the fit was computed for.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##picture", size, false, ImGuiWindowFlags_HorizontalScrollbar);
  show_image_canvas(app, t, image);
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace

std::string image_facts(const Image& image) {
  return image.signal + " " + image.time + "; " + fmt_fixed(image.pixel_um, 4) + " um/pixel; scan rotation " +
         fmt_plain(image.rotation) + " deg; centre X " + fmt_fixed(image.stage[0], 4) + " Y " +
         fmt_fixed(image.stage[1], 4) + " mm; position file names " + std::to_string(image.links.size()) + " points.";
}

void show_images_page(App& app) {
  // Must return before the clamp below, where size() - 1 would wrap around for an empty list.
  if (app.doc.images.empty()) {
    drop_unfinished_picture(app);
    no_images_hints();
    return;
  }
  // The index may be too high after images were removed; it then falls back to the last one.
  app.current_image = std::min(app.current_image, app.doc.images.size() - 1);
  show_image_viewer(app);
  show_image_controls(app);
  // The rows above may have chosen another image or changed its flags.
  const Image image = app.doc.images[app.current_image];
  wrapped_label(image_facts(image), palette().text);
  show_point_legend();
  warnings(app, image);
  keep_picture_loaded(app, image);
  selection_strip(app, image);
  // ImGui adds its item spacing after the Dummy, so the two together make 6 pixels: with a spacing
  // of 4 the Dummy is 2 high.
  ImGui::Dummy(ImVec2(0, 6.0f - ImGui::GetStyle().ItemSpacing.y));
  ImGui::Separator();
  delete_key(app, image);

  // The picture on the left, the point panel on the right with a splitter
  // between them; the toolkit remembers the panel's width.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The pointer leads into the window's stored state, so the drag below lasts into later frames.
  // The clamp keeps 120 pixels for the picture: a width of 1000 allows the panel up to 1000 - 9 -
  // 120 = 871. In a narrow window of 200 the limit would be 71, so the panel's least width of 96
  // wins.
  float* panel_width = ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("##details width"), 300.0f);
  *panel_width = std::clamp(*panel_width, 96.0f, std::max(96.0f, avail.x - SPLITTER - 120.0f));
  // BeginChild reads a size of zero as "fill the rest" and InvisibleButton does not accept it,
  // hence the least size of 1 here and for the picture.
  const float height = std::max(avail.y, 1.0f);
  picture_area(app, image, ImVec2(std::max(avail.x - *panel_width - SPLITTER, 1.0f), height));
  ImGui::SameLine(0.0f, 0.0f);
  const ImVec2 split = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##splitter", ImVec2(SPLITTER, height));
  drag_keeps_views();
  // The panel is on the right, so dragging to the right makes it narrower. The clamp above takes
  // care of the new width in the next frame.
  if (ImGui::IsItemActive()) *panel_width -= ImGui::GetIO().MouseDelta.x;
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  ImGui::GetWindowDrawList()->AddLine(ImVec2(split.x + SPLITTER / 2, split.y),
                                      ImVec2(split.x + SPLITTER / 2, split.y + height), palette().line.u32(), 1.0f);
  ImGui::SameLine(0.0f, 0.0f);
  std::optional<std::size_t> chosen_image;
  ImGui::BeginChild("##details", ImVec2(*panel_width, height));
  std::optional<std::size_t> picked;
  // The picked row may lie beyond the end after analyses were deleted; it then counts as none.
  if (app.picked_spot && *app.picked_spot < app.doc.spots.size()) picked = app.picked_spot;
  show_point_details(picked, app.doc, image.name, chosen_image);
  ImGui::EndChild();
  // Applied last, as the picture and panel of this frame are already drawn for the old image; the
  // next frame shows the new one.
  if (chosen_image && *chosen_image < app.doc.images.size()) app.current_image = *chosen_image;
}

}  // namespace quarvel
