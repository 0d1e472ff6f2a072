// Runs the built quarvel executable as a process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "../exports/xlsx_read.h"
#include "platform/file_read.h"
#include "platform/process.h"
#include "../support/ordinary_user.h"
#include "../support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process and checks it from outside: exit status, the exact
// text or opening of its output, and the workbooks it leaves on disk. Most tests go through one
// helper that captures both output streams; the read-only case starts the program itself, because
// it must run as another user. Command failures are expected to end with 101 and a failed window
// with 1, so the two can be told apart.
const std::string PROGRAM = QUARVEL_PROGRAM_PATH;
const std::string EXAMPLE = std::string(QUARVEL_EXAMPLES_DIR) + "/synthetic-example.quarvel";

ProcessOutput quarvel(std::vector<std::string> args) {
  // The argument list is taken by value, so the program's path can be put in front without
  // touching the caller's list.
  args.insert(args.begin(), PROGRAM);
  Result<ProcessOutput> result = run_process_captured(args);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? *result : ProcessOutput{-1, "", ""};
}

TEST(Program, BuiltInTheBuildFolder) {
  EXPECT_EQ(fs::path(PROGRAM), fs::path(QUARVEL_BINARY_DIR) / "quarvel");
  EXPECT_TRUE(fs::exists(PROGRAM));
}

TEST(Program, RunPrintsTheReport) {
  const ProcessOutput o = quarvel({"run", EXAMPLE});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.err, "");
  // A search from the end limited to position 0 can match only at the very start, so this is a
  // prefix test.
  EXPECT_EQ(o.out.rfind("Phase mass balance and Fe deficit report\nAuthor,Quarvel user\n", 0), 0u);
  EXPECT_NE(o.out.find("\nFe deficit (% of initial Fe),23.255814\n"), std::string::npos);
  // Without --mc the report must not hold the Monte Carlo part at all.
  EXPECT_EQ(o.out.find("Monte Carlo on"), std::string::npos);
}

TEST(Program, MonteCarloRunsAreIdentical) {
  const ProcessOutput first = quarvel({"run", EXAMPLE, "--mc"});
  const ProcessOutput second = quarvel({"run", EXAMPLE, "--mc"});
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_NE(first.out.find("\nMonte Carlo on Wet_MB (uncertainty of the means)\n"), std::string::npos);
  // The two runs are separate processes, so random numbers that depended on the time or the
  // process would make the texts differ.
  EXPECT_EQ(first.out, second.out);
}

TEST(Program, CorruptProjectStopsWith101) {
  const quarvel::testing::TempFolder temp;
  const fs::path corrupt = temp.path / "corrupt.quarvel";
  std::ofstream(corrupt) << "{\"project\": {\"software\": }";
  const ProcessOutput o = quarvel({"run", corrupt.string()});
  fs::remove(corrupt);
  EXPECT_EQ(o.exit_status, 101);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind(corrupt.string() + " is not a project file: ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find(" at line 1 column "), std::string::npos) << o.err;

  const ProcessOutput missing = quarvel({"run", "/nonexistent/quarvel/x.quarvel"});
  EXPECT_EQ(missing.exit_status, 101);
  EXPECT_EQ(missing.err, "cannot read /nonexistent/quarvel/x.quarvel: No such file or directory\n");
}

TEST(Program, XlsxWithoutAFileNameIsRefused) {
  const ProcessOutput o = quarvel({"run", EXAMPLE, "--xlsx"});
  EXPECT_EQ(o.exit_status, 101);
  // Nothing is printed on standard output: the refusal must come before any of the report.
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "--xlsx needs the name of the workbook file after it\n");
}

