/*
 * Writes text rows to a workbook sheet with typed cells, and separately cuts one long report into
 * named groups of rows. Cutting touches no workbook: each group carries the name and rows that
 * write_rows_sheet takes. That function adds the sheet, fills it cell by cell and returns at the
 * first error the workbook reports.
 */
#include "exports/result_sheets.h"

#include <cmath>

#include "core/text.h"

namespace quarvel {

bool reads_as_number(std::string_view text) { return parse_f64(text).has_value(); }

XlsxStatus write_rows_sheet(XlsxWorkbook& book, std::string_view name, const std::vector<TextRow>& rows) {
  auto sheet = book.add_sheet(name);
  if (!sheet) return Error{sheet.error()};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const TextRow& row = rows[r];
    // The whole row is parsed before any cell is written, because the heading flag depends on all
    // of them. "nan" or "inf" counts as a number here, so its row is no heading, yet the cell
    // itself is written as text.
    std::vector<std::optional<double>> numbers;
    numbers.reserve(row.size());
    bool any_number = false;
    for (const auto& cell : row) {
      numbers.push_back(parse_f64(cell));
      any_number = any_number || numbers.back().has_value();
    }
    const bool heading = row.size() >= 2 && !any_number;
    // Keeps the narrowing casts below lossless: 65536 cells end at column 65535, the largest
    // 16-bit value.
    if (r > 0xFFFFFFFFu || row.size() > 0x10000u)
      return Error{"The sheet \"" + std::string(name) + "\" has more rows or columns than a worksheet holds."};
    const auto sheet_row = static_cast<std::uint32_t>(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const auto col = static_cast<std::uint16_t>(c);
      XlsxStatus status;
      if (numbers[c] && std::isfinite(*numbers[c]))
        status = book.write_number(*sheet, sheet_row, col, *numbers[c]);
      else if (!row[c].empty())
        status = book.write_text(*sheet, sheet_row, col, row[c], heading);
      if (status) return status;
    }
  }
  return book.set_column_width(*sheet, 0, ROWS_SHEET_COLUMN_A_WIDTH);
}

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // cannot loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The sheet a one-cell report row opens, when it is a section title.
std::optional<std::string> section_sheet_name(const TextRow& row) {
  if (row.size() != 1 || row[0].size() < 5) return std::nullopt;
  const std::string_view title = row[0];
  // "Fit: Closed, Fe included" gives the sheet name "Closed_Fe"; a fit name without that phrase is
  // kept as it is.
  if (title.starts_with("Fit: "))
    return replace_all(std::string(title.substr(5)), "Closed, Fe included", "Closed_Fe");
  if (title.starts_with("Fe restoration")) return "Fe_restore";
  if (title.starts_with("Monte Carlo")) return "Monte_Carlo";
  if (title.starts_with("CIPW norm")) return "CIPW";
  return std::nullopt;
}

}  // namespace

std::vector<RowsSheet> cut_report_rows(const std::vector<TextRow>& report) {
  // Having a group before the loop keeps back() valid and collects the rows that precede the first
  // title.
  std::vector<RowsSheet> sheets(1, RowsSheet{"Inputs", {}});
  for (const auto& row : report) {
    if (auto name = section_sheet_name(row)) sheets.push_back(RowsSheet{std::move(*name), {}});
    sheets.back().rows.push_back(row);
  }
  return sheets;
}

}  // namespace quarvel
