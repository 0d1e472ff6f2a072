// Reading tables through read_table_file, from the file's bytes to the
// analyses, the column list and the notes:
// - 20,000 analyses x 15 oxides (with a formula Total) in every format the
//   table import takes;
// - hostile files of at most 1 MB, each read or refused within 1 s and
//   512 MB (peak resident memory is shown as peak_MB: run one at a time with
//   --benchmark_filter to read it for that file alone);
// - a text table of 1,000,001 analyses, refused at the cap.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <charconv>
#include <map>
#include <optional>
#include <string>

#include "support/workbook_writers.h"
#include "tables/table_file.h"

namespace {

using quarvel::testing::TestCell;

constexpr int ANALYSES = 20000;
constexpr int OXIDES = 15;

// An empty cell writes nothing between its separators, so later cells keep their column: text a,
// an empty cell and 1.5 give a,,1.5 in csv. Quotes depend on the separator in use, so a text with
// a comma is quoted in csv but not in tsv.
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
        // to_chars ignores the locale, so the decimal mark stays a point and cannot be taken for a
        // csv separator. It writes no terminating null, hence the append up to r.ptr.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, cell.number);
        out.append(buffer, r.ptr);
      }
    }
    out.push_back('\n');
  }
  return out;
}

// Makes the file for a format on first use and keeps it for the life of the process, since the
// benchmark library may call a benchmark function several times while it settles the iteration
// count. A format not listed here gives an empty file.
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
  // Map entries do not move when others are added, so references handed out earlier stay valid.
  return files.emplace(format, std::move(bytes)).first->second;
}

