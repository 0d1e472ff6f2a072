/*
 * Writes workbooks from documents built in memory and reads them back to check sheet order, cell
 * kinds, values and formatting. The usual path is two_phase_project, evaluate_project, then
 * workbook_of, which calls write_workbook and hands the bytes to read_workbook. Several expected
 * sheet lists come from report_rows and cut_report_rows, the same functions that supply the
 * report, so those tests check where rows land more than what they say. The last test gives a
 * written file to a real spreadsheet program.
 */
#include "exports/workbook.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/balance/report.h"
#include "document/project_json.h"
#include "exports/result_sheets.h"
#include "xlsx_read.h"
#include "xml_strict.h"

// POSIX leaves this declaration to the program; posix_spawn below needs it to pass the environment
// on.
extern char** environ;

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::CellKind;
using testing::read_workbook;
using testing::ReadWorkbook;

// The synthetic two-phase run: melt and olivine from a bulk that lost iron.
Project two_phase_project() {
  Project p = default_project();
  p.meta.run_id = "Synthetic example";
  p.meta.pressure = "1.5 GPa";
  // The bulk fits 0.6 melt plus 0.36 olivine in SiO2 (36 + 14.4 = 50.4) and MgO (18 + 14.4 =
  // 32.4). The same mix holds only 6 + 7.2 = 13.2 FeOT against 17.2 here, and the missing 4.0 is
  // the lost iron.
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
  // The melt is given by its index in phases, so this depends on the loop adding "Melt" first.
  p.melt = 0;
  return p;
}

// The sample name is fixed, so the number alone tells analyses apart; the raw data sheet shows the
// first as "S/1".
SpotRow analysis(std::uint32_t no, std::string phase, bool include, std::vector<OxidePair> oxides) {
  SpotRow r;
  r.spot.sample = "S";
  r.spot.no = no;
  r.spot.total = 100.0;
  r.spot.oxides = std::move(oxides);
  r.phase = std::move(phase);
  r.include = include;
  return r;
}

ReadWorkbook workbook_of(const Doc& doc, const ProjectEvaluation& evaluation) {
  // A fixed time, in seconds since the Unix epoch, makes the creation stamp read back as
  // book.created predictable.
  auto bytes = write_workbook(doc, evaluation, 1'800'000'000);
  EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error());
  return read_workbook(*bytes);
}

TEST(Workbook, ProjectWithoutAnalysesImagesOrStandards) {
  Doc doc;
  doc.project = two_phase_project();
  const auto evaluation = evaluate_project(doc.project, false);
  ASSERT_TRUE(evaluation.ok());
  const auto book = workbook_of(doc, evaluation);
  // There are no analyses, so "Final" opens the book. The report sheets follow in the order of the
  // cut, then "Audit" and "Manifest".
  std::vector<std::string> expected = {"Final"};
  for (const auto& s : cut_report_rows(report_rows(doc.project, evaluation))) expected.push_back(s.name);
  expected.push_back("Audit");
  expected.push_back("Manifest");
  EXPECT_EQ(book.names(), expected);
  // These names are spelled out because the list above is computed, and a wrong name from
  // cut_report_rows would otherwise match itself.
  EXPECT_EQ(std::vector<std::string>(expected.begin() + 1, expected.begin() + 7),
            (std::vector<std::string>{"Inputs", "Wet_MB", "Dry_MB", "Selected_raw", "Selected_norm", "Closed_Fe"}));
  EXPECT_EQ(book.author, "Quarvel user");
  EXPECT_EQ(book.created, "2027-01-15T08:00:00Z");

  // The result sheets hold the report rows, each opening with its title.
  const auto* dry = book.sheet("Dry_MB");
  ASSERT_NE(dry, nullptr);
  EXPECT_EQ(dry->str(0, 0), "Fit: Dry_MB");
  const auto* inputs = book.sheet("Inputs");
  const auto report = report_rows(doc.project, evaluation);
  EXPECT_EQ(inputs->str(0, 0), report[0][0]);

  // The audit sheet follows the fit named by the project's source.
  const auto* audit = book.sheet("Audit");
  ASSERT_NE(audit, nullptr);
  // The first star reaches the result of the fit and the second the record in it, which exists
  // only when the fit succeeded.
  const FitRecord& fit = **find_fit(*evaluation, doc.project.source);
  EXPECT_EQ(audit->str(0, 0).substr(0, fit_kind_label(fit.kind).size()), fit_kind_label(fit.kind));
  // Rows and columns count from zero, so this is cell B20. The number of a formula cell is the
  // value stored beside the formula, which must equal the difference exactly.
  EXPECT_EQ(audit->at(19, 1)->kind, CellKind::Formula);
  EXPECT_EQ(audit->at(19, 1)->number, fit.target[FEOT] - fit.calculated[FEOT]);
  EXPECT_NEAR(audit->at(20, 1)->number, *fit.fe_deficit_pct, 1e-9);
  EXPECT_NEAR(audit->at(21, 1)->number, fit.fe_deficit_fe, 1e-9);

  const auto* final_sheet = book.sheet("Final");
  EXPECT_EQ(final_sheet->str(0, 0), "Melt");
  // The compositions were typed in and no analyses feed the mean, hence n = 0.
  EXPECT_EQ(final_sheet->str(0, 2), "n = 0");
}

