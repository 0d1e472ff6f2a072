#include "app/pages/analyses/analyses_page.h"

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

// A label that joins a wrapping row while it fits on one line, and wraps on
// lines of its own when it does not.
void flow_label(FlowRow& row, const std::string& text, Rgba colour, float size) {
  const float width = text_width(text, FontFamily::Proportional, size);
  row.next(width);
  if (width <= ImGui::GetContentRegionAvail().x) {
    button_high_label(text, colour, size);
    return;
  }
  FontScope f(FontFamily::Proportional, size);
  wrapped_label(text, colour);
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

void show_analyses_summary(const AnalysesCounts& counts, const Palette& p) {
  FlowRow row;
  for (const SummaryBadge& b : summary_badges(counts)) {
    row.next(badge_width(b.text));
    button_high_badge(b.text, badge_colour(b.kind, p));
    if (b.kind == SummaryBadge::Kind::ToReview) hover_text(std::string(TO_REVIEW_HOVER));
  }
  flow_label(row, std::string(TOTAL_RULE_NOTE), p.text_secondary, 13.0f);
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

namespace {

void count_row(AnalysesCounts& counts, const std::vector<SpotRow>& rows, const OutlierMarks& marks, std::size_t i) {
  const SpotRow& row = rows[i];
  if (row.include) ++counts.included;
  if (outside_total_rule(row)) ++counts.outside_total_rule;
  // The same test as unexplained_outliers, on the marks of this frame.
  if (i < marks.size() && marks[i] && row.include && trim(row.reason).empty()) ++counts.to_review;
  if (row.phase == "Standard") ++counts.standards;
}

}  // namespace

AnalysesCounts count_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks) {
  AnalysesCounts counts;
  counts.rows = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) count_row(counts, rows, marks, i);
  return counts;
}

AnalysesListing list_analyses(const std::vector<SpotRow>& rows, const OutlierMarks& marks, AnalysesFilter filter,
                              std::string_view needle) {
  // One pass: each row's memory is read once for both (thousands of rows do
  // not stay in the processor's cache from one pass to the next).
  AnalysesListing listing;
  listing.counts.rows = rows.size();
  listing.visible.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    count_row(listing.counts, rows, marks, i);
    if (row_passes_filter(rows, marks, i, filter, needle)) listing.visible.push_back(i);
  }
  return listing;
}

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

  // 4-5. Marks and counts, from the rows of this frame; the rows the table
  //      lists (step 7) are picked in the same pass as the counts.
  const AnalysesDigest digest = digest_analyses(rows);
  const OutlierMarks& marks = digest.marks;
  AnalysesListing listing =
      list_analyses(rows, marks, app.analyses_filter, prepare_filter_needle(app.filter_text));
  show_analyses_summary(listing.counts, p);

  // 6. The secondary standards, when any analysis is named Standard.
  const std::vector<std::string> standards = standard_names(app.doc);
  if (!standards.empty() && collapsible_section("Secondary standards", true))
    show_standards_panel(standard_colours(app.dark_mode), standards, app.doc, app.status, *app.platform);

  // 7. The rows the table lists, in import order, then sorted. (The
  //    standards panel above changes no analysis.)
  std::vector<std::size_t> visible = std::move(listing.visible);
  sort_analysis_rows(visible, app.analyses_sort, rows, marks);

  // 8-9. Filter and selection bar.
  show_filter_bar(app.filter_text, app.analyses_filter, visible.size(), rows.size(), p);
  show_selection_bar(app, std::string(TABLE_HINT));

  // 10. The chart of the listed rows while it is switched on.
  std::optional<std::size_t> chart_click;
  if (app.show_chart) chart_click = show_analyses_chart(app, visible, digest.oxides);

  // 11. The table.
  space(4.0f);
  AnalysesTableOutput out;
  show_analyses_table(
      AnalysesTableInput{p.text, p.accent, digest.oxides, app.analyses_sort, visible, app.selection, rows,
                         app.doc.images, marks},
      out);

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
