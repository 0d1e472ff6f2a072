/*
 * Pins the text of the balance report, from single cells up to whole CSV blocks. The cell and
 * quoting helpers are tested first, then report_rows and report_csv on typed-in data, and at the
 * end on results that evaluate_project computes. Most block tests pair two_phase_project(), which
 * holds the inputs, with full_evaluation(), which holds fits, restoration and Monte Carlo; the two
 * must agree on the order and names of the phases. Expected text is either searched for in the CSV
 * or reached through find_row, which picks a row by its first cell and by how many equal ones come
 * before it. An added or removed row can therefore shift the skip counts in several tests.
 */
#include "core/balance/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quarvel {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Fixed-point cells keep six decimals and also the sign of a value that rounds to zero, so -1e-9
// gives "-0.000000" and not "0.000000". Non-finite values become words instead of failing.
TEST(ReportCells, NumberForms) {
  EXPECT_EQ(cell_f6(0.6), "0.600000");
  EXPECT_EQ(cell_f6(23.255813953488374), "23.255814");
  EXPECT_EQ(cell_f6(-1e-9), "-0.000000");
  EXPECT_EQ(cell_f6(NaN), "NaN");
  EXPECT_EQ(cell_f6(INF), "inf");
  EXPECT_EQ(cell_f6(-INF), "-inf");
  // The exponent form uses the shortest mantissa and a bare exponent: "1.5e-7", where printf's %e
  // would pad the mantissa and write e-07.
  EXPECT_EQ(cell_e(0.00000015), "1.5e-7");
  EXPECT_EQ(cell_e(1.0), "1e0");
  EXPECT_EQ(cell_e(0.0), "0e0");
  EXPECT_EQ(cell_e(-2500.0), "-2.5e3");
  EXPECT_EQ(cell_e(NaN), "NaN");
  EXPECT_EQ(cell_s(0.0), "0");
  EXPECT_EQ(cell_s(0.15), "0.15");
  // The plain form never switches to an exponent here, although default stream output would print
  // 1e-07 for this value.
  EXPECT_EQ(cell_s(1e-7), "0.0000001");
  EXPECT_EQ(cell_i(2000), "2000");
  EXPECT_EQ(cell_b(true), "1");
  EXPECT_EQ(cell_b(false), "0");
}

// A cell is quoted when it holds a comma, a double quote or a line feed, and inner quotes are
// doubled. A lone carriage return, a tab or a semicolon stays bare. An empty row still yields its
// line end, and an empty last cell leaves a trailing comma, so the column count survives.
TEST(ReportCsv, QuotingRule) {
  const std::vector<ReportRow> rows = {
      {"Fit: Closed, Fe included"},
      {},
      {"say \"hi\"", "two\nlines"},
      {"cr\ronly", "tab\there", "semi;colon", ""},
  };
  EXPECT_EQ(rows_to_csv(rows),
            "\"Fit: Closed, Fe included\"\n"
            "\n"
            "\"say \"\"hi\"\"\",\"two\nlines\"\n"
            "cr\ronly,tab\there,semi;colon,\n");
}

// These are 13 rows but 14 lines of text, because the note contains a line feed inside its quotes.
// Fields the project leaves blank keep their label and an empty cell.
const char* const HEADER_CSV =
    "Phase mass balance and Fe deficit report\n"
    "Author,Quarvel user\n"
    "Software,du-vido 0.4.9\n"
    "Run ID,R-17\n"
    "Pressure,1 GPa\n"
    "Temperature,\"1,250 °C\"\n"
    "Duration,\n"
    "Capsule,\n"
    "Liner,\n"
    "Sample-metal contact,\n"
    "Notes,\"a \"\"quoted\"\"\nnote\"\n"
    "Charge,Single charge (A)\n"
    "Loads,weighed\n";

// With no phases and a failed evaluation the report is the header plus one error row. The header
// is read from the project alone, so it does not need a successful evaluation.
TEST(ReportRows, FailedEvaluationWithoutPhases) {
  Project project;
  project.software = "something else";  // the report always names its own software
  project.meta.run_id = "R-17";
  project.meta.pressure = "1 GPa";
  project.meta.temperature = "1,250 °C";
  project.meta.notes = "a \"quoted\"\nnote";
  const ProjectEvaluation failed(Error{"Starting material A: enter the composition"});
  const auto rows = report_rows(project, failed);
  // 13 header rows and the error row; the line feed inside the note does not start another row.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(report_csv(project, failed),
            std::string(HEADER_CSV) + "Bulk error,Starting material A: enter the composition\n");

  project.charge.loads_known = false;
  project.charge.geometry = Geometry::SandwichABA;
  const auto unweighed = report_rows(project, failed);
  // Rows count from 0: the title is 0, the notes are 10, so the charge is 11 and the loads are 12.
  EXPECT_EQ(unweighed[11], (ReportRow{"Charge", "Sandwich (A | B | A)"}));
  EXPECT_EQ(unweighed[12], (ReportRow{"Loads", "solved from chemistry"}));
}

