// Tables, session folders and large projects read off the UI thread: what a
// job gives back, the order and cancelling of jobs, and the window meanwhile.
#include "app/workers/file_reading.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/app_test_support.h"
#include "app/project/project_actions.h"
#include "app/project/reading_jobs.h"
#include "core/phase_id/phase_candidates.h"
#include "document/add_records.h"
#include "document/doc_json.h"

namespace quarvel {
namespace {

using testing::AppHarness;
using testing::TempFolder;

const std::string SESSION = std::string(QUARVEL_TEST_DATA_DIR) + "/session_demo";

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

FileReadOutcome run(FileReadJob job, bool stopped = false) {
  const std::atomic<bool> stop{stopped};
  return run_file_read_job(std::move(job), stop, [](const std::string&, double) {});
}

Spot olivine(std::uint32_t no) {
  Spot spot;
  spot.sample = "ol";
  spot.no = no;
  spot.oxides = {{"SiO2", 40.8}, {"MgO", 49.0}, {"FeO", 9.6}};
  spot.total = 99.4;
  return spot;
}

TEST(FileReadJob, EachKindGivesWhatTheFrameUsedToMake) {
  TempFolder temp;
  // A table, from its bytes or from its file; a file that cannot be read says so.
  const std::string csv = "Point,SiO2,MgO,FeO\n1,40.8,49.0,9.6\n2,41.0,48.0,9.9\n";
  testing::write_file(temp / "run.csv", csv);
  for (FileReadJob job : {FileReadJob{FileReadJob::Kind::Table, temp / "run.csv", bytes_of(csv), {}, {}},
                          FileReadJob{FileReadJob::Kind::Table, temp / "run.csv", {}, {}, {}}}) {
    const FileReadOutcome out = run(job);
    ASSERT_TRUE(out.table.has_value() && out.table->ok());
    const auto expected = read_table_file(temp / "run.csv", bytes_of(csv));
    EXPECT_EQ(out.table->value().spots, expected->spots);
    EXPECT_EQ(out.table->value().name, temp / "run.csv");
  }
  const FileReadOutcome missing = run(FileReadJob{FileReadJob::Kind::Table, temp / "gone.csv", {}, {}, {}});
  ASSERT_TRUE(missing.table.has_value());
  EXPECT_EQ(missing.table->error(), "Cannot read gone.csv: No such file or directory");

  // A session folder: the rows add_analyses would add, with the pictures.
  const FileReadOutcome folder = run(FileReadJob{FileReadJob::Kind::SessionFolder, SESSION, {}, {}, {}});
  App direct = default_app();
  import_folder(direct, SESSION);
  ASSERT_EQ(folder.analyses.rows.size(), direct.doc.spots.size());
  EXPECT_EQ(folder.analyses.rows, direct.doc.spots);
  EXPECT_EQ(folder.images.size(), 1u);

  // The analyses of a table: named "Unidentified", unused, with their suggestions.
  const FileReadOutcome rows = run(FileReadJob{FileReadJob::Kind::TableAnalyses, "run.csv", {}, {olivine(1), olivine(2)}, {}});
  ASSERT_EQ(rows.analyses.rows.size(), 2u);
  EXPECT_EQ(rows.analyses.rows[1].spot, olivine(2));
  EXPECT_EQ(rows.analyses.rows[1].phase, "Unidentified");
  EXPECT_FALSE(rows.analyses.rows[1].include);
  EXPECT_EQ(rows.analyses.rows[1].candidates, phase_candidates(olivine(2)));

  // A project, with its suggestions made again; or the reader's message.
  Doc doc = direct.doc;
  for (SpotRow& row : doc.spots) row.candidates.clear();
  const FileReadOutcome project =
      run(FileReadJob{FileReadJob::Kind::Project, "/runs/a.quarvel", bytes_of(doc_to_json(doc)), {}, {}});
  ASSERT_TRUE(project.doc.has_value() && project.doc->ok());
  EXPECT_EQ(project.doc->value().spots, direct.doc.spots);
  const FileReadOutcome broken = run(FileReadJob{FileReadJob::Kind::Project, "/runs/b.quarvel", bytes_of("{"), {}, {}});
  ASSERT_TRUE(broken.doc.has_value());
  EXPECT_FALSE(broken.doc->ok());

  // A stopped job gives nothing worth taking.
  EXPECT_FALSE(run(FileReadJob{FileReadJob::Kind::Table, temp / "run.csv", bytes_of(csv), {}, {}}, true).table);
  EXPECT_TRUE(run(FileReadJob{FileReadJob::Kind::SessionFolder, SESSION, {}, {}, {}}, true).analyses.rows.empty());
}

TEST(FileReading, JobsComeBackInTheOrderTheyCameAndCancelDropsThemAll) {
  FileReading reading;
  const std::string csv = "SiO2,MgO\n40,45\n";
  reading.submit(FileReadJob{FileReadJob::Kind::Table, "a.csv", bytes_of(csv), {}, {}});
  reading.submit(FileReadJob{FileReadJob::Kind::SessionFolder, SESSION, {}, {}, {}});
  reading.submit(FileReadJob{FileReadJob::Kind::TableAnalyses, "b.csv", {}, {olivine(1)}, {}});
  EXPECT_TRUE(reading.busy());
  std::vector<FileReadOutcome> done;
  for (int i = 0; i < 60000 && done.size() < 3; ++i) {
    for (FileReadOutcome& out : reading.take_finished()) done.push_back(std::move(out));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0].path, "a.csv");
  EXPECT_EQ(done[1].kind, FileReadJob::Kind::SessionFolder);
  EXPECT_EQ(done[2].path, "b.csv");
  EXPECT_FALSE(reading.busy());
  EXPECT_FALSE(reading.progress().has_value());

