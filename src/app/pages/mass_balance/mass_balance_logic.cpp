/*
 * Turns a project's evaluation into the texts, table rows and plot points of the mass balance
 * page, without drawing anything. successful_fit and monte_carlo_result give null for a missing or
 * failed result; summary_table builds on both, headline_tiles on the second. The functions that
 * compare fits return FitRow values, each a label with a function from a FitRecord to its cell
 * text, so one list of rows can be applied to several fits. Returned FitRecord and McResult
 * pointers point into the evaluation and are valid only while it lives unchanged.
 */
#include "app/pages/mass_balance/mass_balance_logic.h"

#include <algorithm>
#include <cmath>

#include "core/balance/cipw.h"
#include "core/balance/equilibrium.h"
#include "core/text.h"

namespace quarvel {
namespace {

// Compared with the phase entry's choice in restoration_rows. The text must match exactly, or the
// melt would be handled as a mineral.
constexpr std::string_view MELT_CLASS = "Silicate glass/melt";
constexpr std::size_t SCATTER_POINTS = 3000;

std::string label_of(FitKind kind) { return std::string(fit_kind_label(kind)); }

// The value at a position of a list that should be long enough; NaN when it is not.
template <typename List>
double at_or_nan(const List& list, std::size_t i) {
  return i < list.size() ? static_cast<double>(list[i]) : std::nan("");
}

std::string interval_text(double lo, double hi) {
  return " (" + fmt_fixed(lo, 1) + " to " + fmt_fixed(hi, 1) + ")";
}

std::array<std::string, 4> interval_row(const std::string& label, const Percentiles& p, double factor) {
  return {label, fmt_fixed(p.median * factor, 3), fmt_fixed(p.p16 * factor, 3) + " to " + fmt_fixed(p.p84 * factor, 3),
          fmt_fixed(p.p2_5 * factor, 3) + " to " + fmt_fixed(p.p97_5 * factor, 3)};
}

}  // namespace

// ---- Page frame -------------------------------------------------------------

bool has_successful_fit(const ProjectEvaluation& evaluation) {
  if (!evaluation.ok()) return false;
  for (const auto& [kind, fit] : evaluation->fits)
    if (fit.ok()) return true;
  return false;
}

// An empty return means at least one fit succeeded. Otherwise the first matching cause wins: no
// active phase, then an evaluation that ran but has no successful fit, then an evaluation that
// failed as a whole. Because the phases are tested first, a project without active phases gets
// that message even when the evaluation carries an error of its own.
std::optional<NothingToFit> nothing_to_fit(const Project& project, const ProjectEvaluation& evaluation) {
  if (has_successful_fit(evaluation)) return std::nullopt;
  const bool any_active =
      std::any_of(project.phases.begin(), project.phases.end(), [](const PhaseEntry& e) { return e.phase.active; });
  if (!any_active) {
    return NothingToFit{"There are no active phases to fit. Name the phases of the analyses and press Build phase "
                        "means on the Analyses page, or enter phase compositions on the Phases page.",
                        "Go to Analyses", Page::Analyses};
  }
  if (evaluation.ok()) {
    // Only the first fit's error is reported, and the reason stays empty when there are no fits at
    // all. Reading error() is valid because has_successful_fit has already ruled out a fit that
    // succeeded.
    std::string reason = evaluation->fits.empty() ? std::string() : evaluation->fits.front().second.error();
    return NothingToFit{std::move(reason), "Go to Phases", Page::Phases};
  }
  return NothingToFit{evaluation.error(), "Go to Charge", Page::Charge};
}

// A kind that is absent and a kind whose fit failed both give null, so a caller cannot tell them
// apart here.
const FitRecord* successful_fit(const ProjectEvaluation& evaluation, FitKind kind) {
  if (!evaluation.ok()) return nullptr;
  for (const auto& [k, fit] : evaluation->fits)
    if (k == kind) return fit.ok() ? &fit.value() : nullptr;
  return nullptr;
}

const McResult* monte_carlo_result(const ProjectEvaluation& evaluation) {
  // The order matters, since each test reads through the one before it. The kind of fit the draws
  // were made on is not tested here; callers that show the result beside a fit compare mc->kind
  // themselves.
  if (!evaluation.ok() || !evaluation->monte_carlo || !evaluation->monte_carlo->ok()) return nullptr;
  return &evaluation->monte_carlo->value();
}

std::string analyses_chart_name(const std::string& oxide) { return oxide == "FeOT" ? "FeO" : oxide; }

// ---- Headline tiles and mode bars --------------------------------------------

std::array<HeadlineTile, 4> headline_tiles(const ProjectEvaluation& evaluation, const Project& project,
                                           const FitRecord& fit, const Palette& palette) {
  // `fit` has to be the fit of project.source: the numbers come from `fit`, but the interval test
  // and the label of the last tile go by project.source.
  const McResult* mc = monte_carlo_result(evaluation);
  HeadlineTile deficit{"Apparent Fe deficit", fit.fe_deficit_pct ? fmt_fixed(*fit.fe_deficit_pct, 1) + " %" : "n/a",
                       "", palette.orange};
  // The interval belongs in this tile only when it was drawn on the fit shown.
  if (mc && mc->kind == project.source) {
    deficit.sub = "95 %: " + fmt_fixed(mc->deficit.p2_5, 1) + " to " + fmt_fixed(mc->deficit.p97_5, 1) +
                  " % (scatter of the analyses)";
  } else {
    deficit.sub = fmt_fixed(fit.fe_deficit_fe, 3) + " g Fe per 100 g initial";
  }
  // A fit that succeeded can still carry another status. The tile then reads Check in the warning
  // colour, with the status text itself below it.
  const bool solved = fit.status == STATUS_SOLVED;
  return {deficit,
          HeadlineTile{"Sum of yields", fmt_fixed(fit.sum_of_yields, 3), "1.000 is full recovery", palette.teal},
          HeadlineTile{"Fit RMSE", fmt_fixed(fit.rmse, 3), "wt.% over " + std::to_string(fit.n_fitted) + " fitted oxides",
                       palette.indigo},
          HeadlineTile{"Fit (" + label_of(project.source) + ")", solved ? "Solved" : "Check",
                       solved ? "check the residuals below" : fit.status, solved ? palette.green : palette.warning}};
}

// The colours repeat after six bars, so bar 6 is teal again like bar 0. The divisor must equal the
// length of `cycle`.
Rgba mode_bar_colour(std::size_t i, const Palette& palette) {
  const Rgba cycle[] = {palette.teal, palette.indigo, palette.grey, palette.orange, palette.green, palette.warning};
  return cycle[i % 6];
}

// ---- Actions ----------------------------------------------------------------

std::optional<TextTable> summary_table(const Project& project, const ProjectEvaluation& evaluation) {
  const FitRecord* fit = successful_fit(evaluation, project.source);
  if (!fit) return std::nullopt;
  const McResult* mc = monte_carlo_result(evaluation);
  // Intervals drawn on another fit would sit beside numbers they do not describe.
  if (mc && mc->kind != project.source) mc = nullptr;

  TextTable table;
  table.push_back({"Phase", "Yield (g/g)", mc ? "Mode (wt.%; 68 % interval)" : "Mode (wt.%)"});
  for (std::size_t i = 0; i < fit->names.size(); ++i) {
    const std::string& name = fit->names[i];
    std::string mode = fmt_fixed(100.0 * at_or_nan(fit->modes, i), 1);
    if (mc) {
      // Phases are matched by name, so an interval stays with its phase even if the two lists
      // differ in order or length. A phase the Monte Carlo result does not name keeps its mode
      // without an interval.
      for (std::size_t j = 0; j < mc->phase_names.size() && j < mc->modes.size(); ++j) {
        if (mc->phase_names[j] == name) {
          // Mode and percentiles are all fractions and need the same factor: a mode of 0.457 with
          // p16 0.441 and p84 0.472 reads "45.7 (44.1 to 47.2)".
          mode += interval_text(100.0 * mc->modes[j].p16, 100.0 * mc->modes[j].p84);
          break;
        }
      }
    }
    table.push_back({name, fmt_fixed(at_or_nan(fit->yields, i), 3), mode});
  }
  table.push_back({"Sum of yields", fmt_fixed(fit->sum_of_yields, 3), ""});
  table.push_back({"RMSE (wt.%)", fmt_fixed(fit->rmse, 3), ""});
  std::string deficit = "n/a";
  if (fit->fe_deficit_pct) {
    deficit = fmt_fixed(*fit->fe_deficit_pct, 1);
    // The deficit is already in percent, so unlike the modes it takes no factor of 100.
    if (mc) deficit += interval_text(mc->deficit.p16, mc->deficit.p84);
  }
  table.push_back({"Fe deficit (% of initial Fe)", deficit, ""});
  table.push_back({"Fit", label_of(fit->kind), ""});
  return table;
}

std::string summary_copy_status(const Project& project, const ProjectEvaluation& evaluation) {
  // Builds the table just to learn whether there is one, which keeps this message under the same
  // condition as summary_table.
  if (summary_table(project, evaluation)) return "Summary table copied to the clipboard.";
  return "Nothing copied: the " + label_of(project.source) + " fit has no result, so there is no summary to copy.";
}

std::string saved_results_status(const std::string& what, bool stale) {
  if (!stale) return what + " saved.";
  return what + " saved. Its results are from before the last changes to the inputs: press Calculate and save again "
                "to include them.";
}

// ---- Results: load fractions, fit comparison --------------------------------

std::vector<std::array<std::string, 3>> load_fraction_rows(const JointLoadSolve& joint, const Project& project) {
  // Fractions, ranges and materials are paired by position. A fraction of 0.25 with the range 0.2
  // to 0.3 gives "25.0" and "20 - 30"; one without a range or a material gets an empty cell there,
  // and the row stays.
  std::vector<std::array<std::string, 3>> rows;
  const auto& materials = project.charge.materials;
  for (std::size_t i = 0; i < joint.fractions.size(); ++i) {
    std::string range;
    if (i < joint.ranges.size())
      range = fmt_fixed(100.0 * joint.ranges[i].first, 0) + " - " + fmt_fixed(100.0 * joint.ranges[i].second, 0);
    rows.push_back({i < materials.size() ? materials[i].name : std::string(), fmt_fixed(100.0 * joint.fractions[i], 1),
                    range});
  }
  return rows;
}

// The order of the fits decides which one is returned, and null means that none succeeded. It
// takes the evaluation itself, so the caller must already have checked that there is one.
const FitRecord* first_successful_fit(const Evaluation& evaluation) {
  for (const auto& [kind, fit] : evaluation.fits)
    if (fit.ok()) return &fit.value();
  return nullptr;
}

// `first` supplies only the phase names and their number; the values are read from whichever
// record is passed to a row's function later. The phase rows go by position, so the fits compared
// must list their phases in the same order as `first`.
std::vector<FitRow> comparison_rows(const FitRecord& first) {
  std::vector<FitRow> rows = {
      {"Status", [](const FitRecord& f) { return f.status; }},
      {"Basis", [](const FitRecord& f) { return std::string(f.dry_basis ? "dry" : "wet"); }},
      {"Fe deficit (% of initial Fe)",
       [](const FitRecord& f) { return f.fe_deficit_pct ? fmt_fixed(*f.fe_deficit_pct, 3) : std::string("undefined"); }},
      {"Fe deficit (g FeO eq. / 100 g)", [](const FitRecord& f) { return fmt_fixed(f.fe_deficit, 4); }},
      {"Fe deficit (g Fe / 100 g)", [](const FitRecord& f) { return fmt_fixed(f.fe_deficit_fe, 4); }},
      {"Sum of yields", [](const FitRecord& f) { return fmt_fixed(f.sum_of_yields, 5); }},
      {"Weighted SS", [](const FitRecord& f) { return fmt_fixed(f.weighted_ss, 5); }},
      {"RMSE (wt.%)", [](const FitRecord& f) { return fmt_fixed(f.rmse, 5); }},
      {"Fitted oxides / phases",
       [](const FitRecord& f) { return std::to_string(f.n_fitted) + " / " + std::to_string(f.names.size()); }},
      {"Gram determinant", [](const FitRecord& f) { return fmt_exp_fixed(f.gram_det, 3); }},
  };
  for (std::size_t i = 0; i < first.names.size(); ++i) {
    // The index is captured by value because the function runs after this loop has ended. A fit
    // with fewer modes than `first` has names gets an empty cell.
    rows.push_back({first.names[i] + " mode (wt.%)", [i](const FitRecord& f) {
                      return i < f.modes.size() ? fmt_fixed(100.0 * f.modes[i], 3) : std::string();
                    }});
  }
  for (std::size_t i = 0; i < first.names.size(); ++i) {
    rows.push_back({first.names[i] + " yield", [i](const FitRecord& f) {
                      return i < f.yields.size() ? fmt_fixed(f.yields[i], 5) : std::string();
                    }});
  }
  return rows;
}

// A failed fit adds one line with its error, flagged true. A successful one adds an unflagged line
// for each note that is kept, so a fit without notes adds nothing.
std::vector<NoteLine> fit_note_lines(const Evaluation& evaluation) {
  std::vector<NoteLine> lines;
  for (const auto& [kind, fit] : evaluation.fits) {
    const std::string label = label_of(kind);
    if (!fit.ok()) {
      lines.push_back({label + ": " + fit.error(), true});
      continue;
    }
    for (const std::string& note : fit->notes) {
      // The wet-basis remark concerns the Wet fit alone.
      if (note.rfind("Wet basis", 0) == 0 && kind != FitKind::Wet) continue;
      lines.push_back({label + ": " + note, false});
    }
  }
  return lines;
}

// ---- Results: oxide residuals -----------------------------------------------

std::vector<ResidualRow> residual_bars(const FitRecord& fit) {
  // An oxide is left out only when it was not fitted and its residual does not exceed 1e-9 in
  // size; a fitted oxide with no residual keeps its bar. The loop ends at N_DRY, while
  // residual_table_rows goes on to N_COMPONENTS, so bar and table positions need not agree.
  std::vector<ResidualRow> bars;
  for (std::size_t c = 0; c < N_DRY; ++c) {
    if (std::fabs(fit.difference[c]) > 1e-9 || fit.fitted[c])
      bars.push_back({std::string(COMPONENTS[c]), fit.difference[c], fit.fitted[c]});
  }
  for (const MinorRowFit& row : fit.minor_rows) {
    if (std::fabs(row.difference) > 1e-9 || row.fitted) bars.push_back({row.name, row.difference, row.fitted});
  }
  return bars;
}

// Bars are taken to stand at 0, 1, 2 and so on, each reaching half a unit to either side. With 5
// bars, 1.4 gives bar 1 and -0.4 gives bar 0, while 4.5 rounds to 5 and -0.5 to -1, and both give
// none.
std::optional<std::size_t> residual_bar_at(double x, std::size_t bar_count) {
  if (!std::isfinite(x)) return std::nullopt;
  const double whole = std::round(x);  // halves away from zero
  if (whole < 0.0 || whole >= static_cast<double>(bar_count)) return std::nullopt;
  // The conversion must come after the range test, since casting a double that does not fit the
  // integer type is undefined.
  return static_cast<std::size_t>(whole);
}

std::vector<FitRow> residual_table_rows(const FitRecord& first) {
  // The star marks an oxide that took part in the fit. The rows capture this helper by copy
  // because they are called after this function has returned.
  auto cell = [](double residual, bool fitted) { return fmt_signed_fixed(residual, 4) + (fitted ? " *" : ""); };
  std::vector<FitRow> rows;
  for (std::size_t c = 0; c < N_COMPONENTS; ++c) {
    rows.push_back({std::string(COMPONENTS[c]),
                    [c, cell](const FitRecord& f) { return cell(f.difference[c], f.fitted[c]); }});
  }
  // Minor oxides are named by `first` and looked up by position; a fit with fewer of them gets an
  // empty cell.
  for (std::size_t j = 0; j < first.minor_rows.size(); ++j) {
    rows.push_back({first.minor_rows[j].name, [j, cell](const FitRecord& f) {
                      if (j >= f.minor_rows.size()) return std::string();
                      return cell(f.minor_rows[j].difference, f.minor_rows[j].fitted);
                    }});
  }
  return rows;
}

// A phase contributes its yield times its content of the component, and the last cell is its share
// of the calculated total. A yield of 0.25 and a content of 40 contribute 10.000, which is 20.0 %
// of a calculated 50. When the calculated value is zero there is no share to give, and the cell
// shows "-".
ContributionRows contribution_rows(const FitRecord& fit, std::size_t component) {
  ContributionRows out;
  // An index past the end falls back to the last component, which keeps the lookups below within
  // the component arrays.
  const std::size_t c = std::min(component, N_COMPONENTS - 1);
  const double calculated = fit.calculated[c];
  for (std::size_t i = 0; i < fit.names.size(); ++i) {
    // A missing composition or yield becomes NaN and carries through the product, so the phase
    // keeps its row instead of showing a false zero.
    const double value = i < fit.compositions.size() ? fit.compositions[i][c] : std::nan("");
    const double yield = at_or_nan(fit.yields, i);
    const double contribution = yield * value;
    out.phases.push_back({fit.names[i], fmt_fixed(value, 3), fmt_fixed(yield, 4), fmt_fixed(contribution, 3),
                          calculated == 0.0 ? std::string("-") : fmt_fixed(contribution * 100.0 / calculated, 1)});
  }
  out.summary = {std::pair{std::string("Calculated"), fmt_signed_fixed(calculated, 3)},
                 std::pair{std::string("Loaded (target)"), fmt_signed_fixed(fit.target[c], 3)},
                 std::pair{std::string("Calculated - loaded"), fmt_signed_fixed(fit.difference[c], 3)}};
  return out;
}

// ---- Results: restoration ----------------------------------------------------

std::string restoration_line(const Restoration& r) {
  // Both roots are printed with six decimals, so a difference between bisection and the analytic
  // solution shows down to that digit.
  return r.title + ". Restored melt FeOT/MgO " + fmt_fixed(r.z_bisection, 6) + " (analytic root " +
         fmt_fixed(r.z_analytic, 6) + "); Fe closure " + fmt_exp_fixed(r.fe_closure, 1) +
         " (restored iron minus loaded iron: near zero means the restoration accounts for all of it). Non-Fe "
         "inventories are held fixed; this is not a recovered equilibrium assemblage.";
}

// Makes one row per phase of the fit. The project entry is found by name, but k, the restored
// compositions, the iron added and the restored modes are read by position, so they must follow
// the order of fit.names. A phase with no project entry is treated as a mineral and gets no
// verdict; a value missing from a list becomes NaN.
std::vector<RestorationRow> restoration_rows(const FitRecord& fit, const Project& project,
                                             const Restoration& restoration, const Palette& palette,
                                             Rgba warning_colour) {
  std::vector<RestorationRow> rows;
  const double fe3 = project.cipw_fe3;
  const std::string kd_hover = "k / (1 - melt Fe3+/total Fe), with melt Fe3+/total Fe = " + fmt_plain(fe3) +
                               " (Fit settings). Fe3+ in the mineral is neglected.";
  for (std::size_t i = 0; i < fit.names.size(); ++i) {
    RestorationRow row;
    row.phase = fit.names[i];
    const PhaseEntry* entry = nullptr;
    for (const PhaseEntry& e : project.phases) {
      if (e.phase.name == row.phase) {
        entry = &e;
        break;
      }
    }
    // The class, not the project's melt reference, makes a row the melt row.
    row.melt = entry && entry->choice == MELT_CLASS;
    const double k = at_or_nan(restoration.k, i);
    // Dividing by the Fe2+ share of the melt's iron turns k into a K_D on Fe2+: k = 0.27 with fe3
    // = 0.1 gives 0.30. The floor of 1e-9 prevents a division by zero when fe3 is 1.
    const double kd = k / std::max(1.0 - fe3, 1e-9);
    // Exchange is measured against the melt, so the melt's own row has no coefficient and shows
    // words instead.
    row.k = row.melt ? "melt" : fmt_fixed(k, 4);
    row.kd = row.melt ? "-" : fmt_fixed(kd, 4);
    if (!row.melt) row.kd_hover = kd_hover;
    if (!row.melt && entry) {
      // When kd_check returns nothing for this class, the verdict cell stays unset. Otherwise the
      // colour hangs on the exact text "within": if kd_check worded it differently, matching rows
      // would take the warning colour.
      if (auto check = kd_check(entry->choice, kd)) {
        const std::string centre = fmt_fixed(check->centre, 2), half = fmt_fixed(check->half_width, 2);
        row.verdict = KdVerdictCell{
            check->verdict + " " + centre + " \xC2\xB1 " + half,
            check->verdict == "within" ? palette.green : warning_colour,
            "Fe-Mg exchange between this mineral and the melt at equilibrium: K_D = " + centre + " \xC2\xB1 " + half +
                " (" + check->source +
                ").\nCompared with the Fe2+-corrected K_D of this row. If the melt's Fe3+/total Fe is not known, leave "
                "it at zero: a value below the range can then still be equilibrium, while one above it is not "
                "explained by Fe3+.\nA mismatch points to disequilibrium, quench growth, or Fe lost from the melt "
                "after the crystals formed."};
      }
    }
    row.measured_feot = fmt_fixed(i < fit.compositions.size() ? fit.compositions[i][FEOT] : std::nan(""), 3);
    row.restored_feot =
        fmt_fixed(i < restoration.restored_comp.size() ? restoration.restored_comp[i][FEOT] : std::nan(""), 3);
    row.fe_added = fmt_signed_fixed(at_or_nan(restoration.fe_addition, i), 3);
    row.measured_mode = fmt_fixed(100.0 * at_or_nan(fit.modes, i), 3);
    row.restored_mode = fmt_fixed(100.0 * at_or_nan(restoration.restored_mode, i), 3);
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- Results: Monte Carlo ----------------------------------------------------

std::string monte_carlo_line(const McResult& mc) {
  return label_of(mc.kind) + ": seed " + std::to_string(mc.seed) + ", " + std::to_string(mc.feasible) + " of " +
         std::to_string(mc.attempted) + " draws feasible, " + fmt_fixed(mc.boundary_fraction * 100.0, 0) +
         " % boundary solutions. " + mc.verdict + ".";
}

std::vector<std::array<std::string, 4>> monte_carlo_rows(const McResult& mc) {
  std::vector<std::array<std::string, 4>> rows;
  // The shorter list sets the count, so a name without percentiles, or percentiles without a name,
  // gives no row.
  const std::size_t n = std::min(mc.phase_names.size(), mc.modes.size());
  for (std::size_t i = 0; i < n; ++i) rows.push_back(interval_row(mc.phase_names[i] + " mode (wt.%)", mc.modes[i], 100.0));
  rows.push_back(interval_row("Sum of yields", mc.sum_of_yields, 1.0));
  rows.push_back(interval_row("Fe deficit (%)", mc.deficit, 1.0));
  return rows;
}

// Fits a chosen pair of phase indices to the present number of phases. Each index is first limited
// to the last phase; if the two then coincide and there are at least two phases, the pair starts
// again at {0, 1}. With 3 phases {1, 5} becomes {1, 2}, while {2, 5} becomes {2, 2} and so {0, 1}.
// With no phases the result is {0, 0}, which names no phase, so the indices still need a bounds
// check before use.
std::pair<std::size_t, std::size_t> corrected_mode_pair(std::pair<std::size_t, std::size_t> pair,
                                                         std::size_t phase_count) {
  const std::size_t last = phase_count == 0 ? 0 : phase_count - 1;
  pair.first = std::min(pair.first, last);
  pair.second = std::min(pair.second, last);
  if (phase_count >= 2 && pair.first == pair.second) pair = {0, 1};
  return pair;
}

std::vector<PlotPoint> mode_pair_points(const McResult& mc, std::pair<std::size_t, std::size_t> pair) {
  std::vector<PlotPoint> points;
  // Also covers a result without samples: the scatter is then empty.
  if (pair.first >= mc.mode_samples.size() || pair.second >= mc.mode_samples.size()) return points;
  const auto& a = mc.mode_samples[pair.first];
  const auto& b = mc.mode_samples[pair.second];
  // Point i joins draw i of both phases, so the two lists must hold the same draws in the same
  // order. The plot takes the first 3000 at most: of 10000 draws the other 7000 are not shown.
  const std::size_t count = std::min({a.size(), b.size(), SCATTER_POINTS});
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) points.push_back({100.0 * a[i], 100.0 * b[i]});
  return points;
}

// ---- CIPW ---------------------------------------------------------------------

std::vector<CipwRow> cipw_rows(const CipwNorm& norm) {
  // Minerals come first, followed by four derived rows flagged true, which are added even when no
  // mineral is listed. The zero test looks at the unrounded weight, so a mineral of 0.001 is
  // listed and reads 0.00.
  std::vector<CipwRow> rows;
  for (std::size_t i = 0; i < N_CIPW_MINERALS && i < norm.weights.size(); ++i) {
    // A value that is not a number is not zero, so it is shown.
    if (norm.weights[i] != 0.0) rows.push_back({std::string(CIPW_MINERALS[i]), fmt_fixed(norm.weights[i], 2), false});
  }
  rows.push_back({"Total", fmt_fixed(norm.total, 2), true});
  rows.push_back({"An in plagioclase", fmt_fixed(norm.an, 2), true});
  rows.push_back({"Mg# silicates", fmt_fixed(norm.mg_silicates, 2), true});
  rows.push_back({"Differentiation index", fmt_fixed(norm.differentiation_index, 2), true});
  return rows;
}

}  // namespace quarvel