// The two-phase example: bulk SiO2 50.4, MgO 32.4, FeOT 17.2; melt SiO2 60,
// MgO 30, FeOT 10; olivine SiO2 40, MgO 40, FeOT 20.
Project two_phase_project() {
  Project p;
  // NiO at 0.3 supplies the material column of the minor-oxide row. Material B is listed but
  // belongs to no layer of a single charge, so it must get no column until a test changes the
  // geometry.
  p.charge.materials = {Material{"Starting material A", {}, {{"NiO", 0.3}}, {}},
                        Material{"Starting material B", {}, {}, {}}};
  p.charge.materials[0].comp[SIO2] = 50.4;
  p.charge.materials[0].comp[MGO] = 32.4;
  p.charge.materials[0].comp[FEOT] = 17.2;
  PhaseEntry melt;
  melt.phase.name = "Melt";
  melt.choice = "Silicate glass/melt";
  melt.phase.comp[SIO2] = 60.0;
  melt.phase.comp[MGO] = 30.0;
  melt.phase.comp[FEOT] = 10.0;
  // The number of spots becomes the n in the phase label: two here give "n=2", while the olivine
  // has none and shows "n=0".
  melt.spots = {melt.phase.comp, melt.phase.comp};
  // ZnO has no SD, which must print as an empty cell and not as zero. It is also missing from
  // spec.extra below, so it appears among the minor analytes but gets no minor-oxide row.
  melt.minor = {MinorMean{"NiO", 0.02, 0.01, 2}, MinorMean{"ZnO", 0.1, std::nullopt, 1}};
  PhaseEntry ol;
  ol.phase.name = "Ol";
  ol.choice = "Olivine";
  ol.phase.comp[SIO2] = 40.0;
  ol.phase.comp[MGO] = 40.0;
  ol.phase.comp[FEOT] = 20.0;
  p.phases = {melt, ol};
  p.melt = 0;
  p.spec.extra = {Extra{"NiO", true, 0.5, 0.0, {}, {}}};
  return p;
}

// The main numbers follow from two_phase_project(): 0.6 x 60 + 0.36 x 40 = 50.4 SiO2 and 0.6 x 30
// + 0.36 x 40 = 32.4 MgO match the bulk, while FeOT reaches only 0.6 x 10 + 0.36 x 20 = 13.2 of
// 17.2. The deficit is 4.0, or 4.0 / 17.2 = 23.26 % of the initial iron. Modes are yields over
// their sum: 0.6 / 0.96 = 0.625.
FitRecord dry_fit() {
  FitRecord f;
  f.kind = FitKind::Dry;
  f.dry_basis = true;
  f.status = "Solved; inspect fit";
  f.phase_indices = {0, 1};
  f.names = {"Melt", "Ol"};
  f.yields = {0.6, 0.36};
  f.modes = {0.625, 0.375};
  f.n_fitted = 2;
  f.sum_of_yields = 0.96;
  f.gram_det = 0.0147;
  // SiO2 gets a target but no calculated value or difference, and the expected row shows 50.4, 0
  // and 0. This proves that the report prints the stored difference and does not work it out
  // again.
  f.target[SIO2] = 50.4;
  f.target[FEOT] = 17.2;
  f.calculated[FEOT] = 13.2;
  f.difference[FEOT] = -4.0;
  f.fitted[SIO2] = true;
  f.fe_deficit = 4.0;
  f.fe_deficit_pct = 23.255813953488374;
  // Converts FeO to Fe by molar mass: 4.0 x 55.845 / 71.844 = 3.109237 g.
  f.fe_deficit_fe = 4.0 * 55.845 / 71.844;
  f.minor_rows = {MinorRowFit{"NiO", 0.3, 0.012, -0.288, true}};
  f.notes = {"Ol is fitted at zero (boundary solution)."};
  return f;
}

