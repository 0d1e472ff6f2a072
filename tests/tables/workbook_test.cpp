/*
 * Builds workbook packages in memory, some sound and some bent on purpose, and checks what the
 * reader makes of them. Most cases go from bytes through open_workbook and workbook_text to the
 * text of the first sheet, where cells are parted by tabs and rows by newlines. Failures can come
 * at three stages: opening the file, reading the workbook as a whole, or one sheet being damaged
 * while the rest is kept. Cases about the final message to the user go through read_table_file
 * instead. Malformed input is made by editing the parts that the test writers return and zipping
 * them again.
 */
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

// A view, not a copy: the string must live as long as the span is used. A temporary passed
// straight into read_table_file lasts until that call has returned.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Wraps table elements in the smallest spreadsheet package used here. The prefixes are bound to
// one-letter names, so these tests do not rely on the full OpenDocument namespace names. The body
// must bring its own complete table elements.
std::string ods_of(const std::string& body) {
  return testing::zip_parts(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
       {"content.xml", "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\" "
                       "xmlns:calcext=\"c\"><office:body><office:spreadsheet>" +
                           body + "</office:spreadsheet></office:body></office:document-content>"}});
}

// An xlsx package with one sheet whose <sheetData> holds `data`.
std::string xlsx_with_sheet_data(const std::string& data) {
  // Starting from a package that the writer made keeps everything but the rows valid, so a failure
  // can only come from the data given.
  auto parts = testing::xlsx_parts({TestSheet{"S", {{TestCell::num(0)}}}});
  for (auto& [name, bytes] : parts)
    if (name.find("worksheets/") != std::string::npos) {
      // 11 is the length of <sheetData>, so the replaced range starts right after the tag and
      // stops before the closing one. Both tags must be in the part in just this form.
      const std::size_t from = bytes.find("<sheetData>") + 11;
      bytes.replace(from, bytes.find("</sheetData>") - from, data);
    }
  return testing::zip_parts(parts);
}

// The text of the first sheet, or the failure's message.
std::string first_sheet_text(const std::string& bytes) {
  // The prefix of a failure tells its stage: open, read or sheet. Plain text without a prefix
  // means that all three went through, so one string comparison checks both the stage and the
  // result.
  auto workbook = open_workbook(span_of(bytes));
  if (!workbook) return "open: " + workbook.error();
  const WorkbookText text = workbook_text(*workbook);
  // The outcome of the whole read is checked before the sheets, since a failed read need not have
  // any.
  if (text.read.outcome != WorkbookRead::Outcome::Read) return "read: " + text.read.message;
  if (text.sheets.empty()) return "no sheet";
  const SheetText& sheet = text.sheets.front();
  // A damaged sheet does not fail the read: the outcome is still Read and the reason stands with
  // the sheet.
  return sheet.damaged.empty() ? sheet.text : "sheet: " + sheet.damaged;
}

TEST(SheetRowText, RendersEachKindOfCell) {
  const std::vector<CellValue> cells = {
      {CellValue::Type::Number, 0.1, {}},       {CellValue::Type::Number, 100.0, {}},
      {CellValue::Type::Number, 1e-7, {}},      {CellValue::Type::Number, 45306.5, {}},  // a date's serial
      {CellValue::Type::Bool, 1.0, {}},         {CellValue::Type::Bool, 0.0, {}},
      {CellValue::Type::Error, 0.0, "#DIV/0!"}, {CellValue::Type::Empty, 0.0, {}},
      {CellValue::Type::Text, 0.0, "ol\tcore\r\nrim"}};
  // Numbers are written without an exponent, so 1e-7 becomes 0.0000001. A tab, carriage return or
  // line feed inside a text would break the row apart, so each becomes one space: \r\n leaves two.
  // The empty cell shows as two tabs in a row.
  EXPECT_EQ(sheet_row_text(cells), "0.1\t100\t0.0000001\t45306.5\tTRUE\tFALSE\t#DIV/0!\t\tol core  rim\n");
  // A row without cells is still a line, which is how an empty row stays visible in the text.
  EXPECT_EQ(sheet_row_text({}), "\n");
}

