/*
 * Runs the run command in-process on project files and checks its exit status, report and error
 * text. Most cases use the synthetic example or an altered copy of it, while the others use files
 * made to be unreadable or unparsable. The workbook writer reaches the command through
 * CommandServices, so tests can replace it, make it fail or leave it out. The first and last tests
 * cover the steps before that: recognising a command in the arguments, and telling the caller when
 * there is none.
 */
#include "commands/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_read.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

const std::string EXAMPLE = std::string(QUARVEL_TEST_DATA_DIR) + "/../../data/examples/synthetic-example.quarvel";

// The status starts at -1 so that an Outcome not yet filled in does not look like success.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Each call has its own streams, so the texts of two runs can be compared as a whole.
Outcome run(const std::vector<std::string>& args, const CommandServices& services = {}) {
  std::ostringstream out, err;
  Outcome o;
  o.status = run_command(args, out, err, services);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// Gives each test a folder of its own, named after the test, for the files it makes.
class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quarvel-run-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The seed in the name is 0 unless the tests are shuffled, so the same name returns in later
    // runs. Clearing the folder first removes what an interrupted run left behind, which would
    // upset the count of files in the workbook test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Replaces a file of that name if there is one. The stream is a temporary that closes at the end
  // of its statement, so the content is on disk before the path is returned.
  std::string file(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  fs::path dir_;
};

// The command must be the first argument after the program's name, in lower case, with at least
// one more after it. Otherwise the result is empty, and a project that happens to be followed by
// "run" is not a command.
TEST(CommandOf, RunAndImportNeedAnArgumentAfterThem) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(command_of(Args{"quarvel", "run", "p.quarvel"}), Command::Run);
  EXPECT_EQ(command_of(Args{"quarvel", "import", "folder", "--xlsx", "x.xlsx"}), Command::Import);
  EXPECT_FALSE(command_of(Args{"quarvel", "run"}));
  EXPECT_FALSE(command_of(Args{"quarvel"}));
  EXPECT_FALSE(command_of(Args{"quarvel", "Run", "p.quarvel"}));
  EXPECT_FALSE(command_of(Args{"quarvel", "p.quarvel", "run"}));
}

TEST_F(RunCommand, PrintsTheReportOfTheSyntheticExample) {
  const Outcome o = run({"quarvel", "run", EXAMPLE});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("Phase mass balance and Fe deficit report\n", 0), 0u);
  // Melt 0.60 and olivine 0.36 account for 13.2 of the 17.2 wt.% FeOT loaded.
  for (const char* fit : {"\nFit: Wet_MB\n", "\nFit: Dry_MB\n"}) {
    const std::size_t at = o.out.find(fit);
    ASSERT_NE(at, std::string::npos) << fit;
    // Limits the search to the text just after this fit's heading, so that the figures of one fit
    // are less easily taken for those of the other. Near the end of the report substr simply
    // returns what is left.
    const std::string block = o.out.substr(at, 1200);
    EXPECT_NE(block.find("\nMelt,0.600000,"), std::string::npos) << block;
    EXPECT_NE(block.find("\nOlivine,0.360000,"), std::string::npos) << block;
    // The missing iron is 17.2 - 13.2 = 4.0 wt.%, and 4.0 / 17.2 gives 23.255814 %.
    EXPECT_NE(block.find("\nFe deficit (% of initial Fe),23.255814\n"), std::string::npos) << block;
  }
  EXPECT_NE(o.out.find("\nFe restoration from Wet_MB (conditional sensitivity model)\n"), std::string::npos);
  EXPECT_EQ(o.out.find("Monte Carlo on"), std::string::npos);
  EXPECT_NE(o.out.find("\n\"CIPW norm ("), std::string::npos);
  EXPECT_EQ(o.out.back(), '\n');
}

// The report names its seed, 20261202, and a new run of the same project must give the same text
// to the last byte.
TEST_F(RunCommand, MonteCarloIsAddedAndRepeatable) {
  const Outcome first = run({"quarvel", "run", EXAMPLE, "--mc"});
  const Outcome second = run({"quarvel", "run", "--mc", EXAMPLE} /* project file is argument 2 */);
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.out.find("\nMonte Carlo on Wet_MB (uncertainty of the means)\nSeed,20261202\n"), std::string::npos)
      << first.out;
  EXPECT_EQ(run({"quarvel", "run", EXAMPLE, "--mc"}).out, first.out);
  // "--mc" in place of the project file is read as the file name.
  EXPECT_EQ(second.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(second.err.rfind("cannot read --mc: ", 0), 0u);
}