// Each fit kind gets the same numbers, so blocks differ mainly by title. Selected_norm alone
// fails, which leaves four solved fits; the skip counts given to find_row in the restoration test
// depend on that four.
Evaluation full_evaluation() {
  Evaluation e;
  e.bulk[SIO2] = 50.4;
  e.bulk[MGO] = 32.4;
  e.bulk[FEOT] = 17.2;
  e.load_fractions = {1.0};
  for (const FitKind kind : ALL_FIT_KINDS) {
    if (kind == FitKind::SelectedNorm) {
      e.fits.emplace_back(kind, FitResult(Error{"No feasible non-negative solution"}));
      continue;
    }
    FitRecord f = dry_fit();
    f.kind = kind;
    // Leaves the percentage unset for one kind so that the "undefined (no initial Fe)" text is
    // covered. The wet fit is the first block, so a plain find_row lands on it.
    if (kind == FitKind::Wet) f.fe_deficit_pct.reset();
    e.fits.emplace_back(kind, FitResult(f));
  }
  Restoration r;
  r.title = "Conditional restoration";
  // The second k is 2/3, a value that has to be rounded in print and that gives a K_D of 0.784314
  // once divided by 0.85.
  r.k = {1.0, 1.0 / 3.0 * 2.0};
  r.fe_addition = {1.5, -0.25};
  r.restored_yield = {0.59, 0.37};
  r.restored_mode = {0.6, 0.4};
  r.restored_comp = {Composition{}, Composition{}};
  // A single non-zero cell in the restored compositions shows whether the phases or the oxide
  // columns got swapped.
  r.restored_comp[1][FEOT] = 21.0;
  r.z_bisection = 0.4;
  r.z_analytic = 0.4;
  r.fe_closure = 1.5e-15;
  e.restoration = Result<Restoration>(r);
  McResult mc;
  mc.kind = FitKind::Dry;
  mc.seed = 20261202;
  mc.attempted = 2000;
  mc.feasible = 1998;
  mc.boundary_fraction = 0.01;
  mc.verdict = "Fe deficit (95 % interval above zero)";
  mc.phase_names = {"Melt", "Ol"};
  // The values stand in the order of the printed columns: median, 16 %, 84 %, 2.5 %, 97.5 %. Modes
  // are fractions and are printed times 100, the sum of yields stays a fraction, and the deficit
  // is already in percent.
  mc.modes = {Percentiles{0.6, 0.55, 0.65, 0.5, 0.7}, Percentiles{0.4, 0.35, 0.45, 0.3, 0.5}};
  mc.sum_of_yields = Percentiles{0.96, 0.95, 0.97, 0.94, 0.98};
  mc.deficit = Percentiles{23.0, 20.0, 26.0, 17.0, 29.0};
  mc.notes = {"A note."};
  e.monte_carlo = Result<McResult>(mc);
  return e;
}

// Returns the row whose first cell equals `first` after passing over `skip` earlier matches, or
// null. The decrement comes last in the condition, so short-circuiting makes it run on matching
// rows only. The pointer refers into `rows`, so the vector must outlive it and must not grow
// meanwhile.
const ReportRow* find_row(const std::vector<ReportRow>& rows, std::string_view first, std::size_t skip = 0) {
  for (const ReportRow& row : rows)
    if (!row.empty() && row[0] == first && skip-- == 0) return &row;
  return nullptr;
}

// Titles of sections are the rows with exactly one cell, so collecting those gives the section
// order. The failed Selected_norm fit must keep its title, and table headers drop out because they
// have several cells.
TEST(ReportRows, SectionsInOrder) {
  const Project project = two_phase_project();
  const auto rows = report_rows(project, ProjectEvaluation(full_evaluation()));
  std::vector<std::string> one_cell;
  for (const ReportRow& row : rows)
    if (row.size() == 1) one_cell.push_back(row[0]);
  const std::vector<std::string> expected = {
      "Phase mass balance and Fe deficit report",
      "Minor analytes (part of Other; those listed under Minor-oxide rows are balanced on their own)",
      "Fit: Wet_MB",
      "Fit: Dry_MB",
      "Fit: Selected_raw",
      "Fit: Selected_norm",
      "Fit: Closed, Fe included",
      "Fe restoration from Dry_MB (conditional sensitivity model)",
      "Monte Carlo on Dry_MB (uncertainty of the means)",
      "CIPW norm (Hollocher workbook steps after Johannsen 1931; volatile-free, normalised to 100 %; "
      "Fe3+/total Fe = 0)",
  };
  EXPECT_EQ(one_cell, expected);

  // Bulk, phases, minor analytes and minor-oxide rows come before the first fit.
  const auto text = report_csv(project, ProjectEvaluation(full_evaluation()));
  // Starts at the last header row and ends at the first fit title, so an extra or missing row
  // anywhere between them breaks the match.
  const std::string start =
      "Loads,weighed\n"
      "\n"
      "Component,SiO2,TiO2,Al2O3,Cr2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,P2O5,Other,H2O,CO2\n"
      "Starting bulk (wt.%),50.400000,0.000000,0.000000,0.000000,17.200000,0.000000,32.400000,0.000000,"
      "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\n"
      "Melt [Silicate glass/melt; n=2],60.000000,0.000000,0.000000,0.000000,10.000000,0.000000,30.000000,"
      "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\n"
      "Ol [Olivine; n=0],40.000000,0.000000,0.000000,0.000000,20.000000,0.000000,40.000000,0.000000,0.000000,"
      "0.000000,0.000000,0.000000,0.000000,0.000000\n"
      "\n"
      "Minor analytes (part of Other; those listed under Minor-oxide rows are balanced on their own)\n"
      "Phase,Analyte,Mean (wt.%),SD,n\n"
      "Melt,NiO,0.020000,0.010000,2\n"
      "Melt,ZnO,0.100000,,1\n"
      "\n"
      "Minor-oxide rows,Fitted,Scale,Starting material A (wt.%)\n"
      "NiO,1,0.500000,0.300000\n"
      "\n"
      "Fit: Wet_MB\n";
  EXPECT_NE(text.find(start), std::string::npos) << text.substr(0, 2000);
  EXPECT_EQ(text.back(), '\n');
}