TEST(SheetRowText, TextsReadBackAsTyped) {
  // Quotes at the start, in the middle, at the end and alone: a reader of delimited text could
  // take them as quoting and drop them or join cells. A text with an embedded tab is among them.
  for (const std::string text :
       {"\"quoted\" start", "\"", "  \"lead", "a \"mid\" quote", "ol, core", "\"a\tb", "ol \"core\"", "end\" "}) {
    // The number behind the text shows that the separator survives: an opening quote without a
    // partner must not swallow the tab and the 2.5.
    const std::vector<CellValue> cells = {{CellValue::Type::Text, 0.0, text}, {CellValue::Type::Number, 2.5, {}}};
    std::string line = sheet_row_text(cells);
    // split_table_row is given the line without its newline.
    line.pop_back();
    std::string expected = text;
    for (char& c : expected)
      if (c == '\t') c = ' ';
    const std::vector<std::string> back = split_table_row(line);
    ASSERT_EQ(back.size(), 2u) << line;
    // Spaces at either end are lost on the way back, so they are cut from the expected text too.
    // For two spaces and "lead, first is 2 and last is 6, which keeps 5 characters. Every text in
    // the list has a character other than a space, so both searches find one.
    const std::size_t first = expected.find_first_not_of(' ');
    const std::size_t last = expected.find_last_not_of(' ');
    EXPECT_EQ(back[0], expected.substr(first, last - first + 1)) << line;
    EXPECT_EQ(back[1], "2.5");
  }
}

TEST(Workbook, CellKindsOfEveryFormat) {
  // Besides the kinds of cell, the rows cover a leading empty cell, an empty row and two empty
  // cells before a text. These catch a reader that packs cells to the left or drops rows.
  const TestSheet sheet{"S",
                        {{TestCell::str("a"), TestCell::num(-1.25), TestCell::boolean(true), TestCell::boolean(false)},
                         {{}, TestCell::error("#N/A"), TestCell::formula(99.5), TestCell::formula_text("calc")},
                         {},
                         {{}, {}, TestCell::str("line\nbreak")}}};
  // One expected text serves all formats and options, so they are also shown to agree with each
  // other. Formulas appear as their cached results, and the line break in the last text as a
  // space.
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
    // No file name is passed here, so the format can come from the bytes alone.
    auto workbook = open_workbook(span_of(c.bytes));
    ASSERT_TRUE(workbook.ok()) << workbook.error();
    EXPECT_EQ(workbook->format(), c.format);
  }
  struct Refused {
    std::string bytes;
    std::string message;
  };
  // Each case gets one step further than the one before: no known container, a zip without
  // workbook parts, an OpenDocument file of another type, and an Office package whose content
  // types list nothing.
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
  // The texts differ by their number, so sharing equal strings cannot shrink the table. Together
  // they need far more than the 8224 bytes that one xls record can hold.
  for (int i = 0; i < 600; ++i) {
    // Odd rows hold a u with umlaut, which fits in one byte per character; even rows hold an
    // omega, which needs two. The run of 0 to 36 x's varies the lengths, so record boundaries fall
    // at different places in the strings. Row 38 gives 38 % 37 = 1, one x.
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
  // The repeated row appears twice. Noon on 2024-01-15 is serial 45306.5, and six hours are 0.25
  // of a day. The percentage comes from its value, not from the shown 50%. text:s gives two
  // spaces, the two paragraphs are joined by one, and the annotation is left out. The empty rows
  // repeated 1,048,570 times at the end add nothing.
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
  // 1,048,576 rows of 16,384 cells are 2^34 cells; with a digit and a separator each, that is 32
  // GB of text from a few hundred bytes of XML. The size must be worked out from the repeat counts
  // before any text is built.
  auto table = read_table_file("big.ods", span_of(ods));
  ASSERT_FALSE(table.ok());
  EXPECT_EQ(table.error(),
            "Cannot read big.ods: the sheet Big would take the workbook's text past 256 MB, the limit for one workbook.");

  // A few thousand spaces asked for a billion times over.
  const std::string spaces =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"S\"><table:table-row><table:table-cell><text:p>"
      "<text:s text:c=\"4000000000\"/></text:p></table:table-cell></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  // A single element asks for 4,000,000,000 spaces, a count that does not fit in a signed 32-bit
  // integer. It has to meet the same text limit as repeated cells do.
  auto spaced = read_table_file(
      "s.ods", span_of(testing::zip_parts({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                           {"content.xml", spaces}})));
  ASSERT_FALSE(spaced.ok());
  EXPECT_NE(spaced.error().find("256 MB"), std::string::npos) << spaced.error();

  // The first cell and the last cell of an xlsx sheet: the empty rows between are one empty line.
  TestSheet corners{"C", {{TestCell::str("x")}}};
  auto parts = testing::xlsx_parts({corners});
  // A replace of length 0 is an insertion: the extra row goes in as the last child of sheetData.
  for (auto& [name, bytes] : parts)
    if (name.find("worksheets/") != std::string::npos)
      bytes.replace(bytes.find("</sheetData>"), 0, "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>");
  // XFD is column 24 x 676 + 6 x 26 + 4 = 16384, so 16383 tabs stand before the value. The gap of
  // over a million rows shrinks to one newline.
  EXPECT_EQ(first_sheet_text(testing::zip_parts(parts)), "x\n\n" + std::string(16383, '\t') + "1\n");
  // One column further is beyond any sheet: the sheet is damaged.
  for (auto& [name, bytes] : parts)
    if (name.find("worksheets/") != std::string::npos) bytes.replace(bytes.find("XFD"), 3, "XFE");
  // XFE is column 16385. Only the sheet is marked damaged; the workbook itself still reads.
  EXPECT_EQ(first_sheet_text(testing::zip_parts(parts)),
            "sheet: a cell lies beyond the last row or column a sheet can have.");
}

