#pragma once
// The cells of one sheet as the format readers collect them, and their
// rendering into the sheet's text under the size limit. Cells hold their
// strings by index, so a string shared by many cells is never copied before
// the text is written, and an OpenDocument block of repeated cells stays one
// entry until then.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/workbook.h"

namespace quarvel::tables {

// Appends one cell's text as sheet_row_text writes it.
void append_cell_text(std::string& out, CellValue::Type type, double number, std::string_view text);

// The largest sheet any spreadsheet program writes (Excel, LibreOffice): a
// cell beyond it marks the sheet as damaged. It also bounds the analyses one
// sheet can give.
inline constexpr std::uint64_t MAX_SHEET_ROWS = 1u << 20;
inline constexpr std::uint64_t MAX_SHEET_COLUMNS = 1u << 14;

class SheetGrid {
 public:
  // `shared` is the workbook's shared-string table (may be null).
  explicit SheetGrid(const std::vector<std::string>* shared = nullptr) : shared_(shared) {}

  // Cells at zero-based row and column; `rows` x `cols` repeats one value.
  void number(std::uint32_t row, std::uint32_t col, double value, std::uint32_t rows = 1, std::uint32_t cols = 1);
  void boolean(std::uint32_t row, std::uint32_t col, bool value, std::uint32_t rows = 1, std::uint32_t cols = 1);
  void text(std::uint32_t row, std::uint32_t col, std::string value, std::uint32_t rows = 1, std::uint32_t cols = 1);
  void error(std::uint32_t row, std::uint32_t col, std::string code, std::uint32_t rows = 1, std::uint32_t cols = 1);
  // False (and nothing added) when the index names no shared string.
  bool shared_text(std::uint32_t row, std::uint32_t col, std::uint64_t index);

  std::size_t size() const { return cells_.size(); }
  // A cell lay beyond the largest sheet.
  void mark_outside() { outside_ = true; }

  // The used range as text (a run of empty rows as one empty line, which no
  // table reader tells from many); OverLimit when it would pass
  // SHEET_TEXT_LIMIT, Unreadable when a cell lay beyond the largest sheet.
  // `sheet` names the sheet in that message.
  SheetText render(std::string_view sheet);

 private:
  struct Cell {
    std::uint32_t row, col, rows, cols;
    std::uint32_t text;  // index into texts_ or the shared table
    double number;
    CellValue::Type type;
    bool shared;
  };
  void add(Cell cell) {
    if (std::uint64_t(cell.row) + cell.rows > MAX_SHEET_ROWS || std::uint64_t(cell.col) + cell.cols > MAX_SHEET_COLUMNS) {
      outside_ = true;
      return;
    }
    cells_.push_back(cell);
  }
  std::string_view text_of(const Cell& cell) const;

  const std::vector<std::string>* shared_;
  std::vector<std::string> texts_;
  std::vector<Cell> cells_;
  bool outside_ = false;  // a cell lay beyond the largest sheet
};

// The message of a sheet over the text limit.
std::string sheet_limit_message(std::string_view sheet);
// The message of a part or stream over the size limit.
std::string part_limit_message(std::string_view part);

// UTF-16 code units (little-endian bytes) to UTF-8; lone surrogates become U+FFFD.
void append_utf16le(std::string& out, std::string_view bytes);

// A date and time "YYYY-MM-DD[THH:MM:SS[.fff]]" as a spreadsheet serial
// number (days since 1899-12-30), or nothing when it does not read.
std::optional<double> date_serial(std::string_view iso);
// An ISO duration "PT12H30M15S" (also with days) as a fraction of days.
std::optional<double> duration_days(std::string_view iso);

// BIFF error codes to their text ("#DIV/0!"), shared by xls and xlsb.
std::string biff_error_text(std::uint8_t code);
// The RK number form of xls and xlsb.
double rk_number(std::uint32_t rk);

}  // namespace quarvel::tables