TEST(Workbook, ManifestRows) {
  Doc doc;
  doc.project = two_phase_project();
  // A source other than the default of the project shows that the manifest reports the selected
  // fit.
  doc.project.source = FitKind::ClosedFe;
  // One of the two analyses is left out, so the imported and included counts differ.
  doc.spots = {analysis(1, "Olivine", true, {{"SiO2", 40}}), analysis(2, "Olivine", false, {{"SiO2", 41}})};
  const auto evaluation = evaluate_project(doc.project, false);
  const auto book = workbook_of(doc, evaluation);
  const auto* m = book.sheet("Manifest");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(book.names().back(), "Manifest");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Author", "Quarvel user"},
      {"Software", "du-vido 0.4.9"},
      {"Application version", "0.4.9"},
      {"Run ID", "Synthetic example"},
      {"Fit feeding restoration", "Closed, Fe included"},
      {"Monte Carlo seed", "20261202"},
      {"Monte Carlo draws", "2000"},
      {"Analyses imported", "2"},
      {"Analyses included", "1"},
      {"Phases", "2"},
      {"Project (JSON)", project_to_json(doc.project)},
  };
  ASSERT_EQ(m->row_count(), expected.size());
  for (std::uint32_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(m->str(r, 0), expected[r].first);
    EXPECT_EQ(m->str(r, 1), expected[r].second) << expected[r].first;
  }
  // A value that reads as a number is stored as one. The loop above can still compare it as text,
  // because str() returns the stored digits of a number cell.
  EXPECT_EQ(m->at(5, 1)->kind, CellKind::Number);
  EXPECT_FALSE(m->at(5, 0)->bold);
  EXPECT_EQ(m->at(2, 1)->kind, CellKind::Text);  // "0.4.9" does not read as a number
  EXPECT_TRUE(m->at(2, 0)->bold);
  EXPECT_TRUE(m->at(2, 1)->bold);
  EXPECT_NE(book.sheet("Closed_Fe"), nullptr);
}

TEST(Workbook, LongProjectJsonIsCutAtCharacters) {
  Doc doc;
  doc.project = two_phase_project();
  // 20,000 one-byte and 15,000 two-byte characters, in two fields so that no
  // report cell exceeds what a cell holds.
  doc.project.meta.notes = std::string(20000, 'x');
  for (int i = 0; i < 15000; ++i) doc.project.meta.capsule += "\xC3\xA9";
  const std::string json = project_to_json(doc.project);
  // The JSON must be longer than the limit, or nothing would be cut.
  ASSERT_GT(json.size(), 32000u);
  const auto rows = manifest_rows(doc);
  const std::string& cut = rows.back()[1];
  std::size_t chars = 0;
  // UTF-8 continuation bytes have 10 as their top bits. Skipping them counts characters, so a
  // two-byte letter adds one.
  for (unsigned char c : cut) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 32000u);
  // The cut text must be an unchanged beginning of the JSON.
  EXPECT_EQ(json.compare(0, cut.size(), cut), 0);
  EXPECT_TRUE(write_workbook(doc, evaluate_project(doc.project, false)).ok());
}

TEST(Workbook, FailedEvaluationPutsEveryRowInInputsAndHasNoAudit) {
  Doc doc;
  doc.project = two_phase_project();
  // An all-zero bulk makes the whole evaluation fail, not just one fit.
  doc.project.charge.materials[0].comp = Composition{};
  const auto evaluation = evaluate_project(doc.project, false);
  ASSERT_FALSE(evaluation.ok());
  const auto book = workbook_of(doc, evaluation);
  const auto sheets = cut_report_rows(report_rows(doc.project, evaluation));
  // Nothing but the melt's CIPW norm can follow the inputs.
  std::vector<std::string> expected = {"Final", "Inputs"};
  if (sheets.size() == 2) expected.push_back("CIPW");
  expected.push_back("Manifest");
  EXPECT_EQ(book.names(), expected);
  // The empty row before a section title leaves no cell behind.
  std::uint32_t last = static_cast<std::uint32_t>(sheets[0].rows.size()) - 1;
  if (sheets[0].rows.back().empty()) --last;
  // row_count comes from the last row that holds a cell, so a trailing empty row of the report is
  // not counted.
  EXPECT_EQ(book.sheet("Inputs")->row_count(), last + 1);
  bool bulk_error = false;
  for (std::uint32_t r = 0; r <= last; ++r) bulk_error = bulk_error || book.sheet("Inputs")->str(r, 0) == "Bulk error";
  EXPECT_TRUE(bulk_error);
}

