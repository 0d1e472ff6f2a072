#pragma once
// How a cell's value is written into a sheet's text, and the value forms the
// formats share: UTF-16 text, dates and durations, BIFF error codes, RK numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tables/workbook.h"

namespace quarvel::tables {

// Appends one cell's text as sheet_row_text writes it.
void append_cell_text(std::string& out, CellValue::Type type, double number, std::string_view text);

// UTF-16 code units (little-endian bytes) to UTF-8; lone surrogates become U+FFFD.
void append_utf16le(std::string& out, std::string_view bytes);

// A date and time "YYYY-MM-DD[THH:MM:SS[.fff]]" as a spreadsheet serial
// number (days since 1899-12-30), or nothing when it does not read.
std::optional<double> date_serial(std::string_view iso);
// An ISO duration "PT12H30M15S" (also with days) as a fraction of days.
std::optional<double> duration_days(std::string_view iso);

// BIFF error codes to their text ("#DIV/0!"), shared by xls and xlsb.
std::string_view biff_error_text(std::uint8_t code);
// The RK number form of xls and xlsb.
double rk_number(std::uint32_t rk);

}  // namespace quarvel::tables
