#pragma once
// Reader of analysis tables given as text (comma-, tab- or semicolon-separated,
// also the sheets of workbooks turned into text) and the column preview shown
// before a table is imported. Both share one column classifier.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/balance/composition.h"

namespace quarvel {

struct ColumnPreview {
  std::string column;   // the heading as it stands after cell clean-up
  std::string read_as;  // how the column is read; empty when it is not read
  bool operator==(const ColumnPreview&) const = default;
};

struct ColumnKind {
  enum class Kind { Point, Comment, Sample, Group, Time, Total, Stage, Oxide, NotRead };
  Kind kind = Kind::NotRead;
  char axis = 0;      // 'X', 'Y' or 'Z' for Stage
  std::string oxide;  // the oxide name stored for an Oxide column
  bool operator==(const ColumnKind&) const = default;
};

// The read-as text of a column kind ("point number", "stage X (mm)", "SiO2 (wt.%)", ...).
std::string column_read_as(const ColumnKind& kind);

// Cells of one row: split at tabs when the row holds one outside quoted cells;
// at semicolons when it holds semicolons but neither tabs nor commas outside
// quoted cells and so splits into a header row; else at commas. A cell that
// starts with a double quote is read as in standard CSV (delimiters and line
// breaks inside belong to it, a doubled quote is one quote) and trimmed; any
// other cell is trimmed, stripped of double quotes at both ends and trimmed
// again. Only the first row of the text is read.
std::vector<std::string> split_table_row(std::string_view row);
// Every row of a text, where a quoted line break continues the same row and
// the rows under a semicolon-separated header row are split at semicolons.
std::vector<std::vector<std::string>> split_table_rows(std::string_view text);
// A row is a header row when a cell begins with "sio2" (ASCII case ignored).
bool is_header_row(const std::vector<std::string>& cells);
ColumnKind classify_column(std::string_view heading, bool mass_layout);

// What a table's reading passed over, for the user to see before the import.
struct TableReadNotes {
  // Rows under a header row that gave no analysis: with a summary word
  // (Mean, Std, ...) before the first oxide column, or with fewer than three
  // oxide values. Blank rows are not counted.
  std::size_t summary_rows = 0;
  std::size_t short_rows = 0;
  // Non-empty oxide cells that are not numbers ("n.d.", "<0.01"), and the first of them.
  std::size_t unread_cells = 0;
  struct Cell {
    std::string sheet;    // the workbook sheet; empty for a text table
    std::size_t row = 0;  // one-based row of the table or sheet
    std::string column;   // its heading
    std::string text;
    bool operator==(const Cell&) const = default;
  };
  std::optional<Cell> first_unread;

  // Adds another table's (or sheet's) notes after these.
  void add(const TableReadNotes& later);
  bool operator==(const TableReadNotes&) const = default;
};

// One split row: its cells as views into the text, or into `quoted` for
// cells whose quotes had to be undone, and the delimiter it was split at.
// Kept from row to row, so that splitting allocates nothing once warm.
struct TableRow {
  std::vector<std::string_view> cells;
  char delimiter = ',';
  struct Piece {
    std::size_t offset = 0, length = 0;
    bool quoted = false;
  };
  std::vector<Piece> pieces;
  std::string quoted;
};

// Caps on what one reader keeps.
struct TableLimits {
  std::size_t analyses = SIZE_MAX;
  std::size_t oxide_values = SIZE_MAX;  // over all analyses
};

// Reads a table row by row into analyses, the column list and the notes, so
// that a caller can feed a large table piece by piece and stop at a limit or
// on request. The whole-text functions below are this reader over one text.
class SpotTableReader {
 public:
  using Limits = TableLimits;
  enum class Stop { None, Analyses, OxideValues };

  // `source` is copied into every analysis; `sheet` names the sheet in the notes.
  explicit SpotTableReader(std::string source, Limits limits = {}, std::string sheet = {});

  // Reads the row of `text` that starts at `pos` and returns where the next
  // one starts; `row` is its one-based number, for the notes.
  std::size_t read_text_row(std::string_view text, std::size_t pos, std::size_t row);
  // One row given as a line without line feed, read `repeat` times (rows
  // `row`, `row` + 1, ...), as a workbook's repeated rows are.
  void read_line(std::string_view line, std::size_t row, std::size_t repeat = 1);

  // Room for this many analyses (no more than the limit), when the caller
  // knows how many rows are to come: the analyses are then never moved.
  void expect_rows(std::size_t rows) { spots_.reserve(std::min(rows, limits_.analyses)); }

  // Set once an analysis would pass a limit; that analysis and all later rows are not read.
  Stop stopped() const { return stop_; }
  std::vector<Spot>& spots() { return spots_; }
  // Every distinct non-empty heading of every header row, in the order first met.
  std::vector<ColumnPreview>& columns() { return columns_; }
  const TableReadNotes& notes() const { return notes_; }

 private:
  struct Header {
    std::vector<std::string> headings;
    std::vector<ColumnKind> kinds;
    std::size_t first_oxide = 0;  // column of the first oxide (all columns when none)
    std::size_t oxides = 0;
  };
  using Row = TableRow;
  enum class RowOutcome { Header, Preamble, Blank, Summary, Short, Analysis, Stopped };

  RowOutcome read_cells(const Row& row, std::size_t number);
  void note_unread(std::size_t column, std::string_view text, std::size_t number);

  Row row_;
  std::string source_;
  std::string sheet_;
  Limits limits_;
  std::optional<Header> header_;
  bool semicolons_ = false;  // the current header row was split at semicolons
  std::string group_, sample_;
  std::vector<Spot> spots_;
  std::size_t oxide_values_ = 0;
  std::vector<ColumnPreview> columns_;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, TextHash, std::equal_to<>> seen_columns_;
  TableReadNotes notes_;
  Stop stop_ = Stop::None;
};

// Analyses of every data row under a header row, in table order. Never fails.
std::vector<Spot> read_spot_table(std::string_view text, std::string_view source);
// Every distinct non-empty heading of every header row, in the order first met.
std::vector<ColumnPreview> preview_table_columns(std::string_view text);

}  // namespace quarvel
