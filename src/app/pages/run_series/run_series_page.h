#pragma once
// The Run series page: the button row, the note on runs being calculated, the
// introduction while the series is empty, the table of runs and the chart.
#include <cstddef>
#include <optional>
#include <string>

#include "app/app.h"
#include "exports/series_quantities.h"

namespace quarvel {

// The whole page body under its title; applies a "remove" after drawing.
void show_run_series(App& app);

// The row of buttons, continuing on a further line when the width runs out.
void show_run_series_page(App& app);

// The table of runs; a click on "remove" records that row in `remove`.
void show_series_table(const std::vector<SeriesQuantity>& quantities, const std::vector<SeriesRun>& runs,
                       std::optional<std::size_t>& remove);

// The chart section under the table: choices, notes, plot and export row.
void show_run_series_chart(App& app, const std::vector<SeriesQuantity>& quantities);

// "Add the open project": the open project as it is now, under the current
// file's path or "open project"; it joins the series once it is calculated.
void add_open_project(App& app);

// The line that says which run is being calculated.
std::string series_progress_text(const SeriesProgress& progress);

inline constexpr std::string_view SERIES_CANCELLED = "Stopped calculating the runs; the run series is as it was.";

}  // namespace quarvel
