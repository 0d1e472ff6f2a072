// The results card of the Mass balance page: load fractions, the comparison of
// the five fits, the oxide residuals, the Fe restoration, the melt volatile
// budget and the Monte Carlo views.
#include <algorithm>

#include "app/pages/chart_export.h"
#include "app/pages/mass_balance/mass_balance_logic.h"
#include "app/pages/mass_balance/mass_balance_page.h"
#include "app/pages/page_widgets.h"
#include "app/widgets/plot.h"
#include "app/widgets/widgets.h"
#include "core/balance/equilibrium.h"
#include "core/text.h"

namespace quarvel {
namespace {

// Columns are as wide as their content and the table ends at the last one, so a short grid does
// not stretch across the card. The two-column layout of the Monte Carlo charts uses its own flags
// because it must fill the width.
constexpr ImGuiTableFlags GRID_FLAGS =
    ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX;

// Drops the alpha, because the figure builders and histogram_bars take an Rgb.
Rgb rgb(Rgba c) { return Rgb{c.r, c.g, c.b}; }

void error_text(const std::string& text) { wrapped_label(text, error_text_colour()); }

void small_secondary(const std::string& text) {
  // The scope is a named object so that it lasts until the label has been drawn.
  FontScope f(FontFamily::Proportional, 13.0f);
  wrapped_label(text, palette().text_secondary);
}

void strong_label(const std::string& text) { text_coloured(text, palette().text, FontFamily::Bold, 14.0f); }

// One value cell of a fit column: "-" with the reason on hover for a failed fit.
void fit_cell(const FitResult& fit, const std::function<std::string(const FitRecord&)>& format) {
  // A failed fit holds an error and no record, so this test must come before `*fit` is read;
  // `format` can rely on getting a real record.
  if (!fit.ok()) {
    label_cell("-");
    // The hover belongs to the item drawn last, so it has to follow the dash directly.
    hover_text(fit.error());
    return;
  }
  label_cell(format(*fit));
}

// A header row of caption cells: the first left-aligned, the others right-aligned.
void caption_header(std::initializer_list<std::string> titles) {
  ImGui::TableNextRow();
  bool first = true;
  for (const std::string& title : titles) {
    ImGui::TableNextColumn();
    if (first) {
      caption_label(title);
    } else {
      caption_cell(title);
    }
    first = false;
  }
}

// A body row: the first cell a plain label, the values right-aligned so that
// their decimals line up.
template <std::size_t N>
void value_row(const std::array<std::string, N>& cells) {
  ImGui::TableNextRow();
  // N comes from the row's array type and should equal the column count given to BeginTable. After
  // the last column TableNextColumn goes on to a new row, so a surplus cell would push the rest of
  // the table out of step.
  for (std::size_t c = 0; c < N; ++c) {
    ImGui::TableNextColumn();
    if (c == 0) {
      label(cells[c]);
    } else {
      label_cell(cells[c]);
    }
  }
}

void show_load_fractions(const JointLoadSolve& joint, const Project& project) {
  // BeginTable returns false when the table is not visible; EndTable may be called only after it
  // returned true, hence the early return.
  if (!ImGui::BeginTable("load fractions", 3, GRID_FLAGS)) return;
  caption_header({"Material", "Best fit (%)", "Feasible range (%)"});
  for (const auto& row : load_fraction_rows(joint, project)) value_row(row);
  ImGui::EndTable();
}

// A grid with a label column and one column per fit, the cells from `rows`.
void show_fit_grid(const char* id, const char* first_title, const Evaluation& evaluation,
                   const std::vector<FitRow>& rows) {
  // One column for the labels plus one per fit: five fits give 1 + 5 = 6 columns. Failed fits keep
  // their column, so the header and the body run over the same list.
  if (!ImGui::BeginTable(id, 1 + static_cast<int>(evaluation.fits.size()), GRID_FLAGS)) return;
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  caption_label(first_title);
  for (const auto& [kind, fit] : evaluation.fits) {
    ImGui::TableNextColumn();
    caption_cell(std::string(fit_kind_label(kind)));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The row and fit indices form the ID scope of a cell, so two cells with the same text, such
    // as two dashes, stay apart.
    ImGui::PushID(static_cast<int>(r));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    label(rows[r].label);
    for (std::size_t f = 0; f < evaluation.fits.size(); ++f) {
      ImGui::PushID(static_cast<int>(f));
      ImGui::TableNextColumn();
      // A row holds one formatting function, applied to each fit in turn. The rows are thus
      // defined once, and a fit that failed shows a dash all the way down its column.
      fit_cell(evaluation.fits[f].second, rows[r].cell);
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// `first` serves only to build the list of rows; the numbers in the cells come from the fits in
// `evaluation`. The recommendation in the text follows project.source, the same setting that picks
// the fit of the residual chart.
void show_fit_comparison(const Project& project, const Evaluation& evaluation, const FitRecord& first) {
  gap(14.0f);
  section_heading("Comparison of fits");
  const Rgba text = palette().text;
  wrapped_label("Report the " + std::string(fit_kind_label(project.source)) +
                    " fit: the one chosen under Fit settings, whose numbers are in the tiles above and in Copy "
                    "summary. The other columns are checks: when they agree, the result does not hang on the choice "
                    "of fit; when one disagrees, see Reading the result in the Manual.",
                text);
  wrapped_label("Yields are g phase per g initial mass and are not forced to sum to one. Retained modes are yields "
                "normalised afterwards. The Fe deficit is signed: a negative value is an apparent gain.",
                text);
  show_fit_grid("fit comparison", "Quantity", evaluation, comparison_rows(first));
  wrapped_label("The closed, Fe-included column is a comparator only: it imposes mass closure and so cannot test for "
                "a deficit.",
                text);
  for (const NoteLine& line : fit_note_lines(evaluation)) {
    if (line.error) {
      error_text(line.text);
    } else {
      bullet_line(line.text);
    }
  }
}

// ---- Oxide residuals -----------------------------------------------------------

void show_phase_contributions(const std::string& oxide, const FitRecord& fit, std::size_t component) {
  // With the oxide in the table ID, ImGui keeps separate column state for each oxide instead of
  // carrying the widths fitted for one over to the next.
  const std::string id = "contributions " + oxide;
  if (!ImGui::BeginTable(id.c_str(), 5, GRID_FLAGS)) return;
  caption_header({"Phase", oxide + " in the phase (wt.%)", "Yield", "Contribution (wt.%)", "Share of calculated (%)"});
  const ContributionRows rows = contribution_rows(fit, component);
  for (const auto& row : rows.phases) value_row(row);
  // A summary line has no composition, yield or share. The empty columns around the value keep it
  // in the fourth column, under "Contribution (wt.%)", in line with the phase rows above.
  for (const auto& [name, value] : rows.summary) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    strong_label(name);
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    label_cell(value);
    ImGui::TableNextColumn();
  }
  ImGui::EndTable();
}

// The row above the contribution grid; returns the oxide for the Analyses chart when asked.
std::optional<std::string> show_contribution_header(const std::string& oxide, std::optional<std::string>& residual_oxide) {
  std::optional<std::string> to_chart;
  ImGui::AlignTextToFramePadding();
  strong_label(oxide + ": contribution of each phase");
  ImGui::SameLine();
  if (link_button("Show on the Analyses chart").clicked) to_chart = oxide;
  hover_text("Opens the scatter of the Analyses page with this oxide on the y axis.");
  ImGui::SameLine();
  // Clears the selection owned by the page. The caller works on its own copy of the name, so the
  // grid is still drawn in this frame and is gone in the next.
  if (link_button("close").clicked) residual_oxide.reset();
  return to_chart;
}

// The position of a bar in `bars` is also its x value, and that number ties the bar, its tick
// label and a click together. The chosen oxide lives in residual_oxide, outside this function, so
// the contribution grid stays open from frame to frame until another bar, a click beside the bars
// or the close link changes it.
std::optional<std::string> show_residual_chart(const Project& project, const FitRecord& fit,
                                               std::optional<std::string>& residual_oxide,
                                               ExportRequest& export_request) {
  const Palette p = palette();
  gap(10.0f);
  section_heading("Oxide residuals of " + std::string(fit_kind_label(fit.kind)));
  const std::vector<ResidualRow> bars = residual_bars(fit);
  std::vector<std::string> names;
  for (const ResidualRow& bar : bars) names.push_back(bar.oxide);
  small_secondary("Calculated minus loaded, wt.%. Blue: fitted oxides. Orange: not fitted (FeOT is the deficit). "
                  "Click a bar to see what each phase contributes.");

  PlotItems items;
  PlotBarSeries series;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Bars are centred on whole numbers and 0.6 wide: bar 2 covers 1.7 to 2.3, which leaves a gap
    // of 0.4 to the next one.
    series.bars.push_back(PlotBar{static_cast<double>(i), bars[i].residual, 0.6, bars[i].fitted ? p.indigo : p.orange,
                                  Rgba{0, 0, 0, 0}, 1.0f});
  }
  items.add(std::move(series));
  PlotOptions options;
  options.height = 190.0f;
  options.axis_text = p.text_secondary;
  // The view stays fixed on all the bars, and the mouse is left free for picking one.
  options.pan = options.zoom = false;
  std::vector<double> positions;
  for (std::size_t i = 0; i < bars.size(); ++i) positions.push_back(static_cast<double>(i));
  // One tick per bar, at the same whole numbers as the bar centres, so that a tick can be turned
  // back into an index of `names`.
  options.x.ticks = positions;
  // Holds `names` by reference, so the vector must stay alive and unchanged until show_plot has
  // returned.
  options.x.label = [&names](double v) { return run_tick_label(v, names); };
  const PlotResponse response = show_plot("residual chart", options, items);
  if (response.clicked) {
    // An empty result means that the click met no bar, which closes the contribution grid. The
    // count is passed so that the index found can be used on `bars` directly.
    if (auto index = residual_bar_at(response.clicked->x, bars.size())) {
      residual_oxide = bars[*index].oxide;
    } else {
      residual_oxide.reset();
    }
  }

  // The null stands where the Monte Carlo section passes its CSV writer: this chart offers a
  // figure but no data file.
  chart_export_buttons(
      "oxide_residuals",
      [&] { return residuals_figure_svg(bars, project, names, rgb(p.orange), rgb(p.indigo)); }, nullptr,
      export_request);

  std::optional<std::string> to_chart;
  if (residual_oxide) {
    // A copy, not a reference: the close link in the header resets residual_oxide, and the name is
    // still needed below for the rest of this frame.
    const std::string oxide = *residual_oxide;
    gap(4.0f);
    to_chart = show_contribution_header(oxide, residual_oxide);
    // The index counts only when the component found there has exactly this name. Any other bar is
    // a minor-oxide row, which has no entry among the components and so cannot be split by phase
    // here.
    if (auto component = component_index(oxide); component && COMPONENTS[*component] == oxide) {
      show_phase_contributions(oxide, fit, *component);
    } else {
      label(oxide + " is a minor-oxide row: its phase values are on the Phases page.");
    }
  }
  return to_chart;
}

void show_residual_table(const Evaluation& evaluation, const FitRecord& first) {
  // While the section is closed, neither the rows nor the grid are built.
  if (!collapsible_section("Oxide residuals as a table (calculated - target; * = fitted)", false)) return;
  show_fit_grid("residual table", "Oxide", evaluation, residual_table_rows(first));
}

// ---- Restoration and volatiles -----------------------------------------------------

void show_fe_restoration(const FitRecord& fit, const Project& project, const Restoration& restoration) {
  // The header is written out cell by cell because caption_header left-aligns the first title
  // only, and here "Equilibrium K_D" is left-aligned too. Four single titles and the five of the
  // loop make the 9 columns.
  if (!ImGui::BeginTable("fe restoration", 9, GRID_FLAGS)) return;
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  caption_label("Phase");
  ImGui::TableNextColumn();
  caption_cell("k (total Fe)");
  ImGui::TableNextColumn();
  caption_cell("K_D (Fe2+-Mg)");
  ImGui::TableNextColumn();
  caption_label("Equilibrium K_D");
  for (const char* title :
       {"Measured FeOT", "Restored FeOT", "Fe added per old mass", "Measured mode (wt.%)", "Restored mode (wt.%)"}) {
    ImGui::TableNextColumn();
    caption_cell(title);
  }
  // The colours are handed over because a row's verdict carries its own text, colour and hover.
  const auto rows = restoration_rows(fit, project, restoration, palette(), warning_text_colour());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RestorationRow& row = rows[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    label(row.phase);
    ImGui::TableNextColumn();
    label_cell(row.k);
    if (row.melt) hover_text("k and K_D compare each mineral with the melt, so the melt itself has none.");
    ImGui::TableNextColumn();
    label_cell(row.kd);
    hover_text(row.kd_hover);
    ImGui::TableNextColumn();
    if (row.verdict) {
      text_coloured(row.verdict->text, row.verdict->colour);
      hover_text(row.verdict->hover);
    } else {
      // A phase without a verdict still fills this column, so the cells after it stay under their
      // titles.
      label("");
    }
    // The order must be that of the five titles in the header above; nothing else ties a value to
    // its column. Pointers avoid copying the strings in each frame.
    for (const std::string* cell :
         {&row.measured_feot, &row.restored_feot, &row.fe_added, &row.measured_mode, &row.restored_mode}) {
      ImGui::TableNextColumn();
      label_cell(*cell);
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// The restoration can fail although the mass balance succeeded. The reason then takes the place of
// the section's body, in the ordinary text colour and not as an error. The table also needs a
// successful fit of the kind restoration_fit; without one, the summary line and the plagioclase
// lines still appear.
void show_restoration_section(const Project& project, const ProjectEvaluation& evaluation, FitKind restoration_fit,
                              const Result<Restoration>& restoration) {
  gap(14.0f);
  section_heading("Fe restoration from " + std::string(fit_kind_label(restoration_fit)) +
                  " (conditional sensitivity model)");
  if (!restoration.ok()) {
    wrapped_label("Not run: " + restoration.error(), palette().text);
    return;
  }
  wrapped_label(restoration_line(*restoration), palette().text);
  if (const FitRecord* fit = successful_fit(evaluation, restoration_fit)) show_fe_restoration(*fit, project, *restoration);
  for (const std::string& line : plagioclase_kd_lines(project)) bullet_line(line);
}

// Sets two estimates side by side. For example, if the charge could give the melt 6.00 wt.% and
// the analysis totals 97.50, the second value is 100 - 97.50 = 2.50, well below the first, which
// the text reads as volatile loss or a fluid phase.
void show_volatile_budget(const VolatileBudget& budget) {
  gap(14.0f);
  section_heading("Melt volatile budget");
  const Rgba text = palette().text;
  wrapped_label("If the melt holds all H2O and CO2 of the charge, it contains " + fmt_fixed(budget.volatiles_if_all, 2) +
                    " wt.% volatiles. The melt analysis leaves " + fmt_fixed(budget.missing_total, 2) +
                    " wt.% by difference (100 - total).",
                text);
  wrapped_label("The first value is an upper bound when hydrous minerals, carbonate or a fluid are present. A "
                "by-difference value well below it points to volatile loss or a fluid phase; well above it, to "
                "unanalysed elements, Fe3+ or beam damage.",
                text);
}

// ---- Monte Carlo -------------------------------------------------------------------

void show_monte_carlo_table(const McResult& mc) {
  if (!ImGui::BeginTable("monte carlo intervals", 4, GRID_FLAGS)) return;
  caption_header({"Quantity", "Median", "68 % interval", "95 % interval"});
  for (const auto& row : monte_carlo_rows(mc)) value_row(row);
  ImGui::EndTable();
}

// Both Monte Carlo plots take their options from here, so that they have the same height side by
// side.
PlotOptions fixed_plot_options(const Palette& p) {
  PlotOptions options;
  options.height = 200.0f;
  options.axis_text = p.text_secondary;
  options.pan = options.zoom = false;
  return options;
}

// The deficit samples give the bars, and the stored percentiles the three lines. The outer lines
// enclose 97.5 - 2.5 = 95 % of the draws, the same span as the "95 % interval" of the table.
void show_fe_deficit_plot(const McResult& mc, const Palette& p) {
  PlotItems items;
  PlotBarSeries bars;
  const Rgba fill = tint(p.orange, 0.75f);
  // Only the centre, count and width of a histogram bar are used here; the colour on screen is
  // `fill`.
  for (const HistogramBar& bar : histogram_bars(mc.deficit_samples, rgb(p.orange)))
    bars.bars.push_back(PlotBar{bar.centre, bar.count, bar.width, fill});
  items.add(std::move(bars));
  items.add(PlotVLine{mc.deficit.p2_5, 1.0f, p.text_secondary});
  items.add(PlotVLine{mc.deficit.median, 1.0f, p.text});
  items.add(PlotVLine{mc.deficit.p97_5, 1.0f, p.text_secondary});
  show_plot("mc fe", fixed_plot_options(p), items);
}

void choose_mode_pair(const Palette& p, std::pair<std::size_t, std::size_t>& pair,
                      const std::vector<std::string>& names) {
  const std::string caption = "Modes against each other (wt.%):";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float width = 0.0f;
  for (const std::string& name : names) width = std::max(width, ImGui::CalcTextSize(name.c_str()).x);
  // Room for the arrow, which is as wide as the frame is high, and for the padding on both sides.
  // The next step caps the result at half the column: with 300 available and a spacing of 8 that
  // is (300 - 8) / 2 = 146. The floor of 60 takes over below 2 x 60 + 8 = 128, and the second
  // drop-down then wraps onto a new line.
  width += ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x;
  // Two drop-downs always fit side by side in the column, however narrow.
  width = std::min(width, std::max(60.0f, (ImGui::GetContentRegionAvail().x - spacing) * 0.5f));
  FlowRow row;
  // Measured in the same font and size as the caption is drawn in below; otherwise the wrapping
  // would be decided on a wrong width.
  row.next(text_width(caption, FontFamily::Proportional, 13.0f));
  ImGui::AlignTextToFramePadding();
  text_coloured(caption, p.text_secondary, FontFamily::Proportional, 13.0f);
  auto drop_down = [&](const char* id, std::size_t& position) {
    // A position past the last phase shows an empty face instead of reading outside `names`.
    const std::string shown = position < names.size() ? names[position] : std::string();
    if (recorded_combo(id, shown, width)) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        // The entry is given the address of the position and its own index, so the pair held by
        // the page is changed in place.
        if (check_choice_rich(&position, i, RichText{RichPiece{names[i], std::nullopt}}).clicked)
          ImGui::CloseCurrentPopup();
      }
      ImGui::EndCombo();
    }
  };
  row.next(width);
  drop_down("##mc pair first", pair.first);
  row.next(width);
  drop_down("##mc pair second", pair.second);
}

void show_mode_pair_plot(const std::vector<PlotPoint>& points, const std::vector<std::string>& names,
                         std::pair<std::size_t, std::size_t> pair, Rgba colour) {
  const Palette p = palette();
  PlotItems items;
  // The first phase of the pair is on the x axis and the second on the y axis; the titles below
  // follow the same order.
  items.add(PlotPointSeries{"", points, {colour}, 1.5f});
  PlotOptions options = fixed_plot_options(p);
  options.x.title = pair.first < names.size() ? names[pair.first] : std::string();
  options.y.title = pair.second < names.size() ? names[pair.second] : std::string();
  show_plot("mc pair", options, items);
}

void show_monte_carlo_charts(const McResult& mc, std::pair<std::size_t, std::size_t>& pair) {
  const Palette p = palette();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Two neighbouring cells each add half a spacing, so the gap between the plots is one normal
  // spacing: 4 + 4 for a spacing of 8. NoPadOuterX removes the padding at the outer edges, which
  // keeps the plots flush with the rest of the card.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing * 0.5f, 0.0f));
  if (ImGui::BeginTable("monte carlo charts", 2, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoPadOuterX)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // As tall as the row of drop-downs beside it, so the two plots start level.
    ImGui::AlignTextToFramePadding();
    small_secondary("Fe deficit over the draws (%). Lines: 2.5 %, median, 97.5 %.");
    show_fe_deficit_plot(mc, p);
    ImGui::TableNextColumn();
    // With fewer than two phases there is no pair to plot, and the second column stays empty.
    if (mc.phase_names.size() >= 2) {
      // The choice comes before the points are computed, so a newly chosen phase shows in the plot
      // in the same frame.
      choose_mode_pair(p, pair, mc.phase_names);
      show_mode_pair_plot(mode_pair_points(mc, pair), mc.phase_names, pair, tint(p.teal, 0.7f));
      small_secondary("A narrow diagonal band means the two phases trade off against each other: the fit separates "
                      "them poorly.");
    }
    ImGui::EndTable();
  }
  // Outside the `if`, because the style was pushed whether or not the table was opened.
  ImGui::PopStyleVar();
}

// A failed simulation shows its error and nothing more. Otherwise the table and the notes come
// first, and the charts and their export follow only when there are enough draws.
void show_monte_carlo_section(const Result<McResult>& result, std::pair<std::size_t, std::size_t>& pair,
                              ExportRequest& export_request) {
  gap(14.0f);
  section_heading("Monte Carlo uncertainty");
  if (!result.ok()) {
    error_text(result.error());
    return;
  }
  const McResult& mc = *result;
  const Palette p = palette();
  wrapped_label(monte_carlo_line(mc), p.text);
  wrapped_label("The intervals carry the scatter of the analyses and the entered uncertainties of the starting "
                "composition and the weighing. They do not carry systematic errors: calibration, a misnamed or mixed "
                "analysis, an unanalysed phase. The true value can lie outside them; a test on synthetic data with a "
                "known answer shows how far.",
                p.text_secondary);
  show_monte_carlo_table(mc);
  for (const std::string& note : mc.notes) bullet_line(note);
  gap(6.0f);
  // Below 10 samples the histogram and the scatter are left out together with the export buttons;
  // the intervals above remain.
  if (mc.deficit_samples.size() < 10) return;
  // The pair outlives a calculation, so it may point at phases that the present one does not have:
  // position 4 means nothing when there are three phases. The corrected pair is written back to
  // the page, so the drop-downs start from valid positions.
  pair = corrected_mode_pair(pair, mc.phase_names.size());
  show_monte_carlo_charts(mc, pair);
  const std::size_t phases = mc.phase_names.size();
  chart_export_buttons(
      "monte_carlo",
      [&] {
        // The drop-downs may have changed the pair since it was corrected above, so it is
        // corrected again for the exported figure.
        const auto chosen = corrected_mode_pair(pair, phases);
        return monte_carlo_figure_svg(mc, rgb(p.orange), rgb(p.teal), phases, chosen.first, chosen.second);
      },
      [&] { return monte_carlo_draws_csv(mc); }, export_request);
}

}  // namespace

// Draws nothing unless the evaluation succeeded and at least one fit did. The sections after that
// are independent: one whose data is absent is skipped without affecting the others. mc_pair and
// residual_oxide are selections kept by the caller between frames, and are changed here.
std::optional<std::string> show_balance_results(const Project& project, const ProjectEvaluation& evaluation,
                                                FitKind restoration_fit, std::pair<std::size_t, std::size_t>& mc_pair,
                                                std::optional<std::string>& residual_oxide,
                                                ExportRequest& export_request) {
  std::optional<std::string> to_chart;
  if (!evaluation.ok()) return to_chart;
  const Evaluation& ev = *evaluation;
  // The tables need some successful fit to build their rows from, and the fit chosen in the
  // settings may have failed; hence the first that worked.
  const FitRecord* first = first_successful_fit(ev);
  if (!first) return to_chart;

  if (ev.joint) {
    gap(14.0f);
    section_heading("Load fractions solved from chemistry");
    show_load_fractions(*ev.joint, project);
    for (const std::string& note : ev.joint->notes) bullet_line(note);
  }
  show_fit_comparison(project, ev, *first);
  // There is no fallback to another fit here: bars from a fit other than the chosen one could be
  // mistaken for the reported result. When the chosen fit failed, the chart is left out.
  if (const FitRecord* source = successful_fit(evaluation, project.source))
    to_chart = show_residual_chart(project, *source, residual_oxide, export_request);
  show_residual_table(ev, *first);
  // Two levels of absence: an empty optional leaves the whole section out, while a restoration
  // that is present but failed still gets its heading and the reason. The Monte Carlo result below
  // works the same way.
  if (ev.restoration) show_restoration_section(project, evaluation, restoration_fit, *ev.restoration);
  if (auto budget = melt_volatile_budget(project, evaluation)) show_volatile_budget(*budget);
  if (ev.monte_carlo) show_monte_carlo_section(*ev.monte_carlo, mc_pair, export_request);
  return to_chart;
}

}  // namespace quarvel