TEST(ReportRows, FitBlock) {
  const Project project = two_phase_project();
  const auto text = report_csv(project, ProjectEvaluation(full_evaluation()));
  // The block runs from the blank line before its title to the title of the next fit, which pins
  // its end as well. Retained modes are stored as fractions and shown in percent, 0.625 becoming
  // 62.500000, and the minor-oxide row follows the oxides in the same table.
  const std::string dry_block =
      "\n"
      "Fit: Dry_MB\n"
      "Status,Solved; inspect fit\n"
      "Basis,dry\n"
      "Weighted SS,0.000000\n"
      "RMSE (fitted space),0.000000\n"
      "Fitted oxides,2\n"
      "Sum of yields,0.960000\n"
      "Gram determinant,1.47e-2\n"
      "Fe deficit D (g FeO eq. per 100 g initial),4.000000\n"
      "Fe deficit (% of initial Fe),23.255814\n"
      "Fe deficit (g Fe per 100 g initial),3.109237\n"
      "Phase,Yield y,Retained mode (wt.%)\n"
      "Melt,0.600000,62.500000\n"
      "Ol,0.360000,37.500000\n"
      "Oxide,Target,Calculated,Calc - target,Fitted\n"
      "SiO2,50.400000,0.000000,0.000000,1\n"
      "TiO2,0.000000,0.000000,0.000000,0\n"
      "Al2O3,0.000000,0.000000,0.000000,0\n"
      "Cr2O3,0.000000,0.000000,0.000000,0\n"
      "FeOT,17.200000,13.200000,-4.000000,0\n"
      "MnO,0.000000,0.000000,0.000000,0\n"
      "MgO,0.000000,0.000000,0.000000,0\n"
      "CaO,0.000000,0.000000,0.000000,0\n"
      "Na2O,0.000000,0.000000,0.000000,0\n"
      "K2O,0.000000,0.000000,0.000000,0\n"
      "P2O5,0.000000,0.000000,0.000000,0\n"
      "Other,0.000000,0.000000,0.000000,0\n"
      "H2O,0.000000,0.000000,0.000000,0\n"
      "CO2,0.000000,0.000000,0.000000,0\n"
      "NiO,0.300000,0.012000,-0.288000,1\n"
      "Note,Ol is fitted at zero (boundary solution).\n"
      "\n"
      "Fit: Selected_raw\n";
  EXPECT_NE(text.find(dry_block), std::string::npos);
  // A failed fit shrinks to its title and one error row. The next title contains a comma and is
  // therefore quoted in the CSV, although the row itself holds the bare text.
  EXPECT_NE(text.find("\nFit: Selected_norm\nError,No feasible non-negative solution\n\n\"Fit: Closed, Fe included\"\n"),
            std::string::npos);
  const auto rows = report_rows(project, ProjectEvaluation(full_evaluation()));
  EXPECT_EQ(*find_row(rows, "Fe deficit (% of initial Fe)"), (ReportRow{"Fe deficit (% of initial Fe)",
                                                                        "undefined (no initial Fe)"}));
}

