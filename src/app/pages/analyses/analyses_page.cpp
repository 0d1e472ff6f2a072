#include "app/pages/analyses/analyses_page.h"

#include <algorithm>

#include "app/pages/analyses/analyses_actions.h"
#include "app/pages/analyses/analyses_chart.h"
#include "app/pages/analyses/analyses_filter.h"
#include "app/pages/analyses/analyses_row_text.h"
#include "app/pages/analyses/analyses_table.h"
#include "app/pages/analyses/standards_panel.h"
#include "app/pages/page_widgets.h"
#include "app/pages/reference/manual_text.h"
#include "app/pages/row_selection.h"
#include "app/pages/selection_bar.h"
#include "app/project/analyses_checks.h"
#include "app/widgets/widgets.h"
#include "core/text.h"

namespace quarvel {
namespace {

constexpr std::string_view TO_REVIEW_HOVER =
    "Included analyses that stand apart from the others of their phase and have no Reason / note. Exclude them, or "
    "write why they stay; the Outliers list shows every flagged analysis, reviewed or not.";
constexpr std::string_view TOTAL_RULE_NOTE =
    "The total rule applies to nominally anhydrous minerals only; hydrous, carbonate and melt analyses are never "
    "rejected on total.";
constexpr std::string_view TABLE_HINT = "Click a row to select it; Ctrl-click adds, Shift-click selects a range.";

Rgba badge_colour(SummaryBadge::Kind kind, const Palette& p) {
  switch (kind) {
    case SummaryBadge::Kind::Analyses: return p.indigo;
    case SummaryBadge::Kind::Included: return p.green;
    case SummaryBadge::Kind::Outside: return p.red;
    case SummaryBadge::Kind::ToReview: return p.warning;
    case SummaryBadge::Kind::Standards: return p.grey;
  }
  return p.grey;
}

void show_step_line(const std::string& number, const std::string& text, const Palette& p) {
  const float top = ImGui::GetCursorPosY();
  const Response r = badge(number, p.accent);
  ImGui::SameLine();
  ImGui::SetCursorPosY(top + std::max(0.0f, (r.height() - ImGui::GetTextLineHeight()) * 0.5f));
  wrapped_label(text, p.text);
}

void show_start_hint(App& app, const Palette& p) {
  wrapped_label("Drop a JEOL session folder on this window, or press Import JEOL session folder.", p.text);
  wrapped_label("Every *_QNT folder below it is read, together with its BSE images and point positions. A CSV or "
                "Excel table (JEOL, Cameca or any table whose header names the oxides) opens with Open table.",
                p.text);
  space(6.0f);
  show_step_line("1", "Name the phase of each analysis: accept the suggestion or choose from the list.", p);
  show_step_line("2", "Check the points on the Images page.", p);
  show_step_line("3", "Build phase means, then describe the charge and calculate.", p);
  space(6.0f);
  wrapped_label("No session at hand? \"Load demo session\" in the sidebar loads a synthetic session to practise on; "
                "\"Load synthetic example\" shows a finished balance. The Manual explains every page.",
                p.text_secondary);
  if (link_button("Walk through the demo session step by step (Manual, Quick tour)").clicked) {
    app.manual_section = manual_section_containing(manual_sections(), "Quick tour");
    app.page = Page::Manual;
  }
}

// The badges keep the room of the fullest row they can make with this many
// analyses (every badge shown, each count as long as the number of analyses),
// and the note stands on a line of its own below them: a badge that appears
// after naming, or a count that grows, moves nothing below it, so the table
// stays under the pointer.
void show_analyses_summary(const AnalysesCounts& counts, const Palette& p) {
  const ImVec2 top = ImGui::GetCursorPos();
  AnalysesCounts fullest = counts;
  fullest.rows = std::max<std::size_t>(counts.rows, 2);
  fullest.included = fullest.outside_total_rule = fullest.to_review = fullest.standards = fullest.rows;
  FlowRow room;
  for (const SummaryBadge& b : summary_badges(fullest)) {
    room.next(badge_width(b.text));
    ImGui::Dummy(ImVec2(badge_width(b.text), ImGui::GetFrameHeight()));
  }
  const float badges_bottom = ImGui::GetCursorPosY();
  ImGui::SetCursorPos(top);

  FlowRow row;
  for (const SummaryBadge& b : summary_badges(counts)) {
    row.next(badge_width(b.text));
    button_high_badge(b.text, badge_colour(b.kind, p));
    if (b.kind == SummaryBadge::Kind::ToReview) hover_text(std::string(TO_REVIEW_HOVER));
  }
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), badges_bottom));
  FontScope f(FontFamily::Proportional, 13.0f);
  wrapped_label(std::string(TOTAL_RULE_NOTE), p.text_secondary);
}

