/*
 * Feeds raw bytes and a path to read_table_file and checks the table or the message that comes
 * back. The bytes are committed fixtures, tables typed as string literals, or workbooks built in
 * memory by the test writers, and they reach the reader as byte vectors. A successful read is
 * checked through its spots, columns and notes; a refused one through the exact sentence or its
 * start. A TableReadControl passed as third argument adds limits, progress and cancelling to the
 * same path. The tests share no state, so they can run in any order.
 */
#include "tables/table_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>

#include "core/text.h"
#include "support/workbook_writers.h"

namespace quarvel {
namespace {

using testing::TestCell;
using testing::TestSheet;

// A file that cannot be opened gives an empty vector, not an error, so a wrong name shows up later
// as a refused table. The truncation test asserts that its bytes are not empty for this reason.
std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(QUARVEL_TEST_DATA_DIR) + "/tables/" + name, std::ios::binary);
  // The empty braces build the end-of-stream iterator, so the copy runs to the end of the file;
  // binary mode keeps line ends and zero bytes as they are.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Copies byte by byte without looking at the encoding: \xE9 arrives as 233, so tests can pass text
// that is not UTF-8.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// One small table saved by a spreadsheet program in every format it writes
// (the xlsb copy by the test writer), with a formula Total on the first sheet
// and a second sheet of notes only.
TEST(ReadTableFile, EveryFormatGivesTheSameAnalyses) {
  // csv stands first, so its spots become the reference that the six later formats are compared
  // with.
  const std::vector<std::string> formats = {"csv", "tsv", "xlsx", "xlsm", "xlsb", "xls", "ods"};
  const std::vector<std::string> comments = {"gl, clear", "ol \"core\"", "\"quoted start", "cpx rim"};
  const std::vector<double> totals = {98.05, 99.98, 99.351, 99.73};
  const std::vector<ColumnPreview> columns = {
      {"Point", "point number"}, {"Comment", "comment"},     {"SiO2", "SiO2 (wt.%)"}, {"TiO2", "TiO2 (wt.%)"},
      {"Al2O3", "Al2O3 (wt.%)"}, {"FeO", "FeO (wt.%)"},     {"MgO", "MgO (wt.%)"},   {"CaO", "CaO (wt.%)"},
      {"Na2O", "Na2O (wt.%)"},   {"K2O", "K2O (wt.%)"},     {"Total", "reported total"}};
  std::vector<Spot> reference;
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    // The path only names the table; the bytes come from the fixture. The folder lab shows that
    // the name and the source keep the path as given.
    const std::string path = "lab/probe." + format;
    auto table = read_table_file(path, fixture("probe." + format));
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->name, path);
    EXPECT_EQ(table->columns, columns);  // the notes sheet adds nothing
    ASSERT_EQ(table->spots.size(), 4u);  // the Mean row is left out
    // A text table has no sheet name, so the sample falls back to the file name without folder and
    // extension (probe). A workbook gives its sheet name, and the source adds it in brackets:
    // lab/probe.xls [glass run].
    const bool text = format == "csv" || format == "tsv";
    for (std::size_t i = 0; i < 4; ++i) {
      const Spot& spot = table->spots[i];
      EXPECT_EQ(spot.no, i + 1);
      EXPECT_EQ(spot.comment, comments[i]);
      EXPECT_NEAR(spot.total, totals[i], 1e-9);
      EXPECT_EQ(spot.sample, text ? "probe" : "glass run");
      EXPECT_EQ(spot.source, text ? path : path + " [glass run]");
      // Of the 11 columns, Point, Comment and Total are no oxides, which leaves 8. This has to be
      // an ASSERT because index 7 is read below.
      ASSERT_EQ(spot.oxides.size(), 8u);
    }
    // Two values are pinned by hand on the first pass. Comparing formats with each other alone
    // would also succeed if they all misread a number in the same way.
    if (reference.empty()) {
      reference = table->spots;
      EXPECT_EQ(reference[1].oxides[0], (OxidePair{"SiO2", 40.1}));
      EXPECT_EQ(reference[2].oxides[7], (OxidePair{"K2O", 0.001}));
    }
    // Oxides are compared with ==, without the tolerance that the totals get, so a value must come
    // through each format's own number encoding unchanged.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(table->spots[i].oxides, reference[i].oxides);
  }
}