  // Whatever was waiting, running or finished, a cancel leaves nothing to take.
  for (int i = 0; i < 3; ++i) reading.submit(FileReadJob{FileReadJob::Kind::SessionFolder, SESSION, {}, {}, {}});
  reading.cancel();
  EXPECT_FALSE(reading.progress().has_value());
  for (int i = 0; i < 60000 && reading.working(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(reading.take_finished().empty());
  EXPECT_FALSE(reading.busy());
}

TEST(FileReading, ProgressText) {
  EXPECT_EQ(file_read_progress_text(FileReadProgress{"Reading run.csv", -1.0, 0}), "Reading run.csv...");
  EXPECT_EQ(file_read_progress_text(FileReadProgress{"Suggesting phases for 9000 analyses", 0.456, 2}),
            "Suggesting phases for 9000 analyses: 45 % (2 more waiting)");
}

// The window while the worker reads: it draws, the status line tells what is
// read with Cancel beside it, and the project changes only when a job has
// finished, at the start of a frame. Frames do not wait for the worker, and
// `hold` keeps a job waiting for as long as a test looks.
struct Reading : ::testing::Test {
  AppHarness h;
  Reading() {
    h.app.file_read_wait = std::chrono::milliseconds(0);
    h.frames(2);
  }
  ~Reading() override { h.app.file_reading.hold(false); }
  void finish() {
    h.app.file_reading.hold(false);
    testing::finish_file_reading(h.app);
    h.frames(2);
  }
  // A project of the demo session large enough to be read on the worker.
  static std::string large_project_json(Doc& doc) {
    App source = default_app();
    import_folder(source, SESSION);
    source.doc.project.meta.notes = std::string(PROJECT_BYTES_READ_IN_FRAME, 'x');
    doc = source.doc;
    return doc_to_json(doc);
  }
};

TEST_F(Reading, ADroppedFolderJoinsTheProjectAtAFrameBoundary) {
  h.settle();
  h.app.file_reading.hold(true);
  h.driver.drop({DroppedFile{SESSION, "session_demo"}});
  h.frames(2);
  EXPECT_TRUE(h.app.doc.spots.empty());
  EXPECT_EQ(h.app.page, Page::Analyses);
  EXPECT_NE(h.driver.find_containing("Reading session_demo..."), nullptr);
  EXPECT_NE(h.find("Cancel", "link"), nullptr);
  finish();
  EXPECT_EQ(h.app.doc.spots.size(), 25u);
  EXPECT_EQ(h.app.status, "Imported 25 analyses; skipped 0 already present. 1 BSE images with calibration.");
  EXPECT_EQ(h.find("Cancel", "link"), nullptr);
  // What joined is one undo step.
  h.settle();
  h.key(GLFW_KEY_Z, Mods{.ctrl = true});
  EXPECT_TRUE(h.app.doc.spots.empty());
}

TEST_F(Reading, ATableThatCannotBeReadSaysSoAndQueuesNothing) {
  TempFolder temp;
  testing::write_file(temp / "notes.csv", "just,notes\n");
  h.driver.drop({DroppedFile{temp / "notes.csv", "notes.csv"}});
  h.frames(2);
  finish();
  EXPECT_TRUE(h.app.import_queue.empty());
  EXPECT_EQ(h.app.status,
            "No analyses found in notes.csv: a table needs a header row that names the oxides, SiO2 among them.");
}

TEST_F(Reading, CancelWhileTheAnalysesOfATableAreAddedLeavesTheProjectAsItWas) {
  PendingTable table;
  table.name = "/data/big.csv";
  for (std::uint32_t i = 0; i < 500; ++i) table.spots.push_back(olivine(i + 1));
  h.app.import_queue.push_back(std::move(table));
  h.frames(2);
  const std::string status_before = h.app.status;
  h.app.file_reading.hold(true);
  h.click("Import", "button");
  EXPECT_NE(h.driver.find_containing("Suggesting phases for 500 analyses..."), nullptr);
  EXPECT_TRUE(h.app.doc.spots.empty());
  EXPECT_EQ(h.app.page, Page::Analyses);
  h.click("Cancel", "link");
  EXPECT_FALSE(h.app.file_reading.progress().has_value());
  finish();
  EXPECT_TRUE(h.app.doc.spots.empty());
  EXPECT_TRUE(h.app.import_queue.empty());
  EXPECT_EQ(h.app.status, status_before);
  EXPECT_EQ(h.find("Cancel", "link"), nullptr);

  // The worker takes the next job as usual.
  h.app.import_queue.push_back(PendingTable{"/data/small.csv", {olivine(1)}, {}, {}});
  h.frames(2);
  h.click("Import", "button");
  finish();
  EXPECT_EQ(h.app.doc.spots.size(), 1u);
  EXPECT_EQ(h.app.status, "Imported 1 analyses; skipped 0 already present.");
}

TEST_F(Reading, ALargeProjectIsReadOnTheWorkerAndReplacesTheOpenOne) {
  Doc source;
  const std::string json = large_project_json(source);
  ASSERT_GT(json.size(), PROJECT_BYTES_READ_IN_FRAME);
  h.app.files.send(FilePick{"/runs/large.quarvel", FileKind::Project, bytes_of(json)});
  h.frames(1);
  EXPECT_TRUE(h.app.doc.spots.empty());
  finish();
  EXPECT_EQ(h.app.doc.spots, source.spots);  // suggestions made again on the worker
  EXPECT_EQ(h.app.status, "Opened /runs/large.quarvel.");
  EXPECT_EQ(h.app.current_file, "/runs/large.quarvel");
  EXPECT_FALSE(h.app.dirty);
}

TEST_F(Reading, CancellingTheReadOfAProjectLeavesEverythingAsItWas) {
  // An open project with a file, an edit not saved and a step to undo.
  h.app.current_file = "/runs/open.quarvel";
  h.app.doc.project.meta.notes = "before";
  h.settle();
  h.app.doc.project.meta.notes = "edited";
  h.settle();
  const std::string doc_before = doc_to_json(h.app.doc);
  const std::string saved_before = h.app.saved_json;
  const std::size_t undo_before = h.app.undo.size();
  ASSERT_GT(undo_before, 0u);

  Doc source;
  h.app.file_reading.hold(true);
  h.app.files.send(FilePick{"/runs/large.quarvel", FileKind::Project, bytes_of(large_project_json(source))});
  h.frames(2);
  h.click("Cancel", "link");
  finish();
  h.settle();
  EXPECT_EQ(doc_to_json(h.app.doc), doc_before);
  EXPECT_EQ(h.app.saved_json, saved_before);
  EXPECT_EQ(h.app.undo.size(), undo_before);
  EXPECT_EQ(h.app.current_file, "/runs/open.quarvel");
  EXPECT_TRUE(h.app.dirty);
  EXPECT_FALSE(h.app.read_project.has_value());
}

// Edits made while a project is read are not replaced unasked: the question
// comes again; Cancel keeps them, Discard opens the project read.
TEST_F(Reading, EditsMadeWhileAProjectIsReadAreOnlyDiscardedWhenTheUserSaysSo) {
  Doc source;
  const std::string json = large_project_json(source);
  for (const char* answer : {"Cancel", "Discard changes"}) {
    SCOPED_TRACE(answer);
    h.app.file_reading.hold(true);
    h.app.files.send(FilePick{"/runs/large.quarvel", FileKind::Project, bytes_of(json)});
    h.frames(2);
    const std::string typed = std::string("typed while the file was read, then ") + answer;
    h.app.doc.project.meta.notes = typed;
    h.frames(1);
    finish();
    ASSERT_NE(h.find("Discard changes"), nullptr);
    EXPECT_EQ(h.app.doc.project.meta.notes, typed);
    EXPECT_TRUE(h.app.doc.spots.empty());
    h.click(answer, "button");
    EXPECT_EQ(h.find("Discard changes"), nullptr);
    EXPECT_FALSE(h.app.read_project.has_value());
  }
  EXPECT_EQ(h.app.doc.spots, source.spots);
  EXPECT_EQ(h.app.current_file, "/runs/large.quarvel");
}

TEST_F(Reading, AProjectReadReplacesOneUnchangedSinceItWasAskedForWithoutAskingAgain) {
  // The open project has unsaved changes the user agreed to discard.
  h.app.doc.project.meta.notes = "discarded";
  h.frames(2);
  Doc source;
  h.app.files.send(FilePick{"/runs/large.quarvel", FileKind::Project, bytes_of(large_project_json(source))});
  h.frames(2);
  finish();
  EXPECT_EQ(h.find("Discard changes"), nullptr);
  EXPECT_EQ(h.app.doc.spots, source.spots);
}

// A project file dropped, chosen in the open dialog or in the recent list is
// read on the worker, after the unsaved-changes question: what the file holds
// when the worker reads it is what opens, and a file gone by then is said so.
struct ProjectFileEntry {
  const char* what;
  std::function<void(AppHarness&, const std::string&)> open;
};

std::vector<ProjectFileEntry> project_file_entries() {
  return {
      {"dropped", [](AppHarness& h, const std::string& path) { h.driver.drop({DroppedFile{path, "p.quarvel"}}); }},
      {"open dialog",
       [](AppHarness& h, const std::string& path) {
         h.fake->open_answers.push_back(path);
         request_project_action(h.app, ProjectAction{ProjectActionKind::OpenDialog, {}, {}});
       }},
      {"recent list",
       [](AppHarness& h, const std::string& path) {
         request_project_action(h.app, ProjectAction{ProjectActionKind::OpenRecent, path, {}});
       }},
  };
}

std::string project_with_notes(const std::string& notes) {
  Doc doc;
  doc.project.meta.notes = notes;
  return doc_to_json(doc);
}

TEST_F(Reading, AProjectFileIsReadOnTheWorkerNotInTheFrame) {
  for (const ProjectFileEntry& entry : project_file_entries()) {
    SCOPED_TRACE(entry.what);
    const std::string path = h.temp / "p.quarvel";
    testing::write_file(path, project_with_notes("as it was when picked"));
    h.app.recent = {path};
    h.app.file_reading.hold(true);
    entry.open(h, path);
    h.frames(2);
    EXPECT_NE(h.driver.find_containing("Reading p.quarvel..."), nullptr);
    testing::write_file(path, project_with_notes("as the worker read it"));
    finish();
    EXPECT_EQ(h.app.doc.project.meta.notes, "as the worker read it");
    EXPECT_EQ(h.app.status, "Opened " + path + ".");
  }
}

TEST_F(Reading, AProjectFileGoneBeforeTheWorkerReadsItIsSaidSoAndLeavesTheRecentList) {
  for (const ProjectFileEntry& entry : project_file_entries()) {
    SCOPED_TRACE(entry.what);
    const std::string doc_before = doc_to_json(h.app.doc);
    const std::string path = h.temp / "p.quarvel";
    testing::write_file(path, project_with_notes("never read"));
    h.app.recent = {path, "/elsewhere/kept.quarvel"};
    h.app.file_reading.hold(true);
    entry.open(h, path);
    h.frames(2);
    std::filesystem::remove(path);
    finish();
    EXPECT_EQ(h.app.status, "Cannot open " + path + ": No such file or directory");
    EXPECT_EQ(h.app.recent, std::vector<std::string>{"/elsewhere/kept.quarvel"});
    EXPECT_EQ(doc_to_json(h.app.doc), doc_before);
  }
}

// With unsaved changes the question comes first, as it did; a file that
// cannot be opened asks nothing and changes nothing.
TEST_F(Reading, TheUnsavedChangesQuestionComesBeforeTheReading) {
  const std::string path = h.temp / "p.quarvel";
  testing::write_file(path, project_with_notes("dropped"));
  h.app.doc.project.meta.notes = "unsaved";
  h.settle();
  const std::string status_before = h.app.status;
  h.driver.drop({DroppedFile{h.temp / "gone.quarvel", "gone.quarvel"}});
  h.frames(2);
  EXPECT_FALSE(h.app.pending_action.has_value());
  EXPECT_EQ(h.app.status, status_before);

  h.app.file_reading.hold(true);
  h.driver.drop({DroppedFile{path, "p.quarvel"}});
  h.frames(4);
  ASSERT_NE(h.find("Discard changes"), nullptr);
  EXPECT_FALSE(h.app.file_reading.busy());  // nothing read before the answer
  h.click("Discard changes", "button");
  EXPECT_TRUE(h.app.file_reading.busy());
  finish();
  EXPECT_EQ(h.app.doc.project.meta.notes, "dropped");
  EXPECT_EQ(h.app.status, "Opened " + path + ".");
}

}  // namespace
}  // namespace quarvel