void show_filter_bar(std::string& filter_text, AnalysesFilter& filter, std::size_t shown, std::size_t total,
                     const Palette& p) {
  FlowRow row;
  row.next(260.0f);
  text_field("##analyses_filter_text", &filter_text, 260.0f, "Filter: sample, phase, comment, note");
  row.next(210.0f);
  limit_next_list_height(ALL_ANALYSES_FILTERS.size());
  if (recorded_combo("##analyses_filter", std::string(analyses_filter_text(filter)), 210.0f)) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImGui::GetStyle().ItemSpacing);
    bool chosen = false;
    for (AnalysesFilter value : ALL_ANALYSES_FILTERS)
      chosen |= check_choice(&filter, value, std::string(analyses_filter_text(value))).clicked;
    ImGui::PopStyleVar();
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }
  const std::string showing = "showing " + std::to_string(shown) + " of " + std::to_string(total);
  row.next(text_width(showing, FontFamily::Proportional, 14.0f));
  button_high_label(showing, p.text_secondary, 14.0f);
}

}  // namespace

std::vector<SummaryBadge> summary_badges(const AnalysesCounts& counts) {
  using Kind = SummaryBadge::Kind;
  std::vector<SummaryBadge> badges = {{std::to_string(counts.rows) + " analyses", Kind::Analyses},
                                      {std::to_string(counts.included) + " included", Kind::Included}};
  if (counts.outside_total_rule != 0)
    badges.push_back({std::to_string(counts.outside_total_rule) + " outside 98.5-101.5 wt.%", Kind::Outside});
  if (counts.to_review != 0) {
    badges.push_back({std::to_string(counts.to_review) + (counts.to_review == 1 ? " outlier" : " outliers") +
                          " to review",
                      Kind::ToReview});
  }
  if (counts.standards != 0) badges.push_back({std::to_string(counts.standards) + " standard", Kind::Standards});
  return badges;
}

void show_analyses_page(App& app) {
  const Palette p = palette();
  std::vector<SpotRow>& rows = app.doc.spots;

  // 1. The strip of actions: import, naming in bulk, phase means, chart, clearing.
  show_analyses_buttons(app);

  // 2. Nothing imported yet: the start card alone.
  if (rows.empty()) {
    app.selection.clear();
    section_card("Start here", p.card, [&] { show_start_hint(app, p); });
    return;
  }

  // 3. Indexes that name no row any more (after clearing, undo or a new
  //    project) go before anything uses them.
  drop_stale_selection(app.selection, rows.size());

  // 4-5. Marks and counts, kept from frame to frame while the document stays
  //      as it was.
  const AnalysesOverview& overview = analyses_overview(app);
  const OutlierMarks& marks = overview.digest.marks;
  show_analyses_summary(overview.counts, p);

  // 6. The secondary standards, when any analysis is named Standard.
  if (!overview.standards.empty() && collapsible_section("Secondary standards", true))
    show_standards_panel(standard_colours(app.dark_mode), overview.standards, app.doc, app.status, *app.platform);

  // 7. The rows the table lists, in import order, then sorted. (The
  //    standards panel above changes no analysis.)
  const std::vector<std::size_t>& visible = cached_listed_analyses(
      app.analyses_views, app.doc, app.doc_revision, app.analyses_filter, app.filter_text, app.analyses_sort);

  // 8-9. Filter and selection bar.
  show_filter_bar(app.filter_text, app.analyses_filter, visible.size(), rows.size(), p);
  show_selection_bar(app, std::string(TABLE_HINT));

  // 10. The chart of the listed rows while it is switched on.
  std::optional<std::size_t> chart_click;
  if (app.show_chart) chart_click = show_analyses_chart(app, visible, overview.digest.oxides);

  // 11. The table.
  space(4.0f);
  AnalysesTableOutput out;
  AnalysesTableInput in{p.text, p.accent, overview.digest.oxides, app.analyses_sort, visible, app.selection, rows,
                        app.doc.images, marks};
  if (chart_click) {
    const auto at = std::find(visible.begin(), visible.end(), *chart_click);
    if (at != visible.end()) in.scroll_to = static_cast<std::size_t>(at - visible.begin());
  }
  show_analyses_table(in, out);

  // 12. What the table reported.
  if (out.sort_clicked) app.analyses_sort = sort_after_click(app.analyses_sort, *out.sort_clicked);
  // A row clicked in the table, else a point clicked on the chart.
  std::optional<std::size_t> clicked = chart_click;
  if (out.clicked_row && *out.clicked_row < visible.size()) clicked = visible[*out.clicked_row];
  if (clicked) {
    const ImGuiIO& io = ImGui::GetIO();
    click_row(app, *clicked, visible, ClickModifiers{io.KeyCtrl || io.KeySuper, io.KeyShift});
  }
  if (out.image_request) {
    app.current_image = out.image_request->first;
    app.picked_spot = out.image_request->second;
    app.page = Page::Images;
  }
}

}  // namespace quarvel