TEST_F(RunCommand, UnreadableOrUnparsableFileStops) {
  const std::string missing = (dir_ / "missing.quarvel").string();
  Outcome o = run({"quarvel", "run", missing});
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "cannot read " + missing + ": No such file or directory\n");

  // A folder opens on some systems and fails only on reading, so it has its own case beside the
  // missing file.
  o = run({"quarvel", "run", dir_.string()});
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(o.err, "cannot read " + dir_.string() + ": Is a directory\n");

  // Valid JSON of the wrong shape, a number where the project should be, is reported as not being
  // a project file, with the position. The column is left open here.
  const std::string corrupt = file("corrupt.quarvel", "{\"project\": 12}");
  o = run({"quarvel", "run", corrupt});
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind(corrupt + " is not a project file: ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find(" at line 1 column "), std::string::npos) << o.err;

  const std::string empty = file("empty.quarvel", "");
  o = run({"quarvel", "run", empty});
  EXPECT_EQ(o.err, empty + " is not a project file: EOF while parsing a value at line 1 column 0\n");

  // The byte 0xff cannot occur in UTF-8. The file is refused as unreadable before any parsing, so
  // the message begins with "cannot read" and not with the one for a bad project.
  const std::string binary = file("binary.quarvel", "{\"project\xff\": 1}");
  o = run({"quarvel", "run", binary});
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(o.err.rfind("cannot read " + binary + ": ", 0), 0u) << o.err;
}

TEST_F(RunCommand, FailedEvaluationIsReportedWithStatusZero) {
  // The default project has no starting composition.
  const std::string text = *read_regular_file(EXAMPLE);
  std::string blank = text;
  // The example's starting composition is 50.4, 17.2 and 32.4, which add up to 100. Setting the
  // first occurrence of each to zero leaves a project that still parses but has nothing to
  // evaluate.
  const std::size_t at = blank.find("50.4");
  ASSERT_NE(at, std::string::npos);
  blank.replace(at, 4, "0.0");
  for (const char* v : {"17.2", "32.4"}) blank.replace(blank.find(v), 4, "0.0");
  const Outcome o = run({"quarvel", "run", file("blank.quarvel", blank)});
  // The file was read and a report printed, so the status is 0. The error is a line of the report,
  // in place of the fits, and standard error stays empty.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("\nBulk error,Starting material A: enter the composition\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Fit: "), std::string::npos);
}

TEST_F(RunCommand, WorkbookOption) {
  CommandServices services;
  std::string seen_run_id;
  // Captures seen_run_id by reference to show that the writer receives the project that was read.
  // With a failed evaluation it returns an error, so the successful run below also shows that the
  // evaluation was passed on.
  services.write_workbook = [&](const Doc& doc, const ProjectEvaluation& evaluation) -> Result<std::string> {
    seen_run_id = doc.project.meta.run_id;
    if (!evaluation.ok()) return Error{"no evaluation"};
    return std::string("PK\x03\x04 workbook bytes");
  };

  // "--xlsx" as the last argument names no workbook: a requested output that
  // was not made must not look like success.
  Outcome o = run({"quarvel", "run", EXAMPLE, "--xlsx"}, services);
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "--xlsx needs the name of the workbook file after it\n");

  const std::string workbook = (dir_ / "out.xlsx").string();
  // The workbook already exists, so the run must replace it. It is also the only file in the
  // folder, which is why one entry is expected afterwards.
  file("out.xlsx", "old content that is replaced");
  o = run({"quarvel", "run", EXAMPLE, "--xlsx", workbook, "--mc"}, services);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(seen_run_id, "Synthetic example");
  EXPECT_EQ(*read_regular_file(workbook), std::string("PK\x03\x04 workbook bytes"));
  EXPECT_NE(o.out.find("Monte Carlo on"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left

  const std::string unwritable = (dir_ / "no-such-folder" / "out.xlsx").string();
  o = run({"quarvel", "run", EXAMPLE, "--xlsx", unwritable}, services);
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  // The report is held back until the workbook is written, so a failed export prints none of it.
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "cannot write " + unwritable + ": No such file or directory\n");

  services.write_workbook = [](const Doc&, const ProjectEvaluation&) -> Result<std::string> {
    return Error{"sheet name too long"};
  };
  // The writer fails before there is anything to store, so the workbook of the earlier run must
  // still be there byte for byte.
  o = run({"quarvel", "run", EXAMPLE, "--xlsx", workbook}, services);
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(o.err, "Excel export failed: sheet name too long\n");
  EXPECT_EQ(*read_regular_file(workbook), std::string("PK\x03\x04 workbook bytes"));  // left as it was

  // Without a workbook writer in the program the request fails plainly.
  o = run({"quarvel", "run", EXAMPLE, "--xlsx", workbook}, CommandServices{});
  EXPECT_EQ(o.status, EXIT_COMMAND_FAILED);
  EXPECT_EQ(o.err.rfind("Excel export failed: ", 0), 0u);
}

// The result is optional: no value means that the caller should open the window, while a status of
// 0 is a value and means that a command ran.
TEST(RunCommandLine, WindowUnlessACommand) {
  std::ostringstream out, err;
  EXPECT_FALSE(run_command_line({"quarvel"}, out, err, {}));
  EXPECT_FALSE(run_command_line({"quarvel", "run"}, out, err, {}));
  EXPECT_FALSE(run_command_line({"quarvel", "project.quarvel"}, out, err, {}));
  EXPECT_EQ(run_command_line({"quarvel", "run", EXAMPLE}, out, err, {}), 0);
  // All four calls share one stream. The report standing at its very start shows that the three
  // calls without a command printed nothing there.
  EXPECT_EQ(out.str().rfind("Phase mass balance and Fe deficit report\n", 0), 0u);
}

}  // namespace
}  // namespace quarvel