TEST(ReadTableFile, ExtensionDecidesTextOrWorkbook) {
  const auto csv = bytes_of("SiO2,MgO,FeO\n40,45,14\n");
  // The four paths cover an upper-case extension, none at all, backslashes as separators, and a
  // .tsv that really holds commas. Each must lose its folder and extension to give the sample
  // run12.
  for (const std::string path : {"a/run12.CSV", "run12", "C:\\data\\run12.txt", "run12.tsv"}) {
    auto table = read_table_file(path, csv);
    ASSERT_TRUE(table.ok()) << path;
    EXPECT_EQ(table->spots[0].sample, "run12") << path;
  }
  // The extension is matched without regard to case, so these csv bytes go to the workbook reader
  // and are refused instead of being read as text. The message drops the folder /data.
  auto fake = read_table_file("/data/run.XLSX", csv);
  ASSERT_FALSE(fake.ok());
  // rfind with position 0 can only match at the very start, so this is a starts-with test that
  // leaves the rest of the message open.
  EXPECT_EQ(fake.error().rfind("Cannot read run.XLSX: it is not a workbook", 0), 0u) << fake.error();
  // Content decides the workbook format: an ods file named .xls opens.
  auto ods = read_table_file("probe.xls", fixture("probe.ods"));
  ASSERT_TRUE(ods.ok()) << ods.error();
  EXPECT_EQ(ods->spots.size(), 4u);
  // Invalid UTF-8 in a text table is replaced, never refused.
  auto latin1 = read_table_file("t.csv", bytes_of("Comment,SiO2,MgO,FeO\ncaf\xE9,40,45,14\n"));
  ASSERT_TRUE(latin1.ok());
  // \xE9 opens a three-byte UTF-8 sequence, but a comma follows, so that one byte becomes U+FFFD
  // (EF BF BD) and the comma still ends the cell.
  EXPECT_EQ(latin1->spots[0].comment, "caf\xEF\xBF\xBD");
}

TEST(ReadTableFile, NoAnalysesMessage) {
  // Shared by both cases below, so a text table and a workbook must fail with the same words after
  // the file name.
  const std::string sentence = ": a table needs a header row that names the oxides, SiO2 among them.";
  // MgO alone does not make the first line a header; without SiO2 the row below it is never taken
  // as an analysis.
  auto text = read_table_file("x/notes.csv", bytes_of("Sample,MgO\nA,1\n"));
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "No analyses found in notes.csv" + sentence);
  const std::string book = testing::write_xlsx({TestSheet{"notes", {{TestCell::str("only notes")}}}});
  auto workbook = read_table_file("x/notes.xlsx", bytes_of(book));
  ASSERT_FALSE(workbook.ok());
  EXPECT_EQ(workbook.error(), "No analyses found in notes.xlsx" + sentence);
}

TEST(ReadTableFile, SheetsInWorkbookOrderWithColumnsListedOnce) {
  // Builds a header row and one analysis. The formula's cached result is first + 59, the sum of
  // the three oxides: 40 + 45 + 14 = 99 for the first sheet.
  auto sheet = [](std::string name, std::string heading, double first) {
    return TestSheet{std::move(name),
                     {{TestCell::str("SiO2"), TestCell::str("MgO"), TestCell::str(heading), TestCell::str("Total")},
                      {TestCell::num(first), TestCell::num(45), TestCell::num(14), TestCell::formula(first + 59)}}};
  };
  // The sheet called B stands before A, so a reader that sorted sheets by name would fail. The
  // third sheet swaps FeO for Fe2O3 to bring in one new column.
  const std::vector<TestSheet> sheets = {sheet("B later name", "FeO", 40), sheet("A", "FeO", 41),
                                         sheet("C", "Fe2O3", 42)};
  for (const auto& [format, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"xlsx", testing::write_xlsx(sheets)},
                                                        {"xlsb", testing::write_xlsb(sheets)},
                                                        {"ods", testing::write_ods(sheets)},
                                                        {"xls", testing::write_xls(sheets)}}) {
    SCOPED_TRACE(format);
    auto table = read_table_file("t." + format, bytes_of(bytes));
    ASSERT_TRUE(table.ok()) << table.error();
    ASSERT_EQ(table->spots.size(), 3u);
    EXPECT_EQ(table->spots[0].sample, "B later name");
    EXPECT_EQ(table->spots[1].sample, "A");
    EXPECT_EQ(table->spots[2].source, "t." + format + " [C]");
    // 42 + 59 = 101, taken from the result stored with the formula.
    EXPECT_EQ(table->spots[2].total, 101.0);
    // Columns are listed in order of first appearance over all sheets. The second sheet adds none,
    // and the third adds only Fe2O3, which therefore stands after Total although it is the third
    // column of its own sheet.
    EXPECT_EQ(table->columns, (std::vector<ColumnPreview>{{"SiO2", "SiO2 (wt.%)"},
                                                          {"MgO", "MgO (wt.%)"},
                                                          {"FeO", "FeO (wt.%)"},
                                                          {"Total", "reported total"},
                                                          {"Fe2O3", "Fe2O3 (wt.%)"}}));
  }
}

