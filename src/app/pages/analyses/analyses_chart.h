#pragma once
// The scatter chart of the Analyses page: the axis choice, the plot of the
// rows the table lists (one colour per phase, rings round the selected rows)
// and its export row.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"

namespace quarvel {

inline constexpr const char* ANALYSES_CHART_ID = "spot chart";

// Draws the chart block for one frame, given the rows the table lists (in its
// order) and the oxide column names. Returns the row whose point a click
// picked; the page treats it as a click on that row.
std::optional<std::size_t> show_analyses_chart(App& app, std::span<const std::size_t> visible,
                                               const std::vector<std::string>& oxides);

}  // namespace quarvel
