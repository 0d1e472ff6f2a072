#pragma once
// Reading a composition pasted from a paper, a spreadsheet or a text file:
// names beside numbers, a name row over a value row, or bare numbers in
// component order; a comma may be the decimal point.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/balance/composition.h"
#include "base/result.h"

namespace quarvel {

// Rows of cells: lines cut at white space and semicolons; a lone cell holding
// a letter is cut at commas instead. Lines without cells are dropped.
std::vector<std::vector<std::string>> split_paste_rows(std::string_view text);
// A finite number, with every comma read as a decimal point.
std::optional<double> parse_decimal(std::string_view cell);

Result<Composition> parse_pasted_composition(std::string_view text);

}  // namespace quarvel