// Truncated and damaged copies of each workbook: a message or a table, never
// a crash or a hang; a file cut short is always refused.
TEST(ReadTableFile, TruncatedAndDamagedWorkbooks) {
  for (const std::string format : {"xlsx", "xlsm", "xlsb", "xls", "ods"}) {
    SCOPED_TRACE(format);
    const std::vector<std::uint8_t> whole = fixture("probe." + format);
    ASSERT_FALSE(whole.empty());
    // Each cut must not be larger than the fixture, or the iterator below would run past its end.
    // Half the file still loses the central directory that a zip keeps at its end.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(8), std::size_t(100), whole.size() / 2}) {
      std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      auto table = read_table_file("t." + format, bytes);
      ASSERT_FALSE(table.ok()) << cut;
      EXPECT_EQ(table.error().rfind("Cannot read t." + format + ": ", 0), 0u) << table.error();
    }
    // The last bytes of a compound file can be padding that nothing needs.
    for (std::size_t cut : {whole.size() - 30, whole.size() - 1}) {
      std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      auto table = read_table_file("t." + format, bytes);
      if (table.ok()) {
        EXPECT_EQ(table->spots.size(), 4u) << cut;
      }
    }
    // Each pass damages a fresh copy at step, step + 331, step + 662 and so on. Steps run 7, 104,
    // 201, ..., so a file of 9700 bytes is read 100 times. Bytes 0 to 6 are never touched, which
    // leaves a zip's opening signature whole and lets the damage reach deeper code.
    for (std::size_t step = 7; step < whole.size(); step += 97) {
      std::vector<std::uint8_t> bytes = whole;
      // XOR with a value other than zero changes the byte whatever it held, so no pass reads an
      // undamaged file.
      for (std::size_t i = step; i < bytes.size(); i += 331) bytes[i] ^= 0x5A;
      (void)read_table_file("t." + format, bytes);
    }
  }
}

// Excel's "CSV UTF-8" starts with a byte-order mark: it is no part of the first heading.
TEST(ReadTableFile, ByteOrderMarkOfATextTable) {
  // If the three bytes EF BB BF stayed in front of Sample, the heading would not match and the
  // sample name would be lost.
  auto with_sample = read_table_file("run.csv", bytes_of("\xEF\xBB\xBFSample,SiO2,MgO,FeO\nA,40,45,14\n"));
  ASSERT_TRUE(with_sample.ok()) << with_sample.error();
  EXPECT_EQ(with_sample->spots[0].sample, "A");
  EXPECT_EQ(with_sample->columns[0], (ColumnPreview{"Sample", "sample name"}));
  // Here the mark stands before SiO2 itself, the heading without which no header row is found. The
  // tabs in a .csv also show that the extension does not fix the separator.
  auto silica_first = read_table_file("run.csv", bytes_of("\xEF\xBB\xBFSiO2\tMgO\tFeO\n40\t45\t14\n"));
  ASSERT_TRUE(silica_first.ok()) << silica_first.error();
  EXPECT_EQ(silica_first->spots[0].oxides[0], (OxidePair{"SiO2", 40.0}));
}