TEST(Workbook, FailedSourceFitLeavesOutTheAudit) {
  Doc doc;
  doc.project = two_phase_project();
  // Without active phases the evaluation itself still succeeds and only its fits can fail. This is
  // a separate path from the failed evaluation above, and the two assertions make sure it is the
  // one taken.
  for (auto& e : doc.project.phases) e.phase.active = false;
  const auto evaluation = evaluate_project(doc.project, false);
  ASSERT_TRUE(evaluation.ok());
  ASSERT_FALSE(find_fit(*evaluation, doc.project.source)->ok());
  const auto book = workbook_of(doc, evaluation);
  EXPECT_EQ(book.sheet("Audit"), nullptr);
  EXPECT_EQ(book.names().back(), "Manifest");
}

TEST(Workbook, DataSheetsInOrderWhenTheirConditionsHold) {
  Doc doc;
  doc.project = two_phase_project();
  // An analysis that is not included is enough for "Raw data", while "Mineral formulae" needs an
  // included one.
  doc.spots = {analysis(1, "Olivine", false, {{"SiO2", 40.9}, {"MgO", 49.1}, {"FeO", 9.5}})};
  const auto evaluation = evaluate_project(doc.project, false);
  EXPECT_EQ(workbook_of(doc, evaluation).names()[0], "Raw data");
  EXPECT_EQ(workbook_of(doc, evaluation).names()[1], "Final");
  EXPECT_EQ(workbook_of(doc, evaluation).sheet("Mineral formulae"), nullptr);  // none included

  doc.spots[0].include = true;
  // The standard is not included either, yet it still brings up the "Standards" sheet.
  doc.spots.push_back(analysis(2, "Standard", false, {{"SiO2", 50.0}}));
  doc.spots.back().population = "VG-2";
  Image img;
  img.name = "BSE";
  img.path = "/x/BSE.tif";
  doc.images = {img};
  const auto book = workbook_of(doc, evaluation);
  const auto names = book.names();
  // The range of six names below would run past the end of a shorter list.
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"Raw data", "Final", "Standards", "Mineral formulae", "Images", "Inputs"}));
  const auto* standards = book.sheet("Standards");
  EXPECT_EQ(standards->str(1, 0), "VG-2");
  EXPECT_TRUE(standards->at(0, 0)->bold);
  // Column 3 is the measured mean. The standards table holds it as text, and the sheet stores it
  // as a number.
  EXPECT_EQ(standards->at(1, 3)->kind, CellKind::Number);
  EXPECT_EQ(book.sheet("Images")->row_count(), 1u);  // nothing relates without positions
  const auto* raw = book.sheet("Raw data");
  EXPECT_EQ(raw->str(1, 0), "S/1");
  EXPECT_EQ(raw->at(1, 3)->kind, CellKind::Number);
  EXPECT_NEAR(raw->widths.at(0), 34.7, 0.1);
}

// Texts from instrument files and typed run details can hold characters XML
// cannot carry; the workbook must still open and show them as typed.
TEST(Workbook, TextsXmlCannotCarryReadBackAndEveryPartParses) {
  Doc doc;
  doc.project = two_phase_project();
  // EF BF BE is U+FFFE. XML 1.0 forbids it, as it does U+FFFF and the control character 0x07 in
  // the sample name below. They can travel only as _xHHHH_ escapes, which the reader undoes.
  doc.project.meta.run_id = "Run \xEF\xBF\xBE 7";
  doc.spots = {analysis(1, "Olivine", true, {{"SiO2", 40.9}, {"MgO", 49.1}, {"FeO", 9.5}})};
  doc.spots[0].spot.sample = "S\xEF\xBF\xBF\x07";
  const auto bytes = write_workbook(doc, evaluate_project(doc.project, false), 1'800'000'000);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const ReadWorkbook book = read_workbook(*bytes);
  for (const auto& [name, xml] : book.parts) {
    if (name.ends_with(".xml") || name.ends_with(".rels")) {
      // The reader's own parser accepts some text that is not well-formed XML, so reading the book
      // back would not prove this.
      EXPECT_EQ(testing::strict_xml_error(xml), "") << name;
    }
  }
  const auto* manifest = book.sheet("Manifest");
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->str(3, 0), "Run ID");
  EXPECT_EQ(manifest->str(3, 1), "Run \xEF\xBF\xBE 7");
  EXPECT_EQ(book.sheet("Raw data")->str(1, 0), "S\xEF\xBF\xBF\x07/1");
}

