#pragma once
// The cells of one sheet, as a format reader meets them, turned into the
// sheet's rows as lines of text for a SheetVisitor.
//
// Spreadsheet programs write a sheet's rows in order, so a row is written out
// as soon as the next one starts and the sheet never stands whole in memory.
// Two rarer shapes need the sheet read again: a row that starts left of the
// first row (the lines run from the range's first column, which is then only
// known at the end), and rows out of order (the cells are then gathered whole,
// up to UNORDERED_SHEET_CELLS, and sorted). Repeated rows and cells stay one
// entry and one line; the text they stand for counts against the workbook's
// text limit as if written out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/workbook.h"

namespace quarvel::tables {

// A workbook's shared strings, packed into one buffer.
class SharedStrings {
 public:
  void add(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(start, ends_[i] - start);
  }

 private:
  std::string bytes_;
  std::vector<std::uint64_t> ends_;
};

class SheetRows {
 public:
  enum class State : std::uint8_t {
    Reading,
    Restart,    // read the sheet again: begin(name, restart_mode())
    Damaged,    // passed over: message()
    OverLimit,  // the workbook's text limit or a cell limit: message()
    Stopped,    // the visitor asked to stop
  };
  // How a sheet is read: in row order with lines from `first_column` (the
  // first row's first column when none is known yet), or gathered whole.
  struct Mode {
    bool gather = false;
    std::int64_t first_column = -1;
  };

  // `text_left` is the workbook's text budget, shared by its sheets.
  SheetRows(SheetVisitor& visitor, std::uint64_t& text_left, const SharedStrings* shared = nullptr)
      : visitor_(visitor), text_left_(text_left), shared_(shared) {}

  // A sheet starts, in row order; announced to the visitor.
  void begin(std::string_view name);
  // After State::Restart: the same sheet from its first row, in the mode it
  // asked for; the visitor forgets what it was given.
  void restart();
  // Cells at zero-based row and column; `rows` x `cols` repeats one value.
  // False once the sheet's reading should stop (state() says why).
  bool number(std::uint32_t row, std::uint32_t col, double value, std::uint32_t rows = 1, std::uint32_t cols = 1);
  bool boolean(std::uint32_t row, std::uint32_t col, bool value, std::uint32_t rows = 1, std::uint32_t cols = 1);
  bool text(std::uint32_t row, std::uint32_t col, std::string_view value, std::uint32_t rows = 1,
            std::uint32_t cols = 1);
  bool error(std::uint32_t row, std::uint32_t col, std::string_view code, std::uint32_t rows = 1,
             std::uint32_t cols = 1);
  // False (and nothing added) when the index names no shared string.
  bool shared_text(std::uint32_t row, std::uint32_t col, std::uint64_t index);
  // The reader found a cell beyond the largest sheet: the sheet is damaged.
  bool outside();
  // Ends the sheet's cells: the last rows go out. False when the reading stopped.
  bool finish();
  // Ends the sheet for the visitor (after finish, or when passed over as damaged).
  void end(std::string_view damaged = {});

  State state() const { return state_; }
  const std::string& message() const { return message_; }
  // The room left in the text limit, for readers that build a cell's text first.
  std::uint64_t text_room() const { return text_left_; }
  // Stops with the workbook's text limit passed.
  bool over_text_limit();
  // Stops the sheet as damaged, with why.
  bool damaged(std::string why);

 private:
  struct Cell {
    std::uint32_t row, col, rows, cols;
    std::uint64_t text;  // offset into text_ or index into the shared strings
    std::uint32_t length;
    CellValue::Type type;
    bool shared;
    double number;
  };
  bool add(Cell cell, std::string_view own_text = {});
  std::string_view text_of(const Cell& cell) const;
  void reset();
  bool flush();
  bool write_line(const Cell* begin, const Cell* end, std::uint64_t row, std::uint64_t rows);
  bool replay();
  void compact_row();

  SheetVisitor& visitor_;
  std::uint64_t& text_left_;
  const SharedStrings* shared_;
  std::string name_;
  State state_ = State::Reading;
  std::string message_;
  Mode mode_;
  Mode restart_;
  bool scanning_ = false;  // a row began left of the first column: only its true first column is sought
  std::int64_t least_column_ = -1;

  std::vector<Cell> cells_;  // the current row block, or the whole sheet when gathering
  std::string text_;         // their own texts
  std::uint64_t block_row_ = 0, block_rows_ = 0;
  bool in_block_ = false;
  std::uint64_t next_row_ = 0;  // the row after the last one written
  bool wrote_ = false;
  std::uint64_t charged_ = 0;  // text counted for this sheet, given back on a restart
  std::string line_;
};

}  // namespace quarvel::tables
