#include "tables/workbook.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include "core/instruments/analysis_table.h"
#include "support/workbook_writers.h"
#include "tables/table_file.h"

namespace quarvel {
namespace {

using testing::TestCell;
using testing::TestSheet;

std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The text of the first sheet, or the failure's message.
std::string first_sheet_text(const std::string& bytes) {
  auto workbook = open_workbook(span_of(bytes));
  if (!workbook) return "open: " + workbook.error();
  SheetText sheet = workbook->sheet_text(0);
  return sheet.outcome == SheetText::Outcome::Read ? sheet.text : "sheet: " + sheet.message;
}

TEST(SheetRowText, RendersEachKindOfCell) {
  const std::vector<CellValue> cells = {
      {CellValue::Type::Number, 0.1, {}},       {CellValue::Type::Number, 100.0, {}},
      {CellValue::Type::Number, 1e-7, {}},      {CellValue::Type::Number, 45306.5, {}},  // a date's serial
      {CellValue::Type::Bool, 1.0, {}},         {CellValue::Type::Bool, 0.0, {}},
      {CellValue::Type::Error, 0.0, "#DIV/0!"}, {CellValue::Type::Empty, 0.0, {}},
      {CellValue::Type::Text, 0.0, "ol\tcore\r\nrim"}};
  EXPECT_EQ(sheet_row_text(cells), "0.1\t100\t0.0000001\t45306.5\tTRUE\tFALSE\t#DIV/0!\t\tol core  rim\n");
  EXPECT_EQ(sheet_row_text({}), "\n");
}

TEST(SheetRowText, TextsReadBackAsTyped) {
  for (const std::string text :
       {"\"quoted\" start", "\"", "  \"lead", "a \"mid\" quote", "ol, core", "\"a\tb", "ol \"core\"", "end\" "}) {
    const std::vector<CellValue> cells = {{CellValue::Type::Text, 0.0, text}, {CellValue::Type::Number, 2.5, {}}};
    std::string line = sheet_row_text(cells);
    line.pop_back();
    std::string expected = text;
    for (char& c : expected)
      if (c == '\t') c = ' ';
    const std::vector<std::string> back = split_table_row(line);
    ASSERT_EQ(back.size(), 2u) << line;
    const std::size_t first = expected.find_first_not_of(' ');
    const std::size_t last = expected.find_last_not_of(' ');
    EXPECT_EQ(back[0], expected.substr(first, last - first + 1)) << line;
    EXPECT_EQ(back[1], "2.5");
  }
}

TEST(Workbook, CellKindsOfEveryFormat) {
  const TestSheet sheet{"S",
                        {{TestCell::str("a"), TestCell::num(-1.25), TestCell::boolean(true), TestCell::boolean(false)},
                         {{}, TestCell::error("#N/A"), TestCell::formula(99.5), TestCell::formula_text("calc")},
                         {},
                         {{}, {}, TestCell::str("line\nbreak")}}};
  const std::string expected = "a\t-1.25\tTRUE\tFALSE\n\t#N/A\t99.5\tcalc\n\n\t\tline break\n";
  EXPECT_EQ(first_sheet_text(testing::write_xlsx({sheet})), expected);
  EXPECT_EQ(first_sheet_text(testing::write_xlsx({sheet}, {.inline_strings = true})), expected);
  EXPECT_EQ(first_sheet_text(testing::write_xlsx({sheet}, {.macro_enabled = true})), expected);
  EXPECT_EQ(first_sheet_text(testing::write_xlsb({sheet})), expected);
  EXPECT_EQ(first_sheet_text(testing::write_xls({sheet})), expected);
  EXPECT_EQ(first_sheet_text(testing::write_ods({sheet})), expected);
}

TEST(Workbook, FormatsRecognisedFromContent) {
  const TestSheet sheet{"S", {{TestCell::num(1)}}};
  struct Case {
    std::string bytes;
    WorkbookFormat format;
  };
  for (const Case& c : std::vector<Case>{{testing::write_xlsx({sheet}), WorkbookFormat::Xlsx},
                                         {testing::write_xlsb({sheet}), WorkbookFormat::Xlsb},
                                         {testing::write_ods({sheet}), WorkbookFormat::Ods},
                                         {testing::write_xls({sheet}), WorkbookFormat::Xls}}) {
    auto workbook = open_workbook(span_of(c.bytes));
    ASSERT_TRUE(workbook.ok()) << workbook.error();
    EXPECT_EQ(workbook->format(), c.format);
  }
  struct Refused {
    std::string bytes;
    std::string message;
  };
  const std::vector<Refused> refused = {
      {"SiO2,MgO\n", "it is not a workbook (neither an Office Open XML or OpenDocument package nor an Excel 97-2003 file)."},
      {testing::zip_parts({{"readme.txt", "hello"}}), "it is a zip file but not a workbook."},
      {testing::zip_parts({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<a/>"}}),
       "it is an OpenDocument file but not a spreadsheet (application/vnd.oasis.opendocument.text)."},
      {testing::zip_parts({{"[Content_Types].xml", "<Types/>"}}), "the package names no main document."},
  };
  for (const Refused& r : refused) {
    auto workbook = open_workbook(span_of(r.bytes));
    ASSERT_FALSE(workbook.ok());
    EXPECT_EQ(workbook.error(), r.message);
  }
}

// An xls shared-string table larger than one record runs on in CONTINUE
// records, splitting strings (one-byte and two-byte ones) at the boundaries.
TEST(Workbook, XlsSharedStringsAcrossContinueRecords) {
  TestSheet sheet{"S", {}};
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    const std::string text = "spot " + std::to_string(i) + (i % 2 ? " gr\xC3\xBCn " : " \xCE\xA9 wide ") + std::string(i % 37, 'x');
    sheet.rows.push_back({TestCell::str(text)});
    expected += text + "\n";
  }
  const std::string bytes = testing::write_xls({sheet});
  EXPECT_EQ(first_sheet_text(bytes), expected);
}

TEST(Workbook, OpenDocumentRepeatsDatesAndParagraphs) {
  const std::string content =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"R\">"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:table-cell office:value-type=\"float\" office:value=\"7\" table:number-columns-repeated=\"2\"/>"
      "</table:table-row>"
      "<table:table-row-group><table:table-row>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-15T12:00:00\"/>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"PT06H00M00S\"/>"
      "<table:table-cell office:value-type=\"percentage\" office:value=\"0.5\"><text:p>50%</text:p></table:table-cell>"
      "<table:table-cell table:formula=\"of:=1/0\"><text:p>Err:532</text:p></table:table-cell>"
      "<table:table-cell><text:p>two<text:s text:c=\"2\"/>spaces</text:p><text:p>and a <text:span>span</text:span>"
      "</text:p><office:annotation><text:p>note</text:p></office:annotation></table:table-cell>"
      "</table:table-row></table:table-row-group>"
      "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
      "table:number-columns-repeated=\"16384\"/></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  const std::string ods = testing::zip_parts({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                              {"content.xml", content}});
  EXPECT_EQ(first_sheet_text(ods), "\t\t7\t7\n\t\t7\t7\n45306.5\t0.25\t0.5\tErr:532\ttwo  spaces and a span\n");
}

TEST(Workbook, SizeLimitsAreMessagesNotAllocations) {
  // A cell at A1 and a value repeated over the whole sheet.
  const std::string bomb =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"Big\">"
      "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell office:value-type=\"float\" "
      "office:value=\"1\" table:number-columns-repeated=\"16384\"/></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  const std::string ods = testing::zip_parts({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                              {"content.xml", bomb}});
  auto table = read_table_file("big.ods", span_of(ods));
  ASSERT_FALSE(table.ok());
  EXPECT_EQ(table.error(),
            "Cannot read big.ods: the sheet Big would give more than 256 MB of text, the limit for one sheet.");

  // A few thousand spaces asked for a billion times over.
  const std::string spaces =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"S\"><table:table-row><table:table-cell><text:p>"
      "<text:s text:c=\"4000000000\"/></text:p></table:table-cell></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  auto spaced = read_table_file(
      "s.ods", span_of(testing::zip_parts({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                           {"content.xml", spaces}})));
  ASSERT_FALSE(spaced.ok());
  EXPECT_NE(spaced.error().find("256 MB"), std::string::npos) << spaced.error();

  // The first cell and the last cell of an xlsx sheet: the empty rows between are one empty line.
  TestSheet corners{"C", {{TestCell::str("x")}}};
  auto parts = testing::xlsx_parts({corners});
  for (auto& [name, bytes] : parts)
    if (name.find("worksheets/") != std::string::npos)
      bytes.replace(bytes.find("</sheetData>"), 0, "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>");
  EXPECT_EQ(first_sheet_text(testing::zip_parts(parts)), "x\n\n" + std::string(16383, '\t') + "1\n");
  // One column further is beyond any sheet: the sheet is damaged.
  for (auto& [name, bytes] : parts)
    if (name.find("worksheets/") != std::string::npos) bytes.replace(bytes.find("XFD"), 3, "XFE");
  EXPECT_EQ(first_sheet_text(testing::zip_parts(parts)),
            "sheet: a cell lies beyond the last row or column a sheet can have.");
}

// A zip part whose size (declared or found while inflating) passes 256 MB is
// refused before it is read whole.
TEST(Workbook, ZipPartOverTheLimit) {
  auto parts = testing::ods_parts({TestSheet{"S", {{TestCell::num(1)}}}});
  std::string& content = parts.back().second;
  content.insert(content.find("<office:body>"), (256u << 20) + 16, ' ');
  const std::string zip = testing::zip_parts(parts, true);
  EXPECT_LT(zip.size(), 2u << 20);
  EXPECT_EQ(first_sheet_text(zip),
            "open: the part content.xml is larger than 256 MB uncompressed, the limit for one part of a workbook.");

  // The same part declaring a small size in the central directory.
  std::string lying = zip;
  const std::size_t central = lying.rfind(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  const std::size_t field = central + 24;  // uncompressed size
  for (int k = 0; k < 4; ++k) lying[field + k] = k == 1 ? '\x10' : '\0';
  const std::string text = first_sheet_text(lying);
  EXPECT_EQ(text.rfind("open: the part content.xml", 0), 0u) << text;
}

}  // namespace
}  // namespace quarvel
