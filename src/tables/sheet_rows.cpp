/*
 * Turns cells that arrive one at a time into finished lines of text for a visitor. A cell of a new
 * row makes add() flush the row before it; write_line() then builds the line and charges it to a
 * text budget shared with the workbook's other sheets. When a single ordered pass is not enough,
 * state_ becomes Restart and restart_ holds the mode of the next pass, so the caller must call
 * restart() and feed the same cells again. finish() writes what is still held, and a sheet read
 * whole needs it before end(). Once state_ has left Reading, add() takes no more cells.
 */
#include "tables/sheet_rows.h"

#include <algorithm>

#include "core/text.h"
#include "tables/cell_text.h"

namespace quarvel::tables {

namespace {

// Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
// 1234,567 and then 1,234,567.
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

// A template because SheetRows::Cell is private and cannot be named out here. The sorts that use
// it are stable, which keeps cells of one column in reading order, so the last of them is the one
// read last.
bool by_column(const auto& a, const auto& b) { return a.col < b.col; }

}  // namespace

// Clears what one pass over the cells builds up. mode_, restart_ and charged_ are left alone:
// begin() and restart() set them, each in its own way.
void SheetRows::reset() {
  state_ = State::Reading;
  message_.clear();
  scanning_ = false;
  least_column_ = -1;
  cells_.clear();
  text_.clear();
  in_block_ = false;
  block_row_ = block_rows_ = 0;
  next_row_ = 0;
  wrote_ = false;
}

void SheetRows::begin(std::string_view name) {
  name_ = std::string(name);
  mode_ = {};
  restart_ = {};
  charged_ = 0;
  reset();
  visitor_.begin_sheet(name_);
}

// Gives back what the abandoned pass charged before reading again; otherwise the sheet's text
// would count twice against the budget.
void SheetRows::restart() {
  mode_ = restart_;
  text_left_ += charged_;
  charged_ = 0;
  reset();
  visitor_.restart_sheet();
}

bool SheetRows::number(std::uint32_t row, std::uint32_t col, double value, std::uint32_t rows, std::uint32_t cols) {
  return add({row, col, rows, cols, 0, 0, CellValue::Type::Number, false, value});
}

bool SheetRows::boolean(std::uint32_t row, std::uint32_t col, bool value, std::uint32_t rows, std::uint32_t cols) {
  return add({row, col, rows, cols, 0, 0, CellValue::Type::Bool, false, value ? 1.0 : 0.0});
}

bool SheetRows::text(std::uint32_t row, std::uint32_t col, std::string_view value, std::uint32_t rows,
                     std::uint32_t cols) {
  // Empty text makes no cell, so it neither opens a row nor widens the used range.
  if (value.empty()) return state_ == State::Reading;
  return add({row, col, rows, cols, 0, 0, CellValue::Type::Text, false, 0.0}, value);
}

bool SheetRows::error(std::uint32_t row, std::uint32_t col, std::string_view code, std::uint32_t rows,
                      std::uint32_t cols) {
  return add({row, col, rows, cols, 0, 0, CellValue::Type::Error, false, 0.0}, code);
}

// The result speaks for the index alone. What add() answers is dropped, so a sheet that stopped
// here shows it through state().
bool SheetRows::shared_text(std::uint32_t row, std::uint32_t col, std::uint64_t index) {
  if (shared_ == nullptr || index >= shared_->size()) return false;
  if ((*shared_)[index].empty()) return true;
  add({row, col, 1, 1, index, 0, CellValue::Type::Text, true, 0.0});
  return true;
}

bool SheetRows::outside() { return damaged("a cell lies beyond the last row or column a sheet can have."); }

// Returns false, like over_text_limit(), so that a caller can set the state and leave in one
// return statement.
bool SheetRows::damaged(std::string why) {
  state_ = State::Damaged;
  message_ = std::move(why);
  return false;
}

bool SheetRows::over_text_limit() {
  state_ = State::OverLimit;
  message_ = "the sheet " + name_ + " would take the workbook's text past " +
             std::to_string(limits::WORKBOOK_TEXT_BYTES >> 20) + " MB, the limit for one workbook.";
  return false;
}

std::string_view SheetRows::text_of(const Cell& cell) const {
  if (cell.type != CellValue::Type::Text && cell.type != CellValue::Type::Error) return {};
  if (cell.shared) return (*shared_)[cell.text];
  return std::string_view(text_).substr(cell.text, cell.length);
}

// Order of checks matters: the bounds come first, then the row order, then the scanning shortcut,
// so that a scanning pass still notices damage and rows out of order.
bool SheetRows::add(Cell cell, std::string_view own_text) {
  if (state_ != State::Reading) return false;
  // The sums are made in 64 bits: row 4294967295 plus 1 would wrap to 0 in 32 bits and pass.
  if (std::uint64_t(cell.row) + cell.rows > limits::SHEET_ROWS ||
      std::uint64_t(cell.col) + cell.cols > limits::SHEET_COLUMNS)
    return outside();
  if (mode_.gather) {
    if (cells_.size() >= limits::UNORDERED_SHEET_CELLS) {
      state_ = State::OverLimit;
      message_ = "the sheet " + name_ + " lists its rows out of order and holds more than " +
                 grouped(limits::UNORDERED_SHEET_CELLS) + " cells, the limit for such a sheet.";
      return false;
    }
  } else if (!in_block_ || cell.row != block_row_) {
    // A block at row 5 with 3 rows covers rows 5 to 7. A cell at row 7 therefore asks for a
    // gathered pass, while one at row 8 just starts the next block.
    if (in_block_ && cell.row < block_row_ + block_rows_) {
      // A row that went by already, or inside a repeated block: only the
      // whole sheet, sorted, tells where its cells stand.
      restart_ = {true, -1};
      state_ = State::Restart;
      return false;
    }
    if (in_block_ && !flush()) return false;
    in_block_ = true;
    block_row_ = cell.row;
    // The first cell of a row sets how often the whole row repeats; later cells of that row do not
    // change it.
    block_rows_ = cell.rows;
  }
  // While scanning nothing is stored, as this pass will be thrown away; the least column is all it
  // still has to find.
  if (scanning_) {
    least_column_ = std::min<std::int64_t>(least_column_, cell.col);
    return true;
  }
  if (!own_text.empty()) {
    // An offset rather than a pointer, since text_ may move in memory as it grows.
    cell.text = text_.size();
    cell.length = static_cast<std::uint32_t>(own_text.size());
    text_.append(own_text);
  }
  cells_.push_back(cell);
  // Cells that name the same place again and again (an xlsx row may) must
  // not pile up: the row is kept to its distinct places.
  if (!mode_.gather && cells_.size() > 2 * limits::SHEET_COLUMNS) compact_row();
  return true;
}

// Keeps the last cell read for each column and rebuilds text_ with the surviving texts, so
// replaced strings free their room too. Waiting for twice the column limit spreads the cost of the
// sort over many added cells.
void SheetRows::compact_row() {
  std::stable_sort(cells_.begin(), cells_.end(), by_column<Cell, Cell>);
  std::vector<Cell> kept;
  std::string texts;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (i + 1 < cells_.size() && cells_[i + 1].col == cells_[i].col) continue;  // a later cell takes this place
    Cell cell = cells_[i];
    if (!cell.shared && cell.length > 0) {
      const std::string_view own = text_of(cell);
      cell.text = texts.size();
      texts.append(own);
    }
    kept.push_back(cell);
  }
  cells_ = std::move(kept);
  text_ = std::move(texts);
}

