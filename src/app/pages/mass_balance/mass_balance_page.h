#pragma once
// The Mass balance page: fit settings, the calculate and export actions, the
// headline of the fit that feeds restoration, and every view of the last
// calculation. Drawn once per frame; its logic is in mass_balance_logic.h.
#include <optional>
#include <string>
#include <utility>

#include "app/app.h"
#include "core/balance/cipw.h"

namespace quarvel {

// The page body, given the compact JSON of the current project (made this
// frame; empty when it could not be written).
void show_mass_balance_page(App& app, const std::string& current_json);

// The body of the "Fit settings" section.
void show_fit_settings(App& app);
// "Calculate", "Calculate with Monte Carlo" and, after a calculation with a
// fit, the report, workbook and summary buttons.
void show_balance_actions(App& app, const std::string& current_json);
void show_headline_tiles(const ProjectEvaluation& evaluation, const Project& project, const FitRecord& fit);
void show_mode_bars(const FitRecord& fit);

// The results card below the headline; returns the oxide that "Show on the
// Analyses chart" chose in this frame.
std::optional<std::string> show_balance_results(const Project& project, const ProjectEvaluation& evaluation,
                                                FitKind restoration_fit, std::pair<std::size_t, std::size_t>& mc_pair,
                                                std::optional<std::string>& residual_oxide,
                                                ExportRequest& export_request);

// The body of one "CIPW norm: {}" section.
void show_cipw_section(const std::string& melt, const CipwNorm& norm);

// Vertical space of `points` between the item above and the next one, on top
// of the toolkit's own item spacing.
void gap(float points);

}  // namespace quarvel
