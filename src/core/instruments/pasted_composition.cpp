/*
 * Turns pasted text into a composition by trying three layouts in turn. The text is first cut into
 * rows of cells, which are also joined into one flat list. If every cell is a number, the list is
 * taken in component order. Otherwise a name row over a value row of equal length is tried, and
 * last a run of alternating names and numbers. One number test serves all three layouts, and both
 * named layouts add their values through the same helper.
 */
#include "core/instruments/pasted_composition.h"

#include <cmath>

#include "core/text.h"

namespace quarvel {

namespace {

// Mass of FeO holding the same iron as one unit of Fe2O3: 10 wt.% Fe2O3 adds 8.9981 to FEOT.
constexpr double FE2O3_TO_FEO = 0.89981;

// Empty pieces are dropped, so "a;;b" gives two pieces. The last piece sets start to size + 1,
// which ends the loop.
std::vector<std::string> split_at(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool has_ascii_letter(std::string_view s) {
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

bool is_number(const std::string& cell) { return parse_decimal(cell).has_value(); }

// Values are added, not assigned, so repeated names sum and both iron oxides share one component:
// FeO 5 with Fe2O3 2 gives FEOT 5 + 1.79962 = 6.79962.
void add_named_value(Composition& comp, std::string_view raw_name, double value) {
  const std::string_view name = trim(raw_name);
  const std::string lower = ascii_lowercase(name);
  // A pasted total would otherwise be counted again under OTHER, where unknown names end up.
  if (lower == "total") return;
  if (lower == "feo" || lower == "feot" || lower == "feo*" || lower == "feo(t)") {
    comp[FEOT] += value;
  } else if (lower == "fe2o3" || lower == "fe2o3t" || lower == "fe2o3(t)") {
    comp[FEOT] += value * FE2O3_TO_FEO;
  } else if (const auto index = component_index(name)) {
    comp[*index] += value;
  } else {
    comp[OTHER] += value;
  }
}

std::string quoted(std::string_view s) {
  std::string text = "\"";
  text.append(s).append("\"");
  return text;
}

}  // namespace

std::vector<std::vector<std::string>> split_paste_rows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  for (std::string_view line : split_lines(text)) {
    std::vector<std::string> cells;
    for (const std::string& part : split_at(line, ';'))
      for (std::string_view piece : split_whitespace(part)) cells.emplace_back(piece);
    // The letter test tells a separator from a decimal comma: "SiO2,45.2" becomes two cells, while
    // "45,2" stays whole for parse_decimal.
    if (cells.size() == 1 && has_ascii_letter(cells[0])) cells = split_at(cells[0], ',');
    if (!cells.empty()) rows.push_back(std::move(cells));
  }
  return rows;
}

std::optional<double> parse_decimal(std::string_view cell) {
  std::string text(cell);
  for (char& c : text)
    if (c == ',') c = '.';
  const auto value = parse_f64(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

Result<Composition> parse_pasted_composition(std::string_view text) {
  const auto rows = split_paste_rows(text);
  if (rows.empty()) return Error{"Nothing to read: paste one oxide per line."};

  std::vector<std::string> cells;
  for (const auto& row : rows) cells.insert(cells.end(), row.begin(), row.end());

  Composition comp{};
  bool all_numbers = true;
  for (const std::string& cell : cells) all_numbers = all_numbers && is_number(cell);
  if (all_numbers) {
    if (cells.size() > N_COMPONENTS) {
      std::string names;
      for (std::size_t i = 0; i < N_COMPONENTS; ++i) {
        if (i > 0) names += ", ";
        names += COMPONENTS[i];
      }
      return Error{std::to_string(cells.size()) + " numbers, but there are only " +
                   std::to_string(N_COMPONENTS) + " rows (" + names + ")."};
    }
    for (std::size_t i = 0; i < cells.size(); ++i) comp[i] = *parse_decimal(cells[i]);
    return comp;
  }

  // Two lines such as "SiO2 45" and "MgO 40" also have equal lengths, but the number in the first
  // row sends them on to the pair reading below.
  if (rows.size() == 2 && rows[1].size() == rows[0].size()) {
    bool names_row = true, some_value = false;
    for (const std::string& cell : rows[0]) names_row = names_row && !is_number(cell);
    for (const std::string& cell : rows[1]) some_value = some_value || is_number(cell);
    if (names_row && some_value) {
      for (std::size_t c = 0; c < rows[0].size(); ++c) {
        const auto value = parse_decimal(rows[1][c]);
        if (!value) return Error{quoted(rows[1][c]) + " is not a number."};
        add_named_value(comp, rows[0][c], *value);
      }
      return comp;
    }
  }

  // Pairs are taken from the flat list, so a name and its value may stand on different lines. An
  // odd cell count leaves a last name without a value, which is an error.
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    if (i + 1 >= cells.size() || is_number(cells[i]))
      return Error{quoted(i + 1 < cells.size() ? cells[i] + " " + cells[i + 1] : cells[i]) +
                   " is not an oxide name followed by a number."};
    const auto value = parse_decimal(cells[i + 1]);
    if (!value) return Error{quoted(cells[i] + " " + cells[i + 1]) + " is not an oxide name followed by a number."};
    add_named_value(comp, cells[i], *value);
  }
  return comp;
}

}  // namespace quarvel
