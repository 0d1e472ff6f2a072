#include "core/instruments/analysis_table.h"

#include <array>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>

#include "core/text.h"

namespace quarvel {

namespace {

using Kind = ColumnKind::Kind;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view MASS_SUFFIX = "(Mass%)";

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

template <typename Cells>
bool is_mass_layout(const Cells& header) {
  for (std::string_view cell : header)
    if (ends_with(cell, MASS_SUFFIX)) return true;
  return false;
}

template <typename Cells>
bool is_header(const Cells& cells) {
  for (std::string_view cell : cells)
    if (cell.size() >= 4 && ascii_lower(cell[0]) == 's' && ascii_lower(cell[1]) == 'i' && ascii_lower(cell[2]) == 'o' &&
        cell[3] == '2')
      return true;
  return false;
}

// One capital, an optional small letter, digits, the capital O, digits.
bool has_oxide_formula_shape(std::string_view s) {
  std::size_t i = 0;
  if (i >= s.size() || s[i] < 'A' || s[i] > 'Z') return false;
  ++i;
  if (i < s.size() && s[i] >= 'a' && s[i] <= 'z') ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i >= s.size() || s[i] != 'O') return false;
  ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i == s.size();
}

// The oxide a heading's name part stands for, or nothing when it is no oxide.
std::optional<std::string> oxide_of(std::string_view name) {
  std::string_view s = trim(name);
  if (s.size() >= 6 && starts_with(s, "Oxide ")) s.remove_prefix(6);
  static constexpr std::array<std::string_view, 9> UNIT_SUFFIXES = {
      "(Mass%)", "(mass%)", "(wt%)", "(wt.%)", "(Wt%)", "wt.%", "wt%", "Wt%", "WT%"};
  for (std::string_view suffix : UNIT_SUFFIXES) {
    if (ends_with(s, suffix)) s.remove_suffix(suffix.size());
    s = trim(s);
  }
  if (s.empty()) return std::nullopt;
  const std::string lower = ascii_lowercase(s);
  static constexpr std::array<std::string_view, 8> SPECIAL = {
      "f", "s", "cl", "feo*", "feot", "feo(t)", "fe2o3t", "fe2o3(t)"};
  for (std::string_view special : SPECIAL)
    if (lower == special) return std::string(s);
  if (has_oxide_formula_shape(s)) return std::string(s);
  return std::nullopt;
}

struct KeyKind {
  std::string_view key;
  Kind kind;
  char axis;
};

constexpr std::array<KeyKind, 22> KEYS = {{
    {"#", Kind::Point, 0},        {"no", Kind::Point, 0},       {"id", Kind::Point, 0},
    {"no.", Kind::Point, 0},      {"spot", Kind::Point, 0},     {"point", Kind::Point, 0},
    {"point#", Kind::Point, 0},   {"x", Kind::Stage, 'X'},      {"y", Kind::Stage, 'Y'},
    {"z", Kind::Stage, 'Z'},      {"name", Kind::Sample, 0},    {"sample", Kind::Sample, 0},
    {"samplename", Kind::Sample, 0}, {"dataset/point", Kind::Sample, 0},
    {"date", Kind::Time, 0},      {"time", Kind::Time, 0},      {"date/time", Kind::Time, 0},
    {"comment", Kind::Comment, 0}, {"phase", Kind::Comment, 0}, {"label", Kind::Comment, 0},
    {"group", Kind::Group, 0},    {"total", Kind::Total, 0},
}};

// Text after a leading word, past any colons and blanks, trimmed.
std::string value_after(std::string_view cell, std::size_t word_length) {
  std::string_view rest = cell.substr(word_length);
  while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
  return std::string(trim(rest));
}

}  // namespace

std::string column_read_as(const ColumnKind& kind) {
  switch (kind.kind) {
    case Kind::Point: return "point number";
    case Kind::Comment: return "comment";
    case Kind::Sample: return "sample name";
    case Kind::Group: return "group";
    case Kind::Time: return "date and time";
    case Kind::Total: return "reported total";
    case Kind::Stage: return std::string("stage ") + kind.axis + " (mm)";
    case Kind::Oxide: return kind.oxide + " (wt.%)";
    case Kind::NotRead: break;
  }
  return {};
}


