#include "core/instruments/analysis_table.h"

#include <array>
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

bool is_mass_layout(const std::vector<std::string>& header) {
  for (const std::string& cell : header)
    if (ends_with(cell, MASS_SUFFIX)) return true;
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

bool is_summary_row(const std::vector<std::string>& cells) {
  static constexpr std::array<std::string_view, 12> WORDS = {
      "sd", "avg", "std", "min", "max", "mean", "stdev", "median", "average", "std dev",
      "minimum", "maximum"};
  for (const std::string& cell : cells) {
    if (cell.empty()) continue;
    const std::string lower = ascii_lowercase(cell);
    for (std::string_view word : WORDS)
      if (lower == word) return true;
  }
  return false;
}

struct Header {
  std::vector<ColumnKind> kinds;
};

Header make_header(const std::vector<std::string>& cells) {
  const bool mass = is_mass_layout(cells);
  Header header;
  header.kinds.reserve(cells.size());
  for (const std::string& cell : cells) header.kinds.push_back(classify_column(cell, mass));
  return header;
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

// The cleaned text of an unquoted cell: trimmed, stripped of double quotes at
// both ends, trimmed again.
std::string clean_cell(std::string_view piece) { return std::string(trim(strip_quotes(trim(piece)))); }

struct RowScan {
  std::vector<std::string> cells;
  std::size_t next = 0;            // where the following row starts
  bool tab_outside_quotes = false;  // a tab stood outside every quoted cell
  bool unclosed_quote = false;      // a quoted cell ran to the end of the text
};

// One row from text[pos...], split at `delimiter`. With `quotes`, a cell whose
// first non-blank character is a double quote runs to its closing quote:
// delimiters and line feeds inside belong to the cell and a doubled quote is
// one quote character; what follows the closing quote up to the delimiter is
// kept, and the cell is trimmed. The row ends at the first line feed outside
// quotes (a carriage return just before it is dropped) or at the end.
RowScan scan_row(std::string_view text, std::size_t pos, char delimiter, bool quotes) {
  RowScan scan;
  const std::size_t size = text.size();
  auto piece_end = [&](std::size_t from) {
    std::size_t i = from;
    while (i < size && text[i] != delimiter && text[i] != '\n') ++i;
    return i;
  };
  auto note_tabs = [&](std::string_view outside) {
    if (outside.find('\t') != std::string_view::npos) scan.tab_outside_quotes = true;
  };
  std::size_t start = pos;
  while (true) {
    std::size_t end = piece_end(start);
    std::string_view piece = text.substr(start, end - start);
    const std::string_view lead = trim_start(piece);
    if (quotes && !lead.empty() && lead.front() == '"') {
      std::string content;
      std::size_t i = start + (piece.size() - lead.size()) + 1;
      bool closed = false;
      while (i < size) {
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) break;
        content.append(text.substr(i, quote - i));
        if (quote + 1 < size && text[quote + 1] == '"') {
          content.push_back('"');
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
      note_tabs(text.substr(i, end - i));
      content.append(text.substr(i, end - i));
      scan.cells.emplace_back(trim(content));
    } else {
      note_tabs(piece);
      if (end < size && text[end] == '\n' && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      scan.cells.push_back(clean_cell(piece));
    }
    if (end >= size || text[end] == '\n') {
      scan.next = end >= size ? size : end + 1;
      return scan;
    }
    start = end + 1;
  }
}

// The cells of the row that starts at `pos`; `pos` moves to the next row.
// The delimiter is a tab when the row holds a tab outside quoted cells,
// otherwise a comma. A quote that is never closed leaves the row to the plain
// rule: one line, split at every delimiter.
std::vector<std::string> next_table_row(std::string_view text, std::size_t& pos) {
  RowScan scan = scan_row(text, pos, ',', true);
  if (!scan.unclosed_quote && scan.tab_outside_quotes) scan = scan_row(text, pos, '\t', true);
  if (scan.unclosed_quote) {
    const std::size_t feed = text.find('\n', pos);
    const std::string_view line = text.substr(pos, feed == std::string_view::npos ? std::string_view::npos : feed - pos);
    scan = scan_row(text, pos, line.find('\t') != std::string_view::npos ? '\t' : ',', false);
  }
  pos = scan.next;
  return std::move(scan.cells);
}

}  // namespace

std::vector<std::string> split_table_row(std::string_view row) {
  std::size_t pos = 0;
  return next_table_row(row, pos);
}

std::vector<std::vector<std::string>> split_table_rows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t pos = 0;
  while (pos < text.size()) rows.push_back(next_table_row(text, pos));
  return rows;
}

bool is_header_row(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells)
    if (starts_with(ascii_lowercase(cell), "sio2")) return true;
  return false;
}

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

std::vector<Spot> read_spot_table(std::string_view text, std::string_view source) {
  std::vector<Spot> spots;
  std::optional<Header> header;
  std::string group, sample;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::vector<std::string> cells = next_table_row(text, pos);
    if (is_header_row(cells)) {
      header = make_header(cells);
      continue;
    }
    if (!header) {
      for (const std::string& cell : cells) {
        if (cell.size() >= 5 && starts_with(cell, "Group")) group = value_after(cell, 5);
        if (cell.size() >= 6 && starts_with(cell, "Sample")) sample = value_after(cell, 6);
      }
      continue;
    }
    if (is_summary_row(cells)) continue;

    Spot spot;
    spot.group = group;
    spot.sample = sample;
    spot.source = std::string(source);
    std::array<double, 3> stage{NaN, NaN, NaN};
    const std::size_t columns = std::min(cells.size(), header->kinds.size());
    for (std::size_t c = 0; c < columns; ++c) {
      const ColumnKind& kind = header->kinds[c];
      const std::string& cell = cells[c];
      switch (kind.kind) {
        case Kind::Point:
          spot.no = parse_u32(cell).value_or(static_cast<std::uint32_t>(spots.size() + 1));
          break;
        case Kind::Sample:
          if (!cell.empty()) spot.sample = cell;
          break;
        case Kind::Group:
          if (!cell.empty()) spot.group = cell;
          break;
        case Kind::Comment: spot.comment = cell; break;
        case Kind::Time: spot.time = cell; break;
        case Kind::Total: spot.total = parse_f64(cell).value_or(NaN); break;
        case Kind::Stage: stage[static_cast<std::size_t>(kind.axis - 'X')] = parse_f64(cell).value_or(NaN); break;
        case Kind::Oxide:
          if (const auto v = parse_f64(cell)) spot.oxides.emplace_back(kind.oxide, *v);
          break;
        case Kind::NotRead: break;
      }
    }
    if (spot.oxides.size() < 3) continue;
    if (spot.no == 0) spot.no = static_cast<std::uint32_t>(spots.size() + 1);
    if (!std::isfinite(spot.total) || spot.total == 0.0) {
      double sum = 0.0;
      for (const auto& [name, value] : spot.oxides) sum += value;
      spot.total = sum;
    }
    if (std::isfinite(stage[0]) && std::isfinite(stage[1]) && std::isfinite(stage[2])) spot.stage = stage;
    spots.push_back(std::move(spot));
  }
  return spots;
}

std::vector<ColumnPreview> preview_table_columns(std::string_view text) {
  std::vector<ColumnPreview> preview;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::vector<std::string> cells = next_table_row(text, pos);
    if (!is_header_row(cells)) continue;
    const bool mass = is_mass_layout(cells);
    for (const std::string& cell : cells) {
      if (cell.empty()) continue;
      bool seen = false;
      for (const ColumnPreview& p : preview) seen = seen || p.column == cell;
      if (!seen) preview.push_back({cell, column_read_as(classify_column(cell, mass))});
    }
  }
  return preview;
}

}  // namespace quarvel
