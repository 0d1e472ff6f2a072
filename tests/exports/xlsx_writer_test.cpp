/*
 * Builds small workbooks, saves them to bytes and reads those bytes back, so the checks see the
 * finished file and not the writer's own state. The write and set calls return an optional error,
 * which makes EXPECT_FALSE the check for success, while add_sheet and save return a result asked
 * with ok(). Each fixture test points TMPDIR at a private folder and counts or lists what a
 * workbook leaves there once its scope has closed. Row and column numbers start at 0.
 */
#include "exports/xlsx_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "xlsx_read.h"
#include "xml_strict.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::CellKind;
using testing::read_workbook;

// Each test process gets its own temporary folder, so leftovers can be counted.
class XlsxWriterTest : public ::testing::Test {
 protected:
  // The old value is copied into a string at once, because the pointer from getenv may no longer
  // be valid after setenv.
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    previous_ = base != nullptr ? std::optional<std::string>(base) : std::nullopt;
    // temp_directory_path consults TMPDIR on POSIX systems, so this path has to be worked out
    // before the variable is redirected.
    folder_ = fs::temp_directory_path() / ("xlsx-writer-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (previous_)
      ::setenv("TMPDIR", previous_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(folder_);
  }
  std::size_t leftovers() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }
  fs::path folder_;
  // Empty when TMPDIR was not set at all; TearDown must then unset it, since an empty value is a
  // different state.
  std::optional<std::string> previous_;
};

