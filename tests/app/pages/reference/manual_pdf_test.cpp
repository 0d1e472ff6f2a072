/*
 * Checks how the manual is fetched as a PDF, with a stub script in place of curl, so that no
 * network is needed. The first tests call download_manual_pdf directly and look at its message,
 * the folder and curl's arguments. The later ones click the row on the manual page and draw frames
 * until the background download has ended and its message stands in the status line.
 */
#include "app/pages/reference/manual_pdf.h"

#include "app/app_test_support.h"
#include "app/stub_curl.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::read_file;
using testing::StubCurl;
using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

// The host is repeated in FAILED and in the row's "Fetching it from" text, so these change
// together.
constexpr const char* WEBSITE = "http://stub.example";
constexpr const char* FAILED =
    "The PDF could not be fetched from stub.example. Without internet, the same text is here under Manual.";

// Sorted, because directory_iterator promises no order. Names with a leading dot are listed as
// well, so a leftover partial download would show up.
std::vector<std::string> folder_names(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ManualPdf, APdfTakesTheChosenNameAndNothingElseIsLeft) {
  // The shell's printf turns "%%" into one "%", so the file starts with "%PDF".
  StubCurl curl("printf '%%PDF-1.7 the manual' > \"$out\"");
  TempFolder folder;
  const std::string path = folder / "my manual.pdf";
  EXPECT_EQ(download_manual_pdf(path, WEBSITE), "Manual saved as " + path + ".");
  EXPECT_EQ(read_file(path), "%PDF-1.7 the manual");
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"my manual.pdf"});
  // curl wrote into a file of its own beside the chosen one, passed as one argument with its spaces.
  const std::string calls = read_file(curl.log());
  // The log holds one argument per line. The end of the temporary name is left open, so only the
  // part before it is compared, and the address is checked separately as the last argument.
  const std::string prefix = "-fsSL\n--max-time\n120\n-o\n" + (folder / ".my manual.pdf.download-");
  EXPECT_TRUE(calls.starts_with(prefix)) << calls;
  EXPECT_TRUE(calls.ends_with("\nhttp://stub.example/quarvel-manual.pdf\n")) << calls;
}

TEST(ManualPdf, AFailedDownloadLeavesAFileAlreadyThereAsItWas) {
  // The cases fail in different ways: a clean exit with the wrong content, curl's exit code 22 for
  // an HTTP error under -f, three bytes where "%PDF" needs four, and a clean exit without any
  // output.
  const struct {
    const char* what;
    const char* body;
  } cases[] = {
      {"an HTML page with status 200", "printf '<!DOCTYPE html><html>Moved</html>' > \"$out\""},
      {"a server error", "printf 'partial' > \"$out\"; exit 22"},
      {"a reply shorter than 4 bytes", "printf '%%PD' > \"$out\""},
      {"nothing written", "exit 0"},
  };
  StubCurl curl("");
  for (const auto& c : cases) {
    // Replaces the stub's script for this case; the folder is new each time, so no case sees the
    // files of another.
    curl.write(c.body);
    TempFolder folder;
    const std::string path = folder / "quarvel-manual.pdf";
    write_file(path, "the user's own file");
    EXPECT_EQ(download_manual_pdf(path, WEBSITE), FAILED) << c.what;
    EXPECT_EQ(read_file(path), "the user's own file") << c.what;
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{"quarvel-manual.pdf"}) << c.what;
  }
}

TEST(ManualPdf, WithoutCurlNoFileIsCreated) {
  testing::NoCurl none;
  TempFolder folder;
  EXPECT_EQ(download_manual_pdf(folder / "quarvel-manual.pdf", WEBSITE), FAILED);
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST(ManualPdf, AFolderThatCannotBeWrittenFails) {
  // The stub would deliver a good PDF, so the failure can only come from the missing folder, and
  // the empty call log shows that curl was not even started.
  StubCurl curl("printf '%%PDF-1.7' > \"$out\"");
  TempFolder folder;
  EXPECT_EQ(download_manual_pdf(folder / "missing/quarvel-manual.pdf", WEBSITE), FAILED);
  EXPECT_TRUE(curl.calls().empty());
}

// The row of the contents column, clicked; the download runs while the window goes on.
struct PdfRowHarness : AppHarness {
  // The body runs after AppHarness is built but before the first frame, so the page is drawn with
  // the stub's address. The tests declare their StubCurl first, which makes it outlive the
  // harness.
  PdfRowHarness() {
    ::setenv("QUARVEL_WEBSITE", WEBSITE, 1);
    app.page = Page::Manual;
    frames(2);
  }
  ~PdfRowHarness() { ::unsetenv("QUARVEL_WEBSITE"); }
  // Draws a frame on each poll, so that the app can pick up the outcome. The status must also have
  // changed, so this works only while it still holds START_STATUS at the start.
  bool finished() {
    frames(1);
    return !manual_pdf_running(app) && app.status != std::string(START_STATUS);
  }
};

TEST(ManualPdf, TheRowDownloadsWhileTheWindowGoesOnAndReportsInTheStatusLine) {
  // The pause keeps the download running long enough for the checks made in the meantime.
  StubCurl curl("sleep 0.3; printf '%%PDF-1.7' > \"$out\"");
  PdfRowHarness h;
  const std::string path = h.temp / "quarvel-manual.pdf";
  h.fake->save_answers.push_back(path);
  h.click("Save the manual as PDF", "row");
  ASSERT_EQ(h.fake->dialog_log.size(), 1u);
  EXPECT_EQ(h.fake->dialog_log[0], "save::quarvel-manual.pdf");
  EXPECT_EQ(h.fake->last_filters, (std::vector<FileFilter>{{"PDF", {"pdf"}}}));
  // While curl runs the row says so and cannot start another download.
  EXPECT_TRUE(manual_pdf_running(h.app));
  EXPECT_NE(h.find("Fetching it from stub.example..."), nullptr);
  h.click("Save the manual as PDF", "row");
  // Still one dialog: the second click on the row was ignored.
  EXPECT_EQ(h.fake->dialog_log.size(), 1u);
  ASSERT_TRUE(testing::wait_until([&] { return h.finished(); }));
  EXPECT_EQ(h.app.status, "Manual saved as " + path + ".");
  EXPECT_EQ(read_file(path), "%PDF-1.7");
  EXPECT_EQ(h.find("Fetching it from stub.example..."), nullptr);
}

TEST(ManualPdf, ACancelledDialogChangesNothing) {
  // No answer is queued for the save dialog, which makes it count as cancelled.
  StubCurl curl("exit 0");
  PdfRowHarness h;
  h.click("Save the manual as PDF", "row");
  EXPECT_EQ(h.fake->dialog_log.size(), 1u);
  EXPECT_FALSE(manual_pdf_running(h.app));
  h.frames(2);
  EXPECT_EQ(h.app.status, START_STATUS);
  EXPECT_TRUE(curl.calls().empty());
}

TEST(ManualPdf, TheOutcomeReachesTheStatusLineOnAnyPage) {
  StubCurl curl("sleep 0.3; exit 6");
  PdfRowHarness h;
  h.fake->save_answers.push_back(h.temp / "quarvel-manual.pdf");
  h.click("Save the manual as PDF", "row");
  // Leaves the manual page while curl still sleeps, so the frames drawn by finished() are those of
  // another page.
  h.app.page = Page::Phases;
  ASSERT_TRUE(testing::wait_until([&] { return h.finished(); }));
  EXPECT_EQ(h.app.status, FAILED);
}

}  // namespace
}  // namespace quarvel