// A zip part whose size (declared or found while inflating) passes 256 MB is
// refused before it is read whole.
TEST(Workbook, ZipPartOverTheLimit) {
  auto parts = testing::ods_parts({TestSheet{"S", {{TestCell::num(1)}}}});
  // The loop-free access relies on content.xml being the last part that ods_parts returns.
  std::string& content = parts.back().second;
  // Spaces between elements keep the XML well formed, so size is the only thing wrong. The 16
  // bytes on top put the part just past 256 MB.
  content.insert(content.find("<office:body>"), (256u << 20) + 16, ' ');
  // Deflate shrinks the long run of spaces to well under 2 MB, so a small file stands for a huge
  // part.
  const std::string zip = testing::zip_parts(parts, true);
  EXPECT_LT(zip.size(), 2u << 20);
  EXPECT_EQ(first_sheet_text(zip),
            "read: the part content.xml is larger than 256 MB uncompressed, the limit for one part of a workbook.");

  // The same part declaring a small size in the central directory.
  std::string lying = zip;
  // Central directory entries follow the order of the parts, so the last signature belongs to
  // content.xml.
  const std::size_t central = lying.rfind(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  const std::size_t field = central + 24;  // uncompressed size
  // The field is little-endian, and only its second byte is set: 0x00001000, a declared size of
  // 4096 bytes. The packed data is unchanged and still inflates to more than 256 MB, so the reader
  // has to count what really comes out.
  for (int k = 0; k < 4; ++k) lying[field + k] = k == 1 ? '\x10' : '\0';
  // Inflating it passes the bytes a file of its size may unpack to, long before 256 MB.
  EXPECT_EQ(first_sheet_text(lying),
            "read: reading it would go through more than 64 MB, the limit for a workbook of its size (100 times the "
            "file, at least 64 MB).");
}

// Spreadsheet programs write every cell after the first of a row in the short
// record form, which carries no column: it is the previous cell's plus one.
TEST(Workbook, XlsbShortCellRecords) {
  // The second row starts in column B, so its first record must carry the column and the next one
  // count on from there. A reader that began each row at A would give 7 and -8 without the leading
  // tab.
  const TestSheet sheet{"S",
                        {{TestCell::num(1), TestCell::num(2.5), TestCell::str("a"), TestCell::error("#N/A"),
                          TestCell::boolean(true)},
                         {{}, TestCell::num(7), TestCell::num(-8)}}};
  EXPECT_EQ(first_sheet_text(testing::write_xlsb({sheet})), "1\t2.5\ta\t#N/A\tTRUE\n\t7\t-8\n");
}

// LibreOffice writes an error as a string with an empty value and the code in
// its paragraph, marked by calcext:value-type.
TEST(Workbook, OpenDocumentErrorCells) {
  // Going by office:value-type alone would give an empty text, since string-value is empty. The
  // second cell carries calcext:value-type too, but as float, and must still read as the number 2.
  const std::string ods = ods_of(
      "<table:table table:name=\"E\"><table:table-row>"
      "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" office:string-value=\"\" "
      "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"float\" office:value=\"2\" calcext:value-type=\"float\"><text:p>2</text:p>"
      "</table:table-cell></table:table-row></table:table>");
  EXPECT_EQ(first_sheet_text(ods), "#DIV/0!\t2\n");
}

// Cells and rows in any order give the same text as in order: rows out of
// order are gathered and sorted, a row that starts left of the first one
// moves every line to the sheet's true first column.
TEST(Workbook, SheetTextIndependentOfCellOrder) {
  // Column A is empty in the whole sheet, so lines start at column B and no leading tab appears.
  // The missing row 2 is one empty line.
  const std::string in_order = "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"C1\"><v>2</v></c></row>"
                               "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>";
  EXPECT_EQ(first_sheet_text(xlsx_with_sheet_data(in_order)), "1\t2\n\n3\n");
  const std::string cells_reversed = "<row r=\"1\"><c r=\"C1\"><v>2</v></c><c r=\"B1\"><v>1</v></c></row>"
                                     "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>";
  EXPECT_EQ(first_sheet_text(xlsx_with_sheet_data(cells_reversed)), "1\t2\n\n3\n");
  // Row 3 arrives first and the cells of row 1 are reversed as well, so both orders have to be
  // restored.
  const std::string rows_reversed = "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>"
                                    "<row r=\"1\"><c r=\"C1\"><v>2</v></c><c r=\"B1\"><v>1</v></c></row>";
  EXPECT_EQ(first_sheet_text(xlsx_with_sheet_data(rows_reversed)), "1\t2\n\n3\n");
  // Row 1 begins at B, but A2 then makes A the first column, so the line already made for row 1
  // needs a leading tab.
  const std::string later_left = "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"C1\"><v>2</v></c></row>"
                                 "<row r=\"2\"><c r=\"A2\"><v>0</v></c></row>";
  EXPECT_EQ(first_sheet_text(xlsx_with_sheet_data(later_left)), "\t1\t2\n0\n");
  // In one stream of sheets (ods) too, and the sheets after it are read once.
  const std::string ods = ods_of(
      "<table:table table:name=\"A\"><table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row><table:table-row>"
      "<table:table-cell office:value-type=\"float\" office:value=\"0\"/></table:table-row></table:table>"
      "<table:table table:name=\"B\"><table:table-row><table:table-cell office:value-type=\"float\" "
      "office:value=\"2\"/></table:table-row></table:table>");
  auto workbook = open_workbook(span_of(ods));
  ASSERT_TRUE(workbook.ok());
  const WorkbookText text = workbook_text(*workbook);
  ASSERT_EQ(text.sheets.size(), 2u);
  // The value in row 1 stands in column C and the next row starts at A, hence two tabs. Both
  // sheets lie in the one content.xml, so redoing sheet A must not lose or repeat sheet B, as the
  // count of two sheets confirms.
  EXPECT_EQ(text.sheets[0].text, "\t\t1\n0\n");
  EXPECT_EQ(text.sheets[1].text, "2\n");
  // The same place named twice: the later cell wins.
  EXPECT_EQ(first_sheet_text(xlsx_with_sheet_data("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>")),
            "2\n");
}

// Elements nested without end (row groups, spans) are refused at a depth no
// real workbook reaches, never walked by recursion.
TEST(Workbook, NestingDepthIsBounded) {
  // Each opening tag has its closing one, so the XML is well formed and only its depth can be the
  // reason for refusal. 50,000 levels would also be enough to threaten the stack of a recursive
  // reader.
  std::string groups;
  for (int i = 0; i < 50000; ++i) groups += "<table:table-row-group>";
  for (int i = 0; i < 50000; ++i) groups += "</table:table-row-group>";
  std::string spans;
  for (int i = 0; i < 100000; ++i) spans += "<text:span>";
  spans += "x";
  for (int i = 0; i < 100000; ++i) spans += "</text:span>";
  const std::string message =
      "Cannot read deep.ods: the part content.xml nests its elements more than 100 deep, the limit for a workbook part.";
  // The same message is expected whether the depth lies among the rows or inside the text of one
  // cell.
  for (const std::string& table :
       {"<table:table table:name=\"G\">" + groups + "</table:table>",
        "<table:table table:name=\"S\"><table:table-row><table:table-cell><text:p>" + spans +
            "</text:p></table:table-cell></table:table-row></table:table>"}) {
    auto read = read_table_file("deep.ods", span_of(ods_of(table)));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), message);
  }
  // The same bound for an xlsx sheet, with the depth inside one cell's inline string. Unlike a
  // cell beyond the last column, it refuses the whole file and not just the sheet.
  std::string deep_row = "<row r=\"1\"><c r=\"A1\"><is>";
  for (int i = 0; i < 1000; ++i) deep_row += "<r>";
  for (int i = 0; i < 1000; ++i) deep_row += "</r>";
  deep_row += "</is></c></row>";
  auto xlsx = read_table_file("deep.xlsx", span_of(xlsx_with_sheet_data(deep_row)));
  ASSERT_FALSE(xlsx.ok());
  EXPECT_EQ(xlsx.error(),
            "Cannot read deep.xlsx: the part xl/worksheets/sheet1.xml nests its elements more than 100 deep, the "
            "limit for a workbook part.");
}

