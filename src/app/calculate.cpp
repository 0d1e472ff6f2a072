/*
 * Replaces the App's result, its input text and the scatter pair in one call, from the same
 * project.
 */
#include "app/calculate.h"

#include "document/project_json.h"

namespace quarvel {

void calculate(App& app, bool with_monte_carlo) {
  app.result = evaluate_project(app.doc.project, with_monte_carlo);
  app.calc_json.clear();
  app.calc_json.reserve(128);
  write_project_compact(app.doc.project, app.calc_json);
  app.mc_pair = {0, 1};
}

}  // namespace quarvel