TEST(ReportRows, RestorationBlock) {
  Project project = two_phase_project();
  // The melt's ferric share raises every K_D, since K_D = k / (1 - 0.15): 1.0 gives 1.176471 and
  // 2/3 gives 0.784314.
  project.cipw_fe3 = 0.15;
  const auto text = report_csv(project, ProjectEvaluation(full_evaluation()));
  // The melt row stops after six cells, while the olivine row goes on with four more for its
  // equilibrium check. There 0.784314 lies over 0.30 + 0.03, hence "above".
  const std::string block =
      "\n"
      "Fe restoration from Dry_MB (conditional sensitivity model)\n"
      "Status,Conditional restoration\n"
      "Restored melt FeOT/MgO (bisection),0.400000\n"
      "Analytic root,0.400000\n"
      "Fe closure,1.5e-15\n"
      "Phase,k (total Fe),K_D (Fe2+-Mg),Fe addition per old mass,Restored yield,Restored mode (wt.%),"
      "Equilibrium K_D,K_D half-width,K_D (Fe2+-Mg) against equilibrium,K_D source\n"
      "Melt,1.000000,1.176471,1.500000,0.590000,60.000000\n"
      "Ol,0.666667,0.784314,-0.250000,0.370000,40.000000,0.300000,0.030000,above,"
      "Roeder & Emslie 1970; Putirka 2008\n"
      "Note,\"k uses total Fe. K_D (Fe2+-Mg) = k / (1 - melt Fe3+/total Fe), with melt Fe3+/total Fe = 0.15 "
      "(the value also used for the CIPW norm); Fe3+ in the minerals is neglected.\"\n"
      "Restored composition,SiO2,TiO2,Al2O3,Cr2O3,FeOT,MnO,MgO,CaO,Na2O,K2O,P2O5,Other,H2O,CO2\n"
      "Melt,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
      "0.000000,0.000000,0.000000,0.000000\n"
      "Ol,0.000000,0.000000,0.000000,0.000000,21.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
      "0.000000,0.000000,0.000000,0.000000\n"
      "\n"
      "Monte Carlo on Dry_MB (uncertainty of the means)\n";
  EXPECT_NE(text.find(block), std::string::npos) << text;

  // A phase renamed after the evaluation no longer finds its class: six cells.
  project.phases[1].phase.name = "Olivine 2";
  const auto rows = report_rows(project, ProjectEvaluation(full_evaluation()));
  EXPECT_EQ(find_row(rows, "Ol", 4)->size(), 6u);  // after the four fits' phase rows

  // A plagioclase adds its Ca-Na line after the note.
  PhaseEntry plag;
  // This phase is added to the project only; the evaluation still knows two phases. The Ca-Na line
  // must therefore come from the project's own compositions.
  plag.phase.name = "Pl";
  plag.choice = "Plagioclase";
  plag.phase.comp[CAO] = 15.0;
  plag.phase.comp[NA2O] = 2.0;
  project.phases.push_back(plag);
  project.phases[0].phase.comp[CAO] = 10.0;
  project.phases[0].phase.comp[NA2O] = 3.0;
  const auto with_plag = report_rows(project, ProjectEvaluation(full_evaluation()));
  const ReportRow* note = find_row(with_plag, "Note", 5);  // after the four fit notes and the k note
  ASSERT_TRUE(note);
  // (15 / 2) / (10 / 3) = 7.5 / 3.333 = 2.25. Searching backwards from position 0 can only match
  // at the start, so this is a prefix test and leaves the equilibrium values after it open.
  EXPECT_EQ((*note)[1].rfind("Pl: plagioclase-melt K_D(Ca-Na) = 2.25. Equilibrium values: ", 0), 0u);
}

// The two failures are treated differently: a failed restoration keeps its title and gives the
// reason under "Not run", while a failed Monte Carlo run leaves no section at all.
TEST(ReportRows, FailedRestorationAndMonteCarlo) {
  const Project project = two_phase_project();
  Evaluation e = full_evaluation();
  e.restoration = Result<Restoration>(Error{
      "Restoration needs an active melt as the Fe/Mg reference. A melt-free run needs a separate reference pair "
      "or an independent allocation."});
  e.monte_carlo = Result<McResult>(Error{"Monte Carlo failed"});
  const auto text = report_csv(project, ProjectEvaluation(e));
  EXPECT_NE(text.find("\nFe restoration from Dry_MB (conditional sensitivity model)\nNot run,Restoration needs an "
                      "active melt as the Fe/Mg reference. A melt-free run needs a separate reference pair or an "
                      "independent allocation.\n\n\"CIPW norm ("),
            std::string::npos);
  EXPECT_EQ(text.find("Monte Carlo on"), std::string::npos);

  // An empty optional means the step was not asked for, as opposed to one that ran into an error;
  // then the restoration title disappears too.
  e.restoration.reset();
  e.monte_carlo.reset();
  const auto bare = report_csv(project, ProjectEvaluation(e));
  EXPECT_EQ(bare.find("Fe restoration from"), std::string::npos);
}