// Every text that comes from a table or its name is UTF-8, or the saved
// project could not be opened again.
TEST(ReadTableFile, TextsAreUtf8WhateverTheFileHolds) {
  // The sheet name matters as well as the cell, because it becomes the spot's sample and part of
  // its source. \xFF can occur nowhere in valid UTF-8.
  const TestSheet sheet{"caf\xE9", {{TestCell::str("SiO2"), TestCell::str("MgO"), TestCell::str("FeO"),
                                     TestCell::str("Comment")},
                                    {TestCell::num(40), TestCell::num(45), TestCell::num(14), TestCell::str("ol \xFF")}}};
  // The csv has no sheet name, so the bad byte sits in its path instead, from which the name,
  // sample and source are made.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"x/t.xlsx", testing::write_xlsx({sheet})},
      {"x/t.xlsx", testing::write_xlsx({sheet}, {.inline_strings = true})},
      {"x/t.ods", testing::write_ods({sheet})},
      {"x/r\xE9sultats.csv", "SiO2,MgO,FeO,Comment\n40,45,14,ol \xFF\n"}};
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    auto table = read_table_file(path, bytes_of(bytes));
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_TRUE(is_valid_utf8(table->name));
    const Spot& spot = table->spots.at(0);
    for (const std::string& text : {spot.sample, spot.source, spot.comment})
      EXPECT_TRUE(is_valid_utf8(text)) << text;
    // One invalid byte gives exactly one replacement character, and the text before it is kept.
    EXPECT_EQ(spot.comment, "ol \xEF\xBF\xBD");
  }
}

// Text tables have the workbooks' cap on analyses; both stop reading as
// soon as it is passed, whatever sheet the analyses stand on.
TEST(ReadTableFile, CapOnAnalysesForEveryKindOfTable) {
  TableReadControl control;
  // The first limit counts analyses and the second oxide values; SIZE_MAX switches the second off
  // here.
  control.limits = {5, SIZE_MAX};
  std::string csv = "SiO2,MgO,FeO\n";
  for (int i = 0; i < 6; ++i) csv += "40,45,14\n";
  auto text = read_table_file("t.csv", bytes_of(csv), control);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Cannot read t.csv: it holds more than 5 analyses, the limit for one table.");
  // One data line is 9 characters with its newline, so cutting 9 leaves 5 analyses. Exactly the
  // limit is still allowed; only the sixth is refused.
  EXPECT_TRUE(read_table_file("t.csv", bytes_of(csv.substr(0, csv.size() - 9)), control).ok());

  // Three analyses of three oxides each. One sheet stays under both limits used below, so only a
  // count kept across sheets can refuse the workbook.
  const TestSheet three{"S", {{TestCell::str("SiO2"), TestCell::str("MgO"), TestCell::str("FeO")},
                              {TestCell::num(40), TestCell::num(45), TestCell::num(14)},
                              {TestCell::num(40), TestCell::num(45), TestCell::num(14)},
                              {TestCell::num(40), TestCell::num(45), TestCell::num(14)}}};
  TestSheet other = three;
  other.name = "T";
  auto book = read_table_file("b.xlsb", bytes_of(testing::write_xlsb({three, other})), control);
  ASSERT_FALSE(book.ok());
  EXPECT_EQ(book.error(), "Cannot read b.xlsb: it holds more than 5 analyses, the limit for one table.");
  // The analyses limit is now off. Two sheets hold 2 x 3 x 3 = 18 oxide values, one more than 17.
  control.limits = {SIZE_MAX, 17};
  book = read_table_file("b.xls", bytes_of(testing::write_xls({three, other})), control);
  ASSERT_FALSE(book.ok());
  EXPECT_EQ(book.error(), "Cannot read b.xls: it holds more than 17 oxide values, the limit for one table.");
}