// The text limit holds for the whole workbook: sheets just under it each
// cannot add up past it. Repeated rows count as written, yet cost one line.
TEST(Workbook, TextLimitHoldsForTheWholeWorkbook) {
  // Each line has 16,002 cells: 16,001 tabs, two digits and a newline, 16,004 bytes. 9000 of them
  // make 144,036,000 bytes, under the limit of 268,435,456; two such sheets make 288,072,000 and
  // pass it. The opening table tag is left to the caller, so that each copy gets its own name.
  const std::string sheet =
      "<table:table-row table:number-rows-repeated=\"9000\"><table:table-cell office:value-type=\"float\" "
      "office:value=\"1\"/><table:table-cell table:number-columns-repeated=\"16000\"/><table:table-cell "
      "office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>";
  const std::string one = ods_of("<table:table table:name=\"A\">" + sheet);
  // One sheet gets through the size check and fails only for want of a header row, which proves
  // that the limit was not what stopped it.
  EXPECT_EQ(read_table_file("one.ods", span_of(one)).error(),
            "No analyses found in one.ods: a table needs a header row that names the oxides, SiO2 among them.");
  const std::string two = ods_of("<table:table table:name=\"A\">" + sheet + "<table:table table:name=\"B\">" + sheet);
  // The packages stay tiny, so the refusal must come from the text that the repeats stand for, not
  // from the size of the file.
  EXPECT_LT(two.size(), 2048u);
  EXPECT_EQ(read_table_file("two.ods", span_of(two)).error(),
            "Cannot read two.ods: the sheet B would take the workbook's text past 256 MB, the limit for one workbook.");
}

// No workbook part declares a document type; one that does could make the
// parser read outside files or expand entities without end.
TEST(Workbook, DocumentTypeDeclarationsAreRefused) {
  // The entity is declared but used nowhere in the sheet, so the declaration alone must be enough
  // for the refusal.
  auto parts = testing::xlsx_parts({TestSheet{"S", {{TestCell::str("x")}}}});
  for (auto& [name, bytes] : parts)
    if (name.find("worksheets/") != std::string::npos)
      bytes.replace(bytes.find("<worksheet"), 0,
                    "<!DOCTYPE worksheet [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>");
  EXPECT_EQ(first_sheet_text(testing::zip_parts(parts)),
            "sheet: the part xl/worksheets/sheet1.xml declares a document type, which no workbook part has.");
}

}  // namespace
}  // namespace quarvel