// The three scales meet in this table: a mode of 0.6 is shown as 60.000000, the sum of yields
// stays at 0.960000, and a deficit of 23.0 is printed unchanged. The closing CIPW title shows that
// the notes end the block.
TEST(ReportRows, MonteCarloBlock) {
  const auto text = report_csv(two_phase_project(), ProjectEvaluation(full_evaluation()));
  const std::string block =
      "\n"
      "Monte Carlo on Dry_MB (uncertainty of the means)\n"
      "Seed,20261202\n"
      "Draws attempted / feasible,2000,1998\n"
      "Boundary fraction,0.010000\n"
      "Verdict,Fe deficit (95 % interval above zero)\n"
      "Quantity,Median,16 %,84 %,2.5 %,97.5 %\n"
      "Melt mode (wt.%),60.000000,55.000000,65.000000,50.000000,70.000000\n"
      "Ol mode (wt.%),40.000000,35.000000,45.000000,30.000000,50.000000\n"
      "Sum of yields,0.960000,0.950000,0.970000,0.940000,0.980000\n"
      "Fe deficit (%),23.000000,20.000000,26.000000,17.000000,29.000000\n"
      "Note,A note.\n"
      "\n"
      "\"CIPW norm (";
  EXPECT_NE(text.find(block), std::string::npos) << text;
}

TEST(ReportRows, VolatileBudgetBlock) {
  Project project = two_phase_project();
  Evaluation e = full_evaluation();
  // In SectionsInOrder, where the bulk has no volatiles and the melt adds up to 100, no volatile
  // budget appears. Here 4 + 1 = 5 wt.% is to be shared out.
  e.bulk[H2O] = 4.0;
  e.bulk[CO2] = 1.0;
  project.phases[0].phase.comp[SIO2] = 55.0;  // melt total 95
  const auto rows = report_rows(project, ProjectEvaluation(e));
  const ReportRow* title = find_row(rows, "Melt volatile budget");
  ASSERT_TRUE(title);
  // Turns the found pointer into an iterator so that neighbouring rows can be reached by offset;
  // this works only because both refer to the same vector.
  const auto at = rows.begin() + (title - rows.data());
  EXPECT_TRUE((at - 1)->empty());
  // Dry fit: 100 x 5 / (0.6 x 100 + 5).
  EXPECT_EQ(*(at + 1), (ReportRow{"H2O + CO2 in the melt if it holds all volatiles of the charge (wt.%)",
                                  cell_f6(100.0 * 5.0 / (0.6 * 100.0 + 5.0))}));
  EXPECT_EQ(*(at + 2), (ReportRow{"100 - analysed total of the melt (wt.%)", "5.000000"}));
  EXPECT_EQ((*(at + 3))[0], "Note");
  EXPECT_EQ((at + 4)->size(), 0u);
  // Fixes the place of the budget: directly before the Monte Carlo section, parted from it by one
  // empty row.
  EXPECT_EQ((*(at + 5))[0], "Monte Carlo on Dry_MB (uncertainty of the means)");
}

TEST(ReportRows, CipwBlock) {
  Project project = two_phase_project();
  project.phases[1].choice = "Olivine";
  const auto rows = report_rows(project, ProjectEvaluation(full_evaluation()));
  const ReportRow* corrected = find_row(rows, "Corrected analysis (wt.%)");
  ASSERT_TRUE(corrected);
  EXPECT_EQ(*corrected, (ReportRow{"Corrected analysis (wt.%)", "Melt"}));
  // Offsets from this header: the 12 oxides are at +1 to +12, the mineral header at +13, and the
  // minerals start at +14 and run to "Total".
  const auto at = rows.begin() + (corrected - rows.data());
  // Iron is split into Fe2O3 and FeO here, and Cr2O3 comes last, unlike the component table, where
  // FeOT is one column and Cr2O3 is fourth.
  const char* oxides[] = {"SiO2", "TiO2", "Al2O3", "Fe2O3", "FeO", "MnO", "MgO", "CaO", "Na2O", "K2O", "P2O5", "Cr2O3"};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ((*(at + 1 + i))[0], oxides[i]);
  EXPECT_EQ(*(at + 1), (ReportRow{"SiO2", "60.000000"}));
  // MgO-FeO-SiO2 melt: hypersthene and olivine or quartz only; zero minerals have no row.
  std::vector<std::string> wt_rows;
  for (auto it = at + 14; it != rows.end() && (*it)[0] != "Total"; ++it) wt_rows.push_back((*it)[0]);
  EXPECT_EQ((*(at + 13))[0], "Normative mineral (wt.%)");
  for (const std::string& name : wt_rows)
    EXPECT_TRUE(name == "Quartz" || name == "Hypersthene" || name == "Olivine") << name;
  EXPECT_TRUE(find_row(rows, "Normative mineral (vol.%)"));
  EXPECT_EQ(find_row(rows, "Diopside"), nullptr);
  // The norm closes the report, and with one melt each of its rows has a label and one value.
  EXPECT_EQ(rows.back()[0], "Differentiation index");
  EXPECT_EQ(rows.back().size(), 2u);

  // No melt by type or index: no CIPW section.
  project.phases[0].choice = "Mixed spot";
  project.melt.reset();
  const auto none = report_csv(project, ProjectEvaluation(full_evaluation()));
  EXPECT_EQ(none.find("CIPW norm ("), std::string::npos);
}