bool SheetRows::flush() {
  in_block_ = false;
  if (cells_.empty()) return true;
  std::stable_sort(cells_.begin(), cells_.end(), by_column<Cell, Cell>);
  const std::int64_t least = cells_.front().col;
  // The first row written fixes the left edge, unless a restart has already brought the true one.
  if (mode_.first_column < 0) mode_.first_column = least;
  if (least < mode_.first_column) {
    // The lines written so far started too far right: find the sheet's true
    // first column, then read it again.
    scanning_ = true;
    // If the first row starts at column 3 and a later one at column 1, scanning begins with 1 and
    // may go lower. The next pass then starts its lines at the least column found.
    least_column_ = least;
  } else if (!write_line(cells_.data(), cells_.data() + cells_.size(), block_row_, block_rows_)) {
    return false;
  }
  cells_.clear();
  text_.clear();
  return true;
}

bool SheetRows::write_line(const Cell* begin, const Cell* end, std::uint64_t row, std::uint64_t rows) {
  line_.clear();
  const std::uint64_t first = static_cast<std::uint64_t>(mode_.first_column);
  std::uint64_t column = first;
  bool any = false;
  for (const Cell* cell = begin; cell != end; ++cell) {
    if (cell + 1 != end && cell[1].col == cell->col) continue;  // a later cell takes this place
    if (cell->col < column) continue;  // inside a repeated cell before it
    // With the left edge at 2 and cells at 2 and 5, the first cell gets 0 tabs and the second 5 -
    // 3 + 1 = 3.
    const std::uint64_t tabs = cell->col - column + (any ? 1 : 0);
    if (line_.size() + tabs > text_left_) return over_text_limit();
    line_.append(tabs, '\t');
    const std::size_t start = line_.size();
    append_cell_text(line_, cell->type, cell->number, text_of(*cell));
    const std::uint64_t width = line_.size() - start;
    if (cell->cols > 1) {
      // Worked out before copying, so that a wide repeat is refused before it takes memory: a text
      // of 3 bytes over 4 columns adds (3 + 1) * 3 = 12.
      const std::uint64_t more = (width + 1) * (std::uint64_t(cell->cols) - 1);
      if (line_.size() + more > text_left_) return over_text_limit();
      line_.reserve(line_.size() + more);  // the copies below read from the line itself
      for (std::uint32_t k = 1; k < cell->cols; ++k) {
        line_.push_back('\t');
        line_.append(line_, start, width);
      }
    }
    column = std::uint64_t(cell->col) + cell->cols;
    any = true;
  }
  // Repair can change the length, so it comes before the cost is counted.
  if (!is_valid_utf8(line_)) line_ = utf8_lossy(line_);
  const std::uint64_t gap = wrote_ && row > next_row_ ? 1 : 0;
  // A line of 10 bytes repeated 3 times after a gap costs 1 + 11 * 3 = 34, though the visitor gets
  // it once with a repeat count.
  const std::uint64_t cost = gap + (line_.size() + 1) * rows;
  if (cost > text_left_) return over_text_limit();
  text_left_ -= cost;
  charged_ += cost;
  visitor_.row(static_cast<std::uint32_t>(row), line_, static_cast<std::uint32_t>(rows));
  wrote_ = true;
  next_row_ = row + rows;
  if (visitor_.stop()) {
    state_ = State::Stopped;
    return false;
  }
  return true;
}

