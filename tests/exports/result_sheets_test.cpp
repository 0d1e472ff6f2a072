/*
 * Checks how report rows become workbook sheets. One part writes text rows with typed cells and
 * bold headings, and the other cuts a single report into named sheets at its section titles. The
 * writing tests save a workbook to bytes and read it back, so they see what a spreadsheet program
 * would find in the cells rather than the writer's own state.
 */
#include "exports/result_sheets.h"

#include <gtest/gtest.h>

#include "xlsx_read.h"

namespace quarvel {
namespace {

using testing::CellKind;
using testing::read_workbook;
using testing::ReadWorkbook;

// Writes the sheets, saves and reads back. A status that holds a value is a refusal; its message
// is read only when the check fails, so an empty status is never dereferenced. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
ReadWorkbook written(const std::vector<RowsSheet>& sheets) {
  XlsxWorkbook book;
  for (const auto& s : sheets) {
    auto status = write_rows_sheet(book, s.name, s.rows);
    EXPECT_FALSE(status) << status->message;
  }
  auto bytes = book.save();
  EXPECT_TRUE(bytes.ok());
  return read_workbook(*bytes);
}

TEST(ReadsAsNumber, FollowsTheNumberRule) {
  // The whole text must be a decimal number, with an optional sign and at least one digit, or a
  // name for infinity or not-a-number in either case. Blanks, commas, hexadecimal and "nan(1)" are
  // refused, though strtod would take some of them.
  for (const char* yes : {"1200", "+4", "-0.5", "1e-3", "1E+3", ".5", "5.", "NaN", "inf", "-Infinity", "nan"})
    EXPECT_TRUE(reads_as_number(yes)) << yes;
  for (const char* no : {"", " 12", "12 ", "12,5", "1,200", "+", "-", ".", "1e", "e3", "0x10", "nan(1)", "1.5 GPa"})
    EXPECT_FALSE(reads_as_number(no)) << no;
}

TEST(WriteRowsSheet, NumbersTextsAndHeadingRows) {
  // A row is a heading when it has two or more cells and none reads as a number. "1.5 GPa" and an
  // empty cell do not read as numbers, so those rows are bold, while "1200" makes its row plain.
  const std::vector<TextRow> rows = {
      {"Phase mass balance and Fe deficit report"},
      {"Pressure", "1.5 GPa"},
      {"Temperature", "1200"},
      {"Run ID", ""},
      {},
      {"Fe deficit (% of initial Fe)", "undefined (no initial Fe)"},
      {"small", "1e-3", " 12", "12,5", "+4"},
      {"x", "NaN", "-inf"},
  };
  const auto book = written({{"Inputs", rows}});
  ASSERT_EQ(book.names(), std::vector<std::string>{"Inputs"});
  const auto& s = book.sheets[0];
  EXPECT_EQ(s.at(0, 0)->kind, CellKind::Text);
  EXPECT_FALSE(s.at(0, 0)->bold);  // one cell is never a heading
  EXPECT_TRUE(s.at(1, 0)->bold);
  EXPECT_TRUE(s.at(1, 1)->bold);
  EXPECT_FALSE(s.at(2, 0)->bold);
  EXPECT_EQ(s.at(2, 1)->kind, CellKind::Number);
  EXPECT_EQ(s.at(2, 1)->number, 1200.0);
  EXPECT_TRUE(s.at(3, 0)->bold);
  EXPECT_EQ(s.at(3, 1), nullptr);  // empty text writes nothing
  EXPECT_EQ(s.at(4, 0), nullptr);  // the empty row keeps its place
  EXPECT_TRUE(s.at(5, 0)->bold);
  EXPECT_TRUE(s.at(5, 1)->bold);
  EXPECT_EQ(s.at(6, 1)->number, 0.001);
  EXPECT_EQ(s.at(6, 2)->kind, CellKind::Text);
  // Text that is not a number keeps its leading blank.
  EXPECT_EQ(s.at(6, 2)->text, " 12");
  EXPECT_EQ(s.at(6, 3)->text, "12,5");
  EXPECT_EQ(s.at(6, 4)->number, 4.0);
  EXPECT_FALSE(s.at(6, 0)->bold);
  // Not finite: written as text, yet the row is no heading.
  EXPECT_EQ(s.at(7, 1)->kind, CellKind::Text);
  EXPECT_EQ(s.at(7, 1)->text, "NaN");
  EXPECT_EQ(s.at(7, 2)->text, "-inf");
  EXPECT_FALSE(s.at(7, 0)->bold);
  EXPECT_FALSE(s.at(7, 1)->bold);
}

TEST(WriteRowsSheet, ColumnAIsWideAlsoOnAnEmptySheet) {
  const auto book = written({{"Empty", {}}});
  EXPECT_NEAR(book.sheets[0].widths.at(0), 34.7, 0.1);
}

TEST(WriteRowsSheet, WriterRefusalsEndTheSheet) {
  XlsxWorkbook book;
  EXPECT_FALSE(write_rows_sheet(book, "A", {}));
  auto twice = write_rows_sheet(book, "A", {});
  ASSERT_TRUE(twice);
  EXPECT_NE(twice->message.find("used twice"), std::string::npos);
  // 40000 characters exceed what one cell can hold. The earlier refusal of the name does not carry
  // over: this call reports its own reason.
  auto long_text = write_rows_sheet(book, "B", {{"x", std::string(40000, 'y')}});
  ASSERT_TRUE(long_text);
  EXPECT_NE(long_text->message.find("32,767"), std::string::npos);
}

TEST(CutReportRows, SectionTitlesOpenSheets) {
  const std::vector<TextRow> report = {
      {"Phase mass balance and Fe deficit report"},
      {"Run ID", "R1"},
      {},
      {"Fit: Wet_MB"},
      {"Phase", "Yield"},
      {},
      {"Fit: Closed, Fe included"},
      {"Fit:"},
      {"CIPW"},
      {"Fit: Dry_MB", "extra"},
      {},
      {"Fe restoration from Dry_MB (conditional sensitivity model)"},
      {"K_D line"},
      {},
      {"Monte Carlo"},
      {},
      {"CIPW norm (Hollocher workbook steps after Johannsen 1931; volatile-free, normalised to 100 %; Fe3+/total Fe = 0)"},
      {"Quartz", "1.2"},
  };
  const auto sheets = cut_report_rows(report);
  std::vector<std::string> names;
  for (const auto& s : sheets) names.push_back(s.name);
  // Sheet names are short forms, since a sheet name may have at most 31 characters; the full title
  // stays as the first row of its sheet.
  EXPECT_EQ(names, (std::vector<std::string>{"Inputs", "Wet_MB", "Closed_Fe", "Fe_restore", "Monte_Carlo", "CIPW"}));
  EXPECT_EQ(sheets[0].rows.size(), 3u);  // heading, run id, and the empty row before the first title
  EXPECT_EQ(sheets[1].rows.front(), TextRow{"Fit: Wet_MB"});
  EXPECT_EQ(sheets[2].rows.front(), TextRow{"Fit: Closed, Fe included"});
  // The title, the three rows that open nothing and the empty row make five. An empty row stays
  // with the section before it.
  EXPECT_EQ(sheets[2].rows.size(), 5u);  // "Fit:", "CIPW" and a two-cell row open nothing
  EXPECT_EQ(sheets[3].rows.back(), TextRow{});
  EXPECT_EQ(sheets[5].rows.back(), (TextRow{"Quartz", "1.2"}));
}

TEST(CutReportRows, WithoutTitlesEverythingIsInputs) {
  const std::vector<TextRow> report = {{"Phase mass balance and Fe deficit report"}, {"Bulk error", "No material"}};
  const auto sheets = cut_report_rows(report);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, "Inputs");
  EXPECT_EQ(sheets[0].rows, report);
  // Even an empty report gives one sheet.
  EXPECT_EQ(cut_report_rows({}).size(), 1u);
}

}  // namespace
}  // namespace quarvel
