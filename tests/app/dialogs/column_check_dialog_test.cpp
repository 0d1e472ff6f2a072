/*
 * Checks the notes shown before a table is imported, first as plain strings and then in a running
 * window. The text tests build a PendingTable by hand and compare what each wording function
 * returns, with nullopt where there is nothing to say. The window tests feed tables through
 * AppHarness, dropped as files, queued directly or sent on the files channel, and look up the
 * drawn text after some frames. Tables wait in app.import_queue, whose first entry is the one on
 * show, and Import or Cancel brings up the next.
 */
#include "app/dialogs/column_check_dialog.h"

#include <GLFW/glfw3.h>

#include "app/widgets/theme.h"
#include "app/app_test_support.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::write_file;

// The name is a Windows path so that the heading test shows backslashes being treated as
// separators: only run12.csv is left. Spots and notes keep their defaults until a test fills them.
PendingTable table_with(std::vector<ColumnPreview> columns) {
  PendingTable table;
  table.name = "C:\\lab\\run12.csv";
  table.columns = std::move(columns);
  return table;
}

TEST(ColumnCheckTexts, IronTotalAndUnreadNotes) {
  struct Case {
    std::vector<std::string> read_as;
    std::optional<std::string> iron;
  };
  const std::string both = "FeO and Fe2O3 are both present: iron is summed as FeOT = FeO + 0.89981 x Fe2O3.";
  const std::string ferric = "Iron is reported as Fe2O3: it is converted to FeOT (x 0.89981).";
  // Column order does not matter, and a total form such as FeOT or FeO* counts as FeO. With both
  // forms of iron the note describes a sum, so FeO 12 and Fe2O3 2 would give 12 + 0.89981 x 2 =
  // 13.8.
  const std::vector<Case> cases = {
      {{"SiO2 (wt.%)", "Fe2O3 (wt.%)", "FeO (wt.%)"}, both},
      {{"Fe2O3 (wt.%)", "FeOT (wt.%)"}, both},
      {{"FeO* (wt.%)", "Fe2O3T (wt.%)"}, both},
      {{"SiO2 (wt.%)", "Fe2O3 (wt.%)"}, ferric},
      {{"Fe2O3 (wt.%)", "FeO(t) (wt.%)"}, ferric},  // "feo(" is not one of the FeO forms
      {{"FeO (wt.%)", "MgO (wt.%)"}, std::nullopt},
      {{"Fe (wt.%)"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<ColumnPreview> columns;
    for (const std::string& r : c.read_as) columns.push_back({r, r});
    EXPECT_EQ(iron_note(table_with(columns)), c.iron) << c.read_as.front();
  }

  // An empty second string marks a column that was not read. Such columns go to unread_columns and
  // are absent from column_check_rows.
  PendingTable table = table_with({{"Point", "point number"}, {"SiO2", "SiO2 (wt.%)"}, {"LOI", ""}, {"Fe", ""}});
  Spot first;
  first.sample = "run12";
  first.no = 7;
  first.total = 99.456;
  table.spots.push_back(first);
  EXPECT_EQ(column_check_heading(table), "run12.csv: 1 analyses");
  EXPECT_EQ(first_analysis_line(table), "First analysis: run12/7, total 99.46 wt.%");
  EXPECT_EQ(column_check_rows(table), (std::vector<std::pair<std::string, std::string>>{
                                          {"Point", "point number"}, {"SiO2", "SiO2 (wt.%)"}}));
  // The note follows the columns, not the analyses: the spot already has a total of 99.456, yet
  // the note goes away only once a reported total column is added.
  EXPECT_EQ(total_note(table), "No Total column: the total is the sum of the oxide columns.");
  EXPECT_EQ(unread_columns(table), (std::vector<std::string>{"LOI", "Fe"}));
  table.columns.push_back({"Total", "reported total"});
  EXPECT_EQ(total_note(table), std::nullopt);
  table.spots.clear();
  EXPECT_EQ(first_analysis_line(table), std::nullopt);
}

// Under the first analysis the window says what the reading passed over.
TEST(ColumnCheckTexts, RowsAndCellsPassedOver) {
  PendingTable table = table_with({{"SiO2", "SiO2 (wt.%)"}});
  EXPECT_EQ(passed_over_line(table), std::nullopt);
  EXPECT_EQ(unread_cells_line(table), std::nullopt);
  struct Case {
    std::size_t summary, short_rows;
    std::string line;
  };
  // A part whose count is zero is left out, and the leading number is the sum of both, as in 2 + 3
  // = 5.
  for (const Case& c : std::vector<Case>{
           {1, 0, "Passed over 1 row: 1 summary row (Mean, Std, ...)."},
           {0, 1, "Passed over 1 row: 1 with fewer than three oxide values."},
           {2, 3, "Passed over 5 rows: 2 summary rows (Mean, Std, ...), 3 with fewer than three oxide values."}}) {
    table.notes.summary_rows = c.summary;
    table.notes.short_rows = c.short_rows;
    EXPECT_EQ(passed_over_line(table), c.line);
  }
  table.notes.unread_cells = 1;
  // The cell holds sheet, row, column and text. An empty sheet name leaves the sheet out of the
  // line.
  table.notes.first_unread = TableReadNotes::Cell{"", 4, "MgO", "n.d."};
  EXPECT_EQ(unread_cells_line(table), "1 oxide cell is not a number and was left out: row 4, MgO, \"n.d.\".");
  table.notes.unread_cells = 12;
  // Long cell text is cut to its first 40 characters, so these 45 end in three dots inside the
  // quotes.
  table.notes.first_unread = TableReadNotes::Cell{"glass", 10, "Na2O", std::string(45, 'x')};
  EXPECT_EQ(unread_cells_line(table), "12 oxide cells are not numbers and were left out; the first: sheet glass, row 10, "
                                      "Na2O, \"" + std::string(40, 'x') + "...\".");
}

struct ColumnCheckWindow : ::testing::Test {
  AppHarness h;
  // A dropped file is known by its path, so the content has to be on disk before the drop is
  // handed to the driver.
  DroppedFile drop_file(const std::string& name, const std::string& content) {
    const std::string path = h.temp / name;
    write_file(path, content);
    return DroppedFile{path, name};
  }
  bool window_shows(const std::string& heading) const {
    return h.find(COLUMN_CHECK_TITLE) != nullptr && h.find(heading) != nullptr;
  }
};

// Three files dropped at once come up one after another in arrival order;
// the window stays through Escape and clicks outside.
TEST_F(ColumnCheckWindow, ThreeTablesOneAfterAnother) {
  // Starting on another page makes the move to Analyses on Import visible.
  h.app.page = Page::Charge;
  h.frames(1);
  // The quoted comma in a.csv must stay within one field, or its numbers would shift by a column.
  h.driver.drop({drop_file("a.csv", "Comment,SiO2,Fe2O3,FeO\n\"ol, core\",40,2,12\n"),
                 drop_file("b.csv", "SiO2,MgO,FeO,Total\n50,8,10,99\n51,8,10,99\n"),
                 drop_file("c.tsv", "SiO2\tMgO\tCaO\tLOI\n50\t8\t10\t1\n")});
  h.frames(4);
  ASSERT_EQ(h.app.import_queue.size(), 3u);
  EXPECT_TRUE(window_shows("a.csv: 1 analyses"));
  EXPECT_NE(h.find("FeO and Fe2O3 are both present: iron is summed as FeOT = FeO + 0.89981 x Fe2O3."), nullptr);
  EXPECT_NE(h.find("No Total column: the total is the sum of the oxide columns."), nullptr);
  EXPECT_NE(h.find("Column in the file"), nullptr);
  EXPECT_NE(h.find("Fe2O3 (wt.%)"), nullptr);

  h.key(GLFW_KEY_ESCAPE);
  h.driver.click(ImVec2(5, 5), h.ui);
  h.frames(2);
  EXPECT_TRUE(window_shows("a.csv: 1 analyses"));

  // The button answers for the first table only. click runs two frames afterwards, enough for the
  // next table to be on show when its heading is looked up.
  h.click("Import", "button");
  EXPECT_EQ(h.app.doc.spots.size(), 1u);
  EXPECT_EQ(h.app.doc.spots[0].spot.comment, "ol, core");
  EXPECT_EQ(h.app.status, "Imported 1 analyses; skipped 0 already present.");
  EXPECT_EQ(h.app.page, Page::Analyses);
  EXPECT_TRUE(window_shows("b.csv: 2 analyses"));
  EXPECT_EQ(h.find("No Total column: the total is the sum of the oxide columns."), nullptr);

  // b.csv holds two analyses, so an unchanged count of one shows that Cancel dropped them.
  h.click("Cancel", "button");
  EXPECT_EQ(h.app.status, "b.csv was not imported.");
  EXPECT_EQ(h.app.doc.spots.size(), 1u);
  EXPECT_TRUE(window_shows("c.tsv: 1 analyses"));
  EXPECT_NE(h.find("Not read (not an oxide wt.% column):"), nullptr);
  EXPECT_NE(h.find("LOI"), nullptr);

  h.click("Import", "button");
  EXPECT_TRUE(h.app.import_queue.empty());
  h.frames(2);
  EXPECT_EQ(h.find(COLUMN_CHECK_TITLE), nullptr);
  // One analysis came from a.csv and one from c.tsv. With no sample column, the sample name is the
  // file name without its extension.
  EXPECT_EQ(h.app.doc.spots.size(), 2u);
  EXPECT_EQ(h.app.doc.spots[1].spot.sample, "c");
}

// A European table with a summary row and cells that are not numbers: the
// window tells the loss before Import.
TEST_F(ColumnCheckWindow, ShowsWhatTheReadingPassedOver) {
  h.frames(1);
  // Semicolons separate the fields and commas mark decimals. Row 2 has three oxides and is kept;
  // row 3 loses MgO to n.d., which leaves two, so it is passed over; row 4 is the Mean. The n.d.
  // cell is still counted although its row is dropped.
  h.driver.drop({drop_file("eu.csv",
                           "Label;SiO2;MgO;FeO\n;40,1;45,2;14\n;40,2;n.d.;14,1\nMean;40,15;45,2;14,05\n")});
  h.frames(3);
  ASSERT_TRUE(window_shows("eu.csv: 1 analyses"));
  EXPECT_NE(h.find("Passed over 2 rows: 1 summary row (Mean, Std, ...), 1 with fewer than three oxide values."),
            nullptr);
  EXPECT_NE(h.find("1 oxide cell is not a number and was left out: row 3, MgO, \"n.d.\"."), nullptr);
}

// A table queued before the panels were ever drawn (the window program's
// first frame) must not trip the toolkit's modal checks.
TEST_F(ColumnCheckWindow, ShowsOnTheVeryFirstFrame) {
  const std::string csv = "SiO2,MgO,FeO\n40,45,14\n";
  queue_table_pick(h.app, "first.csv", std::vector<std::uint8_t>(csv.begin(), csv.end()));
  h.frames(3);
  EXPECT_TRUE(window_shows("first.csv: 1 analyses"));
}

TEST_F(ColumnCheckWindow, UnreadableTablesReportAndQueueNothing) {
  h.frames(1);
  // Each file fails in its own way: plain text under a workbook's name, and a table with no oxides
  // in its header. The status holds only the later message, so the workbook is sent again alone
  // below.
  h.driver.drop({drop_file("fake.xlsx", "SiO2,MgO,FeO\n40,45,14\n"), drop_file("notes.csv", "just,notes\n")});
  h.frames(3);
  EXPECT_TRUE(h.app.import_queue.empty());
  EXPECT_EQ(h.app.status,
            "No analyses found in notes.csv: a table needs a header row that names the oxides, SiO2 among them.");
  EXPECT_EQ(h.find(COLUMN_CHECK_TITLE), nullptr);
  h.app.files.send(FilePick{"x/fake.xlsx", FileKind::Table, {'S', 'i', 'O', '2'}});
  h.frames(1);
  EXPECT_EQ(h.app.status.rfind("Cannot read fake.xlsx: it is not a workbook", 0), 0u) << h.app.status;
}

}  // namespace
}  // namespace quarvel
