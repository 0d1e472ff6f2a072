/*
 * Runs the import command in-process, with string streams in place of the terminal, and checks its
 * exit status, listing and messages. The listing goes to standard output and the picture count and
 * errors to standard error, so the two are compared separately. Workbook writers are passed in as
 * lambdas, which lets a test see whether the writer was asked and make it fail. The line-level
 * tests call the CSV helpers directly and read their output back with a small parser kept here.
 */
#include "commands/import_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/temp_folder.h"

namespace quarvel {
namespace {

// The path comes from the build as a macro, so the tests do not depend on the working directory.
const std::string DATA = QUARVEL_TEST_DATA_DIR;

// A newline at the end of the text adds no empty line, so a listing of 25 analyses counts as 26
// lines with its header.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fields of one CSV line, with quoted fields unquoted.
std::vector<std::string> csv_fields(const std::string& line) {
  // Starts with one empty field, so an empty line gives one field and a trailing comma gives an
  // empty last one. The tests count on this when they expect seven fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote inside a quoted field stands for one quote. The second is skipped, or it
      // would be taken for the closing one: "a""b" in quotes reads as a"b.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The total is set apart from the oxides and need not be their sum, so the total rule can be
// tested without touching the composition.
Spot spot_with(std::vector<OxidePair> oxides, double total, std::string comment = "") {
  Spot spot;
  spot.sample = "S";
  spot.no = 3;
  spot.oxides = std::move(oxides);
  spot.total = total;
  spot.comment = std::move(comment);
  return spot;
}

// The demo session holds 25 analyses, listed below one header line. The first row has a total
// inside the lab range and the eighth, at 95.627, one outside it, so both wordings are seen on
// real data.
TEST(ImportCommand, ListsTheDemoSession) {
  std::ostringstream out, err;
  EXPECT_EQ(run_import_command({"quarvel", "import", DATA + "/session_demo"}, out, err), 0);
  EXPECT_EQ(err.str(), "1 BSE images with calibration\n");
  const auto lines = lines_of(out.str());
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "sample,no,total,suggested,total_rule,mg_number,evidence");

  const auto first = csv_fields(lines[1]);
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[0], "DEMO_0001_QNT");
  EXPECT_EQ(first[1], "1");
  EXPECT_EQ(first[2], "99.342");
  EXPECT_EQ(first[3], "Olivine");
  EXPECT_EQ(first[4], "total in lab range");
  EXPECT_EQ(first[5], "85.0");
  // Only the start of the evidence is compared, since more may follow the first reason.
  EXPECT_EQ(first[6].rfind("Olivine: named in the point's comment \"ol\"", 0), 0u) << first[6];

