/*
 * Assembles one run's workbook by passing rows built elsewhere to a single XlsxWorkbook, sheet by
 * sheet, and returning the saved bytes. Properties are set first, then the sheets are written, and
 * save comes last because it closes the book. A status that holds a value is an error and ends the
 * work at once.
 */
#include "exports/workbook.h"

#include <algorithm>

#include "core/balance/report.h"
#include "core/text.h"
#include "document/project_json.h"
#include "exports/audit_sheet.h"
#include "exports/data_sheets.h"
#include "exports/result_sheets.h"
#include "exports/standards.h"
#include "exports/xlsx_writer.h"

namespace quarvel {
namespace {

// The first `count` Unicode characters of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t chars = 0;
  // Counts lead bytes only and cuts just before the first character too many, so no character is
  // split. For "aéb" and a count of 2, the cut falls at byte 3, after both bytes of "é".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
}

// The order of the calls is the order of the sheets. Final and Manifest are written for every
// document, while the other sheets depend on there being content for them.
XlsxStatus write_sheets(XlsxWorkbook& book, const Doc& doc, const ProjectEvaluation& evaluation) {
  if (!doc.spots.empty()) QUARVEL_XLSX_TRY(write_rows_sheet(book, "Raw data", raw_data_rows(doc)));
  QUARVEL_XLSX_TRY(write_rows_sheet(book, "Final", final_rows(doc.project)));
  if (!standard_names(doc).empty()) QUARVEL_XLSX_TRY(write_rows_sheet(book, "Standards", standards_table(doc)));
  // One row alone does not earn a sheet; there must be something after the first.
  if (auto formulae = mineral_formula_rows(doc); formulae.size() > 1)
    QUARVEL_XLSX_TRY(write_rows_sheet(book, "Mineral formulae", formulae));
  if (!doc.images.empty()) QUARVEL_XLSX_TRY(write_rows_sheet(book, "Images", image_rows(doc)));
  for (const auto& sheet : cut_report_rows(report_rows(doc.project, evaluation)))
    QUARVEL_XLSX_TRY(write_rows_sheet(book, sheet.name, sheet.rows));
  // The audit sheet is built from a solved source fit, so a failed evaluation, an absent fit or a
  // failed fit leaves it out while the rest of the workbook is still written.
  if (evaluation.ok()) {
    const FitResult* fit = find_fit(*evaluation, doc.project.source);
    if (fit != nullptr && fit->ok()) QUARVEL_XLSX_TRY(write_audit_sheet(book, **fit));
  }
  return write_rows_sheet(book, "Manifest", manifest_rows(doc));
}

}  // namespace

// The project JSON is cut to MANIFEST_JSON_CHARS characters so that it stays below the cell limit,
// which write_text would otherwise answer with an error.
std::vector<TextRow> manifest_rows(const Doc& doc) {
  const Project& p = doc.project;
  const auto included = std::count_if(doc.spots.begin(), doc.spots.end(), [](const SpotRow& r) { return r.include; });
  return {
      {"Author", std::string(WORKBOOK_AUTHOR)},
      {"Software", std::string(WORKBOOK_SOFTWARE)},
      {"Application version", std::string(APPLICATION_VERSION)},
      {"Run ID", p.meta.run_id},
      {"Fit feeding restoration", std::string(fit_kind_label(p.source))},
      {"Monte Carlo seed", std::to_string(p.seed)},
      {"Monte Carlo draws", std::to_string(p.draws)},
      {"Analyses imported", std::to_string(doc.spots.size())},
      {"Analyses included", std::to_string(included)},
      {"Phases", std::to_string(p.phases.size())},
      {"Project (JSON)", first_characters(project_to_json(p), MANIFEST_JSON_CHARS)},
  };
}

Result<std::vector<std::uint8_t>> write_workbook(const Doc& doc, const ProjectEvaluation& evaluation,
                                                 std::time_t created) {
  XlsxWorkbook book;
  if (auto status = book.set_properties(std::string(WORKBOOK_AUTHOR), created)) return *status;
  if (auto status = write_sheets(book, doc, evaluation)) return *status;
  return book.save();
}

Result<std::vector<std::uint8_t>> write_workbook(const Doc& doc, const ProjectEvaluation& evaluation) {
  return write_workbook(doc, evaluation, std::time(nullptr));
}

}  // namespace quarvel