// Writes a gathered sheet. It needs at least one cell, which finish() checks, and takes the left
// edge from all cells, so no further pass is needed.
bool SheetRows::replay() {
  // Row order, then column order; of two cells in one place the later read wins.
  std::stable_sort(cells_.begin(), cells_.end(),
                   [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
  std::int64_t least = cells_.front().col;
  for (const Cell& cell : cells_) least = std::min<std::int64_t>(least, cell.col);
  mode_.first_column = least;
  std::size_t i = 0;
  while (i < cells_.size()) {
    const Cell& head = cells_[i];
    if (wrote_ && head.row < next_row_) {  // inside a block already written: nothing more to add
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cells_.size() && cells_[j].row == head.row) ++j;
    if (!write_line(cells_.data() + i, cells_.data() + j, head.row, head.rows)) return false;
    i = j;
  }
  return true;
}

bool SheetRows::finish() {
  if (state_ != State::Reading) return false;
  if (mode_.gather) {
    if (!cells_.empty() && !replay()) return false;
    cells_.clear();
    text_.clear();
    return true;
  }
  if (in_block_ && !flush()) return false;
  // Checked after the flush, because the last row itself may be the one that starts too far left.
  if (scanning_) {
    restart_ = {false, least_column_};
    state_ = State::Restart;
    return false;
  }
  return true;
}

// A reason given by the caller goes before the one kept in message_.
void SheetRows::end(std::string_view damaged) {
  if (!damaged.empty()) {
    visitor_.end_sheet(damaged);
  } else if (state_ == State::Damaged) {
    visitor_.end_sheet(message_);
  } else {
    visitor_.end_sheet({});
  }
}

}  // namespace quarvel::tables
