#pragma once
// Reader of analysis tables given as text (comma- or tab-separated, also the
// sheets of workbooks turned into text) and the column preview shown before a
// table is imported. Both share one column classifier.
#include <string>
#include <string_view>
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

// Cells of one row: split at tabs when the row holds one outside quoted cells,
// else at commas. A cell that starts with a double quote is read as in
// standard CSV (delimiters and line breaks inside belong to it, a doubled
// quote is one quote) and trimmed; any other cell is trimmed, stripped of
// double quotes at both ends and trimmed again. Only the first row of the text
// is read.
std::vector<std::string> split_table_row(std::string_view row);
// Every row of a text, where a quoted line break continues the same row.
std::vector<std::vector<std::string>> split_table_rows(std::string_view text);
// A row is a header row when a cell begins with "sio2" (ASCII case ignored).
bool is_header_row(const std::vector<std::string>& cells);
ColumnKind classify_column(std::string_view heading, bool mass_layout);

// Analyses of every data row under a header row, in table order. Never fails.
std::vector<Spot> read_spot_table(std::string_view text, std::string_view source);
// Every distinct non-empty heading of every header row, in the order first met.
std::vector<ColumnPreview> preview_table_columns(std::string_view text);

}  // namespace quarvel
