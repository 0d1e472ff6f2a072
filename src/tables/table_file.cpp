#include "tables/table_file.h"

#include "core/text.h"
#include "tables/workbook.h"

namespace quarvel {

std::string table_base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string table_extension(std::string_view path) {
  const std::string base = table_base_name(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : ascii_lowercase(std::string_view(base).substr(dot + 1));
}

std::string table_stem(std::string_view path) {
  const std::string base = table_base_name(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

bool is_workbook_extension(std::string_view extension) {
  return extension == "xlsx" || extension == "xlsm" || extension == "xlsb" || extension == "xls" ||
         extension == "ods";
}

Result<PendingTable> read_table_file(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::string base = table_base_name(path);
  PendingTable table;
  table.name = std::string(path);

  if (!is_workbook_extension(table_extension(path))) {
    const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    table.spots = read_spot_table(text, path);
    table.columns = preview_table_columns(text);
    const std::string stem = table_stem(path);
    for (Spot& spot : table.spots)
      if (spot.sample.empty()) spot.sample = stem;
  } else {
    auto workbook = open_workbook(bytes);
    if (!workbook) return Error{"Cannot read " + base + ": " + workbook.error()};
    const std::vector<std::string> names = workbook->sheet_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      SheetText sheet = workbook->sheet_text(i);
      if (sheet.outcome == SheetText::Outcome::OverLimit) return Error{"Cannot read " + base + ": " + sheet.message};
      if (sheet.outcome != SheetText::Outcome::Read) continue;
      const std::string source = std::string(path) + " [" + names[i] + "]";
      std::vector<Spot> spots = read_spot_table(sheet.text, source);
      if (spots.empty()) continue;
      for (ColumnPreview& column : preview_table_columns(sheet.text)) {
        bool seen = false;
        for (const ColumnPreview& held : table.columns) seen = seen || held == column;
        if (!seen) table.columns.push_back(std::move(column));
      }
      if (table.spots.size() + spots.size() > MAX_WORKBOOK_ANALYSES)
        return Error{"Cannot read " + base + ": it holds more than 1,000,000 analyses, the limit for one workbook."};
      for (Spot& spot : spots) {
        if (spot.sample.empty()) spot.sample = names[i];
        table.spots.push_back(std::move(spot));
      }
    }
  }
  if (table.spots.empty())
    return Error{"No analyses found in " + base + ": a table needs a header row that names the oxides, SiO2 among them."};
  return table;
}

}  // namespace quarvel