  const auto low_total = csv_fields(lines[8]);
  EXPECT_EQ(low_total[1], "8");
  EXPECT_EQ(low_total[2], "95.627");
  EXPECT_EQ(low_total[4], "total outside lab range");
}

// A folder that is not there (a typo in a script) fails with the system's
// reason; nothing is listed and no workbook is written.
TEST(ImportCommand, FolderThatCannotBeListedFails) {
  const quarvel::testing::TempFolder temp;
  const std::string file = temp / "notes.txt";
  std::ofstream(file) << "not a folder";
  const struct {
    std::string folder, reason;
  } cases[] = {
      {temp / "no_such_folder", std::strerror(ENOENT)},
      {file, std::strerror(ENOTDIR)},
  };
  for (const auto& c : cases) {
    bool asked = false;
    // This writer would succeed, so a command that went on after the failed listing would set the
    // flag and leave a workbook behind.
    const auto writer = [&](const std::vector<Spot>&, const std::vector<Image>&) -> Result<std::string> {
      asked = true;
      return std::string("PK");
    };
    const std::string workbook = temp / "out.xlsx";
    std::ostringstream out, err;
    EXPECT_EQ(run_import_command({"quarvel", "import", c.folder, "--xlsx", workbook}, out, err, writer), 101);
    EXPECT_EQ(err.str(), "cannot read " + c.folder + ": " + c.reason + "\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(asked);
    EXPECT_FALSE(std::filesystem::exists(workbook));
  }
}

// An empty folder is not an error: the status is 0 and the picture count is still printed.
TEST(ImportCommand, EmptyFolderPrintsOnlyTheHeader) {
  const quarvel::testing::TempFolder temp;
  std::ostringstream out, err;
  EXPECT_EQ(run_import_command({"quarvel", "import", temp.path.string()}, out, err), 0);
  EXPECT_EQ(out.str(), "sample,no,total,suggested,total_rule,mg_number,evidence\n");
  EXPECT_EQ(err.str(), "0 BSE images with calibration\n");
}

// Both ends of the range, 98.5 and 101.5, belong to it, and 101.5001 is already outside. The
// oxides here add up to 99.0 throughout, so the rule looks at the stated total and not at their
// sum.
TEST(ImportListingLine, TotalRuleBoundsAndMgNumber) {
  const std::vector<OxidePair> olivine = {{"SiO2", 40.0}, {"MgO", 45.0}, {"FeO", 14.0}};
  EXPECT_EQ(csv_fields(import_listing_line(spot_with(olivine, 101.5, "ol")))[4], "total in lab range");
  EXPECT_EQ(csv_fields(import_listing_line(spot_with(olivine, 101.5001, "ol")))[4], "total outside lab range");
  EXPECT_EQ(csv_fields(import_listing_line(spot_with(olivine, 98.5, "ol")))[4], "total in lab range");

  // Neither MgO nor FeOT: an empty field between two commas; NaN total.
  const std::string line = import_listing_line(spot_with({{"SiO2", 99.0}}, std::nan(""), ""));
  const auto fields = csv_fields(line);
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[2], "NaN");
  EXPECT_EQ(fields[5], "");
  // The Mg number is the molar share of Mg in Mg plus Fe, in percent. 40.304 of MgO and 71.844 of
  // FeO are one mole each, so 100 * 1 / (1 + 1) = 50.0. Iron given as zero still counts as present
  // and yields 100.0, unlike the empty field when both are missing.
  EXPECT_EQ(mg_number_text(spot_with({{"MgO", 40.304}, {"Fe2O3", 0.0}}, 0)), "100.0");
  EXPECT_EQ(mg_number_text(spot_with({{"MgO", 40.304}, {"FeO", 71.844}}, 0)), "50.0");
}

// csv_field adds quotes only when the text holds a comma, a quote or a line break, while
// csv_quoted adds them even to an empty string. Both double the quotes inside.
TEST(ImportListingLine, FieldsWithCommasAndQuotesStayOneField) {
  EXPECT_EQ(csv_field("DEMO_0001_QNT"), "DEMO_0001_QNT");
  EXPECT_EQ(csv_field("run 7, rim"), "\"run 7, rim\"");
  EXPECT_EQ(csv_field("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csv_quoted(""), "\"\"");
  EXPECT_EQ(csv_quoted("say \"ol\""), "\"say \"\"ol\"\"\"");

  Spot spot = spot_with({{"SiO2", 40.0}, {"MgO", 45.0}, {"FeO", 14.0}}, 99.0, "ol \"crack\"");
  spot.sample = "A,\"B\"";
  const auto fields = csv_fields(import_listing_line(spot));
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[0], "A,\"B\"");
  // After unquoting, the comment's own quotes are back as typed, inside the pair the evidence puts
  // around the comment.
  EXPECT_NE(fields[6].find("\"ol \"crack\"\""), std::string::npos) << fields[6];
}

TEST(ImportCommand, WorkbookOption) {
  const std::string folder = DATA + "/session_demo";
  {
    // Without a workbook writer the option fails instead of passing for success.
    std::ostringstream out, err;
    EXPECT_EQ(run_import_command({"quarvel", "import", folder, "--xlsx", "/nonexistent/out.xlsx"}, out, err), 101);
    EXPECT_EQ(err.str(), "1 BSE images with calibration\nExcel export failed: this build of quarvel cannot write workbooks yet\n");
    EXPECT_EQ(out.str(), "");
  }
  {
    std::ostringstream out, err;
    const auto failing = [](const std::vector<Spot>&, const std::vector<Image>&) -> Result<std::string> {
      return Error{"no sheet"};
    };
    EXPECT_EQ(run_import_command({"quarvel", "import", folder, "--xlsx", "out.xlsx"}, out, err, failing), 101);
    EXPECT_EQ(err.str(), "1 BSE images with calibration\nExcel export failed: no sheet\n");
  }
  {
    // Filled by the writer, and reset by neither of the two runs below. The 25 seen after the
    // first one shows that the workbook is made before its file is opened.
    std::size_t analyses = 0;
    const auto writer = [&](const std::vector<Spot>& spots, const std::vector<Image>&) -> Result<std::string> {
      analyses = spots.size();
      return std::string("PK");
    };
    std::ostringstream out, err;
    EXPECT_EQ(run_import_command({"quarvel", "import", folder, "--xlsx", "/nonexistent/dir/out.xlsx"}, out, err, writer),
              101);
    EXPECT_EQ(analyses, 25u);
    // The system's reason ends this message, so only the part before it is compared.
    EXPECT_EQ(err.str().rfind("1 BSE images with calibration\ncannot write /nonexistent/dir/out.xlsx: ", 0), 0u);

    const std::string file = ::testing::TempDir() + "/quarvel_import_test.xlsx";
    std::ostringstream out2, err2;
    EXPECT_EQ(run_import_command({"quarvel", "import", folder, "--xlsx", file}, out2, err2, writer), 0);
    std::ifstream written(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "PK");
    EXPECT_EQ(lines_of(out2.str()).size(), 26u);
    std::remove(file.c_str());
  }
  {
    // "--xlsx" as the last argument names no file: refused as with `run`.
    std::ostringstream out, err;
    EXPECT_EQ(run_import_command({"quarvel", "import", folder, "--xlsx"}, out, err), 101);
    // The picture count comes first, so the folder has been read by the time the missing name is
    // reported. Standard output stays empty, as it does for a failed export.
    EXPECT_EQ(err.str(), "1 BSE images with calibration\n--xlsx needs the name of the workbook file after it\n");
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace quarvel