// The writing workbook lives in an inner scope and the bytes are moved out of it, so the folder
// count and the read-back happen after its destructor has run.
TEST_F(XlsxWriterTest, CellsReadBackWithKindBoldAndExactValues) {
  std::vector<std::uint8_t> bytes;
  {
    XlsxWorkbook book;
    // The time is in seconds since 1970: 1,800,000,000 is 20,833 days and 8 hours, the
    // 2027-01-15T08:00:00Z expected below.
    ASSERT_FALSE(book.set_properties("Quarvel user", 1'800'000'000));
    auto first = book.add_sheet("First");
    auto second = book.add_sheet("Second");
    ASSERT_TRUE(first.ok() && second.ok());
    // 0.1 + 0.2 needs 17 significant digits; cut to 16 it would be 0.3, a different double. The
    // read-back compares without tolerance, so such a loss fails.
    EXPECT_FALSE(book.write_number(*first, 0, 0, 0.1 + 0.2));
    EXPECT_FALSE(book.write_number(*first, 0, 1, 123456789.123456789));
    EXPECT_FALSE(book.write_number(*first, 0, 2, 1e-7));
    // Column 27 is AB, which covers cell references with two letters.
    EXPECT_FALSE(book.write_number(*first, 0, 27, 2.0 / 3.0));
    EXPECT_FALSE(book.write_text(*first, 1, 0, "Pressure", true));
    EXPECT_FALSE(book.write_text(*first, 1, 1, "1.5 GPa \xC2\xB1 0.1"));
    // A sheet has no number for NaN, so the cell is stored as the text NaN and reads back as Text.
    EXPECT_FALSE(book.write_number(*first, 2, 0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(book.write_formula(*first, 9, 3, "=A1+B1", 0.1 + 0.2 + 123456789.123456789));
    EXPECT_FALSE(book.set_column_width(*first, 0, 34));
    EXPECT_FALSE(book.write_text(*second, 0, 0, "only"));
    auto saved = book.save();
    ASSERT_TRUE(saved.ok()) << saved.error();
    bytes = std::move(*saved);
  }
  EXPECT_EQ(leftovers(), 0u);
  const auto book = read_workbook(bytes);
  ASSERT_EQ(book.names(), (std::vector<std::string>{"First", "Second"}));
  const auto& s = book.sheets[0];
  ASSERT_NE(s.at(0, 0), nullptr);
  EXPECT_EQ(s.at(0, 0)->kind, CellKind::Number);
  EXPECT_EQ(s.at(0, 0)->number, 0.1 + 0.2);
  EXPECT_EQ(s.at(0, 1)->number, 123456789.123456789);
  EXPECT_EQ(s.at(0, 2)->number, 1e-7);
  EXPECT_EQ(s.at(0, 27)->number, 2.0 / 3.0);
  EXPECT_EQ(s.at(1, 0)->kind, CellKind::Text);
  EXPECT_TRUE(s.at(1, 0)->bold);
  EXPECT_FALSE(s.at(1, 1)->bold);
  EXPECT_EQ(s.at(1, 1)->text, "1.5 GPa \xC2\xB1 0.1");
  EXPECT_EQ(s.at(2, 0)->kind, CellKind::Text);
  EXPECT_EQ(s.at(2, 0)->text, "NaN");
  ASSERT_NE(s.at(9, 3), nullptr);
  EXPECT_EQ(s.at(9, 3)->kind, CellKind::Formula);
  EXPECT_EQ(s.at(9, 3)->formula, "=A1+B1");
  EXPECT_EQ(s.at(9, 3)->number, 0.1 + 0.2 + 123456789.123456789);
  EXPECT_DOUBLE_EQ(s.widths.at(0), 34.0 + 0.7109375);  // Excel stores the padded width
  EXPECT_EQ(book.sheets[1].str(0, 0), "only");
  EXPECT_EQ(book.author, "Quarvel user");
  EXPECT_EQ(book.created, "2027-01-15T08:00:00Z");
}

// The properties once also named "Microsoft Excel" as the application, a
// last editor and a modification time: library defaults nobody set.
TEST_F(XlsxWriterTest, PropertiesHoldOnlyTheAuthorAndTheCreationTime) {
  XlsxWorkbook book;
  ASSERT_FALSE(book.set_properties("Quarvel user & <lab>", 1'800'000'000));
  ASSERT_TRUE(book.add_sheet("Inputs").ok());
  auto bytes = book.save();
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const auto read = read_workbook(*bytes);
  EXPECT_EQ(read.author, "Quarvel user & <lab>");
  EXPECT_EQ(read.created, "2027-01-15T08:00:00Z");
  for (const char* part : {"docProps/core.xml", "docProps/app.xml"}) {
    SCOPED_TRACE(part);
    ASSERT_EQ(read.parts.count(part), 1u);
    EXPECT_EQ(testing::strict_xml_error(read.parts.at(part)), "");
  }
  pugi::xml_document core, app;
  ASSERT_TRUE(core.load_string(read.parts.at("docProps/core.xml").c_str()));
  ASSERT_TRUE(app.load_string(read.parts.at("docProps/app.xml").c_str()));
  std::vector<std::string> core_elements;
  for (const auto& child : core.child("cp:coreProperties").children()) core_elements.emplace_back(child.name());
  EXPECT_EQ(core_elements, (std::vector<std::string>{"dc:creator", "dcterms:created"}));
  // Without this check the next one could pass for nothing: pugixml gives an empty node for a
  // missing root, whose first child is empty too.
  ASSERT_TRUE(app.child("Properties"));
  EXPECT_TRUE(app.child("Properties").first_child().empty()) << read.parts.at("docProps/app.xml");
}

// Inputs comes first so the table can clash with it, once exactly and once in other letter case.
// The refusals must leave the workbook usable, which the last two lines show.
TEST_F(XlsxWriterTest, SheetNamesTheSpreadsheetRefusesAreErrors) {
  XlsxWorkbook book;
  ASSERT_TRUE(book.add_sheet("Inputs").ok());
  struct Case {
    std::string name;
    std::string message_part;
  };
  // The long name is three runs of ten letters plus two digits, 32 characters. The last two names
  // hold U+0001 and U+FFFF, which XML cannot carry.
  const Case cases[] = {
      {"", "not blank"},
      {"   ", "not blank"},
      {"Fit: [x]", "does not allow"},
      {"a/b", "does not allow"},
      {"'quoted", "apostrophe"},
      {"abcdefghijabcdefghijabcdefghij12", "31 characters"},
      {"Inputs", "used twice"},
      {"INPUTS", "used twice"},
      {"Fit\x01", "cannot store"},
      {"Fit \xEF\xBF\xBF", "cannot store"},
  };
  for (const auto& c : cases) {
    auto sheet = book.add_sheet(c.name);
    ASSERT_FALSE(sheet.ok()) << c.name;
    EXPECT_NE(sheet.error().find(c.message_part), std::string::npos) << sheet.error();
  }
  EXPECT_TRUE(book.add_sheet("abcdefghijabcdefghijabcdefghij1").ok());  // 31 is allowed
  EXPECT_TRUE(book.save().ok());
}

// Limits are tried at their edge: 32,767 characters pass and 32,768 do not, and since rows count
// from 0, row 1,048,576 is the first past the end.
TEST_F(XlsxWriterTest, CellsTheSpreadsheetCannotHoldAreErrors) {
  XlsxWorkbook book;
  auto sheet = book.add_sheet("S");
  ASSERT_TRUE(sheet.ok());
  EXPECT_FALSE(book.write_text(*sheet, 0, 0, std::string(32767, 'a')));
  auto too_long = book.write_text(*sheet, 1, 0, std::string(32768, 'a'));
  ASSERT_TRUE(too_long.has_value());
  EXPECT_NE(too_long->message.find("32,767"), std::string::npos) << too_long->message;
  auto beyond = book.write_number(*sheet, 1'048'576, 0, 1.0);
  ASSERT_TRUE(beyond.has_value());
  EXPECT_NE(beyond->message.find("beyond the last row"), std::string::npos) << beyond->message;
  // The workbook has one sheet, so a handle with index 5 matches none and must come back as an
  // error.
  EXPECT_TRUE(book.write_number(XlsxSheet{5}, 0, 0, 1.0).has_value());
}

TEST_F(XlsxWriterTest, NothingIsLeftBehindWhenAWorkbookIsAbandonedOrSavedTwice) {
  {
    XlsxWorkbook book;
    ASSERT_TRUE(book.add_sheet("S").ok());
    EXPECT_FALSE(book.add_sheet("S").ok());
    EXPECT_EQ(leftovers(), 1u);  // the private folder while the workbook lives
  }
  EXPECT_EQ(leftovers(), 0u);
  {
    XlsxWorkbook book;
    ASSERT_TRUE(book.add_sheet("S").ok());
    EXPECT_TRUE(book.save().ok());
    // A successful save finishes the workbook: a second save and a later add_sheet both return
    // errors.
    EXPECT_FALSE(book.save().ok());
    EXPECT_FALSE(book.add_sheet("T").ok());
  }
  EXPECT_EQ(leftovers(), 0u);
}

// A writer killed before it could clean up leaves its private folder; the
// next workbook removes it, and nothing that merely looks like it.
TEST_F(XlsxWriterTest, LeftoverFoldersOfKilledWritersGoAtTheNextWorkbook) {
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  const auto make_folder = [&](const std::string& name, bool old) {
    fs::create_directories(folder_ / name);
    std::ofstream(folder_ / name / "workbook.xlsx") << "partial";
    // Set last, because creating the file inside updates the folder's modification time.
    if (old) fs::last_write_time(folder_ / name, two_days_ago);
  };
  make_folder("quarvel-xlsx-AbC123", true);      // a killed writer's: removed
  make_folder("quarvel-xlsx-Fresh1", false);     // may belong to a writer at work
  make_folder("quarvel-xlsx-longer-name", true);  // not a name the writer makes
  make_folder("quarvel-test-AbC123", true);
  make_folder("quarvel-xlsx-Nested", true);       // the writer never makes subfolders
  fs::create_directories(folder_ / "quarvel-xlsx-Nested" / "inner");
  // Creating the inner folder made this one look new again. Without setting the time back it would
  // be kept for its age, and the subfolder would prove nothing.
  fs::last_write_time(folder_ / "quarvel-xlsx-Nested", two_days_ago);
  std::ofstream(folder_ / "quarvel-xlsx-File01") << "a file, not a folder";
  fs::last_write_time(folder_ / "quarvel-xlsx-File01", two_days_ago);
  make_folder("elsewhere", true);
  // The link has a fitting name and an old target; neither the link nor the contents of the folder
  // behind it may go.
  fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "quarvel-xlsx-Link01");
  // Someone else's folder, when this test may hand one over.
  make_folder("quarvel-xlsx-Theirs", true);
  // Giving a folder to another user normally needs privilege. When that fails the folder still
  // belongs to this user and would count as a leftover, so it is taken out of the test.
  const bool given_away = ::chown((folder_ / "quarvel-xlsx-Theirs").c_str(), 65534, 65534) == 0;
  if (!given_away) fs::remove_all(folder_ / "quarvel-xlsx-Theirs");

  {
    XlsxWorkbook book;
    ASSERT_TRUE(book.add_sheet("S").ok());
    EXPECT_TRUE(book.save().ok());
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"elsewhere",           "quarvel-test-AbC123", "quarvel-xlsx-File01",
                                       "quarvel-xlsx-Fresh1", "quarvel-xlsx-Link01", "quarvel-xlsx-Nested",
                                       "quarvel-xlsx-longer-name"};
  if (given_away) expected.push_back("quarvel-xlsx-Theirs");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  // The names alone would not reveal a folder that was emptied but kept, so a file inside is
  // checked too.
  EXPECT_TRUE(fs::exists(folder_ / "elsewhere" / "workbook.xlsx"));
  EXPECT_TRUE(fs::exists(folder_ / "quarvel-xlsx-Nested" / "workbook.xlsx"));
  EXPECT_TRUE(fs::exists(folder_ / "quarvel-xlsx-Fresh1" / "workbook.xlsx"));
}

TEST_F(XlsxWriterTest, InvalidUtf8IsRepairedBeforeItReachesTheFile) {
  XlsxWorkbook book;
  auto sheet = book.add_sheet("S");
  ASSERT_TRUE(sheet.ok());
  // The byte FF cannot occur in UTF-8; it becomes U+FFFD, the bytes EF BF BD, and the write still
  // succeeds.
  EXPECT_FALSE(book.write_text(*sheet, 0, 0, "ok\xFF"));
  auto bytes = book.save();
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(read_workbook(*bytes).sheets[0].str(0, 0), "ok\xEF\xBF\xBD");
}

TEST_F(XlsxWriterTest, TextsReadBackUnchanged) {
  // Spreadsheet files write special characters as _xHHHH_, so a typed _x0041_ stored as it is
  // would read back as A. The last text holds lookalikes with too few or non-hex digits. The
  // second is split because the hex escape would otherwise swallow the b.
  const std::string texts[] = {"_x0041_ stays as typed", "a\x01" "b\tc", "A&B <tag> \"q\"", "_x00_ _xZZZZ_ x_"};
  XlsxWorkbook book;
  auto sheet = book.add_sheet("A&B");
  ASSERT_TRUE(sheet.ok());
  for (std::uint32_t r = 0; r < std::size(texts); ++r) EXPECT_FALSE(book.write_text(*sheet, r, 0, texts[r]));
  auto bytes = book.save();
  ASSERT_TRUE(bytes.ok());
  const auto read = read_workbook(*bytes);
  EXPECT_EQ(read.sheets[0].name, "A&B");
  for (std::uint32_t r = 0; r < std::size(texts); ++r) EXPECT_EQ(read.sheets[0].str(r, 0), texts[r]);
}

// U+FFFE, U+FFFF and control characters are valid UTF-8 but not XML: a part
// holding one raw is refused by XML parsers, so the spreadsheet cannot open
// the file. They are stored escaped and read back as typed.
TEST_F(XlsxWriterTest, CharactersXmlCannotCarryAreEscapedAndEveryPartParses) {
  // _x0041 followed by the escape _x0001_ gives _x0041_x0001_, whose first seven characters would
  // decode to A unless the typed underscore is escaped too. XML parsers turn CR LF into LF, so the
  // CR needs an escape as well. The text with a NUL is given its length, 10, because it would
  // otherwise end there.
  const std::string texts[] = {
      "run \xEF\xBF\xBE id",
      "\xEF\xBF\xBF",
      "bell\x07",
      std::string("nul\0inside", 10),
      "cr\r\nlf",
      "_xABCD\xEF\xBF\xBE",  // a literal sequence that the escape after it would complete
      "_x0041\x01",
      "\xEF\xBF\xBD and \xEF\xBF\xBC stay",  // the characters next to them are ordinary
  };
  XlsxWorkbook book;
  auto sheet = book.add_sheet("S");
  ASSERT_TRUE(sheet.ok());
  for (std::uint32_t r = 0; r < std::size(texts); ++r) EXPECT_FALSE(book.write_text(*sheet, r, 0, texts[r]));
  // Where no escape exists the writer refuses instead of writing a broken part.
  const auto formula = book.write_formula(*sheet, 20, 0, "=\"\xEF\xBF\xBE\"", 0.0);
  ASSERT_TRUE(formula.has_value());
  EXPECT_NE(formula->message.find("cannot store"), std::string::npos) << formula->message;
  // Properties are refused in the same way, and neither refusal may spoil the workbook, which
  // still has to save.
  EXPECT_TRUE(book.set_properties("me\x02", 0).has_value());
  auto bytes = book.save();
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const auto read = read_workbook(*bytes);
  for (const auto& [name, xml] : read.parts) {
    if (name.ends_with(".xml") || name.ends_with(".rels")) {
      EXPECT_EQ(testing::strict_xml_error(xml), "") << name;
    }
  }
  for (std::uint32_t r = 0; r < std::size(texts); ++r) EXPECT_EQ(read.sheets[0].str(r, 0), texts[r]) << r;
}

// For a finite number, an empty result means its usual text is already exact. At 16 significant
// digits 2/3 is 0.6666666666666666, still the same double, while 0.1 + 0.2 shrinks to 0.3 and
// needs the 17-digit text.
TEST(ExactNumberText, OnlyNumbersTheLibraryWouldRoundNeedIt) {
  EXPECT_FALSE(exact_number_text(0.5).has_value());
  EXPECT_FALSE(exact_number_text(2.0 / 3.0).has_value());
  EXPECT_FALSE(exact_number_text(-0.0).has_value());
  EXPECT_EQ(exact_number_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_FALSE(exact_number_text(std::numeric_limits<double>::infinity()).has_value());
}

}  // namespace
}  // namespace quarvel