TEST(Workbook, AWorkbookOfFiveThousandAnalysesReadsBack) {
  Doc doc;
  doc.project = two_phase_project();
  for (std::uint32_t i = 0; i < 5000; ++i)
    doc.spots.push_back(analysis(i, i % 2 ? "Olivine" : "Silicate glass/melt", true,
                                 {{"SiO2", 40.0 + i * 1e-4}, {"MgO", 0.1 + 0.2}, {"FeO", 9.5}}));
  const auto book = workbook_of(doc, evaluate_project(doc.project, false));
  const auto* raw = book.sheet("Raw data");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->row_count(), 5001u);
  // Row 0 is the header, so analysis i is in row i + 1 and the last one, 4999, in row 5000.
  EXPECT_EQ(raw->at(5000, 9)->number, 40.0 + 4999 * 1e-4);
  // This sum is 0.30000000000000004, which needs 17 significant digits to read back as the same
  // double.
  EXPECT_EQ(raw->at(5000, 16)->number, 0.1 + 0.2);  // exact, not rounded to 16 digits
}

// A phase mean of 5,000 analyses lists more ids than one cell holds; the
// workbook is still written and its "Final" sheet names every analysis.
TEST(Workbook, APhaseOfFiveThousandAnalysesIsWritten) {
  Doc doc;
  doc.project = two_phase_project();
  std::string whole;
  for (std::uint32_t i = 1; i <= 5000; ++i) {
    // Each id has 10 characters plus its number. With the separators the list comes to 78,891
    // characters, against the 32,767 an Excel cell can hold.
    doc.project.phases[1].spot_ids.push_back("RUN_5_QNT/" + std::to_string(i));
    whole += (i > 1 ? "; " : "") + doc.project.phases[1].spot_ids.back();
  }
  const auto book = workbook_of(doc, evaluate_project(doc.project, false));
  const auto* final_sheet = book.sheet("Final");
  ASSERT_NE(final_sheet, nullptr);
  std::vector<std::uint32_t> analyses_rows;  // one per phase
  for (std::uint32_t row = 0; row < final_sheet->row_count(); ++row)
    if (final_sheet->str(row, 0) == "Analyses") analyses_rows.push_back(row);
  // The rows follow the order of the phases, so the second belongs to the olivine that received
  // the ids.
  ASSERT_EQ(analyses_rows.size(), 2u);
  std::string joined;
  // The list goes on to the right until the first missing cell. Joining the cells with the same
  // separator must give the whole list, so a break may fall only between two ids.
  for (std::uint16_t col = 1; final_sheet->at(analyses_rows[1], col); ++col)
    joined += (col > 1 ? "; " : "") + final_sheet->str(analyses_rows[1], col);
  EXPECT_EQ(joined, whole);
}

// A spreadsheet program, when one is installed, opens the file without repair.
TEST(Workbook, OpensInLibreOfficeWhenInstalled) {
  std::string soffice;
  // The loop does not stop at a match, so the last path that exists is used.
  for (const char* candidate : {"/usr/bin/soffice", "/usr/bin/libreoffice", "/usr/local/bin/soffice"})
    if (fs::exists(candidate)) soffice = candidate;
  if (soffice.empty()) GTEST_SKIP() << "LibreOffice is not installed";
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("workbook-lo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Doc doc;
  doc.project = two_phase_project();
  doc.spots = {analysis(1, "Olivine", true, {{"SiO2", 40.9}, {"MgO", 49.1}, {"FeO", 9.5}})};
  auto bytes = write_workbook(doc, evaluate_project(doc.project, false));
  ASSERT_TRUE(bytes.ok());
  {
    // The stream closes at the end of this block, so the file is complete before the other program
    // opens it.
    std::ofstream out(dir / "book.xlsx", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // A profile of its own keeps the conversion apart from a LibreOffice the user may have open.
  const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
  std::vector<std::string> args = {soffice, profile, "--headless", "--convert-to", "csv", "--outdir", dir.string(),
                                   (dir / "book.xlsx").string()};
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must not change until the spawn. The null
  // added after them marks the end of the list.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code has meaning only if the process ended by itself, so that is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(dir / "book.csv"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarvel
