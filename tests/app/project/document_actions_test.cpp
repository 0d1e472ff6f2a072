/*
 * Runs an import and then a phase build on one App, checking the status line, the page and the
 * resulting phase list after each step.
 */
#include "app/project/document_actions.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

Spot olivine(std::uint32_t no) {
  Spot s;
  s.sample = "S";
  s.no = no;
  s.total = 100.0;
  s.oxides = {{"SiO2", 40.9}, {"MgO", 49.1}, {"FeO", 9.5}};
  return s;
}

TEST(DocumentActions, ImportStatusReadsAsOneLineAndBuildingShowsThePhases) {
  App app;
  app.doc.project = default_project();
  app.page = Page::Images;
  // The third analysis repeats the first, so three inputs give 2 imported and 1 skipped.
  add_analyses(app, {olivine(1), olivine(2), olivine(1)});
  add_images(app, {});
  EXPECT_EQ(app.status, "Imported 2 analyses; skipped 1 already present. 0 BSE images with calibration.");
  EXPECT_EQ(app.page, Page::Images);

  for (auto& row : app.doc.spots) {
    row.phase = "Olivine";
    row.include = true;
  }
  // Both rows carry one phase name, so they merge into 1 phase holding both ids.
  build_phase_means(app);
  EXPECT_EQ(app.status, "Built 1 phase means from the included analyses. Review them on the Phases tab.");
  EXPECT_EQ(app.page, Page::Phases);
  ASSERT_EQ(app.doc.project.phases.size(), 1u);
  EXPECT_EQ(app.doc.project.phases[0].spot_ids, (std::vector<std::string>{"S/1", "S/2"}));
}

}  // namespace
}  // namespace quarvel
