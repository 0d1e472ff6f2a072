#pragma once
// What the Mass balance page shows, worked out apart from the drawing: which
// card stands in for results, the headline tiles, the summary table for the
// clipboard, the rows of the result tables, the residual bars and the bar under
// a click, the restoration rows with their K_D verdicts, and the Monte Carlo
// lines, rows and scatter points.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/widgets/plot_math.h"
#include "app/widgets/theme.h"
#include "core/balance/cipw.h"
#include "core/balance/evaluation.h"
#include "exports/mass_balance_charts.h"
#include "exports/text_table.h"

namespace quarvel {

// ---- Page frame -------------------------------------------------------------

bool has_successful_fit(const ProjectEvaluation& evaluation);

// The card shown instead of results when no fit succeeded.
struct NothingToFit {
  std::string message;
  std::string button;
  Page target = Page::Analyses;
};
// Nothing when at least one fit succeeded.
std::optional<NothingToFit> nothing_to_fit(const Project& project, const ProjectEvaluation& evaluation);

// The fit of kind `kind` when the evaluation holds it and it succeeded.
const FitRecord* successful_fit(const ProjectEvaluation& evaluation, FitKind kind);

// The Monte Carlo result of the evaluation, when there is one (a failure
// message does not count).
const McResult* monte_carlo_result(const ProjectEvaluation& evaluation);

// The analyte the Analyses chart takes for an oxide of this page.
std::string analyses_chart_name(const std::string& oxide);

// ---- Headline tiles and mode bars --------------------------------------------

struct HeadlineTile {
  std::string title;
  std::string value;
  std::string sub;
  Rgba colour;
};
std::array<HeadlineTile, 4> headline_tiles(const ProjectEvaluation& evaluation, const Project& project,
                                           const FitRecord& fit, const Palette& palette);
// Colour i mod 6 of teal, indigo, grey, orange, green, warning.
Rgba mode_bar_colour(std::size_t i, const Palette& palette);

// ---- Actions ----------------------------------------------------------------

// The summary of the fit named by Project.source, with Monte Carlo intervals
// only from a Monte Carlo run on that same fit. Nothing when that fit failed
// (or the evaluation holds none).
std::optional<TextTable> summary_table(const Project& project, const ProjectEvaluation& evaluation);

// The status line after copying the summary: the copy, or why nothing was copied.
std::string summary_copy_status(const Project& project, const ProjectEvaluation& evaluation);

// The status line after saving the report or workbook ("Report saved."), with a
// word that the results are older than the inputs when the stale notice shows.
std::string saved_results_status(const std::string& what, bool stale);

// ---- Results: load fractions, fit comparison --------------------------------

std::vector<std::array<std::string, 3>> load_fraction_rows(const JointLoadSolve& joint, const Project& project);

// The first successful fit in run order.
const FitRecord* first_successful_fit(const Evaluation& evaluation);

// One row of the comparison grid: its label and the cell text of a successful fit.
struct FitRow {
  std::string label;
  std::function<std::string(const FitRecord&)> cell;
};
// The ten quantity rows, then a mode row and a yield row per phase of `first`.
std::vector<FitRow> comparison_rows(const FitRecord& first);

// The lines under the comparison grid: a failure line (error text) or the
// notes of each fit in run order, a "Wet basis" note only under the Wet fit.
struct NoteLine {
  std::string text;
  bool error = false;
};
std::vector<NoteLine> fit_note_lines(const Evaluation& evaluation);

// ---- Results: oxide residuals -----------------------------------------------

// The bars of the residual chart: the twelve dry components, then the minor
// rows, each when its residual is above 1e-9 in size or it was fitted.
std::vector<ResidualRow> residual_bars(const FitRecord& fit);
// The bar under a click at plot value x: x rounded to the nearest whole
// number (halves away from zero), when that names a bar.
std::optional<std::size_t> residual_bar_at(double x, std::size_t bar_count);

// The rows of the residual table: 14 components, then the minor rows of
// `first`; a cell is signed with 4 decimals and " *" when fitted.
std::vector<FitRow> residual_table_rows(const FitRecord& first);

// The contribution grid of one component of the source fit: a row per phase
// (name, value, yield, contribution, share) and three summary rows.
struct ContributionRows {
  std::vector<std::array<std::string, 5>> phases;
  std::array<std::pair<std::string, std::string>, 3> summary;  // label, value
};
ContributionRows contribution_rows(const FitRecord& fit, std::size_t component);

// ---- Results: restoration ----------------------------------------------------

std::string restoration_line(const Restoration& restoration);

struct KdVerdictCell {
  std::string text;
  Rgba colour;
  std::string hover;
};
struct RestorationRow {
  std::string phase;
  bool melt = false;
  std::string k;
  std::string kd;
  std::string kd_hover;
  std::optional<KdVerdictCell> verdict;
  std::string measured_feot;
  std::string restored_feot;
  std::string fe_added;
  std::string measured_mode;
  std::string restored_mode;
};
std::vector<RestorationRow> restoration_rows(const FitRecord& fit, const Project& project,
                                             const Restoration& restoration, const Palette& palette,
                                             Rgba warning_colour);

// ---- Results: Monte Carlo ----------------------------------------------------

std::string monte_carlo_line(const McResult& mc);
// Label, median, 68 % interval, 95 % interval.
std::vector<std::array<std::string, 4>> monte_carlo_rows(const McResult& mc);
// The pair kept inside the phase list and apart: each position lowered to
// n - 1, then (0, 1) when both are equal and n is at least 2.
std::pair<std::size_t, std::size_t> corrected_mode_pair(std::pair<std::size_t, std::size_t> pair,
                                                         std::size_t phase_count);
// (100 x mode a, 100 x mode b) of the first draws, at most 3000.
std::vector<PlotPoint> mode_pair_points(const McResult& mc, std::pair<std::size_t, std::size_t> pair);

// ---- CIPW ---------------------------------------------------------------------

struct CipwRow {
  std::string label;
  std::string value;
  bool strong = false;
};
std::vector<CipwRow> cipw_rows(const CipwNorm& norm);

}  // namespace quarvel
