/*
 * Turns an evaluated project into rows of formatted text cells and joins those rows into CSV.
 * report_rows passes one RowWriter through a series of write functions, each appending its own
 * section, so the order of the calls is the order of the report. Sections that need the evaluation
 * are left out or replaced by an error row when it failed, while the header, phases, minor
 * analytes, minor oxides and CIPW norm come from the project alone. Quoting is left to
 * rows_to_csv, so the writers can put commas and quotes into any cell.
 */
#include "core/balance/report.h"

#include <algorithm>
#include <cmath>

#include "core/balance/cipw.h"
#include "core/balance/equilibrium.h"
#include "core/balance/starting_bulk.h"
#include "core/text.h"

namespace quarvel {

std::string cell_f6(double v) { return fmt_fixed(v, 6); }
std::string cell_e(double v) { return fmt_exp(v); }
std::string cell_s(double v) { return fmt_plain(v); }
std::string cell_i(std::uint64_t v) { return std::to_string(v); }
std::string cell_b(bool v) { return v ? "1" : "0"; }

namespace {

// Collects the rows in report order; its methods only append. The vector is public so that the
// writers can push tables of other widths directly and report_rows can move the result out.
class RowWriter {
 public:
  std::vector<ReportRow> rows;

  // A row with no cells, which rows_to_csv writes as a bare line feed; it separates the sections.
  void empty() { rows.emplace_back(); }
  void one(std::string cell) { rows.push_back({std::move(cell)}); }
  void pair(std::string label, std::string value) { rows.push_back({std::move(label), std::move(value)}); }
  // A label followed by 14 F6 values.
  void composition(std::string label, const Composition& c) {
    ReportRow row{std::move(label)};
    for (const double v : c) row.push_back(cell_f6(v));
    rows.push_back(std::move(row));
  }
  // Column titles for composition rows. The label takes cell 0 and component i takes cell i + 1,
  // so both methods have to walk the components in the same order.
  void component_header(std::string label) {
    ReportRow row{std::move(label)};
    for (const std::string_view name : COMPONENTS) row.emplace_back(name);
    rows.push_back(std::move(row));
  }
  void notes(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) pair("Note", note);
  }
};

// A charge may hold more materials than its geometry uses: Single takes one of the three default
// materials. The minimum also keeps indices in range when the list is shorter than the geometry
// asks for.
std::size_t materials_in_use(const Charge& charge) {
  return std::min(material_count(charge.geometry), charge.materials.size());
}

// The denominator of the Fe2+-Mg K_D: only the melt's ferrous iron exchanges.
double fe2_share(const Project& project) { return std::fmax(1.0 - project.cipw_fe3, 1e-9); }

// Every row is written even when its metadata is blank, so the header keeps a fixed number of
// rows.
void write_header(RowWriter& w, const Project& project) {
  const Meta& m = project.meta;
  w.one("Phase mass balance and Fe deficit report");
  w.pair("Author", "Quarvel user");
  w.pair("Software", "du-vido 0.4.9");
  w.pair("Run ID", m.run_id);
  w.pair("Pressure", m.pressure);
  w.pair("Temperature", m.temperature);
  w.pair("Duration", m.duration);
  w.pair("Capsule", m.capsule);
  w.pair("Liner", m.liner);
  w.pair("Sample-metal contact", m.sample_metal_contact);
  w.pair("Notes", m.notes);
  w.pair("Charge", std::string(geometry_label(project.charge.geometry)));
  w.pair("Loads", project.charge.loads_known ? "weighed" : "solved from chemistry");
}

void write_load_fractions(RowWriter& w, const Project& project, const JointLoadSolve& joint) {
  const auto& materials = project.charge.materials;
  // Fractions are paired with materials by index, and the shorter list ends the loop.
  for (std::size_t i = 0; i < materials.size() && i < joint.fractions.size(); ++i) {
    ReportRow row{"Load fraction " + materials[i].name, cell_f6(joint.fractions[i])};
    // The two ends of the range are added only where one exists, so a row has either two or four
    // cells.
    if (i < joint.ranges.size()) {
      row.push_back(cell_f6(joint.ranges[i].first));
      row.push_back(cell_f6(joint.ranges[i].second));
    }
    w.rows.push_back(std::move(row));
  }
  w.notes(joint.notes);
}

// Uses the same layout as the starting bulk row, so the phases line up under the component header
// that report_rows writes. A phase Ol with choice olivine and five spots gets the label Ol
// [olivine; n=5].
void write_phases(RowWriter& w, const Project& project) {
  for (const PhaseEntry& entry : project.phases)
    w.composition(entry.phase.name + " [" + entry.choice + "; n=" + cell_i(entry.spots.size()) + "]",
                  entry.phase.comp);
}

void write_minor_analytes(RowWriter& w, const Project& project) {
  const bool any = std::any_of(project.phases.begin(), project.phases.end(),
                               [](const PhaseEntry& e) { return !e.minor.empty(); });
  // Tested before anything is written, so that no heading stands without rows.
  if (!any) return;
  w.empty();
  w.one("Minor analytes (part of Other; those listed under Minor-oxide rows are balanced on their own)");
  w.rows.push_back({"Phase", "Analyte", "Mean (wt.%)", "SD", "n"});
  // A missing SD becomes an empty cell rather than being skipped, which keeps n in the fifth
  // column.
  for (const PhaseEntry& entry : project.phases)
    for (const MinorMean& minor : entry.minor)
      w.rows.push_back({entry.phase.name, minor.name, cell_f6(minor.mean), minor.sd ? cell_f6(*minor.sd) : "",
                        cell_i(minor.n)});
}

void write_minor_oxide_rows(RowWriter& w, const Project& project) {
  if (project.spec.extra.empty()) return;
  // One count serves the header and every row below, so each material keeps its column.
  const std::size_t n_materials = materials_in_use(project.charge);
  w.empty();
  ReportRow header{"Minor-oxide rows", "Fitted", "Scale"};
  for (std::size_t i = 0; i < n_materials; ++i) header.push_back(project.charge.materials[i].name + " (wt.%)");
  w.rows.push_back(std::move(header));
  for (const Extra& extra : project.spec.extra) {
    ReportRow row{extra.name, cell_b(extra.fit), cell_f6(extra.scale)};
    for (std::size_t i = 0; i < n_materials; ++i)
      row.push_back(cell_f6(material_minor(project.charge.materials[i], extra.name)));
    w.rows.push_back(std::move(row));
  }
}

void write_fit(RowWriter& w, FitKind kind, const FitResult& result) {
  w.empty();
  w.one(std::string(REPORT_FIT_SECTION) + std::string(fit_kind_label(kind)));
  // A failed fit keeps its heading and gives the reason in one row, so the section still shows
  // which kind was tried.
  if (!result.ok()) {
    w.pair("Error", result.error());
    return;
  }
  const FitRecord& fit = result.value();
  w.pair("Status", fit.status);
  w.pair("Basis", fit.dry_basis ? "dry" : "wet");
  w.pair("Weighted SS", cell_f6(fit.weighted_ss));
  w.pair("RMSE (fitted space)", cell_f6(fit.rmse));
  w.pair("Fitted oxides", cell_i(fit.n_fitted));
  w.pair("Sum of yields", cell_f6(fit.sum_of_yields));
  w.pair("Gram determinant", cell_e(fit.gram_det));
  w.pair("Fe deficit D (g FeO eq. per 100 g initial)", cell_f6(fit.fe_deficit));
  // The percentage is optional because a share of no initial iron has no value; it prints as text,
  // not as 0.
  w.pair("Fe deficit (% of initial Fe)",
         fit.fe_deficit_pct ? cell_f6(*fit.fe_deficit_pct) : "undefined (no initial Fe)");
  w.pair("Fe deficit (g Fe per 100 g initial)", cell_f6(fit.fe_deficit_fe));
  w.rows.push_back({"Phase", "Yield y", "Retained mode (wt.%)"});
  // names sets the number of rows, and a yields or modes list that is too short gives NaN instead
  // of a read past its end. Modes are stored as fractions: 0.25 prints as 25.000000.
  for (std::size_t i = 0; i < fit.names.size(); ++i) {
    const double y = i < fit.yields.size() ? fit.yields[i] : std::nan("");
    const double mode = i < fit.modes.size() ? fit.modes[i] : std::nan("");
    w.rows.push_back({fit.names[i], cell_f6(y), cell_f6(mode * 100.0)});
  }
  w.rows.push_back({"Oxide", "Target", "Calculated", "Calc - target", "Fitted"});
  // All components are listed, fitted or not; the last cell tells them apart with 1 or 0.
  for (std::size_t c = 0; c < N_COMPONENTS; ++c)
    w.rows.push_back({std::string(COMPONENTS[c]), cell_f6(fit.target[c]), cell_f6(fit.calculated[c]),
                      cell_f6(fit.difference[c]), cell_b(fit.fitted[c])});
  // Minor rows have the same five columns and so continue the oxide table without a header.
  for (const MinorRowFit& row : fit.minor_rows)
    w.rows.push_back(
        {row.name, cell_f6(row.target), cell_f6(row.calculated), cell_f6(row.difference), cell_b(row.fitted)});
  w.notes(fit.notes);
}

void write_restoration(RowWriter& w, const Project& project, const Evaluation& eval,
                       const Result<Restoration>& result) {
  w.empty();
  w.one(std::string(REPORT_RESTORATION_SECTION) + std::string(fit_kind_label(project.source)) +
        " (conditional sensitivity model)");
  // The heading stays and the reason takes the place of the tables, as with a failed fit.
  if (!result.ok()) {
    w.pair("Not run", result.error());
    return;
  }
  const Restoration& r = result.value();
  w.pair("Status", r.title);
  w.pair("Restored melt FeOT/MgO (bisection)", cell_f6(r.z_bisection));
  w.pair("Analytic root", cell_f6(r.z_analytic));
  w.pair("Fe closure", cell_e(r.fe_closure));
  w.rows.push_back({"Phase", "k (total Fe)", "K_D (Fe2+-Mg)", "Fe addition per old mass", "Restored yield",
                    "Restored mode (wt.%)", "Equilibrium K_D", "K_D half-width", "K_D (Fe2+-Mg) against equilibrium",
                    "K_D source"});

  // The restoration's lists follow the source fit's phase order.
  std::vector<std::string> names;
  // If the source fit is absent or failed, names stays empty and n below becomes 0. The phase rows
  // and restored compositions then drop out, while the summary and the notes are still written.
  if (const FitResult* fit = find_fit(eval, project.source); fit && fit->ok()) names = fit->value().names;
  // The shortest list sets the count, so every index used below is valid in each of them.
  const std::size_t n = std::min({names.size(), r.k.size(), r.fe_addition.size(), r.restored_yield.size(),
                                  r.restored_mode.size(), r.restored_comp.size()});
  for (std::size_t i = 0; i < n; ++i) {
    // k is based on total Fe, so dividing by the ferrous share of the melt gives K_D: with k =
    // 0.24 and cipw_fe3 = 0.2 the share is 0.8 and K_D is 0.3. The lower limit of 1e-9 in
    // fe2_share avoids a division by zero when all iron is Fe3+.
    const double kd = r.k[i] / fe2_share(project);
    ReportRow row{names[i],
                  cell_f6(r.k[i]),
                  cell_f6(kd),
                  cell_f6(r.fe_addition[i]),
                  cell_f6(r.restored_yield[i]),
                  cell_f6(r.restored_mode[i] * 100.0)};
    // The restoration carries no choice of its own, so it is found through the phase name; the
    // first entry with that name counts.
    const auto entry = std::find_if(project.phases.begin(), project.phases.end(),
                                    [&](const PhaseEntry& e) { return e.phase.name == names[i]; });
    if (entry != project.phases.end()) {
      // Without a check the row ends after six cells and the last four columns stay blank. The
      // four cells are added together, in the order of the header.
      if (const auto check = kd_check(entry->choice, kd)) {
        row.push_back(cell_f6(check->centre));
        row.push_back(cell_f6(check->half_width));
        row.push_back(check->verdict);
        row.push_back(check->source);
      }
    }
    w.rows.push_back(std::move(row));
  }
  w.pair("Note", "k uses total Fe. K_D (Fe2+-Mg) = k / (1 - melt Fe3+/total Fe), with melt Fe3+/total Fe = " +
                     cell_s(project.cipw_fe3) +
                     " (the value also used for the CIPW norm); Fe3+ in the minerals is neglected.");
  w.notes(plagioclase_kd_lines(project));
  w.component_header("Restored composition");
  // Uses the same n and order as the table above, so the two can be read side by side.
  for (std::size_t i = 0; i < n; ++i) w.composition(names[i], r.restored_comp[i]);
}

// Both figures are estimates of the volatiles in the melt, one from the charge and one by
// difference, and the note tells how to read the gap between them.
void write_volatile_budget(RowWriter& w, const VolatileBudget& budget) {
  w.empty();
  w.one("Melt volatile budget");
  w.pair("H2O + CO2 in the melt if it holds all volatiles of the charge (wt.%)", cell_f6(budget.volatiles_if_all));
  w.pair("100 - analysed total of the melt (wt.%)", cell_f6(budget.missing_total));
  w.pair("Note",
         "The first value is an upper bound when hydrous minerals, carbonate or a fluid are present. A by-difference "
         "value well below it points to volatile loss or a fluid; well above it, to unanalysed elements, Fe3+ or "
         "beam damage.");
}

// The cell order has to match the header in write_monte_carlo: median, 16, 84, 2.5 and 97.5 %. The
// scale converts units, so a median mode of 0.42 with scale 100 prints as 42.000000.
ReportRow percentile_row(std::string label, const Percentiles& p, double scale) {
  return {std::move(label),         cell_f6(p.median * scale), cell_f6(p.p16 * scale),
          cell_f6(p.p84 * scale),   cell_f6(p.p2_5 * scale),   cell_f6(p.p97_5 * scale)};
}

void write_monte_carlo(RowWriter& w, const McResult& mc) {
  w.empty();
  w.one(std::string(REPORT_MONTE_CARLO_SECTION) + std::string(fit_kind_label(mc.kind)) +
        " (uncertainty of the means)");
  w.pair("Seed", cell_i(mc.seed));
  w.rows.push_back({"Draws attempted / feasible", cell_i(mc.attempted), cell_i(mc.feasible)});
  w.pair("Boundary fraction", cell_f6(mc.boundary_fraction));
  w.pair("Verdict", mc.verdict);
  w.rows.push_back({"Quantity", "Median", "16 %", "84 %", "2.5 %", "97.5 %"});
  // Names and modes are paired by index and the shorter list ends the loop.
  for (std::size_t i = 0; i < mc.phase_names.size() && i < mc.modes.size(); ++i)
    w.rows.push_back(percentile_row(mc.phase_names[i] + " mode (wt.%)", mc.modes[i], 100.0));
  // Scale 1 leaves both quantities as stored; the deficit is already in per cent, unlike the
  // modes.
  w.rows.push_back(percentile_row("Sum of yields", mc.sum_of_yields, 1.0));
  w.rows.push_back(percentile_row("Fe deficit (%)", mc.deficit, 1.0));
  w.notes(mc.notes);
}

// Calculates the norms from the project itself, so it needs no evaluation. The table is turned on
// its side: each melt is a column and each quantity a row. With no melts the section is left out,
// heading included.
void write_cipw(RowWriter& w, const Project& project) {
  const auto melts = cipw_for_melts(project);
  if (melts.empty()) return;
  // value_of picks one number out of a CipwNorm. It runs over melts in the same order as
  // names_row, which keeps each value under its melt's name.
  const auto value_row = [&](std::string label, auto value_of) {
    ReportRow row{std::move(label)};
    for (const auto& [name, norm] : melts) row.push_back(cell_f6(value_of(norm)));
    w.rows.push_back(std::move(row));
  };
  const auto names_row = [&](std::string label) {
    ReportRow row{std::move(label)};
    for (const auto& melt : melts) row.push_back(melt.first);
    w.rows.push_back(std::move(row));
  };
  // A mineral that is zero in every melt is left out (NaN counts as present).
  const auto mineral_rows = [&](const std::vector<double> CipwNorm::*values) {
    // values points to a member of CipwNorm, so one loop serves both weights and volumes. Each
    // table tests its own numbers for presence.
    for (std::size_t m = 0; m < N_CIPW_MINERALS; ++m) {
      const bool present = std::any_of(melts.begin(), melts.end(),
                                       [&](const auto& melt) { return !((melt.second.*values)[m] == 0.0); });
      if (present) value_row(std::string(CIPW_MINERALS[m]), [&](const CipwNorm& n) { return (n.*values)[m]; });
    }
  };

  w.empty();
  // REPORT_CIPW_SECTION ends with an open parenthesis, closed by the last piece here. The heading
  // has to stay in one cell, because sections are recognised by one-cell rows that begin with
  // these texts.
  w.one(std::string(REPORT_CIPW_SECTION) +
        "Hollocher workbook steps after Johannsen 1931; volatile-free, normalised to 100 %; Fe3+/total Fe = " +
        cell_s(project.cipw_fe3) + ")");
  names_row("Corrected analysis (wt.%)");
  // The first 11 corrected values are named by CIPW_CORRECTED_NAMES; Cr2O3 lies apart from them at
  // index 19 and gets its own row below.
  for (std::size_t i = 0; i < 11; ++i)
    value_row(std::string(CIPW_CORRECTED_NAMES[i]), [&](const CipwNorm& n) { return n.corrected[i]; });
  value_row("Cr2O3", [](const CipwNorm& n) { return n.corrected[19]; });
  names_row("Normative mineral (wt.%)");
  mineral_rows(&CipwNorm::weights);
  value_row("Total", [](const CipwNorm& n) { return n.total; });
  names_row("Normative mineral (vol.%)");
  mineral_rows(&CipwNorm::volumes);
  value_row("Density of the normative assemblage (g/cc)", [](const CipwNorm& n) { return n.density; });
  value_row("100 Ca/(Ca+Na) in plagioclase", [](const CipwNorm& n) { return n.an; });
  value_row("100 Mg/(Mg+Fe2+) in rock", [](const CipwNorm& n) { return n.mg_rock; });
  value_row("100 Mg/(Mg+Fe2+) in silicates", [](const CipwNorm& n) { return n.mg_silicates; });
  value_row("Differentiation index", [](const CipwNorm& n) { return n.differentiation_index; });
}

}  // namespace

