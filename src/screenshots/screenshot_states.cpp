#include "screenshots/screenshot_states.h"

#include "app/project/calculate.h"
#include "app/pages/analyses/analyses_actions.h"
#include "app/pages/charge/charge_page_logic.h"
#include "exports/series_run.h"
#include "app/dialogs/column_check_dialog.h"
#include "app/pages/reference/manual_text.h"
#include "app/project/project_actions.h"
#include "document/phase_assignment.h"
#include "document/phase_means.h"
#include "core/text.h"

namespace quarvel {
namespace {

using Step = PointerStep;
using Action = PointerStep::Action;

void load_demo(App& app) { run_project_action(app, ProjectAction{ProjectActionKind::LoadDemoSession, {}, {}}); }

// The demo session with every analysis named by its first suggestion:
// "Accept suggestions for unassigned".
void demo_named(App& app) {
  load_demo(app);
  accept_suggestions(app);
}

// Point 25, the mixed spot at a grain edge, taken out with a note, as the
// Quick tour of the manual does.
void demo_reviewed(App& app) {
  demo_named(app);
  SpotRow& mixed = app.doc.spots[24];
  mixed.include = false;
  mixed.reason = "mixed spot at grain edge";
}

// "Build phase means" once nothing is left to review: the Phases page.
void demo_with_phases(App& app) {
  demo_reviewed(app);
  request_phase_means(app);
}

void demo_calculated(App& app, bool monte_carlo) {
  demo_with_phases(app);
  calculate(app, monte_carlo);
  app.page = Page::MassBalance;
}

const PhaseEntry* phase_named(const Project& project, std::string_view name) {
  for (const PhaseEntry& entry : project.phases)
    if (entry.phase.name == name) return &entry;
  return nullptr;
}

// The demo's basalt around a weighed layer of its own olivine (the olivine
// mean as material B): a sandwich whose extra olivine the balance must find.
void demo_sandwich(App& app) {
  demo_with_phases(app);
  Charge& charge = app.doc.project.charge;
  charge.geometry = Geometry::SandwichABA;
  charge.materials[1].name = "Olivine layer";
  if (const PhaseEntry* olivine = phase_named(app.doc.project, "Olivine")) charge.materials[1].comp = olivine->phase.comp;
  charge.loads_known = true;
  charge.masses = {10.0, 2.0, 10.0};
  app.page = Page::Charge;
}

// Three analyses of the demo's glass named Standard, with the mean of the
// other glass analyses entered as their reference: how the panel reads.
void demo_standards(App& app) {
  demo_named(app);
  Composition reference{};
  std::size_t n = 0;
  for (std::size_t i = 14; i < 21; ++i, ++n) {
    const Composition c = spot_composition(app.doc.spots[i].spot);
    for (std::size_t k = 0; k < reference.size(); ++k) reference[k] += c[k];
  }
  for (double& value : reference) value /= static_cast<double>(n);
  for (std::size_t i = 21; i < 24; ++i) {
    assign_phase(app.doc.spots[i], "Standard");
    app.doc.spots[i].population = "Glass check";
  }
  app.doc.standards.push_back(Standard{"Glass check", reference});
  app.page = Page::Analyses;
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

// A large session for checking the Analyses table by eye: the demo's
// analyses again and again under 200 sample names, named by their first
// suggestion, some excluded, some with a population or a note.
void large_session(App& app) {
  load_demo(app);
  const std::vector<SpotRow> demo = app.doc.spots;
  app.doc.spots.clear();
  for (std::size_t copy = 0; copy < 200; ++copy) {
    for (std::size_t i = 0; i < demo.size(); ++i) {
      SpotRow row = demo[i];
      row.spot.sample = "RUN" + std::to_string(copy / 10) + "_" + std::to_string(copy % 10) + "_QNT";
      for (auto& [name, value] : row.spot.oxides) value *= 1.0 + 0.002 * static_cast<double>((copy * 7 + i) % 11);
      if (!row.candidates.empty() && (copy + i) % 9 != 0) assign_phase(row, row.candidates.front().phase);
      if ((copy + i) % 13 == 0) row.include = false;
      if (i % 4 == 1) row.population = copy % 2 == 0 ? "core" : "rim";
      if ((copy + i) % 17 == 0) row.reason = "kept: zoned grain";
      app.doc.spots.push_back(std::move(row));
    }
  }
  app.page = Page::Analyses;
}

Step click(std::string text, std::string kind = "") { return Step{Action::Click, std::move(text), std::move(kind)}; }
Step hover(std::string text, std::string kind = "") { return Step{Action::Hover, std::move(text), std::move(kind)}; }
Step scroll_to(std::string text, std::string kind = "") {
  return Step{Action::ScrollTo, std::move(text), std::move(kind)};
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
  add("02-analyses-imported", load_demo, {hover("Olivine")});
  add("03-analyses-assigned", [](App& app) {
    demo_named(app);
    app.page = Page::Analyses;
  });
  add("04-images", [](App& app) {
    demo_named(app);
    app.page = Page::Images;
    app.picked_spot = 24;  // point 25, at the edge of a grain
    app.selection = {24};
  });
  add("05-phases", demo_with_phases);
  add("06-charge", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Charge;
  });
  add("07-results", [](App& app) { demo_calculated(app, false); });
  add("08-comparison", [](App& app) { demo_calculated(app, false); },
      {scroll_to("Comparison of fits")});
  add("09-restoration-monte-carlo", [](App& app) { demo_calculated(app, true); },
      {scroll_to("Fe restoration from Dry_MB (conditional sensitivity model)")});
  add("10-cipw", [](App& app) { demo_calculated(app, false); },
      {scroll_to("CIPW norm: Silicate glass/melt"), click("CIPW norm: Silicate glass/melt"),
       scroll_to("CIPW norm: Silicate glass/melt")});
  add("11-sandwich-charge", demo_sandwich, {scroll_to("Charge", "label")});
  add("12-sandwich-result", [](App& app) {
    demo_sandwich(app);
    calculate(app, false);
    app.page = Page::MassBalance;
  });
  add("13-analyses-chart", [](App& app) {
    demo_named(app);
    app.page = Page::Analyses;
    app.show_chart = true;
    app.chart_x = "SiO2";
    app.chart_y = "MgO";
  });
  add("14-analyses-outliers", [](App& app) {
    demo_named(app);
    app.page = Page::Analyses;
    app.analyses_filter = AnalysesFilter::Outliers;
  });
  add("15-image-levels", [](App& app) {
    demo_named(app);
    app.page = Page::Images;
  }, {click("auto", "button")});
  add("16-fit-settings", [](App& app) { demo_calculated(app, false); }, {click("Fit settings")});
  add("17-residuals", [](App& app) {
    demo_calculated(app, false);
    app.residual_oxide = "MgO";
  }, {scroll_to("Oxide residuals of Dry_MB")});
  add("18-heterogeneity", [](App& app) {
    demo_with_phases(app);
    app.doc.project.mc_single = true;
    calculate(app, true);
    app.page = Page::MassBalance;
  }, {scroll_to("Monte Carlo uncertainty")});
  add("19-monte-carlo-charts", [](App& app) { demo_calculated(app, true); },
      {scroll_to("Fe deficit over the draws (%). Lines: 2.5 %, median, 97.5 %.")});
  add("20-unsaved-changes", [](App& app) {
    demo_named(app);
    request_project_action(app, ProjectAction{ProjectActionKind::LoadSyntheticExample, {}, {}});
  });
  add("21-run-series", [](App& app) {
    // Three runs: the demo as reviewed in the Quick tour, the demo with its
    // mixed spot left in, and the synthetic example.
    App reviewed = default_app();
    demo_with_phases(reviewed);
    App mixed = default_app();
    demo_named(mixed);
    build_phase_means(mixed.doc.project, mixed.doc.spots);  // "Build anyway" with the outlier in
    mixed.doc.project.meta.run_id = "Demo session, mixed spot kept";
    App synthetic = default_app();
    run_project_action(synthetic, ProjectAction{ProjectActionKind::LoadSyntheticExample, {}, {}});
    app.runs.push_back(make_series_run("demo-reviewed.quarvel", reviewed.doc.project));
    app.runs.push_back(make_series_run("demo-with-mixed-spot.quarvel", mixed.doc.project));
    app.runs.push_back(make_series_run("synthetic-example.quarvel", synthetic.doc.project));
    app.page = Page::RunSeries;
  });
  add("22-image-ruler", [](App& app) {
    demo_measured(app);
    app.image_tool = ImageTool::Ruler;
  });
  add("23-minor-oxide-row", [](App& app) {
    demo_reviewed(app);
    Project& project = app.doc.project;
    add_own_row(project.spec, "NiO");
    set_material_minor(project.charge.materials[0], "NiO", 0.06);
    request_phase_means(app);  // fills the phases' NiO from their analyses
    app.page = Page::Charge;
  }, {scroll_to("H2O", "label")});
  states.push_back(ScreenshotState{"24-import-preview", true, {}, {}, [](App& app) {
                                      queue_table_pick(app, "demo-glass-and-olivine.csv", demo_table_csv());
                                    }});
  add("25-secondary-standards", demo_standards);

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
  review("analyses-sorted-filtered",
         [](App& app) {
           demo_with_phases(app);
           app.page = Page::Analyses;
           app.analyses_sort = AnalysesSort{SortColumn{SortKey::Oxide, "MgO"}, false};
           app.filter_text = "ol";
           app.selection = {1, 3, 4};
           app.focus_spot = 4;
         },
         {hover("DEMO_0001_QNT/6", "label")});
  review("analyses-5000",
         [](App& app) {
           large_session(app);
           app.analyses_sort = AnalysesSort{SortColumn{SortKey::Oxide, "FeO"}, true};
           app.selection = {26, 27, 40, 1000};
         },
         {hover("Outlier", "header")});
  review("analyses-5000-filtered",
         [](App& app) {
           large_session(app);
           app.analyses_filter = AnalysesFilter::Excluded;
           app.filter_text = "run1";
           app.analyses_sort = AnalysesSort{SortColumn{SortKey::Outlier, ""}, false};
         });
  // Scrolled down: the header stays, selected and hovered rows further down.
  review("analyses-5000-scrolled",
         [](App& app) {
           large_session(app);
           app.selection = {16, 17, 21};
         },
         {scroll_to("RUN0_0_QNT/9", "label"), hover("RUN0_0_QNT/20", "label")});
  review("analyses-outlier-window", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Analyses;
    app.confirm_outliers = true;
  });
  review("analyses-clear-window", [](App& app) {
    load_demo(app);
    app.confirm_clear = true;
  });
  review("analyses-chart-selected", [](App& app) {
    demo_with_phases(app);
    app.page = Page::Analyses;
    app.show_chart = true;
    app.selection = {1, 9, 14};
  });
  review("analyses-5000-chart", [](App& app) {
    large_session(app);
    app.show_chart = true;
    app.chart_x = "FeO";
    app.selection = {26, 27, 40, 1000};
  });
  review("manual-introduction", [](App& app) { app.page = Page::Manual; });
  review("manual-window", [](App& app) { open_manual_at(app, "3. The window"); });
  review("manual-window-tables", [](App& app) { open_manual_at(app, "3. The window"); },
         {scroll_to("The sidebar", "label")});
  review("manual-quick-tour", [](App& app) { open_manual_at(app, "Quick tour"); });
  review("manual-mass-balance", [](App& app) { open_manual_at(app, "Step 5: Mass balance"); });
  review("methods", [](App& app) { app.page = Page::Methods; });
  return states;
}

}  // namespace quarvel
