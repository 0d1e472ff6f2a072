/*
 * Evaluates the open project and keeps the JSON of its inputs beside the outcome, so that
 * comparing texts later shows whether the outcome is out of date.
 */
#include "app/project/calculate.h"

#include <imgui.h>

#include "document/project_json.h"

namespace quarvel {

void calculate(App& app, bool with_monte_carlo) {
  app.result = evaluate_project(app.doc.project, with_monte_carlo);
  app.calc_json.clear();
  app.calc_json.reserve(128);
  write_project_compact(app.doc.project, app.calc_json);
  app.calc_source = app.calc_json.empty() ? std::nullopt : std::optional<FitKind>(app.doc.project.source);
  app.mc_pair = {0, 1};
}

bool auto_recalculation_due(const App& app, const std::string& current_json, bool pointer_held, bool field_focused) {
  return app.auto_recalc && app.result && app.calc_json != current_json && !pointer_held && !field_focused;
}

void recalculate_automatically(App& app) {
  // Both choices are read before calculate runs, because it replaces app.result and sets mc_pair
  // back to {0, 1}; a missing or failed result means no Monte Carlo draws.
  const bool with_monte_carlo = app.result && app.result->ok() && (*app.result)->monte_carlo.has_value();
  const auto pair = app.mc_pair;
  calculate(app, with_monte_carlo);
  app.mc_pair = pair;
}

bool any_pointer_button_held() {
  for (bool down : ImGui::GetIO().MouseDown)
    if (down) return true;
  return false;
}

}  // namespace quarvel
