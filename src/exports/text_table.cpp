/*
 * Renders rows of finished texts as Markdown or LaTeX, treating row 0 as the header that fixes the
 * column count. Both writers keep the row order and change only characters that would disturb the
 * markup.
 */
#include "exports/text_table.h"

#include <string_view>

namespace quarvel {

std::string table_to_markdown(const TextTable& table) {
  std::string out;
  for (std::size_t r = 0; r < table.size(); ++r) {
    out += "| ";
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      if (c > 0) out += " | ";
      // A bar inside a cell would open a new column.
      for (char ch : table[r][c]) out += ch == '|' ? '/' : ch;
    }
    out += " |\n";
    // Markdown needs this separator right after the header; two columns give "| --- | --- |".
    if (r == 0) {
      out += "|";
      for (std::size_t c = 0; c < table[0].size(); ++c) out += " --- |";
      out += "\n";
    }
  }
  return out;
}

namespace {

void append_latex_escaped(std::string& out, std::string_view cell) {
  static constexpr std::string_view PLUS_MINUS = "\xC2\xB1";
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell.substr(i, PLUS_MINUS.size()) == PLUS_MINUS) {
      out += "$\\pm$";
      // Skips the second byte of the sign; the loop's own step passes the first.
      i += PLUS_MINUS.size() - 1;
      continue;
    }
    const char ch = cell[i];
    if (ch == '#' || ch == '%' || ch == '&' || ch == '_') out += '\\';
    out += ch;
  }
}

}  // namespace

// The first column is left-aligned and the others centred, so three header cells give "lcc". An
// empty table still yields the frame with its rules.
std::string table_to_latex(const TextTable& table) {
  std::string out = "\\begin{tabular}{l";
  if (!table.empty())
    for (std::size_t c = 1; c < table[0].size(); ++c) out += 'c';
  out += "}\n\\toprule\n";
  for (std::size_t r = 0; r < table.size(); ++r) {
    for (std::size_t c = 0; c < table[r].size(); ++c) {
      if (c > 0) out += " & ";
      append_latex_escaped(out, table[r][c]);
    }
    out += " \\\\\n";
    if (r == 0) out += "\\midrule\n";
  }
  out += "\\bottomrule\n\\end{tabular}\n";
  return out;
}

}  // namespace quarvel