namespace {

// ---- Splitting rows ---------------------------------------------------------

// The cleaned text of an unquoted cell: trimmed, stripped of double quotes at
// both ends, trimmed again.
std::string_view clean_cell(std::string_view piece) { return trim(strip_quotes(trim(piece))); }

struct Scan {
  std::size_t next = 0;             // where the following row starts
  bool tab_outside_quotes = false;  // a tab stood outside every quoted cell
  bool semicolon_outside_quotes = false;
  bool unclosed_quote = false;      // a quoted cell ran to the end of the text
};

// One row from text[pos...] into `row`, split at `delimiter`. With `quotes`, a
// cell whose first non-blank character is a double quote runs to its closing
// quote: delimiters and line feeds inside belong to the cell and a doubled
// quote is one quote character; what follows the closing quote up to the
// delimiter is kept, and the cell is trimmed. The row ends at the first line
// feed outside quotes (a carriage return just before it is dropped) or at the end.
Scan scan_row(std::string_view text, std::size_t pos, char delimiter, bool quotes, TableRow& row) {
  Scan scan;
  row.pieces.clear();
  row.quoted.clear();
  row.delimiter = delimiter;
  const std::size_t size = text.size();
  auto piece_end = [&](std::size_t from) {
    std::size_t i = from;
    while (i < size && text[i] != delimiter && text[i] != '\n') ++i;
    return i;
  };
  auto note_outside = [&](std::string_view outside) {
    if (outside.find('\t') != std::string_view::npos) scan.tab_outside_quotes = true;
    if (outside.find(';') != std::string_view::npos) scan.semicolon_outside_quotes = true;
  };
  std::size_t start = pos;
  while (true) {
    std::size_t end = piece_end(start);
    std::string_view piece = text.substr(start, end - start);
    const std::string_view lead = trim_start(piece);
    if (quotes && !lead.empty() && lead.front() == '"') {
      const std::size_t from = row.quoted.size();
      std::size_t i = start + (piece.size() - lead.size()) + 1;
      bool closed = false;
      while (i < size) {
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) break;
        row.quoted.append(text.substr(i, quote - i));
        if (quote + 1 < size && text[quote + 1] == '"') {
          row.quoted.push_back('"');
          i = quote + 2;
          continue;
        }
        i = quote + 1;
        closed = true;
        break;
      }
      if (!closed) {
        scan.unclosed_quote = true;
        return scan;
      }
      end = piece_end(i);
      note_outside(text.substr(i, end - i));
      row.quoted.append(text.substr(i, end - i));
      const std::string_view content = std::string_view(row.quoted).substr(from);
      const std::string_view kept = trim(content);
      row.pieces.push_back({from + static_cast<std::size_t>(kept.data() - content.data()), kept.size(), true});
    } else {
      note_outside(piece);
      if (end < size && text[end] == '\n' && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      const std::string_view cell = clean_cell(piece);
      row.pieces.push_back({static_cast<std::size_t>(cell.data() - text.data()), cell.size(), false});
    }
    if (end >= size || text[end] == '\n') {
      scan.next = end >= size ? size : end + 1;
      return scan;
    }
    start = end + 1;
  }
}

// The pieces of the last scan as views.
void settle_cells(std::string_view text, TableRow& row) {
  row.cells.clear();
  for (const TableRow::Piece& piece : row.pieces)
    row.cells.push_back(piece.quoted ? std::string_view(row.quoted).substr(piece.offset, piece.length)
                                     : text.substr(piece.offset, piece.length));
}

// Splits a line that holds no double quote at every `delimiter`.
void split_plain(std::string_view text, std::size_t pos, std::size_t line_end, char delimiter, TableRow& row) {
  row.cells.clear();
  row.delimiter = delimiter;
  std::size_t start = pos;
  while (true) {
    // Runs of empty cells are common (a sheet's used range is wide): they are
    // taken without a search each.
    if (start < line_end && text[start] == delimiter) {
      row.cells.emplace_back();
      ++start;
      continue;
    }
    const void* hit = std::memchr(text.data() + start, delimiter, line_end - start);
    const std::size_t end = hit == nullptr ? line_end : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    std::string_view piece = text.substr(start, end - start);
    if (end == line_end && !piece.empty() && piece.back() == '\r' && line_end < text.size()) piece.remove_suffix(1);
    row.cells.push_back(clean_cell(piece));
    if (end == line_end) return;
    start = end + 1;
  }
}

bool has_byte(std::string_view text, std::size_t from, std::size_t to, char c) {
  return std::memchr(text.data() + from, c, to - from) != nullptr;
}

// The row that starts at `pos` into `row`; returns where the next row starts.
// The delimiter is a tab when the row holds a tab outside quoted cells. Under
// a header row split at semicolons (`semicolons`), a row with a semicolon
// outside quoted cells is split at semicolons. A row with semicolons and
// neither tabs nor commas outside quoted cells is split at semicolons when
// that makes it a header row. Otherwise the delimiter is a comma. A quote that
// is never closed leaves the row to the plain rule: one line, split at every
// delimiter.
std::size_t next_table_row(std::string_view text, std::size_t pos, bool semicolons, TableRow& row) {
  const void* feed = std::memchr(text.data() + pos, '\n', text.size() - pos);
  const std::size_t line_end = feed == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
  const std::size_t next = feed == nullptr ? text.size() : line_end + 1;
  const bool tab = has_byte(text, pos, line_end, '\t');
  const bool semicolon = has_byte(text, pos, line_end, ';');

  if (!has_byte(text, pos, line_end, '"')) {
    // Without quotes the whole line is one row and every delimiter counts.
    if (tab) {
      split_plain(text, pos, line_end, '\t', row);
    } else if (semicolon && semicolons) {
      split_plain(text, pos, line_end, ';', row);
    } else if (semicolon && !has_byte(text, pos, line_end, ',')) {
      split_plain(text, pos, line_end, ';', row);
      if (!is_header(row.cells)) split_plain(text, pos, line_end, ',', row);
    } else {
      split_plain(text, pos, line_end, ',', row);
    }
    return next;
  }

  Scan scan = scan_row(text, pos, ',', true, row);
  if (!scan.unclosed_quote && scan.tab_outside_quotes) {
    scan = scan_row(text, pos, '\t', true, row);
  } else if (!scan.unclosed_quote && scan.semicolon_outside_quotes && (semicolons || row.pieces.size() == 1)) {
    const Scan by_comma = scan;
    const TableRow comma_row = row;
    scan = scan_row(text, pos, ';', true, row);
    bool keep = !scan.unclosed_quote && !scan.tab_outside_quotes;
    if (keep && !semicolons) {
      settle_cells(text, row);
      keep = is_header(row.cells);
    }
    if (!keep) {
      scan = by_comma;
      row = comma_row;
    }
  }
  if (scan.unclosed_quote) {
    const char delimiter = tab ? '\t' : (semicolon && semicolons ? ';' : ',');
    split_plain(text, pos, line_end, delimiter, row);
    return next;
  }
  settle_cells(text, row);
  return scan.next;
}

std::vector<std::string> owned(const TableRow& row) { return {row.cells.begin(), row.cells.end()}; }

// ---- Reading cells ----------------------------------------------------------

bool is_summary_word(std::string_view cell) {
  static constexpr std::array<std::string_view, 12> WORDS = {
      "sd", "avg", "std", "min", "max", "mean", "stdev", "median", "average", "std dev", "minimum", "maximum"};
  if (cell.size() < 2 || cell.size() > 7) return false;
  for (std::string_view word : WORDS)
    if (eq_ignore_ascii_case(cell, word)) return true;
  return false;
}

// A number as files write it; with `decimal_comma` a comma stands for the point.
std::optional<double> read_number(std::string_view cell, bool decimal_comma) {
  if (!decimal_comma || cell.find(',') == std::string_view::npos) return parse_f64(cell);
  std::string text(cell);
  for (char& c : text)
    if (c == ',') c = '.';
  return parse_f64(text);
}

}  // namespace

