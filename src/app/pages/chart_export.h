#pragma once
// The row of link buttons under a chart that can be saved: "Save SVG",
// "Save PNG (300 dpi)" and, for charts with data worth exporting, "Save chart
// data". A click builds the file at once and leaves it in the export slot;
// the next frame asks where to save it.
#include <functional>
#include <string>

#include "app/app.h"

namespace quarvel {

// The PNG of a chart is its SVG enlarged 3.125 times: 96 x 3.125 = 300 dpi.
inline constexpr float CHART_PNG_SCALE = 3.125f;

// `make_svg` and `make_csv` run only when their button is clicked; without
// `make_csv` the chart-data button is not offered. Files are named stem +
// ".svg", ".png" and ".csv".
void chart_export_buttons(const std::string& stem, const std::function<std::string()>& make_svg,
                          const std::function<std::string()>& make_csv, ExportRequest& export_request);

}  // namespace quarvel
