// Reading a table of 20,000 analyses x 15 oxides (with a formula Total) in
// every format the table import takes: the whole of read_table_file, from the
// file's bytes to the analyses and the column list. Goal: under 1 s each.
#include <benchmark/benchmark.h>

#include <charconv>
#include <map>
#include <string>

#include "support/workbook_writers.h"
#include "tables/table_file.h"

namespace {

using quarvel::testing::TestCell;

constexpr int ANALYSES = 20000;
constexpr int OXIDES = 15;

std::string text_table(const quarvel::testing::TestSheet& sheet, char separator) {
  std::string out;
  for (const auto& row : sheet.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out.push_back(separator);
      const TestCell& cell = row[c];
      if (cell.kind == TestCell::Kind::Text) {
        const bool quote = cell.text.find(separator) != std::string::npos;
        out += quote ? "\"" + cell.text + "\"" : cell.text;
      } else if (cell.kind != TestCell::Kind::Empty) {
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, cell.number);
        out.append(buffer, r.ptr);
      }
    }
    out.push_back('\n');
  }
  return out;
}

const std::string& file_bytes(const std::string& format) {
  static std::map<std::string, std::string> files;
  auto it = files.find(format);
  if (it != files.end()) return it->second;
  const auto sheet = quarvel::testing::analyses_sheet(ANALYSES, OXIDES);
  std::string bytes;
  if (format == "csv") bytes = text_table(sheet, ',');
  else if (format == "tsv") bytes = text_table(sheet, '\t');
  else if (format == "xlsx") bytes = quarvel::testing::write_xlsx({sheet});
  else if (format == "xlsm") bytes = quarvel::testing::write_xlsx({sheet}, {.macro_enabled = true});
  else if (format == "xlsb") bytes = quarvel::testing::write_xlsb({sheet});
  else if (format == "xls") bytes = quarvel::testing::write_xls({sheet});
  else if (format == "ods") bytes = quarvel::testing::write_ods({sheet});
  return files.emplace(format, std::move(bytes)).first->second;
}

void BM_ReadTableFile(benchmark::State& state, const std::string& format) {
  const std::string& bytes = file_bytes(format);
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (auto _ : state) {
    auto table = quarvel::read_table_file("analyses." + format, span);
    if (!table || table->spots.size() != ANALYSES || table->spots.back().oxides.size() != OXIDES) {
      state.SkipWithError("the table was not read whole");
      break;
    }
    benchmark::DoNotOptimize(table);
  }
  state.SetLabel(std::to_string(bytes.size() / 1024) + " KB file");
}

BENCHMARK_CAPTURE(BM_ReadTableFile, csv, std::string("csv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, tsv, std::string("tsv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xlsx, std::string("xlsx"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xlsm, std::string("xlsm"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xlsb, std::string("xlsb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xls, std::string("xls"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, ods, std::string("ods"))->Unit(benchmark::kMillisecond);

}  // namespace