void TableReadNotes::add(const TableReadNotes& later) {
  summary_rows += later.summary_rows;
  short_rows += later.short_rows;
  unread_cells += later.unread_cells;
  if (!first_unread) first_unread = later.first_unread;
}

std::vector<std::string> split_table_row(std::string_view row) {
  TableRow cells;
  next_table_row(row, 0, false, cells);
  return owned(cells);
}

std::vector<std::vector<std::string>> split_table_rows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  TableRow row;
  bool semicolons = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = next_table_row(text, pos, semicolons, row);
    if (is_header(row.cells)) semicolons = row.delimiter == ';';
    rows.push_back(owned(row));
  }
  return rows;
}

bool is_header_row(const std::vector<std::string>& cells) { return is_header(cells); }

ColumnKind classify_column(std::string_view heading, bool mass_layout) {
  std::string_view name_part = heading;
  if (ends_with(heading, MASS_SUFFIX)) {
    name_part.remove_suffix(MASS_SUFFIX.size());
  } else if (mass_layout) {
    static constexpr std::array<std::string_view, 5> ALLOWED = {"x", "y", "z", "comment", "point"};
    bool allowed = false;
    for (std::string_view word : ALLOWED) allowed = allowed || eq_ignore_ascii_case(heading, word);
    if (!allowed) return {};
  }

  std::string key = ascii_lowercase(heading);
  while (ends_with(key, "(mass%)")) key.resize(key.size() - 7);
  std::erase(key, ' ');
  for (const KeyKind& entry : KEYS)
    if (key == entry.key) return ColumnKind{entry.kind, entry.axis, {}};

  if (auto oxide = oxide_of(name_part)) return ColumnKind{Kind::Oxide, 0, std::move(*oxide)};
  return {};
}

