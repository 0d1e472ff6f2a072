#include "core/instruments/analysis_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarvel {
namespace {

using Kind = ColumnKind::Kind;

TEST(SplitTableRow, DelimiterChosenPerLine) {
  EXPECT_EQ(split_table_row("a,b\tc,d"), (std::vector<std::string>{"a,b", "c,d"}));
  EXPECT_EQ(split_table_row(" \"SiO2\" , 50.1 ,"), (std::vector<std::string>{"SiO2", "50.1", ""}));
  EXPECT_EQ(split_table_row(""), (std::vector<std::string>{""}));
  EXPECT_EQ(split_table_row(" \" x \" "), (std::vector<std::string>{"x"}));
  EXPECT_EQ(split_table_row("a, b \r"), (std::vector<std::string>{"a", "b"}));
  // Quotes that do not start a cell are stripped at its ends only.
  EXPECT_EQ(split_table_row("x\"y\",z\""), (std::vector<std::string>{"x\"y", "z"}));
}

TEST(SplitTableRow, QuotedCellsAsStandardCsv) {
  struct Case {
    std::string row;
    std::vector<std::string> cells;
  };
  const std::vector<Case> cases = {
      {"1,\"ol, core\",40.1", {"1", "ol, core", "40.1"}},
      {"\"SEM,EMP\",2", {"SEM,EMP", "2"}},
      {"\"say \"\"hi\"\"\",3", {"say \"hi\"", "3"}},
      {"\"\"\"quoted\",4", {"\"quoted", "4"}},     // a doubled quote at the start
      {"\"\",5", {"", "5"}},                     // an empty quoted cell
      {"  \" padded \"  ,6", {"padded", "6"}},    // quoted cells are trimmed too
      {"\"a\"b,7", {"ab", "7"}},                  // text after the closing quote is kept
      {"\"a\tb\",c", {"a\tb", "c"}},              // a tab inside quotes keeps the comma
      {"\"a,b\"\tc", {"a,b", "c"}},                // tab-separated with a quoted comma
      {"\"unclosed,1,2", {"unclosed", "1", "2"}},  // no closing quote: the plain rule
  };
  for (const Case& c : cases) EXPECT_EQ(split_table_row(c.row), c.cells) << c.row;
}

TEST(SplitTableRows, QuotedLineBreakContinuesTheRow) {
  const std::string text = "a,\"ol\ncore\",b\r\n\"x\r\ny\",1\r\nlast";
  EXPECT_EQ(split_table_rows(text), (std::vector<std::vector<std::string>>{
                                        {"a", "ol\ncore", "b"}, {"x\r\ny", "1"}, {"last"}}));
  EXPECT_EQ(split_table_rows("a\n\nb\n"), (std::vector<std::vector<std::string>>{{"a"}, {""}, {"b"}}));
  EXPECT_TRUE(split_table_rows("").empty());
  // An unclosed quote keeps the rest of the text in lines of their own.
  EXPECT_EQ(split_table_rows("\"a,b\nc,d\n"), (std::vector<std::vector<std::string>>{{"a", "b"}, {"c", "d"}}));
}

TEST(ReadSpotTable, QuotedCellsKeepTheColumnsInPlace) {
  const std::string text =
      "Point,Comment,Method,SiO2,MgO,FeO,Total\n"
      "1,\"ol, core\",\"SEM,EMP\",40.1,45.2,14.0,99.3\n"
      "2,\"rim \"\"bright\"\"\nnear melt\",EMP,40.2,45.1,14.1,\n";
  const auto spots = read_spot_table(text, "t.csv");
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_EQ(spots[0].comment, "ol, core");
  EXPECT_EQ(spots[0].oxides, (std::vector<OxidePair>{{"SiO2", 40.1}, {"MgO", 45.2}, {"FeO", 14.0}}));
  EXPECT_EQ(spots[0].total, 99.3);
  EXPECT_EQ(spots[1].no, 2u);
  EXPECT_EQ(spots[1].comment, "rim \"bright\"\nnear melt");
  EXPECT_EQ(spots[1].oxides[2], (OxidePair{"FeO", 14.1}));
  const auto preview = preview_table_columns("\"Comment, free\",SiO2\n");
  ASSERT_EQ(preview.size(), 2u);
  EXPECT_EQ(preview[0].column, "Comment, free");
}

TEST(ClassifyColumn, Headings) {
  struct Case {
    std::string heading;
    bool mass;
    std::string read_as;
  };
  const std::vector<Case> cases = {
      {"Point", false, "point number"},
      {"No.", false, "point number"},
      {"Point #", false, "point number"},  // blanks are removed from the key
      {"X", false, "stage X (mm)"},
      {"z", false, "stage Z (mm)"},
      {"Sample Name", false, "sample name"},
      {"DataSet/Point", false, "sample name"},
      {"Date/Time", false, "date and time"},
      {"Phase", false, "comment"},
      {"Group", false, "group"},
      {"Total", false, "reported total"},
      {"Total (wt%)", false, ""},  // key total(wt%) and no oxide shape
      {"Al2O3 (wt%)", false, "Al2O3 (wt.%)"},
      {"FeOT (wt.%)", false, "FeOT (wt.%)"},
      {"Oxide MgO", false, "MgO (wt.%)"},
      {"SiO2 wt%", false, "SiO2 (wt.%)"},
      {"SiO2(mass%)", false, "SiO2 (wt.%)"},
      {"Cl", false, "Cl (wt.%)"},
      {"FeO*", false, "FeO* (wt.%)"},
      {"NiO", false, "NiO (wt.%)"},
      {"Fe", false, ""},
      {"LOI", false, ""},
      {"Sum", false, ""},
      {"sio2", false, ""},  // the formula shape is case-sensitive
      {"SiO2(Mass%)", true, "SiO2 (wt.%)"},
      {"Total(Mass%)", true, "reported total"},
      {"Comment", true, "comment"},
      {"Y", true, "stage Y (mm)"},
      {"Sample", true, ""},  // not allowed in the mass layout
      {"SiO2", true, ""},
      {"(Mass%)", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(column_read_as(classify_column(c.heading, c.mass)), c.read_as) << c.heading;
  EXPECT_EQ(classify_column("Al2O3 (wt%)", false), (ColumnKind{Kind::Oxide, 0, "Al2O3"}));
}

TEST(ReadSpotTable, MassLayoutExport) {
  const std::string text =
      "Point,SiO2(Mass%),Al2O3(Mass%),FeO(Mass%),MgO(Mass%),Total(Mass%),Comment,X,Y,Z,Sample\n"
      "1,40.1,0.02,14.0,45.2,99.32,ol,10.5,20.25,11,S1\n"
      "P2,40.0,0.01,14.1,,54.11,,10.5,20.25,\n";
  const auto spots = read_spot_table(text, "run.csv");
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_EQ(spots[0].no, 1u);
  EXPECT_EQ(spots[0].oxides, (std::vector<OxidePair>{{"SiO2", 40.1}, {"Al2O3", 0.02}, {"FeO", 14.0}, {"MgO", 45.2}}));
  EXPECT_EQ(spots[0].total, 99.32);
  EXPECT_EQ(spots[0].comment, "ol");
  EXPECT_EQ(*spots[0].stage, (std::array<double, 3>{10.5, 20.25, 11.0}));
  EXPECT_EQ(spots[0].sample, "");  // Sample is not read in this layout
  EXPECT_EQ(spots[0].source, "run.csv");
  // Unreadable point label: its position; empty MgO left out; empty Z: no stage.
  EXPECT_EQ(spots[1].no, 2u);
  EXPECT_EQ(spots[1].oxides.size(), 3u);
  EXPECT_EQ(spots[1].total, 54.11);
  EXPECT_FALSE(spots[1].stage.has_value());
}

TEST(ReadSpotTable, DefaultsSummaryRowsAndTotals) {
  const std::string text =
      "Group: A-12\tSample::  run 7 \n"
      "Sample,SiO2,TiO2,MgO,Total (wt%),Total,Group,Comment,Time\n"
      ",50,1,8,59,,,,\n"
      "s2,50,1,8,0,0,B,\"ol crack\",2026/01/15 10:01\n"
      "s3,50,1,8,,99.1,,,\n"
      "Mean,50,1,8,,,,,\n"
      "x,Std Dev,1,1\n"
      ",50,1,,,,,,\n"                // only two oxide values: dropped
      "Group: A-12\n"                 // below the header an ordinary row: dropped
      "s4,50,x,8,,inf,,,\n";          // the unreadable oxide leaves two: dropped
  const auto spots = read_spot_table(text, "t");
  ASSERT_EQ(spots.size(), 3u);
  EXPECT_EQ(spots[0].group, "A-12");
  EXPECT_EQ(spots[0].sample, "run 7");
  EXPECT_EQ(spots[0].no, 1u);
  EXPECT_EQ(spots[0].total, 59.0);  // sum of the oxides; the "Total (wt%)" column is not read
  EXPECT_EQ(spots[1].group, "B");
  EXPECT_EQ(spots[1].sample, "s2");
  EXPECT_EQ(spots[1].comment, "ol crack");
  EXPECT_EQ(spots[1].time, "2026/01/15 10:01");
  EXPECT_EQ(spots[1].no, 2u);
  EXPECT_EQ(spots[1].total, 59.0);  // a total of 0 gives the sum
  EXPECT_EQ(spots[2].total, 99.1);
  EXPECT_EQ(spots[2].no, 3u);
}

TEST(ReadSpotTable, RowsWithoutHeaderAndSeveralBlocks) {
  const std::string text =
      "1,2,3,4\n"
      "No,SiO2,MgO,FeO\n"
      "5,40,45,14\n"
      "No,SiO2,MgO,CaO,Total\n"
      "9,50,8,10,99\n"
      "+7,50,8,10,0\n";
  const auto spots = read_spot_table(text, "t");
  ASSERT_EQ(spots.size(), 3u);
  EXPECT_EQ(spots[0].no, 5u);
  EXPECT_EQ(spots[0].oxides.back().first, "FeO");
  EXPECT_EQ(spots[1].oxides.back().first, "CaO");
  EXPECT_EQ(spots[1].total, 99.0);
  EXPECT_EQ(spots[2].no, 7u);
  EXPECT_EQ(spots[2].total, 68.0);
  EXPECT_TRUE(read_spot_table("", "t").empty());
  EXPECT_TRUE(read_spot_table("a,b,c\n1,2,3\n", "t").empty());
}

TEST(PreviewTableColumns, DistinctHeadingsInOrder) {
  const std::string text =
      "Point,SiO2,Al2O3 (wt%),,Fe\n"
      "1,2,3,,4\n"
      "Point,SiO2,Extra\n";
  const auto preview = preview_table_columns(text);
  EXPECT_EQ(preview, (std::vector<ColumnPreview>{{"Point", "point number"},
                                                 {"SiO2", "SiO2 (wt.%)"},
                                                 {"Al2O3 (wt%)", "Al2O3 (wt.%)"},
                                                 {"Fe", ""},
                                                 {"Extra", ""}}));
}

// What a European spreadsheet writes and copies: tab- or semicolon-separated
// text with decimal commas. The comma is a decimal point wherever it is not
// the delimiter; a file whose header has semicolons but neither tabs nor
// commas is read as semicolon-separated.
TEST(ReadSpotTable, SemicolonsAndDecimalCommas) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<double> first;  // oxide values of the first analysis
    std::size_t analyses;
  };
  const std::vector<Case> cases = {
      {"tab", "Point\tSiO2\tMgO\tFeO\tTotal\n1\t40,12\t45,2\t14\t99,52\n2\t40\t45\t14\t\n", {40.12, 45.2, 14.0}, 2},
      {"semicolon", "Point;SiO2;MgO;FeO;Total\n1;40,12;45,2;14;99,52\n2;40;45;14;\n", {40.12, 45.2, 14.0}, 2},
      {"semicolon, quoted", "\"Point\";\"SiO2\";\"MgO\";\"FeO\";\"Total\"\r\n1;\"40,12\";45,2;14;99,52\r\n", {40.12, 45.2, 14.0}, 1},
      {"semicolon, comment with a comma", "Comment;SiO2;MgO;FeO;Total\nol, core;40,12;45,2;14;99,52\n", {40.12, 45.2, 14.0}, 1},
      // In comma-separated text a decimal comma splits the cell: nothing is guessed.
      {"comma", "SiO2,MgO,FeO,Total\n\"40,12\",45.2,14,99.52\n40,45,14,\n", {40.0, 45.0, 14.0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto spots = read_spot_table(c.text, "t");
    ASSERT_EQ(spots.size(), c.analyses);
    ASSERT_EQ(spots[0].oxides.size(), c.first.size());
    for (std::size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(spots[0].oxides[k].second, c.first[k]);
    if (c.name != "comma") {
      EXPECT_EQ(spots[0].total, 99.52);
    }
  }
  const auto semicolons = read_spot_table(cases[3].text, "t");
  EXPECT_EQ(semicolons[0].comment, "ol, core");
  EXPECT_EQ(preview_table_columns(cases[1].text)[1], (ColumnPreview{"SiO2", "SiO2 (wt.%)"}));
  // A semicolon inside a comma-separated file changes nothing.
  EXPECT_EQ(split_table_row("a;b,SiO2"), (std::vector<std::string>{"a;b", "SiO2"}));
  EXPECT_EQ(split_table_row("SiO2;MgO"), (std::vector<std::string>{"SiO2", "MgO"}));
  EXPECT_EQ(split_table_row("notes; more"), (std::vector<std::string>{"notes; more"}));
}

// Summary labels stand before the oxide columns; a comment "Std" on a
// secondary standard stands after them and is data. What the reading passes
// over is counted for the column check, with the first cell it could not read.
TEST(SpotTableReader, NotesOfRowsAndCellsPassedOver) {
  const std::string text =
      "Point,Label,SiO2,MgO,FeO,Comment\n"
      "1,,40.1,45.2,14.0,Std\n"      // a secondary standard: kept
      "2,Mean,40.1,45.2,14.0,\n"     // summary: passed over
      "3,,40.1,n.d.,14.0,\n"         // two oxide values: passed over
      "4,,<0.01,45.2,14.0,\n"        // two oxide values: passed over
      ",,,,,\n"                      // blank: not counted
      "5,,40.1,45.2,14.0,max\n";     // kept
  SpotTableReader reader("t.csv", {}, {});
  std::size_t pos = 0;
  for (std::size_t row = 1; pos < text.size(); ++row) pos = reader.read_text_row(text, pos, row);
  ASSERT_EQ(reader.spots().size(), 2u);
  EXPECT_EQ(reader.spots()[0].comment, "Std");
  EXPECT_EQ(reader.spots()[1].no, 5u);
  TableReadNotes expected;
  expected.summary_rows = 1;
  expected.short_rows = 2;
  expected.unread_cells = 2;
  expected.first_unread = TableReadNotes::Cell{"", 4, "MgO", "n.d."};
  EXPECT_EQ(reader.notes(), expected);

  // A workbook's repeated row counts as many rows; the sheet is named.
  SpotTableReader sheet("b.ods [S]", {}, "S");
  sheet.read_line("SiO2\tMgO\tFeO", 1);
  sheet.read_line("40\tn.d.\t14", 7, 3);
  sheet.read_line("Mean\t45\t14", 10, 2);
  // "Mean" stands in an oxide column: there it is a cell that does not read.
  EXPECT_EQ(sheet.notes().summary_rows, 0u);
  EXPECT_EQ(sheet.notes().short_rows, 5u);
  EXPECT_EQ(sheet.notes().unread_cells, 5u);
  EXPECT_EQ(sheet.notes().first_unread, (TableReadNotes::Cell{"S", 7, "MgO", "n.d."}));
}

// A reader stops at its limits, before the analysis that would pass them.
TEST(SpotTableReader, StopsAtItsLimits) {
  const std::string text = "SiO2,MgO,FeO,CaO\n1,2,3,4\n1,2,3,4\n1,2,3,4\n";
  struct Case {
    TableLimits limits;
    SpotTableReader::Stop stop;
    std::size_t analyses;
  };
  for (const Case& c : std::vector<Case>{{{2, SIZE_MAX}, SpotTableReader::Stop::Analyses, 2},
                                         {{SIZE_MAX, 10}, SpotTableReader::Stop::OxideValues, 2},
                                         {{3, 12}, SpotTableReader::Stop::None, 3}}) {
    SpotTableReader reader("t", c.limits);
    std::size_t pos = 0;
    for (std::size_t row = 1; pos < text.size(); ++row) pos = reader.read_text_row(text, pos, row);
    EXPECT_EQ(reader.stopped(), c.stop);
    EXPECT_EQ(reader.spots().size(), c.analyses);
  }
  // Repeats stop there too.
  SpotTableReader repeated("t", {5, SIZE_MAX});
  repeated.read_line("SiO2\tMgO\tFeO", 1);
  repeated.read_line("1\t2\t3", 2, 1u << 20);
  EXPECT_EQ(repeated.stopped(), SpotTableReader::Stop::Analyses);
  EXPECT_EQ(repeated.spots().size(), 5u);
}

}  // namespace
}  // namespace quarvel
