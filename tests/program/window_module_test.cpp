// The command line starts without the window's libraries nor the workbook
// writer's; both come from modules beside the program, and without a module
// only what needs it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "../support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = QUARVEL_PROGRAM_PATH;
const std::string EXAMPLE = std::string(QUARVEL_EXAMPLES_DIR) + "/synthetic-example.quarvel";
const std::string DEMO_SESSION = std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo";

// Libraries that only the window needs.
const std::vector<const char*> WINDOW_LIBRARIES = {"libgtk-3", "libgdk-3",  "libGL",     "libglfw",
                                                   "libcairo", "libpango", "librsvg-2", "libfontconfig"};
// Libraries that only writing a workbook needs.
const std::vector<const char*> WORKBOOK_LIBRARIES = {"libxlsxwriter", "libzip", "libcrypto", "libicu"};

ProcessOutput run(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  Result<ProcessOutput> result = run_process_captured(args);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? *result : ProcessOutput{-1, "", ""};
}

// Which of `names` the dynamic loader opened for the process, as it reports
// them on standard error with LD_DEBUG=libs.
std::vector<std::string> libraries_loaded(const std::string& loader_report, const std::vector<const char*>& names) {
  std::vector<std::string> found;
  for (const char* name : names) {
    std::size_t line_start = 0;
    while (line_start < loader_report.size()) {
      std::size_t line_end = loader_report.find('\n', line_start);
      if (line_end == std::string::npos) line_end = loader_report.size();
      const std::string_view line(loader_report.data() + line_start, line_end - line_start);
      const std::size_t file = line.find("file=");
      if (file != std::string_view::npos && line.find(name, file) != std::string_view::npos) {
        found.emplace_back(name);
        break;
      }
      line_start = line_end + 1;
    }
  }
  return found;
}

TEST(WindowModule, CommandsLoadNoWindowLibrary) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("LD_DEBUG", "libs", 1);
  const ProcessOutput report = run(PROGRAM, {"run", EXAMPLE});
  const ProcessOutput listing = run(PROGRAM, {"import", DEMO_SESSION});
  const ProcessOutput failure = run(PROGRAM, {"run", "missing.quarvel"});
  const ProcessOutput window = run(PROGRAM, {});
  ::unsetenv("LD_DEBUG");

  EXPECT_EQ(report.exit_status, 0);
  EXPECT_EQ(listing.exit_status, 0);
  EXPECT_EQ(failure.exit_status, 101);
  for (const ProcessOutput* o : {&report, &listing, &failure}) {
    EXPECT_EQ(libraries_loaded(o->err, WINDOW_LIBRARIES), std::vector<std::string>{}) << o->err.substr(0, 2000);
  }
  // The window mode does load them (here it then fails for want of a display),
  // so the loader's report would show them.
  EXPECT_EQ(window.exit_status, 1);
  EXPECT_FALSE(libraries_loaded(window.err, WINDOW_LIBRARIES).empty());
}

// The program carries its own C++ library: the loader does not open the shared
// one for it (a sanitizer's runtime may still need it, for itself).
TEST(WindowModule, CommandsStartWithoutTheSharedCppLibrary) {
  ::setenv("LD_DEBUG", "files", 1);
  const ProcessOutput report = run(PROGRAM, {"run", EXAMPLE});
  ::unsetenv("LD_DEBUG");
  ASSERT_EQ(report.exit_status, 0);
  const std::string needed_by_program = "needed by " + fs::canonical(PROGRAM).string() + " ";
  std::size_t line_start = 0;
  while (line_start < report.err.size()) {
    std::size_t line_end = report.err.find('\n', line_start);
    if (line_end == std::string::npos) line_end = report.err.size();
    const std::string_view line(report.err.data() + line_start, line_end - line_start);
    if (line.find("file=libstdc++") != std::string_view::npos) {
      EXPECT_EQ(line.find(needed_by_program), std::string_view::npos) << line;
    }
    line_start = line_end + 1;
  }
  // The loader's report is read as it is written: the program's own
  // libraries are listed in it the same way.
  EXPECT_NE(report.err.find("file=libc.so.6"), std::string::npos) << report.err.substr(0, 2000);
  EXPECT_NE(report.err.find(needed_by_program), std::string::npos) << report.err.substr(0, 2000);
}

TEST(WindowModule, WithoutTheModuleOnlyTheWindowFails) {
  const testing::TempFolder folder;
  const fs::path alone = folder.path / "quarvel";
  fs::copy_file(PROGRAM, alone);

  const ProcessOutput window = run(alone.string(), {});
  EXPECT_EQ(window.exit_status, 1);
  EXPECT_EQ(window.out, "");
  EXPECT_EQ(window.err.rfind("Error: the window cannot be opened: ", 0), 0u) << window.err;
  EXPECT_NE(window.err.find("quarvel-window.so"), std::string::npos) << window.err;

  const ProcessOutput report = run(alone.string(), {"run", EXAMPLE});
  EXPECT_EQ(report.exit_status, 0) << report.err;
  EXPECT_EQ(report.out, run(PROGRAM, {"run", EXAMPLE}).out);

  // A workbook asked for is a failure that names the missing module, and no
  // file appears.
  const fs::path workbook = folder.path / "out.xlsx";
  const ProcessOutput export_run = run(alone.string(), {"run", EXAMPLE, "--xlsx", workbook.string()});
  EXPECT_EQ(export_run.exit_status, 101);
  EXPECT_EQ(export_run.out, "");
  EXPECT_EQ(export_run.err.rfind("Excel export failed: ", 0), 0u) << export_run.err;
  EXPECT_NE(export_run.err.find("quarvel-workbook.so"), std::string::npos) << export_run.err;
  EXPECT_FALSE(fs::exists(workbook));
}

// The workbook writer's libraries are loaded for --xlsx only.
TEST(WorkbookModule, LoadedOnlyForAWorkbook) {
  const testing::TempFolder folder;
  const fs::path workbook = folder.path / "run.xlsx";
  ::setenv("LD_DEBUG", "libs", 1);
  const ProcessOutput report = run(PROGRAM, {"run", EXAMPLE, "--mc"});
  const ProcessOutput listing = run(PROGRAM, {"import", DEMO_SESSION});
  const ProcessOutput exported = run(PROGRAM, {"run", EXAMPLE, "--xlsx", workbook.string()});
  ::unsetenv("LD_DEBUG");

  EXPECT_EQ(report.exit_status, 0);
  EXPECT_EQ(listing.exit_status, 0);
  for (const ProcessOutput* o : {&report, &listing}) {
    EXPECT_EQ(libraries_loaded(o->err, WORKBOOK_LIBRARIES), std::vector<std::string>{}) << o->err.substr(0, 2000);
  }
  EXPECT_EQ(exported.exit_status, 0) << exported.err.substr(0, 2000);
  EXPECT_GT(fs::file_size(workbook), 0u);
  const std::vector<std::string> loaded = libraries_loaded(exported.err, WORKBOOK_LIBRARIES);
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), "libxlsxwriter"), loaded.end());
}

}  // namespace
}  // namespace quarvel