SpotTableReader::SpotTableReader(std::string source, Limits limits, std::string sheet)
    : source_(std::move(source)), sheet_(std::move(sheet)), limits_(limits) {}

std::size_t SpotTableReader::read_text_row(std::string_view text, std::size_t pos, std::size_t row) {
  const std::size_t next = next_table_row(text, pos, semicolons_, row_);
  if (stop_ == Stop::None) read_cells(row_, row);
  return next;
}

void SpotTableReader::read_line(std::string_view line, std::size_t row, std::size_t repeat) {
  if (stop_ != Stop::None || repeat == 0) return;
  next_table_row(line, 0, semicolons_, row_);
  const RowOutcome outcome = read_cells(row_, row);
  if (repeat == 1) return;
  switch (outcome) {
    case RowOutcome::Analysis:
      for (std::size_t k = 1; k < repeat && stop_ == Stop::None; ++k) read_cells(row_, row + k);
      return;
    case RowOutcome::Summary: notes_.summary_rows += repeat - 1; break;
    case RowOutcome::Short: notes_.short_rows += repeat - 1; break;
    default: return;  // a header, a default line or a blank row says nothing new the second time
  }
  // Repeats of a row that gave no analysis: only its unread cells count again.
  std::size_t unread = 0;
  if (outcome == RowOutcome::Short && header_) {
    const std::size_t columns = std::min(row_.cells.size(), header_->kinds.size());
    for (std::size_t c = 0; c < columns; ++c)
      if (header_->kinds[c].kind == Kind::Oxide && !row_.cells[c].empty() &&
          !read_number(row_.cells[c], row_.delimiter != ','))
        ++unread;
  }
  notes_.unread_cells += unread * (repeat - 1);
}

void SpotTableReader::note_unread(std::size_t column, std::string_view text, std::size_t number) {
  ++notes_.unread_cells;
  if (!notes_.first_unread)
    notes_.first_unread = TableReadNotes::Cell{sheet_, number, header_->headings[column], std::string(text)};
}