// A view of the string's own bytes with no copy: the string must outlive the span and stay
// unchanged meanwhile.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// ru_maxrss is in kilobytes on Linux, so 204,800 is shown as 200 MB. It is the highest value the
// process has reached and does not fall again, so an earlier, larger benchmark hides the peak of a
// later one.
void report_size(benchmark::State& state, const std::string& bytes) {
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Each table is read while the one before is still held, as the window holds
// the table waiting for the column check: the timing is that of the reading,
// not of the system handing the same memory back and forth between rounds.
void BM_ReadTableFile(benchmark::State& state, const std::string& format) {
  // Taken before the loop, so that making the file is not part of the timing.
  const std::string& bytes = file_bytes(format);
  std::optional<quarvel::PendingTable> held;
  for (auto _ : state) {
    auto table = quarvel::read_table_file("analyses." + format, span_of(bytes));
    // The row count shows that no row was lost, and the 15 oxides of the last row show that it was
    // read to its end and that Total was not counted as an oxide.
    if (!table || table->spots.size() != ANALYSES || table->spots.back().oxides.size() != OXIDES) {
      state.SkipWithError("the table was not read whole");
      // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
      break;
    }
    // The table of the round before is released here, inside the timed loop, once the new one is
    // complete.
    held = std::move(*table);
  }
  report_size(state, bytes);
}

BENCHMARK_CAPTURE(BM_ReadTableFile, csv, std::string("csv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, tsv, std::string("tsv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xlsx, std::string("xlsx"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xlsm, std::string("xlsm"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xlsb, std::string("xlsb"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, xls, std::string("xls"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTableFile, ods, std::string("ods"))->Unit(benchmark::kMillisecond);

// ---- Hostile files -----------------------------------------------------------

const std::string ODS_HEAD =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";
// Closes the three elements that ODS_HEAD leaves open, innermost first.
const std::string ODS_TAIL = "</office:spreadsheet></office:body></office:document-content>";

// The OpenDocument package format wants the mimetype entry first in the zip, so the order of these
// parts matters.
std::string ods_of(const std::string& tables) {
  return quarvel::testing::zip_parts({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                      {"content.xml", ODS_HEAD + tables + ODS_TAIL}},
                                     true);
}

// Takes the parts of a valid workbook with one cell and swaps only its rows, so whatever is
// unusual in the file lies in the sheet data.
std::string xlsx_with_rows(const std::string& rows) {
  auto parts = quarvel::testing::xlsx_parts({quarvel::testing::TestSheet{"S", {{TestCell::num(0)}}}});
  for (auto& [name, bytes] : parts)
    if (name.find("worksheets/") != std::string::npos) {
      // 11 is the length of the opening tag, which puts from at the first byte after it. The
      // writer must give the tag in exactly this form, without attributes.
      const std::size_t from = bytes.find("<sheetData>") + 11;
      bytes.replace(from, bytes.find("</sheetData>") - from, rows);
    }
  return quarvel::testing::zip_parts(parts, true);
}

// Each hostile file with the name it is read under.
std::pair<std::string, std::string> hostile(const std::string& kind) {
  if (kind == "ods_repeated_rows") {
    // Four sheets of 16,000 rows of 16,000 empty cells between two values.
    std::string tables;
    // Each sheet stands for 16,000 x 16,002 cells, about 256 million, and the four for about a
    // billion, from a few hundred bytes each. The value after the gap keeps the empty cells from
    // being dropped as trailing blanks.
    for (int s = 0; s < 4; ++s)
      tables += "<table:table table:name=\"S" + std::to_string(s) +
                "\"><table:table-row table:number-rows-repeated=\"16000\"><table:table-cell "
                "office:value-type=\"float\" office:value=\"1\"/><table:table-cell "
                "table:number-columns-repeated=\"16000\"/><table:table-cell office:value-type=\"float\" "
                "office:value=\"1\"/></table:table-row></table:table>";
    return {"repeats.ods", ods_of(tables)};
  }
  if (kind == "xlsx_first_and_last_column") {
    // Cells in columns A and XFD on 15,000 rows.
    std::string rows;
    // XFD is column 16,384, the last that xlsx allows. The 30,000 stored cells would take about
    // 246 million places in a full grid.
    for (int r = 1; r <= 15000; ++r) {
      const std::string n = std::to_string(r);
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c><c r=\"XFD" + n + "\"><v>1</v></c></row>";
    }
    return {"corners.xlsx", xlsx_with_rows(rows)};
  }
  if (kind == "xlsx_1040000_rows") {
    // 1,040,000 rows of 16 cells, four of them oxide values: more analyses
    // than a table may give.
    std::string rows = "<row>";
    for (const char* h : {"SiO2", "TiO2", "Al2O3", "FeO"}) rows += "<c t=\"inlineStr\"><is><t>" + std::string(h) + "</t></is></c>";
    rows += "</row>";
    std::string row = "<row>";
    for (int c = 0; c < 16; ++c) row += c < 4 ? "<c><v>1</v></c>" : "<c/>";
    row += "</row>";
    // With the heading this makes 1,040,001 rows, still within the 1,048,576 that an xlsx sheet
    // may hold, so the sheet itself is not oversized.
    for (int r = 0; r < 1040000; ++r) rows += row;
    return {"many.xlsx", xlsx_with_rows(rows)};
  }
  if (kind == "xlsx_999999_analyses") {
    std::string rows = "<row><c t=\"inlineStr\"><is><t>SiO2</t></is></c><c t=\"inlineStr\"><is><t>MgO</t></is></c>"
                       "<c t=\"inlineStr\"><is><t>FeO</t></is></c></row>";
    const std::string row = "<row><c><v>40</v></c><c><v>45</v></c><c><v>14</v></c></row>";
    // One short of a million analyses; the csv case below lies one above it.
    for (int r = 0; r < 999999; ++r) rows += row;
    return {"999999.xlsx", xlsx_with_rows(rows)};
  }
  if (kind == "csv_100000_headings") {
    std::string csv = "SiO2";
    // The heading row has 100,001 columns and the only data row fills just the first, so work done
    // per heading dominates.
    for (int k = 0; k < 100000; ++k) csv += ",H" + std::to_string(k);
    csv += "\n40";
    return {"headings.csv", csv + "\n"};
  }
  if (kind == "ods_nested_row_groups") {
    std::string groups;
    // The groups are nested 50,000 deep and hold no row, so a reader that recursed at each level
    // would need as many stack frames.
    for (int i = 0; i < 50000; ++i) groups += "<table:table-row-group>";
    for (int i = 0; i < 50000; ++i) groups += "</table:table-row-group>";
    return {"nested.ods", ods_of("<table:table table:name=\"G\">" + groups + "</table:table>")};
  }
  // Each row takes nine bytes, so this file is about 9 MB, well above the size of the hostile
  // ones.
  if (kind == "csv_1000001_analyses") {
    std::string csv = "SiO2,MgO,FeO\n";
    csv.reserve(9 * 1000002);
    for (int i = 0; i < 1000001; ++i) csv += "40,45,14\n";
    return {"million.csv", csv};
  }
  return {};
}

// The name and bytes are made once per kind and kept, outside the timed loop. A refusal is a valid
// result here, so it does not fail the run; the label shows either the number of analyses or the
// error text.
void BM_HostileTable(benchmark::State& state, const std::string& kind) {
  static std::map<std::string, std::pair<std::string, std::string>> files;
  if (!files.contains(kind)) files.emplace(kind, hostile(kind));
  const auto& [name, bytes] = files.at(kind);
  std::string outcome;
  for (auto _ : state) {
    auto table = quarvel::read_table_file(name, span_of(bytes));
    outcome = table ? std::to_string(table->spots.size()) + " analyses" : table.error();
    benchmark::DoNotOptimize(table);
  }
  state.SetLabel(outcome.substr(0, 110));
  report_size(state, bytes);
}

// The string must match a branch of hostile, or an empty file under an empty name is measured.
BENCHMARK_CAPTURE(BM_HostileTable, ods_repeated_rows, std::string("ods_repeated_rows"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTable, xlsx_first_and_last_column, std::string("xlsx_first_and_last_column"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTable, xlsx_1040000_rows, std::string("xlsx_1040000_rows"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTable, xlsx_999999_analyses, std::string("xlsx_999999_analyses"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTable, csv_100000_headings, std::string("csv_100000_headings"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTable, ods_nested_row_groups, std::string("ods_nested_row_groups"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTable, csv_1000001_analyses, std::string("csv_1000001_analyses"))
    ->Unit(benchmark::kMillisecond);

}  // namespace
