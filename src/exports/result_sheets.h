#pragma once
// Worksheets made of text rows: each cell becomes a number when its text reads
// as a finite number, rows of text alone are headings; and the report rows cut
// at their section titles into the result sheets.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exports/text_table.h"
#include "exports/xlsx_writer.h"

namespace quarvel {

inline constexpr double ROWS_SHEET_COLUMN_A_WIDTH = 34.0;

// An optional sign, then a decimal number with optional exponent, or inf,
// infinity or nan in any letter case; nothing else (no blanks, no comma).
bool reads_as_number(std::string_view text);

// Adds one worksheet holding the rows, row i at sheet row i.
XlsxStatus write_rows_sheet(XlsxWorkbook& book, std::string_view name, const std::vector<TextRow>& rows);

struct RowsSheet {
  std::string name;
  std::vector<TextRow> rows;
};

// "Inputs" first, then one sheet per section title, each opening with its title.
std::vector<RowsSheet> cut_report_rows(const std::vector<TextRow>& report);

}  // namespace quarvel