TEST(Program, RunWritesTheWorkbookBesideTheReport) {
  // The process id keeps test programs running at the same time from sharing one file.
  const fs::path workbook = fs::temp_directory_path() / ("quarvel-program-" + std::to_string(::getpid()) + ".xlsx");
  const ProcessOutput o = quarvel({"run", EXAMPLE, "--mc", "--xlsx", workbook.string()});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("Monte Carlo on"), std::string::npos);
  // The bytes are read and the file removed before the first ASSERT, which would leave the test
  // early and the file behind.
  const Result<std::string> bytes = read_regular_file(workbook.string());
  fs::remove(workbook);
  ASSERT_TRUE(bytes.ok());
  const auto book = testing::read_workbook(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  const auto names = book.names();
  // Each of these sheets must be present; further sheets and their order are not checked.
  for (const char* sheet : {"Final", "Inputs", "Wet_MB", "Closed_Fe", "Monte_Carlo", "Audit", "Manifest"})
    EXPECT_NE(std::find(names.begin(), names.end(), sheet), names.end()) << sheet;
  EXPECT_EQ(book.sheet("Manifest")->str(3, 1), "Synthetic example");
}

TEST(Program, ImportWritesTheWorkbookOfTheSession) {
  const std::string demo = std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo";
  const fs::path workbook = fs::temp_directory_path() / ("quarvel-import-" + std::to_string(::getpid()) + ".xlsx");
  const ProcessOutput o = quarvel({"import", demo, "--xlsx", workbook.string()});
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.err, "1 BSE images with calibration\n");
  EXPECT_EQ(o.out.rfind("sample,no,total,suggested,total_rule,mg_number,evidence\n", 0), 0u);
  const Result<std::string> bytes = read_regular_file(workbook.string());
  fs::remove(workbook);
  ASSERT_TRUE(bytes.ok());
  const auto book = testing::read_workbook(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  const auto names = book.names();
  // This must stop the test when sheets are lacking, since begin() + 2 and back() below need a
  // list that is long enough.
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2), (std::vector<std::string>{"Raw data", "Final"}));
  EXPECT_NE(std::find(names.begin(), names.end(), "Images"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Inputs"), names.end());
  EXPECT_EQ(names.back(), "Manifest");
  EXPECT_EQ(book.sheet("Raw data")->str(0, 0), "Spot");
}

// As an ordinary user, `run --xlsx` onto a read-only workbook once exited 0
// and replaced it: the temporary file beside it took its name whatever the
// file's own permissions said. The folder lets the user create files.
TEST(Program, AReadOnlyWorkbookIsNotReplaced) {
  const quarvel::testing::TempFolder temp;
  const std::string workbook = temp / "old.xlsx";
  std::ofstream(workbook) << "old";
  // Mode 0444 takes the write permission from everyone, while 0777 on the folder allows creating
  // and renaming files in it. The refusal can then come only from the workbook's own permissions.
  // Root would pass over them, hence the ordinary user.
  ASSERT_EQ(::chmod(workbook.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(temp.path.c_str(), 0777), 0);
  const std::vector<std::string> args = {PROGRAM, "run", EXAMPLE, "--xlsx", workbook};
  const auto child = quarvel::testing::run_as_ordinary_user([&](int out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The report is discarded and only standard error goes to the captured descriptor, so the
    // output compared below is the error message alone.
    const int nothing = ::open("/dev/null", O_WRONLY);
    ::dup2(nothing, 1);
    ::dup2(out, 2);
    ::execv(argv[0], argv.data());
    // Reached only if execv fails, as it does not return otherwise; 127 cannot be mistaken for the
    // expected 101.
    return 127;
  });
  EXPECT_EQ(child.exit_status, 101);
  EXPECT_EQ(child.output, "cannot write " + workbook + ": Permission denied\n");
  // The message alone would not prove that the file was spared, so its content is read back.
  const Result<std::string> kept = read_regular_file(workbook);
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(*kept == "old") << "the read-only workbook was replaced";
}

TEST(Program, WithoutACommandTheWindowIsAsked) {
  // No display here: the window cannot open, which ends the program with the
  // toolkit's reason after "Error: " and status 1.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // No arguments, a command without a project, and a project without a command must all lead to
  // the window. The first element spells out its type so that the braced ones after it become
  // vectors too.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"run"}, {EXAMPLE}}) {
    const ProcessOutput o = quarvel(args);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("Error: ", 0), 0u) << o.err;
  }
}

}  // namespace
}  // namespace quarvel
