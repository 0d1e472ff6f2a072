#pragma once
// Spreadsheet workbooks read from memory: xlsx and xlsm (Office Open XML),
// xlsb (its binary form), ods (OpenDocument) and xls (Excel 97-2003). The
// format is recognised from the content, never from the file name. Every
// sheet's used range becomes text, one tab-separated line per row, which the
// analysis table reader reads like any text table.
//
// Sheets are read as a stream: rows reach a SheetVisitor one by one while the
// sheet's XML or records are read, so a large sheet never stands whole in
// memory, and the visitor can stop the reading at any row.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_limits.h"
#include "base/result.h"

namespace quarvel {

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

// Receives a workbook's sheets one after another, in the workbook's order.
class SheetVisitor {
 public:
  virtual ~SheetVisitor() = default;
  virtual void begin_sheet(std::string_view name) = 0;
  // A row of the sheet's used range: `row` zero-based, the cells from the
  // range's first column to the row's last used cell joined by tabs (no line
  // feed), standing `repeat` times from `row` on. Empty rows are not given.
  virtual void row(std::uint32_t row, std::string_view line, std::uint32_t repeat) = 0;
  // The sheet is read again from its first row (its cells could not be taken
  // in the order they stand): what it gave so far is to be forgotten.
  virtual void restart_sheet() = 0;
  // The sheet ends; `why` is empty when it was read whole, else the reason it
  // is passed over (damaged), and what it gave is to be forgotten.
  virtual void end_sheet(std::string_view why) = 0;
  // Asked between rows: true stops the whole reading (a limit the visitor
  // keeps, or the user's cancel).
  virtual bool stop() { return false; }
  // How far the reading has come, from 0 to 1.
  virtual void progress(double) {}
};

// How a workbook's reading ended.
struct WorkbookRead {
  enum class Outcome : std::uint8_t { Read, OverLimit, Damaged, Stopped };
  Outcome outcome = Outcome::Read;
  std::string message;  // OverLimit: the sentence naming the limit; Damaged: what is wrong
};

// The reader of one format behind a workbook.
class WorkbookSource {
 public:
  virtual ~WorkbookSource() = default;
  virtual WorkbookFormat format() const = 0;
  virtual WorkbookRead read(SheetVisitor& visitor) = 0;
};

// An open workbook. It reads from the caller's bytes, which must outlive it.
class Workbook {
 public:
  explicit Workbook(std::unique_ptr<WorkbookSource> source) : source_(std::move(source)) {}
  WorkbookFormat format() const { return source_->format(); }
  // Every sheet, once.
  WorkbookRead read(SheetVisitor& visitor) { return source_->read(visitor); }

 private:
  std::unique_ptr<WorkbookSource> source_;
};

// Opens a workbook of any of the formats, or says in a sentence why not.
Result<Workbook> open_workbook(std::span<const std::uint8_t> bytes);

// The sheets' texts: each sheet's used range, one line per row, a run of
// empty rows as one empty line (no table reader tells it from many).
struct SheetText {
  std::string name;
  std::string text;     // when read whole
  std::string damaged;  // otherwise why the sheet is passed over
};
struct WorkbookText {
  std::vector<SheetText> sheets;
  WorkbookRead read;
};
WorkbookText workbook_text(Workbook& workbook);

}  // namespace quarvel
