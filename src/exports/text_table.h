#pragma once
// Tables for manuscripts: rows of finished cell texts, the first row the header,
// written as a Markdown table or a LaTeX tabular. The writers add markup only;
// every number was formatted by whoever built the table.
#include <string>
#include <vector>

namespace quarvel {

using TextRow = std::vector<std::string>;
// Rows may differ in length; the column count comes from the header alone.
using TextTable = std::vector<TextRow>;

std::string table_to_markdown(const TextTable& table);
std::string table_to_latex(const TextTable& table);

}  // namespace quarvel