// The phase table is printed even though the evaluation failed, and odd values pass through
// unaltered. Cell 0 is the label, so TiO2 is cell 2 and MnO is cell 6.
TEST(ReportRows, NotANumberAndNegativeZero) {
  Project project = two_phase_project();
  project.phases[1].phase.comp[TIO2] = NaN;
  project.phases[1].phase.comp[MNO] = -1e-9;
  const auto rows = report_rows(project, ProjectEvaluation(Error{"x"}));
  const ReportRow* ol = find_row(rows, "Ol [Olivine; n=0]");
  ASSERT_TRUE(ol);
  EXPECT_EQ((*ol)[2], "NaN");
  EXPECT_EQ((*ol)[6], "-0.000000");
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// The synthetic example evaluated end to end.
TEST(ReportRows, EvaluatedTwoPhaseExample) {
  // Uses the same compositions as two_phase_project(), but the numbers now come from the solver,
  // so this ties the typed-in values of dry_fit() to real results.
  Project p = default_project();
  p.meta.run_id = "Synthetic example";
  p.charge.materials[0].comp = composition_from_pairs({{"SiO2", 50.4}, {"MgO", 32.4}, {"FeOT", 17.2}});
  for (const auto& [name, choice, si, mg, fe] :
       {std::tuple{"Melt", "Silicate glass/melt", 60.0, 30.0, 10.0}, std::tuple{"Olivine", "Olivine", 40.0, 40.0, 20.0}}) {
    PhaseEntry e;
    e.phase.name = name;
    e.choice = choice;
    e.phase.restore = true;
    e.phase.comp = composition_from_pairs({{"SiO2", si}, {"MgO", mg}, {"FeOT", fe}});
    p.phases.push_back(e);
  }
  p.melt = 0;
  p.source = FitKind::Wet;
  const ProjectEvaluation evaluation = evaluate_project(p, false);
  ASSERT_TRUE(evaluation.ok());
  const std::string text = report_csv(p, evaluation);
  const std::size_t dry = text.find("\nFit: Dry_MB\n");
  ASSERT_NE(dry, std::string::npos);
  // Cuts out the dry fit alone, because the other fits print rows of the same form and could
  // satisfy the searches by accident.
  const std::string block = text.substr(dry, text.find("\nFit: Selected_raw\n") - dry);
  for (const char* line : {"\nMelt,0.600000,62.500000\n", "\nOlivine,0.360000,37.500000\n",
                           "\nFe deficit (% of initial Fe),23.255814\n",
                           "\nFe deficit D (g FeO eq. per 100 g initial),4.000000\n",
                           "\nFeOT,17.200000,13.200000,-4.000000,0\n"})
    EXPECT_NE(block.find(line), std::string::npos) << line << block;
  // The olivine of the restoration carries its equilibrium check.
  const auto rows = report_rows(p, evaluation);
  const ReportRow* ol = find_row(rows, "Olivine", 5);  // after the five fits' phase rows
  ASSERT_TRUE(ol);
  // Ten cells mean that the equilibrium columns are present; reading cell 8 below depends on it.
  ASSERT_EQ(ol->size(), 10u);
  EXPECT_EQ((*ol)[1], "1.500000");  // (20/40) / (10/30)
  EXPECT_EQ((*ol)[8], "above");
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// When the loads are solved instead of weighed, each material gets a row with its fraction and the
// low and high end of its range, followed by the notes of the solve.
TEST(ReportRows, LoadFractionsOfAJointSolve) {
  Project project = two_phase_project();
  project.charge.geometry = Geometry::Bilayer;
  project.charge.loads_known = false;
  Evaluation e = full_evaluation();
  // Emptied so that the printed fractions can only come from the joint result.
  e.load_fractions.clear();
  JointLoadSolve joint;
  joint.fractions = {0.3, 0.7};
  // One pair per material, in the order of the fractions. The pairs mirror each other because two
  // fractions add up to one: 0.1 to 0.45 for A leaves 0.55 to 0.9 for B.
  joint.ranges = {{0.1, 0.45}, {0.55, 0.9}};
  joint.notes = {"Load fractions solved from chemistry on the dry basis (fit tolerance 0.05 wt.% RMSE). They are "
                 "mass fractions of the dry starting materials.",
                 "Starting material A is poorly constrained by chemistry (10-45 %): weighed layer masses would "
                 "resolve it."};
  e.joint = joint;
  const auto text = report_csv(project, ProjectEvaluation(e));
  EXPECT_NE(text.find("Charge,Layered (A | B)\n"
                      "Loads,solved from chemistry\n"
                      "Load fraction Starting material A,0.300000,0.100000,0.450000\n"
                      "Load fraction Starting material B,0.700000,0.550000,0.900000\n"
                      "Note,Load fractions solved from chemistry on the dry basis (fit tolerance 0.05 wt.% RMSE). "
                      "They are mass fractions of the dry starting materials.\n"
                      "Note,Starting material A is poorly constrained by chemistry (10-45 %): weighed layer masses "
                      "would resolve it.\n"
                      "\n"
                      "Component,"),
            std::string::npos)
      << text.substr(0, 1200);
  // Both materials are in use now: the minor-oxide header names them.
  EXPECT_NE(text.find("Minor-oxide rows,Fitted,Scale,Starting material A (wt.%),Starting material B (wt.%)\n"
                      "NiO,1,0.500000,0.300000,0.000000\n"),
            std::string::npos);
}

}  // namespace
}  // namespace quarvel

