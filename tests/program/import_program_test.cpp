// Runs `quarvel import` as a process on the session fixtures.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/process.h"

namespace quarvel {
namespace {

// Runs the program's import command as a child process and checks its exit status, standard output
// and standard error: a good session folder gives a listing, a missing one status 101 and a single
// message. A run that yields no result fails the test at once and returns status -1, so the
// comparisons after it fail too.
ProcessOutput quarvel_import(const std::string& folder) {
  Result<ProcessOutput> result = run_process_captured({QUARVEL_PROGRAM_PATH, "import", folder});
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? *result : ProcessOutput{-1, "", ""};
}

TEST(ProgramImport, ListsTheSessionFolder) {
  const ProcessOutput o = quarvel_import(std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo");
  EXPECT_EQ(o.exit_status, 0);
  EXPECT_EQ(o.err, "1 BSE images with calibration\n");
  EXPECT_EQ(o.out.rfind("sample,no,total,suggested,total_rule,mg_number,evidence\n"
                        "DEMO_0001_QNT,1,99.342,Olivine,total in lab range,85.0,\"Olivine: named in the point's "
                        "comment \"\"ol\"\"; the chemistry agrees. ",
                        0),
            0u)
      << o.out;
  // The newline in front ties the match to the start of a row.
  EXPECT_NE(o.out.find("\nDEMO_0001_QNT,15,97.064,Silicate glass/melt,no total rule for this class,62.2,\""),
            std::string::npos);
  // Counts newlines, the header's included, so a row lost or added between the checked ones shows.
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 26);
}

TEST(ProgramImport, MissingFolderIsACommandFailure) {
  const ProcessOutput o = quarvel_import("/nonexistent/quarvel/session");
  EXPECT_EQ(o.exit_status, 101);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "cannot read /nonexistent/quarvel/session: No such file or directory\n");
}

}  // namespace
}  // namespace quarvel
