/*
 * Draws the row of export buttons under a chart and, on a click, overwrites the export slot with
 * finished file bytes or, for PNG, with SVG text still to be rendered.
 */
#include "app/pages/chart_export.h"

#include "app/widgets/widgets.h"

namespace quarvel {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

}  // namespace

void chart_export_buttons(const std::string& stem, const std::function<std::string()>& make_svg,
                          const std::function<std::string()>& make_csv, ExportRequest& export_request) {
  // The button labels are the same under every chart, so the stem keeps their ImGui ids apart;
  // charts in one window need different stems.
  ImGui::PushID(stem.c_str());
  if (link_button("Save SVG").clicked) export_request = SaveBytes{stem + ".svg", bytes_of(make_svg())};
  hover_text("Vector drawing on white, for a manuscript figure. It is drawn from the plotted values: window size, "
             "theme and scrolling do not matter.");
  ImGui::SameLine();
  if (link_button("Save PNG (300 dpi)").clicked) export_request = RenderPng{make_svg(), stem + ".png", CHART_PNG_SCALE};
  hover_text("The same drawing as a picture at 300 dots per inch.");
  if (make_csv) {
    ImGui::SameLine();
    if (link_button("Save chart data").clicked) export_request = SaveBytes{stem + ".csv", bytes_of(make_csv())};
    hover_text("CSV table of the plotted values, for your own plotting program.");
  }
  ImGui::PopID();
}

}  // namespace quarvel