// The reading can be followed and stopped from another thread.
TEST(ReadTableFile, ProgressAndCancel) {
  const std::string book = testing::write_xlsx({testing::analyses_sheet(3000, 4)});
  std::vector<double> seen;
  TableReadControl control;
  control.progress = [&](double fraction) { seen.push_back(fraction); };
  ASSERT_TRUE(read_table_file("a.xlsx", bytes_of(book), control).ok());
  ASSERT_GE(seen.size(), 2u);
  // is_sorted accepts equal neighbours: a fraction may be reported twice but must never go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0);

  // The control keeps only a pointer to this flag, so the flag has to outlive each read that uses
  // the control.
  std::atomic<bool> cancel{false};
  control.cancel = &cancel;
  // Raising the flag from inside the progress call stops the read partway without a second thread
  // or any timing.
  control.progress = [&](double fraction) {
    if (fraction > 0.3) cancel = true;
  };
  std::string csv = "SiO2,MgO,FeO\n";
  // The rows come to 180,000 bytes, long enough for progress to be reported past 0.3 before the
  // end.
  for (int i = 0; i < 20000; ++i) csv += "40,45,14\n";
  for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{{"a.xlsx", book}, {"a.csv", csv}}) {
    // The previous pass left the flag set; without the reset the csv would be cancelled from the
    // start and not in the middle.
    cancel = false;
    auto table = read_table_file(path, bytes_of(bytes), control);
    ASSERT_FALSE(table.ok()) << path;
    EXPECT_EQ(table.error(), "Reading " + path + " was cancelled.");
  }
}

// What the column check shows of the rows a workbook's reading passed over:
// the first cell that does not read by its sheet, its row in the sheet (not
// in the sheet's text, where empty rows fold) and its heading.
TEST(ReadTableFile, NotesNameTheSheetAndItsRow) {
  std::vector<std::vector<TestCell>> rows = {{TestCell::str("SiO2"), TestCell::str("MgO"), TestCell::str("FeO")},
                                             {TestCell::num(40), TestCell::num(45), TestCell::num(14)}};
  // Adds seven empty rows, 3 to 9, so the next row pushed is row 10 of the sheet. In the folded
  // text it would be only the fourth line.
  rows.resize(9);
  rows.push_back({TestCell::num(40), TestCell::str("<0.01"), TestCell::num(14)});
  // Mean stands under SiO2 and does not read as a number, which makes it the second unread cell
  // and row 11 the second short row.
  rows.push_back({TestCell::str("Mean"), TestCell::num(45), TestCell::num(14)});
  // The leading notes sheet makes sure that the note names the sheet data and counts rows from
  // that sheet's own start.
  const std::vector<TestSheet> sheets = {TestSheet{"first", {{TestCell::str("notes")}}}, TestSheet{"data", rows}};
  for (const std::string format : {"xlsx", "ods", "xls", "xlsb"}) {
    SCOPED_TRACE(format);
    const std::string bytes = format == "xlsx"  ? testing::write_xlsx(sheets)
                              : format == "ods" ? testing::write_ods(sheets)
                              : format == "xls" ? testing::write_xls(sheets)
                                                : testing::write_xlsb(sheets);
    auto table = read_table_file("t." + format, bytes_of(bytes));
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->notes.short_rows, 2u);
    EXPECT_EQ(table->notes.unread_cells, 2u);
    EXPECT_EQ(table->notes.first_unread, (TableReadNotes::Cell{"data", 10, "MgO", "<0.01"}));
  }
}

// When the only sheets that could have held the analyses were passed over as
// damaged, the message says so instead of asking for a header row.
TEST(ReadTableFile, DamagedSheetsAreNamedWhenNothingIsFound) {
  // The header row is sound, but the data row is repeated 2,000,000 times, past the 1,048,576 rows
  // a sheet can have. That damages the sheet, so its header cannot count as found.
  const std::string content =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"Probe\"><table:table-row>"
      "<table:table-cell office:value-type=\"string\"><text:p>SiO2</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>MgO</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>FeO</text:p></table:table-cell></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2000000\"><table:table-cell office:value-type=\"float\" "
      "office:value=\"40\" table:number-columns-repeated=\"3\"/></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  const std::string ods = testing::zip_parts({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                              {"content.xml", content}});
  auto table = read_table_file("bad.ods", bytes_of(ods));
  ASSERT_FALSE(table.ok());
  EXPECT_EQ(table.error(),
            "No analyses found in bad.ods: the sheet Probe is damaged and was passed over (a cell lies beyond the "
            "last row or column a sheet can have).");
}

}  // namespace
}  // namespace quarvel
