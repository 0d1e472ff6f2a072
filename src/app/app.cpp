#include "app/app.h"

namespace quarvel {

std::string_view page_title(Page page) {
  switch (page) {
    case Page::Analyses: return "Analyses";
    case Page::Images: return "Images";
    case Page::Phases: return "Phases";
    case Page::Charge: return "Charge and starting materials";
    case Page::MassBalance: return "Mass balance";
    case Page::RunSeries: return "Run series";
    case Page::Manual: return "User manual";
    case Page::Methods: return "Methods";
  }
  return "";
}

std::string_view page_description(Page page) {
  switch (page) {
    case Page::Analyses:
      return "Import the EPMA session, name each spot's phase and choose which analyses feed the phase means.";
    case Page::Images: return "See where every analysis sits on the BSE images, and what ties it to each image.";
    case Page::Phases:
      return "Review the approved phase compositions, mark the melt and choose what enters the balance.";
    case Page::Charge: return "Describe the run, the layering and the compositions that were loaded.";
    case Page::MassBalance:
      return "Phase proportions, the apparent Fe deficit, Fe restoration and the CIPW norm of the melt.";
    case Page::RunSeries: return "Compare the results of several saved projects, one row per run.";
    case Page::Manual: return "How to use every page, step by step, with a demo session to practise on.";
    case Page::Methods: return "What is calculated, and from which sources.";
  }
  return "";
}

App default_app() {
  App app;
  app.platform = std::shared_ptr<Platform>(make_desktop_platform());
  return app;
}

}  // namespace quarvel
