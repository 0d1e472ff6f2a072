// Page dispatch: the header of the current page and its body.
#include "app/pages/analyses/analyses_page.h"
#include "app/pages/charge/charge_page.h"
#include "app/pages/images/images_page.h"
#include "app/pages/phases/phases_page.h"
#include "app/pages/reference/manual_page.h"
#include "app/pages/mass_balance/mass_balance_page.h"
#include "app/pages/run_series/run_series_page.h"
#include "app/pages/reference/methods_page.h"
#include "app/shell/shell.h"
#include "app/widgets/widgets.h"
#include "document/project_json.h"

namespace quarvel {
namespace {

// The body of a page whose tools are not part of this build yet: it says so
// and shows nothing that could be taken for a result.
void page_not_built(Page page) {
  section_card("", palette().card, [&] {
    wrapped_label(std::string(page_title(page)) + ": this page is not available in this version yet.",
                  palette().text_secondary);
  });
}

}  // namespace

void show_current_page(App& app, Rgba caption_colour) {
  const Page page = app.page;
  text_coloured(std::string(page_title(page)), palette().text, FontFamily::Bold, 24.0f);
  wrapped_label(std::string(page_description(page)), caption_colour);
  space(12.0f - ImGui::GetStyle().ItemSpacing.y);
  if (page == Page::Analyses) {
    // The table takes the height left in view; when the chart and the
    // standards leave it less than its least, the page scrolls instead of
    // cutting the table off.
    if (ImGui::BeginChild("##analyses", ImVec2(0, 0), false)) show_analyses_page(app);
    ImGui::EndChild();
    return;
  }
  if (page == Page::Images) return show_images_page(app);
  if (page == Page::Phases) return show_phases_tab(app);
  if (page == Page::Charge) return show_charge_tab(app);
  if (page == Page::MassBalance) {
    std::string current_json;
    write_project_compact(app.doc.project, current_json);
    if (ImGui::BeginChild("##mass balance", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar))
      show_mass_balance_page(app, current_json);
    ImGui::EndChild();
    return;
  }
  if (page == Page::RunSeries) return show_run_series(app);
  if (page == Page::Manual) return show_manual_page(app);
  if (page == Page::Methods) {
    if (ImGui::BeginChild("##methods", ImVec2(0, 0), false))
      section_card("", palette().card, [&] { show_methods_page(app); });
    ImGui::EndChild();
    return;
  }
  page_not_built(page);
}

}  // namespace quarvel
