#pragma once
// One table file (text table or workbook) turned into the analyses it holds
// and the list of its columns with what each is read as, waiting for the
// column check before anything enters the project.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/balance/composition.h"
#include "core/instruments/analysis_table.h"

namespace quarvel {

struct PendingTable {
  std::string name;                    // the file's path exactly as given
  std::vector<Spot> spots;             // in file order; a workbook's sheet after sheet
  std::vector<ColumnPreview> columns;  // one per heading; an empty read-as: not read
};

// The parts of a path text: after the last "/" or "\"; the extension after the
// base name's last "." in ASCII lower case (empty without a "."); the base
// name before that ".".
std::string table_base_name(std::string_view path);
std::string table_extension(std::string_view path);
std::string table_stem(std::string_view path);
// xlsx, xlsm, xlsb, xls and ods are workbooks; every other extension (and none) a text table.
bool is_workbook_extension(std::string_view extension);

// Bounds the memory a small workbook of many repeated or tiny rows can ask for.
inline constexpr std::size_t MAX_WORKBOOK_ANALYSES = 1'000'000;

// Reads the bytes of the file named by `path` (nothing is read from disk):
// the table, or the message for the status line.
Result<PendingTable> read_table_file(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace quarvel