#if defined(__linux__)
namespace quarvel {
namespace {

// Runs `work` on a thread that may use only the first `cpus` CPUs of this
// process (all of them when 0), as a pinned run or a small container would.
template <typename Work>
void on_cpus(std::size_t cpus, Work work) {
  // The affinity is set on a thread of its own, so the test's main thread keeps its mask. Threads
  // that `work` starts inherit the smaller set on Linux. Capturing by reference is fine because
  // the thread is joined before this function returns.
  std::thread pinned([&] {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (cpus > 0 && sched_getaffinity(0, sizeof(mine), &mine) == 0) {
      cpu_set_t fewer;
      CPU_ZERO(&fewer);
      std::size_t taken = 0;
      // Picks only from CPUs the thread may already use, since numbers such as 0 and 1 can be
      // outside a container's set. If there are fewer than asked for, all of them are taken.
      for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
          CPU_SET(cpu, &fewer);
          ++taken;
        }
      }
      sched_setaffinity(0, sizeof(fewer), &fewer);
    }
    work();
  });
  pinned.join();
}

TEST(ReportCsv, MonteCarloDigitsDoNotDependOnTheCpus) {
  // Scattered analyses, SDs and a bulk with uncertainty: every source of
  // random numbers takes part; the report is the same text on 1, 2 or all CPUs.
  Project p = default_project();
  p.charge.materials[0].comp = composition_from_pairs({{"SiO2", 50.4}, {"MgO", 32.4}, {"FeOT", 17.2}});
  p.charge.materials[0].sd[SIO2] = 0.4;
  for (const auto& [name, si, mg, fe] : {std::tuple{"Melt", 60.0, 30.0, 10.0}, std::tuple{"Olivine", 40.0, 40.0, 20.0}}) {
    PhaseEntry e;
    e.phase.name = name;
    e.phase.comp = composition_from_pairs({{"SiO2", si}, {"MgO", mg}, {"FeOT", fe}});
    // The offsets i - 2.5 run from -2.5 to 2.5 and cancel out, so the mean of the spots stays at
    // the phase composition while SiO2 scatters by up to 0.75 and MgO by up to 0.5 the other way.
    for (int i = 0; i < 6; ++i) {
      Composition spot = e.phase.comp;
      spot[SIO2] += 0.3 * (i - 2.5);
      spot[MGO] -= 0.2 * (i - 2.5);
      e.spots.push_back(spot);
    }
    e.sd = composition_sd(e.spots);
    p.phases.push_back(e);
  }
  p.melt = 0;
  p.draws = 600;
  std::string texts[3];
  const std::size_t cpus[3] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    on_cpus(cpus[i], [&] {
      const ProjectEvaluation evaluation = evaluate_project(p, true);
      ASSERT_TRUE(evaluation.ok());
      // A failed assertion leaves only this lambda, not the test; the text then stays empty and
      // the checks after the loop have to catch it.
      ASSERT_TRUE(evaluation->monte_carlo && evaluation->monte_carlo->ok());
      texts[i] = report_csv(p, evaluation);
    });
  }
  // Without this check, three reports that all lacked the Monte Carlo section would be equal and
  // prove nothing.
  ASSERT_NE(texts[0].find("Monte Carlo on"), std::string::npos);
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_EQ(texts[2], texts[0]);
}

}  // namespace
}  // namespace quarvel
#endif