// The result is never empty: a failed evaluation still gives the header, a Bulk error row and the
// sections that rest on the project alone.
std::vector<ReportRow> report_rows(const Project& project, const ProjectEvaluation& evaluation) {
  RowWriter w;
  write_header(w, project);
  // Present only when the loads were solved jointly. evaluation is tested first because a failed
  // one has no joint to look at.
  if (evaluation.ok() && evaluation->joint) write_load_fractions(w, project, *evaluation->joint);
  if (!evaluation.ok()) {
    w.pair("Bulk error", evaluation.error());
  } else {
    w.empty();
    w.component_header("Component");
    w.composition("Starting bulk (wt.%)", evaluation->bulk);
  }
  write_phases(w, project);
  write_minor_analytes(w, project);
  write_minor_oxide_rows(w, project);
  if (evaluation.ok()) {
    const Evaluation& eval = evaluation.value();
    // Failed fits are passed on as well, since write_fit reports their errors itself.
    for (const auto& [kind, fit] : eval.fits) write_fit(w, kind, fit);
    if (eval.restoration) write_restoration(w, project, eval, *eval.restoration);
    if (const auto budget = melt_volatile_budget(project, evaluation)) write_volatile_budget(w, *budget);
    // Unlike a failed fit or restoration, a failed Monte Carlo run leaves no heading and no error
    // row.
    if (eval.monte_carlo && eval.monte_carlo->ok()) write_monte_carlo(w, eval.monte_carlo->value());
  }
  write_cipw(w, project);
  // rows is a member of w, and returning a member would copy it; the explicit move hands the whole
  // table over.
  return std::move(w.rows);
}

std::string rows_to_csv(const std::vector<ReportRow>& rows) {
  // Sized once for the cells as they are (quoting may add a little): the
  // report is appended cell by cell without regrowing and copying it.
  std::size_t size = 0;
  for (const ReportRow& row : rows) {
    // Covers the commas and the line feed: a row of three cells needs two commas and one line
    // feed, and an empty row just the line feed.
    size += row.size() + 1;
    for (const std::string& cell : row) size += cell.size();
  }
  std::string out;
  out.reserve(size);
  for (const ReportRow& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      const std::string& cell = row[i];
      // A cell with none of these characters goes out unchanged, which saves building a quoted
      // copy. A cell such as a,b has to be quoted, or it would be read back as two cells.
      if (std::none_of(cell.begin(), cell.end(), [](char c) { return c == ',' || c == '"' || c == '\n'; })) {
        out += cell;
      } else {
        out += csv_quote(cell);
      }
    }
    // The last row gets its line feed too, so each row ends the same way.
    out += '\n';
  }
  return out;
}

std::string report_csv(const Project& project, const ProjectEvaluation& evaluation) {
  return rows_to_csv(report_rows(project, evaluation));
}

}  // namespace quarvel
