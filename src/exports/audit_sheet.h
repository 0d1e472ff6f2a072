#pragma once
// The "Audit" sheet: the fit that feeds Fe restoration laid out with live
// formulas (calculated bulk, residuals, totals, sum of yields, Fe deficit), each
// stored with the result the program computed.
#include <cstdint>
#include <string>

#include "core/balance/fits.h"
#include "exports/xlsx_writer.h"

namespace quarvel {

inline constexpr double AUDIT_COLUMN_A_WIDTH = 40.0;

// Spreadsheet column letters of a zero-based column: A..Z, then AA, AB, ...
std::string column_letters(std::uint16_t index);

XlsxStatus write_audit_sheet(XlsxWorkbook& book, const FitRecord& fit);

}  // namespace quarvel
