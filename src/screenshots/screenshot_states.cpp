#include "screenshots/screenshot_states.h"

#include "app/calculate.h"
#include "app/column_check_dialog.h"
#include "app/pages/manual_text.h"
#include "app/project_actions.h"
#include "document/phase_assignment.h"
#include "document/phase_means.h"
#include "core/text.h"

namespace quarvel {
namespace {

using Step = PointerStep;
using Action = PointerStep::Action;

void load_demo(App& app) { run_project_action(app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}}); }

// The demo session with every analysis named by its first suggestion and the
// phase means built, as the Analyses page leaves it.
void demo_with_phases(App& app) {
  load_demo(app);
  for (SpotRow& row : app.doc.spots)
    if (!row.candidates.empty()) assign_phase(row, row.candidates.front().phase);
  app.status = phase_means_status(build_phase_means(app.doc.project, app.doc.spots));
}

void demo_calculated(App& app, bool monte_carlo) {
  demo_with_phases(app);
  calculate(app, monte_carlo);
  app.page = Page::MassBalance;
}

void open_manual_at(App& app, std::string_view title_part) {
  app.page = Page::Manual;
  app.manual_section = manual_section_containing(manual_sections(), title_part);
}

// Some analyses of the demo session as a table another instrument might have
// written: what "Open table" reads.
std::vector<std::uint8_t> demo_table_csv() {
  App demo = default_app();
  load_demo(demo);
  const char* oxides[] = {"SiO2", "TiO2", "Al2O3", "Cr2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O", "P2O5"};
  std::string csv = "Point,Comment";
  for (const char* oxide : oxides) csv += std::string(",") + oxide;
  csv += ",Total\n";
  for (std::size_t i : {0, 1, 2, 8, 9, 14, 15, 16}) {
    const Spot& spot = demo.doc.spots[i].spot;
    csv += std::to_string(spot.no) + "," + spot.comment;
    for (const char* oxide : oxides) {
      double value = 0.0;
      for (const auto& [name, wt] : spot.oxides)
        if (name == oxide) value = wt;
      csv += "," + fmt_fixed(value, 2);
    }
    csv += "," + fmt_fixed(spot.total, 2) + "\n";
  }
  return std::vector<std::uint8_t>(csv.begin(), csv.end());
}

// The demo picture's name, and the measurements and verdicts a user has
// made on it: two rulers, a confirmed point, a removed one, a picked one.
constexpr const char* DEMO_IMAGE = "demo_session/image001.png";

void demo_measured(App& app) {
  load_demo(app);
  app.page = Page::Images;
  app.doc.rulers = {{DEMO_IMAGE, {180, 300}, {520, 420}}, {DEMO_IMAGE, {760, 760}, {1010, 640}}};
  app.doc.decisions = {{"DEMO_0001_QNT/2", DEMO_IMAGE, true, "core of the grain"}, {"DEMO_0001_QNT/21", DEMO_IMAGE, false, ""}};
  app.picked_spot = 2;
  app.selection = {2};
}

Step click(std::string text, std::string kind = "") { return Step{Action::Click, std::move(text), std::move(kind)}; }
Step scroll_at(std::string text, std::string kind = "") {
  return Step{Action::ScrollDown, std::move(text), std::move(kind)};
}

}  // namespace

std::vector<ScreenshotState> screenshot_states() {
  std::vector<ScreenshotState> states;
  auto add = [&](std::string name, std::function<void(App&)> prepare, std::vector<Step> steps = {}) {
    states.push_back(ScreenshotState{std::move(name), true, std::move(prepare), std::move(steps), {}});
  };
  auto review = [&](std::string name, std::function<void(App&)> prepare, std::vector<Step> steps = {}) {
    states.push_back(ScreenshotState{std::move(name), false, std::move(prepare), std::move(steps), {}});
  };

  add("01-start", load_demo);
  add("02-analyses-imported", load_demo);
  add("03-analyses-assigned", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Analyses;
  });
  add("04-images", [](App& app) {
    load_demo(app);
    app.page = Page::Images;
  });
  add("05-phases", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Phases;
  });
  add("06-charge", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Charge;
  });
  add("07-results", [](App& app) { demo_calculated(app, false); });
  add("08-comparison", [](App& app) { demo_calculated(app, false); }, {scroll_at("Retained phase modes")});
  add("09-restoration-monte-carlo", [](App& app) { demo_calculated(app, true); },
      {scroll_at("Retained phase modes"), scroll_at("Retained phase modes")});
  add("10-cipw", [](App& app) { demo_calculated(app, false); });
  add("11-sandwich-charge", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Charge;
  });
  add("12-sandwich-result", [](App& app) { demo_calculated(app, false); });
  add("13-analyses-chart", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Analyses;
    app.show_chart = true;
  });
  add("14-analyses-outliers", [](App& app) {
    load_demo(app);
    app.page = Page::Analyses;
  });
  add("15-image-levels", [](App& app) {
    load_demo(app);
    app.page = Page::Images;
  });
  add("16-fit-settings", [](App& app) { demo_calculated(app, false); }, {click("Fit settings")});
  add("17-residuals", [](App& app) { demo_calculated(app, false); });
  add("18-heterogeneity", [](App& app) { demo_calculated(app, true); });
  add("19-monte-carlo-charts", [](App& app) { demo_calculated(app, true); });
  add("20-unsaved-changes", [](App& app) {
    demo_with_phases(app);
    request_project_action(app, ProjectAction{ProjectActionKind::LoadSyntheticExample, {}, {}});
  });
  add("21-run-series", [](App& app) { app.page = Page::RunSeries; });
  add("22-image-ruler", [](App& app) {
    load_demo(app);
    app.page = Page::Images;
  });
  add("23-minor-oxide-row", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Charge;
  });
  states.push_back(ScreenshotState{"24-import-preview", true, {}, {}, [](App& app) {
                                      queue_table_pick(app, "demo-glass-and-olivine.csv", demo_table_csv());
                                    }});
  add("25-secondary-standards", [](App& app) {
    load_demo(app);
    app.page = Page::Analyses;
  });

  review("images-measured", demo_measured);
  // A lasso being drawn around four points, two of them already selected.
  states.push_back(ScreenshotState{"images-lasso", false,
                                   [](App& app) {
                                     demo_measured(app);
                                     app.image_tool = ImageTool::Lasso;
                                     app.selection = {4, 9};
                                   },
                                   {},
                                   [](App& app) {
                                     app.lasso_path = {{560, 560}, {900, 520}, {1040, 700}, {900, 900}, {600, 860}};
                                   }});
  review("manual-introduction", [](App& app) { app.page = Page::Manual; });
  review("manual-window", [](App& app) { open_manual_at(app, "3. The window"); });
  review("manual-window-tables", [](App& app) { open_manual_at(app, "3. The window"); },
         {scroll_at("3. The window at a glance", "label"), scroll_at("3. The window at a glance", "label")});
  review("manual-quick-tour", [](App& app) { open_manual_at(app, "Quick tour"); });
  review("manual-mass-balance", [](App& app) { open_manual_at(app, "Step 5: Mass balance"); });
  review("methods", [](App& app) { app.page = Page::Methods; });
  return states;
}

}  // namespace quarvel
