#pragma once
// The written record of one evaluated project: rows of text cells with every
// number already formatted, and their CSV text. The rows are the one source of
// the CSV report, the command line and the workbook's result sheets.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/evaluation.h"
#include "core/balance/project.h"

namespace quarvel {

// Text cells, label first; no cells is an empty row.
using ReportRow = std::vector<std::string>;

// One-cell rows that begin these texts open the sections the workbook cuts
// into sheets of their own.
inline constexpr std::string_view REPORT_FIT_SECTION = "Fit: ";
inline constexpr std::string_view REPORT_RESTORATION_SECTION = "Fe restoration from ";
inline constexpr std::string_view REPORT_MONTE_CARLO_SECTION = "Monte Carlo on ";
inline constexpr std::string_view REPORT_CIPW_SECTION = "CIPW norm (";

// Proposed file name of the saved report.
inline constexpr std::string_view REPORT_FILE_NAME = "mass_balance_report.csv";

// Cell forms of the report.
std::string cell_f6(double v);    // fixed, six decimals
std::string cell_e(double v);     // shortest scientific: 1.5e-7, 0e0
std::string cell_s(double v);     // shortest plain decimal, never scientific
std::string cell_i(std::uint64_t v);
std::string cell_b(bool v);

std::vector<ReportRow> report_rows(const Project& project, const ProjectEvaluation& evaluation);
// Cells joined by commas, one line feed after every row; a cell holding a comma,
// a double quote or a line feed is quoted with inner quotes doubled.
std::string report_csv(const Project& project, const ProjectEvaluation& evaluation);
std::string rows_to_csv(const std::vector<ReportRow>& rows);

}  // namespace quarvel
