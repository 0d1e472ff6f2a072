#pragma once
// Spreadsheet workbooks read from memory: xlsx and xlsm (Office Open XML),
// xlsb (its binary form), ods (OpenDocument) and xls (Excel 97-2003). The
// format is recognised from the content, never from the file name. Every
// sheet's used range becomes text, one tab-separated line per row, which the
// analysis table reader reads like any text table.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace quarvel {

// Bounds on the work one file may cause: a zip part or OLE2 stream larger
// than this (declared or actual, uncompressed) is refused, and so is a sheet
// whose text would pass it.
inline constexpr std::uint64_t WORKBOOK_PART_LIMIT = 256ull << 20;
inline constexpr std::uint64_t SHEET_TEXT_LIMIT = 256ull << 20;

enum class WorkbookFormat : std::uint8_t { Xlsx, Xlsb, Ods, Xls };

// One cell's value as the reader gives it.
struct CellValue {
  enum class Type : std::uint8_t { Empty, Number, Bool, Error, Text };
  Type type = Type::Empty;
  double number = 0.0;  // Number; Bool as 0 or 1
  std::string text;     // Text; Error as its code, e.g. "#DIV/0!"
};

// One line of a sheet's text: numbers in their shortest form that reads back
// to the same double (no exponent), booleans TRUE and FALSE, errors by their
// code, text as is, empty cells as nothing; tabs, line feeds and carriage
// returns inside a cell become blanks; a cell whose text starts with a double
// quote is written quoted (quotes doubled) so that it reads back as it was.
// Cells are joined by tabs and the line ends with a line feed.
std::string sheet_row_text(std::span<const CellValue> cells);

// What reading one sheet gave.
struct SheetText {
  enum class Outcome : std::uint8_t { Read, Unreadable, OverLimit };
  Outcome outcome = Outcome::Read;
  std::string text;     // Read: the used range, one line per row
  std::string message;  // otherwise: why (a sentence)
};

// The reader of one format behind a workbook.
class WorkbookSource {
 public:
  virtual ~WorkbookSource() = default;
  virtual WorkbookFormat format() const = 0;
  virtual const std::vector<std::string>& sheet_names() const = 0;
  virtual SheetText sheet_text(std::size_t index) = 0;
};

// An open workbook. It reads from the caller's bytes, which must outlive it.
class Workbook {
 public:
  explicit Workbook(std::unique_ptr<WorkbookSource> source) : source_(std::move(source)) {}
  WorkbookFormat format() const { return source_->format(); }
  // In the workbook's own order.
  const std::vector<std::string>& sheet_names() const { return source_->sheet_names(); }
  // The sheet's used range from its first used row and column: each row from
  // the range's first column to the row's last used cell, by sheet_row_text.
  SheetText sheet_text(std::size_t index) { return source_->sheet_text(index); }

 private:
  std::unique_ptr<WorkbookSource> source_;
};

// Opens a workbook of any of the formats, or says in a sentence why not.
Result<Workbook> open_workbook(std::span<const std::uint8_t> bytes);

}  // namespace quarvel