SpotTableReader::RowOutcome SpotTableReader::read_cells(const Row& row, std::size_t number) {
  const std::vector<std::string_view>& cells = row.cells;
  if (is_header(cells)) {
    Header header;
    const bool mass = is_mass_layout(cells);
    header.headings.assign(cells.begin(), cells.end());
    header.kinds.reserve(cells.size());
    header.first_oxide = cells.size();
    for (std::size_t c = 0; c < cells.size(); ++c) {
      header.kinds.push_back(classify_column(cells[c], mass));
      if (header.kinds.back().kind != Kind::Oxide) continue;
      header.first_oxide = std::min(header.first_oxide, c);
      ++header.oxides;
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (cells[c].empty() || seen_columns_.contains(cells[c])) continue;
      seen_columns_.emplace(cells[c]);
      columns_.push_back({std::string(cells[c]), column_read_as(header.kinds[c])});
    }
    header_ = std::move(header);
    semicolons_ = row.delimiter == ';';
    return RowOutcome::Header;
  }
  if (!header_) {
    for (std::string_view cell : cells) {
      if (cell.size() >= 5 && starts_with(cell, "Group")) group_ = value_after(cell, 5);
      if (cell.size() >= 6 && starts_with(cell, "Sample")) sample_ = value_after(cell, 6);
    }
    return RowOutcome::Preamble;
  }
  bool blank = true;
  for (std::string_view cell : cells) blank = blank && cell.empty();
  if (blank) return RowOutcome::Blank;
  // Instruments label their mean and deviation rows ahead of the values; a
  // comment "Std" on a secondary standard stands further right and is data.
  const std::size_t labels = std::min(cells.size(), header_->first_oxide);
  for (std::size_t c = 0; c < labels; ++c) {
    if (is_summary_word(cells[c])) {
      ++notes_.summary_rows;
      return RowOutcome::Summary;
    }
  }

  const bool decimal_comma = row.delimiter != ',';
  // Built where it is kept: a million analyses are then never moved once more.
  // Past the cap the row is still read, only to tell whether it is one analysis too many.
  const std::size_t before = spots_.size();
  const bool room = before < limits_.analyses;
  std::optional<Spot> past_the_cap;
  Spot& spot = room ? spots_.emplace_back() : past_the_cap.emplace();
  spot.group = group_;
  spot.sample = sample_;
  spot.oxides.reserve(header_->oxides);
  std::array<double, 3> stage{NaN, NaN, NaN};
  const std::size_t columns = std::min(cells.size(), header_->kinds.size());
  for (std::size_t c = 0; c < columns; ++c) {
    const ColumnKind& kind = header_->kinds[c];
    const std::string_view cell = cells[c];
    switch (kind.kind) {
      case Kind::Point:
        spot.no = parse_u32(cell).value_or(static_cast<std::uint32_t>(before + 1));
        break;
      case Kind::Sample:
        if (!cell.empty()) spot.sample = cell;
        break;
      case Kind::Group:
        if (!cell.empty()) spot.group = cell;
        break;
      case Kind::Comment: spot.comment = cell; break;
      case Kind::Time: spot.time = cell; break;
      case Kind::Total: spot.total = read_number(cell, decimal_comma).value_or(NaN); break;
      case Kind::Stage:
        stage[static_cast<std::size_t>(kind.axis - 'X')] = read_number(cell, decimal_comma).value_or(NaN);
        break;
      case Kind::Oxide:
        if (const auto v = read_number(cell, decimal_comma)) spot.oxides.emplace_back(kind.oxide, *v);
        else if (!cell.empty()) note_unread(c, cell, number);
        break;
      case Kind::NotRead: break;
    }
  }
  if (spot.oxides.size() < 3) {
    if (room) spots_.pop_back();
    ++notes_.short_rows;
    return RowOutcome::Short;
  }
  if (!room) {
    stop_ = Stop::Analyses;
    return RowOutcome::Stopped;
  }
  if (spot.oxides.size() > limits_.oxide_values - std::min(oxide_values_, limits_.oxide_values)) {
    spots_.pop_back();
    stop_ = Stop::OxideValues;
    return RowOutcome::Stopped;
  }
  oxide_values_ += spot.oxides.size();
  if (spot.no == 0) spot.no = static_cast<std::uint32_t>(before + 1);
  if (!std::isfinite(spot.total) || spot.total == 0.0) {
    double sum = 0.0;
    for (const auto& [name, value] : spot.oxides) sum += value;
    spot.total = sum;
  }
  if (std::isfinite(stage[0]) && std::isfinite(stage[1]) && std::isfinite(stage[2])) spot.stage = stage;
  spot.source = source_;
  return RowOutcome::Analysis;
}

std::vector<Spot> read_spot_table(std::string_view text, std::string_view source) {
  SpotTableReader reader{std::string(source)};
  std::size_t pos = 0;
  for (std::size_t row = 1; pos < text.size(); ++row) pos = reader.read_text_row(text, pos, row);
  return std::move(reader.spots());
}

std::vector<ColumnPreview> preview_table_columns(std::string_view text) {
  SpotTableReader reader{{}};
  std::size_t pos = 0;
  for (std::size_t row = 1; pos < text.size(); ++row) pos = reader.read_text_row(text, pos, row);
  return std::move(reader.columns());
}

}  // namespace quarvel
